// Text area lines.
#include "toolkit/memo.h"

#include "core/cp1251.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// A CR that does not end a line (a file written elsewhere) belongs to its line. The document
// would turn it into a paragraph break, so the area holds it as the return symbol (a character the
// code page has not, so nothing typed can be taken for it; the fonts have it, unlike the control
// picture for CR) and gives it back as CR in its lines.
constexpr char16_t kShownCr = u'\u21B5';

QString crShown(QString line) {
    return line.replace(QLatin1Char('\r'), QChar(kShownCr));
}

QString crStored(QString line) {
    return line.replace(QChar(kShownCr), QLatin1Char('\r'));
}

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A scroll bar that comes and goes would change the wrap width with the text's length, and
    // with it the stored lines; this one stays.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_appending)
            return; // appendLines keeps its text in the code page itself
        const QString text = toPlainText();
        const QString kept = crShown(cp1251::clamp(crStored(text)));
        if (kept != text) {
            const int position = textCursor().position();
            setPlainText(kept);
            QTextCursor c = textCursor();
            c.setPosition(std::min<int>(position, int(kept.size())));
            setTextCursor(c);
        }
    });
}

qreal Memo::wrapWidth() const {
    // A hidden area that was given its size has not laid its viewport out yet; do what showing it
    // would do first, so the width is the one it will be shown with.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        auto* self = const_cast<Memo*>(this);
        QResizeEvent event(size(), QSize());
        QCoreApplication::sendEvent(self, &event);
        self->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    return viewport()->width() - 2 * document()->documentMargin();
}

QStringList Memo::lines() const {
    QStringList out;
    const QTextDocument* doc = document();
    const qreal width = wrapWidth();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(wordWrapMode());
    const QFont font = doc->defaultFont();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!block.next().isValid() && text.isEmpty() && block != doc->begin())
            break; // the empty line after a final line break
        if (text.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(text, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            QString shown = text.mid(line.textStart(), line.textLength());
            if (shown.endsWith(QChar::LineSeparator)) // Shift+Enter: a break inside the paragraph
                shown.chop(1);
            out << crStored(shown);
        }
    }
    if (out.size() == 1 && out.front().isEmpty() && doc->blockCount() == 1)
        out.clear(); // an empty area has no lines
    return out;
}

void Memo::appendLine(const QString& line) {
    appendLines(QStringList{line});
}

void Memo::appendLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;
    QTextDocument* doc = document();
    QString add;
    // The document ends in a paragraph separator of its own; the one before it is the last line break.
    const int count = doc->characterCount();
    if (count > 1 && doc->characterAt(count - 2) != QChar::ParagraphSeparator)
        add += QLatin1Char('\n');
    qsizetype size = add.size();
    for (const QString& line : lines)
        size += line.size() + 1;
    add.reserve(size);
    for (const QString& line : lines) {
        add += crShown(cp1251::clamp(line));
        add += QLatin1Char('\n');
    }
    // A whole file read into an empty area is no edit to undo: without the undo record the text
    // takes a third less memory. Only the added text is brought into the code page, not the whole
    // text again.
    const bool fresh = doc->isEmpty() && !doc->isUndoAvailable();
    const bool undo = doc->isUndoRedoEnabled();
    if (fresh)
        doc->setUndoRedoEnabled(false);
    m_appending = true;
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.insertText(add);
    m_appending = false;
    if (fresh)
        doc->setUndoRedoEnabled(undo);
}

void Memo::setLines(const QStringList& lines) {
    setPlainText(crShown(lines.join(QLatin1Char('\n'))));
}

QColor Memo::fontColor() const {
    return palette().color(QPalette::Text);
}

void Memo::setFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}
