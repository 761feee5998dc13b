// The font record and Windows font descriptions.
#include "settings/fontfile.h"

namespace settings {

FontDescription FontRecord::description(int) const {
    return {};
}

void FontRecord::setDescription(int, const FontDescription&) {}

int32_t FontRecord::color(int) const {
    return 0;
}

void FontRecord::setColor(int, int32_t) {}

void applyFontDescription(const FontDescription&, int32_t, QFont&, QColor&) {}

} // namespace settings
