// The server guide (docs/server.md) followed as it stands, on a PostgreSQL server of the test's own
// whose superuser is "postgres", as on a Debian server. Its shell commands run as written, as root
// (the guide's runuser), with PGHOST pointing PostgreSQL's tools at this server and the test's own
// folders and names where the guide names the shop's: the owner and a desk's user with their rights,
// the certificates and the TLS settings, a backup and its restore.
#include "server/serverregister.h"
#include "serverfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace srv;

namespace {

struct Block {
    QString kind; // what follows the opening ``` ("sh", "conf", ...)
    QString text;
};

std::vector<Block> guideBlocks() {
    QFile doc(QStringLiteral(ORLAKT_SERVER_DOC));
    std::vector<Block> out;
    if (!doc.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromUtf8(doc.readAll());
    const QRegularExpression block(QStringLiteral("(?m)^( *)```(\\S+)\\n(.*?)^\\1```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    for (auto m = block.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch b = m.next();
        // A block inside a list is indented as its fence is; its lines are the same without it.
        const qsizetype indent = b.captured(1).size();
        QStringList lines = b.captured(3).split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.mid(std::min(indent, qsizetype(line.size() - line.trimmed().size())));
        out.push_back({b.captured(2), lines.join(QLatin1Char('\n'))});
    }
    return out;
}

// The one block of that kind holding `part`; empty when there is none or more than one.
QString blockWith(const std::vector<Block>& blocks, const QString& kind, const QString& part) {
    QStringList found;
    for (const Block& b : blocks)
        if (b.kind == kind && b.text.contains(part))
            found << b.text;
    return found.size() == 1 ? found.front() : QString();
}

// The lines of a block that are no comment.
QStringList linesOf(const QString& block) {
    QStringList out;
    for (const QString& line : block.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')))
            out << line.trimmed();
    return out;
}

class Guide {
public:
    Guide(const OwnCluster& cluster, QMap<QString, QString> names) : m_cluster(cluster), m_names(std::move(names)) {}
    int port = 5432;

    // Runs a shell block of the guide with the test's names in place of the shop's, without the
    // lines that install or restart the system's server; what it wrote, or why it failed.
    bool run(QString block, QString& out, const QByteArray& input = {}) const {
        for (auto it = m_names.begin(); it != m_names.end(); ++it)
            block.replace(it.key(), it.value());
        QStringList lines;
        for (const QString& line : block.split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1String("apt-get ")) && !line.startsWith(QLatin1String("systemctl ")))
                lines << line;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), m_cluster.folder);
        env.insert(QStringLiteral("PGPORT"), QString::number(port));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A session of its own: no terminal to ask a password on, so the tools read it from the input.
        p.start(QStringLiteral("setsid"),
                {QStringLiteral("bash"), QStringLiteral("-e"), QStringLiteral("-c"), lines.join(QLatin1Char('\n'))});
        p.write(input);
        p.closeWriteChannel();
        const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        out = QString::fromLocal8Bit(p.readAll());
        if (!done)
            out = QStringLiteral("%1\n--- failed: %2").arg(lines.join(QLatin1Char('\n')), out);
        return done;
    }

private:
    const OwnCluster& m_cluster;
    QMap<QString, QString> m_names;
};

int connections = 0;

ConnectionSettings at(const OwnCluster& c, const QString& database, const QString& user) {
    return ConnectionSettings{c.folder, c.port, database, user};
}

Change intake(const std::string& shown, const char* client) {
    Change c;
    c.kind = Change::Insert;
    c.columns[reg::ReceiptNo] = shown;
    c.columns[reg::ClientName] = client;
    return c;
}

// A desk of the test: its connection's name, for statements of the test's own on it.
struct GuideDesk {
    explicit GuideDesk(const ConnectionSettings& s)
        : name(QStringLiteral("guide-%1").arg(++connections)), link(s, name) {}
    // The first value of a statement, "ERROR" when the server refused it.
    QString value(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(sql))
            return QStringLiteral("ERROR");
        return q.next() ? q.value(0).toString() : QString();
    }
    QString name;
    ServerRegister link;
};

} // namespace

class TstServerGuide : public QObject {
    Q_OBJECT
private slots:
    void followedAsWritten();
};

