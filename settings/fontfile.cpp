// The font record, Windows font descriptions and their mapping to Qt fonts.
#include "settings/fontfile.h"

#include "toolkit/atomicfile.h"
#include "toolkit/bytes.h"
#include "toolkit/colors.h"
#include "toolkit/cp1251.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QObject>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace settings {
namespace {

constexpr int kHandle = 0;
constexpr int kHeight = 4;
constexpr int kPitch = 8;
constexpr int kStyle = 9;
constexpr int kCharset = 10;
constexpr int kNameLength = 11;
constexpr int kName = 12;

const char* const kCharsetProperty = "orlaktFontCharset";
const char* const kColorProperty = "orlaktFontColor";

} // namespace

FontDescription FontRecord::description(int slot) const {
    const unsigned char* d = bytes.data() + slot * kDescriptionSize;
    FontDescription out;
    out.handle = readInt32(d + kHandle);
    out.height = readInt32(d + kHeight);
    out.pitch = d[kPitch];
    out.style = d[kStyle];
    out.charset = d[kCharset];
    const int n = std::min<int>(d[kNameLength], kMaxFontName);
    out.name.assign(reinterpret_cast<const char*>(d + kName), size_t(n));
    return out;
}

void FontRecord::setDescription(int slot, const FontDescription& description) {
    unsigned char* d = bytes.data() + slot * kDescriptionSize;
    writeInt32(d + kHandle, description.handle);
    writeInt32(d + kHeight, description.height);
    d[kPitch] = description.pitch;
    d[kStyle] = description.style;
    d[kCharset] = description.charset;
    const size_t n = std::min<size_t>(description.name.size(), kMaxFontName);
    d[kNameLength] = uchar(n);
    std::memcpy(d + kName, description.name.data(), n);
}

int32_t FontRecord::color(int slot) const {
    return readInt32(bytes.data() + kColorsOffset + 4 * slot);
}

void FontRecord::setColor(int slot, int32_t color) {
    writeInt32(bytes.data() + kColorsOffset + 4 * slot, color);
}

bool readFontFile(const QString& path, FontRecord& record) {
    return readFileStart(path, record.bytes.data(), record.bytes.size());
}

void writeFontFile(const QString& path, const FontRecord& record) {
    replaceFile(path, std::string_view(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size()));
}

void applyFontDescription(const FontDescription& description, int32_t color, QFont& font, QColor& fontColor) {
    // Height: the cell height needs the face, so it is turned into a pixel size once the name is set.
    if (description.height < 0) {
        font.setPixelSize(-description.height);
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
        QFont probe = font;
        probe.setPixelSize(description.height);
        const qreal cell = QFontMetricsF(probe).height();
        const int pixels = cell > 0 ? int(std::lround(description.height * description.height / cell))
                                    : description.height;
        font.setPixelSize(std::max(1, pixels));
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

void keepFontExtras(QObject& control, uint8_t charset, int32_t color) {
    control.setProperty(kCharsetProperty, int(charset));
    control.setProperty(kColorProperty, int(color));
}

uint8_t keptCharset(const QObject& control, uint8_t designed) {
    const QVariant v = control.property(kCharsetProperty);
    return v.isValid() ? uint8_t(v.toInt()) : designed;
}

int32_t keptColor(const QObject& control, const QColor& shown, int32_t designed) {
    const QVariant v = control.property(kColorProperty);
    const int32_t kept = v.isValid() ? int32_t(v.toInt()) : designed;
    if (colors::toColor(kept).rgba() == shown.rgba())
        return kept;
    return colors::fromColor(shown);
}

} // namespace settings
