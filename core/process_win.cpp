// The process on Windows: a console's Ctrl+C, Ctrl+Break or closing ends the program as closing
// its window does. A file's access comes from its folder (there is no creation mask), and a write
// past a size limit is a failed write already (there is no signal for it).
#include "core/process.h"
#include "core/win32.h" // windows.h, before shellapi.h

#include <QCoreApplication>
#include <QMetaObject>

#include <shellapi.h>

namespace process {

namespace {
// Runs on a thread of the system's: only asks the main thread to end.
BOOL WINAPI onConsoleEvent(DWORD) {
    QMetaObject::invokeMethod(
        qApp,
        [] {
        QCoreApplication::exit(0); // the loops running now, a message box's at start included
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return TRUE;
}
} // namespace

void prepare() {}

QStringList arguments(int, char*[]) {
    QStringList out;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            out << QString::fromWCharArray(words[i]);
        LocalFree(words);
    }
    return out;
}

void print(bool toStderr, const QString& text) {
    HANDLE out = GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        // A program without a console of its own, started from one: the answer goes there.
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

void endOnSignals(QObject*) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace process
