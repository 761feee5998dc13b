// The register and a report's rows exported to a spreadsheet file from the real windows.
#include "core/cellstore.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit4.h"
#include "testsupport.h"
#include "toolkit/progresswindow.h"
#include "toolkit/prompts.h"
#include "toolkit/tableexport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using Columns = std::vector<std::string>;

Columns record(const char* no, const char* name, const char* issued, const char* cost, const char* price) {
    return {no,           w(name),       "8-029-1112233", "Nokia 3310", "490154203237518", "BL-5C", w("не вкл."),
            "01.03.2025", "150",         issued,          "OK",         w("ТА;АКБ"),       cost,    price,
            "+",          w("3 месяца"), w("замена")};
}

const char kHeader[] = "\xEF\xBB\xBF№ кв.;ФИО;№ тел;Модель телефона;IMEI;№ АКБ;Неисправность;Дата приема;Ор Цена;"
                       "Дата возврата;Гот.;Коплект;Себестоим;Цена;Кв;Гарантия;Выполненые работы\r\n";

// The line of a record as `record` builds it, laid out by hand.
QByteArray line(const char* no, const char* nameField, const char* issued, const char* cost, const char* price) {
    return QByteArray(no) + ";" + nameField +
           ";8-029-1112233;Nokia 3310;490154203237518;BL-5C;не вкл.;01.03.2025;150;" + issued + ";OK;\"ТА;АКБ\";" +
           cost + ";" + price + ";+;3 месяца;замена\r\n";
}

// Counts the paints of the widgets it watches that come while `now()` holds.
class PaintsWhile final : public QObject {
public:
    explicit PaintsWhile(std::function<bool()> now) : m_now(std::move(now)) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_now())
            ++count;
        return false;
    }

private:
    std::function<bool()> m_now;
};

