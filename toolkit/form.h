// What every dialog window of the program shares: the program it belongs to, guarded handlers
// and modal showing through the question seam.
#pragma once

#include "toolkit/guard.h"

#include <QDialog>

#include <functional>

class Program;
class Prompts;

class Form : public QDialog {
    Q_OBJECT
public:
    // `prompts` is the program's question seam; the toolkit knows the program only by name.
    Form(Program& program, Prompts& prompts, const QString& name, const QString& caption);

    Program& program() const { return m_program; }
    Prompts& prompts() const { return m_prompts; }
    // Shows the window modally (through the question seam) and returns its result.
    int showModal();

protected:
    // A screen reader names the window by its caption, also when the caption changes.
    void changeEvent(QEvent* event) override;
    void guarded(const std::function<void()>& handler);
    // Connects a signal to a handler of this window, run under the guard.
    template <typename Sender, typename Signal, typename Handler>
    void on(Sender* sender, Signal signal, Handler handler) {
        connectGuarded(sender, signal, this, prompts(), std::function<void()>(std::move(handler)));
    }

private:
    Program& m_program;
    Prompts& m_prompts;
};

// Names a control for code and tests (objectName) and for screen readers (its visible text).
template <typename W>
W* named(W* widget, const char* name, const QString& accessible = {}) {
    widget->setObjectName(QLatin1String(name));
    if (!accessible.isEmpty())
        widget->setAccessibleName(accessible);
    return widget;
}
