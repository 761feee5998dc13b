// Amounts are whole numbers. The intake's price keeps its filter (a comma is dropped, as every
// character but digits, "-" and ".") and says, beside the field, the moment a comma or a point is
// typed that the price is a whole number; "Редактирование" takes any text in its amounts and marks,
// under the cost and the price taken, a text on which the period report would stop.
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit4.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kPriceNotice = QStringLiteral("Цена — целое число");
const QString kReportMark = QStringLiteral("Не целое: отчёт остановится");

struct Desk : Fixture {
    explicit Desk(const QByteArray& file) {
        clock = QDateTime(QDate(2012, 8, 20), QTime(10, 0)); // a year the report's list offers
        writeFile("base.dat", file);
        start();
        tick();
    }
    std::string cell(int column, int row) const { return std::string(main().StringGrid1->cell(column, row)); }
    // "Показать" on the report as F1 opens it (August 2012); what it showed, or the error it stopped on.
    QString report() {
        QString shown;
        prompts.answerExec([&](QDialog*) {
            TForm4& d = program->form4();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            shown = d.Label10->text() + QLatin1Char('|') + d.Label11->text();
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        prompts.clearCalls();
        main().N16->trigger();
        return prompts.errors().isEmpty() ? shown : prompts.errors().constFirst();
    }
};

QByteArray oneRecord(const char* cost = "", const char* price = "") {
    std::vector<std::string> c = registerRow("1", "Иванов");
    c[reg::RepairCost] = cost;
    c[reg::PriceCharged] = price;
    return recordBytes(fieldsOf(c), 2);
}

} // namespace

class TestAmounts : public QObject {
    Q_OBJECT
private slots:
    void intakePriceSaysItIsWhole_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("noticeFrom"); // the character after which the notice shows, -1 never
        QTest::newRow("roubles and kopecks") << "1500,50"
                                             << "150050" << 4;
        QTest::newRow("with a point") << "1500.50"
                                      << "1500.50" << 4;
        QTest::newRow("whole") << "1500"
                               << "1500" << -1;
        QTest::newRow("a letter") << "15б0"
                                  << "150" << -1;
        QTest::newRow("a comma first") << ",5"
                                       << "5" << 0;
    }
    void intakePriceSaysItIsWhole() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, noticeFrom);
        Desk f(oneRecord());
        QList<bool> shown; // after each typed character
        QString field;
        QRect notice, ok, dialog;
        bool hiddenOnOpening = false;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm2&>(*dlg);
            hiddenOnOpening = d.Label14->isHidden();
            d.Edit1->setText(QStringLiteral("Петров"));
            d.Edit2->setText(QStringLiteral("-"));
            d.Edit4->setText(QStringLiteral("3310"));
            d.Edit5->setText(QStringLiteral("1"));
            d.Edit8->setFocus();
            for (QChar c : typed) {
                typeText(d.Edit8, QString(c));
                shown << d.Label14->isVisible();
            }
            field = d.Edit8->text();
            notice = d.Label14->geometry();
            ok = d.BitBtn1->geometry();
            dialog = d.rect();
            f.prompts.answerExec({}); // no receipt printed
            QTest::keyClick(d.Edit8, Qt::Key_Return);
        });
        f.main().BitBtn2->click();
        QVERIFY(hiddenOnOpening);
        QCOMPARE(field, kept);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), noticeFrom >= 0 && i >= noticeFrom);
        QVERIFY(f.prompts.messages().isEmpty()); // a notice, not a message box
        QCOMPARE(f.cell(reg::EstimatedPrice, 2), cp1251::encode(kept));
        // In free space of the dialog: clear of "ОК", whole on screen.
        QVERIFY(dialog.contains(notice));
        QVERIFY(notice.right() < ok.left());
        QCOMPARE(f.program->form2().Label14->text(), kPriceNotice);
        // The next intake starts without it.
        bool hiddenAgain = false;
        f.prompts.answerExec([&](QDialog* dlg) { hiddenAgain = static_cast<TForm2&>(*dlg).Label14->isHidden(); });
        f.main().BitBtn2->click();
        QVERIFY(hiddenAgain);
    }

    // Each text typed into the cost or the price taken: marked exactly when the report stops on
    // it, and stored as typed either way.
    void editingMarksWhatStopsTheReport_data() {
        QTest::addColumn<bool>("cost"); // the cost, else the price taken
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stops");
        const struct {
            const char* name;
            const char* text;
            bool stops;
        } cases[] = {
            {"whole", "1500", false},
            {"negative", "-300", false},
            {"leading blank", " 500", false},
            {"plus sign", "+5", false},
            {"kopecks with a comma", "800,50", true},
            {"kopecks with a point", "12.5", true},
            {"a blank between thousands", "1 500", true},
            {"trailing blank", "500 ", true},
            {"past 32 bits", "2147483648", true},
            {"with the currency", "700 руб", true},
        };
        for (const auto& c : cases) {
            QTest::newRow(QByteArray("cost, ") + c.name) << true << QString::fromUtf8(c.text) << c.stops;
            QTest::newRow(QByteArray("price, ") + c.name) << false << QString::fromUtf8(c.text) << c.stops;
        }
    }
    void editingMarksWhatStopsTheReport() {
        QFETCH(bool, cost);
        QFETCH(QString, typed);
        QFETCH(bool, stops);
        Desk f(oneRecord("100", "900"));
        bool markedAtOpening = true, marked = false, otherMarked = true;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm3&>(*dlg);
            QLineEdit* field = cost ? d.Edit7 : d.Edit8;
            QLabel* mark = cost ? d.Label13 : d.Label14;
            markedAtOpening = mark->isVisible();
            field->setFocus();
            field->selectAll();
            typeText(field, typed);
            marked = mark->isVisible();
            otherMarked = (cost ? d.Label14 : d.Label13)->isVisible();
            d.CheckBox1->setChecked(true); // handed back today, so that the report counts it
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        f.main().StringGrid1->setRow(1);
        f.main().BitBtn3->click();
        QVERIFY(!markedAtOpening);
        QCOMPARE(marked, stops);
        QVERIFY(!otherMarked);
        QCOMPARE(f.cell(cost ? reg::RepairCost : reg::PriceCharged, 1), cp1251::encode(typed)); // not refused
        QVERIFY(f.prompts.messages().isEmpty());
        const QString shown = f.report();
        QCOMPARE(shown == QStringLiteral("'%1' is not a valid integer value.").arg(typed), stops);
    }

    // A record that holds such texts already shows both marks at opening, side by side; a corrected
    // amount loses its mark as it is typed.
    void marksOfAStoredRecord() {
        Desk f(oneRecord("1 500", "800,50"));
        QStringList seen;
        QRect cost, price;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm3&>(*dlg);
            seen << QStringLiteral("%1 %2").arg(d.Label13->isVisible()).arg(d.Label14->isVisible());
            cost = d.Label13->geometry();
            price = d.Label14->geometry();
            QCOMPARE(d.Label13->text(), kReportMark);
            QVERIFY(d.rect().contains(price));
            d.Edit8->setFocus();
            QTest::keyClick(d.Edit8, Qt::Key_End);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(d.Edit8, Qt::Key_Backspace);
            seen << QStringLiteral("%1 %2").arg(d.Label13->isVisible()).arg(d.Label14->isVisible());
            QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        });
        f.main().StringGrid1->setRow(1);
        f.main().BitBtn3->click();
        QCOMPARE(seen, (QStringList{"1 1", "1 0"}));
        QVERIFY(cost.right() < price.left());
        QCOMPARE(f.cell(reg::PriceCharged, 1), std::string("800,50")); // "Отмена" wrote nothing
    }
};

QTEST_MAIN(TestAmounts)
#include "tst_amounts.moc"
