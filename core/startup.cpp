// The command line and the application's identity.
#include "core/startup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace startup {

namespace {

// QApplication takes these options itself (with one dash or two); they are passed on untouched.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("name"),
};
// These take no value of their own, so one with "=" attached is not dropped: "--reverse=1" reaches
// the parser and is refused there as unknown.
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount")};

// Filters a copy for our parser, which would refuse Qt's options as unknown; the caller's list is
// unchanged. For example {orlakt, -style, fusion, --data, d} becomes {orlakt, --data, d}.
QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The first element must stay whatever it looks like, because the parser skips it as the
        // program's name.
        if (i == 0 || !a.startsWith(QLatin1Char('-'))) {
            out << a;
            continue;
        }
        // The "--" is kept too, so that the parser also reads the rest as arguments;
        // parseCommandLine then refuses the first of them.
        if (a == QLatin1String("--")) { // everything after it is an argument, not an option
            out << arguments.mid(i);
            break;
        }
        // "--style=fusion" gives the name "style", and `equals` remembers that the value came
        // attached.
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0)
            name.truncate(equals);
        if (kQtFlags.contains(name) && equals < 0)
            continue;
        if (kQtOptionsWithValue.contains(name)) {
            // When the option comes last with no value, this steps past the end and the loop
            // simply stops.
            if (equals < 0)
                ++i; // its value follows
            continue;
        }
        out << a;
    }
    return out;
}

// Only `data` has a value name, and that is what makes the parser demand a value after it.
// Descriptions stay empty because helpText() holds the text shown.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}};
    QCommandLineOption data{QStringLiteral("data"), QString(), QStringLiteral("ПАПКА")};
};

// The parser reports unknown names without dashes. It reads "-foo" as the letters f, o, o, so the
// message then names "-f".
QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

QString version() {
    return QStringLiteral(ORLAKT_VERSION);
}

// The order of checks decides the outcome: syntax errors, extra arguments, help, version, then the
// folder. So "--help extra" is an error, while "--help --data nowhere" shows the help without
// looking at the folder.
CommandLine parseCommandLine(const QStringList& arguments) {
    const Options o;
    QCommandLineParser parser;
    parser.addOption(o.help);
    parser.addOption(o.version);
    parser.addOption(o.data);
    CommandLine out;
    // Fills `out` and returns a copy, so each refusal is a single return statement.
    auto fail = [&out](const QString& why) {
        out.action = CommandLine::Action::Error;
        out.error = why;
        return out;
    };
    // parse() only reports failure, where process() would print a message and exit by itself.
    if (!parser.parse(withoutQtOptions(arguments))) {
        if (!parser.unknownOptionNames().isEmpty())
            return fail(
                QStringLiteral("неизвестный параметр «%1».").arg(dashed(parser.unknownOptionNames().first())));
        // The parser's own text names the option in quotes: a value missing after --data, or one given to
        // an option that takes none.
        const QString text = parser.errorText();
        // The quoted name already has its dashes ("--data"), so dashed() is not applied.
        const QString option = QRegularExpression(QStringLiteral("'([^']*)'")).match(text).captured(1);
        // Relies on Qt's English wording, so it must run before any translation of Qt's messages
        // is installed.
        if (text.startsWith(QLatin1String("Missing value")))
            return fail(QStringLiteral("после параметра «%1» нужно указать папку.").arg(option));
        return fail(QStringLiteral("параметр «%1» не принимает значения.").arg(option));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("лишний аргумент «%1»: программа принимает только параметры.")
                        .arg(parser.positionalArguments().first()));
    if (parser.isSet(o.help)) {
        out.action = CommandLine::Action::Help;
        return out;
    }
    if (parser.isSet(o.version)) {
        out.action = CommandLine::Action::Version;
        return out;
    }
    if (parser.isSet(o.data)) {
        const QString dir = parser.value(o.data);
        // "--data=" counts as set with an empty value, which in `dataDir` would mean the working
        // directory.
        if (dir.isEmpty())
            return fail(QStringLiteral("после параметра «--data» нужно указать папку."));
        if (!QFileInfo(dir).isDir())
            return fail(QStringLiteral("папки «%1» нет.").arg(dir));
        // Resolved against the working directory of this moment, so a later change of directory
        // does not move the data.
        out.dataDir = QDir(dir).absolutePath();
    }
    return out;
}

// The option list is typed by hand: an option added to Options needs its line here too.
QString helpText() {
    return QStringLiteral("Использование: orlakt [ПАРАМЕТРЫ]\n"
                          "Orlakt %1 — журнал мастерской по ремонту мобильных телефонов.\n"
                          "Без параметров программа работает с файлами в текущей папке.\n"
                          "\n"
                          "Параметры:\n"
                          "  -h, --help      показать эту справку и выйти\n"
                          "  -v, --version   показать название и версию программы и выйти\n"
                          "  --data ПАПКА    работать в папке ПАПКА вместо текущей: журнал base.dat\n"
                          "                  и файлы настроек лежат в ней; папка должна существовать\n"
                          "\n"
                          "Коды завершения: 0 — работа окончена; 1 — папка занята другой копией\n"
                          "программы или сервер базы недоступен и выбран выход; 2 — ошибка\n"
                          "в командной строке.\n"
                          "Подробнее: man orlakt\n")
        .arg(version());
}

QString versionText() {
    return QStringLiteral("Orlakt, версия %1\n").arg(version());
}

// Only builds the path and creates nothing. The generic location does not include the
// application's name, so the result is the same before and after setApplicationIdentity().
QString ownSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orlakt");
}

// QSettings::setPath does not affect QSettings objects that already exist, hence the call before
// any dialog. Each format keeps a path of its own, so both are set.
void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Orlakt"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orlakt.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlakt"));
    // Qt's dialogs keep their state under the organisation "QtProject" whatever the application is
    // called; pointing the user scope at our folder puts that file there too.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, ownSettingsFolder());
}

} // namespace startup
