// A multi-line text area whose lines are the lines it shows: a paragraph wider than the area
// counts as one line per displayed line. A CR inside a line stays in it, shown as the return symbol;
// that symbol typed or pasted is '?', as every character the code page lacks. Tab, with Shift or
// Ctrl or both, moves the focus on or back and types nothing.
#pragma once

#include "core/fontdescription.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>

#include <memory>

class Memo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    // The displayed lines; an empty last line after a final line break does not count. The wrap is
    // worked out at the area's own width, shown or not, so it is the one the user sees.
    QStringList lines() const;
    // Appends `line` as a new last line, ending it with a line break (an empty line is kept).
    void appendLine(const QString& line);
    // The same for many lines at once. Lines given to an empty area (a whole file read at start)
    // are taken into a text of their own on a worker thread, so a long file does not hold the
    // program up; the area takes that text over the first time it is shown, used or asked for it.
    void appendLines(const QStringList& lines);
    void setLines(const QStringList& lines);

    // The text area's own calls, each taking over a text still being filled first.
    QTextDocument* document() const;
    QString toPlainText() const;
    void setPlainText(const QString& text);
    void clear();
    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor& cursor);

    // Whether lines given at start wait to be taken over from the worker thread (which may have
    // finished with them already).
    bool isFilling() const { return m_filling != nullptr; }
    // Waits for the worker if it still runs, and takes its text over.
    void finishFilling() const;

    QColor fontColor() const;
    void setFontColor(const QColor& color);
    // What the font and colour cannot hold of the stored font this area shows, if it shows one.
    const std::optional<fonts::FontExtras>& fontExtras() const { return m_fontExtras; }
    void setFontExtras(const fonts::FontExtras& extras) { m_fontExtras = extras; }

    // The width at which paragraphs wrap: the viewport's width less the document margins.
    qreal wrapWidth() const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // What the user types, composes, pastes or drops: a return symbol among it is a character the
    // code page lacks, not a stored CR, and comes in as '?'.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // A copy carries the text as stored: the return symbols of stored CRs go out as CR.
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct Filling;
    void fillOnWorker(const QStringList& lines);

    std::optional<fonts::FontExtras> m_fontExtras;
    mutable std::unique_ptr<Filling> m_filling;
    mutable bool m_appending = false;
};
