// The few ways the windows make their controls: named for code and screen readers, in the designed fonts.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A font of `pixels` character height, as the windows were designed.
QFont pixelFont(const QString& family, int pixels, bool bold = false, bool italic = false);
// The windows' default font: MS Sans Serif, 11 pixels high (8 points at 96 dpi).
QFont designedFont();

// A label at `at`, as wide as its text.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at);
// A one-line edit with no length limit that keeps to the code page; `accessible` is its caption.
QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry);
// A button that Enter in an edit never presses by itself.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry);
