// The few ways the windows make their controls: named for code and screen readers, in the designed fonts.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <utility>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The one font factory: a face at a size in pixels (character height, as the windows were designed)
// or in points (as the printed documents were).
enum class FontSize { Pixels, Points };
QFont makeFont(const QString& family, int size, FontSize unit, bool bold = false, bool italic = false);
// A font of `pixels` character height.
inline QFont pixelFont(const QString& family, int pixels, bool bold = false, bool italic = false) {
    return makeFont(family, pixels, FontSize::Pixels, bold, italic);
}
// The windows' default font: MS Sans Serif, 11 pixels high (8 points at 96 dpi).
QFont designedFont();

// A label at `at`, as wide as its text.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at);
// A label that shows a value (a sum, a receipt number, a date, the time). A screen reader reads what
// it shows as its name, nothing while it shows nothing, and follows every new text. `description`
// says what the value is; `caption`, a label of its own beside it, is tied to it as its label.
QLabel* showsValue(QLabel* value, const QString& description, QLabel* caption = nullptr);
// A one-line edit with no length limit that keeps to the code page; `accessible` is its caption.
QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry);
// A caption and its edit, the caption written once: it is the label's text and the edit's accessible name.
std::pair<QLabel*, QLineEdit*> makeLabeledEdit(QWidget* parent, const char* labelName, const char* editName,
                                               const QString& caption, QPoint labelAt, const QRect& editGeometry);
// A button that Enter in an edit never presses by itself; Enter on the button itself presses it
// (pressOnEnter).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry);

// Enter (or the keypad's Enter) on the focused button presses it, as Space does: a button that is
// no dialog's default button would otherwise let the key go by.
void pressOnEnter(QAbstractButton* button);

// What an editable list does with a typed text.
enum class TypedText {
    StaysTyped,    // the text stays as typed and is read as text; the item shown before stays chosen
    SelectsNothing // the text stays as typed and no item is chosen (deselectWhenTyped)
};
// An editable list box that keeps to the code page and never completes or inserts a typed text;
// `accessible` is its caption, its name for a screen reader, which reads the text it shows as its
// value.
QComboBox* makeEditableList(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry,
                            TypedText typed);