void TstServerGuide::followedAsWritten() {
    const std::vector<Block> blocks = guideBlocks();
    QVERIFY(!blocks.empty());
    // Every command runs without sudo, which a server installed without it lacks.
    for (const Block& b : blocks)
        if (b.kind == "sh")
            for (const QString& line : linesOf(b.text))
                QVERIFY2(!line.startsWith(QLatin1String("sudo ")), qPrintable(line));
    const QString setup = blockWith(blocks, "sh", "createuser --pwprompt orlakt");
    const QString deskUser = blockWith(blocks, "sh", "createuser --pwprompt desk2");
    const QString noTemp = blockWith(blocks, "sh", "revoke temporary");
    const QString certificates = blockWith(blocks, "sh", "openssl");
    const QString conf = blockWith(blocks, "conf", "ssl");
    const QString hba = blockWith(blocks, "pg_hba", "hostssl");
    const QString dump = blockWith(blocks, "sh", "pg_dump");
    const QString restore = blockWith(blocks, "sh", "pg_restore");
    for (const QString* b : {&setup, &deskUser, &noTemp, &certificates, &conf, &hba, &dump, &restore})
        QVERIFY2(!b->isEmpty(), "a part of the guide is missing, or is there twice");
    if (::geteuid() != 0)
        QSKIP("the guide's commands run as root (runuser)");

    OwnCluster cluster(QStringLiteral("postgres"));
    SKIP_WITHOUT(cluster);
    QVERIFY2(cluster.start(), qPrintable(cluster.why));
    const QString etc = cluster.path(QStringLiteral("etc"));
    const QString backups = cluster.path(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(etc));
    Guide guide(cluster, {{QStringLiteral("/etc/postgresql/15/main"), etc},
                          {QStringLiteral("/var/lib/postgresql/backups"), backups},
                          {QStringLiteral("shop-server"), QStringLiteral("localhost")},
                          {QStringLiteral("192.168.1.0/24"), QStringLiteral("127.0.0.1/32")}});
    QString out;
    const QByteArray password = "secret\nsecret\n";

    // The owner and the database; the owner's desk makes the tables; then a desk's user.
    QVERIFY2(guide.run(setup, out, password), qPrintable(out));
    {
        GuideDesk owner(at(cluster, "orlakt", "orlakt"));
        const ServerResult<> made = owner.link.connect();
        QVERIFY2(made, qPrintable(messageOf(made)));
    }
    QVERIFY2(guide.run(deskUser, out, password), qPrintable(out));
    QVERIFY2(guide.run(noTemp, out), qPrintable(out));
    {
        GuideDesk desk(at(cluster, "orlakt", "desk2"));
        QVERIFY(desk.link.connect().has_value());
        std::vector<Applied> applied;
        QVERIFY(into(desk.link.apply({intake("1", "first")}, std::nullopt), applied));
        QCOMPARE(desk.value("select setval('orlakt_record_pos', 1)"), QStringLiteral("ERROR"));
        QCOMPARE(desk.value("select setval('orlakt_history_id_seq', 1)"), QStringLiteral("ERROR"));
        QCOMPARE(desk.value("create temporary table t (x int)"), QStringLiteral("ERROR"));
    }

    // TLS: the certificates, the server's settings, the hostssl line; the desk with verify-full.
    QVERIFY2(guide.run(certificates, out), qPrintable(out));
    QCOMPARE(QFileInfo(etc + "/server.key").permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    QStringList settings = linesOf(conf);
    for (QString& line : settings)
        line.replace(QStringLiteral("/etc/postgresql/15/main"), etc);
    QStringList rules = linesOf(hba);
    for (QString& line : rules)
        line.replace(QStringLiteral("192.168.1.0/24"), QStringLiteral("127.0.0.1/32"));
    rules.prepend(QStringLiteral("local all all trust"));
    QVERIFY2(cluster.startOnTcp(settings, rules), qPrintable(cluster.why));
    guide.port = cluster.port;
    const QString passwords = cluster.path(QStringLiteral("pgpass"));
    {
        QFile f(passwords);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("localhost:%1:orlakt:desk2:secret\n").arg(guide.port).toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    qputenv("PGPASSFILE", QFile::encodeName(passwords));
    ConnectionSettings tls{QStringLiteral("localhost"), guide.port, QStringLiteral("orlakt"),
                           QStringLiteral("desk2")};
    tls.sslMode = QStringLiteral("verify-full");
    tls.sslRootCert = etc + QStringLiteral("/shop-root.crt");
    {
        GuideDesk desk(tls);
        const ServerResult<> connected = desk.link.connect();
        QVERIFY2(connected, qPrintable(messageOf(connected)));
        QCOMPARE(desk.value("select ssl from pg_stat_ssl where pid = pg_backend_pid()"), QStringLiteral("true"));
    }
    for (const auto& [host, mode, told] : {std::tuple{"127.0.0.1", "verify-full", "выдан не на имя"},
                                           std::tuple{"localhost", "disable", "только с шифрованием"}}) {
        ConnectionSettings other = tls;
        other.host = QLatin1String(host);
        other.sslMode = QLatin1String(mode);
        GuideDesk desk(other);
        const ServerResult<> refused = desk.link.connect();
        QVERIFY2(!refused && refused.error().message.contains(QString::fromUtf8(told)),
                 qPrintable(messageOf(refused)));
    }

    // A backup the postgres user's own, and a restore from it.
    QVERIFY2(guide.run(dump, out), qPrintable(out));
    const QString dumped = QStringLiteral("orlakt-%1.dump").arg(QDate::currentDate().toString(Qt::ISODate));
    struct stat folder {
    }, file{};
    QCOMPARE(::stat(QFile::encodeName(backups).constData(), &folder), 0);
    QCOMPARE(::stat(QFile::encodeName(backups + "/" + dumped).constData(), &file), 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QCOMPARE(file.st_mode & 0777, 0600u);
    QCOMPARE(file.st_uid, folder.st_uid);
    QVERIFY(folder.st_uid != 0);
    QVERIFY2(guide.run(QString(restore).replace(QRegularExpression("orlakt-\\d{4}-\\d{2}-\\d{2}\\.dump"), dumped),
                       out),
             qPrintable(out));
    GuideDesk original(at(cluster, "orlakt", "orlakt"));
    GuideDesk restored(at(cluster, "orlakt_restored", "orlakt"));
    QVERIFY(original.link.connect().has_value());
    QVERIFY(restored.link.connect().has_value());
    Snapshot was, back;
    QVERIFY(into(original.link.load(), was));
    QVERIFY(into(restored.link.load(), back));
    QCOMPARE(back.records.size(), size_t(1));
    QCOMPARE(back.records[0].fields, was.records[0].fields);
    std::vector<reg::HistoryLine> lines;
    QVERIFY(into(restored.link.readHistory("1", false), lines));
    QVERIFY(!lines.empty());
    QCOMPARE(lines.front().user, QStringLiteral("desk2"));
}

QTEST_GUILESS_MAIN(TstServerGuide)
#include "tst_server_guide.moc"
