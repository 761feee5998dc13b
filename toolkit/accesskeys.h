// Access keys for a menu bar whose captions carry no "&": the captions stay the texts that the
// program, its tests and screen readers read, and the key is given beside them.
#pragma once

#include <QChar>

class QAction;
class QMenuBar;

// Alt with `letter` (a letter of the item's caption) opens the item's menu, or runs an item that
// has none, from anywhere in the bar's window; the caption is drawn with that letter underlined,
// as the platform's style draws access keys. Alt with a letter that is no access key types
// nothing into the window's controls.
void giveAccessKey(QMenuBar* bar, QAction* item, QChar letter);
