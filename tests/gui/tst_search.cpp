// The search bar: prefix search in the chosen column as the text changes, "Далее->", the exact
// client search and "Очистить" (the matching rules underneath: tst_search_matching).
#include "core/cellstore.h"
#include "register/record.h"
#include "register/search.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

struct Rec {
    const char* no;
    const char* name;
    const char* phone;
    const char* date;
};

// The register the scenarios search: names, phones and intake dates chosen so that a substring,
// a case-blind or a whole-register search would give another row than the prefix search.
const Rec kRegister[] = {
    {"1", "Петров", "111-22", "25.05.2025"}, {"2", "Иванов", "8-912", "05.03.2025"},
    {"3", "иванов", "8-900", "06.03.2025"},  {"13", "Алёшин", "222", "05.04.2025"},
    {"5", "Ивлев", "8-912", "07.03.2025"},
};

QByteArray registerBytes(const Rec* recs, int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> c(17);
        c[reg::ReceiptNo] = recs[i].no;
        c[reg::ClientName] = w(recs[i].name);
        c[reg::ClientPhone] = recs[i].phone;
        c[reg::PhoneModel] = "Nokia";
        c[reg::Imei] = "35" + std::to_string(i);
        c[reg::BatteryNo] = "BL";
        c[reg::DateReceived] = recs[i].date;
        c[reg::Readiness] = "-";
        bytes += recordBytes(fieldsOf(c), 100);
    }
    return bytes;
}

