// TForm1, the main window, 'Orlakt': the register grid and its file, start-up, the clock, search,
// deletion and the menu.
#pragma once

#include "register/history.h"
#include "register/record.h"
#include "register/scan.h"
#include "settings/fontfile.h"
#include "toolkit/stringgrid.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Program;
class Prompts;
class QAction;
class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLabel;
class Memo;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
namespace reg {
class RegisterStore;
struct RegisterGrid;
struct StoreReport;
} // namespace reg

class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Program& program);
    ~TForm1() override;
    // Reads the register and the settings (FormCreate) and starts the clock. The program calls it
    // once it holds the window, so that a dialog asked for on the way is the window's child from
    // the start.
    void start();

    Program& program() const { return m_program; }
    Prompts& prompts() const;

    // Controls
    QToolButton* Image1;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLabel* Label4;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* Label2;
    StringGrid* StringGrid1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    QPushButton* Button3;
    QTimer* Timer1;
    QTimer* Timer2;
    // With the register on a server: its state, and the timer that applies other desks' changes
    // once no dialog is open and reconnects after a lost connection (the store's ticks).
    QLabel* ServerLabel;
    QTimer* ServerTimer;

    // Main menu
    QMenu* N1;
    QAction* N3;
    QAction* N4;
    QAction* N16;
    QAction* N17; // "Экспорт в таблицу..."
    QAction* N18; // "Экспорт в Excel (.xlsx)..."
    QAction* N22; // "История записи..."
    QAction* N23; // "Удалённые записи..."
    QAction* N24; // "Печать этикеток..."
    QAction* N27; // "Запчасти..."
    QAction* N5;
    QAction* N6;
    QAction* N20; // "Просмотр квитанции..."
    QAction* N21; // "Просмотр гарантийного талона..."
    QAction* N9;
    QAction* N10;
    QMenu* N7;
    QAction* N8;
    QAction* N12;
    QAction* N13;
    QAction* N14;
    QAction* N25; // "Штрихкод и этикетки..."
    QAction* N26; // "Акт приёма..."
    QAction* N2;
    QAction* N11;

    // Register state (texts are Windows-1251 bytes)
    int32_t RecordCount = 0;
    int32_t NextReceiptNo = 1;
    std::string FirmInfo;
    std::string MasterName;
    std::string MasterContact;
    reg::RepairRecord RecordBuffer;
    // Clock state
    std::string TodayText;
    int32_t CurrentMonth = 0;
    int32_t CurrentYear = 0;
    // Grid state
    int32_t CurrentRow = 1;
    int32_t SearchResumeRow = 0;
    uint8_t RowFill = 1;
    int32_t ColorInRepair = 0;
    int32_t ColorReady = 0;
    int32_t ColorNoRepair = 0;
    int32_t ColorIssued = 0;
    // Font and colour file records
    settings::FontRecord FontRecord;
    std::array<unsigned char, 20> ColorRecord{};

    // Register routines
    void Save();
    void Open();
    void rc();
    void Savef();
    void Openf();
    void opencol();
    void savecol();

    // Handlers
    void FormCreate();
    void Timer1Timer();
    void Timer2Timer();
    void StringGrid1DrawCell(GridCanvas& canvas, int column, int row, const QRect& rect);
    void StringGrid1Click();
    void StringGrid1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void Edit1Change();
    void Button1Click();
    void Button2Click();
    void Image1Click();
    void Button3Click();
    void N2Click();
    void N6Click();
    void N20Click();
    void N21Click();
    void N8Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N16Click();
    void N17Click();
    void N18Click();
    void N22Click();
    void N23Click();
    void N24Click();
    void N25Click();
    // A key pressed in the search field, before the field takes it: a scanner's code and Enter
    // open the record of that receipt number for editing, while the field searches the receipt
    // number. True when the key was the scan's Enter, which the field then does not get.
    bool Edit1KeyPress(const QKeyEvent& key);
    void N27Click();
    // The parts of a record deleted go back into stock, and come out again when it is brought
    // back; what could not be done is told.
    void partsOfDeleted(const QString& receipt);
    void partsOfRestored(const QString& deletedAs, const QString& receipt);
    // Brings a deleted record back at the end of the register, under its old receipt number when no
    // record holds it now, else under the next free one (and says so); returns the number it got,
    // empty when it could not be brought back.
    std::string restoreRecord(const std::array<std::string, reg::kColumns>& columns);
    // The history where the register lives: one receipt's lines, newest first, and the deleted
    // records; a failure is told, and gives none.
    std::vector<reg::HistoryLine> recordHistory(const QString& receipt);
    std::vector<reg::DeletedRecord> deletedRecords();
    // The receipt number the next intake gets: the counter's, or the next one no record holds.
    int32_t freeReceiptNo();
    void N14Click();
    void N26Click();
    void ServerTimerTimer();

    // The register could not be reached at start and the user chose to quit.
    bool startAbandoned() const { return m_startAbandoned; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectHandlers();
    void guarded(const std::function<void()>& handler);
    // Applies one text font of the font record to a text area.
    void applyFont(int slot, Memo& memo) const;

    // The register's store (the program chose it at start): the grid and the settings it is
    // handed, what it is told to do as it starts, and what its steps report, shown.
    reg::RegisterGrid grid();
    reg::RecordSettings settingsNow() const;
    void startStore();
    // The record settings into the window (the transfer record's heading and currency too) and,
    // with `dialogsToo`, into the settings dialogs and the intake dialog.
    void applyRecordSettings(const reg::RecordSettings& settings, bool dialogsToo);
    // The currency and the receipt heading (Windows-1251) into the dialogs that show them.
    void showInDialogs(std::string_view currency, std::string_view receiptHeader);
    // Settings, rows and messages of a step; the messages over `parent` (this window by default).
    void takeReport(const reg::StoreReport& report);
    void takeReport(const reg::StoreReport& report, QWidget* parent);
    void showStoreState();
    void sendKept();
    bool dialogOpen() const;
    void applyNotices();

    Program& m_program;
    reg::RegisterStore& m_store;
    bool m_startAbandoned = false;
    reg::ScanWatch m_scan;
    QElapsedTimer m_keyClock;
};
