// The parts in stock through the windows, in file mode: "Запчасти..." in "Действия" and its window
// (a part made, goods received and written off, what is below its minimum, one part's movements,
// the list's export), a repair's parts in "Редактирование" with their cost as its cost price, a
// deleted record's parts back in stock and out again when it is brought back; and a register
// without parts left without a database.
#include "intake/windows/unit3.h"
#include "parts/partsstore.h"
#include "parts/windows/unit17.h"
#include "parts/windows/unit18.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// A started program over a register holding the given record numbers, for tests that work through
// its windows. The helpers reach into the program's own parts store, so a test can lay in stock
// before a window opens and read it back after the window has closed.
struct Register : Fixture {
    explicit Register(const std::vector<int>& numbers) {
        // The register has to be on disk before start(), which is when the program loads it.
        writeFile("base.dat", fileOf(numbers, 20));
        start();
        tick();
    }
    parts::PartsStore& store() const { return program->parts(); }
    // Makes a part and, for a stock above zero, books it in as a receipt, so the quantity comes
    // from a movement as it does in the window. Prices are whole hundredths: 150000 is shown as
    // 1500 and 25050 means 250,50.
    int64_t part(const QString& name, int64_t price, int64_t stock) const {
        const int64_t id = store().addPart({0, name, {}, price, 0, 0}).value();
        if (stock > 0)
            (void)store().move({{id, parts::Kind::Received, stock, price, {}, {}, parts::Cause::User}});
        return id;
    }
    // Returns -1 for an id that isn't in the list, so a lost part can't pass for one whose stock
    // is 0.
    int64_t onHand(int64_t id) const {
        const std::vector<parts::Part> list = store().parts().value();
        for (const parts::Part& p : list)
            if (p.id == id)
                return p.onHand;
        return -1;
    }
    // Opens the parts window from the menu and runs `step` in it.
    void partsWindow(const std::function<void(TForm17&)>& step) {
        // The answer is queued before the menu item is triggered, because the window is modal and
        // trigger() returns only once it has closed. The step must therefore close the window
        // itself. The cast is unchecked: the next dialog run has to be the parts window.
        prompts.answerExec([step](QDialog* d) { step(static_cast<TForm17&>(*d)); });
        main().N27->trigger();
    }
    // Opens "Редактирование" on grid row `row`, runs `step` in it.
    void editing(int row, const std::function<void(TForm3&)>& step) {
        prompts.answerExec([step](QDialog* d) { step(static_cast<TForm3&>(*d)); });
        // The edit button works on the grid's current row, so the row is set first. Records start
        // at row 1: with numbers {1, 2, 3}, row 2 holds repair №2.
        main().StringGrid1->setRow(row);
        main().BitBtn3->click();
    }
};

// Turns the table into one string per row with the cells joined by "|". A cell without an item
// gives an empty text, so the columns keep their places, as in "Аккумулятор||200|0|5".
QStringList rowsOf(const QTableWidget* t) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << cells.join(u'|');
    }
    return out;
}

void click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clears the field first, so an earlier entry doesn't mix with the new one. An empty text just
// leaves the field empty.
void setText(QLineEdit* e, const QString& text) {
    e->clear();
    typeText(e, text);
}

} // namespace

// Each test builds its own Register, so no stock, message or queued answer passes from one test to
// the next.
class TestPartsWindow : public QObject {
    Q_OBJECT
private slots:
    // "Запчасти..." comes last in "Действия", past a separator of its own, without a key.
    void menuItem() {
        Register f({1});
        TForm1& m = f.main();
        QCOMPARE(m.N27->text(), QStringLiteral("Запчасти..."));
        QVERIFY(m.N27->shortcut().isEmpty());
        const QList<QAction*> items = m.N1->actions();
        QCOMPARE(items.last(), m.N27);
        // The check above has already put N27 last, so the item before it is what sets it off from
        // the rest of the menu.
        QVERIFY(items[items.indexOf(m.N27) - 1]->isSeparator());
    }

