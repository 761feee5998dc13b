// The question seam for tests: a queue of answers, and a record of every question asked.
#pragma once

#include "toolkit/prompts.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <variant>

class ScriptedPrompts final : public Prompts {
public:
    enum class Kind { Message, Confirm, Error, Print, Font, Color, Exec, SaveFile };
    struct Call {
        Kind kind;
        QString text; // message text, the window's objectName for Exec, the caption for SaveFile
    };

    // Answers, consumed in order.
    void answerConfirm(bool yes) { m_answers.push_back(Answer{Kind::Confirm, yes, {}, {}, {}, {}, {}}); }
    // `configure` sets the printer up (a PDF file, say) and returns true to confirm, false to cancel.
    void answerPrint(std::function<bool(QPrinter&)> configure) {
        m_answers.push_back(Answer{Kind::Print, false, std::move(configure), {}, {}, {}, {}});
    }
    void answerFont(std::optional<FontChoice> choice) {
        m_answers.push_back(Answer{Kind::Font, false, {}, std::move(choice), {}, {}, {}});
    }
    void answerColor(std::optional<QColor> color) {
        m_answers.push_back(Answer{Kind::Color, false, {}, {}, color, {}, {}});
    }
    // Runs while the window is shown; a window still open afterwards is rejected. A progress window
    // needs none: unanswered, it is waited for until it closes itself.
    void answerExec(std::function<void(QDialog*)> step) {
        m_answers.push_back(Answer{Kind::Exec, false, {}, {}, {}, std::move(step), {}});
    }

    // The path the save-file dialog gives, or nothing for "Отмена".
    void answerSaveFile(std::optional<QString> path) {
        m_answers.push_back(Answer{Kind::SaveFile, false, {}, {}, {}, {}, std::move(path)});
    }
    // Where the last save-file dialog started.
    const QString& suggestedPath() const { return m_suggested; }

    const QList<Call>& calls() const { return m_calls; }
    QStringList texts(Kind kind) const;
    QStringList messages() const { return texts(Kind::Message); }
    QStringList errors() const { return texts(Kind::Error); }
    void clearCalls() { m_calls.clear(); }
    bool allAnswered() const { return m_answers.empty(); }
    // Questions asked with no answer queued, or with an answer of another kind.
    const QStringList& unanswered() const { return m_unanswered; }

    void message(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool print(QWidget* parent, QPrinter& printer) override;
    std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial) override;
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override;
    int exec(QDialog* dialog) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter) override;

private:
    struct Answer {
        Kind kind;
        bool yes;
        std::function<bool(QPrinter&)> configure;
        std::optional<FontChoice> font;
        std::optional<QColor> color;
        std::function<void(QDialog*)> step;
        std::optional<QString> path;
    };
    bool take(Kind kind, const QString& text, Answer& answer);

    std::deque<Answer> m_answers;
    QList<Call> m_calls;
    QStringList m_unanswered;
    QString m_suggested;
};
