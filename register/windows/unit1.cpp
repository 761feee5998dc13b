// The main window: controls, start-up, the register file, the clock and the grid's drawing.
#include "register/windows/unit1.h"

#include "app/program.h"
#include "app/unit6.h"
#include "core/colors.h"
#include "core/convert.h"
#include "core/cp1251.h"
#include "core/dates.h"
#include "intake/windows/unit2.h"
#include "register/registerstore.h"
#include "register/rowpaint.h"
#include "settings/textfile.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit11.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "toolkit/accesskeys.h"
#include "toolkit/busycursor.h"
#include "toolkit/controls.h"
#include "toolkit/fontchoice.h"
#include "toolkit/form.h"
#include "toolkit/guard.h"
#include "toolkit/keyfilter.h"
#include "toolkit/memo.h"
#include "toolkit/prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <tuple>

namespace {

// Makes one of the large buttons of the bottom row. The text is used twice, as the caption and as
// the second name passed to named(). The parent owns the button, so the pointer stays good only as
// long as the parent lives.
QPushButton* pictureButton(QWidget* parent, const char* name, const QString& text, const QString& picture) {
    auto* b = named(new QPushButton(QIcon(picture), text, parent), name, text);
    b->setFont(pixelFont(QStringLiteral("Times New Roman"), 35, true, true));
    b->setIconSize(QSize(32, 32));
    pressOnEnter(b);
    return b;
}

} // namespace

// Builds the window without touching the register; loading waits for start(). The order of the
// calls matters: connectHandlers dereferences the controls and menu items, so buildControls and
// buildMenu must both have run before it.
TForm1::TForm1(Program& program) : m_program(program), m_store(program.store()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(appTitle());
    setAccessibleName(appTitle());
    setFont(designedFont());
    buildControls();
    buildMenu();
    connectHandlers();
    resize(1030, 672);
    // Centring needs the final size, so it follows resize: rect().center() is then (514, 335), and
    // on a screen whose free area has its centre at (959, 519) the window goes to (445, 184).
    // Without a primary screen the window stays where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Fills the window and loads the register before the clock starts. FormCreate can stop at a
// question when the store asks for a retry, and it returns even if the user declines;
// m_startAbandoned then tells the two outcomes apart.
void TForm1::start() {
    FormCreate();
    Timer1->start();
}

TForm1::~TForm1() = default;

Prompts& TForm1::prompts() const {
    return m_program.prompts();
}

// For code that Qt or the grid calls directly, such as the cell drawing and the event filter.
// Handlers of signals get the same prompts and window through connectGuarded instead.
void TForm1::guarded(const std::function<void()>& handler) {
    runGuarded(prompts(), this, handler);
}

// Places everything at fixed coordinates, with no layout, on one central widget that owns the
// controls. The three timers belong to the window and are only configured here, so none of them
// ticks before another method starts it.
void TForm1::buildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    Image1 = named(new QToolButton(central), "Image1", QStringLiteral("Искать :)"));
    Image1->setGeometry(8, 8, 73, 73);
    Image1->setIcon(QIcon(QStringLiteral(":/pictures/search.png")));
    Image1->setIconSize(QSize(73, 73));
    Image1->setAutoRaise(true);
    Image1->setToolTip(QStringLiteral("Искать :)"));
    // A click on the picture leaves the keyboard focus where it was, so the user can go on typing
    // in the search field.
    Image1->setFocusPolicy(Qt::NoFocus);

    std::tie(Label3, Edit1) = makeLabeledEdit(central, "Label3", "Edit1", QStringLiteral("Искать"), {64, 40},
                                              {104, 37, 145, 21});
    Label4 = makeLabel(central, "Label4", QStringLiteral("в поле"), {256, 40});
    // A typed text stays as typed: it searches the receipt number.
    ComboBox1 = makeEditableList(central, "ComboBox1", QStringLiteral("в поле"), {296, 37, 145, 21},
                                 TypedText::StaysTyped);
    // Leaving the field or Enter would make a typed text that spells an item that item, and search
    // again: the user changed nothing there.
    QObject::disconnect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, ComboBox1, nullptr);
    Button1 = makeButton(central, "Button1", QStringLiteral("Очистить"), {144, 64, 75, 17});
    Button2 = makeButton(central, "Button2", QStringLiteral("Далее->"), {220, 64, 75, 17});

    // The clock's labels take the size of what they show (see Timer1Timer).
    Label1 = showsValue(named(new QLabel(central), "Label1"), QStringLiteral("Время"));
    Label1->setFont(pixelFont(QStringLiteral("Times New Roman"), 48));
    Label1->move(856, 0);
    Label2 = showsValue(named(new QLabel(central), "Label2"), QStringLiteral("Дата"));
    Label2->setFont(pixelFont(QStringLiteral("Times New Roman"), 32));
    Label2->move(856, 56);

    StringGrid1 = named(new StringGrid(reg::kColumns, central), "StringGrid1", QStringLiteral("Реестр"));
    StringGrid1->setGeometry(8, 96, 1001, 473);
    StringGrid1->setFont(designedFont());
    StringGrid1->setGridColor(colors::toColor(colors::kButtonFace));
    StringGrid1->setFontColor(colors::toColor(colors::kWindowText));
    // The vector is indexed without a check, so reg::widths() must give at least kColumns entries;
    // a column added to the register needs its width there too.
    const std::vector<int> widths = reg::widths();
    for (int c = 0; c < reg::kColumns; ++c)
        StringGrid1->setColWidth(c, widths[size_t(c)]);
    StringGrid1->onDrawCell = [this](GridCanvas& canvas, int column, int row, const QRect& rect) {
        guarded([&] { StringGrid1DrawCell(canvas, column, row, rect); });
    };

    BitBtn2 = pictureButton(central, "BitBtn2", QStringLiteral("Новый"), QStringLiteral(":/pictures/new.png"));
    BitBtn2->setGeometry(112, 584, 217, 57);
    BitBtn2->setToolTip(QStringLiteral("Создать новую квитанцию (запись)"));
    BitBtn1 = pictureButton(central, "BitBtn1", QStringLiteral("Удалить"), QStringLiteral(":/pictures/delete.png"));
    BitBtn1->setGeometry(376, 584, 217, 57);
    BitBtn1->setToolTip(QStringLiteral("Удалить выбраную запись"));
    BitBtn3 = pictureButton(central, "BitBtn3", QStringLiteral("Выдать"), QStringLiteral(":/pictures/issue.png"));
    BitBtn3->setGeometry(648, 584, 217, 57);
    Button3 = makeButton(central, "Button3", QStringLiteral("Шрифт таблицы"), {920, 568, 89, 17});

    // Timer1 drives the clock twice a second and is started by start(). Timer2 is started by Open
    // and stops itself at its first tick, so it serves as a short delay and not as a repeating
    // timer.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);

    ServerLabel = named(new QLabel(central), "ServerLabel");
    ServerLabel->move(320, 66);
    ServerLabel->hide();
    // With a tick every 500 ms, the probe made at every fourth tick comes about every 2 seconds;
    // changing the interval changes that pace as well.
    ServerTimer = new QTimer(this);
    ServerTimer->setObjectName(QStringLiteral("ServerTimer"));
    ServerTimer->setInterval(500);
}

