// What a screen reader hears of our lists, value labels and captions, where Qt's own reading
// falls short here: it names a list box by the text it shows (leaving its caption to the label
// tied to it), and a label without text by the caption tied to it, so that caption is heard twice.
#pragma once

class QComboBox;
class QLabel;
class QWidget;

// The list is named by its accessible name (its caption, or the label tied to it) and its value
// is the text it shows; its parts (the pop-up list, the text box) stay as Qt reads them.
void readAsList(QComboBox* list);
// The label is named by the text it shows, empty or not; the caption tied to it with setBuddy
// comes as its label.
void readAsValue(QLabel* value);
// Ties each caption of `window` to the control beside it that it names: a label whose text is the
// accessible name of a control with the same parent becomes that control's label (its buddy), the
// first such control that has no label yet. A screen reader then finds the caption by the control.
void tieCaptions(QWidget* window);
