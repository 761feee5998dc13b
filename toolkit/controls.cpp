// Control factories shared by the windows.
#include "toolkit/controls.h"

#include "toolkit/form.h"
#include "toolkit/keyfilter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

QFont pixelFont(const QString& family, int pixels, bool bold, bool italic) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont designedFont() {
    return pixelFont(QStringLiteral("MS Sans Serif"), 11);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* label = named(new QLabel(text, parent), name, text);
    label->move(at);
    label->adjustSize();
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry) {
    auto* edit = named(new QLineEdit(parent), name, accessible);
    edit->setGeometry(geometry);
    edit->setMaxLength(std::numeric_limits<int>::max());
    keepCp1251(edit);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* button = named(new QPushButton(text, parent), name, text);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}
