// Code 128 through libzint, and the place of a barcode on a printed page.
#include "core/barcode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <zint.h>

namespace barcode {

Result<Symbol> code128(const QString& text) {
    // Checked before the conversion, which would make any other letter a printable "?".
    if (text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; }))
        return failure(QStringLiteral("Номер «%1» нельзя записать штрихкодом").arg(text));
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return failure(QStringLiteral("Не хватило памяти для штрихкода"));
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    symbol->output_options = BARCODE_NO_QUIET_ZONES;
    // At this scale libzint's vector has one unit per module.
    symbol->scale = 0.5F;
    symbol->height = 1;
    const QByteArray ascii = text.toLatin1();
    const auto* data = reinterpret_cast<const unsigned char*>(ascii.constData());
    if (ZBarcode_Encode(symbol.get(), data, int(ascii.size())) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        return failure(
            QStringLiteral("Штрихкод номера «%1» не построен: %2").arg(text, QString::fromLatin1(symbol->errtxt)));
    Symbol code;
    code.modules = symbol->width;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        code.bars.push_back({int(std::lround(r->x)), int(std::lround(r->width))});
    std::sort(code.bars.begin(), code.bars.end(), [](const Bar& a, const Bar& b) { return a.start < b.start; });
    return code;
}

Size sizeFor(int dpi, double moduleMm, double heightMm) {
    const double dotsPerMm = dpi / 25.4;
    Size s;
    s.moduleDots = std::max(1, int(std::lround(moduleMm * dotsPerMm)));
    s.quietDots = 10 * s.moduleDots;
    s.heightDots = std::max(1, int(std::lround(heightMm * dotsPerMm)));
    return s;
}

Size pageSize(int dpi) {
    return sizeFor(dpi, 0.33, 10.0);
}

std::optional<QRect> freePlace(QSize page, const std::vector<QRect>& taken, QSize box, int gap) {
    if (box.width() > page.width() || box.height() > page.height())
        return std::nullopt;
    const int left = page.width() - box.width();
    // The box's tops to try: the page's top and just below each printed rectangle; the highest free
    // one wins.
    std::vector<int> tops{0};
    for (const QRect& r : taken)
        tops.push_back(r.bottom() + 1 + gap);
    std::sort(tops.begin(), tops.end());
    for (const int top : tops) {
        if (top + box.height() > page.height())
            break;
        const QRect place(QPoint(left, top), box);
        const QRect clear = place.adjusted(-gap, -gap, gap, gap);
        if (std::none_of(taken.begin(), taken.end(), [&](const QRect& r) { return r.intersects(clear); }))
            return place;
    }
    return std::nullopt;
}

} // namespace barcode
