// Text area lines.
#include "toolkit/memo.h"

#include "core/cp1251.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// A CR that does not end a line (a file written elsewhere) belongs to its line. The document
// would turn it into a paragraph break, so the area holds it as the return symbol (a character the
// code page has not; the fonts have it, unlike the control picture for CR) and gives it back as CR
// in its lines. Every way text comes in from the user turns the symbol into '?' first (typedText),
// so a symbol in the document always stands for a stored CR.
constexpr char16_t kShownCr = u'\u21B5';

// Text as the user gives it: the return symbol is a foreign character like any other.
QString typedText(QString text) {
    return text.replace(QChar(kShownCr), QLatin1Char('?'));
}

QString crShown(QString line) {
    return line.replace(QLatin1Char('\r'), QChar(kShownCr));
}

QString crStored(QString line) {
    return line.replace(QChar(kShownCr), QLatin1Char('\r'));
}

// Adds the text the area holds for `line`: brought into the code page, and ended by a line break.
void addShown(QString& out, const QString& line) {
    out += crShown(cp1251::clamp(line));
    out += QLatin1Char('\n');
}

// How many lines the worker adds to its text at a time; between two such pieces it sees whether
// the area has gone and the rest is not wanted.
constexpr qsizetype kFillPiece = 1 << 15;

} // namespace

// Qt's text document takes a few microseconds for every paragraph it adds, seconds for a file of
// a million lines. The document is reentrant: the worker builds one of its own, hands it to the
// area's thread, and the area swaps it in for its empty one when it is first needed.
struct Memo::Filling {
    std::atomic<bool> stop{false};
    std::unique_ptr<QTextDocument> document;
    std::thread worker;
};

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A scroll bar that comes and goes would change the wrap width with the text's length, and
    // with it the stored lines; this one stays.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the area for the dialog's next control, as in any dialog; no TAB is typed.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_appending)
            return; // appendLines keeps its text in the code page itself
        const QString text = QPlainTextEdit::toPlainText();
        const QString kept = crShown(cp1251::clamp(crStored(text)));
        if (kept != text) {
            const int position = QPlainTextEdit::textCursor().position();
            QPlainTextEdit::setPlainText(kept);
            QTextCursor c = QPlainTextEdit::textCursor();
            c.setPosition(std::min<int>(position, int(kept.size())));
            QPlainTextEdit::setTextCursor(c);
        }
    });
}

Memo::~Memo() {
    if (m_filling) {
        m_filling->stop = true;
        m_filling->worker.join();
    }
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
    return viewport()->width() - 2 * QPlainTextEdit::document()->documentMargin();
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
    if (doc->isEmpty() && !doc->isUndoAvailable()) {
        fillOnWorker(lines);
        return;
    }
    QString add;
    // The document ends in a paragraph separator of its own; the one before it is the last line break.
    const int count = doc->characterCount();
    if (count > 1 && doc->characterAt(count - 2) != QChar::ParagraphSeparator)
        add += QLatin1Char('\n');
    qsizetype size = add.size();
    for (const QString& line : lines)
        size += line.size() + 1;
    add.reserve(size);
    for (const QString& line : lines)
        addShown(add, line);
    // Only the added text is brought into the code page, not the whole text again.
    m_appending = true;
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.insertText(add);
    m_appending = false;
}

