// The table of the register's fields (register/columns.h) and what is made of it: a row added to a
// table shows in the grid's headers and widths, the search list, the history's names, the
// workbook's columns, the server's tables, report view, comments and history; the schema made from
// the register's table is the one existing servers were made with (its statements, and on a real
// server what it stores); the fuzz corpus script lays out the record as the table does.
#include "register/columns.h"
#include "server/serverregister.h"
#include "server/tables.h"
#include "serverfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <vector>

using namespace srv;

namespace {

// The register's table with one column more: a master who took the phone in, as an amount to show
// what a reading changes, and one record setting more.
std::vector<reg::FieldSpec> widerTable() {
    std::vector<reg::FieldSpec> t(std::begin(reg::kFieldTable), std::end(reg::kFieldTable));
    t.push_back({reg::kColumns, 80, u"Мастер пр.", u"Мастер приёма", u"Мастер приёма", "intake_master",
                 reg::Reading::Amount, "Мастер, принявший телефон.", "Мастер приёма, числом.", nullptr});
    t.push_back({reg::kNoColumn, 0, nullptr, nullptr, u"Город", "shop_city", reg::Reading::Text,
                 "Город мастерской (одинаков во всех записях).", nullptr, "Город мастерской."});
    return t;
}

// The schema's statements as the program made them before its columns were one table, step by step.
std::vector<QStringList> statementsBefore() {
    QFile f(QStringLiteral(ORLAKT_SCHEMA_STATEMENTS));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", ORLAKT_SCHEMA_STATEMENTS);
    std::vector<QStringList> steps;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("-- the step from version "))) {
            steps.emplace_back();
        } else if (line == QLatin1String("--")) {
            steps.back() << lines.join(QLatin1Char('\n'));
            lines.clear();
        } else {
            lines << line;
        }
    }
    return steps;
}

QString folded(QString sql) {
    return sql.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// What a database stores of the program's schema, table by table, as text.
QStringList storedSchema(const ConnectionSettings& s) {
    Reader r(s);
    if (!r.ok)
        return {QStringLiteral("no connection")};
    QStringList out;
    out << r.rows(
        "select c.relname, c.relkind, obj_description(c.oid, 'pg_class') from pg_class c join pg_namespace n on "
        "n.oid = c.relnamespace where n.nspname = 'public' order by c.relname");
    out << r.rows(
        "select c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "pg_get_expr(d.adbin, d.adrelid), col_description(c.oid, a.attnum) from pg_attribute a join pg_class c on "
        "c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace left join pg_attrdef d on d.adrelid = "
        "a.attrelid and d.adnum = a.attnum where n.nspname = 'public' and a.attnum > 0 and not a.attisdropped "
        "order by c.relname, a.attnum");
    out << r.rows("select pg_get_viewdef('orlakt_repairs'::regclass)");
    out << r.rows(
        "select conrelid::regclass::text, conname, pg_get_constraintdef(oid) from pg_constraint where connamespace "
        "= 'public'::regnamespace order by 1, 2");
    out << r.rows("select indexdef from pg_indexes where schemaname = 'public' order by indexname");
    out << r.rows(
        "select proname, pg_get_function_arguments(oid), prosrc, proconfig::text, prosecdef, obj_description(oid, "
        "'pg_proc') from pg_proc where pronamespace = 'public'::regnamespace order by proname");
    out << r.rows("select tgname, pg_get_triggerdef(oid) from pg_trigger where not tgisinternal order by tgname");
    return out;
}

} // namespace

