// The one seam through which the program asks a person anything: message boxes, confirmations,
// the default error box, the print, font and colour dialogs, and its own modal windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QDialog;
class QPrinter;
class QWidget;

struct FontChoice {
    QFont font;
    QColor color;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Plain box captioned "Orlakt", no icon, one OK.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // "Confirm", question icon, Yes (default) and Cancel (also Esc); true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Default error box: error icon, caption "Orlakt"; `text` already has its full stop.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Print dialog for `printer`; true when confirmed (the printer then names the chosen device).
    virtual bool print(QWidget* parent, QPrinter& printer) = 0;
    virtual std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial) = 0;
    virtual std::optional<QColor> color(QWidget* parent, const QColor& initial) = 0;
    // Shows a window modally and returns its result. The program's windows come here through
    // Form::showModal(), the one way they are shown; the print preview calls it directly.
    virtual int exec(QDialog* dialog) = 0;
    // Save-file dialog starting at `suggested` (a path); the chosen path, or nothing when cancelled.
    // A seam that knows no such question cancels it.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                            const QString& filter) {
        Q_UNUSED(parent);
        Q_UNUSED(caption);
        Q_UNUSED(suggested);
        Q_UNUSED(filter);
        return std::nullopt;
    }
};

// The real dialogs.
class QtPrompts final : public Prompts {
public:
    void message(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool print(QWidget* parent, QPrinter& printer) override;
    std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    int exec(QDialog* dialog) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter) override;
};

// The application title, caption of the plain and error boxes.
inline QString appTitle() {
    return QStringLiteral("Orlakt");
}
