// The stored fonts on our grid and text areas: the font dialog's choice, a stored description, the designed font.
#pragma once

#include "core/colors.h"
#include "core/fontdescription.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <optional>

namespace fonts {

// Asks for a font for `control` (a text area or the grid); when the user confirms, the control
// shows the chosen font and colour, keeps the character set it had, and true comes back.
template <class Control>
bool takeChosenFont(Prompts& prompts, QWidget* parent, Control& control, uint8_t designedCharset) {
    const std::optional<FontChoice> choice = prompts.font(parent, FontChoice{control.font(), control.fontColor()});
    if (!choice)
        return false;
    // A stored height (the default size, a cell height) stays while the chosen font keeps its size.
    const std::optional<FontExtras>& kept = control.fontExtras();
    const std::optional<int32_t> height = kept && sameSize(choice->font, control.font()) ? kept->height
                                                                                         : std::optional<int32_t>();
    control.setFontExtras({keptCharset(kept, designedCharset), colors::fromColor(choice->color), height});
    control.setFont(choice->font);
    control.setFontColor(choice->color);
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
    control.setFontExtras({description.charset, color, keptHeight(description)});
}

// The text areas' designed font: MS Sans Serif 11 pixels, default character set, window-text colour.
template <class Control>
void giveDesignedTextFont(Control& control) {
    control.setFont(designedFont());
    control.setFontColor(colors::toColor(colors::kWindowText));
    control.setFontExtras({DefaultCharset, colors::kWindowText, std::nullopt});
}

} // namespace fonts

namespace fonts {

// The description and colour value of the font `control` shows, to be stored.
template <class Control>
FontDescription storedFontOf(const Control& control, uint8_t designedCharset) {
    return storedDescription(control.font(), control.fontExtras(), designedCharset);
}
template <class Control>
int32_t storedColorOf(const Control& control) {
    return keptColor(control.fontExtras(), control.fontColor(), colors::kWindowText);
}

} // namespace fonts
