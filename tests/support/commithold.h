// A connection cut while the server works on a desk's change. A trigger on the records makes the
// desk's backend wait, and this helper cuts the connection while it waits: at the statement itself,
// inside COMMIT before anything is stored (both wait for an advisory lock a connection of this
// helper holds), or after COMMIT has stored the change, waiting for a standby that never answers
// (the test server names one; see tools/pg-server.sh). It ends the backend, or for ClientCut shuts
// the desk's own socket while the backend waits inside COMMIT, as a network gone between them
// would: the backend lives on, not knowing, until someone ends it. So a test knows exactly where
// the connection went away and whether the server holds the change, with no timing guess. Once
// that backend is gone the lock is let go and the trigger dropped, so that what the test sends
// afterwards goes through.
#pragma once

#include "serverfixture.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <libpq-fe.h>
#include <memory>
#include <semaphore>
#include <sys/socket.h>

class CommitHold {
public:
    enum Where { AtStatement, AtCommit, AfterCommit, ClientCut };

    // Puts the trigger on the database's records (the tables must be there).
    // `desk`: the connection whose socket ClientCut shuts.
    CommitHold(const TestDatabase& db, Where where, const QString& desk = {})
        : m_settings(db.settings), m_where(where), m_socket(where == ClientCut ? clientSocket(desk) : -1) {
        const bool made =
            db.exec(QStringLiteral("create function orlakt_test_hold() returns trigger language plpgsql as $$ "
                                   "begin if tg_argv[0] = 'stored' then "
                                   "perform set_config('synchronous_commit', 'on', true); "
                                   "else perform pg_advisory_xact_lock(%1); end if; return null; end $$")
                        .arg(kLock)) &&
            db.exec(
                QStringLiteral("create constraint trigger orlakt_test_hold after insert or update or delete "
                               "on orlakt_record deferrable initially %1 for each row execute function "
                               "orlakt_test_hold('%2')")
                    .arg(where == AtStatement ? "immediate" : "deferred", where == AfterCommit ? "stored" : "lock"));

        if (!made)
            why = QStringLiteral("the waiting trigger could not be made");
        else if (where == AfterCommit &&
                 !db.exec(QStringLiteral("do $$ begin if current_setting('synchronous_standby_names') = '' or "
                                         "current_setting('synchronous_commit') <> 'local' then "
                                         "raise exception 'no standby named'; end if; end $$")))
            why = QStringLiteral("the test server names no standby to wait for (tools/pg-server.sh does)");
        ok = why.isEmpty();
    }
    ~CommitHold() {
        if (m_thread)
            m_thread->wait();
    }
    CommitHold(const CommitHold&) = delete;
    CommitHold& operator=(const CommitHold&) = delete;

    bool ok = false;
    QString why;

    // Takes the lock; from then on the first backend that waits where the trigger holds it is cut
    // off. Returns once the lock is held.
    bool arm() {
        if (m_where == ClientCut && m_socket < 0)
            return false;
        m_ended = 0;
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        m_ready.acquire();
        return m_held;
    }
    // Waits for the cut; the process id of the backend cut off, 0 when none waited. All but
    // ClientCut also wait for the helper to let go.
    int ended() {
        m_cut.acquire();
        if (m_where != ClientCut && !finish())
            return 0;
        return m_ended;
    }
    // Waits until the backend cut off is gone, the lock let go and the trigger dropped; whether all went so.
    bool finish() {
        if (m_thread)
            m_thread->wait();
        m_thread.reset();
        return m_letGo;
    }

    // The socket of a connection of this process, by its name.
    static int clientSocket(const QString& connectionName) {
        const QVariant handle = QSqlDatabase::database(connectionName, false).driver()->handle();
        // The driver hands it out under the name of the libpq type behind PGconn.
        if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
            return -1;
        return PQsocket(*static_cast<PGconn* const*>(handle.constData()));
    }

private:
    static constexpr int kLock = 7031;

    void run() {
        const QString name = QStringLiteral("commit-hold-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(m_settings.host);
            db.setDatabaseName(m_settings.database);
            db.setUserName(m_settings.user);
            QSqlQuery lock(db);
            m_held = db.open() && lock.prepare(QStringLiteral("select pg_advisory_lock(?)")) && [&] {
                lock.addBindValue(kLock);
                return lock.exec();
            }();
            m_ready.release();
            if (m_held) {
                // The one backend of this database waiting there is the desk's.
                QSqlQuery waiting(db);
                waiting.prepare(QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                               "and wait_event = ? and pid <> pg_backend_pid()"));
                const QDeadlineTimer deadline(15000);
                int pid = 0;
                while (!pid && !deadline.hasExpired()) {
                    waiting.addBindValue(m_where == AfterCommit ? QStringLiteral("SyncRep")
                                                                : QStringLiteral("advisory"));
                    if (waiting.exec() && waiting.next())
                        pid = waiting.value(0).toInt();
                    else
                        QThread::msleep(5);
                }
                bool gone = true;
                if (pid && m_where == ClientCut) {
                    m_ended = ::shutdown(m_socket, SHUT_RDWR) == 0 ? pid : 0;
                    m_cut.release();
                    // Until the desk, back on a new connection, ends it.
                    QSqlQuery alive(db);
                    alive.prepare(QStringLiteral("select 1 from pg_stat_activity where pid = ?"));
                    for (;;) {
                        alive.addBindValue(pid);
                        gone = alive.exec() && !alive.next();
                        if (gone || deadline.hasExpired())
                            break;
                        QThread::msleep(5);
                    }
                } else {
                    if (pid) {
                        QSqlQuery end(db);
                        end.prepare(QStringLiteral("select pg_terminate_backend(?)"));
                        end.addBindValue(pid);
                        if (end.exec() && end.next() && end.value(0).toBool())
                            m_ended = pid;
                    }
                    m_cut.release();
                }
                QSqlQuery unlock(db);
                unlock.prepare(QStringLiteral("select pg_advisory_unlock(?)"));
                unlock.addBindValue(kLock);
                unlock.exec();
                // Waits for the ended backend's locks on the table to go.
                QSqlQuery drop(db);
                drop.exec(QStringLiteral("set statement_timeout = 10000"));
                m_letGo = drop.exec(QStringLiteral("drop trigger orlakt_test_hold on orlakt_record")) && gone;
            } else {
                m_cut.release();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    srv::ConnectionSettings m_settings;
    Where m_where;
    int m_socket;
    std::unique_ptr<QThread> m_thread;
    std::binary_semaphore m_ready{0};
    std::binary_semaphore m_cut{0};
    bool m_held = false;
    bool m_letGo = false;
    std::atomic<int> m_ended{0};
};
