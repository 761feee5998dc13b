// Key filters: a handler sees every typed character of a control as one Windows-1251 byte before
// the control does, and drops it by setting it to 0. Backspace arrives as 8, Enter as 13.
#pragma once

#include <QObject>

#include <functional>

class Prompts;
class QWidget;

using KeyPressHandler = std::function<void(char& key)>;

// Installs the filter on `control` (for an editable combo box, also on its line edit).
// The handler runs under the guard; Enter never reaches the control (it would press a dialog's
// default button), whatever the handler does with it.
void onKeyPress(QWidget* control, Prompts& prompts, KeyPressHandler handler);

// Line edits and editable combo boxes keep only what Windows-1251 can hold: any other character
// becomes '?' as it is typed or pasted.
void keepCp1251(QWidget* control);
