// The real dialogs behind the question seam.
#include "toolkit/prompts.h"

#include "toolkit/fontdialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The message boxes keep their fixed button texts whatever language Qt's own dialogs speak.
void name(QMessageBox& box, QMessageBox::StandardButton which, const char* text) {
    // button() gives null for a button the box does not have, so `which` must be one of those
    // passed to the box's constructor.
    QAbstractButton* button = box.button(which);
    button->setText(QLatin1String(text));
    button->setAccessibleName(QLatin1String(text));
    button->setIcon(QIcon()); // plain buttons, as the boxes are plain
}
} // namespace

void QtPrompts::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, parent);
    name(box, QMessageBox::Ok, "OK");
    box.exec();
}

bool QtPrompts::confirm(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::Cancel,
                    parent);
    name(box, QMessageBox::Yes, "Yes");
    name(box, QMessageBox::Cancel, "Cancel");
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the frame's close button count as Cancel, so only a press of Yes returns true.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::error(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, parent);
    name(box, QMessageBox::Ok, "OK");
    box.exec();
}

std::optional<FontChoice> QtPrompts::font(QWidget* parent, const FontChoice& initial) {
    return chooseFont(parent, initial);
}

std::optional<QColor> QtPrompts::color(QWidget* parent, const QColor& initial) {
    // getColor() returns an invalid colour when cancelled; it becomes an empty result, so callers
    // need not test the colour itself.
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

// Blocks in an event loop of its own until the dialog closes; the caller keeps ownership of the
// dialog.
int QtPrompts::exec(QDialog* dialog) {
    return dialog->exec();
}

std::optional<QString> QtPrompts::saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                           const QString& filter) {
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets the suggested one: with "list.csv" suggested, "may"
    // becomes "may.csv". A suggestion without a suffix adds nothing.
    dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
    dialog.selectFile(suggested);
    // The list is tested as well as the result, because constFirst() below must not be called on
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
