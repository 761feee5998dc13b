// The text file reader on any bytes: the file gives the lines its bytes give, no line holds a line
// feed, and the lines written and read again come back the same.
#include "scratch.h"
#include "settings/textfile.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = settings::splitTextLines(bytes);
    size_t total = 0;
    for (const std::string& line : lines) {
        fuzz::check(line.find('\n') == std::string::npos, "a line holds a line feed");
        fuzz::check(line.find('\x1A') == std::string::npos, "a line holds the end-of-text byte");
        total += line.size();
    }
    fuzz::check(total <= size, "more text than bytes");
    fuzz::check(lines.size() <= size, "more lines than bytes");

    const QString path = fuzz::put(QStringLiteral("kvit.dat"), data, size);
    fuzz::check(settings::readTextFile(path) == lines, "the file read gives other lines than its bytes");

    fuzz::check(settings::splitTextLines(settings::textFileBytes(lines)) == lines,
                "written and read again, lines changed");
    return 0;
}
