// Makes the documentation's pictures: starts the program on a small register in a folder of its own,
// grabs the main window, the intake dialog and the question "Печать" asks first (in the program's
// real confirmation box), prints one receipt to a PDF through the real print code, and grabs the
// report's chart of a year. Usage: orlakt_screenshots OUTPUT_FOLDER (main.png, intake.png,
// confirm.png, chart.png and receipt.pdf land there). tools/screenshots.sh runs it on the offscreen platform and turns the PDF into a picture.
#include "app/program.h"
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit12.h"
#include "scriptedprompts.h"
#include "settings/textfile.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// A fixed day, so that the pictures change only when the program does.
const QDateTime kNow(QDate(2026, 12, 22), QTime(10, 30, 0));

struct Row {
    const char* columns[reg::kColumns];
};

// Phones in every state the grid colours: in repair, ready, returned without repair, handed back.
const Row kRows[] = {
    {{"1", "Иванов Иван Иванович", "89031234567", "Nokia 3310", "350123456789012", "BL-5C", "не включается",
      "14.12.2026", "1500", "18.12.2026", "OK", "ТА;АКБ;Зар", "400", "1500", "+", "3 месяца",
      "замена кнопки питания"}},
    {{"2", "Петрова Анна Сергеевна", "89167654321", "Samsung SGH-E250", "356938035643809", "AB483640", "разбит экран",
      "17.12.2026", "6500", "", "OK", "ТА", "3900", "6500", "+", "", "замена дисплея"}},
    {{"3", "Сидоров Петр", "89261112233", "Siemens C65", "353987104567891", "", "не заряжается", "19.12.2026", "2500",
      "", "-", "ТА;Зар", "", "", "+", "", ""}},
    {{"4", "Козлова Мария", "89035556677", "Motorola RAZR V3", "861234045678123", "BR50", "попала вода", "20.12.2026",
      "3000", "", "X", "ТА;АКБ", "", "", "+", "", "ремонту не подлежит"}},
    {{"5", "Морозов Алексей", "89157778899", "SonyEricsson K750i", "358123097654321", "", "нет звука", "21.12.2026",
      "1200", "", "-", "ТА", "", "", "+", "", ""}},
    {{"6", "Волков Дмитрий", "89094443322", "LG KG800", "867530045612378", "LGIP-470N", "не работает микрофон",
      "22.12.2026", "1800", "", "-", "ТА;АКБ;Зар", "", "", "-", "", ""}},
};

std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

// Lets the timers and the paint events of the shown windows run.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool save(QWidget& window, const QString& file) {
    if (window.grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// The scripted answers, but for the confirmations while `real` is set: those are the program's own
// box, grabbed into `shot` once it is on screen and then cancelled.
class ShotPrompts final : public Prompts {
public:
    explicit ShotPrompts(ScriptedPrompts& scripted) : m_scripted(scripted) {}
    bool real = false;
    QString shot;
    bool shotSaved = false;

    void message(QWidget* parent, const QString& text) override { m_scripted.message(parent, text); }
    bool confirm(QWidget* parent, const QString& text) override {
        if (!real)
            return m_scripted.confirm(parent, text);
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            settle();
            shotSaved = save(*box, shot);
            box->reject();
        });
        return QtPrompts().confirm(parent, text);
    }
    void error(QWidget* parent, const QString& text) override { m_scripted.error(parent, text); }
    bool print(QWidget* parent, QPrinter& printer) override { return m_scripted.print(parent, printer); }
    std::optional<FontChoice> font(QWidget* parent, const FontChoice& initial) override {
        return m_scripted.font(parent, initial);
    }
    std::optional<QColor> color(QWidget* parent, const QColor& initial) override {
        return m_scripted.color(parent, initial);
    }
    int exec(QDialog* dialog) override { return m_scripted.exec(dialog); }
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter) override {
        return m_scripted.saveFile(parent, caption, suggested, filter);
    }

private:
    ScriptedPrompts& m_scripted;
};

