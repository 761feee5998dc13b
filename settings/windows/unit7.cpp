// Настройка квитанции
#include "settings/windows/unit7.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "settings/textfile.h"
#include "toolkit/controls.h"
#include "toolkit/fontchoice.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds the receipt settings dialog and hands its contents to the main form. The constructor
// places the controls at fixed positions and fills in no stored values. Ок encodes the texts to
// Windows-1251, sets the main form's fields, writes the receipt text file, and only then takes the
// heading and calls Save(). The font button works at once and does not wait for Ок.
TForm7::TForm7(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form7"), QStringLiteral("Настройка квитанции")) {
    // Comes first because the labels made below are measured in the font they inherit from the
    // form.
    setFont(designedFont());
    setFixedSize(446, 578);

    Label4 = named(new QLabel(QStringLiteral("Введите свои данные. Они будут напечатаны в квитанции между строчкой "
                                             "\"Квитанция№\" и информацией о ремонте"),
                              this),
                   "Label4");
    // A wrapped label gets a fixed box. This one ends at 4 + 30 = 34, two pixels above Label1, so
    // a longer text means moving the rows below.
    Label4->setWordWrap(true);
    Label4->setGeometry(8, 4, 382, 30);
    Label4->setAccessibleName(Label4->text());

    const QString firm = QStringLiteral("Название и адрес Вашей фирмы");
    const QString master = QStringLiteral("Ф.И.О. мастера");
    const QString contact = QStringLiteral("Контактная информация мастера");
    Label1 = makeLabel(this, "Label1", firm, {8, 36});
    Edit1 = makeEdit(this, "Edit1", firm, {8, 51, 430, 21});
    Label2 = makeLabel(this, "Label2", master, {8, 76});
    Edit2 = makeEdit(this, "Edit2", master, {8, 91, 430, 21});
    Label3 = makeLabel(this, "Label3", contact, {8, 116});
    Edit3 = makeEdit(this, "Edit3", contact, {8, 131, 430, 21});

    Label5 = makeLabel(this, "Label5", QStringLiteral("Дополнительная информация"), {8, 158});
    Label5->setFont(pixelFont(QStringLiteral("Times New Roman"), 19, true));
    // The title's font changed after the label was made, so the size is taken again; the old one
    // would cut the larger text.
    Label5->adjustSize();

    Label8 = named(new QLabel(QStringLiteral(
                                  "Поле \"Заголовок\" будет распечатано (при условии его заполнения) под основным "
                                  "блоком квитанции по центру, жирным шрифтом. Поле \"Текст\" будет распечатано (при "
                                  "условии его заполнения, и независимо от поля \"Заголовок\") внизу квитанции. Вы "
                                  "можете для него выбрать любой шрифт, цвет, размер и свойства. "),
                              this),
                   "Label8");
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ends at 184 + 84 = 268, just above the heading's label at 272.
    Label8->setGeometry(8, 184, 408, 84);
    Label8->setAccessibleName(Label8->text());

    const QString heading = QStringLiteral("Заголовок");
    Label6 = makeLabel(this, "Label6", heading, {8, 272});
    Edit4 = makeEdit(this, "Edit4", heading, {8, 287, 430, 21});

    const QString text = QStringLiteral("Текст");
    Label7 = makeLabel(this, "Label7", text, {8, 314});
    Memo1 = named(new Memo(this), "Memo1", text);
    Memo1->setGeometry(8, 329, 345, 185);
    fonts::giveDesignedTextFont(*Memo1);

    // Shares the memo's right edge, 278 + 75 = 8 + 345 = 353, and sits two pixels below its bottom
    // at 514.
    Button1 = makeButton(this, "Button1", QStringLiteral("Шрифт"), {278, 516, 75, 17});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Ок"), {120, 544, 75, 25});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {232, 544, 75, 25});

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
}

void TForm7::BitBtn1Click() {
    TForm1& main = program().form1();
    // These three are set before the file is written, so the main form holds the new texts in
    // memory even when the write ends the handler.
    main.FirmInfo = cp1251::encode(Edit1->text());
    main.MasterName = cp1251::encode(Edit2->text());
    main.MasterContact = cp1251::encode(Edit3->text());
    // Each line is encoded without a line end; textFileBytes() adds CR LF to each when the file is
    // written.
    std::vector<std::string> lines;
    for (const QString& line : Memo1->lines())
        lines.push_back(cp1251::encode(line));
    // A failed write ends the handler here: the heading is not taken and nothing is saved.
    program().requireFolder();
    // storedReceiptText() gives no lines when the first is empty, and the file is then replaced by
    // an empty one. So lines "" and "x" store nothing, while "a", "" and "b" are all kept.
    orRaise(settings::writeTextFile(program().dataPath(settings::kReceiptTextFileName),
                                    settings::storedReceiptText(lines)));
    // Save() takes no arguments, so the heading must already be in the record buffer when it is
    // called.
    main.RecordBuffer.setField(reg::ReceiptHeaderField, cp1251::encode(Edit4->text()));
    main.Save();
    accept();
}

// Leaves the main form's texts alone, since only BitBtn1Click() copies them. A font confirmed
// before this stays, because Savef() has already been called for it.
void TForm7::BitBtn2Click() {
    reject();
}

// takeChosenFont() is given the memo itself along with the prompts, so no font or colour passes
// through this handler; its result only decides whether Savef() is called.
void TForm7::Button1Click() {
    // Unlike the other font buttons, this one writes the font file only for a confirmed font.
    if (fonts::takeChosenFont(prompts(), this, *Memo1, settings::DefaultCharset))
        program().form1().Savef();
}
