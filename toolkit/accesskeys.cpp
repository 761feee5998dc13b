// Menu-bar access keys given beside the captions.
#include "toolkit/accesskeys.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// Draws each bar item as if its caption marked its access key with "&", so the platform's style
// underlines the letter (always, or while Alt is held, as it does for every access key).
class AccessKeyStyle final : public QProxyStyle {
public:
    void mark(const QString& caption, qsizetype position) { m_positions.insert(caption, position); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuBarItem || !item || !m_positions.contains(item->text)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem marked(*item);
        const qsizetype at = m_positions.value(item->text);
        marked.text = item->text.left(at).replace(QLatin1Char('&'), QLatin1String("&&")) + QLatin1Char('&') +
                      item->text.mid(at).replace(QLatin1Char('&'), QLatin1String("&&"));
        QProxyStyle::drawControl(element, &marked, painter, widget);
    }

private:
    QHash<QString, qsizetype> m_positions;
};

// Alt with a key that no shortcut took reaches the focused control as a key with text; access
// keys are no typing, so the key is dropped there. Ctrl with Alt stays a way of typing, as AltGr is
// on some keyboards, and the control's own key filter judges what it types.
class AltTypesNothing final : public QObject {
public:
    explicit AltTypesNothing(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        return (mods & (Qt::AltModifier | Qt::MetaModifier)) && !(mods & Qt::ControlModifier) &&
               !key->text().isEmpty();
    }
};

} // namespace

void giveAccessKey(QMenuBar* bar, QAction* item, QChar letter) {
    QWidget* window = bar->window();
    auto* style = dynamic_cast<AccessKeyStyle*>(bar->style());
    if (!style) {
        // A widget does not own its style: the window does, and deletes its children in the order
        // they came, the bar before the style.
        style = new AccessKeyStyle;
        style->setParent(window);
        bar->setStyle(style);
        altTypesNothing();
    }
    const QString caption = item->text();
    const qsizetype position = caption.indexOf(letter, 0, Qt::CaseInsensitive);
    if (position >= 0)
        style->mark(caption, position);
    auto* key = new QAction(window);
    key->setShortcut(QKeySequence(Qt::ALT | Qt::Key(letter.toUpper().unicode())));
    key->setShortcutContext(Qt::WindowShortcut);
    window->addAction(key);
    QObject::connect(key, &QAction::triggered, bar, [bar, item] {
        if (!item->isEnabled() || !item->isVisible())
            return;
        if (item->menu())
            bar->setActiveAction(item);
        else
            item->trigger();
    });
}

void altTypesNothing() {
    static QPointer<AltTypesNothing> filter;
    if (filter)
        return;
    filter = new AltTypesNothing(qApp);
    qApp->installEventFilter(filter);
}