// The register and the settings, written by the program itself as its dialogs would.
void prepare(const QString& dataDir) {
    ScriptedPrompts prompts; // the first start says that there is no register yet
    Program program(dataDir, prompts, [] { return kNow; });
    TForm1& main = program.form1();
    int row = 0;
    for (const Row& r : kRows) {
        ++row;
        for (int c = 0; c < reg::kColumns; ++c)
            main.StringGrid1->setCell(c, row, w(r.columns[c]));
    }
    main.RecordCount = row;
    main.NextReceiptNo = row + 1;
    main.FirmInfo = w("ООО «Мобильный сервис»");
    main.MasterName = w("Орлов А.Н.");
    main.MasterContact = w("+7 495 123-45-67");
    main.RecordBuffer.setField(reg::ReceiptHeaderField, w("Квитанция о приеме телефона в ремонт"));
    program.form10().Edit1->setText(QStringLiteral("руб."));
    main.rc();
    main.Save();
    if (!settings::writeTextFile(program.dataPath(QStringLiteral("kvit.dat")),
                                 {w("Срок ремонта - до 14 дней."), w("Телефон выдается по предъявлении квитанции.")}))
        qFatal("kvit.dat could not be written");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlakt"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir data;
    if (!data.isValid() || !out.exists()) {
        std::fprintf(stderr, "no output folder or no temporary folder\n");
        return 1;
    }
    prepare(data.path());

    // A second start reads what the first one wrote, as on the workshop's next morning.
    ScriptedPrompts prompts;
    ShotPrompts asked(prompts);
    Program program(data.path(), asked, [] { return kNow; });
    TForm1& main = program.form1();
    main.show();
    main.Timer1Timer();
    settle();
    // The last phone taken in is the current row; the others show their status colours.
    main.StringGrid1->setRow(6);
    main.StringGrid1->setFocus();
    settle();
    bool ok = save(main, out.filePath(QStringLiteral("main.png")));

    // The intake dialog with a phone half typed in, grabbed while it is open.
    prompts.answerExec([&](QDialog* d) {
        TForm2& intake = program.form2();
        intake.Edit1->setText(QStringLiteral("Лебедев Олег Викторович"));
        intake.Edit2->setText(QStringLiteral("89998887766"));
        intake.ComboBox1->setCurrentIndex(intake.ComboBox1->findText(QStringLiteral("Nokia")));
        intake.Edit4->setText(QStringLiteral("6300"));
        intake.Edit5->setText(QStringLiteral("357123098765430"));
        intake.CheckBox1->setChecked(true);
        intake.CheckBox2->setChecked(true);
        intake.Edit8->setFocus();
        settle();
        ok = save(*d, out.filePath(QStringLiteral("intake.png"))) && ok;
    });
    main.BitBtn2Click();

    // "Печать" asks first, in the program's own box; cancelled, it prints nothing.
    main.CurrentRow = 2;
    asked.real = true;
    asked.shot = out.filePath(QStringLiteral("confirm.png"));
    main.N6Click();
    asked.real = false;
    if (!asked.shotSaved) {
        std::fprintf(stderr, "the question of \"Печать\" was not grabbed\n");
        ok = false;
    }

    // The receipt of the second phone, printed to a PDF through the main window's reprint.
    const QString pdf = out.filePath(QStringLiteral("receipt.pdf"));
    main.CurrentRow = 2;
    prompts.answerConfirm(true);
    prompts.answerPrint([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    main.N6Click();
    if (!prompts.messages().isEmpty() || !prompts.unanswered().isEmpty() || !QFile::exists(pdf)) {
        std::fprintf(stderr, "the receipt was not printed: %s\n",
                     qPrintable((prompts.messages() + prompts.unanswered()).join(QStringLiteral("; "))));
        ok = false;
    }

    // The year's chart, over a year of handed-back phones added to the grid (not saved): a few a
    // month, more before the holidays.
    int row = main.RecordCount;
    for (int month = 1; month <= 12; ++month) {
        const int phones = 3 + (month * 7) % 5 + (month >= 11 ? 4 : 0);
        for (int i = 0; i < phones; ++i) {
            ++row;
            const QString date = QStringLiteral("%1.%2.2026")
                                     .arg(3 + i * 2, 2, 10, QLatin1Char('0'))
                                     .arg(month, 2, 10, QLatin1Char('0'));
            main.StringGrid1->setCell(reg::ReceiptNo, row, std::to_string(row));
            main.StringGrid1->setCell(reg::DateIssued, row, date.toStdString());
            main.StringGrid1->setCell(reg::RepairCost, row, std::to_string(300 + (i * 130 + month * 70) % 900));
            main.StringGrid1->setCell(reg::PriceCharged, row, std::to_string(1200 + (i * 370 + month * 150) % 2400));
        }
    }
    main.RecordCount = row;
    prompts.answerExec([&](QDialog* d) {
        settle();
        ok = save(*d, out.filePath(QStringLiteral("chart.png"))) && ok;
    });
    program.form12().setYear(QStringLiteral("2026"));
    program.form12().showModal();
    return ok ? 0 : 1;
}
