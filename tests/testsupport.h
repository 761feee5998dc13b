// Shared test fixtures: a fresh program in its own temporary folder, a fixed clock, and helpers
// for building register files by hand.
#pragma once

#include "app/program.h"
#include "toolkit/scriptedprompts.h"

#include <QByteArray>
#include <sys/resource.h>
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
};

class QWidget;
// Types text key by key, Cyrillic included (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text);

// UTF-8 literal to Windows-1251 bytes.
std::string w(const char* utf8);
QByteArray wb(const char* utf8);

// One 1128-byte record built field by field from the file's table: texts at offset 51*i
// (length byte first), the next receipt number at 1124.
QByteArray recordBytes(const std::vector<std::string>& fields22, int32_t nextReceiptNo);
// The 22 record fields of a register row given by its 17 columns and the carried settings.
std::vector<std::string> fieldsOf(const std::vector<std::string>& columns17, const std::string& firm = {},
                                  const std::string& master = {}, const std::string& contact = {},
                                  const std::string& heading = {}, const std::string& currency = {});

// A register file with every byte that carries no meaning (field tails past their length, the two
// zero bytes before the counter) set to 0, so that files written by different runs compare equal.
QByteArray meaningful(QByteArray registerFile);

// Ends writes of this process past `bytes` per file, without the signal that would kill it: a real
// failure half-way through a file, also for root, whom read-only permissions do not stop.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
