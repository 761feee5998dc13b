// The history of the register in file mode through the windows: the journal an intake, an edit, a
// hand-back and a deletion write into the register's database "orlakt.db", the window of a
// record's history, and a deleted record brought back under its own or the next free number (the
// journal's own files: tests/core/tst_journal, its rules in a save: tests/core/tst_file_store).
#include "core/cp1251.h"
#include "intake/windows/unit3.h"
#include "register/history.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using Columns = std::vector<std::string>;

// Starts the program on a base.dat prepared by the test and drives the main window as a user
// would. Records are addressed by their grid row, starting at 1, not by receipt number; the two
// agree only while the records lie in number order from 1.
struct Register : Fixture {
    explicit Register(const std::vector<int>& numbers, int next = 20) : Register(fileOf(numbers, next)) {}
    // The file is written before start(), so the program begins with these records already on
    // disk.
    explicit Register(const QByteArray& file) {
        writeFile("base.dat", file);
        start();
        tick();
    }
    std::vector<reg::HistoryLine> journal() const { return reg::readHistory(path("orlakt.db")); }
    // The "yes" is queued before the click, because the click runs the whole deletion, its
    // question included, before it returns.
    void remove(int row) {
        main().StringGrid1->setRow(row);
        prompts.answerConfirm(true);
        main().BitBtn1->click();
    }
    // The leading :: is needed: this member hides the free function of the same name, and an
    // unqualified call would find only the member, which takes no arguments.
    void takeIn() { ::takeIn(*this, QStringLiteral("Петров"), PrintPrompt::Closed); }
    // Opens "Редактирование" on `row` and runs `step` before "OK".
    void edit(int row, const std::function<void(TForm3&)>& step) {
        // The step is captured by value, as the answer is stored and runs only once the dialog
        // opens. The cast is unchecked, so the next dialog to open must be a TForm3.
        prompts.answerExec([step](QDialog* d) {
            auto& e = static_cast<TForm3&>(*d);
            step(e);
            QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
        });
        main().StringGrid1->setRow(row);
        main().BitBtn3->click();
    }
};

QString q(const std::string& cp1251) {
    return cp1251::decode(cp1251);
}

// The lines of one action on one receipt, as field -> (before, after).
std::map<QString, std::pair<QString, QString>> changes(const std::vector<reg::HistoryLine>& lines,
                                                       const QString& receipt, const QString& act) {
    // A field holds one entry, so a later line of the same receipt and action replaces an earlier
    // one: edits А to Б and then Б to В would leave only Б to В. The map's size therefore counts
    // distinct fields, not lines. Settings lines carry no receipt and are found with an empty one.
    std::map<QString, std::pair<QString, QString>> out;
    for (const reg::HistoryLine& l : lines)
        if (l.receipt == receipt && l.action == act)
            out[l.field] = {l.before, l.after};
    return out;
}

QString name(int field) {
    return reg::historyFieldName(field);
}

QStringList rowTexts(const QTableWidget& t, int row) {
    QStringList out;
    // Needs an item in each cell of the row, since item() returns null for a cell never filled.
    for (int c = 0; c < t.columnCount(); ++c)
        out << t.item(row, c)->text();
    return out;
}

} // namespace

