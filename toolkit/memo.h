// A multi-line text area whose lines are the lines it shows: a paragraph wider than the area
// counts as one line per displayed line.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>

class Memo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // The displayed lines; an empty last line after a final line break does not count.
    QStringList lines() const;
    void appendLine(const QString& line);
    void setLines(const QStringList& lines);

    QColor fontColor() const;
    void setFontColor(const QColor& color);
};
