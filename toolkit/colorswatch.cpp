// ColorSwatch: a text area that shows a stored colour value and reports a click.
#include "toolkit/colorswatch.h"

#include "core/colors.h"

#include <QEvent>
#include <QMouseEvent>

// Turns a plain text edit into a clickable patch of colour. The constructor switches off editing,
// focus, scrolling and selection, then filters the viewport, which is where a scroll area gets its
// mouse events.
ColorSwatch::ColorSwatch(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->installEventFilter(this);
    setColorValue(colors::kWhite);
}

void ColorSwatch::setColorValue(int32_t value) {
    // The number is kept as given, so colorValue() returns it without a round trip through QColor.
    m_value = value;
    const QColor c = colors::toColor(value);
    QPalette p = palette();
    // The swatch shows its colour whether the group is enabled or not.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, c);
    setPalette(p);
}

bool ColorSwatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press dragged off the swatch and released outside does not count as a click.
        if (mouse->button() == Qt::LeftButton && viewport()->rect().contains(mouse->position().toPoint()))
            emit clicked();
        return true;
    }
    // Presses are swallowed too, so the text edit's own mouse handling does not see them.
    if (watched == viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QPlainTextEdit::eventFilter(watched, event);
}
