// Text file reading and writing.
#include "settings/textfile.h"

namespace settings {

std::vector<std::string> readTextFile(const QString&) {
    return {};
}

} // namespace settings
