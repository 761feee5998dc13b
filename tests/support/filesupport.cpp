// Test helpers that need no window.
#include "filesupport.h"

#include "core/cp1251.h"
#include "core/sqlite.h"
#include "register/record.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>

// Builds register and font files byte by byte, so tests can compare them with what the program
// writes. Row helpers give texts by column, fieldsOf() rearranges them into the record's field
// order, and recordBytes() lays those out, with put32() storing the numbers. storedRows() and
// meaningful() work the other way, on data already written.
std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

QByteArray wb(const char* utf8) {
    const std::string s = w(utf8);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray recordBytes(const std::vector<std::string>& fields, int32_t next) {
    QByteArray r(1128, '\0');
    for (size_t i = 0; i < fields.size() && i < 22; ++i) {
        const std::string& t = fields[i];
        // A field has 51 bytes, one for the length and 50 for text, so a longer text is cut and
        // its length byte says 50.
        const size_t n = std::min<size_t>(t.size(), 50);
        r[qsizetype(i) * 51] = char(n);
        for (size_t k = 0; k < n; ++k)
            r[qsizetype(i) * 51 + 1 + qsizetype(k)] = t[k];
    }
    // The 22 fields end at 22 * 51 = 1122; bytes 1122 and 1123 stay zero before the counter.
    put32(r, 1124, uint32_t(next));
    return r;
}

QByteArray oneRecordRegister() {
    return recordBytes(fieldsOf(
                           {w("1"), w("Иванов"), {}, {}, {}, {}, {}, {}, {}, {}, w("-"), {}, {}, {}, {}, {}, {}}),
                       2);
}

std::vector<std::string> registerRow(const char* no, const char* name, const char* readiness, const char* issued,
                                     const char* warranty, const char* work) {
    return {w(no),           w(name),     w("+7 900 000"), w("Nokia 3310"), w("351234567890123"), w("B-1"), w("вода"),
            w("01.03.2025"), w("500"),    w(issued),       w(readiness),    w("ТА;АКБ"),          w("200"), w("900"),
            w("+"),          w(warranty), w(work)};
}

std::vector<std::string> distinctRow(int no) {
    std::vector<std::string> c(reg::kColumns);
    for (int i = 0; i < reg::kColumns; ++i)
        c[size_t(i)] = w("к") + std::to_string(i) + "-" + std::to_string(no);
    c[0] = std::to_string(no);
    return c;
}

QByteArray fileOf(const std::vector<int>& numbers, int next) {
    QByteArray bytes;
    for (int n : numbers)
        bytes += recordBytes(fieldsOf(distinctRow(n)), next);
    return bytes;
}

std::vector<QStringList> storedRows(const QString& path) {
    std::vector<QStringList> out;
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return out;
    Result<sql::Statement> st = db->prepare(
        "SELECT time, user, computer, receipt, action, field, before, after FROM history ORDER BY id");
    // A failed step ends the loop like the last row does, so an error gives a short or empty list.
    while (st && st->step().value_or(false)) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row << st->text(c);
        out.push_back(row);
    }
    return out;
}

void put32(QByteArray& b, int at, uint32_t v) {
    // Shifting by 8 * i puts the lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray fontDescription(uint32_t handle, int32_t height, uchar pitch, uchar style, uchar charset,
                           const QByteArray& name, char fill, int lengthByte) {
    QByteArray d(44, fill);
    put32(d, 0, handle);
    put32(d, 4, uint32_t(height));
    d[8] = char(pitch);
    d[9] = char(style);
    d[10] = char(charset);
    // A negative `lengthByte` means the name's real size; another value lets a test write a length
    // that disagrees with the name.
    d[11] = char(lengthByte >= 0 ? lengthByte : name.size());
    // At most 31 characters are copied, to bytes 12 to 42, so byte 43 keeps `fill` even under a
    // long name.
    for (int i = 0; i < name.size() && i < 31; ++i)
        d[12 + i] = name[i];
    return d;
}

QByteArray fontFileBytes(const QByteArray& grid, const QByteArray& warranty, const QByteArray& receipt, uint32_t c0,
                         uint32_t c1, uint32_t c2) {
    QByteArray f = grid + warranty + receipt + QByteArray(12, '\0');
    // The colours start at 3 * 44 = 132, which holds only if each description passed in is 44
    // bytes long.
    put32(f, 132, c0);
    put32(f, 136, c1);
    put32(f, 140, c2);
    return f;
}

std::vector<std::string> fieldsOf(const std::vector<std::string>& c, const std::string& firm,
                                  const std::string& master, const std::string& contact, const std::string& heading,
                                  const std::string& currency) {
    const reg::RecordSettings settings{firm, master, contact, heading, currency};
    std::vector<std::string> f(reg::kFields);
    // Setting fields come from the arguments, the others from `c`, which must reach every column
    // that columnOfField() names.
    for (int field = 0; field < reg::kFields; ++field)
        f[size_t(field)] = reg::isRecordSetting(field) ? std::string(reg::settingOf(settings, field))
                                                       : c[size_t(reg::columnOfField(field))];
    return f;
}

QByteArray meaningful(QByteArray file) {
    // Steps over whole records only; a shorter rest at the end stays as it is.
    for (qsizetype r = 0; r + 1128 <= file.size(); r += 1128) {
        for (int i = 0; i < 22; ++i) {
            // Read as unsigned and capped at 50, so a length byte of 200 counts as 50 and not as a
            // negative number. With length 3, bytes 4 to 50 of the field are cleared.
            const int n = std::min(int(uchar(file[r + i * 51])), 50);
            for (int k = 1 + n; k < 51; ++k)
                file[r + i * 51 + k] = 0;
        }
        file[r + 1122] = file[r + 1123] = 0;
    }
    return file;
}
