// What each register column holds in an Excel sheet: the receipt number and the three amounts as
// numbers, the intake and hand-back dates as dates, every other column (phones, IMEIs, battery
// numbers, status marks) as text.
#pragma once

#include "core/sheetfile.h"

#include <vector>

namespace reg {

std::vector<sheet::Column> sheetColumns();

} // namespace reg
