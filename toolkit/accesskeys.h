// Access keys for a menu bar whose captions carry no "&": the captions stay the texts that the
// program, its tests and screen readers read, and the key is given beside them. And Alt with a key
// that is no access key types nothing, as on the platform the program was first written for.
#pragma once

#include <QChar>

class QAction;
class QMenuBar;

// Alt with `letter` (a letter of the item's caption) opens the item's menu, or runs an item that
// has none, from anywhere in the bar's window; the caption is drawn with that letter underlined,
// as the platform's style draws access keys. Alt with a letter that is no access key types
// nothing into the window's controls.
void giveAccessKey(QMenuBar* bar, QAction* item, QChar letter);

// From now on Alt (or the logo key) with a key that no shortcut or access key took types nothing
// into any control of the program's windows: edits, lists, text areas, the standard dialogs'
// fields. Access keys still act. Every dialog and the menu bar's access keys ask for it.
void altTypesNothing();
