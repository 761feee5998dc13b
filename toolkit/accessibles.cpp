// Our readings of lists and value labels, and the captions tied to their controls.
#include "toolkit/accessibles.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>

namespace {

// The property that says how a widget is read; the interface is made when it is first asked for.
constexpr char kReadAs[] = "orlaktReadAs";
constexpr char kList[] = "list";
constexpr char kValue[] = "value";

// A list box as Qt reads it (a combo box with the pop-up list and, when editable, the text box as
// its parts), but named as any other control is.
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    int childCount() const override { return list()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->isEditable())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        if (list()->isEditable() && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!list()->isEditable())
            return nullptr;
        const QLineEdit* edit = list()->lineEdit();
        return QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y) ? child(1) : nullptr;
    }
    // The text box of an editable list never has the focus itself (the list does for it), but it
    // is where the typing goes.
    QAccessibleInterface* focusChild() const override { return list()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t); // the name: the accessible name, or the label tied to it
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = list()->isEditable();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QStringLiteral("Открыть список");
        return {};
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// A label that shows a value: its name is the value, also when there is none yet.
class ValueAccessible final : public QAccessibleWidget {
public:
    explicit ValueAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto* label = static_cast<const QLabel*>(widget());
        QString shown = label->text();
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument document;
            document.setHtml(shown);
            return document.toPlainText();
        }
        return shown;
    }
};

QAccessibleInterface* ownReading(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QByteArray readAs = object->property(kReadAs).toByteArray();
    if (readAs == kList && className == QLatin1String("QComboBox"))
        return new ListAccessible(static_cast<QWidget*>(object));
    if (readAs == kValue && className == QLatin1String("QLabel"))
        return new ValueAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installOwnReadings() {
    static const bool installed = [] {
        QAccessible::installFactory(ownReading);
        return true;
    }();
    (void)installed;
}

template <class Interface>
void readAs(QWidget* widget, const char* kind) {
    installOwnReadings();
    widget->setProperty(kReadAs, QByteArray(kind));
    // Naming a widget or giving a label its text makes its interface, of Qt's own kind: it goes, and
    // the next question makes ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && !dynamic_cast<Interface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool hasCaption(const QWidget* control) {
    for (const QObject* sibling : control->parentWidget()->children())
        if (const auto* label = qobject_cast<const QLabel*>(sibling); label && label->buddy() == control)
            return true;
    return false;
}

} // namespace

void readAsList(QComboBox* list) {
    readAs<ListAccessible>(list, kList);
}

void readAsValue(QLabel* value) {
    readAs<ValueAccessible>(value, kValue);
}

void tieCaptions(QWidget* window) {
    for (QLabel* caption : window->findChildren<QLabel*>()) {
        QWidget* parent = caption->parentWidget();
        if (caption->buddy() || caption->text().isEmpty() || !parent)
            continue;
        for (QObject* sibling : parent->children()) {
            auto* control = qobject_cast<QWidget*>(sibling);
            if (!control || qobject_cast<QLabel*>(control) || control->isWindow())
                continue;
            if (control->accessibleName() == caption->text() && !hasCaption(control)) {
                caption->setBuddy(control);
                break;
            }
        }
    }
}
