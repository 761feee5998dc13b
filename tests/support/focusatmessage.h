// A question seam for tests that passes every question on to the scripted answers, and notes where
// the focus was in the asking window when a message came up.
#pragma once

#include "scriptedprompts.h"

#include <QWidget>

class FocusAtMessage final : public Prompts {
public:
    explicit FocusAtMessage(ScriptedPrompts& scripted) : m_scripted(scripted) {}
    QStringList focus;

    void message(QWidget* parent, const QString& text) override {
        QWidget* at = parent ? parent->window()->focusWidget() : nullptr;
        focus << (at ? at->objectName() : QString());
        m_scripted.message(parent, text);
    }
    bool confirm(QWidget* parent, const QString& text) override { return m_scripted.confirm(parent, text); }
    void error(QWidget* parent, const QString& text) override { m_scripted.error(parent, text); }
    bool print(QWidget* parent, QPrinter& printer) override { return m_scripted.print(parent, printer); }
    std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial) override {
        return m_scripted.font(parent, initial);
    }
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override {
        return m_scripted.color(parent, initial);
    }
    int exec(QDialog* dialog) override { return m_scripted.exec(dialog); }

private:
    ScriptedPrompts& m_scripted;
};
