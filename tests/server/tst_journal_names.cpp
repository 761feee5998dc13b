// The names the history gives the register's fields, as the users read them and as the stored
// journals hold them, written out here and looked up through nothing of the program: the lines a
// file-mode save stores in "orlakt.db", an old "history.csv" read in from its bytes, and the rows
// the server's triggers write into orlakt_history with the names a desk shows for them.
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/sqlite.h"
#include "filesupport.h"
#include "register/history.h"
#include "register/registerfile.h"
#include "server/serverregister.h"
#include "serverfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace srv;

namespace {

// Each column: its name in the history, and its column on the server.
struct Named {
    int column;
    const char* history;
    const char* server;
};
const Named kColumnNames[] = {
    {reg::ReceiptNo, "№ квитанции", "receipt_no"},
    {reg::ClientName, "Ф.И.О.", "client_name"},
    {reg::ClientPhone, "№ телефона", "client_phone"},
    {reg::PhoneModel, "Модель телефона", "phone_model"},
    {reg::Imei, "IMEI", "imei"},
    {reg::BatteryNo, "№ АКБ", "battery_no"},
    {reg::Fault, "Неисправность", "fault"},
    {reg::DateReceived, "Дата приема", "date_received"},
    {reg::EstimatedPrice, "Ориентировочная цена", "estimated_price"},
    {reg::DateIssued, "Дата возврата", "date_issued"},
    {reg::Readiness, "Готовность", "readiness"},
    {reg::Completeness, "Комплектность", "completeness"},
    {reg::RepairCost, "Себестоимость", "repair_cost"},
    {reg::PriceCharged, "Цена", "price_charged"},
    {reg::ReceiptPrinted, "Квитанция напечатана", "receipt_printed"},
    {reg::Warranty, "Гарантия", "warranty"},
    {reg::WorkDone, "Выполненные работы", "work_done"},
};
// The settings every record carries, as RecordSettings has them, and the counter.
const std::pair<const char*, const char*> kSettingNames[] = {
    {"Фирма", "firm_info"},
    {"Мастер", "master_name"},
    {"Контакт мастера", "master_contact"},
    {"Заголовок квитанции", "receipt_header"},
    {"Валюта", "currency_name"},
    {"Следующий № квитанции", "next_receipt_no"},
};

// A text of its own for each column, so that a line tells which column it came from.
std::string valueOf(int column) {
    return column == reg::ReceiptNo ? std::string("7") : "v" + std::to_string(column);
}

reg::RecordSettings settingsOf(const char* mark, int next) {
    return {std::string("firm ") + mark,   std::string("master ") + mark,   std::string("contact ") + mark,
            std::string("header ") + mark, std::string("currency ") + mark, next};
}

// The journal's stored rows: field -> after.
std::multimap<QString, QString> storedFields(const QString& path) {
    std::multimap<QString, QString> out;
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return out;
    Result<sql::Statement> st = db->prepare("SELECT field, after FROM history ORDER BY id");
    while (st && st->step().value_or(false))
        out.emplace(st->text(0), st->text(1));
    return out;
}

} // namespace

