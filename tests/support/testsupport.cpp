// Shared test fixtures.
#include "testsupport.h"

#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Runs a program in a temporary folder and drives its windows with scripted answers. start must
// come before tick, main and showMain, which all go through the program it creates. At the end the
// destructor checks the script, and a failed first check returns before the second.
Fixture::~Fixture() {
    if (QTest::currentTestFailed())
        return;
    if (!m_leaveAnswers)
        QVERIFY2(prompts.allAnswered(), "scripted answers were left unused");
    QVERIFY2(prompts.unanswered().isEmpty(),
             qPrintable(QStringLiteral("unanswered: ") + prompts.unanswered().join(u'|')));
}

Program& Fixture::start() {
    // The lambda reads the clock member at each call, so a test can move the time after the start.
    // On a second start the new program is built before the old one is destroyed.
    program = std::make_unique<Program>(dir.path(), prompts, [this] { return clock; });
    return *program;
}

void Fixture::tick() {
    TForm1& f = main();
    f.Timer1Timer();
    if (f.Timer2->isActive())
        f.Timer2Timer();
}

TForm1& Fixture::main() const {
    return program->form1();
}

bool Fixture::showMain() const {
    TForm1& m = main();
    m.show();
    QApplication::setActiveWindow(&m);
    return QTest::qWaitForWindowActive(&m);
}

void Fixture::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
}

QByteArray Fixture::readFile(const QString& name) const {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        Qt::Key key = Qt::Key_unknown;
        // Qt's letter keys have the capitals' codes, so 'c' becomes Key_A + 2, which is Key_C.
        if (u >= 'a' && u <= 'z')
            key = Qt::Key(Qt::Key_A + (u - 'a'));
        else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '-' || u == '.')
            key = Qt::Key(u);
        // Other characters, Cyrillic among them, go out as Key_unknown, and the text argument
        // carries the letter.
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

QString takeIn(ScriptedPrompts& prompts, TForm1& main, const QString& client, PrintPrompt prompt) {
    QString shown;
    // Queued before the click on the main window, because that click opens the dialog and the
    // script has to be waiting for it.
    prompts.answerExec([&](QDialog* dialog) {
        auto& d = static_cast<TForm2&>(*dialog);
        shown = d.Label10->text();
        d.Edit1->setText(client);
        d.Edit2->setText(QStringLiteral("-"));
        d.Edit4->setText(QStringLiteral("3310"));
        d.Edit5->setText(QStringLiteral("123"));
        // The print prompt's answer is likewise queued before BitBtn1 is clicked.
        if (prompt == PrintPrompt::No)
            prompts.answerExec([](QDialog* p) {
                QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
            });
        else
            prompts.answerExec({});
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    });
    main.BitBtn2->click();
    return shown;
}
