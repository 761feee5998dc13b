// Windows-1251: the one code page of every text the program keeps, in memory and on disk.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace cp1251 {

// All 256 byte values map to a distinct character and back (0x98, unassigned in the
// code page, maps to the control character U+0098 so that every byte survives a round trip).
QChar toUnicode(unsigned char byte);
// The byte for a character, or '?' when the code page has no such character.
char fromUnicode(char16_t ch);

QString decode(std::string_view bytes);
// Characters the code page cannot hold become '?'; one character always gives one byte.
std::string encode(const QString& text);
// The text as it survives the code page: what a control must show once a character was typed or pasted.
QString clamp(const QString& text);

} // namespace cp1251
