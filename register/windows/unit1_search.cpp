// The search bar.
#include "core/cp1251.h"
#include "register/search.h"
#include "register/windows/unit1.h"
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

// Moves to the first row from `from` on whose cell in the searched column starts with the search
// text, and lets the next search resume behind it; false when there is none.
bool showMatchFrom(TForm1& m, int from) {
    const int column = reg::searchColumn(chosenItem(*m.ComboBox1));
    const std::string text = cp1251::encode(m.Edit1->text());
    const int last = m.StringGrid1->rowCount() - 1;
    const int row = reg::findPrefix(m.StringGrid1->cells(), column, text, from, last);
    if (row == 0)
        return false;
    m.StringGrid1->setRow(row);
    m.SearchResumeRow = row + 1;
    return true;
}

} // namespace

void TForm1::Edit1Change() {
    SearchResumeRow = 1;
    if (showMatchFrom(*this, 1))
        return;
    prompts().message(this, QStringLiteral("Не найдено!"));
    Edit1->selectAll();
}

void TForm1::Button1Click() {
    Edit1->clear();
}

void TForm1::Button2Click() {
    if (SearchResumeRow == 0)
        SearchResumeRow = 1;
    if (!showMatchFrom(*this, SearchResumeRow))
        prompts().message(this, QStringLiteral("Не найдено!"));
}

void TForm1::Image1Click() {
    const std::string text = cp1251::encode(Edit1->text());
    if (const int row = reg::findClient(StringGrid1->cells(), text, RecordCount))
        StringGrid1->setRow(row);
}
