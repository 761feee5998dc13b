// Control factories shared by the windows.
#include "toolkit/controls.h"

#include "toolkit/accessibles.h"
#include "toolkit/form.h"
#include "toolkit/keyfilter.h"
#include "toolkit/typedcombo.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

// Builds the labels, edits, buttons and lists of the windows by one pattern: create the widget
// under its parent, which then owns it, name it through named(), and place it. Edits and lists
// also go through keepCp1251, and buttons through pressOnEnter, which attaches a filter object to
// them.
QFont makeFont(const QString& family, int size, FontSize unit, bool bold, bool italic) {
    QFont f(family);
    // A QFont holds a pixel size or a point size, not both; points scale with the device's dpi,
    // pixels do not.
    if (unit == FontSize::Pixels)
        f.setPixelSize(size);
    else
        f.setPointSize(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont designedFont() {
    return pixelFont(QStringLiteral("MS Sans Serif"), 11);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* label = named(new QLabel(text, parent), name, text);
    label->move(at);
    label->adjustSize();
    return label;
}

QLabel* showsValue(QLabel* value, const QString& description, QLabel* caption) {
    value->setAccessibleName({});
    value->setAccessibleDescription(description);
    readAsValue(value);
    if (caption)
        caption->setBuddy(value);
    return value;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry) {
    auto* edit = named(new QLineEdit(parent), name, accessible);
    edit->setGeometry(geometry);
    // QLineEdit otherwise cuts its text at 32767 characters.
    edit->setMaxLength(std::numeric_limits<int>::max());
    keepCp1251(edit);
    return edit;
}

std::pair<QLabel*, QLineEdit*> makeLabeledEdit(QWidget* parent, const char* labelName, const char* editName,
                                               const QString& caption, QPoint labelAt, const QRect& editGeometry) {
    return {makeLabel(parent, labelName, caption, labelAt), makeEdit(parent, editName, caption, editGeometry)};
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = named(new QPushButton(text, parent), name, text);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    pressOnEnter(button);
    return button;
}

namespace {

// The filter is a child of its button and is deleted with it, so m_button stays valid for the
// filter's life.
class EnterPresses final : public QObject {
public:
    explicit EnterPresses(QAbstractButton* button) : QObject(button), m_button(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Qt reports the keypad's Enter as Key_Enter, usually with KeypadModifier. Enter with
        // Shift, Ctrl or Alt is let through.
        const bool enter = (key->key() == Qt::Key_Return && mods == Qt::NoModifier) ||
                           (key->key() == Qt::Key_Enter && (mods == Qt::KeypadModifier || mods == Qt::NoModifier));
        // Auto-repeat is refused so that holding the key down clicks once.
        if (!enter || key->isAutoRepeat() || !m_button->isEnabled())
            return false;
        m_button->click();
        return true;
    }

private:
    QAbstractButton* m_button;
};

} // namespace

void pressOnEnter(QAbstractButton* button) {
    button->installEventFilter(new EnterPresses(button));
}

QComboBox* makeEditableList(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry,
                            TypedText typed) {
    auto* list = named(new QComboBox(parent), name, accessible);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr); // completion would change a typed text behind the user's back
    list->setGeometry(geometry);
    list->lineEdit()->setAccessibleName(accessible); // where the typing goes, named as the list
    readAsList(list);
    keepCp1251(list);
    if (typed == TypedText::SelectsNothing)
        deselectWhenTyped(list);
    return list;
}