void TForm1::buildMenu() {
    // Adding the item to the window also puts it into actions(), the list eventFilter searches for
    // a pressed key. An item made without this helper needs its own addAction(), or its key loses
    // to the focused control. An empty key sequence gives the item no shortcut.
    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key) {
        auto* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a); // shortcuts act while the menu is closed
        return a;
    };
    N1 = menuBar()->addMenu(QStringLiteral("Действия"));
    N1->setObjectName(QStringLiteral("N1"));
    N3 = action(N1, "N3", QStringLiteral("Новая квитанция"), QKeySequence(Qt::CTRL | Qt::Key_N));
    N4 = action(N1, "N4", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    N16 = action(N1, "N16", QStringLiteral("Отчеты"), QKeySequence(Qt::Key_F1));
    N5 = N1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    N6 = action(N1, "N6", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N9 = action(N1, "N9", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S));
    N10 = action(N1, "N10", QStringLiteral("Загрузить"), QKeySequence(Qt::CTRL | Qt::Key_O));
    // The items that came later follow the menu's own, in groups of their own: the exports and the
    // previews, then the history.
    N1->addSeparator();
    N17 = action(N1, "N17", QStringLiteral("Экспорт в таблицу..."), {});
    N18 = action(N1, "N18", QStringLiteral("Экспорт в Excel (.xlsx)..."), {});
    N20 = action(N1, "N20", QStringLiteral("Просмотр квитанции..."), {});
    N21 = action(N1, "N21", QStringLiteral("Просмотр гарантийного талона..."), {});
    N1->addSeparator();
    N22 = action(N1, "N22", QStringLiteral("История записи..."), QKeySequence(Qt::CTRL | Qt::Key_H));
    N23 = action(N1, "N23", QStringLiteral("Удалённые записи..."), {});
    N1->addSeparator();
    N24 = action(N1, "N24", QStringLiteral("Печать этикеток..."), {});
    // And the parts in stock.
    N1->addSeparator();
    N27 = action(N1, "N27", QStringLiteral("Запчасти..."), {});
    // While these two are disabled, eventFilter skips them, so Ctrl+S and Ctrl+O stay with the
    // focused control. Save and Open can still be called from code, as FormCreate does with Open.
    N9->setEnabled(false);
    N10->setEnabled(false);
    N7 = menuBar()->addMenu(QStringLiteral("Настройки"));
    N7->setObjectName(QStringLiteral("N7"));
    N8 = action(N7, "N8", QStringLiteral("Квитанция"), {});
    N12 = action(N7, "N12", QStringLiteral("Гарантийный талон"), {});
    N13 = action(N7, "N13", QStringLiteral("Общее настройки"), {});
    N14 = action(N7, "N14", QStringLiteral("Сервер базы..."), {});
    N25 = action(N7, "N25", QStringLiteral("Штрихкод и этикетки..."), {});
    N26 = action(N7, "N26", QStringLiteral("Акт приёма..."), {});
    N2 = menuBar()->addAction(QStringLiteral("О программе"));
    N2->setObjectName(QStringLiteral("N2"));
    N2->setShortcut(QKeySequence(Qt::Key_F2));
    // N2 is made by the menu bar and not by the helper above, so it is added to the window here
    // for eventFilter to find F2.
    addAction(N2);
    N11 = menuBar()->addAction(QStringLiteral("Выход"));
    N11->setObjectName(QStringLiteral("N11"));
    // The four letters are the first ones of the four titles and must differ from each other,
    // since one letter on two titles would no longer open either of them directly.
    giveAccessKey(menuBar(), N1->menuAction(), QChar(u'Д'));
    giveAccessKey(menuBar(), N7->menuAction(), QChar(u'Н'));
    giveAccessKey(menuBar(), N2, QChar(u'О'));
    giveAccessKey(menuBar(), N11, QChar(u'В'));
    // The enabled items' keys win over the focused control (Delete in the search field deletes).
    qApp->installEventFilter(this);
}

