// Font dialog: Qt's font chooser (face, style, size, underline and strike-out) with a colour
// button beside it, since Qt's own dialog has no colour.
#include "toolkit/fontdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIcon>
#include <QPixmap>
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
    // What the chooser shows at first: a face it had to substitute, or a pixel size it shows in points.
    const QFont shown = fonts->currentFont();
    QColor color = initial.color.isValid() ? initial.color : QColor(Qt::black);
    auto* colorButton = new QPushButton(QStringLiteral("Цвет..."), &dialog);
    colorButton->setObjectName(QStringLiteral("colorButton"));
    colorButton->setAccessibleName(QStringLiteral("Цвет"));
    colorButton->setAutoDefault(false);
    auto paint = [&] {
        QPixmap swatch(24, 16);
        swatch.fill(color);
        colorButton->setIcon(QIcon(swatch));
        colorButton->setIconSize(swatch.size());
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
    // Left as shown, the face and the size stay the ones asked for, so that confirming without a
    // change does not swap a stored name for its stand-in or move the size by rounding.
    QFont chosen = fonts->currentFont();
    if (chosen.family() == shown.family()) {
        chosen.setFamily(initial.font.family());
        if (initial.font.resolveMask() & QFont::FixedPitchResolved)
            chosen.setFixedPitch(initial.font.fixedPitch());
    }
    if (chosen.pointSizeF() == shown.pointSizeF()) {
        if (initial.font.pixelSize() > 0)
            chosen.setPixelSize(initial.font.pixelSize());
        else if (initial.font.pointSizeF() > 0)
            chosen.setPointSizeF(initial.font.pointSizeF());
    }
    return FontChoice{chosen, color};
}
