// A barcode scanner at the search field: the scanned receipt opens for editing.
#include "core/cp1251.h"
#include "register/record.h"
#include "register/search.h"
#include "register/windows/unit1.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The list's item counts as chosen while its field shows that item (as the search takes it).
int chosenItem(const QComboBox& list) {
    const int index = list.currentIndex();
    return index >= 0 && list.currentText() == list.itemText(index) ? index : -1;
}

} // namespace

bool TForm1::Edit1KeyPress(const QKeyEvent& key) {
    if (!m_keyClock.isValid())
        m_keyClock.start();
    const int64_t now = m_keyClock.elapsed();
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) {
        const QString text = key.text();
        if (text.size() == 1 && text[0].isPrint() && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            m_scan.key(now, text[0].unicode());
        else
            m_scan.other();
        return false;
    }
    const std::optional<std::u32string> code = m_scan.enter(now);
    // Typed by hand, Enter in the field is what it always was; a scan counts only where the field
    // searches the receipt number.
    if (!code || reg::searchColumn(chosenItem(*ComboBox1)) != reg::ReceiptNo)
        return false;
    const QString receipt = QString::fromStdU32String(*code);
    const std::string number = cp1251::encode(receipt);
    // The field's search has moved to the first row starting with the scanned number as it was
    // typed; where that row is the number itself, it is the first one so numbered, found without
    // another look at every row.
    const int hit = StringGrid1->row();
    const int row = Edit1->text() == receipt && hit >= 1 && hit <= RecordCount &&
                            StringGrid1->cell(reg::ReceiptNo, hit) == number
                        ? hit
                        : reg::findReceipt(StringGrid1->cells(), number, RecordCount);
    if (row == 0)
        return false; // the search as typed has told what it found
    StringGrid1->setRow(row);
    // The next scan replaces this one's number.
    Edit1->selectAll();
    StringGrid1DblClick();
    return true;
}
