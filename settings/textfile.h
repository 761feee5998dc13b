// "kvit.dat" and "garant.dat": Windows-1251 lines, each ended by CR LF.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace settings {

// The file's lines without their line ends. A file that cannot be opened gives no lines; a read
// failure gives the lines read before it.
std::vector<std::string> readTextFile(const QString& path);

} // namespace settings
