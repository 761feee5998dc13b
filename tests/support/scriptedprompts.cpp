// Scripted answers for tests.
#include "scriptedprompts.h"

#include "toolkit/progresswindow.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QPrinter>
#include <QTest>

QStringList ScriptedPrompts::texts(Kind kind) const {
    QStringList out;
    for (const Call& c : m_calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

// The call is recorded first, so a question nobody scripted still shows up in calls(). Only the
// front answer is looked at: with a Print answer in front, a confirm adds its text to the
// unanswered list and gets false, and the Print answer stays queued for the next print.
bool ScriptedPrompts::take(Kind kind, const QString& text, Answer& answer) {
    m_calls.push_back(Call{kind, text});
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
    // `a` has no usable values until take has filled it, so take must come first; an unanswered
    // question counts as a no.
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
    if (qobject_cast<ProgressWindow*>(dialog) && (m_answers.empty() || m_answers.front().kind != Kind::Exec)) {
        // A progress window asks nothing: unscripted, it is waited for, as a person waits, until
        // its job has ended and it has closed itself.
        m_calls.push_back(Call{Kind::Exec, dialog->objectName()});
        // Clears a result left from an earlier showing, as QDialog::exec would.
        dialog->setResult(0);
        dialog->show();
        // Two minutes at most, so a job that never ends fails the test instead of hanging it;
        // qWait keeps events running meanwhile.
        const QDeadlineTimer deadline(120000);
        while (dialog->isVisible() && !deadline.hasExpired())
            QTest::qWait(10);
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
        return dialog->result();
    }
    Answer a;
    // Without an answer the window is never shown and counts as rejected.
    if (!take(Kind::Exec, dialog->objectName(), a))
        return QDialog::Rejected;
    dialog->setResult(0);
    dialog->show();
    if (a.step)
        a.step(dialog);
    // A step that closed the window itself keeps its own result, such as Accepted.
    if (dialog->isVisible())
        dialog->done(QDialog::Rejected);
    return dialog->result();
}

std::optional<QString> ScriptedPrompts::saveFile(QWidget*, const QString& caption, const QString& suggested,
                                                 const QString&) {
    // Kept before take, so suggestedPath() holds even when no answer is queued.
    m_suggested = suggested;
    Answer a;
    if (!take(Kind::SaveFile, caption, a))
        return std::nullopt;
    return a.path;
}
