// "font.dat": the three user fonts, each a Windows font description with its colour, 144 bytes in all.
#pragma once

#include <QColor>
#include <QFont>
#include <array>
#include <cstdint>
#include <string>

class QObject;
class QString;

namespace settings {

constexpr int kFontRecordSize = 144;
constexpr int kDescriptionSize = 44;
constexpr int kColorsOffset = 132;
constexpr int kMaxFontName = 31;
enum FontSlot : int { RegisterFont = 0, WarrantyFont = 1, ReceiptFont = 2 };

// Windows pitch values and style bits.
enum : uint8_t { DefaultPitch = 0, VariablePitch = 1, FixedPitch = 2 };
enum : uint8_t { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8 };
// Windows character sets the designed fonts use.
enum : uint8_t { AnsiCharset = 0, DefaultCharset = 1, CyrillicCharset = 204 };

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

    // A length byte above 31 gives the 31 name bytes the field holds, never bytes past the field.
    FontDescription description(int slot) const;
    // Writes the significant bytes only; the bytes past the name and the padding stay as they are.
    // A longer name is cut to its first 31 characters.
    void setDescription(int slot, const FontDescription& description);
    int32_t color(int slot) const;
    void setColor(int slot, int32_t color);
};

// Reads the first 144 bytes of the file into `record`; a missing, unreadable or shorter file
// leaves `record` untouched and gives false.
bool readFontFile(const QString& path, FontRecord& record);
// Replaces the file by the record; raises AppError with the system's message on failure.
void writeFontFile(const QString& path, const FontRecord& record);

// Applies a description with its colour: height, pitch, style, character set, the name only when
// not empty, then the colour. The handle is never applied.
//
// Heights: a negative height is the character (em) height in pixels and becomes the pixel size; a
// positive one is the cell height (ascent plus descent), turned into the pixel size that gives that
// cell in the chosen face; 0 is the size of the application's default font. The pitch is kept as
// whether the font asks for fixed pitch at all (default pitch asks nothing), so it reads back as
// written. A QFont has no character set: see keepFontExtras.
void applyFontDescription(const FontDescription& description, int32_t color, QFont& font, QColor& fontColor);

// The description of a font as it is now: height as the negative pixel size, pitch, style bits,
// the given character set and the requested family cut to 31 characters (the name asked for, not
// the face the font matching put in its place). The handle is written as 0.
FontDescription describeFont(const QFont& font, uint8_t charset);

// What a control's QFont and QColor cannot tell: the Windows character set of its font, and the
// stored value of its font colour (a system colour stays a system colour while it is what shows).
void keepFontExtras(QObject& control, uint8_t charset, int32_t color);
uint8_t keptCharset(const QObject& control, uint8_t designed);
// The kept colour value when it still gives `shown`, otherwise the RGB value of `shown`; with
// nothing kept, `designed` counts as kept.
int32_t keptColor(const QObject& control, const QColor& shown, int32_t designed);

} // namespace settings
