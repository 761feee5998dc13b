// A desk without a window over a register store.
#include "storedesk.h"

#include "filesupport.h"
#include "register/deletion.h"
#include "register/filestore.h"

#include <QFile>

// Stands in for the main window: opening, saving and grid edits share one set of cells, counts and
// transfer record. On a FileDesk, start comes before any of these that reach the store, because it
// creates the store. putRow only fills the grid, while intake and remove end in a save.
reg::Opening StoreDesk::open() {
    reg::Opening opened = store->open(grid(), transfer);
    if (opened.loaded)
        settings = *opened.loaded;
    return opened;
}

reg::StoreReport StoreDesk::save() {
    settings.nextReceiptNo = next;
    settings.receiptHeader = std::string(transfer.field(reg::ReceiptHeaderField));
    return store->save(grid(), transfer, settings);
}

void StoreDesk::putRow(int row, const char* client) {
    cells.setCell(reg::ReceiptNo, row, std::to_string(row));
    cells.setCell(reg::ClientName, row, w(client));
    cells.setCell(reg::Readiness, row, "-");
    // Rewriting row 3 of 5 leaves the count at 5.
    records = std::max(records, row);
}

int StoreDesk::intake(const std::string& client) {
    // The store's answer replaces the desk's counter. If it is 8, the row shows 8, next becomes 9
    // and save stores 9.
    next = store->freeReceiptNo(grid());
    const int row = ++records;
    cells.setCell(reg::ReceiptNo, row, std::to_string(next++));
    cells.setCell(reg::ClientName, row, client);
    cells.setCell(reg::Readiness, row, "-");
    save();
    return row;
}

reg::StoreReport StoreDesk::remove(int row) {
    reg::removeRecord(cells, row);
    --records;
    return save();
}

reg::Opening FileDesk::start() {
    // The store is built on *lock, so the lock must exist first.
    lock = std::make_unique<FolderLock>(dir.path());
    store = std::make_unique<reg::FileStore>(dir.path(), *lock, [this] { return clock; });
    return open();
}

void FileDesk::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
}

QByteArray FileDesk::readFile(const QString& name) const {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
