// Text file reading and writing.
#include "settings/textfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cp1251.h"
#include "core/osfile.h"


namespace settings {

// Turns the bytes of a CR LF text file into lines and back, keeping them as Windows-1251 bytes
// until readTextLines decodes them. Reading runs from readTextFile, which gathers the whole file
// in one buffer, to splitTextLines; writing joins the lines in textFileBytes and hands them to
// replaceFile. The final LF opens no further line, so "a\r\n" gives one line and "a\r\n\r\n" gives
// "a" and an empty one.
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
    const int fd = openRegularFile(path);
    if (fd < 0)
        return {};
    // One buffer of the file's size, grown only when the file grows while it is read.
    std::string bytes;
    // The spare byte leaves room for the last read, the one that finds the end of the file,
    // without growing the buffer by a whole chunk.
    if (const int64_t size = os::sizeOf(fd); size > 0)
        bytes.reserve(size_t(size) + 1);
    constexpr size_t kChunk = size_t(1) << 16;
    for (;;) {
        const size_t at = bytes.size();
        const size_t room = bytes.capacity() > at ? bytes.capacity() - at : kChunk;
        bytes.resize(at + room);
        size_t got = 0;
        const bool read = readWhole(fd, bytes.data() + at, room, got);
        bytes.resize(at + got);
        if (!read) {
            // A read failure keeps the whole lines that came before it.
            const size_t lastLf = bytes.rfind('\n');
            // With a 0x1A already read the text is complete, its last line included, so nothing is
            // cut back to an LF.
            if (bytes.find('\x1A') == std::string::npos)
                bytes.resize(lastLf == std::string::npos ? 0 : lastLf + 1);
            break;
        }
        if (got == 0)
            break;
    }
    os::closeFile(fd);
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

Result<void> writeTextFile(const QString& path, const std::vector<std::string>& lines) {
    return replaceFile(path, textFileBytes(lines));
}

std::vector<std::string> storedReceiptText(const std::vector<std::string>& lines) {
    // {"", "x"} stores nothing, while a first line of one space counts as text.
    if (lines.empty() || lines.front().empty())
        return {};
    return lines;
}

} // namespace settings
