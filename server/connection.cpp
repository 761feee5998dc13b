// Connection settings file and opening a connection.
#include "server/connection.h"

#include "core/atomicfile.h"
#include "core/convert.h"
#include "core/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <iterator>

namespace srv {

namespace {

// A value as the file holds it: in double quotes, with \\, \" and \n, \r, \t undone (the form
// values with blanks at the ends or unusual characters are written in), or else the rest of the
// line as it stands, ";" and all.
QString iniValue(const QString& raw) {
    // Only a quote in first place marks the quoted form; a value such as a"b comes back unchanged.
    if (!raw.startsWith(QLatin1Char('"')))
        return raw;
    QString out;
    // Starts after the opening quote and ends at the first quote that is not escaped; text behind
    // that is dropped. If the closing quote is absent, the value runs to the end of the line.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('"'))
            break;
        // A backslash as the very last character has nothing to escape and is kept as itself.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        // Steps over the escaped character, so that \" does not end the value. Apart from n, r and
        // t, a character after a backslash stands for itself.
        const QChar e = raw[++i];
        out += e == QLatin1Char('n')   ? QChar(u'\n')
               : e == QLatin1Char('r') ? QChar(u'\r')
               : e == QLatin1Char('t') ? QChar(u'\t')
                                       : e;
    }
    return out;
}

// The counterpart of iniValue: what it returns reads back as the same value. For example, C:\x is
// written as "C:\\x" in quotes, and iniValue turns the doubled backslash into one again.
QString iniText(const QString& value) {
    // Blanks at the ends would be lost to the reader's trimming, a leading quote would be taken
    // for the quoted form, and a line break would split the entry in two. A tab inside the value
    // does no such harm and does not force quotes by itself.
    const bool plain = !value.isEmpty() && value.trimmed() == value && !value.startsWith(QLatin1Char('"')) &&
                       !value.startsWith(QLatin1Char(';')) && !value.startsWith(QLatin1Char('#')) &&
                       !value.contains(QLatin1Char('\\')) && !value.contains(QLatin1Char('\n')) &&
                       !value.contains(QLatin1Char('\r'));
    if (plain || value.isEmpty())
        return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

// Gives nullopt only when nothing exists at `path`. A file that is there but unreadable or
// incomplete still gives settings, with the defaults for whatever was not read, so callers can
// tell the two cases apart.
std::optional<ConnectionSettings> readConnectionSettings(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    ConnectionSettings s;
    // A file that cannot be read, or lines that are not "key=value", leave what they would have said
    // empty: connecting then says what is missing.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return s;
    // At most 1 MiB is read (1 << 20 = 1048576 bytes); anything beyond that is ignored.
    const QString all = QString::fromUtf8(file.read(qint64(1) << 20));
    QString section;
    for (QString line : all.split(QLatin1Char('\n'))) {
        // Also takes off the carriage return that lines with Windows endings keep after the split
        // at the line feed.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // "[server]" has 8 characters, so 6 are taken from position 1. Without the closing
            // bracket the length is -1, which means up to the end, so "[server" opens the same
            // section.
            section = line.mid(1, line.endsWith(QLatin1Char(']')) ? line.size() - 2 : -1).trimmed();
            continue;
        }
        // The first "=" parts key from value, so a value may contain more of them. The test below
        // drops lines with no "=" (-1), lines with an empty key (0), and everything outside the
        // "server" section.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section != QLatin1String("server"))
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before iniValue, so that an opening quote comes first; blanks inside the quotes
        // survive.
        const QString value = iniValue(line.mid(eq + 1).trimmed());
        // Keys are matched with case, unknown ones are passed over, and a repeated key overwrites
        // the earlier value.
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port")) {
            int port = 0;
            // Anything but a number from 1 to 65535 becomes 5432: "70000" and "abc" both do.
            s.port = tryStrToInt(value.toStdString(), port) && port > 0 && port < 65536 ? port : 5432;
        } else if (key == QLatin1String("database"))
            s.database = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("sslmode"))
            s.sslMode = value;
        else if (key == QLatin1String("sslrootcert"))
            s.sslRootCert = value;
    }
    return s;
}

