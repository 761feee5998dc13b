// The colours a register row is painted in.
#include "register/rowpaint.h"

#include "core/cellstore.h"
#include "core/colors.h"
#include "register/record.h"

#include <string_view>

namespace reg {

// The checks run from strongest to weakest and the first match returns, so their order is the
// precedence.
std::optional<Paint> rowPaint(const CellStore& cells, int row, const StatusColors& colors, bool selected) {
    if (selected)
        return Paint{colors::kBlue, colors::kWhite};
    if (colors.rowFill != 1)
        return Paint{colors::kButtonFace, colors::kBlack};
    const std::string_view readiness = cells.cell(Readiness, row);
    // Tested before the marks: a row marked "OK" that also has an issue date gets colors.issued,
    // not colors.ready.
    if (!cells.cell(DateIssued, row).empty())
        return Paint{colors.issued, colors::kBlack};
    if (readiness == "OK")
        return Paint{colors.ready, colors::kBlack};
    if (readiness == "-")
        return Paint{colors.inRepair, colors::kBlack};
    if (readiness == "X")
        return Paint{colors.noRepair, colors::kBlack};
    // Marks compare whole and exactly, so "ok" or an empty cell ends here.
    return std::nullopt;
}

} // namespace reg
