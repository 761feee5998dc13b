// Shared test fixtures of the windows: a fresh program in its own temporary folder, a fixed clock
// and scripted questions; the plain helpers of filesupport.h come with it.
#pragma once

#include "app/program.h"
#include "filesupport.h"
#include "scriptedprompts.h"

#include <QByteArray>
#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class TForm1;

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    QDateTime clock{QDate(2025, 3, 7), QTime(14, 5, 9)};
    std::unique_ptr<Program> program;

    Fixture() = default;
    // Checks that every scripted answer was used and no question went unanswered, unless the test
    // said it leaves answers (leaveAnswers) or has failed already.
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // The test means to end with scripted answers still queued.
    void leaveAnswers() { m_leaveAnswers = true; }

    // Starts the program in the folder (after the test has put its files there).
    Program& start();
    // Runs the first clock tick and the deferred start-up step if it is armed.
    void tick();
    TForm1& main() const;
    // Shows the main window and makes it the active one, as the window a person works in;
    // false when the platform did not activate it.
    bool showMain() const;
    QString path(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    bool m_leaveAnswers = false;
};

class QWidget;
// Types text key by key, Cyrillic included (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text);

// How the print prompt after an intake is answered: "Нет", or closed without an answer.
enum class PrintPrompt { No, Closed };
// Takes a phone in as a person does: "Новый", the client `client` with the phone "-", the model
// "3310" and the IMEI "123" typed, "ОК", and the print prompt answered. Returns the receipt line
// the intake dialog showed.
QString takeIn(ScriptedPrompts& prompts, TForm1& main, const QString& client, PrintPrompt prompt = PrintPrompt::No);
inline QString takeIn(Fixture& f, const QString& client, PrintPrompt prompt = PrintPrompt::No) {
    return takeIn(f.prompts, f.main(), client, prompt);
}
