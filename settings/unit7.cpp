// Настройка квитанции
#include "settings/unit7.h"

#include "app/program.h"
#include "register/unit1.h"
#include "settings/fontfile.h"
#include "settings/textfile.h"
#include "toolkit/colors.h"
#include "toolkit/cp1251.h"
#include "toolkit/keyfilter.h"
#include "toolkit/memo.h"
#include "toolkit/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the receipt settings dialog and carries its contents to the main form. The constructor
// lays out the fields at fixed positions and connects the three buttons. Ок encodes the texts to
// Windows-1251, hands them to the main form's members and the receipt text file, and then calls
// Save(). Шрифт works apart from that: it changes the memo's font at once and calls Savef()
// without waiting for Ок.
QFont designedFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

// Nothing lays these labels out, so each takes its size from its text in the font it has at this
// moment; a later change of font needs another adjustSize().
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = named(new QLabel(text, parent), name, text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The fields differ only in their y. What is typed in them goes through cp1251::encode() on Ок,
// hence keepCp1251() on each one.
QLineEdit* edit(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* e = named(new QLineEdit(parent), name, caption);
    e->setGeometry(8, y, 430, 21);
    keepCp1251(e);
    return e;
}

// A push button in a QDialog is auto-default unless told otherwise, and Enter in a line edit could
// then press it, the font button included.
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* b = named(new QPushButton(text, parent), name, text);
    b->setGeometry(where);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TForm7::TForm7(Program& program) : Form(program, QStringLiteral("Form7"), QStringLiteral("Настройка квитанции")) {
    // Has to come before the labels are made, because label() measures their text in the font
    // inherited from the form.
    setFont(designedFont());
    setFixedSize(446, 578);

    Label4 = named(new QLabel(QStringLiteral("Введите свои данные. Они будут напечатаны в квитанции между строчкой "
                                             "\"Квитанция№\" и информацией о ремонте"),
                              this),
                   "Label4");
    // Wrapped text gets a fixed box instead of adjustSize(). The box ends at 4 + 30 = 34, just
    // above Label1 at 36, so a longer text needs the rows below moved.
    Label4->setWordWrap(true);
    Label4->setGeometry(8, 4, 382, 30);
    Label4->setAccessibleName(Label4->text());

    const QString firm = QStringLiteral("Название и адрес Вашей фирмы");
    const QString master = QStringLiteral("Ф.И.О. мастера");
    const QString contact = QStringLiteral("Контактная информация мастера");
    Label1 = label(this, "Label1", firm, 8, 36);
    Edit1 = edit(this, "Edit1", firm, 51);
    Label2 = label(this, "Label2", master, 8, 76);
    Edit2 = edit(this, "Edit2", master, 91);
    Label3 = label(this, "Label3", contact, 8, 116);
    Edit3 = edit(this, "Edit3", contact, 131);

    Label5 = label(this, "Label5", QStringLiteral("Дополнительная информация"), 8, 158);
    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(19);
    title.setBold(true);
    Label5->setFont(title);
    // label() measured the text at 11 pixels; without a second measurement the 19-pixel bold title
    // would be cut off.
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
    Label8->setGeometry(8, 184, 408, 84);
    Label8->setAccessibleName(Label8->text());

    const QString heading = QStringLiteral("Заголовок");
    Label6 = label(this, "Label6", heading, 8, 272);
    Edit4 = edit(this, "Edit4", heading, 287);

    const QString text = QStringLiteral("Текст");
    Label7 = label(this, "Label7", text, 8, 314);
    Memo1 = named(new Memo(this), "Memo1", text);
    Memo1->setGeometry(8, 329, 345, 185);
    Memo1->setFont(designedFont());
    Memo1->setFontColor(colors::toColor(colors::kWindowText));
    // A QFont carries neither a charset nor a colour, so both are kept with the memo separately.
    // The colour goes in here as the kWindowText constant itself, while setFontColor() takes the
    // QColor made from it.
    settings::keepFontExtras(*Memo1, settings::DefaultCharset, colors::kWindowText);

    // Lines up with the memo's right edge: 278 + 75 = 353 = 8 + 345.
    Button1 = button(this, "Button1", QStringLiteral("Шрифт"), QRect(278, 516, 75, 17));
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("Ок"), QRect(120, 544, 75, 25));
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("Отмена"), QRect(232, 544, 75, 25));

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
}

void TForm7::BitBtn1Click() {
    TForm1& main = program().form1();
    main.FirmInfo = cp1251::encode(Edit1->text());
    main.MasterName = cp1251::encode(Edit2->text());
    main.MasterContact = cp1251::encode(Edit3->text());
    // The lines are encoded without line ends, which textFileBytes() adds. storedReceiptText()
    // then drops the whole text when its first line is empty.
    std::vector<std::string> lines;
    for (const QString& line : Memo1->lines())
        lines.push_back(cp1251::encode(line));
    // A failed write ends the handler here: the heading is not taken and nothing is saved.
    settings::writeTextFile(program().dataPath(QStringLiteral("kvit.dat")), settings::storedReceiptText(lines));
    // Save() takes no arguments, so the heading, like the three texts above, must be in the main
    // form before the call.
    main.RecordBuffer.setField(reg::ReceiptHeaderField, cp1251::encode(Edit4->text()));
    main.Save();
    accept();
}

// The typed texts are dropped, since only BitBtn1Click() copies them out. A font confirmed earlier
// stays, as Button1Click() has already called Savef().
void TForm7::BitBtn2Click() {
    reject();
}

// Cancelling the font dialog returns early, leaving the memo as it was and Savef() uncalled.
void TForm7::Button1Click() {
    const std::optional<FontChoice> choice = prompts().font(this, FontChoice{Memo1->font(), Memo1->fontColor()});
    if (!choice)
        return;
    Memo1->setFont(choice->font);
    Memo1->setFontColor(choice->color);
    // The choice is made of a font and a colour only, so the charset comes from what the memo
    // already keeps, not from the dialog.
    settings::keepFontExtras(*Memo1, settings::keptCharset(*Memo1, settings::DefaultCharset),
                             colors::fromColor(choice->color));
    program().form1().Savef();
}
