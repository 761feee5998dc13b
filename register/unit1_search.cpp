// The search bar.
#include "register/search.h"
#include "register/unit1.h"
#include "toolkit/cp1251.h"
#include "toolkit/prompts.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// The list's item counts as chosen while its field shows that item; once the user types into the
// field, no item is chosen.
int chosenItem(const QComboBox& list) {
    const int index = list.currentIndex();
    return index >= 0 && list.currentText() == list.itemText(index) ? index : -1;
}

} // namespace

void TForm1::Edit1Change() {
    // Reset before searching, so that after a miss Button2Click starts from the top.
    SearchResumeRow = 1;
    const int column = reg::searchColumn(chosenItem(*ComboBox1));
    // The cells hold Windows-1251 bytes, so the typed text must be encoded before the byte
    // comparison.
    const std::string text = cp1251::encode(Edit1->text());
    const int last = StringGrid1->rowCount() - 1;
    if (const int row = reg::findPrefix(StringGrid1->cells(), column, text, 1, last)) {
        StringGrid1->setRow(row);
        // A match in row 5 leaves 6 here, and Button2Click goes on behind it instead of finding
        // row 5 again.
        SearchResumeRow = row + 1;
        return;
    }
    prompts().message(this, QStringLiteral("Не найдено!"));
    Edit1->selectAll();
}

void TForm1::Button1Click() {
    Edit1->clear();
}

void TForm1::Button2Click() {
    const int column = reg::searchColumn(chosenItem(*ComboBox1));
    if (SearchResumeRow == 0)
        SearchResumeRow = 1;
    const std::string text = cp1251::encode(Edit1->text());
    const int last = StringGrid1->rowCount() - 1;
    // After a match in the last row the resume row is last + 1, so this finds nothing.
    if (const int row = reg::findPrefix(StringGrid1->cells(), column, text, SearchResumeRow, last)) {
        StringGrid1->setRow(row);
        SearchResumeRow = row + 1;
        return;
    }
    // The resume row stays put: pressing again does not wrap to the top.
    prompts().message(this, QStringLiteral("Не найдено!"));
}

void TForm1::Image1Click() {
    const std::string text = cp1251::encode(Edit1->text());
    // Ignores the list's choice and leaves SearchResumeRow alone.
    if (const int row = reg::findClient(StringGrid1->cells(), text, RecordCount))
        StringGrid1->setRow(row);
}
