// The reader of a load's COPY text rows on any bytes: a row is read or refused, never more text
// than bytes; any bytes escaped as COPY escapes them come back the same; and valid UTF-8 becomes
// what cp1251::encode makes of its text.
#include "core/cp1251.h"
#include "scratch.h"
#include "server/copytext.h"

#include <QString>

namespace {

std::string copyEscaped(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            out += '\\';
            out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::array<std::string, reg::kFields> fields;
    qint64 version = -1;
    std::string scratch;
    if (srv::readCopyRow(bytes, fields, version, scratch)) {
        fuzz::check(version >= 0, "a negative version");
        size_t total = 0;
        for (const std::string& f : fields)
            total += f.size();
        fuzz::check(total <= size, "more text than bytes");
    }

    std::string out;
    srv::unescapeCopyField(bytes, out);
    fuzz::check(out.size() <= size, "unescaped longer than escaped");
    srv::unescapeCopyField(copyEscaped(bytes), out);
    fuzz::check(out == bytes, "escaped and read again, the bytes changed");

    const QString text = QString::fromUtf8(bytes.data(), qsizetype(size));
    bool basic = true;
    for (const QChar c : text)
        basic = basic && !c.isSurrogate();
    if (basic) {
        const QByteArray utf8 = text.toUtf8();
        srv::utf8ToCp1251(utf8.constData(), int(utf8.size()), out);
        fuzz::check(out == cp1251::encode(text), "UTF-8 read otherwise than cp1251::encode");
    }
    return 0;
}
