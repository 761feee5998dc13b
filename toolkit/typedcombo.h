// An editable list box whose typed text stands for no item: as soon as the user edits the text,
// the selected index becomes -1 while the text stays as typed. The dialogs read the index to
// know which item was chosen, so a hand-typed text must not pass for the item shown before.
#pragma once

class QComboBox;

void deselectWhenTyped(QComboBox* combo);
