// Font dialog: Qt's font chooser (face, style, size, underline and strike-out) with a colour
// button beside it, since Qt's own dialog has no colour.
#include "toolkit/fontdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Шрифт"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(initial.font, &dialog);
    // Embedded as a plain child: its own window frame and buttons would get in the way.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    layout->addWidget(fonts);
    QColor color = initial.color.isValid() ? initial.color : QColor(Qt::black);
    auto* colorButton = new QPushButton(QStringLiteral("Цвет..."), &dialog);
    colorButton->setObjectName(QStringLiteral("colorButton"));
    colorButton->setAccessibleName(QStringLiteral("Цвет"));
    colorButton->setAutoDefault(false);
    auto paint = [&] {
        colorButton->setStyleSheet(QStringLiteral("QPushButton { border-left: 24px solid %1; padding: 4px; }")
                                       .arg(color.name()));
    };
    paint();
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        const QColor c = QColorDialog::getColor(color, &dialog, QStringLiteral("Цвет"));
        if (c.isValid()) {
            color = c;
            paint();
        }
    });
    layout->addWidget(colorButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FontChoice{fonts->currentFont(), color};
}
