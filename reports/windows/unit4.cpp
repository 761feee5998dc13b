// Отчеты
#include "reports/windows/unit4.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "register/columns.h"
#include "register/windows/unit1.h"
#include "reports/report.h"
#include "reports/windows/unit12.h"
#include "toolkit/controls.h"
#include "toolkit/keyfilter.h"
#include "toolkit/tableexport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// A value label of the result area: room to the window's right edge, its text on the line of its
// caption, and shown as it is, since the currency is the user's own text.
QLabel* valueLabel(QWidget* parent, const char* name, const QRect& where) {
    auto* l = makeLabel(parent, name, {}, where.topLeft());
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->resize(where.size());
    return l;
}

// What the user types stays as typed: the report reads the text the list shows.
QComboBox* list(QWidget* parent, const char* name, const QString& caption, const QRect& where) {
    return makeEditableList(parent, name, caption, where, TypedText::StaysTyped);
}

// Both ends are included and single digits get a leading zero, so twoDigits(1, 12) gives "01" to
// "12". A `from` above `to` gives an empty list.
QStringList twoDigits(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i)
        items << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return items;
}

} // namespace

// Builds the widgets first, then hides the result area, connects the buttons and calls FormCreate
// last, because that one fills combo boxes which must exist by then.
TForm4::TForm4(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form4"), QStringLiteral("Отчеты")) {
    setFont(designedFont());
    // The inner area comes to 664 x 239. The value labels start at x = 312 and are 352 wide, so
    // they end exactly at 664; a change to the window's width has to be carried over to them.
    setFixedSize(672 - 8, 266 - 27); // a window of 672 x 266 with its frame and caption

    Label14 = makeLabel(this, "Label14", QStringLiteral("Показать отчет за"), {8, 12});
    Label14->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13, true));
    // The size is taken again after the font has changed, so that the caption fits its new
    // letters.
    Label14->adjustSize();
    const QString day = QStringLiteral("День"), month = QStringLiteral("Месяц"), year = QStringLiteral("год");
    Label1 = makeLabel(this, "Label1", day, {152, 13});
    ComboBox1 = list(this, "ComboBox1", day, QRect(182, 9, 41, 21));
    Label2 = makeLabel(this, "Label2", month, {236, 13});
    ComboBox2 = list(this, "ComboBox2", month, QRect(274, 9, 41, 21));
    Label3 = makeLabel(this, "Label3", year, {328, 13});
    ComboBox3 = list(this, "ComboBox3", year, QRect(352, 9, 57, 21));
    Button1 = makeButton(this, "Button1", QStringLiteral("Показать"), QRect(432, 7, 89, 25));
    Button2 = makeButton(this, "Button2", QStringLiteral("Отмена"), QRect(536, 7, 89, 25));

    Label4 = makeLabel(this, "Label4", QStringLiteral("Телефонов отремонтировано:"), {16, 56});
    Label9 = valueLabel(this, "Label9", QRect(312, 56, 352, 17));
    Label5 = makeLabel(this, "Label5", QStringLiteral("Себестоимость всех ремонтов"), {16, 84});
    Label10 = valueLabel(this, "Label10", QRect(312, 84, 352, 17));
    Label8 = makeLabel(this, "Label8", QStringLiteral("С клиентов взято:"), {16, 112});
    Label11 = valueLabel(this, "Label11", QRect(312, 112, 352, 17));
    Label6 = makeLabel(this, "Label6", QStringLiteral("Средний зароботок с одного телефона"), {16, 140});
    Label12 = valueLabel(this, "Label12", QRect(312, 140, 352, 17));
    Label7 = makeLabel(this, "Label7", QStringLiteral("ИТОГО заработано:"), {8, 184});
    Label7->setFont(pixelFont(QStringLiteral("Times New Roman"), 32, true));
    Label7->adjustSize();
    Label13 = valueLabel(this, "Label13", QRect(312, 184, 352, 40));
    Label13->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 32, true));
    // Only the text colour is changed, on a copy of the label's own palette, so its other colours
    // stay as they were.
    QPalette red = Label13->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label13->setPalette(red);
    // A screen reader reads each value as it is shown, its caption as the label of it.
    for (auto [value, caption] : {std::pair{Label9, Label4}, std::pair{Label10, Label5}, std::pair{Label11, Label8},
                                  std::pair{Label12, Label6}, std::pair{Label13, Label7}})
        showsValue(value, caption->text(), caption);
    // Between the average and the total, in line with "Отмена": the one free band of the result area.
    Button3 = makeButton(this, "Button3", QStringLiteral("Экспорт в таблицу..."), QRect(480, 158, 145, 25));
    // The same band holds, to the left, the workbook export and the year's chart.
    Button4 = makeButton(this, "Button4", QStringLiteral("Экспорт в Excel (.xlsx)..."), QRect(312, 158, 160, 25));
    Button5 = makeButton(this, "Button5", QStringLiteral("График за год..."), QRect(192, 158, 112, 25));
    // m_shown is still empty, so this hides the labels and both export buttons. Button5 is not
    // among them and stays in view.
    setResultsVisible(false);

    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(Button3, &QPushButton::clicked, [this] { Button3Click(); });
    on(Button4, &QPushButton::clicked, [this] { Button4Click(); });
    on(Button5, &QPushButton::clicked, [this] { Button5Click(); });
    FormCreate();
}