// Joins each signal to a method without parameters. A button and a menu item for the same job
// share one method, so BitBtn1 and N4 both run BitBtn1Click, and BitBtn3 does what a double click
// in the grid does.
void TForm1::connectHandlers() {
    Prompts& p = prompts();
    // The inner lambda drops whatever the signal carries, such as the new text, so handlers read
    // the state from the controls. It copies the method pointer because it runs long after this
    // function has returned.
    auto on = [this, &p](auto* sender, auto signal, void (TForm1::*handler)()) {
        connectGuarded(sender, signal, this, p, [this, handler] { (this->*handler)(); });
    };
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    on(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    on(StringGrid1, &StringGrid::gridClick, &TForm1::StringGrid1Click);
    on(StringGrid1, &StringGrid::gridDblClick, &TForm1::StringGrid1DblClick);
    on(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    on(BitBtn3, &QPushButton::clicked, &TForm1::StringGrid1DblClick);
    // textChanged also fires when code sets or clears the field, so such a change runs Edit1Change
    // too, unlike a change made by code in the list's field below.
    on(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
    // Only the user's changes of the list, each once: picking an item (mouse, arrow keys, wheel) and
    // typing into its field. Its index and text signals also fire while FormCreate fills it, and
    // both fire for one pick.
    on(ComboBox1, &QComboBox::activated, &TForm1::Edit1Change);
    on(ComboBox1->lineEdit(), &QLineEdit::textEdited, &TForm1::Edit1Change);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Image1, &QToolButton::clicked, &TForm1::Image1Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(N3, &QAction::triggered, &TForm1::BitBtn2Click);
    on(N4, &QAction::triggered, &TForm1::BitBtn1Click);
    on(N16, &QAction::triggered, &TForm1::N16Click);
    on(N17, &QAction::triggered, &TForm1::N17Click);
    on(N18, &QAction::triggered, &TForm1::N18Click);
    on(N22, &QAction::triggered, &TForm1::N22Click);
    on(N23, &QAction::triggered, &TForm1::N23Click);
    on(N24, &QAction::triggered, &TForm1::N24Click);
    on(N25, &QAction::triggered, &TForm1::N25Click);
    on(N27, &QAction::triggered, &TForm1::N27Click);
    on(N6, &QAction::triggered, &TForm1::N6Click);
    on(N20, &QAction::triggered, &TForm1::N20Click);
    on(N21, &QAction::triggered, &TForm1::N21Click);
    on(N9, &QAction::triggered, &TForm1::Save);
    on(N10, &QAction::triggered, &TForm1::Open);
    on(N8, &QAction::triggered, &TForm1::N8Click);
    on(N12, &QAction::triggered, &TForm1::N12Click);
    on(N13, &QAction::triggered, &TForm1::N13Click);
    on(N14, &QAction::triggered, &TForm1::N14Click);
    on(N26, &QAction::triggered, &TForm1::N26Click);
    on(ServerTimer, &QTimer::timeout, &TForm1::ServerTimerTimer);
    on(N2, &QAction::triggered, &TForm1::N2Click);
    on(N11, &QAction::triggered, &TForm1::N11Click);
}

// Installed on the application, so it sees the events of all its objects, dialogs included. It
// must therefore answer quickly and return false for whatever it does not handle; returning true
// keeps the event from its receiver.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        bool scanned = false;
        // The answer starts as false, so if the handler ends without giving one, the key still
        // reaches the field. True swallows the key press.
        guarded([&] { scanned = Edit1KeyPress(*static_cast<const QKeyEvent*>(event)); });
        return scanned;
    }
    // Qt sends this event to the focused widget before it tries a key as a shortcut. A widget that
    // accepts it gets the key as ordinary input, and the shortcut does not run.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Controls in other windows keep their keys: Delete in a dialog's field must not reach the
    // register's delete item. Events sent to the main window itself pass on unchanged.
    if (!widget || widget->window() != this || widget == this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers are part of the comparison, so Ctrl+N matches N3 and a plain N matches
    // nothing. For Delete pressed in Edit1, the loop finds N4 and returns true, the field never
    // claims the key, and BitBtn1Click runs. The test for an empty shortcut keeps items without a
    // key, such as N17, out of the match.
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : actions())
        if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
            event->ignore(); // let the shortcut, not the control, take the key
            return true;
        }
    return false;
}