class TestColumnTable : public QObject {
    Q_OBJECT
private slots:
    void rowAddedShowsEverywhere() {
        const std::vector<reg::FieldSpec> wider = widerTable();
        const reg::FieldTable t = wider;
        // The grid, the search list and the workbook: one column more, at its place.
        QCOMPARE(reg::columnCount(t), reg::kColumns + 1);
        QCOMPARE(reg::headers(t), reg::headers() << QStringLiteral("Мастер пр."));
        std::vector<int> widths = reg::widths();
        widths.push_back(80);
        QCOMPARE(reg::widths(t), widths);
        QCOMPARE(reg::searchItems(t), reg::searchItems() << QStringLiteral("Мастер приёма"));
        QCOMPARE(reg::searchColumns(t).back(), reg::kColumns);
        std::vector<sheet::Column> sheet = reg::sheetColumns();
        sheet.push_back(sheet::Column::Number);
        QCOMPARE(reg::sheetColumns(t), sheet);
        QCOMPARE(reg::fieldOfColumn(reg::kColumns, t), reg::kFields);
        // The history's names: the two fields before the counter's.
        QStringList names = reg::historyNames();
        names.insert(reg::kFields, QStringLiteral("Город"));
        names.insert(reg::kFields, QStringLiteral("Мастер приёма"));
        QCOMPARE(reg::historyNames(t), names);
        QCOMPARE(reg::recordSettingFields(t).back(), reg::kFields + 1);
        // The server: the record's table, the settings' table, the view, the comments, the history's columns.
        QVERIFY(tables::recordTable(t).contains(
            "  intake_master text not null default '' check (char_length(intake_master) <= 50),\n"));
        QVERIFY(tables::recordTable(t).contains("  shop_city text"));
        QVERIFY(tables::settingsTable(t).contains("  shop_city text not null"));
        QVERIFY(!tables::settingsTable(t).contains("intake_master"));
        QVERIFY(tables::repairsView(t).contains("  orlakt_amount(intake_master) as intake_master,\n"));
        QVERIFY(!tables::repairsView(t).contains("shop_city"));
        const QStringList comments = tables::schemaComments(t);
        QVERIFY(comments.contains("comment on column orlakt_record.intake_master is 'Мастер, принявший телефон.'"));
        QVERIFY(comments.contains("comment on column orlakt_repairs.intake_master is 'Мастер приёма, числом.'"));
        QVERIFY(comments.contains("comment on column orlakt_settings.shop_city is 'Город мастерской.'"));
        QVERIFY(tables::columnPairs("o", "n", t).contains("('intake_master', o.intake_master, n.intake_master)"));
        QVERIFY(!tables::columnPairs("o", "n", t).contains("shop_city"));
        QVERIFY(tables::settingsPairs(t).contains("('shop_city', old.shop_city, new.shop_city)"));
        // Everything of the register's table stays as it was, before the new one.
        QCOMPARE(reg::headers(t).mid(0, reg::kColumns), reg::headers());
        QVERIFY(tables::repairsView(t).startsWith(
            tables::repairsView().chopped(int(strlen("  version\nfrom orlakt_record")))));
    }

    // The servers running today were made by these statements; the table makes the same ones (the
    // report view's text spaced otherwise), so that a server made now and one upgraded agree.
    void schemaIsTheOneServersWereMadeWith() {
        const std::vector<QStringList> before = statementsBefore();
        QCOMPARE(int(before.size()), tables::kSchemaVersion);
        for (int from = 0; from < tables::kSchemaVersion; ++from) {
            const QStringList now = tables::upgrade(from, QStringLiteral("public"));
            QCOMPARE(now.size(), before[size_t(from)].size());
            for (int i = 0; i < now.size(); ++i) {
                const QString& was = before[size_t(from)][i];
                if (was.startsWith(QLatin1String("create view orlakt_repairs")))
                    QCOMPARE(folded(now[i]), folded(was));
                else
                    QCOMPARE(now[i], was);
            }
        }
    }

    void serverStoresTheSameSchema() {
        TestDatabase made, earlier;
        SKIP_WITHOUT(made);
        SKIP_WITHOUT(earlier);
        ServerRegister server(made.settings, QStringLiteral("column-table"));
        const ServerResult<> connected = server.connect();
        QVERIFY2(connected, qPrintable(messageOf(connected)));
        QVERIFY(earlier.exec("create table orlakt_schema (version int not null)"));
        for (const QStringList& step : statementsBefore())
            for (const QString& statement : step)
                QVERIFY2(earlier.exec(statement), qPrintable(statement.left(80)));
        QVERIFY(earlier.exec(QStringLiteral("insert into orlakt_schema values (%1)").arg(tables::kSchemaVersion)));
        const QStringList stored = storedSchema(made.settings);
        QVERIFY(stored.size() > 100);
        QCOMPARE(stored, storedSchema(earlier.settings));
    }

    // The corpus script keeps its own spelling of the record; it is the table's.
    void corpusScriptLaysOutTheRecordAsTheTable() {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral(ORLAKT_MAKE_CORPUS), QStringLiteral("--layout")});
        if (!python.waitForStarted())
            QSKIP("python3 is not installed");
        QVERIFY(python.waitForFinished());
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject layout = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        const QJsonArray fields = layout.value("fields").toArray();
        QCOMPARE(int(fields.size()), reg::kFields);
        const std::map<QString, int> settings{{"firm", reg::FirmInfoField},
                                              {"master", reg::MasterNameField},
                                              {"contact", reg::MasterContactField},
                                              {"heading", reg::ReceiptHeaderField},
                                              {"currency", reg::CurrencyNameField}};
        for (int f = 0; f < reg::kFields; ++f) {
            if (reg::isRecordSetting(f))
                QCOMPARE(settings.at(fields[f].toString()), f);
            else
                QCOMPARE(fields[f].toInt(-1), reg::columnOfField(f));
        }
        for (const auto& name : layout.value("history_names").toArray())
            QVERIFY2(reg::historyNames().contains(name.toString()), qPrintable(name.toString()));
    }
};

QTEST_MAIN(TestColumnTable)
#include "tst_column_table.moc"
