// The font dialog with a colour choice beside it, as the three font buttons need.
#pragma once

#include "toolkit/prompts.h"

#include <optional>

std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial);
