// The program's process as it runs: what it asks of the system before anything else, and its end
// on a signal. One file per system behind this header (process_posix.cpp).
#pragma once

#include <QStringList>

class QObject;

namespace process {

// Before anything else: a write past the file-size limit (ulimit -f) is a failed write like a full
// disk, which the save reports, not the end of the program mid-save; and every file and folder the
// program makes is its user's alone (the register, its copies, the lock, the journal, the exports
// and Qt's own files hold the clients' names and numbers).
void prepare();

// The program's command line as it was given, before the application object exists (on Windows
// the wide-character one: a folder's name in any language).
QStringList arguments(int argc, char* argv[]);
// Writes `text` to the standard output or error (stderr true): in the user's encoding here; on
// Windows as wide characters to a console, and in UTF-8 to a file or a pipe.
void print(bool toStderr, const QString& text);

// SIGTERM, SIGINT and SIGHUP (a session that ends, a kill) end the program as closing its window
// does, so that the data folder's lock is given up: the event loops running then are left.
// `context` (the application object) owns what watches for them.
void endOnSignals(QObject* context);

} // namespace process
