// Windows font descriptions (height, pitch, style, character set, face name) and their mapping to Qt fonts.
#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>
#include <optional>
#include <string>

namespace fonts {

constexpr int kMaxFontName = 31;
// The largest character height, in pixels, a stored font is shown at (150 points at 96 dots per
// inch).
constexpr int kMaxFontPixels = 200;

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

// Applies a description with its colour: height, pitch, style, character set, the name only when
// not empty, then the colour. The handle is never applied.
//
// Heights: a negative height is the character (em) height in pixels and becomes the pixel size; a
// positive one is the cell height (ascent plus descent), turned into the pixel size that gives that
// cell in the chosen face; 0 is the size of the application's default font. Any stored height
// gives 1 to kMaxFontPixels pixels: a larger one is shown at kMaxFontPixels, so the grid and the
// text areas stay readable whatever the file holds. The pitch is kept as
// whether the font asks for fixed pitch at all (default pitch asks nothing), so it reads back as
// written. A QFont has no character set: see FontExtras.
void applyFontDescription(const FontDescription& description, int32_t color, QFont& font, QColor& fontColor);

// The description of a font as it is now: height as the negative pixel size, pitch, style bits,
// the given character set and the requested family cut to 31 characters (the name asked for, not
// the face the font matching put in its place). The handle is written as 0.
FontDescription describeFont(const QFont& font, uint8_t charset);

// What a control's QFont and QColor cannot hold of a stored font: the Windows character set, the
// stored value of its colour (a system colour stays a system colour while it is what shows), and
// the stored height while the font keeps the size that height gave, when the size cannot give it
// back: 0, the platform's default size, or a cell height (a QFont always has a real pixel size).
// Our grid and text area carry one; a control that never had a stored font carries none.
struct FontExtras {
    uint8_t charset = DefaultCharset;
    int32_t color = 0;
    std::optional<int32_t> height;
};

// The height of a stored description that the size it gives cannot give back: 0 and a cell height
// that is shown as it is. A character height comes back from the size itself, and a cell height
// too large to show was shown smaller and is stored as the size shown.
std::optional<int32_t> keptHeight(const FontDescription& description);
// The kept character set, or `designed` when nothing is kept.
uint8_t keptCharset(const std::optional<FontExtras>& kept, uint8_t designed);
// The description to store for a control's font: describeFont with the kept character set, and
// the kept height while the font keeps the size that height gave it.
FontDescription storedDescription(const QFont& font, const std::optional<FontExtras>& kept, uint8_t designedCharset);
// Whether a font chosen in place of `shown` keeps its size (the font dialog gives the size back as
// it was given when the user leaves it).
bool sameSize(const QFont& chosen, const QFont& shown);
// The kept colour value when it still gives `shown`, otherwise the RGB value of `shown`; with
// nothing kept, `designed` counts as kept.
int32_t keptColor(const std::optional<FontExtras>& kept, const QColor& shown, int32_t designed);
} // namespace fonts