    void partsMadeReceivedWrittenOffAndExported() {
        Register f({1, 2});
        const QByteArray before = f.readFile("base.dat");
        // The tables are copied out while the window is open and compared after it closes. A
        // failed check inside the lambda would leave only the lambda, before the click that closes
        // the window.
        QStringList listed, below, movements, afterRefusal;
        f.partsWindow([&](TForm17& w) {
            QCOMPARE(w.windowTitle(), QStringLiteral("Запчасти"));
            QCOMPARE(w.Table1->rowCount(), 0);
            setText(w.Edit1, QStringLiteral("Дисплей"));
            setText(w.Edit2, QStringLiteral("D-1"));
            setText(w.Edit3, QStringLiteral("1 500,50"));
            setText(w.Edit4, QStringLiteral("2"));
            click(w.Button1);
            setText(w.Edit5, QStringLiteral("3"));
            setText(w.Edit6, QStringLiteral("накладная 12"));
            // No row is selected by hand here: the receipt goes to the part just made and brings
            // it from 0 to 3.
            click(w.Button3);
            setText(w.Edit1, QStringLiteral("Аккумулятор"));
            setText(w.Edit2, {});
            setText(w.Edit3, QStringLiteral("200"));
            setText(w.Edit4, QStringLiteral("5"));
            click(w.Button1);
            listed = rowsOf(w.Table1);
            // Leaves the parts below their minimum: the battery with 0 of 5 stays, the display
            // with 3 of 2 goes.
            w.CheckBox1->click();
            below = rowsOf(w.Table1);
            // A second click brings both parts back. They are listed by name, so the display is
            // again at row 1, which the selection below counts on.
            w.CheckBox1->click();
            // The display: one written off, then more than is left.
            w.Table1->selectRow(1);
            setText(w.Edit5, QStringLiteral("1"));
            click(w.Button4);
            setText(w.Edit5, QStringLiteral("5"));
            // After one is written off, 3 - 1 = 2 are left, so taking 5 is refused: the stock
            // stays at 2 and no movement is added.
            click(w.Button4);
            afterRefusal = rowsOf(w.Table1);
            movements = rowsOf(w.Table2);
            f.prompts.answerSaveFile(f.path("parts.csv"));
            click(w.Button5);
            click(w.BitBtn1);
        });
        QCOMPARE(listed, (QStringList{"Аккумулятор||200|0|5", "Дисплей|D-1|1500,50|3|2"}));
        QCOMPARE(below, QStringList{"Аккумулятор||200|0|5"});
        QCOMPARE(afterRefusal, (QStringList{"Аккумулятор||200|0|5", "Дисплей|D-1|1500,50|2|2"}));
        QCOMPARE(movements.size(), 2);
        // Movements come newest first, so the write-off stands before the receipt. The exact time
        // can be compared because the fixture's program runs at a fixed moment. What stands
        // between the time and the kind is not checked.
        QVERIFY2(movements[0].startsWith(QStringLiteral("07.03.2025 14:05|")), qPrintable(movements[0]));
        QVERIFY2(movements[0].endsWith(QStringLiteral("|Списание|-1|1500,50||")), qPrintable(movements[0]));
        QVERIFY2(movements[1].endsWith(QStringLiteral("|Приход|3|1500,50||накладная 12")), qPrintable(movements[1]));
        QCOMPARE(f.prompts.messages(),
                 (QStringList{"На складе не хватает запчасти «Дисплей»: есть 2, нужно 5.", "Записано строк: 2"}));
        QCOMPARE(f.prompts.suggestedPath(), f.path("Запчасти.csv"));
        // The file starts with a UTF-8 byte order mark, parts its fields with semicolons and ends
        // lines with CRLF. The price typed as "1 500,50" comes out without the space, and a whole
        // price such as 200 has no decimals.
        QCOMPARE(f.readFile("parts.csv"),
                 QByteArray("\xEF\xBB\xBF") + QStringLiteral("Наименование;Артикул;Цена;На складе;Минимум\r\n"
                                                             "Аккумулятор;;200;0;5\r\nДисплей;D-1;1500,50;2;2\r\n")
                                                  .toUtf8());
        // The register is as it was.
        QCOMPARE(f.readFile("base.dat"), before);
    }

