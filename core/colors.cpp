// Colour values and the system colours.
#include "core/colors.h"

#include <QGuiApplication>

namespace colors {
namespace {

// Turns stored 32-bit colour values into QColor and back. toColor looks at the top byte: 0xFF
// sends the low byte here, to be matched with a palette role, and any other value is split into
// red, green and blue from the low byte up. fromColor packs the channels in that same order, so a
// system colour that has been through toColor comes back as plain RGB.
QColor systemColor(int index, const QPalette& p) {
    switch (index) {
    case 0:
        return p.color(QPalette::Window); // scroll bar
    case 1:
        return p.color(QPalette::Dark); // desktop
    case 2:
        // A group named here holds whatever the palette's current group is; the cases without one
        // follow the current group.
        return p.color(QPalette::Active, QPalette::Highlight); // active caption
    case 3:
        return p.color(QPalette::Inactive, QPalette::Mid); // inactive caption
    case 4:
        return p.color(QPalette::Window); // menu
    case 5:
        return p.color(QPalette::Base); // window
    case 6:
        return p.color(QPalette::Shadow); // window frame
    case 7:
        return p.color(QPalette::WindowText); // menu text
    case 8:
        return p.color(QPalette::Text); // window text
    case 9:
        return p.color(QPalette::HighlightedText); // caption text
    case 10:
        return p.color(QPalette::Mid); // active border
    case 11:
        return p.color(QPalette::Inactive, QPalette::Midlight); // inactive border
    case 12:
        return p.color(QPalette::Dark); // application workspace
    case 13:
        return p.color(QPalette::Highlight);
    case 14:
        return p.color(QPalette::HighlightedText);
    case 15:
        return p.color(QPalette::Button); // button face
    case 16:
        return p.color(QPalette::Dark); // button shadow
    case 17:
        return p.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18:
        return p.color(QPalette::ButtonText);
    case 19:
        return p.color(QPalette::Inactive, QPalette::WindowText);
    case 20:
        return p.color(QPalette::Light); // button highlight
    case 21:
        return p.color(QPalette::Shadow); // 3D dark shadow
    case 22:
        return p.color(QPalette::Midlight); // 3D light
    case 23:
        return p.color(QPalette::ToolTipText);
    case 24:
        return p.color(QPalette::ToolTipBase);
    default:
        // Indexes from 25 to 255 get the window colour.
        return p.color(QPalette::Window);
    }
}

} // namespace

QColor toColor(int32_t value, const QPalette& palette) {
    // Unsigned, so that the shift brings in zeros: 0xFF00000F >> 24 is then 0xFF and the index 15,
    // the button face. As a negative signed number it would give -1 and miss the test.
    const uint32_t v = uint32_t(value);
    if ((v >> 24) == 0xFF)
        return systemColor(int(v & 0xFF), palette);
    // 0x0000FFFF gives red 255, green 255 and blue 0, which is yellow.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor toColor(int32_t value) {
    // The palette is fetched at each call, so a colour made earlier does not follow a later
    // palette change.
    return toColor(value, QGuiApplication::palette());
}

int32_t fromColor(const QColor& color) {
    const QColor c = color.toRgb();
    // Alpha is dropped and the top byte stays 0, so the result is never taken for a system colour.
    return int32_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

} // namespace colors
