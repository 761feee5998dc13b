// A multi-line text area whose lines are the lines it shows: a paragraph wider than the area
// counts as one line per displayed line. A CR inside a line stays in it, shown as the return symbol.
#pragma once

#include "core/fontdescription.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>

class Memo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // The displayed lines; an empty last line after a final line break does not count. The wrap is
    // worked out at the area's own width, shown or not, so it is the one the user sees.
    QStringList lines() const;
    // Appends `line` as a new last line, ending it with a line break (an empty line is kept).
    void appendLine(const QString& line);
    // The same for many lines at once, in one edit of the text (a whole file read at start).
    void appendLines(const QStringList& lines);
    void setLines(const QStringList& lines);

    QColor fontColor() const;
    void setFontColor(const QColor& color);
    // What the font and colour cannot hold of the stored font this area shows, if it shows one.
    const std::optional<fonts::FontExtras>& fontExtras() const { return m_fontExtras; }
    void setFontExtras(const fonts::FontExtras& extras) { m_fontExtras = extras; }

    // The width at which paragraphs wrap: the viewport's width less the document margins.
    qreal wrapWidth() const;

private:
    std::optional<fonts::FontExtras> m_fontExtras;
    bool m_appending = false;
};