// Sets the starting state first and loads afterwards, so a load that fails leaves a usable empty
// grid. startStore must come before Open, which reads through m_store. Openf and opencol run
// whichever way Open returned.
void TForm1::FormCreate() {
    const QStringList headers = reg::headers();
    // Row 0 holds the headings, so records begin at row 1; that is why CurrentRow starts at 1 and
    // rc() adds one row.
    for (int c = 0; c < reg::kColumns; ++c)
        StringGrid1->setCellText(c, 0, headers[c]);
    ComboBox1->addItems(reg::searchItems());
    ComboBox1->setCurrentIndex(0);
    ColorReady = colors::kGreen;
    ColorNoRepair = colors::kRed;
    ColorInRepair = colors::kYellow;
    ColorIssued = colors::kInactiveBorder;
    NextReceiptNo = 1;
    CurrentRow = 1;
    RecordCount = 0;
    rc();
    RowFill = 1;
    startStore();
    Open();
    Openf();
    opencol();
}

// Counts the heading row in and keeps one blank row when there are no records: 0 records give 2
// rows, 1 also gives 2, and 5 give 6. Row 1 therefore exists even in an empty register. Call it
// after RecordCount changes.
void TForm1::rc() {
    StringGrid1->setRowCount(RecordCount > 0 ? RecordCount + 1 : 2);
}

// Hands the store the grid, the record buffer and the current settings together. The report is
// declared outside the inner block because the block ends the busy cursor before the report is
// dealt with.
void TForm1::Save() {
    reg::StoreReport report;
    {
        const BusyCursor busy; // half a second at a million records
        report = m_store.save(grid(), RecordBuffer, settingsNow());
    }
    takeReport(report);
    showStoreState();
}

// Repeats the load for as long as the store returns a retry question and the user agrees. Each
// round replaces the whole result, so nothing of a failed attempt is carried over. Declining marks
// the start as abandoned and leaves before any report is taken or Timer2 is started.
void TForm1::Open() {
    reg::Opening opened;
    for (;;) {
        {
            const BusyCursor busy;
            opened = m_store.open(grid(), RecordBuffer);
        }
        if (opened.retry.isEmpty())
            break;
        showStoreState();
        // The busy cursor has already gone here, so the question appears with the normal one.
        // During start-up the window may still be hidden, and the question then gets no parent.
        if (!prompts().confirm(isVisible() ? this : nullptr, opened.retry)) {
            m_startAbandoned = true;
            return;
        }
    }
    // The settings dialogs are made after this window: only the register's own state here.
    opened.settings.reset();
    // Runs before the check of opened, so the outcome of a failed load is taken and shown as well.
    takeReport(opened, isVisible() ? this : nullptr);
    showStoreState();
    if (!opened.opened)
        return;
    // What an earlier run could not send goes once the windows are made.
    if (m_store.hasKept())
        QTimer::singleShot(0, this, [this] { sendKept(); });
    // The dialogs' fields are filled from the timer's tick and not here, because a tick needs the
    // event loop and form7 and form9 may not exist yet during start-up.
    Timer2->start();
    rc();
}

