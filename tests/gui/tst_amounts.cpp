// Amounts are whole numbers. The intake's price keeps its filter (a comma is dropped, as every
// character but digits, "-" and ".") and says, beside the field, the moment a comma or a point is
// typed that the price is a whole number.
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kPriceNotice = QStringLiteral("Цена — целое число");

struct Desk : Fixture {
    explicit Desk(const QByteArray& file) {
        clock = QDateTime(QDate(2012, 8, 20), QTime(10, 0)); // a year the report's list offers
        writeFile("base.dat", file);
        start();
        tick();
    }
    std::string cell(int column, int row) const { return std::string(main().StringGrid1->cell(column, row)); }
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
};

QTEST_MAIN(TestAmounts)
#include "tst_amounts.moc"