void Memo::fillOnWorker(const QStringList& lines) {
    auto filling = std::make_unique<Filling>();
    Filling* f = filling.get();
    QThread* home = thread();
    // The font, margins and wrap of the area's own document; whatever of them changes before the
    // text is taken over is set again then.
    const QTextDocument* own = QPlainTextEdit::document();
    const QFont font = own->defaultFont();
    const qreal margin = own->documentMargin();
    const QTextOption option = own->defaultTextOption();
    f->worker = std::thread([f, lines, home, font, margin, option] {
        // A whole file read into an empty area is no edit to undo: without the undo record the
        // text takes a third less memory.
        auto doc = std::make_unique<QTextDocument>();
        doc->setUndoRedoEnabled(false);
        doc->setDefaultFont(font);
        doc->setDocumentMargin(margin);
        doc->setDefaultTextOption(option);
        {
            QTextCursor c(doc.get());
            QString piece;
            for (qsizetype i = 0; i < lines.size() && !f->stop.load(std::memory_order_relaxed);) {
                const qsizetype end = std::min(lines.size(), i + kFillPiece);
                piece.clear();
                for (; i < end; ++i)
                    addShown(piece, lines[i]);
                c.insertText(piece);
            }
        }
        // The area's layout, and the (empty) layout record of every paragraph, which the area
        // would otherwise make for each paragraph in its own thread when it takes the text.
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
        for (QTextBlock b = doc->begin(); b.isValid() && !f->stop.load(std::memory_order_relaxed); b = b.next())
            b.layout();
        doc->moveToThread(home);
        f->document = std::move(doc);
    });
    m_filling = std::move(filling);
}

void Memo::finishFilling() const {
    if (!m_filling)
        return;
    const std::unique_ptr<Filling> filling = std::move(m_filling);
    filling->worker.join();
    auto* self = const_cast<Memo*>(this);
    QTextDocument* doc = filling->document.release();
    const QTextDocument* own = QPlainTextEdit::document();
    if (doc->defaultFont() != own->defaultFont())
        doc->setDefaultFont(own->defaultFont());
    if (doc->documentMargin() != own->documentMargin())
        doc->setDocumentMargin(own->documentMargin());
    doc->setParent(self);
    const bool undo = own->isUndoRedoEnabled();
    m_appending = true;
    self->QPlainTextEdit::setDocument(doc); // the area's own empty document goes
    m_appending = false;
    doc->setUndoRedoEnabled(undo);
}

QTextDocument* Memo::document() const {
    finishFilling();
    return QPlainTextEdit::document();
}

QString Memo::toPlainText() const {
    finishFilling();
    return QPlainTextEdit::toPlainText();
}

void Memo::setPlainText(const QString& text) {
    finishFilling();
    QPlainTextEdit::setPlainText(text);
}

void Memo::clear() {
    finishFilling();
    QPlainTextEdit::clear();
}

QTextCursor Memo::textCursor() const {
    finishFilling();
    return QPlainTextEdit::textCursor();
}

void Memo::setTextCursor(const QTextCursor& cursor) {
    finishFilling();
    QPlainTextEdit::setTextCursor(cursor);
}

namespace {

// Whatever shows the area or reaches its text from outside. A hidden area only changes its font,
// palette and size, which need no text.
bool needsText(QEvent::Type type) {
    switch (type) {
    case QEvent::Show:
    case QEvent::Paint:
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

// The area takes the filled text over before any of these reach it or its viewport.
bool Memo::event(QEvent* event) {
    if (needsText(event->type()))
        finishFilling();
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab move the focus by themselves; with Ctrl they would reach the text.
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

bool Memo::viewportEvent(QEvent* event) {
    if (needsText(event->type()))
        finishFilling();
    return QPlainTextEdit::viewportEvent(event);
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

void Memo::keyPressEvent(QKeyEvent* event) {
    if (!event->text().contains(QChar(kShownCr))) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), typedText(event->text()),
                    event->isAutoRepeat(), event->count(), event->device());
    QPlainTextEdit::keyPressEvent(&typed);
    event->setAccepted(typed.isAccepted());
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().contains(QChar(kShownCr))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent typed(event->preeditString(), event->attributes());
    typed.setCommitString(typedText(event->commitString()), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&typed);
    event->setAccepted(typed.isAccepted());
}

void Memo::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A lone CR in the text is one the text holds, shown as the symbol; CR LF is a line break.
    QString text = typedText(source->text());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMimeData plain;
    plain.setText(crShown(text));
    QPlainTextEdit::insertFromMimeData(&plain);
}

QMimeData* Memo::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(crStored(QPlainTextEdit::textCursor().selection().toPlainText()));
    return data;
}
