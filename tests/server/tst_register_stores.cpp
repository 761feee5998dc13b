// The register's two stores behind their one interface (register/registerstore.h), the same steps
// on each: intakes, an edit and a deletion saved; a record's history and the deleted records read
// back; the deleted record brought back; the number an intake is offered; and what only a
// register other desks share has, the file store's answers none.
#include "filesupport.h"
#include "server/serverstore.h"
#include "serverfixture.h"
#include "storedesk.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The server's store of a desk of its own: its outbox in a folder of its own.
struct ServerDesk : StoreDesk {
    QTemporaryDir folder;
    explicit ServerDesk(const srv::ConnectionSettings& s) {
        store = std::make_unique<srv::ServerStore>(s, folder.filePath("outbox"));
    }
};

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

class TestRegisterStores : public QObject {
    Q_OBJECT
private slots:
    void sameStepsOnBothStores_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("the data folder's files") << false;
        QTest::newRow("a server") << true;
    }
    void sameStepsOnBothStores() {
        QFETCH(bool, server);
        TestDatabase db;
        std::unique_ptr<StoreDesk> desk;
        if (server) {
            SKIP_WITHOUT(db);
            desk = std::make_unique<ServerDesk>(db.settings);
        } else {
            auto files = std::make_unique<FileDesk>();
            files->writeFile("base.dat", {});
            QVERIFY(files->start().opened);
            desk = std::move(files);
        }
        StoreDesk& d = *desk;
        if (server) {
            const reg::Opening opened = d.open();
            QVERIFY2(opened.opened && opened.retry.isEmpty(), qPrintable(opened.retry));
        }
        QCOMPARE(d.records, 0);

        QCOMPARE(d.intake(w("Иванов")), 1);
        QCOMPARE(d.intake(w("Петров")), 2);
        d.cells.setCell(reg::ClientName, 1, w("Сидоров"));
        QVERIFY(d.save().messages.isEmpty());
        QVERIFY(d.remove(2).messages.isEmpty());
        QCOMPARE(d.records, 1);
        QCOMPARE(d.cell(reg::ReceiptNo, 1), std::string("1"));

        Result<std::vector<reg::HistoryLine>> lines = d.store->recordHistory(q("1"));
        QVERIFY(lines && !lines->empty());
        const reg::HistoryLine& newest = lines->front();
        QCOMPARE(newest.action, reg::action::edit);
        QCOMPARE(newest.field, q("Ф.И.О."));
        QCOMPARE(newest.before, q("Иванов"));
        QCOMPARE(newest.after, q("Сидоров"));
        QCOMPARE(lines->back().action, reg::action::intake);

        Result<std::vector<reg::DeletedRecord>> deleted = d.store->deletedRecords();
        QVERIFY(deleted);
        QCOMPARE(deleted->size(), size_t(1));
        QCOMPARE(deleted->front().receipt, q("2"));
        QCOMPARE(deleted->front().columns[reg::ClientName], q("Петров"));
        QCOMPARE(deleted->front().columns[reg::Readiness], q("-"));

        // Brought back under its own number, at the end.
        const int row = ++d.records;
        d.cells.setCell(reg::ReceiptNo, row, "2");
        d.cells.setCell(reg::ClientName, row, w("Петров"));
        d.cells.setCell(reg::Readiness, row, "-");
        d.store->restoring(d.grid(), "2", "2");
        QVERIFY(d.save().messages.isEmpty());
        deleted = d.store->deletedRecords();
        QVERIFY(deleted && deleted->empty());
        lines = d.store->recordHistory(q("2"));
        QVERIFY(lines && !lines->empty());
        QCOMPARE(lines->front().action, reg::action::restoral);
        QCOMPARE(d.next, 3);

        // Nothing more to show or to send of a store whose saves went through.
        QVERIFY(d.store->unsentQuestion().isEmpty());
        QVERIFY(!d.store->hasKept());
        QVERIFY(!d.store->waiting());
        reg::StoreReport noticed;
        QVERIFY(!d.store->takeNotices(d.grid(), noticed));
        QCOMPARE(d.store->stateText(),
                 server ? QStringLiteral("База на сервере: %1").arg(db.settings.database) : QString());
        QCOMPARE(d.store->tickInterval(), server ? 500 : 0);
    }

    // The file store offers the first number no record holds; the server gives each intake a
    // number of its own when it stores it.
    void numberAnIntakeIsOffered() {
        FileDesk f;
        f.writeFile("base.dat", fileOf({1, 2, 3}, 2));
        QVERIFY(f.start().opened);
        QCOMPARE(f.next, 2);
        QCOMPARE(f.store->freeReceiptNo(f.grid()), 4);
        TestDatabase db;
        SKIP_WITHOUT(db);
        ServerDesk s(db.settings);
        QVERIFY(s.open().opened);
        s.next = 2;
        QCOMPARE(s.store->freeReceiptNo(s.grid()), 2);
    }

    // A server out of reach: the store asks whether to try again, and says it in the line above the grid.
    void serverOutOfReachIsAskedAbout() {
        srv::ConnectionSettings nowhere;
        QTemporaryDir socket;
        nowhere.host = socket.path(); // a folder with no server's socket in it
        nowhere.database = QStringLiteral("orlakt");
        nowhere.user = QStringLiteral("desk");
        ServerDesk s(nowhere);
        const reg::Opening opened = s.open();
        QVERIFY(!opened.opened);
        QVERIFY2(opened.retry.startsWith(QStringLiteral("Нет связи с сервером базы данных.\n")),
                 qPrintable(opened.retry));
        QVERIFY(opened.retry.endsWith(QStringLiteral("Повторить попытку? Отмена — выйти из программы.")));
        QCOMPARE(s.store->stateText(), QStringLiteral("Нет связи с сервером"));
        QVERIFY(s.store->warning());
    }
};

QTEST_MAIN(TestRegisterStores)
#include "tst_register_stores.moc"
