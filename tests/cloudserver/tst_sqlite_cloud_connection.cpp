// The SQLite connections of one process write through one shared writer, which commits the
// transactions that waited together. What each caller must still be able to rely on: its own
// transaction kept or undone alone, its failure its own, its write seen once it returns.

#include "SqliteCloudConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using norvy::server::CloudConnection;
using norvy::server::SqliteCloudConnection;

namespace {

constexpr int kWaiting = 6;

qint64 count(CloudConnection &sql, const QString &where) {
    return sql.select(QStringLiteral("SELECT count(*) AS n FROM rate_attempts WHERE %1").arg(where))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

} // namespace

class TestSqliteCloudConnection : public QObject {
    Q_OBJECT

private slots:
    // One transaction holds the writer while others queue up behind it: the queued ones run
    // as one group, where one of them fails halfway. Its rows are undone, the others' kept.
    void aFailedTransactionIsUndoneAlone() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cloud.db"));
        SqliteCloudConnection first(path);
        // Opened here: opening one brings the schema up to date, a transaction of its own.
        std::vector<std::unique_ptr<SqliteCloudConnection>> connections;
        for (int i = 0; i <= kWaiting; ++i) {
            connections.push_back(std::make_unique<SqliteCloudConnection>(path));
        }

        std::atomic<bool> holding = false;
        std::atomic<int> started = 0;
        std::thread holder([&] {
            SqliteCloudConnection &sql = *connections.back();
            sql.transaction([&] {
                sql.execute(QStringLiteral("INSERT INTO rate_attempts (subject, until_ms) "
                                           "VALUES ('holder', 1)"));
                holding = true;
                // Long enough for every other thread to ask for its turn meanwhile.
                while (started < kWaiting) {
                    QThread::msleep(5);
                }
                QThread::msleep(100);
            });
        });
        while (!holding) {
            QThread::msleep(1);
        }

        std::vector<std::thread> waiting;
        std::vector<int> outcome(kWaiting, -1); // 1 kept, 0 refused
        for (int i = 0; i < kWaiting; ++i) {
            waiting.emplace_back([&, i] {
                SqliteCloudConnection &sql = *connections[size_t(i)];
                const bool fails = i == kWaiting / 2;
                ++started;
                try {
                    sql.transaction([&] {
                        sql.execute(QStringLiteral("INSERT INTO rate_attempts (subject, "
                                                   "until_ms) VALUES ($1, 1)"),
                                    {QStringLiteral("job%1").arg(i)});
                        // Read back inside the transaction: the caller's statements reach
                        // the writer, not a connection of its own that sees nothing yet.
                        if (count(sql, QStringLiteral("subject = 'job%1'").arg(i)) != 1) {
                            throw std::logic_error("own write not seen");
                        }
                        if (fails) {
                            throw std::runtime_error("refused halfway");
                        }
                    });
                    outcome[size_t(i)] = 1;
                } catch (const std::runtime_error &) {
                    outcome[size_t(i)] = 0;
                }
            });
        }
        holder.join();
        for (std::thread &t : waiting) {
            t.join();
        }

        for (int i = 0; i < kWaiting; ++i) {
            const bool fails = i == kWaiting / 2;
            QCOMPARE(outcome[size_t(i)], fails ? 0 : 1);
            // Seen on a connection's own reads as soon as its transaction returned.
            QCOMPARE(count(first, QStringLiteral("subject = 'job%1'").arg(i)), fails ? 0 : 1);
        }
        QCOMPARE(count(first, QStringLiteral("subject = 'holder'")), 1);
    }

    // A write outside a transaction waits for its turn as a transaction does, and a failing
    // statement throws to its caller, leaving the writer usable.
    void aSingleWriteFailsAloneAndTheWriterGoesOn() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cloud.db"));
        SqliteCloudConnection sql(path);
        QCOMPARE(sql.execute(QStringLiteral("INSERT INTO rate_attempts (subject, until_ms) "
                                            "VALUES ('a', 1)")),
                 qint64(1));
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 sql.execute(QStringLiteral("INSERT INTO no_such_table "
                                                            "VALUES (1)")));
        QCOMPARE(sql.execute(QStringLiteral("UPDATE rate_attempts SET until_ms = 2")), qint64(1));
        QCOMPARE(count(sql, QStringLiteral("until_ms = 2")), 1);
    }

    // No commit copies the log into the file (a thread does it beside them), yet under
    // writes that never pause the log still starts again from its beginning once copied,
    // rather than growing for ever: its header's checkpoint number, which a restart moves
    // on, changes while one thread commits without a pause.
    void theLogStartsAgainUnderWritesWithoutPause() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cloud.db"));
        SqliteCloudConnection sql(path);
        const auto checkpointNumber = [&] {
            QFile log(path + QStringLiteral("-wal"));
            if (!log.open(QIODevice::ReadOnly)) {
                return QByteArray();
            }
            return log.read(32).mid(12, 4); // WAL header: checkpoint sequence number
        };
        qint64 commits = 0;
        const auto write = [&] {
            sql.execute(QStringLiteral("INSERT INTO rate_attempts (subject, until_ms) VALUES "
                                       "($1, 1)"),
                        {QStringLiteral("s%1").arg(commits++)});
        };
        write();
        const QByteArray first = checkpointNumber();
        QCOMPARE(first.size(), 4);
        QElapsedTimer clock;
        clock.start();
        while (checkpointNumber() == first && clock.elapsed() < 120000) {
            write();
        }
        QVERIFY2(checkpointNumber() != first,
                 qPrintable(QStringLiteral("the log never started again in %1 commits, %2 bytes")
                                .arg(commits)
                                .arg(QFileInfo(path + QStringLiteral("-wal")).size())));
    }
};

QTEST_GUILESS_MAIN(TestSqliteCloudConnection)
#include "tst_sqlite_cloud_connection.moc"
