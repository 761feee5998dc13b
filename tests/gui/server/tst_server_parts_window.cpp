// The parts through the windows of two desks on one server: goods received at one desk are in the
// other's parts window; of two desks putting the last display into their repairs, the first gets it
// and the second is told in its window, which stays open; a record deleted at one desk gives its
// parts back to the stock both share.
#include "desk.h"
#include "intake/windows/unit3.h"
#include "parts/partsstore.h"
#include "parts/windows/unit17.h"
#include "parts/windows/unit18.h"
#include "register/windows/unit1.h"
#include "server/outbox.h"
#include "server/partsstore.h"
#include "server/serverregister.h"
#include "serverfixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

void click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

// Puts one of the first part into the repair of grid row `row` through "Редактирование" and its
// parts window; `meanwhile` runs while the parts window is open, before "OK". Gives whether the
// parts window closed.
bool useOne(Desk& d, int row, const std::function<void()>& meanwhile = {}) {
    bool closed = false;
    d.prompts.answerExec([&](QDialog* e) {
        auto& edit = static_cast<TForm3&>(*e);
        d.prompts.answerExec([&](QDialog* w) {
            auto& p = static_cast<TForm18&>(*w);
            p.ComboBox1->setCurrentIndex(0);
            p.Edit1->setText(QStringLiteral("1"));
            click(p.Button1);
            if (meanwhile)
                meanwhile();
            click(p.BitBtn1);
            closed = !p.isVisible();
            if (!closed)
                click(p.BitBtn2);
        });
        click(edit.Button3);
        click(edit.BitBtn2);
    });
    d.main().StringGrid1->setRow(row);
    d.main().BitBtn3->click();
    return closed;
}

// Starts the desk and waits until it sent what its outbox kept.
bool startAndSendKept(Fixture& desk) {
    desk.start();
    desk.tick();
    for (int i = 0; i < 100 && QFile::exists(desk.path(QLatin1String(srv::kOutboxFileName))); ++i)
        QTest::qWait(50);
    return !QFile::exists(desk.path(QLatin1String(srv::kOutboxFileName)));
}

int64_t onHand(const srv::ConnectionSettings& s, int64_t part) {
    srv::ServerParts store(s);
    const Result<std::vector<parts::Part>> list = store.parts();
    if (list)
        for (const parts::Part& p : *list)
            if (p.id == part)
                return p.onHand;
    return -1;
}

} // namespace

class TstServerPartsWindow : public QObject {
    Q_OBJECT
private slots:
    void twoDesksOneStock() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        Desk a(db.settings), b(db.settings);
        a.begin();
        b.begin();
        QVERIFY(dynamic_cast<srv::ServerParts*>(&a.program->parts()));
        a.intake(QStringLiteral("Иванов"));
        b.intake(QStringLiteral("Петров"));
        b.prompts.clearCalls(); // its number was taken by A meanwhile, and it was told
        // The display received at desk A, seen in desk B's parts window.
        a.prompts.answerExec([&](QDialog* d) {
            auto& w = static_cast<TForm17&>(*d);
            w.Edit1->setText(QStringLiteral("Дисплей"));
            w.Edit3->setText(QStringLiteral("1500"));
            click(w.Button1);
            w.Edit5->setText(QStringLiteral("1"));
            click(w.Button3);
            click(w.BitBtn1);
        });
        a.main().N27->trigger();
        QString seen;
        b.prompts.answerExec([&](QDialog* d) {
            auto& w = static_cast<TForm17&>(*d);
            seen = w.Table1->rowCount() == 1 ? w.Table1->item(0, 3)->text() : QString();
            click(w.BitBtn1);
        });
        b.main().N27->trigger();
        QCOMPARE(seen, QStringLiteral("1"));

        // Both open their repair's parts with the display listed; A takes it while B's window is open.
        bool aGot = false;
        const bool bClosed = useOne(b, b.main().RecordCount, [&] { aGot = useOne(a, a.main().RecordCount); });
        QVERIFY(aGot);
        QVERIFY(!bClosed);
        QCOMPARE(b.prompts.messages(), QStringList{"На складе не хватает запчасти «Дисплей»: есть 0, нужно 1."});
        QVERIFY(a.prompts.messages().isEmpty());
        const std::vector<parts::Part> list = b.program->parts().parts().value();
        QCOMPARE(list.at(0).onHand, int64_t(0));

        // A's record deleted: the display is back for B.
        const QString receiptA = QString::fromStdString(a.cell(reg::ReceiptNo, a.main().RecordCount));
        QCOMPARE(a.program->parts().usedOn(receiptA).value().size(), size_t(1));
        a.remove(a.main().RecordCount);
        QVERIFY(a.prompts.messages().isEmpty());
        b.prompts.clearCalls();
        QVERIFY(useOne(b, b.main().RecordCount));
        QVERIFY(b.prompts.messages().isEmpty());
    }

    // A record deleted while the server is away: the deletion waits in the desk's outbox, and its
    // parts come back when the server takes it, at the desk's next start.
    void aDeletionKeptInTheOutboxRestocksWhenSent() {
        OwnServer server;
        SKIP_WITHOUT(server);
        srv::ConnectionSettings s;
        s.host = server.host;
        s.user = QStringLiteral("orlakt");
        s.database = QStringLiteral("postgres");
        Desk desk(s);
        desk.begin();
        desk.intake(QStringLiteral("Иванов"));
        parts::PartsStore& store = desk.program->parts();
        const int64_t display = store.addPart({0, QStringLiteral("Дисплей"), {}, 150000, 0, 0}).value();
        QVERIFY(store.move({{display, parts::Kind::Received, 1, 0, {}, {}, parts::Cause::User}}).has_value());
        const QString receipt = QString::fromStdString(desk.cell(reg::ReceiptNo, 1));
        QVERIFY(store.setUsed(receipt, {{display, {}, 1, 150000}}).has_value());
        QVERIFY(server.halt());
        desk.remove(1);
        QVERIFY(QFile::exists(desk.path(QLatin1String(srv::kOutboxFileName))));
        desk.program.reset();
        QVERIFY(server.resume());
        QCOMPARE(onHand(s, display), int64_t(0));
        desk.prompts = ScriptedPrompts();
        QVERIFY2(startAndSendKept(desk), qPrintable(desk.prompts.messages().join(" | ")));
        QCOMPARE(desk.main().RecordCount, 0);
        QCOMPARE(onHand(s, display), int64_t(1));
    }
};

QTEST_MAIN(TstServerPartsWindow)
#include "tst_server_parts_window.moc"