    // Two modal windows are nested here: the step for the edit window queues the step for the
    // parts window, then clicks the button that opens it. Stock is checked at the end, after both
    // were closed with "OK".
    void aRepairsPartsFillTheCostPrice() {
        Register f({1, 2, 3});
        const int64_t display = f.part(QStringLiteral("Дисплей"), 150000, 2);
        const int64_t cable = f.part(QStringLiteral("Шлейф"), 25050, 1);
        QString cost;
        QStringList used, refusedTable;
        f.editing(2, [&](TForm3& e) {
            QCOMPARE(e.Button3->text(), QStringLiteral("Запчасти..."));
            f.prompts.answerExec([&](QDialog* d) {
                auto& p = static_cast<TForm18&>(*d);
                QCOMPARE(p.windowTitle(), QStringLiteral("Запчасти ремонта №2"));
                QCOMPARE(p.ComboBox1->count(), 2);
                p.ComboBox1->setCurrentIndex(0); // Дисплей, by name
                setText(p.Edit1, QStringLiteral("3"));
                click(p.Button1);
                // The table takes a quantity above the stock, 3 × 1500 = 4500 with 2 on hand; the
                // refusal comes only at "OK". The price field was not touched, so the price is the
                // part's own.
                refusedTable = rowsOf(p.Table1);
                // More than the stock: "OK" refuses, the window stays.
                click(p.BitBtn1);
                QVERIFY(p.isVisible());
                p.Table1->selectRow(0);
                click(p.Button2);
                setText(p.Edit1, QStringLiteral("2"));
                click(p.Button1);
                p.ComboBox1->setCurrentIndex(1);
                setText(p.Edit1, QStringLiteral("1"));
                // A price typed here replaces the part's own 250,50 for this repair.
                setText(p.Edit2, QStringLiteral("260"));
                click(p.Button1);
                used = rowsOf(p.Table1);
                // With this box clicked before "OK", the total goes into the cost price: 2 × 1500
                // + 1 × 260 = 3260.
                p.CheckBox1->click();
                click(p.BitBtn1);
            });
            click(e.Button3);
            // The click above returns only after the parts window has closed, so the field already
            // holds the new total.
            cost = e.Edit7->text();
            click(e.BitBtn1);
        });
        QCOMPARE(refusedTable, QStringList{"Дисплей|3|1500|4500"});
        QCOMPARE(used, (QStringList{"Дисплей|2|1500|3000", "Шлейф|1|260|260"}));
        QCOMPARE(cost, QStringLiteral("3260"));
        QCOMPARE(f.main().StringGrid1->cell(reg::RepairCost, 2), std::string_view("3260"));
        QCOMPARE(f.prompts.messages(), QStringList{"На складе не хватает запчасти «Дисплей»: есть 2, нужно 3."});
        QCOMPARE(f.onHand(display), int64_t(0));
        QCOMPARE(f.onHand(cable), int64_t(0));

        // Opened again: the parts it uses; cancelled, nothing changes, nor does the cost price.
        f.prompts.clearCalls();
        QStringList again;
        f.editing(2, [&](TForm3& e) {
            // A value other than the parts' total of 3260, so that a cancelled window writing the
            // total again would show.
            e.Edit7->setText(QStringLiteral("100"));
            f.prompts.answerExec([&](QDialog* d) {
                auto& p = static_cast<TForm18&>(*d);
                again = rowsOf(p.Table1);
                p.Table1->selectRow(0);
                click(p.Button2);
                // The display's row was removed in the window only. Cancelling drops that, so the
                // stock stays at 0 and doesn't go back to 2.
                click(p.BitBtn2);
            });
            click(e.Button3);
            cost = e.Edit7->text();
            click(e.BitBtn2);
        });
        QCOMPARE(again, (QStringList{"Дисплей|2|1500|3000", "Шлейф|1|260|260"}));
        QCOMPARE(cost, QStringLiteral("100"));
        QCOMPARE(f.onHand(display), int64_t(0));
        QVERIFY(f.prompts.messages().isEmpty());
    }

    void aDeletedRecordsPartsComeBackAndGoOutAgainWithIt() {
        Register f({1, 2, 3});
        const int64_t display = f.part(QStringLiteral("Дисплей"), 150000, 2);
        // Uses up both displays on repair №2 straight through the store, so the stock is 0 before
        // the record is deleted and the 2 seen afterwards can only come from the deletion.
        QVERIFY(f.store().setUsed(QStringLiteral("2"), {{display, {}, 2, 150000}}).has_value());
        f.main().StringGrid1->setRow(2);
        f.prompts.answerConfirm(true);
        f.main().BitBtn1->click();
        QCOMPARE(f.onHand(display), int64_t(2));
        QVERIFY(f.prompts.messages().isEmpty());
        // Brought back from "Удалённые записи".
        f.prompts.answerExec([](QDialog* d) {
            auto& h = static_cast<TForm13&>(*d);
            QCOMPARE(h.Table1->item(0, 0)->text(), QStringLiteral("2"));
            h.Table1->selectRow(0);
            click(h.Button1);
        });
        f.main().N23->trigger();
        QCOMPARE(f.prompts.messages(), QStringList{"Запись №2 восстановлена в конце реестра."});
        QCOMPARE(f.onHand(display), int64_t(0));
        // One entry is expected, not two: the repair uses a single part with a quantity of 2.
        QCOMPARE(f.store().usedOn(QStringLiteral("2")).value().size(), size_t(1));
    }

