// Editable list boxes whose typed text selects nothing.
#include "toolkit/typedcombo.h"

#include <QComboBox>
#include <QLineEdit>

void deselectWhenTyped(QComboBox* combo) {
    QLineEdit* edit = combo->lineEdit();
    if (!edit)
        return;
    combo->setCompleter(nullptr); // completion would pick an item behind the user's back
    combo->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(edit, &QLineEdit::textEdited, combo, [combo, edit] {
        if (combo->currentIndex() < 0)
            return;
        const QString typed = edit->text();
        const int position = edit->cursorPosition();
        combo->setCurrentIndex(-1); // empties the text box
        combo->setEditText(typed);
        edit->setCursorPosition(position);
    });
}
