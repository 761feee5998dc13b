// Text file reading and writing.
#include "settings/textfile.h"

#include "core/atomicfile.h"
#include "core/cp1251.h"

#include <QFile>

namespace settings {

std::vector<std::string> splitTextLines(std::string_view bytes) {
    const size_t end = bytes.find('\x1A');
    if (end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        size_t stop = lf;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = lf + 1;
    }
    return lines;
}

std::vector<std::string> readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A read failure keeps the whole lines that came before it.
    std::string bytes;
    char chunk[1 << 14];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) {
            const size_t lastLf = bytes.rfind('\n');
            const size_t cut = bytes.find('\x1A');
            if (cut == std::string::npos)
                bytes.resize(lastLf == std::string::npos ? 0 : lastLf + 1);
            break;
        }
        if (n == 0)
            break;
        bytes.append(chunk, size_t(n));
    }
    return splitTextLines(bytes);
}

QStringList readTextLines(const QString& path) {
    QStringList lines;
    for (const std::string& line : readTextFile(path))
        lines << cp1251::decode(line);
    return lines;
}

std::string textFileBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void writeTextFile(const QString& path, const std::vector<std::string>& lines) {
    replaceFile(path, textFileBytes(lines));
}

std::vector<std::string> storedReceiptText(const std::vector<std::string>& lines) {
    if (lines.empty() || lines.front().empty())
        return {};
    return lines;
}

} // namespace settings