    // Brought back when the stock no longer holds them: the record comes back, and the user is told.
    void aRecordBroughtBackWhenItsPartsAreGone() {
        Register f({1, 2, 3});
        const int64_t display = f.part(QStringLiteral("Дисплей"), 150000, 1);
        QVERIFY(f.store().setUsed(QStringLiteral("2"), {{display, {}, 1, 150000}}).has_value());
        f.main().StringGrid1->setRow(2);
        f.prompts.answerConfirm(true);
        f.main().BitBtn1->click();
        // Deleting №2 put its one display back, and repair №3 now takes it, so nothing is left for
        // №2 when it returns.
        QVERIFY(f.store().setUsed(QStringLiteral("3"), {{display, {}, 1, 150000}}).has_value());
        f.prompts.answerExec([](QDialog* d) {
            auto& h = static_cast<TForm13&>(*d);
            h.Table1->selectRow(0);
            click(h.Button1);
        });
        f.main().N23->trigger();
        // The order matters: the record is reported as restored first, then the shortage. A lack
        // of parts doesn't undo the restoring, so the count below is 3 again.
        QCOMPARE(f.prompts.messages(),
                 (QStringList{"Запись №2 восстановлена в конце реестра.",
                              "Запчасти записи №2 взяты со склада не все.\nНа складе не хватает запчасти "
                              "«Дисплей»: есть 0, нужно 1."}));
        QCOMPARE(f.main().RecordCount, 3);
        QCOMPARE(f.onHand(display), int64_t(0));
    }

    // The list as a workbook: the price and the quantities are numbers (under the users' locale as
    // under C), the names text.
    void theListAsAWorkbook() {
        Register f({1});
        f.part(QStringLiteral("Дисплей"), 150050, 3);
        f.partsWindow([&](TForm17& w) {
            f.prompts.answerSaveFile(f.path("parts.xlsx"));
            click(w.Button6);
            click(w.BitBtn1);
        });
        QCOMPARE(f.prompts.suggestedPath(), f.path("Запчасти.xlsx"));
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 1"});
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORLAKT_READ_XLSX), f.path("parts.xlsx")});
        QVERIFY(python.waitForFinished(60000));
        // Only a missing Python module skips the test; another failure of the script goes on to
        // the exit code check and fails there.
        if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        QCOMPARE(python.exitCode(), 0);
        QStringList cells;
        // Each cell arrives as row, column, type and value, and becomes a text such as "2,3 n
        // 1500.5", where "n" marks a number and "s" a text.
        for (const auto& c :
             QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("cells").toArray())
            cells << QStringLiteral("%1,%2 %3 %4")
                         .arg(c.toArray()[0].toInt())
                         .arg(c.toArray()[1].toInt())
                         .arg(c.toArray()[2].toString(), c.toArray()[3].toVariant().toString());
        // The stored 150050 must arrive as the number 1500.5, not as the text "1500,50". The part
        // has no article number, so there is no cell 2,2.
        QCOMPARE(cells, (QStringList{"1,1 s Наименование", "1,2 s Артикул", "1,3 s Цена", "1,4 s На складе",
                                     "1,5 s Минимум", "2,1 s Дисплей", "2,3 n 1500.5", "2,4 n 3", "2,5 n 0"}));
    }

    // A register that never had parts: the window opens empty and no database is made for it.
    void aRegisterWithoutPartsGetsNoDatabase() {
        Register f({1, 2});
        const QByteArray before = f.readFile("base.dat");
        f.partsWindow([](TForm17& w) {
            QCOMPARE(w.Table1->rowCount(), 0);
            // With no part in the list there is nothing to receive goods for, so the button is
            // off.
            QVERIFY(!w.Button3->isEnabled());
            click(w.BitBtn1);
        });
        f.editing(1, [&](TForm3& e) {
            f.prompts.answerExec([](QDialog* d) {
                auto& p = static_cast<TForm18&>(*d);
                QCOMPARE(p.ComboBox1->count(), 0);
                QCOMPARE(p.Table1->rowCount(), 0);
                click(p.BitBtn2);
            });
            click(e.Button3);
            click(e.BitBtn2);
        });
        // Opening and closing both windows only reads the parts, and reading must not create the
        // database file.
        QVERIFY(!QFile::exists(f.path("orlakt.db")));
        QCOMPARE(f.readFile("base.dat"), before);
        QVERIFY(f.prompts.messages().isEmpty());
    }
};

QTEST_MAIN(TestPartsWindow)
#include "tst_parts_window.moc"
