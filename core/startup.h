// The program's start before any window: its command line and the name Qt keeps its own state under.
#pragma once

#include <QString>
#include <QStringList>

namespace startup {

// The program's version, as --version and the package give it.
QString version();

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Where the data files are: the --data folder made absolute, or empty for the working directory.
    QString dataDir;
    // For Error: what is wrong, in Russian, one line without the program's name.
    QString error;
};

// `arguments` as main() got them (the program's name first). Options of Qt's own (-platform, -style
// and the like) are left to QApplication and not judged here. Touches no file; a --data folder is
// only looked at.
CommandLine parseCommandLine(const QStringList& arguments);

// What --help and --version print, ending in a new line.
QString helpText();
QString versionText();

// The organisation and application name, and Qt's own user settings (the file dialog's recent
// folders, the colour dialog's custom colours) kept in the program's folder under the user's
// configuration folder instead of the "QtProject.conf" every Qt program shares. Called once the
// application object exists, before any dialog.
void setApplicationIdentity();
// That folder: $XDG_CONFIG_HOME/orlakt (~/.config/orlakt).
QString ownSettingsFolder();

} // namespace startup