// iniText keeps each value on one line, so a line break in a value cannot start another entry. The
// four values go into the template in one call, so a "%2" inside the host is not taken for a
// placeholder. `desk` is not written, and readConnectionSettings has no key for it.
Result<void> writeConnectionSettings(const QString& path, const ConnectionSettings& settings) {
    // Written whole through a temporary file: whatever the old file held, it is replaced only once
    // the new one is complete.
    QString text = QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\n")
                       .arg(iniText(settings.host), QString::number(settings.port), iniText(settings.database),
                            iniText(settings.user));
    // The two TLS entries are left out when empty, which reads back the same as never having been
    // set.
    if (!settings.sslMode.isEmpty())
        text += QStringLiteral("sslmode=%1\n").arg(iniText(settings.sslMode));
    if (!settings.sslRootCert.isEmpty())
        text += QStringLiteral("sslrootcert=%1\n").arg(iniText(settings.sslRootCert));
    if (Result<void> written = replaceFile(path, text.toUtf8().toStdString()); !written)
        return failure(QStringLiteral("Не удалось записать файл %1: %2").arg(path, written.error()));
    return {};
}

// Shared by the check before connecting and by describeConnectionError, so both give the same
// advice.
QString missingDriverText() {
    return QStringLiteral("Нет драйвера PostgreSQL для Qt. Для работы с базой на сервере установите пакет "
                          "libqt6sql6-psql (sudo apt install libqt6sql6-psql) и запустите программу снова.");
}

