// Receipt numbers in a register kept in "base.dat": a record brought back from "Удалённые записи"
// moves the counter past its number, also after the deletion emptied the register and a restart
// counted from 1 again; and an intake never issues a number a record holds (a register whose
// counter lags behind its records), it takes the next free one and says so.
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "testsupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QtEndian>

namespace {

struct Desk : Fixture {
    explicit Desk(const QByteArray& file) {
        writeFile("base.dat", file);
        start();
        tick();
    }
    // Closes the program and starts it again on the same folder, as the next morning.
    void restart() {
        program.reset();
        start();
        tick();
    }
    // "Новый", the required fields typed, "ОК", no receipt printed; the receipt line the dialog showed.
    QString takeIn(const QString& name) { return ::takeIn(*this, name); }
    void remove(int row) {
        main().StringGrid1->setRow(row);
        prompts.answerConfirm(true);
        main().BitBtn1->click();
    }
    // "Удалённые записи...", the deleted record of receipt `receipt` chosen, "Восстановить".
    void restore(const QString& receipt) {
        prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm13&>(*dlg);
            for (int r = 0; r < d.Table1->rowCount(); ++r)
                if (d.Table1->item(r, 0)->text() == receipt)
                    d.Table1->selectRow(r);
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        main().N23->trigger();
    }
    QStringList receipts() const {
        QStringList out;
        for (int r = 1; r <= main().RecordCount; ++r)
            out << QString::fromLatin1(main().StringGrid1->cell(reg::ReceiptNo, r));
        return out;
    }
    // The counter the last record of "base.dat" carries; 0 for an empty file.
    int32_t storedCounter() const {
        const QByteArray file = readFile("base.dat");
        if (file.size() < reg::kRecordSize)
            return 0;
        return qFromLittleEndian<int32_t>(file.constData() + file.size() - reg::kRecordSize +
                                          reg::kNextReceiptNoOffset);
    }
};

QByteArray registerOf(const QStringList& receipts, int32_t counter) {
    QByteArray bytes;
    for (const QString& no : receipts)
        bytes += recordBytes(fieldsOf(registerRow(no.toLatin1().constData(), "Иванов")), counter);
    return bytes;
}

} // namespace

class TestReceiptNumbers : public QObject {
    Q_OBJECT
private slots:
    // Deleting the only record empties "base.dat", so the next start counts from 1; bringing the
    // record back must not leave the counter on a number it holds.
    void restoredNumberIsNotIssuedAgain_data() {
        QTest::addColumn<int>("intakes");
        QTest::addColumn<int>("deletedRow");
        QTest::addColumn<QString>("restored");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("counter");
        // Intake 1, delete it, restart (counter 1), restore 1: the next intake is 2.
        QTest::newRow("the register emptied") << 1 << 1 << "1" << QStringList{"1", "2"} << 3;
        // Intake 1 and 2, delete 2 (the file keeps the counter 3), restore 2: the next intake is 3.
        QTest::newRow("the last number") << 2 << 2 << "2" << QStringList{"1", "2", "3"} << 4;
        // A number below the counter comes back as it is and leaves the counter where it was.
        QTest::newRow("an older number") << 2 << 1 << "1" << QStringList{"2", "1", "3"} << 4;
    }
    void restoredNumberIsNotIssuedAgain() {
        QFETCH(int, intakes);
        QFETCH(int, deletedRow);
        QFETCH(QString, restored);
        QFETCH(QStringList, after);
        QFETCH(int, counter);
        Desk f(QByteArray{});
        for (int i = 1; i <= intakes; ++i)
            QCOMPARE(f.takeIn(QStringLiteral("Клиент %1").arg(i)), QStringLiteral("Квитанция №%1").arg(i));
        f.remove(deletedRow);
        f.restart();
        f.restore(restored);
        QCOMPARE(f.prompts.messages().value(0),
                 QStringLiteral("Запись №%1 восстановлена в конце реестра.").arg(restored));
        QCOMPARE(f.storedCounter(), counter - 1); // saved with the restoration
        QCOMPARE(f.takeIn(QStringLiteral("Новый клиент")), QStringLiteral("Квитанция №%1").arg(counter - 1));
        QCOMPARE(f.prompts.messages().size(), 1); // nothing to say at the intake
        QCOMPARE(f.receipts(), after);
        f.restart();
        QCOMPARE(f.receipts(), after);
        QCOMPARE(f.main().NextReceiptNo, counter);
    }

    // A register whose counter lags behind its records (a restoration of an earlier version, a
    // file put together by hand): the intake shows and takes the first number no record holds.
    void intakeTakesTheNextFreeNumber_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("issued");
        QTest::newRow("the counter's own number") << QStringList{"1"} << 1 << 2;
        QTest::newRow("up to a gap") << QStringList{"1", "2", "3", "6"} << 2 << 4;
        QTest::newRow("out of order") << QStringList{"3", "1", "2"} << 1 << 4;
        QTest::newRow("the counter's number free") << QStringList{"2"} << 1 << 1;
        // Receipts that are not written as intake writes numbers hold no number.
        QTest::newRow("not a plain number") << QStringList{"07", " 7", "7a"} << 7 << 7;
    }
    void intakeTakesTheNextFreeNumber() {
        QFETCH(QStringList, held);
        QFETCH(int, counter);
        QFETCH(int, issued);
        Desk f(registerOf(held, counter));
        QCOMPARE(f.main().NextReceiptNo, counter);
        QCOMPARE(f.takeIn(QStringLiteral("Петров")), QStringLiteral("Квитанция №%1").arg(issued));
        const QStringList told =
            issued == counter ? QStringList{}
                              : QStringList{QStringLiteral("Номер №%1 уже есть в реестре. Новая квитанция получит "
                                                           "следующий свободный номер: №%2.")
                                                .arg(counter)
                                                .arg(issued)};
        QCOMPARE(f.prompts.messages(), told);
        QCOMPARE(f.receipts(), held + QStringList{QString::number(issued)});
        QCOMPARE(f.storedCounter(), issued + 1);
    }
};

QTEST_MAIN(TestReceiptNumbers)
#include "tst_receipt_numbers.moc"
