// "kvit.dat" and "garant.dat": Windows-1251 lines, each ended by CR LF.
#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// The two text files' names in the data folder: the receipt's lines and the warranty card's.
constexpr QLatin1String kReceiptTextFileName("kvit.dat");
constexpr QLatin1String kWarrantyTextFileName("garant.dat");

// The lines of a text file's bytes: a line ends at LF, a CR just before that LF is dropped, a CR
// anywhere else belongs to the line, a last line without a line end is still a line, and a byte
// 0x1A ends the text.
std::vector<std::string> splitTextLines(std::string_view bytes);

// The file's lines without their line ends. A file that cannot be opened, or is not a regular file
// (a FIFO, a device, a link to one), gives no lines; a read failure gives the lines read before it.
std::vector<std::string> readTextFile(const QString& path);
// The same lines decoded from Windows-1251, as a text area takes them.
QStringList readTextLines(const QString& path);

// Every line followed by CR LF; no lines give no bytes.
std::string textFileBytes(const std::vector<std::string>& lines);
// Replaces the file by the lines; a failure says why, in the system's words.
Result<void> writeTextFile(const QString& path, const std::vector<std::string>& lines);

// The receipt's additional text is there exactly when its first line is not empty; without it
// nothing of the text is stored, whatever the later lines hold.
std::vector<std::string> storedReceiptText(const std::vector<std::string>& lines);

} // namespace settings
