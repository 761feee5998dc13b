// The font file reader on any bytes: a short file leaves the record as it was; each of the three
// descriptions of a whole one, put on a font, gives a size a screen can show, and described again
// reads back as the same font.
#include "scratch.h"
#include "settings/fontfile.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <cstring>

namespace {
// The size the font is shown at, in pixels, whether it was asked for in pixels or in points.
int pixelsOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::put(QStringLiteral("font.dat"), data, size);
    const Result<settings::FontRecord> read = settings::readFontFile(path);
    fuzz::check(read.has_value() == (size >= size_t(settings::kFontRecordSize)),
                "read exactly when the record is whole");
    if (!read) {
        fuzz::check(!read.error().isEmpty(), "a failed read says nothing");
        return 0;
    }
    settings::FontRecord record = *read;
    fuzz::check(std::memcmp(record.bytes.data(), data, record.bytes.size()) == 0,
                "the record is the file's first 144 bytes");
    for (int slot = 0; slot < 3; ++slot) {
        const settings::FontDescription d = record.description(slot);
        fuzz::check(d.name.size() <= size_t(settings::kMaxFontName), "a name longer than its field");
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        QColor color;
        settings::applyFontDescription(d, record.color(slot), font, color);
        const int pixels = pixelsOf(font);
        fuzz::check(pixels >= 1 && pixels <= settings::kMaxFontPixels, "a size no screen can show");
        fuzz::check(QFontMetrics(font).height() > 0, "a font without a line height");
        fuzz::check(color.isValid(), "a stored colour gave no colour");

        // Described and put on a font again, it is the same size and style.
        const settings::FontDescription again = settings::describeFont(font, d.charset);
        QFont second(QStringLiteral("Liberation Sans"));
        QColor secondColor;
        settings::applyFontDescription(again, record.color(slot), second, secondColor);
        fuzz::check(pixelsOf(second) == pixels, "described again, the size changed");
        fuzz::check(second.bold() == font.bold() && second.italic() == font.italic() &&
                        second.underline() == font.underline() && second.strikeOut() == font.strikeOut(),
                    "described again, the style changed");
    }
    return 0;
}