// Reduces the name to ASCII letters, digits, dots, dashes and underscores, at most 63 characters,
// the length PostgreSQL keeps of an application name. "Касса-2" becomes "-2", and a name with
// nothing left becomes "orlakt". The result can hold neither a quote nor a ";", so it fits the
// connect options.
QString deskName(const ConnectionSettings& settings) {
    const QString name = settings.desk.isEmpty() ? QSysInfo::machineHostName() : settings.desk;
    QString out;
    for (const QChar c : name)
        if (out.size() < 63 && c.unicode() < 128 &&
            (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')))
            out += c;
    return out.isEmpty() ? QStringLiteral("orlakt") : out;
}

// All checks come before open(), so a missing driver, an empty database name or an unusable TLS
// setting is reported without reaching for the server. A failure on a TLS setting leaves `db` with
// its host, port and names already changed.
Result<> openConnection(QSqlDatabase& db, const ConnectionSettings& settings) {
    // The driver is only recommended by the package: a desk without a server does without it.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return failure(missingDriverText());
    if (settings.database.isEmpty())
        return failure(QStringLiteral("Не указана база данных."));
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(QString());
    QStringList options;
    // Each value in quotes, as libpq reads them. Qt's driver parts the options at every ";", so no
    // value may hold one.
    auto add = [&](const QString& key, const QString& value) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // put before a quote would itself be doubled. For example, a'b\c becomes 'a\'b\\c'.
        options << key + QStringLiteral("='") +
                       QString(value)
                           .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                           .replace(QLatin1Char('\''), QStringLiteral("\\'")) +
                       QLatin1Char('\'');
    };
    // The desk's name takes the place of the table's value for application_name; the other options
    // go in as listed.
    for (const ConnectOption& o : kConnectOptions)
        add(QLatin1String(o.key),
            QLatin1String(o.key) == QLatin1String("application_name") ? deskName(settings) : QLatin1String(o.value));
    if (!settings.sslMode.isEmpty()) {
        // The comparison is exact, so "Require" is refused. Since only listed names pass, the mode
        // needs no check for ";" as the certificate path does.
        if (std::none_of(std::begin(kSslModes), std::end(kSslModes),
                         [&](const SslMode& m) { return settings.sslMode == QLatin1String(m.name); }))
            return failure(QStringLiteral("Неизвестный режим шифрования «%1»; возможны disable, allow, prefer, "
                                          "require, verify-ca и verify-full.")
                               .arg(settings.sslMode));
        add(QStringLiteral("sslmode"), settings.sslMode);
    }
    if (!settings.sslRootCert.isEmpty()) {
        if (settings.sslRootCert.contains(QLatin1Char(';')))
            return failure(QStringLiteral("В имени файла корневого сертификата не может быть знака «;»: %1")
                               .arg(settings.sslRootCert));
        add(QStringLiteral("sslrootcert"), settings.sslRootCert);
    }
    // Connect options take effect when the connection is opened, so they must be set before
    // open().
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // Its failures are told apart by libpq's own texts, which follow the user's language otherwise.
    const platform::EnglishMessages english;
    // `english` lives to the end of the function, so it covers both the attempt and the reading of
    // its error.
    if (db.open())
        return {};
    return failure(describeConnectionError(db.lastError(), settings));
}

// Turns an error into a message for the user by looking for known phrases. The first match wins,
// so the order of the tests matters: narrower phrases must stay ahead of broader ones. It expects
// English texts, which openConnection provides for.
QString describeConnectionError(const QSqlError& error, const ConnectionSettings& s) {
    const QString text = error.driverText() + QLatin1Char(' ') + error.databaseText();
    const QString host = s.host.isEmpty() ? QStringLiteral("localhost") : s.host;
    // Looks in the driver's and the database's text together, ignoring case.
    auto has = [&](const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); };
    // TLS first: its messages name files and hosts that the others would take for something else.
    if (has("root certificate file") && has("does not exist"))
        return QStringLiteral("Нет файла корневого сертификата%1: без него сертификат сервера не проверить.")
            .arg(s.sslRootCert.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(s.sslRootCert));
    if (has("does not match host name"))
        return QStringLiteral("Сертификат сервера выдан не на имя «%1»: это другой сервер, или в настройках "
                              "указано не то имя, что в его сертификате.")
            .arg(host);
    if (has("certificate verify failed") || has("could not read root certificate"))
        return QStringLiteral("Сертификат сервера %1 не подписан корневым сертификатом%2: это другой сервер или "
                              "не тот файл.")
            .arg(host, s.sslRootCert.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(s.sslRootCert));
    if (has("does not support SSL"))
        return QStringLiteral("Сервер %1 не поддерживает шифрование (TLS), а в настройках оно требуется.").arg(host);
    // Must precede the plain pg_hba.conf test further down, which matches the same message and
    // would hide this advice.
    if (has("no pg_hba.conf entry") && has("no encryption"))
        return QStringLiteral("Сервер принимает подключения только с шифрованием (TLS): выберите его в "
                              "настройках.");
    if (has("could not translate host name") || has("Name or service not known"))
        return QStringLiteral("Сервер «%1» не найден: такого имени нет в сети.").arg(host);
    if (has("password authentication failed") || has("no password supplied") || has("authentication failed") ||
        has("fe_sendauth"))
        return QStringLiteral("Сервер не принял пользователя «%1»: неверный пароль или пароля нет в файле "
                              "паролей PostgreSQL.")
            .arg(s.user);
    // "does not exist" is common to the messages about roles, databases and the root certificate,
    // so each test pairs it with a second phrase.
    if (has("role") && has("does not exist"))
        return QStringLiteral("На сервере нет пользователя «%1».").arg(s.user);
    if (has("database") && has("does not exist"))
        return QStringLiteral("На сервере нет базы данных «%1».").arg(s.database);
    if (has("no pg_hba.conf entry"))
        return QStringLiteral("Сервер не разрешает подключение с этого компьютера пользователю «%1» "
                              "(pg_hba.conf).")
            .arg(s.user);
    // The 5 seconds are written into the text, not taken from the connect options; a change of the
    // time limit has to be made here too.
    if (has("timeout expired"))
        return QStringLiteral("Сервер %1 не ответил за 5 секунд.").arg(host);
    // These broad phrases come late, so that an error with a more exact cause has already been
    // named above.
    if (has("Connection refused") || has("No such file or directory") || has("could not connect") ||
        has("server closed the connection") || has("is the server running"))
        return QStringLiteral("Сервер %1 (порт %2) не отвечает: он не запущен или недоступен.").arg(host).arg(s.port);
    if (has("Driver not loaded"))
        return missingDriverText();
    // The fallback shows the original text. It is trimmed because either of its two parts may be
    // empty, leaving the joining blank at an end.
    return QStringLiteral("Не удалось подключиться к серверу: %1").arg(text.trimmed());
}

} // namespace srv
