// The font buttons' shared step: the font dialog, and the chosen font put on its control.
#pragma once

#include "app/controls.h"
#include "settings/fontfile.h"
#include "toolkit/colors.h"
#include "toolkit/prompts.h"

#include <optional>

namespace settings {

// Asks for a font for `control` (a text area or the grid); when the user confirms, the control
// shows the chosen font and colour, keeps the character set it had, and true comes back.
template <class Control>
bool takeChosenFont(Prompts& prompts, QWidget* parent, Control& control, uint8_t designedCharset) {
    const std::optional<FontChoice> choice = prompts.font(parent, FontChoice{control.font(), control.fontColor()});
    if (!choice)
        return false;
    control.setFont(choice->font);
    control.setFontColor(choice->color);
    keepFontExtras(control, keptCharset(control, designedCharset), colors::fromColor(choice->color));
    return true;
}

// Puts a stored font description with its colour value on `control` (a text area or the grid), and
// keeps there what its QFont and QColor cannot hold.
template <class Control>
void giveStoredFont(Control& control, const FontDescription& description, int32_t color) {
    QFont font = control.font();
    QColor shown = control.fontColor();
    applyFontDescription(description, color, font, shown);
    control.setFont(font);
    control.setFontColor(shown);
    keepFontExtras(control, description.charset, color);
}

// The text areas' designed font: MS Sans Serif 11 pixels, default character set, window-text colour.
template <class Control>
void giveDesignedTextFont(Control& control) {
    control.setFont(designedFont());
    control.setFontColor(colors::toColor(colors::kWindowText));
    keepFontExtras(control, DefaultCharset, colors::kWindowText);
}

} // namespace settings
