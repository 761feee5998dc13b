// A desk without Qt's PostgreSQL driver (the package only recommends it): connecting says which
// package to install (the text the start's question and the server dialog's check show), and a start
// in server mode asks with it and never falls back to the local register.
#include "register/windows/unit1.h"
#include "server/connection.h"
#include "server/serverregister.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

class TstMissingDriver : public QObject {
    Q_OBJECT
    QTemporaryDir m_noPlugins;

private slots:
    void initTestCase() {
        // Qt looks for its SQL drivers in an empty folder only, as on a desk without the package. This
        // happens before anything in the process asks for a driver: Qt keeps what it has found.
        QCoreApplication::setLibraryPaths({m_noPlugins.path()});
        QVERIFY(!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")));
    }

    void connectingNamesThePackage() {
        srv::ConnectionSettings s;
        s.host = m_noPlugins.path();
        s.database = QStringLiteral("orlakt");
        s.user = QStringLiteral("orlakt");
        srv::ServerRegister link(s, QStringLiteral("no-driver"));
        const srv::ServerResult<> out = link.connect();
        QVERIFY(!out.has_value());
        QCOMPARE(out.error().message, srv::missingDriverText());
        QVERIFY(out.error().message.contains(QStringLiteral("установите пакет libqt6sql6-psql")));
        QVERIFY(!link.isConnected());
    }

    void startInServerModeNamesThePackage() {
        Fixture f;
        srv::ConnectionSettings s;
        s.host = QStringLiteral("shop-server");
        s.database = QStringLiteral("orlakt");
        s.user = QStringLiteral("desk2");
        srv::writeConnectionSettings(f.path(QString::fromLatin1(srv::kSettingsFileName)), s);
        const QByteArray local = oneRecordRegister();
        f.writeFile("base.dat", local);
        f.prompts.answerConfirm(true);  // try again: still no driver
        f.prompts.answerConfirm(false); // quit
        f.start();
        const QStringList asked = f.prompts.texts(ScriptedPrompts::Kind::Confirm);
        QCOMPARE(asked.size(), 2);
        for (const QString& text : asked)
            QVERIFY2(text.contains(srv::missingDriverText()), qPrintable(text));
        QVERIFY(f.main().startAbandoned());
        QCOMPARE(f.main().RecordCount, 0); // never the local register in the server's place
        QCOMPARE(f.readFile("base.dat"), local);
    }
};

QTEST_MAIN(TstMissingDriver)
#include "tst_missing_driver.moc"