// Each test starts its own program on its own files, so no state passes between them and their
// order does not matter.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void intakeEditHandBackAndDeletionAreJournaled() {
        const std::vector<Columns> rows{registerRow("1", "Иванов"), registerRow("2", "Петров"),
                                        registerRow("3", "Смирнов")};
        // Each record is written with 20 as the next receipt number, so the intake below gets 20
        // and moves the counter to 21.
        QByteArray file;
        for (const Columns& r : rows)
            file += recordBytes(fieldsOf(r), 20);
        Register f(file);
        TForm1& m = f.main();
        QVERIFY(!QFile::exists(f.path("orlakt.db"))); // opening writes nothing
        // The new record is appended as row 4, so rows 1 to 3 still name the original records in
        // the steps that follow.
        f.takeIn();
        f.edit(1, [](TForm3& d) { d.Edit1->setText(QStringLiteral("Сидоров")); });
        f.edit(2, [](TForm3& d) { d.CheckBox1->setChecked(true); });
        // Deleting comes last because it shifts the rows: the intake's record moves from row 4 to
        // row 3, and the count is 3 + 1 - 1 = 3.
        f.remove(3);
        QCOMPARE(m.RecordCount, 3);

        const std::vector<reg::HistoryLine> lines = f.journal();
        const reg::HistoryAuthor me = reg::thisComputer();
        // Checked first, because two empty names would compare equal below and prove nothing.
        QVERIFY(!me.user.isEmpty() && !me.computer.isEmpty());
        for (const reg::HistoryLine& l : lines) {
            // Only the start is compared, since the zone offset that follows the seconds depends
            // on the machine.
            QVERIFY2(l.time.startsWith(QStringLiteral("2025-03-07T14:05:09")), qPrintable(l.time));
            QCOMPARE(l.user, me.user);
            QCOMPARE(l.computer, me.computer);
        }
        // The intake: every column it filled, from nothing; and the counter moved on.
        const auto intake = changes(lines, QStringLiteral("20"), reg::action::intake);
        // Counting the filled cells and comparing with the map's size shows that empty columns got
        // no line. For a filled column without a line, at() throws, so a missing entry cannot pass
        // unnoticed.
        int filled = 0;
        for (int c = 0; c < reg::kColumns; ++c) {
            const std::string_view cell = m.StringGrid1->cell(c, 3); // row 3 after the deletion
            if (cell.empty())
                continue;
            ++filled;
            QCOMPARE(intake.at(name(reg::fieldOfColumn(c))), std::make_pair(QString(), cp1251::decode(cell)));
        }
        QCOMPARE(int(intake.size()), filled);
        QCOMPARE(intake.at(name(reg::ClientName)).second, QStringLiteral("Петров"));
        const auto counter = changes(lines, {}, reg::action::settings);
        QCOMPARE(counter.at(name(reg::kCounterField)), std::make_pair(QStringLiteral("20"), QStringLiteral("21")));
        // The edit: the one field changed.
        const auto edit = changes(lines, QStringLiteral("1"), reg::action::edit);
        QCOMPARE(int(edit.size()), 1);
        QCOMPARE(edit.at(name(reg::ClientName)), std::make_pair(QStringLiteral("Иванов"), QStringLiteral("Сидоров")));
        // Every column the dialog wrote anew, and only those (it also puts a readiness it knows).
        for (int row : {1, 2}) {
            // The row number serves as the receipt number too, as records 1 and 2 stand in rows 1
            // and 2. Comparing the starting value with the present cell works because each record
            // was edited just once; after a second edit the map would hold an intermediate
            // "before".
            const auto lines = changes(f.journal(), QString::number(row), reg::action::edit);
            int differing = 0;
            for (int c = 0; c < reg::kColumns; ++c) {
                const QString was = q(rows[size_t(row - 1)][size_t(c)]);
                const QString is = cp1251::decode(m.StringGrid1->cell(c, row));
                if (was != is) {
                    ++differing;
                    QCOMPARE(lines.at(name(reg::fieldOfColumn(c))), std::make_pair(was, is));
                }
            }
            QCOMPARE(int(lines.size()), differing);
        }
        // The hand-back: the day it went out, and what the dialog changed with it.
        const auto handBack = changes(lines, QStringLiteral("2"), reg::action::edit);
        QCOMPARE(handBack.at(name(reg::DateIssued)), std::make_pair(QString(), QStringLiteral("07.03.2025")));
        // The deletion: every column the record had, to nothing.
        const auto removal = changes(lines, QStringLiteral("3"), reg::action::removal);
        // The expected values come from the starting rows, as the record is no longer in the grid
        // to be read.
        int held = 0;
        for (int c = 0; c < reg::kColumns; ++c) {
            if (rows[2][size_t(c)].empty())
                continue;
            ++held;
            QCOMPARE(removal.at(name(reg::fieldOfColumn(c))), std::make_pair(q(rows[2][size_t(c)]), QString()));
        }
        QCOMPARE(int(removal.size()), held);
        // Nothing else: no settings but the counter, no other receipt.
        for (const reg::HistoryLine& l : lines)
            QVERIFY(l.receipt == QLatin1String("20") || l.receipt == QLatin1String("1") ||
                    l.receipt == QLatin1String("2") || l.receipt == QLatin1String("3") ||
                    l.field == name(reg::kCounterField));
        // The register itself is what it would be without the journal.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("base.dat"), QStringLiteral("orlakt.db")}));
        QCOMPARE(f.prompts.messages(), QStringList());
    }

    void printMarkAndRecordSettingsAreJournaled() {
        Register f({1});
        TForm1& m = f.main();
        // The cell and the firm's text are set directly, with no dialog, so the journal lines can
        // come only from Save().
        m.StringGrid1->setCell(reg::ReceiptPrinted, 1, "-");
        m.FirmInfo = w("ООО Ремонт");
        m.Save();
        const std::vector<reg::HistoryLine> lines = f.journal();
        QCOMPARE(changes(lines, QStringLiteral("1"), reg::action::edit).at(name(reg::ReceiptPrinted)),
                 std::make_pair(q(distinctRow(1)[reg::ReceiptPrinted]), QStringLiteral("-")));
        const auto settings = changes(lines, {}, reg::action::settings);
        QCOMPARE(int(settings.size()), 1); // the counter stayed
        QCOMPARE(settings.at(name(reg::FirmInfoField)), std::make_pair(QString(), QStringLiteral("ООО Ремонт")));
        // A save that changes nothing adds nothing.
        const std::vector<QStringList> before = storedRows(f.path("orlakt.db"));
        m.Save();
        QCOMPARE(storedRows(f.path("orlakt.db")), before);
    }

    void windowShowsTheRecordsChangesNewestFirst() {
        Register f(recordBytes(fieldsOf(registerRow("1", "Иванов")), 2));
        TForm1& m = f.main();
        f.edit(1, [](TForm3& d) { d.Edit1->setText(QStringLiteral("Сидоров")); });
        // The clock moves from 14:05:09 to 14:06:09, which gives the two edits distinct times and
        // makes their order in the window testable.
        f.clock = f.clock.addSecs(60);
        f.edit(1, [](TForm3& d) { d.Edit3->setText(QStringLiteral("Siemens")); });
        QCOMPARE(m.N22->text(), QStringLiteral("История записи..."));
        QCOMPARE(m.N22->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QCOMPARE(m.N23->text(), QStringLiteral("Удалённые записи..."));
        QVERIFY(m.N1->actions().contains(m.N22) && m.N1->actions().contains(m.N23));
        QStringList first, second, headers;
        // Both start at the value that fails the checks below, so a dialog that never opened could
        // not pass for a good one.
        bool readOnly = false, restorable = true;
        QString accessible, caption;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm13&>(*dlg);
            // The table has a row for each changed field, not for each edit; the two edits changed
            // one field each, hence 2.
            QCOMPARE(d.Table1->rowCount(), 2);
            for (int c = 0; c < d.Table1->columnCount(); ++c)
                headers << d.Table1->horizontalHeaderItem(c)->text();
            first = rowTexts(*d.Table1, 0);
            second = rowTexts(*d.Table1, 1);
            readOnly = d.Table1->editTriggers() == QAbstractItemView::NoEditTriggers;
            accessible = d.Table1->accessibleName();
            caption = d.Label1->text();
            QCOMPARE(d.Label1->accessibleName(), caption);
            restorable = d.Button1->isEnabled();
        });
        // Qt delivers a shortcut only to an active window, so the main window must be shown before
        // Ctrl+H is sent.
        QVERIFY(f.showMain());
        m.StringGrid1->setRow(1);
        QTest::keyClick(m.StringGrid1, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(f.prompts.calls().last().text, QStringLiteral("Form12"));
        QCOMPARE(headers, (QStringList{"Когда", "Кто / где", "Действие", "Поле", "Было", "Стало"}));
        const reg::HistoryAuthor me = reg::thisComputer();
        const QString who = me.user + QStringLiteral(" / ") + me.computer;
        QCOMPARE(first, (QStringList{"07.03.2025 14:06:09", who, "изменение", "Модель телефона",
                                     q(registerRow("1", "Иванов")[reg::PhoneModel]), "Siemens"}));
        QCOMPARE(second, (QStringList{"07.03.2025 14:05:09", who, "изменение", "Ф.И.О.", "Иванов", "Сидоров"}));
        QVERIFY(readOnly);
        QCOMPARE(caption, QStringLiteral("История записи №1"));
        QCOMPARE(accessible, caption);
        QVERIFY(!restorable); // the record is there
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(f.program->form13().parentWidget(), static_cast<QWidget*>(&m));
    }

    void deletedRecordComesBack_data() {
        QTest::addColumn<bool>("numberTaken");
        QTest::newRow("its own number") << false;
        QTest::newRow("number taken meanwhile") << true;
    }
    void deletedRecordComesBack() {
        QFETCH(bool, numberTaken);
        Register f({1, 2, 3});
        TForm1& m = f.main();
        f.remove(2);
        if (numberTaken) {
            // The intake then takes 2 and leaves the counter at 3. Number 3 is held as well, so
            // the restored record gets 4 and the counter ends at 5.
            m.NextReceiptNo = 2; // the counter set back: the next intake gets number 2
            f.takeIn();
        }
        QStringList listed;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm13&>(*dlg);
            QCOMPARE(d.Label1->text(), QStringLiteral("Удалённые записи"));
            QCOMPARE(d.Table1->rowCount(), 1);
            listed = rowTexts(*d.Table1, 0);
            // The record is restored while the dialog is still open, so the list must refresh in
            // place.
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            QCOMPARE(d.Table1->rowCount(), 0); // brought back, no longer listed
            QVERIFY(!d.Button1->isEnabled());
        });
        m.N23->trigger();
        // value() gives an empty string when nothing was listed, so a dialog that never opened
        // fails the comparison instead of crashing.
        QCOMPARE(listed.value(0), QStringLiteral("2"));
        QCOMPARE(listed.value(3), q(distinctRow(2)[reg::ClientName]));
        // Taken: 2 by the intake, 3 by the record that was there; the next free number is 4.
        const std::string number = numberTaken ? "4" : "2";
        // Two records remain after the deletion, or three with the intake, and the restored one
        // goes after them: row 3 or 4.
        const int row = numberTaken ? 4 : 3;
        QCOMPARE(m.RecordCount, row);
        // A record that returns under its own number leaves the counter at 20.
        QCOMPARE(m.NextReceiptNo, numberTaken ? 5 : 20);
        QCOMPARE(m.CurrentRow, row);
        Columns expected = distinctRow(2);
        // Apart from the number, each column must return exactly as it was deleted.
        expected[reg::ReceiptNo] = number;
        for (int c = 0; c < reg::kColumns; ++c)
            QCOMPARE(m.StringGrid1->cell(c, row), std::string_view(expected[size_t(c)]));
        QCOMPARE(f.prompts.messages(),
                 QStringList{numberTaken ? QStringLiteral("Запись №2 восстановлена в конце реестра под номером №4: "
                                                          "номер №2 занят другой записью.")
                                         : QStringLiteral("Запись №2 восстановлена в конце реестра.")});
        // In the file, and in the journal as a restoration naming the number it was deleted under.
        QCOMPARE(meaningful(f.readFile("base.dat")).right(reg::kRecordSize),
                 recordBytes(fieldsOf(expected), numberTaken ? 5 : 20));
        const auto restoral = changes(f.journal(), QString::fromStdString(number), reg::action::restoral);
        // The number's line is written even when nothing changed, as "2" to "2"; it ties the
        // restoration to the deletion it undoes.
        QCOMPARE(restoral.at(name(reg::ReceiptNo)),
                 std::make_pair(QStringLiteral("2"), QString::fromStdString(number)));
        QCOMPARE(restoral.at(name(reg::ClientName)), std::make_pair(QString(), q(distinctRow(2)[1])));
        // Record 2 counts as restored even when it came back as number 4.
        QVERIFY(reg::deletedRecords(f.path("orlakt.db")).empty());
    }

    void deletedRecordComesBackFromItsHistory() {
        // A journal written before this start, by hand: record 5 deleted on another day.
        Fixture f;
        // Register is not used here, because its constructor starts the program before the journal
        // could be put in place.
        f.writeFile("base.dat", fileOf({1}, 9));
        // UTF-8 with a byte order mark, one line per field: an intake has an empty "before", a
        // deletion an empty "after". Two fields in two actions give the 4 rows expected below.
        f.writeFile("history.csv",
                    QByteArray("\xEF\xBB\xBF") +
                        QStringLiteral("Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n"
                                       "2025-03-01T10:00:00+03:00;ivan;desk2;5;прием;№ квитанции;;5\n"
                                       "2025-03-01T10:00:00+03:00;ivan;desk2;5;прием;Ф.И.О.;;Орлов\n"
                                       "2025-03-02T11:00:00+03:00;ivan;desk2;5;удаление;№ квитанции;5;\n"
                                       "2025-03-02T11:00:00+03:00;ivan;desk2;5;удаление;Ф.И.О.;Орлов;\n")
                            .toUtf8());
        f.start();
        f.tick();
        TForm1& m = f.main();
        QStringList newest;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm13&>(*dlg);
            // Button2 switches this same dialog from the list of deleted records to the history of
            // one.
            QTest::mouseClick(d.Button2, Qt::LeftButton);
            QCOMPARE(d.Label1->text(), QStringLiteral("История записи №5"));
            QCOMPARE(d.Table1->rowCount(), 4);
            newest = rowTexts(*d.Table1, 0);
            QVERIFY(d.Button1->isEnabled());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // The restoration adds a line for each of the record's two fields: 4 + 2 = 6.
            QCOMPARE(d.Table1->rowCount(), 6); // its restoration heads its history now
            QCOMPARE(d.Table1->item(0, 2)->text(), QStringLiteral("восстановление"));
            QVERIFY(!d.Button1->isEnabled());
        });
        m.N23->trigger();
        QCOMPARE(newest.value(1), QStringLiteral("ivan / desk2"));
        QCOMPARE(newest.value(2), QStringLiteral("удаление"));
        // base.dat held only record 1, so the contents of row 2 can have come only from the
        // journal.
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 2), std::string_view("5"));
        QCOMPARE(m.StringGrid1->cell(reg::ClientName, 2), std::string_view(w("Орлов")));
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Запись №5 восстановлена в конце реестра.")});
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
