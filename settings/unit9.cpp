// Настройка гарантийного талона
#include "settings/unit9.h"

#include "app/program.h"
#include "register/unit1.h"
#include "settings/fontfile.h"
#include "settings/textfile.h"
#include "toolkit/colors.h"
#include "toolkit/cp1251.h"
#include "toolkit/memo.h"
#include "toolkit/prompts.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Builds the warranty card dialog, a large memo with a font button, and passes its contents on. Ok
// encodes the memo's lines to Windows-1251 and writes them to the warranty text file; the font
// button changes the memo at once and calls the main form's Savef(), independently of Ok.
QFont designedFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* b = named(new QPushButton(text, parent), name, text);
    b->setGeometry(where);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TForm9::TForm9(Program& program)
    : Form(program, QStringLiteral("Form9"), QStringLiteral("Настройка гарантийного талона")) {
    // Set before Label1 is made, whose adjustSize() measures the caption in this inherited font.
    setFont(designedFont());
    setFixedSize(554, 616);

    const QString caption = QStringLiteral("Гарантийные обязательства");
    Label1 = named(new QLabel(caption, this), "Label1", caption);
    Label1->move(8, 8);
    Label1->adjustSize();
    Memo1 = named(new Memo(this), "Memo1", caption);
    Memo1->setGeometry(8, 24, 529, 537);
    Memo1->setFont(designedFont());
    Memo1->setFontColor(colors::toColor(colors::kWindowText));
    // Charset and colour are kept beside the font because a QFont holds neither.
    settings::keepFontExtras(*Memo1, settings::DefaultCharset, colors::kWindowText);

    Button1 = button(this, "Button1", QStringLiteral("Шрифт"), QRect(462, 563, 75, 17));
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("Ok"), QRect(176, 584, 75, 25));
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("Отмена"), QRect(296, 584, 75, 25));

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
}

void TForm9::BitBtn1Click() {
    std::vector<std::string> lines;
    for (const QString& line : Memo1->lines())
        lines.push_back(cp1251::encode(line));
    // The lines go out as they are: unlike the receipt's text, an empty first line does not drop
    // the rest.
    settings::writeTextFile(program().dataPath(QStringLiteral("garant.dat")), lines);
    accept();
}

void TForm9::BitBtn2Click() {
    reject();
}

void TForm9::Button1Click() {
    if (const std::optional<FontChoice> choice =
            prompts().font(this, FontChoice{Memo1->font(), Memo1->fontColor()})) {
        Memo1->setFont(choice->font);
        Memo1->setFontColor(choice->color);
        // The choice has no charset of its own, so the one kept with the memo is carried over.
        settings::keepFontExtras(*Memo1, settings::keptCharset(*Memo1, settings::DefaultCharset),
                                 colors::fromColor(choice->color));
    }
    // Runs after a cancelled dialog too; the memo's font is then unchanged.
    program().form1().Savef();
}
