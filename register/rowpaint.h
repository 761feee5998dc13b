// The colours a register row is painted in: by its status, with the selection on top.
#pragma once

#include <cstdint>
#include <optional>

class CellStore;

namespace reg {

// The colour values the user set (settings "Общее настройки"); rowFill 1 paints rows by status.
struct StatusColors {
    uint8_t rowFill = 1;
    int32_t inRepair = 0, ready = 0, noRepair = 0, issued = 0;
};

struct Paint {
    int32_t brush;
    int32_t text;
};

// Filled rows: issued, ready ("OK"), in repair ("-") or without repair ("X"), in that order of
// precedence, else none (the grid's own choice stays); unfilled rows: the button face. The selected
// row is always blue on white.
std::optional<Paint> rowPaint(const CellStore& cells, int row, const StatusColors& colors, bool selected);

} // namespace reg
