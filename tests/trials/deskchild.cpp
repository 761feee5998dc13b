// A desk on a server for the trials on real processes: the program on a data folder whose settings
// file names the server, driven through its windows as the window tests do.
//
//   trial_desk_child FOLDER intake COUNT   starts, says "started", waits for a line "go" on its
//                                          input, takes COUNT phones in, says "ready", then waits
//                                          for "close" (it closes its window, choosing to send the
//                                          changes at the next start) or an end signal
//   trial_desk_child FOLDER send           starts, says "sending", and ends once what an earlier
//                                          run kept is on the server (exit 0), or after 30 s (exit
//                                          1), saying "told" and each message the user was shown
//
// SIGTERM ends it as it ends the program: the event loop stops and the program is taken down.
#include "app/program.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"
#include "server/outbox.h"
#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t ended = 0;
void onEnd(int) {
    ended = 1;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    struct sigaction action {};
    action.sa_handler = onEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    ScriptedPrompts prompts;
    Program program(folder, prompts);
    TForm1& main = program.form1();
    if (!program.started() || main.startAbandoned())
        return 3;
    main.Timer1Timer();
    const QString outbox = folder + QLatin1Char('/') + QLatin1String(srv::kOutboxFileName);
    if (mode == "send") {
        say("sending");
        QElapsedTimer t;
        t.start();
        while (QFile::exists(outbox) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        for (const QString& m : prompts.messages())
            std::printf("told %s\n", qPrintable(QString(m).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
        return QFile::exists(outbox) ? 1 : 0;
    }
    if (mode != "intake" || argc < 4)
        return 2;
    say("started");
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 4;
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i)
        takeIn(prompts, main, QStringLiteral("desk %1 intake %2").arg(::getpid()).arg(i));
    say(QFile::exists(outbox) ? "ready" : "no outbox");
    // The end: a line on the input, or the signal.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string command;
        if (!std::getline(std::cin, command) || command != "close")
            return;
        prompts.answerConfirm(false); // "Отмена": close, and send the changes at the next start
        main.close();
        app.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (ended)
            app.quit();
    });
    poll.start(20);
    main.show();
    app.exec();
    return main.isVisible() ? 5 : 0;
}
