// Scripted answers for tests.
#include "scriptedprompts.h"

#include <QDialog>
#include <QPrinter>

// Answers the program's questions from a queue and logs each one. Questions that need an answer go
// through take, which records the call and then consumes the front answer; message and error are
// only recorded. A question without a fitting answer gets the cancelling reply and is noted as
// unanswered.
QStringList ScriptedPrompts::texts(Kind kind) const {
    QStringList out;
    for (const Call& c : m_calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

bool ScriptedPrompts::take(Kind kind, const QString& text, Answer& answer) {
    m_calls.push_back(Call{kind, text});
    // Only the front answer is looked at. If a Confirm answer is queued and a print is asked for,
    // the print goes unanswered and the Confirm stays in place.
    if (m_answers.empty() || m_answers.front().kind != kind) {
        m_unanswered << text;
        return false;
    }
    answer = std::move(m_answers.front());
    m_answers.pop_front();
    return true;
}

void ScriptedPrompts::message(QWidget*, const QString& text) {
    m_calls.push_back(Call{Kind::Message, text});
}

void ScriptedPrompts::error(QWidget*, const QString& text) {
    m_calls.push_back(Call{Kind::Error, text});
}

bool ScriptedPrompts::confirm(QWidget*, const QString& text) {
    Answer a;
    return take(Kind::Confirm, text, a) && a.yes;
}

bool ScriptedPrompts::print(QWidget*, QPrinter& printer) {
    Answer a;
    return take(Kind::Print, QStringLiteral("print"), a) && a.configure && a.configure(printer);
}

std::optional<FontChoice> ScriptedPrompts::font(QWidget*, const FontChoice&) {
    Answer a;
    if (!take(Kind::Font, QStringLiteral("font"), a))
        return std::nullopt;
    return a.font;
}

std::optional<QColor> ScriptedPrompts::color(QWidget*, const QColor&) {
    Answer a;
    if (!take(Kind::Color, QStringLiteral("color"), a))
        return std::nullopt;
    return a.color;
}

int ScriptedPrompts::exec(QDialog* dialog) {
    Answer a;
    if (!take(Kind::Exec, dialog->objectName(), a))
        return QDialog::Rejected;
    // Clears the result of an earlier run, so a reused dialog does not report it again.
    dialog->setResult(0);
    dialog->show();
    if (a.step)
        a.step(dialog);
    // A step that closed the dialog has already set the result, which must not be overwritten.
    if (dialog->isVisible())
        dialog->done(QDialog::Rejected);
    return dialog->result();
}

std::optional<QString> ScriptedPrompts::saveFile(QWidget*, const QString& caption, const QString& suggested,
                                                 const QString&) {
    // Kept before the answer is sought, so suggestedPath also works for an unanswered question.
    m_suggested = suggested;
    Answer a;
    if (!take(Kind::SaveFile, caption, a))
        return std::nullopt;
    return a.path;
}