void TForm1::Timer1Timer() {
    // The time is read once for both labels. Two readings around midnight could pair 23:59:59 with
    // the next day's date.
    const QDateTime now = m_program.now();
    const QString date = shortDateText(now.date());
    TodayText = cp1251::encode(date);
    Label1->setText(longTimeText(now.time()));
    Label1->adjustSize();
    Label2->setText(date);
    Label2->adjustSize();
    // Month and year are parsed back from the date on the label, so they follow the text the user
    // sees. If shortDateText changes its format, monthYearOf has to understand the new one.
    const MonthYear shown = monthYearOf(cp1251::encode(Label2->text()));
    CurrentMonth = shown.month;
    CurrentYear = shown.year;
}

// The slot selects both the font and its colour from FontRecord, so the two stay a pair. Only the
// given memo changes, which lets the method be const.
void TForm1::applyFont(int slot, Memo& memo) const {
    fonts::giveStoredFont(memo, FontRecord.description(slot), FontRecord.color(slot));
}

// Brings the loaded settings and the two text files into the dialogs, once after a successful
// Open. It takes the currency name and receipt header from RecordBuffer, so Open must have filled
// that first.
void TForm1::Timer2Timer() {
    showInDialogs(RecordBuffer.field(reg::CurrencyNameField), RecordBuffer.field(reg::ReceiptHeaderField));
    Memo* warranty = m_program.form9().Memo1;
    Memo* receipt = m_program.form7().Memo1;
    applyFont(settings::WarrantyFont, *warranty);
    applyFont(settings::ReceiptFont, *receipt);
    // Stopped before the files are read, so a failure while reading them is not repeated every 100
    // ms.
    Timer2->stop();
    warranty->appendLines(settings::readTextLines(m_program.dataPath(settings::kWarrantyTextFileName)));
    receipt->appendLines(settings::readTextLines(m_program.dataPath(settings::kReceiptTextFileName)));
}

void TForm1::StringGrid1DrawCell(GridCanvas& canvas, int column, int row, const QRect& rect) {
    const StringGrid& grid = *StringGrid1;
    // The values are matched by position, and this order differs from the one in FormCreate. Two
    // colours swapped here would still compile and would paint rows with the wrong status.
    const reg::StatusColors status{RowFill, ColorInRepair, ColorReady, ColorNoRepair, ColorIssued};
    // An empty result keeps the colours the canvas came with. The last argument marks the bottom
    // row of the selection, the same row StringGrid1Click stores as the current one.
    if (const auto paint = reg::rowPaint(grid.cells(), row, status, row == grid.selectionBottom())) {
        canvas.brush = colors::toColor(paint->brush);
        canvas.fontColor = colors::toColor(paint->text);
    }
    // Headings keep the grid's own drawing. For records the fill comes first, since it covers the
    // whole cell and would hide text drawn before it. Line breaks in a value are drawn as spaces,
    // and text too long for the cell is cut at its edge.
    if (row > 0) {
        QPainter& p = *canvas.painter;
        p.fillRect(rect, canvas.brush);
        p.setFont(canvas.font);
        p.setPen(canvas.fontColor);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, grid.cellText(column, row));
    }
}

// When several rows are selected, the lowest one counts: a selection of rows 2 to 5 makes row 5
// current.
void TForm1::StringGrid1Click() {
    CurrentRow = StringGrid1->selectionBottom();
}

void TForm1::N2Click() {
    m_program.aboutBox().showModal();
}

// FormShow is called by hand and must come before showModal, which returns only when the dialog is
// closed.
void TForm1::N14Click() {
    TForm11& dialog = m_program.form11();
    dialog.FormShow();
    dialog.showModal();
}

// Goes through the normal closing of the window, as its title bar button does, so whatever handles
// the close event can still refuse it.
void TForm1::N11Click() {
    close();
}
