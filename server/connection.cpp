// Connection settings file and opening a connection.
#include "server/connection.h"

#include "core/atomicfile.h"
#include "core/convert.h"

#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QSqlError>

namespace srv {

std::optional<ConnectionSettings> readConnectionSettings(const QString& path) {
    if (!QFile::exists(path))
        return std::nullopt;
    QSettings ini(path, QSettings::IniFormat);
    ConnectionSettings s;
    s.host = ini.value("server/host").toString();
    bool ok = false;
    const int port = ini.value("server/port", 5432).toInt(&ok);
    s.port = ok && port > 0 && port < 65536 ? port : 5432;
    s.database = ini.value("server/database").toString();
    s.user = ini.value("server/user").toString();
    return s;
}

void writeConnectionSettings(const QString& path, const ConnectionSettings& settings) {
    // QSettings lays the file out in a private folder of its own; the data folder gets it through
    // the safe writer, so that a new file is its owner's only and a replaced one keeps its mode.
    QTemporaryDir scratch;
    QByteArray bytes;
    bool laidOut = false;
    if (scratch.isValid()) {
        const QString draft = scratch.filePath(QStringLiteral("server.ini"));
        {
            QSettings ini(draft, QSettings::IniFormat);
            ini.setValue("server/host", settings.host);
            ini.setValue("server/port", settings.port);
            ini.setValue("server/database", settings.database);
            ini.setValue("server/user", settings.user);
            ini.sync();
            laidOut = ini.status() == QSettings::NoError;
        }
        QFile file(draft);
        laidOut = laidOut && file.open(QIODevice::ReadOnly);
        if (laidOut)
            bytes = file.readAll();
        laidOut = laidOut && file.error() == QFileDevice::NoError;
    }
    try {
        if (laidOut) {
            replaceFile(path, std::string_view(bytes.constData(), size_t(bytes.size())));
            return;
        }
    } catch (const AppError&) {
    }
    throw AppError(QStringLiteral("Не удалось записать файл %1").arg(path));
}

QString missingDriverText() {
    return QStringLiteral("Нет драйвера PostgreSQL для Qt. Для работы с базой на сервере установите пакет "
                          "libqt6sql6-psql (sudo apt install libqt6sql6-psql) и запустите программу снова.");
}

bool openConnection(QSqlDatabase& db, const ConnectionSettings& settings, QString& why) {
    // The driver is only recommended by the package: a desk without a server does without it.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        why = missingDriverText();
        return false;
    }
    if (settings.database.isEmpty()) {
        why = QStringLiteral("Не указана база данных.");
        return false;
    }
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(QString());
    QStringList options;
    for (const ConnectOption& o : kConnectOptions)
        options << QLatin1String(o.key) + QLatin1Char('=') + QLatin1String(o.value);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (db.open())
        return true;
    why = describeConnectionError(db.lastError(), settings);
    return false;
}

QString describeConnectionError(const QSqlError& error, const ConnectionSettings& s) {
    const QString text = error.driverText() + QLatin1Char(' ') + error.databaseText();
    const QString host = s.host.isEmpty() ? QStringLiteral("localhost") : s.host;
    auto has = [&](const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (has("could not translate host name") || has("Name or service not known"))
        return QStringLiteral("Сервер «%1» не найден: такого имени нет в сети.").arg(host);
    if (has("password authentication failed") || has("no password supplied") || has("authentication failed") ||
        has("fe_sendauth"))
        return QStringLiteral("Сервер не принял пользователя «%1»: неверный пароль или пароля нет в файле "
                              "паролей PostgreSQL.")
            .arg(s.user);
    if (has("role") && has("does not exist"))
        return QStringLiteral("На сервере нет пользователя «%1».").arg(s.user);
    if (has("database") && has("does not exist"))
        return QStringLiteral("На сервере нет базы данных «%1».").arg(s.database);
    if (has("no pg_hba.conf entry"))
        return QStringLiteral("Сервер не разрешает подключение с этого компьютера пользователю «%1» "
                              "(pg_hba.conf).")
            .arg(s.user);
    if (has("timeout expired"))
        return QStringLiteral("Сервер %1 не ответил за 5 секунд.").arg(host);
    if (has("Connection refused") || has("No such file or directory") || has("could not connect") ||
        has("server closed the connection") || has("is the server running"))
        return QStringLiteral("Сервер %1 (порт %2) не отвечает: он не запущен или недоступен.").arg(host).arg(s.port);
    if (has("Driver not loaded"))
        return missingDriverText();
    return QStringLiteral("Не удалось подключиться к серверу: %1").arg(text.trimmed());
}

} // namespace srv
