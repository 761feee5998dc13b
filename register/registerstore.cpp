// What a store of the data folder's files does with the steps of a shared register: nothing.
#include "register/registerstore.h"

#include "register/search.h"

namespace reg {

StoreReport RegisterStore::tick(RegisterGrid, const RecordSettings&) {
    return {};
}

void RegisterStore::setNoticed(const std::function<void()>&) {}

bool RegisterStore::takeNotices(RegisterGrid, StoreReport&) {
    return false;
}

int RegisterStore::rowOf(RegisterGrid grid, std::string_view receipt) {
    return findReceipt(grid.cells, receipt, grid.records);
}

StoreReport RegisterStore::sendKept(RegisterGrid, const RecordSettings&) {
    return {};
}

StoreReport RegisterStore::sendNow(RegisterGrid, const RecordSettings&) {
    return {};
}

} // namespace reg
