// Настройка акта приёма
#include "settings/windows/unit16.h"

#include "app/program.h"
#include "register/evidencestore.h"
#include "toolkit/accessibles.h"
#include "toolkit/controls.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"
#include "toolkit/prompts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Edits the settings of the intake act: the marks, two texts of terms, and where the act and the
// hand-back signature are printed. The owner calls load to fill the controls, since the
// constructor leaves them without stored values; BitBtn1Click collects them again through settings
// and stores them. Both place lists come from this helper, and their item index is the numeric
// value of evidence::Place, which load and settings convert by a plain cast, so the items and the
// enum must change together.
QComboBox* placeList(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                     const QString& after, const QString& below) {
    auto* c = named(new QComboBox(parent), name, caption);
    c->setGeometry(geometry);
    // In the order of evidence::Place.
    c->addItems({QStringLiteral("не печатать"), after, below});
    readAsList(c);
    return c;
}

// Trims only at the end, after keptText has run, so a line it leaves blank counts as empty too. An
// empty line between two paragraphs stays as spacing: "a", "", "b", "", " " becomes "a", "", "b".
QStringList keptLines(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        out << evidence::keptText(l);
    // Trailing empty lines print nothing.
    while (!out.isEmpty() && out.back().trimmed().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

TForm16::TForm16(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form16"), QStringLiteral("Настройка акта приёма")) {
    setFont(designedFont());
    setFixedSize(454, 561);
    const QString marks = QStringLiteral("Отметки состояния (по одной в строке)");
    Label1 = makeLabel(this, "Label1", marks, {8, 8});
    Memo1 = named(new Memo(this), "Memo1", marks);
    Memo1->setGeometry(8, 24, 437, 105);
    const QString terms = QStringLiteral("Условия приёма (над подписью клиента)");
    Label2 = makeLabel(this, "Label2", terms, {8, 136});
    Memo2 = named(new Memo(this), "Memo2", terms);
    Memo2->setGeometry(8, 152, 437, 129);
    const QString act = QStringLiteral("Акт приёма");
    Label3 = makeLabel(this, "Label3", act, {8, 292});
    ComboBox1 = placeList(this, "ComboBox1", act, {160, 288, 285, 21},
                          QStringLiteral("отдельным листом после квитанции"), QStringLiteral("под квитанцией"));
    const QString handBackTerms = QStringLiteral("Текст над подписью при выдаче");
    Label4 = makeLabel(this, "Label4", handBackTerms, {8, 320});
    Memo3 = named(new Memo(this), "Memo3", handBackTerms);
    Memo3->setGeometry(8, 336, 437, 129);
    const QString handBack = QStringLiteral("Подпись при выдаче");
    Label5 = makeLabel(this, "Label5", handBack, {8, 476});
    ComboBox2 = placeList(this, "ComboBox2", handBack, {160, 472, 285, 21},
                          QStringLiteral("отдельным листом после талона"), QStringLiteral("под гарантийным талоном"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Ок"), {136, 520, 75, 25});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {240, 520, 75, 25});

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

// Only sets the controls; nothing is stored until BitBtn1Click.
void TForm16::load(const evidence::ActSettings& s) {
    Memo1->setLines(s.marks);
    Memo2->setLines(s.terms);
    Memo3->setLines(s.handBackTerms);
    ComboBox1->setCurrentIndex(int(s.act));
    ComboBox2->setCurrentIndex(int(s.handBack));
}

evidence::ActSettings TForm16::settings() const {
    evidence::ActSettings s;
    // The marks have their own conversion, as they are a list of choices; the two terms are
    // running text and go through keptLines.
    s.marks = evidence::marksOfLines(Memo1->lines());
    s.terms = keptLines(Memo2->lines());
    s.handBackTerms = keptLines(Memo3->lines());
    // Relies on the item order set in placeList: index 0 is "не печатать", 1 the separate sheet, 2
    // below the other print.
    s.act = evidence::Place(ComboBox1->currentIndex());
    s.handBack = evidence::Place(ComboBox2->currentIndex());
    return s;
}

// The folder is required before anything is stored, and accept() follows the store, so the dialog
// does not report success ahead of it.
void TForm16::BitBtn1Click() {
    program().requireFolder();
    orRaise(program().evidence().keepActSettings(settings()));
    accept();
}

// Leaves the stored settings as they were, since the edits live only in the controls.
void TForm16::BitBtn2Click() {
    reject();
}
