// "font.dat": the three user fonts, each a Windows font description with its colour, 144 bytes in all.
#pragma once

#include <QColor>
#include <QFont>
#include <array>
#include <cstdint>
#include <string>

namespace settings {

constexpr int kFontRecordSize = 144;
enum FontSlot : int { RegisterFont = 0, WarrantyFont = 1, ReceiptFont = 2 };

struct FontDescription {
    int32_t handle = 0;
    int32_t height = 0;
    uint8_t pitch = 0;
    uint8_t style = 0;
    uint8_t charset = 0;
    std::string name; // Windows-1251, at most 31 characters
};

struct FontRecord {
    std::array<unsigned char, kFontRecordSize> bytes{};

    FontDescription description(int slot) const;
    // Writes the significant bytes only; the bytes past the name and the padding stay as they are.
    void setDescription(int slot, const FontDescription& description);
    int32_t color(int slot) const;
    void setColor(int slot, int32_t color);
};

// Applies a description with its colour: height, pitch, style, character set, the name only when
// not empty, then the colour. The handle is never applied.
void applyFontDescription(const FontDescription& description, int32_t color, QFont& font, QColor& fontColor);

} // namespace settings
