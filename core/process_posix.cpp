// The process on a POSIX system: signals and the file-creation mask.
#include "core/process.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace process {

namespace {
int signalPipe[2] = {-1, -1};

// Only wakes the event loop: nothing else may be done in a signal handler.
void onEndSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}
} // namespace

void prepare() {
    std::signal(SIGXFSZ, SIG_IGN);
    ::umask(077);
}

QStringList arguments(int argc, char* argv[]) {
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void print(bool toStderr, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), toStderr ? stderr : stdout);
}

void endOnSignals(QObject* context) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        QCoreApplication::exit(0); // the loops running now, a message box's at start included
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); // and the main one after it
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace process