struct Register : Fixture {
    explicit Register(const std::vector<Columns>& rows) {
        QByteArray bytes;
        for (const Columns& c : rows)
            bytes += recordBytes(fieldsOf(c), int(rows.size()) + 1);
        writeFile("base.dat", bytes);
        start();
        tick();
    }
    QString exportPath() const { return path("export.csv"); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    // The safe writer's temporary files left in the folder.
    QStringList temporaries() const {
        return QDir(dir.path()).entryList({QStringLiteral(".*.orlakt-*")}, QDir::Files | QDir::Hidden);
    }
    // Every export shows its progress window, however short.
    void progressAtOnce() { program->exportFolder().setProgressAfter(std::chrono::milliseconds(0)); }
};

// The register's export of `kind` ("csv" or "xlsx") from "Действия".
QAction* exportItem(TForm1& m, const QString& kind) {
    return kind == QLatin1String("csv") ? m.N17 : m.N18;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    // "Экспорт в таблицу..." under "Действия", first of the items after the menu's own, past a
    // separator, without a key of its own.
    void menuItem() {
        Register f({});
        TForm1& m = f.main();
        QCOMPARE(m.N17->text(), QStringLiteral("Экспорт в таблицу..."));
        QVERIFY(m.N17->shortcut().isEmpty());
        QVERIFY(m.N17->isEnabled());
        const QList<QAction*> items = m.N1->actions();
        QCOMPARE(items.indexOf(m.N17), items.indexOf(m.N10) + 2);
        QVERIFY(items[items.indexOf(m.N17) - 1]->isSeparator());
    }

    // The whole register in its order, the file dialog starting in the data folder.
    void wholeRegister() {
        Register f({record("1", "Иванов", "", "", ""), record("2", "=Петров", "05.03.2025", "40", "-120"),
                    record("3", "Сидоров; мл.", "", "", "")});
        f.prompts.answerSaveFile(f.exportPath());
        f.main().N17->trigger();
        QCOMPARE(f.prompts.suggestedPath(), f.path("Реестр.csv"));
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::SaveFile), QStringList{"Экспорт в таблицу"});
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 3"});
        QCOMPARE(f.readFile("export.csv"), QByteArray(kHeader) + line("1", "Иванов", "", "", "") +
                                               line("2", "'=Петров", "05.03.2025", "40", "'-120") +
                                               line("3", "\"Сидоров; мл.\"", "", "", ""));
        // The register itself is untouched.
        QCOMPARE(f.main().RecordCount, 3);
        QCOMPARE(f.files(), (QStringList{"base.dat", "export.csv"}));
    }

    void emptyRegisterGivesTheCaptions() {
        Register f({});
        f.prompts.answerSaveFile(f.exportPath());
        f.main().N17->trigger();
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 0"});
        QCOMPARE(f.readFile("export.csv"), QByteArray(kHeader));
    }

    void cancelledDialogWritesNothing() {
        Register f({record("1", "Иванов", "", "", "")});
        f.prompts.answerSaveFile(std::nullopt);
        f.main().N17->trigger();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(f.files(), QStringList{"base.dat"});
        QVERIFY(f.temporaries().isEmpty());
    }

    // A folder in the chosen file's place stops root as well: the plain box says so, and nothing is
    // left behind, the folder included.
    void unwritableTarget() {
        Register f({record("1", "Иванов", "", "", "")});
        QVERIFY(QDir(f.dir.path()).mkdir("export.csv"));
        f.prompts.answerSaveFile(f.exportPath());
        f.main().N17->trigger();
        const QStringList said = f.prompts.messages();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QStringLiteral("Таблица не записана: ")), qPrintable(said[0]));
        QVERIFY(f.prompts.errors().isEmpty());
        QVERIFY(QFileInfo(f.exportPath()).isDir());
        QCOMPARE(f.files(), (QStringList{"base.dat", "export.csv"}));
    }

    // The report's rows: those counted in the report on show, in register order; the button comes
    // with a shown report and goes with it.
    void reportRows() {
        Register f({record("1", "Иванов", "05.03.2025", "40", "120"), record("2", "Петров", "05.04.2025", "10", "20"),
                    record("3", "Сидоров", "", "", ""), record("4", "Козлов", "17.03.2025", "1", "2")});
        bool hiddenBefore = false, shownAfter = false;
        QString counted;
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            hiddenBefore = r.Button3->isHidden();
            r.ComboBox2->setEditText(QStringLiteral("03"));
            r.ComboBox3->setEditText(QStringLiteral("2025"));
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            counted = r.Label9->text();
            shownAfter = r.Button3->isVisible();
            QCOMPARE(r.Button3->text(), QStringLiteral("Экспорт в таблицу..."));
            QCOMPARE(r.Button3->accessibleName(), r.Button3->text());
            // A period chosen but not shown changes nothing: the rows are those of the report shown.
            r.ComboBox2->setEditText(QStringLiteral("04"));
            QTest::mouseClick(r.Button3, Qt::LeftButton);
        });
        f.prompts.answerSaveFile(f.exportPath());
        f.main().N16Click();
        QVERIFY(hiddenBefore);
        QVERIFY(shownAfter);
        QCOMPARE(counted, QStringLiteral("2 шт."));
        QCOMPARE(f.prompts.suggestedPath(), f.path("Отчет.csv"));
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 2"});
        QCOMPARE(f.readFile("export.csv"), QByteArray(kHeader) + line("1", "Иванов", "05.03.2025", "40", "120") +
                                               line("4", "Козлов", "17.03.2025", "1", "2"));
        // Opened again, the dialog shows no report and so no export.
        bool hiddenAgain = false;
        f.prompts.answerExec([&](QDialog* d) { hiddenAgain = static_cast<TForm4&>(*d).Button3->isHidden(); });
        f.main().N16Click();
        QVERIFY(hiddenAgain);
    }

    // "Экспорт в Excel (.xlsx)..." just under the CSV export: the whole register as a workbook, the
    // dialog offering "Реестр.xlsx" in the data folder.
    void workbookOfTheRegister() {
        Register f({record("1", "Иванов", "", "", ""), record("2", "=Петров", "05.03.2025", "40", "-120")});
        TForm1& m = f.main();
        QCOMPARE(m.N18->text(), QStringLiteral("Экспорт в Excel (.xlsx)..."));
        QVERIFY(m.N18->shortcut().isEmpty());
        const QList<QAction*> items = m.N1->actions();
        QCOMPARE(items.indexOf(m.N18), items.indexOf(m.N17) + 1);
        f.prompts.answerSaveFile(f.path("export.xlsx"));
        m.N18->trigger();
        QCOMPARE(f.prompts.suggestedPath(), f.path("Реестр.xlsx"));
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::SaveFile), QStringList{"Экспорт в Excel"});
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 2"});
        QVERIFY(f.readFile("export.xlsx").startsWith("PK\x03\x04"));
        QCOMPARE(f.files(), (QStringList{"base.dat", "export.xlsx"}));
    }

    // The report's workbook: the rows of the report on show, its button shown and hidden with the
    // CSV export's; a failure is told in the same plain box.
    void workbookOfAReport() {
        Register f(
            {record("1", "Иванов", "05.03.2025", "40", "120"), record("2", "Петров", "05.04.2025", "10", "20")});
        QDir(f.dir.path()).mkdir("taken.xlsx");
        bool hiddenBefore = false, shownAfter = false;
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            hiddenBefore = r.Button4->isHidden();
            r.ComboBox2->setEditText(QStringLiteral("03"));
            r.ComboBox3->setEditText(QStringLiteral("2025"));
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            shownAfter = r.Button4->isVisible();
            QCOMPARE(r.Button4->text(), QStringLiteral("Экспорт в Excel (.xlsx)..."));
            QCOMPARE(r.Button4->accessibleName(), r.Button4->text());
            QTest::mouseClick(r.Button4, Qt::LeftButton);
            QTest::mouseClick(r.Button4, Qt::LeftButton);
        });
        f.prompts.answerSaveFile(f.path("export.xlsx"));
        f.prompts.answerSaveFile(f.path("taken.xlsx"));
        f.main().N16Click();
        QVERIFY(hiddenBefore);
        QVERIFY(shownAfter);
        QCOMPARE(f.prompts.suggestedPath(), f.path("Отчет.xlsx"));
        const QStringList said = f.prompts.messages();
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QStringLiteral("Записано строк: 1"));
        QVERIFY2(said[1].startsWith(QStringLiteral("Таблица не записана: ")), qPrintable(said[1]));
        QVERIFY(f.readFile("export.xlsx").startsWith("PK"));
        QCOMPARE(f.files(), (QStringList{"base.dat", "export.xlsx", "taken.xlsx"}));
    }

    // The report's two new buttons share the free band with the CSV export, clear of every control.
    void newReportButtonsInFreeSpace() {
        Register f({});
        TForm4& r = f.program->form4();
        for (QPushButton* b : {r.Button4, r.Button5}) {
            QVERIFY(QRect(QPoint(), r.size()).contains(b->geometry()));
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            for (QWidget* w : r.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w != b)
                    QVERIFY2(!w->geometry().intersects(b->geometry()), qPrintable(w->objectName()));
        }
    }

    // The exports' file dialog opens in the user's documents folder, as the desktop names it
    // (XDG_DOCUMENTS_DIR in user-dirs.dirs), then in the folder of the last file written, from the
    // register and the report alike; a cancelled or failed export moves nothing, and a folder that
    // is gone is passed over.
    void dialogOpensInDocumentsThenWhereLastSaved() {
        QTemporaryDir places;
        const QString documents = places.filePath(QStringLiteral("Документы"));
        const QString elsewhere = places.filePath(QStringLiteral("Отчёты за март"));
        QVERIFY(QDir().mkpath(documents) && QDir().mkpath(elsewhere));
        const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
        {
            QFile f(userDirs);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
        }
        const auto removeUserDirs = qScopeGuard([&] { QFile::remove(userDirs); });
        Register f({record("1", "Иванов", "05.03.2025", "40", "120")});
        TForm1& m = f.main();
        QStringList suggested;
        auto exportAs = [&](QAction* item, const std::optional<QString>& answer) {
            f.prompts.answerSaveFile(answer);
            item->trigger();
            suggested << f.prompts.suggestedPath();
        };
        exportAs(m.N18, std::nullopt);                                             // cancelled
        exportAs(m.N17, places.filePath(QStringLiteral("нет такой папки/р.csv"))); // fails
        exportAs(m.N18, elsewhere + QStringLiteral("/реестр.xlsx"));
        exportAs(m.N17, elsewhere + QStringLiteral("/реестр.csv"));
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            r.ComboBox2->setEditText(QStringLiteral("03"));
            r.ComboBox3->setEditText(QStringLiteral("2025"));
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            QTest::mouseClick(r.Button3, Qt::LeftButton);
        });
        f.prompts.answerSaveFile(elsewhere + QStringLiteral("/отчёт.csv"));
        m.N16Click();
        suggested << f.prompts.suggestedPath();
        QVERIFY(QDir(elsewhere).removeRecursively());
        exportAs(m.N18, std::nullopt);
        QCOMPARE(suggested,
                 (QStringList{documents + QStringLiteral("/Реестр.xlsx"), documents + QStringLiteral("/Реестр.csv"),
                              documents + QStringLiteral("/Реестр.xlsx"), elsewhere + QStringLiteral("/Реестр.csv"),
                              elsewhere + QStringLiteral("/Отчет.csv"), documents + QStringLiteral("/Реестр.xlsx")}));
        QCOMPARE(f.prompts.messages().size(), 4); // one failure, three written
        QVERIFY(f.prompts.messages()[0].startsWith(QStringLiteral("Таблица не записана: ")));
    }

    // The real save dialog: its caption, a save dialog starting at the suggestion, ".csv" added to a
    // name typed without it, and nothing for "Cancel".
    void realSaveDialog() {
        QTemporaryDir dir;
        QtPrompts real;
        QString caption;
        bool saving = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            caption = d->windowTitle();
            saving = d->acceptMode() == QFileDialog::AcceptSave;
            d->selectFile(dir.filePath(QStringLiteral("Март")));
            static_cast<QDialog*>(d)->accept(); // the dialog's own accept, as its Save button does
        });
        const QString suggested = dir.filePath(QStringLiteral("Реестр.csv"));
        const QString filter = QStringLiteral("Таблица CSV (*.csv)");
        QCOMPARE(real.saveFile(nullptr, QStringLiteral("Экспорт в таблицу"), suggested, filter),
                 std::optional<QString>(dir.filePath(QStringLiteral("Март.csv"))));
        QCOMPARE(caption, QStringLiteral("Экспорт в таблицу"));
        QVERIFY(saving);
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        QCOMPARE(real.saveFile(nullptr, QStringLiteral("Экспорт в таблицу"), suggested, filter), std::nullopt);
    }

    // An export that takes more than a moment shows its progress window over the main window: the
    // export's caption, what is written where, the bar, "Остановить"; once the file is written the
    // window closes itself.
    void progressWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("CSV") << "csv"
                             << "Экспорт в таблицу";
        QTest::newRow("workbook") << "xlsx"
                                  << "Экспорт в Excel";
    }
    void progressWindow() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        Register f({record("1", "Иванов", "", "", ""), record("2", "Петров", "05.03.2025", "40", "120")});
        f.progressAtOnce();
        bool shown = false, closedItself = false;
        f.prompts.answerSaveFile(f.path("export." + kind));
        f.prompts.answerExec([&](QDialog* d) {
            auto* window = qobject_cast<ProgressWindow*>(d);
            QVERIFY(window);
            // Modal, so the main window takes no input and the server's notices, which wait while a
            // modal window is up, change no cell under the export.
            shown = window->isVisible() && window->isModal() && QApplication::activeModalWidget() == window &&
                    window->parentWidget() == &f.main();
            QCOMPARE(window->windowTitle(), caption);
            QCOMPARE(window->accessibleName(), caption);
            QCOMPARE(window->Label1->text(), QStringLiteral("Таблица записывается в файл «export.%1».").arg(kind));
            QCOMPARE(window->Button1->text(), QStringLiteral("Остановить"));
            QCOMPARE(window->Button1->accessibleName(), QStringLiteral("Остановить"));
            QVERIFY(window->Button1->isEnabled());
            QTRY_VERIFY(!window->isVisible());
            closedItself = window->result() == QDialog::Accepted;
            QCOMPARE(window->ProgressBar1->value(), window->ProgressBar1->maximum());
        });
        exportItem(f.main(), kind)->trigger();
        QVERIFY(shown);
        QVERIFY(closedItself);
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 2"});
        QCOMPARE(f.files(), (QStringList{"base.dat", "export." + kind}));
        QVERIFY(f.temporaries().isEmpty());
    }

    // While a large register is written, the progress window and the main window behind it paint
    // (the file not yet in place), and the bar moves on.
    void windowsPaintWhileItWrites() {
        constexpr int kRecords = 100000;
        Register f({});
        TForm1& m = f.main();
        CellStore& cells = m.StringGrid1->cells();
        for (int r = 1; r <= kRecords; ++r) {
            const Columns c = record(std::to_string(r).c_str(), "Иванов", "05.03.2025", "40", "120");
            std::string_view row[reg::kColumns];
            for (int col = 0; col < reg::kColumns; ++col)
                row[col] = c[size_t(col)];
            cells.setRow(r, row);
        }
        m.RecordCount = kRecords;
        m.rc();
        m.StringGrid1->cellsReset();
        f.progressAtOnce();
        QVERIFY(f.showMain());
        const QString target = f.path("export.xlsx");
        PaintsWhile windowPaints([&] { return !QFile::exists(target); });
        PaintsWhile mainPaints([&] { return !QFile::exists(target); });
        int barMoved = 0;
        f.prompts.answerSaveFile(target);
        f.prompts.answerExec([&](QDialog* d) {
            auto* window = static_cast<ProgressWindow*>(d);
            window->installEventFilter(&windowPaints);
            m.StringGrid1->viewport()->installEventFilter(&mainPaints);
            window->update();
            m.StringGrid1->viewport()->update();
            int last = window->ProgressBar1->value();
            QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                         if (window->ProgressBar1->value() != last)
                                             ++barMoved;
                                         last = window->ProgressBar1->value();
                                         return !window->isVisible();
                                     }()),
                                     60000);
        });
        m.N18->trigger();
        QVERIFY2(windowPaints.count > 0 && mainPaints.count > 0,
                 qPrintable(QStringLiteral("%1 %2").arg(windowPaints.count).arg(mainPaints.count)));
        QVERIFY(barMoved > 0);
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Записано строк: %1").arg(kRecords)});
    }

    // "Остановить", or Esc, while the file is written: no file is left, an older one stays as it
    // was, nothing is said, and the next export opens where the last one went before.
    void stop_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<bool>("escape");
        for (const char* kind : {"csv", "xlsx"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, new file").arg(kind))) << kind << false << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, old file").arg(kind))) << kind << true << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, old file, Esc").arg(kind))) << kind << true << true;
        }
    }
    void stop() {
        QFETCH(QString, kind);
        QFETCH(bool, oldFile);
        QFETCH(bool, escape);
        Register f({record("1", "Иванов", "", "", ""), record("2", "Петров", "05.03.2025", "40", "120")});
        f.progressAtOnce();
        const QString name = "export." + kind;
        if (oldFile)
            f.writeFile(name, "old export");
        bool stopping = false;
        f.prompts.answerSaveFile(f.path(name));
        f.prompts.answerExec([&](QDialog* d) {
            auto* window = qobject_cast<ProgressWindow*>(d);
            QVERIFY(window);
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                QTest::mouseClick(window->Button1, Qt::LeftButton);
            stopping = !window->Button1->isEnabled() &&
                       window->Label1->text() == QStringLiteral("Останавливается...");
        });
        exportItem(f.main(), kind)->trigger();
        QVERIFY(stopping);
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        if (oldFile) {
            QCOMPARE(f.readFile(name), QByteArray("old export"));
            QCOMPARE(f.files(), (QStringList{"base.dat", name}));
        } else {
            QCOMPARE(f.files(), QStringList{"base.dat"});
        }
        QVERIFY(f.temporaries().isEmpty());
        // Nothing was saved: the next dialog still offers the documents folder's (here the data folder).
        f.prompts.answerSaveFile(std::nullopt);
        exportItem(f.main(), kind)->trigger();
        QCOMPARE(f.prompts.suggestedPath(), f.path(kind == QLatin1String("csv") ? "Реестр.csv" : "Реестр.xlsx"));
    }

    // The report's export shows its window over the report, and stops alike.
    void reportExportStops() {
        Register f({record("1", "Иванов", "05.03.2025", "40", "120")});
        f.progressAtOnce();
        QWidget* over = nullptr;
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            r.ComboBox2->setEditText(QStringLiteral("03"));
            r.ComboBox3->setEditText(QStringLiteral("2025"));
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            QTest::mouseClick(r.Button4, Qt::LeftButton);
        });
        f.prompts.answerSaveFile(f.path("report.xlsx"));
        f.prompts.answerExec([&](QDialog* d) {
            over = d->parentWidget();
            QTest::mouseClick(static_cast<ProgressWindow*>(d)->Button1, Qt::LeftButton);
        });
        f.main().N16Click();
        QCOMPARE(over, static_cast<QWidget*>(&f.program->form4()));
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(f.files(), QStringList{"base.dat"});
        QVERIFY(f.temporaries().isEmpty());
    }

    // The workbook written from the main window reads back as written, under the users' locale as
    // under C (the suite runs it under both): amounts typed with a blank and a comma are numbers,
    // dates are dates, the rest text.
    void workbookReadsBack() {
        Register f({record("1", "Иванов", "05.03.2025", "1 500,50", "2500.75")});
        f.prompts.answerSaveFile(f.path("export.xlsx"));
        f.main().N18->trigger();
        QCOMPARE(f.prompts.messages(), QStringList{"Записано строк: 1"});
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORLAKT_READ_XLSX), f.path("export.xlsx")});
        QVERIFY(python.waitForFinished(60000));
        if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        QCOMPARE(python.exitCode(), 0);
        std::map<std::pair<int, int>, QJsonArray> cells;
        for (const auto& c :
             QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("cells").toArray())
            cells[{c.toArray()[0].toInt(), c.toArray()[1].toInt()}] = c.toArray();
        const auto is = [&](int column, const char* type, const QJsonValue& value) {
            const QJsonArray& c = cells[{2, column}];
            return c.size() > 3 && c[2].toString() == QLatin1String(type) && c[3] == value;
        };
        QVERIFY(is(1, "n", 1));
        QVERIFY(is(2, "s", QStringLiteral("Иванов")));
        QVERIFY(is(8, "d", QStringLiteral("2025-03-01")));
        QVERIFY(is(10, "d", QStringLiteral("2025-03-05")));
        QVERIFY(is(13, "n", 1500.5));
        QVERIFY(is(14, "n", 2500.75));
        QVERIFY(is(12, "s", QStringLiteral("ТА;АКБ")));
        const QJsonArray caption = cells[{1, 1}];
        QCOMPARE(caption[3].toString(), QStringLiteral("№ кв."));
    }

    // The button lies in the dialog's free space: inside the window, clear of every other control.
    void reportButtonInFreeSpace() {
        Register f({});
        TForm4& r = f.program->form4();
        const QRect b = r.Button3->geometry();
        QVERIFY(QRect(QPoint(), r.size()).contains(b));
        for (QWidget* w : r.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != r.Button3)
                QVERIFY2(!w->geometry().intersects(b), qPrintable(w->objectName()));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
