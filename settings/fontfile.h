// "font.dat": the three user fonts, each a Windows font description with its colour, 144 bytes in all.
#pragma once

#include "core/fontdescription.h"
#include "core/result.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

class QString;

namespace settings {

// The font file's name in the data folder.
constexpr QLatin1String kFontFileName("font.dat");

using fonts::AnsiCharset;
using fonts::applyFontDescription;
using fonts::CyrillicCharset;
using fonts::DefaultCharset;
using fonts::DefaultPitch;
using fonts::describeFont;
using fonts::FixedPitch;
using fonts::FontDescription;
using fonts::kMaxFontName;
using fonts::kMaxFontPixels;
using fonts::StyleBold;
using fonts::StyleItalic;
using fonts::StyleStrikeOut;
using fonts::StyleUnderline;
using fonts::VariablePitch;

constexpr int kFontRecordSize = 144;
constexpr int kDescriptionSize = 44;
constexpr int kColorsOffset = 132;
enum FontSlot : int { RegisterFont = 0, WarrantyFont = 1, ReceiptFont = 2 };

struct FontRecord {
    std::array<unsigned char, kFontRecordSize> bytes{};

    // A length byte above 31 gives the 31 name bytes the field holds, never bytes past the field.
    FontDescription description(int slot) const;
    // Writes the significant bytes only; the bytes past the name and the padding stay as they are.
    // A longer name is cut to its first 31 characters.
    void setDescription(int slot, const FontDescription& description);
    int32_t color(int slot) const;
    void setColor(int slot, int32_t color);
};

// The first 144 bytes of the file; a missing, unreadable or shorter file fails.
Result<FontRecord> readFontFile(const QString& path);
// Replaces the file by the record; a failure says why, in the system's words.
Result<void> writeFontFile(const QString& path, const FontRecord& record);

} // namespace settings
