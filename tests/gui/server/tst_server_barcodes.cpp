// The barcode setting of a register on the server, through two desks' windows: the shop's, set at
// one desk, is on the server and printed at the other at once; each desk keeps its label's size
// in its own data folder.
#include "desk.h"
#include "pdfsupport.h"
#include "printing/codesettings.h"
#include "printing/windows/unit14.h"
#include "register/history.h"
#include "register/windows/unit1.h"
#include "server/serverregister.h"
#include "serverfixture.h"
#include "settings/windows/unit11.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

namespace {

bool oneRecord(const srv::ConnectionSettings& s) {
    QTemporaryDir dir;
    std::vector<std::string> c(reg::kColumns);
    c[reg::ReceiptNo] = "41";
    c[reg::ClientName] = w("Петров Пётр");
    c[reg::Readiness] = "-";
    const QByteArray file = recordBytes(fieldsOf(c, "", "", "", "", w("руб.")), 42);
    QFile f(dir.filePath("base.dat"));
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return false;
    f.close();
    srv::ServerRegister m(s, "mover");
    int moved = 0;
    return m.connect().has_value() && into(m.importRegisterFile(f.fileName()), moved) && moved == 1;
}

void setCodes(Desk& d, bool pageBarcode, int labelSize) {
    d.prompts.answerExec([=](QDialog* dialog) {
        auto* form = qobject_cast<TForm14*>(dialog);
        QVERIFY(form);
        form->CheckBox1->setChecked(pageBarcode);
        form->ComboBox1->setCurrentIndex(labelSize);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    });
    d.main().N25->trigger();
}

// The receipt of row 1 reprinted from the menu into a PDF; the barcodes read from its page.
QStringList printedCodes(Desk& d) {
    const QString pdf = d.path("receipt.pdf");
    QFile::remove(pdf);
    d.prompts.answerConfirm(true);
    d.prompts.answerPrint([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    d.main().N6->trigger();
    const QList<QStringList> pages = pdfBarcodes(pdf);
    return pages.size() == 1 ? pages.front() : QStringList{QStringLiteral("pages: %1").arg(pages.size())};
}

} // namespace

class TstServerBarcodes : public QObject {
    Q_OBJECT
private slots:
    void shopsSettingOnTheServerDesksOwnLabel() {
        if (!havePdfTools() || !haveBarcodeTools())
            QSKIP("pdftoppm or zbarimg (poppler-utils, zbar-tools) is missing: no page can be read back");
        TestDatabase db;
        SKIP_WITHOUT(db);
        QVERIFY(oneRecord(db.settings));
        Desk a(db.settings), b(db.settings);
        a.begin();
        b.begin();
        QCOMPARE(printedCodes(b), QStringList());

        setCodes(a, true, 1);
        QVERIFY(a.prompts.allAnswered());
        QVERIFY2(a.prompts.errors().isEmpty(), qPrintable(a.prompts.errors().join('\n')));
        Reader r(db.settings);
        QCOMPARE(r.rows("select id, page_barcode from orlakt_print_settings"), QStringList{"1|true"});
        // Printed at the other desk with no restart.
        QCOMPARE(printedCodes(b), QStringList{"CODE-128:41"});

        // The label's size is each desk's own.
        QCOMPARE(a.program->codeSettings().deskLabel().value_or(printing::DeskLabel{}).size,
                 (printing::LabelSize{62, 29}));
        QCOMPARE(b.program->codeSettings().deskLabel().value_or(printing::DeskLabel{{1, 1}, {}}).size,
                 (printing::LabelSize{58, 40}));
        // The shop's setting is not kept in the desk's folder.
        printing::FileCodeSettings folderOfA(a.dir.path());
        QCOMPARE(folderOfA.pageBarcode().value_or(true), false);

        setCodes(b, false, 0);
        QCOMPARE(r.rows("select page_barcode from orlakt_print_settings"), QStringList{"false"});
        QCOMPARE(printedCodes(a), QStringList());
    }

    // "Перенести base.dat на сервер" takes the shop's barcode setting along; "Сохранить копию как
    // base.dat..." puts it into the "orlakt.db" beside the copy.
    void movedInAndCopiedOut() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        Fixture f;
        std::vector<std::string> c(reg::kColumns);
        c[reg::ReceiptNo] = "7";
        f.writeFile("base.dat", recordBytes(fieldsOf(c), 8));
        f.start();
        f.tick();
        QVERIFY(f.program->codeSettings().setPageBarcode(true));
        QDir(f.dir.path()).mkdir("copy");
        TForm11& d = f.program->form11();
        f.prompts.answerExec([&](QDialog*) {
            d.Edit1->setText(db.settings.host);
            d.Edit2->setText("5432");
            d.Edit3->setText(db.settings.database);
            d.Edit4->setText(db.settings.user);
            f.prompts.answerConfirm(true);
            d.Button2->click();
            f.prompts.answerSaveFile(f.path("copy/base.dat"));
            d.Button3->click();
            d.BitBtn2->click();
        });
        f.main().N14->trigger();
        const QStringList told = f.prompts.messages();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[0].startsWith(QStringLiteral("Перенесено записей: 1.")), qPrintable(told[0]));
        QVERIFY2(told[1].startsWith(QStringLiteral("Записано записей: 1")), qPrintable(told[1]));
        Reader r(db.settings);
        QCOMPARE(r.rows("select page_barcode from orlakt_print_settings"), QStringList{"true"});
        QCOMPARE(printing::FileCodeSettings(f.path("copy")).pageBarcode().value_or(false), true);
        QVERIFY(QFile::exists(f.path("copy/" + QString(reg::kDatabaseFileName))));
    }
};

QTEST_MAIN(TstServerBarcodes)
#include "tst_server_barcodes.moc"