struct SearchFixture : Fixture {
    explicit SearchFixture(const QByteArray& base = registerBytes(kRegister, 5)) {
        writeFile("base.dat", base);
        start();
        main().show();
        QApplication::setActiveWindow(&main());
        prompts.clearCalls();
    }
    TForm1& m() { return main(); }
    // The user picks an item of the search field list from its drop-down.
    void pick(int index) {
        QComboBox* list = m().ComboBox1;
        list->showPopup();
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        const QRect r = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(!view->isVisible());
    }
    void type(const char* utf8) { typeText(m().Edit1, QString::fromUtf8(utf8)); }
    int notFound() const { return int(prompts.messages().count(QStringLiteral("Не найдено!"))); }
    int selected() { return m().StringGrid1->selectionBottom(); }
};

} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    // The example of the search bar: two names starting alike, stepping through them, the miss.
    void stepThroughHits() {
        SearchFixture f;
        TForm1& m = f.m();
        QCOMPARE(m.SearchResumeRow, 0);
        f.pick(1); // Ф.И.О.; the empty text makes row 1 the hit
        QCOMPARE(f.selected(), 1);
        f.type("Ив");
        QCOMPARE(f.selected(), 2);
        QCOMPARE(m.CurrentRow, 2);
        QCOMPARE(m.SearchResumeRow, 3);
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.selected(), 5);
        QCOMPARE(m.CurrentRow, 5);
        QCOMPARE(m.SearchResumeRow, 6);
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(f.selected(), 5);
        QCOMPARE(m.SearchResumeRow, 6);
        QVERIFY(!m.Edit1->hasSelectedText()); // "Далее->" leaves the text's selection alone
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 2);
        f.type("а"); // one more letter restarts from row 1
        QCOMPARE(f.selected(), 2);
        QCOMPARE(m.CurrentRow, 2);
        QCOMPARE(m.SearchResumeRow, 3);
        QCOMPARE(f.notFound(), 2);
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    void missSelectsTheTextSoTheNextKeyReplacesIt() {
        SearchFixture f;
        TForm1& m = f.m();
        f.pick(1);
        f.type("Ивx");
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(m.Edit1->selectedText(), QStringLiteral("Ивx"));
        QCOMPARE(f.selected(), 2); // the miss does not move the hit
        QCOMPARE(m.SearchResumeRow, 1);
        f.type("П");
        QCOMPARE(m.Edit1->text(), QStringLiteral("П"));
        QCOMPARE(f.selected(), 1);
        QCOMPARE(f.notFound(), 1);
    }

    // Each pick of the list and each key typed into its field is one search, so one message.
    void listChangeSearchesOnceFromRowOne() {
        SearchFixture f;
        TForm1& m = f.m();
        f.pick(1);
        m.Edit1->setText("8-9");
        QCOMPARE(f.notFound(), 1); // no name starts so
        m.StringGrid1->setRow(5);
        f.pick(2); // № телефона: the same text again, from row 1
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(f.selected(), 2);
        QCOMPARE(m.SearchResumeRow, 3);
        f.pick(4); // IMEI
        QCOMPARE(f.notFound(), 2);
        QTest::keyClick(m.ComboBox1, Qt::Key_Up); // by keyboard: "Модель телефона"
        QCOMPARE(m.ComboBox1->currentIndex(), 3);
        QCOMPARE(f.notFound(), 3);
        QTest::keyClick(m.ComboBox1, Qt::Key_Up); // "№ телефона" again
        QCOMPARE(f.notFound(), 3);
        QCOMPARE(f.selected(), 2);
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    void typedListTextSearchesTheReceiptNumber() {
        SearchFixture f;
        TForm1& m = f.m();
        f.pick(1);
        f.type("1");
        QCOMPARE(f.notFound(), 1);
        m.StringGrid1->setRow(3);
        QLineEdit* field = m.ComboBox1->lineEdit();
        field->end(false);
        QTest::keyClicks(field, "x"); // "Ф.И.О.x": no item, so the receipt number
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(f.selected(), 1);
        QTest::mouseClick(m.Button2, Qt::LeftButton); // "Далее->" too: "13" in row 4
        QCOMPARE(f.selected(), 4);
        QTest::keyClick(field, Qt::Key_Backspace); // shows the item again
        QCOMPARE(m.ComboBox1->currentText(), QStringLiteral("Ф.И.О."));
        QCOMPARE(f.notFound(), 2);
        field->selectAll();
        QTest::keyClicks(field, "IMEI"); // typed, even when it reads like another item: four searches
        QCOMPARE(f.selected(), 1);
        QCOMPARE(f.notFound(), 2);
        // The field does not complete a typed start into an item: the text stays as typed.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        typeText(field, QStringLiteral("Д"));
        QCOMPARE(m.ComboBox1->currentText(), QStringLiteral("Д"));
        QCOMPARE(f.selected(), 1);
        QCOMPARE(f.notFound(), 2);
    }

    void dateOfIntake() {
        SearchFixture f;
        f.pick(6);
        f.type("05.");
        QCOMPARE(f.selected(), 2); // not row 1, whose date holds 05. inside
        QTest::mouseClick(f.m().Button2, Qt::LeftButton);
        QCOMPARE(f.selected(), 4);
    }

    void caseMatters() {
        SearchFixture f;
        f.pick(1);
        f.type("ив");
        QCOMPARE(f.selected(), 3);
        QTest::mouseClick(f.m().Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 1);
        f.m().Edit1->clear();
        f.type("Але");
        QCOMPARE(f.notFound(), 2);
    }

    void emptyTextWalksEveryRowToTheLast() {
        SearchFixture f;
        TForm1& m = f.m();
        m.Edit1->setText(QStringLiteral("Ив")); // № квитанции: nothing
        QCOMPARE(f.notFound(), 1);
        m.StringGrid1->setRow(3);
        QTest::mouseClick(m.Button1, Qt::LeftButton); // "Очистить": the empty text makes row 1 the hit
        QVERIFY(m.Edit1->text().isEmpty());
        QCOMPARE(f.selected(), 1);
        QCOMPARE(m.CurrentRow, 1);
        QCOMPARE(m.SearchResumeRow, 2);
        for (int row = 2; row <= 5; ++row) {
            QTest::mouseClick(m.Button2, Qt::LeftButton);
            QCOMPARE(f.selected(), row);
            QCOMPARE(m.CurrentRow, row);
        }
        // A cell beyond the last row (not part of the grid) is never looked at.
        m.StringGrid1->setCell(reg::ReceiptNo, 6, "6");
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 2);
        QCOMPARE(f.selected(), 5);
        QTest::mouseClick(m.Button1, Qt::LeftButton); // already empty: no change, no search
        QCOMPARE(f.selected(), 5);
        QCOMPARE(m.SearchResumeRow, 6);
        m.Edit1->setText("6");
        QCOMPARE(f.notFound(), 3);
    }

    void resumeRowStartsAtZeroAndMeansOne() {
        SearchFixture f;
        TForm1& m = f.m();
        QCOMPARE(m.SearchResumeRow, 0); // filling the list at start is no search
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.selected(), 1);
        QCOMPARE(m.SearchResumeRow, 2);
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.selected(), 2);
        QCOMPARE(m.CurrentRow, 2);
    }

    void emptyRegister() {
        SearchFixture f{QByteArray()};
        TForm1& m = f.m();
        f.type("1");
        QCOMPARE(f.notFound(), 1);
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 2);
        QTest::mouseClick(m.Button1, Qt::LeftButton); // the empty row is the hit
        QCOMPARE(f.notFound(), 2);
        QCOMPARE(f.selected(), 1);
        QCOMPARE(m.CurrentRow, 1);
        QTest::mouseClick(m.Button2, Qt::LeftButton);
        QCOMPARE(f.notFound(), 3);
        m.Edit1->setText("x");
        QTest::mouseClick(m.Image1, Qt::LeftButton);
        QCOMPARE(f.notFound(), 4);
    }

    void exactClientSearch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row"); // 0: nothing changes
        QTest::newRow("whole name") << "Ивлев" << 5;
        QTest::newRow("first of equal names by case") << "иванов" << 3;
        QTest::newRow("start of a name only") << "Иван" << 0;
        QTest::newRow("longer than the name") << "Иванов " << 0;
        QTest::newRow("yo") << "Алешин" << 0;
        QTest::newRow("empty text") << "" << 0;
    }
    void exactClientSearch() {
        QFETCH(QString, text);
        QFETCH(int, row);
        SearchFixture f;
        TForm1& m = f.m();
        m.ComboBox1->setCurrentIndex(2); // the list does not matter
        m.Edit1->setText(text);
        m.StringGrid1->setRow(4);
        m.StringGrid1Click();
        m.SearchResumeRow = 4;
        f.prompts.clearCalls();
        QTest::mouseClick(m.Image1, Qt::LeftButton);
        QCOMPARE(f.selected(), row ? row : 4);
        QCOMPARE(m.CurrentRow, row ? row : 4);
        QCOMPARE(m.SearchResumeRow, 4);
        QCOMPARE(m.ComboBox1->currentIndex(), 2);
        QVERIFY(f.prompts.calls().isEmpty());
    }

    void exactSearchStopsAtTheRecordCount() {
        SearchFixture f;
        TForm1& m = f.m();
        m.StringGrid1->setRowCount(7); // a row of the grid that holds no record
        m.StringGrid1->setCell(reg::ClientName, 6, w("Кузнецов"));
        m.Edit1->setText(QStringLiteral("Кузнецов"));
        m.StringGrid1->setRow(2);
        QTest::mouseClick(m.Image1, Qt::LeftButton);
        QCOMPARE(f.selected(), 2);
    }

    void hitScrollsIntoViewAndKeepsARangeOnItsCurrentRow() {
        std::vector<Rec> many;
        std::vector<std::string> numbers;
        many.reserve(300);
        numbers.reserve(300);
        for (int i = 1; i <= 300; ++i)
            numbers.push_back(std::to_string(i));
        for (int i = 0; i < 300; ++i)
            many.push_back({numbers[size_t(i)].c_str(), "Петров", "1", "01.01.2025"});
        SearchFixture f{registerBytes(many.data(), int(many.size()))};
        TForm1& m = f.m();
        StringGrid& grid = *m.StringGrid1;
        f.type("290");
        QCOMPARE(f.selected(), 290);
        QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(289, 0))));
        // A range of rows 3 to 6 whose current row is 6: a hit on row 6 changes nothing.
        grid.setRow(3);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid.visualRect(grid.model()->index(5, 0)).center());
        QCOMPARE(grid.selectionTop(), 3);
        QCOMPARE(m.CurrentRow, 6);
        m.Edit1->setText("6");
        QCOMPARE(grid.selectionTop(), 3);
        QCOMPARE(f.selected(), 6);
        m.Edit1->setText("5");
        QCOMPARE(grid.selectionTop(), 5);
        QCOMPARE(f.selected(), 5);
        QCOMPARE(m.CurrentRow, 5);
    }

    // Leaving the list's field or pressing Enter in it is no change: the typed text stays typed
    // even when it spells an item, and nothing is searched.
    void leavingTheListFieldIsNoSearch() {
        SearchFixture f;
        TForm1& m = f.m();
        f.pick(1);
        m.Edit1->setText("13");
        QCOMPARE(f.notFound(), 1);
        QLineEdit* field = m.ComboBox1->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        typeText(field, QStringLiteral("IMEI")); // four searches of the receipt number
        QCOMPARE(f.selected(), 4);
        m.StringGrid1->setRow(2);
        m.SearchResumeRow = 3;
        QTest::keyClick(field, Qt::Key_Return);
        m.Edit1->setFocus();
        QTRY_VERIFY(m.Edit1->hasFocus());
        QCOMPARE(f.selected(), 2);
        QCOMPARE(m.SearchResumeRow, 3);
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(m.ComboBox1->currentText(), QStringLiteral("IMEI"));
        m.SearchResumeRow = 1;
        QTest::mouseClick(m.Button2, Qt::LeftButton); // still the receipt number, not the IMEI
        QCOMPARE(f.selected(), 4);
        QCOMPARE(f.notFound(), 1);
    }
    // A character the code page lacks comes in as "?": one change of the text, so one search.
    void characterOutsideTheCodePageIsOneSearch() {
        SearchFixture f;
        TForm1& m = f.m();
        f.pick(1);
        f.type("Ив\u4E2D");
        QCOMPARE(m.Edit1->text(), QStringLiteral("Ив?"));
        QCOMPARE(f.notFound(), 1);
        QCOMPARE(m.Edit1->selectedText(), QStringLiteral("Ив?"));
        QCOMPARE(f.selected(), 2);
        f.type("П"); // replaces the selected text
        QCOMPARE(m.Edit1->text(), QStringLiteral("П"));
        QCOMPARE(f.selected(), 1);
        QCOMPARE(f.notFound(), 1);
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
