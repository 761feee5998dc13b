// Text area lines.
#include "toolkit/memo.h"

#include "toolkit/cp1251.h"

#include <QTextBlock>
#include <QTextLayout>

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        const QString kept = cp1251::clamp(text);
        if (kept != text) {
            const int position = textCursor().position();
            setPlainText(kept);
            QTextCursor c = textCursor();
            c.setPosition(std::min<int>(position, int(kept.size())));
            setTextCursor(c);
        }
    });
}

QStringList Memo::lines() const {
    QStringList out;
    const QString text = toPlainText();
    if (text.isEmpty())
        return out;
    out = text.split(QLatin1Char('\n'));
    if (out.size() > 1 && out.back().isEmpty())
        out.removeLast();
    return out;
}

void Memo::appendLine(const QString& line) {
    QString text = toPlainText();
    if (!text.isEmpty() || document()->blockCount() > 1)
        text += QLatin1Char('\n');
    setPlainText(text + line);
}

void Memo::setLines(const QStringList& lines) {
    setPlainText(lines.join(QLatin1Char('\n')));
}

QColor Memo::fontColor() const {
    return palette().color(QPalette::Text);
}

void Memo::setFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}
