// Test helpers that need no window.
#include "filesupport.h"

#include "core/cp1251.h"

#include <QString>
#include <algorithm>
#include <csignal>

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
        const size_t n = std::min<size_t>(t.size(), 50);
        r[qsizetype(i * 51)] = char(n);
        for (size_t k = 0; k < n; ++k)
            r[qsizetype(i * 51 + 1 + k)] = t[k];
    }
    const uint32_t v = uint32_t(next);
    for (int i = 0; i < 4; ++i)
        r[1124 + i] = char((v >> (8 * i)) & 0xFF);
    return r;
}

std::vector<std::string> fieldsOf(const std::vector<std::string>& c, const std::string& firm,
                                  const std::string& master, const std::string& contact, const std::string& heading,
                                  const std::string& currency) {
    std::vector<std::string> f(22);
    for (int i = 0; i < 15; ++i)
        f[size_t(i)] = c[size_t(i)];
    f[15] = firm;
    f[16] = master;
    f[17] = contact;
    f[18] = c[15];
    f[19] = heading;
    f[20] = c[16];
    f[21] = currency;
    return f;
}

QByteArray meaningful(QByteArray file) {
    for (qsizetype r = 0; r + 1128 <= file.size(); r += 1128) {
        for (int i = 0; i < 22; ++i) {
            const int n = std::min(int(uchar(file[r + i * 51])), 50);
            for (int k = 1 + n; k < 51; ++k)
                file[r + i * 51 + k] = 0;
        }
        file[r + 1122] = file[r + 1123] = 0;
    }
    return file;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
}
