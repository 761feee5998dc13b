// A desk's window while another session holds the receipt counter's row on the server: the intake
// comes back within the timeouts, the desk says the server did not answer and shows it in red, and
// the record goes in by itself once the row is free.
#include "desk.h"
#include "register/windows/unit1.h"
#include "server/serverregister.h"
#include "serverfixture.h"
#include "testsupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <libpq-fe.h>
#include <semaphore>
#include <thread>

class TstServerHeldRow : public QObject {
    Q_OBJECT
private slots:
    void intakeWhileTheCounterIsHeld();
};

void TstServerHeldRow::intakeWhileTheCounterIsHeld() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Desk a(db.settings);
    a.begin();

    // Another program's session takes the counter's row and keeps it (12 s at the latest).
    const QByteArray host = db.settings.host.toUtf8(), base = db.settings.database.toUtf8(),
                     user = db.settings.user.toUtf8(), port = QByteArray::number(db.settings.port);
    const char* keys[] = {"host", "port", "dbname", "user", nullptr};
    const char* values[] = {host.constData(), port.constData(), base.constData(), user.constData(), nullptr};
    PGconn* other = PQconnectdbParams(keys, values, 0);
    QVERIFY(PQstatus(other) == CONNECTION_OK);
    for (const char* sql : {"begin", "select 1 from orlakt_settings where id = 1 for update"}) {
        PGresult* r = PQexec(other, sql);
        QVERIFY(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        PQclear(r);
    }
    std::binary_semaphore free(0);
    std::thread holder([&] {
        free.try_acquire_for(std::chrono::seconds(12));
        PQclear(PQexec(other, "commit"));
    });

    QElapsedTimer clock;
    clock.start();
    a.intake(QStringLiteral("Петров"));
    const qint64 waited = clock.elapsed();
    free.release();
    holder.join();
    PQfinish(other);

    QVERIFY2(waited < (srv::kStatementSeconds + 1) * 1000, qPrintable(QString::number(waited)));
    const QStringList told = a.prompts.messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("не ответил")) && told[0].contains(QStringLiteral("будут отправлены")),
             qPrintable(told[0]));
    QVERIFY(a.main().ServerLabel->text().contains(QStringLiteral("не сохранены")));
    QVERIFY(a.main().ServerLabel->styleSheet().contains(QStringLiteral("#c00000")));
    QCOMPARE(std::string(a.main().StringGrid1->cell(reg::ClientName, 1)), w("Петров"));

    // The row is free: the desk sends the intake again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(a.main().ServerLabel->text(),
                              QStringLiteral("База на сервере: %1").arg(db.settings.database), 15000);
    srv::ServerRegister check(db.settings, QStringLiteral("check"));
    QVERIFY(check.connect().has_value());
    srv::Snapshot s;
    QVERIFY(into(check.load(), s));
    QCOMPARE(int(s.records.size()), 1);
    QCOMPARE(s.records[0].fields[reg::ClientName], w("Петров"));
    QCOMPARE(s.records[0].receipt(), std::string("1"));
    QCOMPARE(a.prompts.messages().size(), 1);
}

QTEST_MAIN(TstServerHeldRow)
#include "tst_server_held_row.moc"