// The "--" entry stands first in the day list but last in the month list, so an index means
// different things in the two. Button1Click reads the texts, not the indexes.
void TForm4::FormCreate() {
    ComboBox1->addItem(QStringLiteral("--"));
    ComboBox1->addItems(twoDigits(1, 31));
    ComboBox1->setCurrentIndex(0);
    ComboBox2->addItems(twoDigits(1, 12));
    ComboBox2->addItem(QStringLiteral("--"));
    extendYears(program().now().date().year());
}

// Relies on the list holding consecutive years from kFirstYear, so that its length tells the next
// one. With 2008 to 2010 listed and `year` 2012, it starts at 2008 + 3 = 2011 and adds 2011 and
// 2012. A second call with the same year adds nothing, and an empty list gets at least 2008.
void TForm4::extendYears(int year) {
    const int count = ComboBox3->count();
    QStringList years;
    for (int y = count > 0 ? kFirstYear + count : kFirstYear; y <= std::max(year, kFirstYear); ++y)
        years << QString::number(y);
    ComboBox3->addItems(years);
}

void TForm4::setResultsVisible(bool visible) {
    for (QLabel* l : {Label4, Label9, Label5, Label10, Label8, Label11, Label6, Label12, Label7, Label13})
        l->setVisible(visible);
    // Export needs a period as well as a visible area: until a first report has succeeded, these
    // two stay hidden even when the labels are shown.
    Button3->setVisible(visible && m_shown.has_value());
    Button4->setVisible(visible && m_shown.has_value());
}

// The labels are shown before the sums are made. If the sums fail, the labels keep their former
// texts and m_shown its former period, so the exports still match the figures on show.
void TForm4::Button1Click() {
    setResultsVisible(true);
    const report::Period period = report::periodOf(cp1251::encode(ComboBox1->currentText()),
                                                   cp1251::encode(ComboBox2->currentText()),
                                                   cp1251::encode(ComboBox3->currentText()));
    const TForm1& main = program().form1();
    // A bad number stops here, before any value changes.
    const report::Totals totals = report::compute(main.StringGrid1->cells(), main.RecordCount, period);
    const report::Texts texts = report::textsOf(totals,
                                                cp1251::decode(main.RecordBuffer.field(reg::CurrencyNameField)));
    Label9->setText(texts.phones);
    Label10->setText(texts.cost);
    Label11->setText(texts.taken);
    Label12->setText(texts.average);
    Label13->setText(texts.earned);
    // Set only after the sums have succeeded. The exports use this period, so changing the lists
    // afterwards does not alter what they write.
    m_shown = period;
    // Needed on the first report: setResultsVisible ran above while m_shown was still empty and
    // left both buttons hidden.
    Button3->show();
    Button4->show();
}

// Picks the rows again from the grid as it stands now, by the remembered period and not by the
// current texts of the lists.
void TForm4::Button3Click() {
    if (!m_shown)
        return;
    const TForm1& main = program().form1();
    const CellStore& cells = main.StringGrid1->cells();
    exportRows(this, program(), prompts(), program().exportFolder(), QStringLiteral("Отчет.csv"), cells,
               report::rowsOf(cells, main.RecordCount, *m_shown));
}

// Selects rows the same way as Button3Click, so both exports hold the same records; the workbook
// also takes the column descriptions.
void TForm4::Button4Click() {
    if (!m_shown)
        return;
    const TForm1& main = program().form1();
    const CellStore& cells = main.StringGrid1->cells();
    exportSheet(this, program(), prompts(), program().exportFolder(), QStringLiteral("Отчет.xlsx"), cells,
                report::rowsOf(cells, main.RecordCount, *m_shown), reg::sheetColumns());
}

// Takes the year from the list's text, not from m_shown, so it works before any report has been
// made. The year is set before the modal call so that the chart is filled when it appears.
void TForm4::Button5Click() {
    TForm12& chart = program().form12();
    chart.setYear(ComboBox3->currentText());
    chart.showModal();
}

void TForm4::Button2Click() {
    setResultsVisible(false);
    reject();
}

// m_shown is kept on purpose of the next opening: the area is hidden, but the last period stays
// until another report succeeds.
void TForm4::FormClose() {
    setResultsVisible(false);
}

// The results are hidden before the base class ends the dialog, whatever the result code, so the
// next opening starts without old figures.
void TForm4::done(int result) {
    FormClose();
    Form::done(result);
}
