// Windows font descriptions and their mapping to Qt fonts.
#include "core/fontdescription.h"

#include "core/colors.h"
#include "core/cp1251.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace fonts {

namespace {
// A height in pixels as a font is shown at it: 1 to kMaxFontPixels. Taken as 64 bits, so that the
// most negative stored height, which has no 32-bit opposite, is read without overflow.
int shownPixels(int64_t pixels) {
    return int(std::clamp<int64_t>(pixels, 1, kMaxFontPixels));
}
} // namespace

void applyFontDescription(const FontDescription& description, int32_t color, QFont& font, QColor& fontColor) {
    // Height: the cell height needs the face, so it is turned into a pixel size once the name is set.
    if (description.height < 0) {
        font.setPixelSize(shownPixels(-int64_t(description.height)));
    } else if (description.height == 0) {
        const QFont standard = QGuiApplication::font();
        if (standard.pixelSize() > 0)
            font.setPixelSize(standard.pixelSize());
        else
            font.setPointSizeF(standard.pointSizeF());
    }
    // Pitch: "default" must read back as default, so it leaves the question unasked.
    switch (description.pitch & 3) {
    case FixedPitch:
        font.setFixedPitch(true);
        break;
    case VariablePitch:
        font.setFixedPitch(false);
        break;
    default:
        font.setFixedPitch(false);
        font.setResolveMask(font.resolveMask() & ~uint(QFont::FixedPitchResolved));
        break;
    }
    font.setWeight((description.style & StyleBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(description.style & StyleItalic);
    font.setUnderline(description.style & StyleUnderline);
    font.setStrikeOut(description.style & StyleStrikeOut);
    if (!description.name.empty())
        font.setFamily(cp1251::decode(description.name));
    if (description.height > 0) {
        const int height = shownPixels(description.height);
        QFont probe = font;
        probe.setPixelSize(height);
        const qreal cell = QFontMetricsF(probe).height();
        const qreal pixels = cell > 0 ? qreal(height) * height / cell : qreal(height);
        font.setPixelSize(shownPixels(std::llround(pixels)));
    }
    fontColor = colors::toColor(color);
}

FontDescription describeFont(const QFont& font, uint8_t charset) {
    FontDescription d;
    d.handle = 0;
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    d.height = -pixels;
    if (font.resolveMask() & QFont::FixedPitchResolved)
        d.pitch = font.fixedPitch() ? FixedPitch : VariablePitch;
    else
        d.pitch = DefaultPitch;
    d.style = uint8_t((font.weight() >= QFont::Bold ? StyleBold : 0) | (font.italic() ? StyleItalic : 0) |
                      (font.underline() ? StyleUnderline : 0) | (font.strikeOut() ? StyleStrikeOut : 0));
    d.charset = charset;
    d.name = cp1251::encode(font.family().left(kMaxFontName));
    return d;
}

std::optional<int32_t> keptHeight(const FontDescription& description) {
    if (description.height >= 0 && description.height <= kMaxFontPixels)
        return description.height;
    return std::nullopt;
}

uint8_t keptCharset(const std::optional<FontExtras>& kept, uint8_t designed) {
    return kept ? kept->charset : designed;
}

FontDescription storedDescription(const QFont& font, const std::optional<FontExtras>& kept, uint8_t designedCharset) {
    FontDescription d = describeFont(font, keptCharset(kept, designedCharset));
    if (kept && kept->height)
        d.height = *kept->height;
    return d;
}

bool sameSize(const QFont& chosen, const QFont& shown) {
    return chosen.pixelSize() == shown.pixelSize() && chosen.pointSizeF() == shown.pointSizeF();
}

int32_t keptColor(const std::optional<FontExtras>& kept, const QColor& shown, int32_t designed) {
    const int32_t value = kept ? kept->color : designed;
    if (colors::toColor(value).rgba() == shown.rgba())
        return value;
    return colors::fromColor(shown);
}

} // namespace fonts