class TestJournalNames : public QObject {
    Q_OBJECT
private slots:
    // An intake with every column filled and the settings changed: each line in "orlakt.db" names
    // its field as the history shows it.
    void fileJournalStoresTheNames() {
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        CellStore cells(reg::kColumns);
        cells.watch(reg::ReceiptNo);
        for (const Named& n : kColumnNames)
            cells.setCell(n.column, 1, valueOf(n.column));
        reg::RecordSettings settings = settingsOf("new", 8);
        reg::RepairRecord buffer;
        buffer.setField(reg::ReceiptHeaderField, settings.receiptHeader);
        const auto saved = reg::saveWithHistory(path, cells, settings, buffer, {}, {},
                                                QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)), {"anna", "desk1"});
        QVERIFY(saved);
        QCOMPARE(saved->historyError, QString());
        const std::multimap<QString, QString> stored = storedFields(dir.filePath("orlakt.db"));
        QCOMPARE(stored.size(), std::size(kColumnNames) + std::size(kSettingNames));
        for (const Named& n : kColumnNames)
            QCOMPARE(stored.find(QString::fromUtf8(n.history))->second, QString::fromStdString(valueOf(n.column)));
        const QString after[] = {"firm new", "master new", "contact new", "header new", "currency new", "8"};
        for (size_t i = 0; i < std::size(kSettingNames); ++i)
            QCOMPARE(stored.find(QString::fromUtf8(kSettingNames[i].first))->second, after[i]);
    }

    // A deletion written by an earlier version into "history.csv", its bytes built here: every
    // column comes back to its own place.
    void oldHistoryFileIsReadByItsNames() {
        QTemporaryDir dir;
        QByteArray csv = "\xEF\xBB\xBF"
                         "\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F;" // Время
                         "\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB"
                         "\xD1\x8C;" // Пользователь
                         "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBF\xD1\x8C\xD1\x8E\xD1\x82\xD0\xB5\xD1\x80;" // Компьютер
                         "\xD0\x9A\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F;" // Квитанция
                         "\xD0\x94\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD0\xB5;" // Действие
                         "\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xB5;"                                 // Поле
                         "\xD0\x91\xD1\x8B\xD0\xBB\xD0\xBE;"                                 // Было
                         "\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\n";                       // Стало
        for (const Named& n : kColumnNames)
            csv += QByteArray("2025-03-02T11:00:00+03:00;ivan;desk2;7;") + QStringLiteral("удаление").toUtf8() + ';' +
                   n.history + ';' + valueOf(n.column).c_str() + ";\n";
        QFile f(dir.filePath("history.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size());
        f.close();
        const std::vector<reg::DeletedRecord> deleted = reg::deletedRecords(dir.filePath("orlakt.db"));
        QCOMPARE(deleted.size(), size_t(1));
        for (const Named& n : kColumnNames)
            QCOMPARE(deleted[0].columns[size_t(n.column)], QString::fromStdString(valueOf(n.column)));
    }

    // On the server the triggers write the server's column names; a desk shows them by the
    // history's names.
    void serverHistoryNamesItsColumns() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        ServerRegister desk(db.settings, QStringLiteral("names-desk"));
        const ServerResult<> connected = desk.connect();
        QVERIFY2(connected, qPrintable(messageOf(connected)));
        Change intake;
        intake.kind = Change::Insert;
        for (const Named& n : kColumnNames)
            intake.columns[size_t(n.column)] = valueOf(n.column);
        std::vector<Applied> applied;
        QVERIFY(into(desk.apply({intake}, settingsOf("new", 7)), applied));
        QCOMPARE(applied.at(0).receipt, std::string("7"));

        Reader reader(db.settings);
        QVERIFY(reader.ok);
        const QStringList rows = reader.rows("select field, new_value from orlakt_history order by id");
        std::map<QString, QString> stored;
        for (const QString& row : rows)
            stored[row.section(QLatin1Char('|'), 0, 0)] = row.section(QLatin1Char('|'), 1);
        for (const Named& n : kColumnNames)
            QCOMPARE(stored[QLatin1String(n.server)], QString::fromStdString(valueOf(n.column)));
        for (size_t i = 0; i + 1 < std::size(kSettingNames); ++i)
            QVERIFY2(stored.count(QLatin1String(kSettingNames[i].second)), kSettingNames[i].second);

        std::vector<reg::HistoryLine> lines;
        QVERIFY(into(desk.readHistory("7", false), lines));
        std::map<QString, QString> shown;
        for (const reg::HistoryLine& l : lines)
            shown[l.field] = l.after;
        QCOMPARE(shown.size(), std::size(kColumnNames));
        for (const Named& n : kColumnNames)
            QCOMPARE(shown[QString::fromUtf8(n.history)], QString::fromStdString(valueOf(n.column)));
        std::vector<reg::HistoryLine> settingLines;
        QVERIFY(into(desk.readHistory({}, false), settingLines));
        std::map<QString, QString> settingsShown;
        for (const reg::HistoryLine& l : settingLines)
            settingsShown[l.field] = l.after;
        const QString after[] = {"firm new", "master new", "contact new", "header new", "currency new"};
        for (size_t i = 0; i < std::size(after); ++i)
            QCOMPARE(settingsShown[QString::fromUtf8(kSettingNames[i].first)], after[i]);
        QVERIFY(settingsShown.count(QString::fromUtf8(kSettingNames[std::size(after)].first))); // the counter
    }
};

QTEST_MAIN(TestJournalNames)
#include "tst_journal_names.moc"
