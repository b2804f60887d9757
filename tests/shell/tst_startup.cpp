/*
 * Starts the application in two ways and checks what comes of it. Two tests build an AppContext
 * and a Startup inside the test process, look at the window, the route and the journal's indexes,
 * then leave the event loop by closing the window. The others launch the built executable through
 * runProgram, which follows the migration rows with bookkeeping while the program runs and returns
 * a Run holding its fate and its stderr. Folders are temporary, with the database expected at
 * com.norvy.app/norvy.db beneath them.
 */
#include "AppContext.h"
#include "JournalIndexes.h"
#include "JournalUpkeep.h"
#include "LocalDb.h"
#include "Migration.h"
#include "Router.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace norvy;

namespace {

// Reads the bookkeeping of a file with the bare engine, outside the program.
QStringList bookkeeping(const QString &path) {
    // Stays empty while the file or its table does not exist yet, which lets runProgram poll it
    // from the moment the process starts.
    QStringList rows;
    sqlite3 *db = nullptr;
    // Read-only and without the create flag: a poll that comes before the program has made its
    // database must not leave an empty file in its place.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "SELECT version, success, installed_on, hex(checksum), execution_time "
                "FROM _schema_migrations ORDER BY version",
                -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList values;
                for (int c = 0; c < 5; ++c) {
                    values << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, c)));
                }
                rows << values.join(QLatin1Char('|'));
            }
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own.
        sqlite3_finalize(statement);
    }
    // SQLite normally hands out a handle even when opening fails, and that one has to be closed as
    // well.
    sqlite3_close(db);
    return rows;
}

struct Run {
    bool stillRunning = false;
    // Stays -1 when the program did not start or had to be killed, so neither can pass for the
    // status 1 of a refusal.
    int exitCode = -1;
    QString stderrText;
    QString ending; // how a program that is no longer running got there, for the failure
};

// Starts the built program with its configuration under xdgHome. A healthy program keeps
// its window open: it is stopped once its database is migrated and it has stayed up a while.
Run runProgram(const QString &xdgHome, const QString &dbPath) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without it Qt itself warns on stderr, which would hide what the program wrote there.
    const QString runtimeDir = xdgHome + QStringLiteral("/runtime");
    QDir().mkpath(runtimeDir);
    // Qt also warns when the runtime folder is open to others, so it gets owner rights only;
    // refusalsEndWithStatusOne accepts exactly one line on stderr.
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVY_EXECUTABLE), {});
    Run run;
    if (!process.waitForStarted(10000)) {
        run.ending = QStringLiteral("did not start: ") + process.errorString();
        return run;
    }
    // The number of rows that marks a finished migration, since the table holds one row per step.
    const qsizetype steps = norvyMigrations().size();
    QElapsedTimer timer;
    timer.start();
    while (process.state() == QProcess::Running && timer.elapsed() < 20000) {
        // Returns early if the program ends. It also lets QProcess notice that end, as no event
        // loop runs here to update its state.
        process.waitForFinished(200);
        // Once all rows are there the program gets 1.5 seconds more, so that a failure just after
        // the migration still shows as an ended process.
        if (bookkeeping(dbPath).size() >= steps) {
            process.waitForFinished(1500);
            break;
        }
    }
    // Also true when the 20 seconds ran out before the migration was complete, so callers that
    // need the rows must check them separately.
    run.stillRunning = process.state() == QProcess::Running;
    if (run.stillRunning) {
        // Killed rather than closed, then waited for, so that the process is gone before a caller
        // opens the database or starts the program again.
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.exitCode = process.exitCode();
        // After a crash the exit code means nothing, so the failure text takes QProcess's own
        // description instead.
        run.ending = process.exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("crashed: ") + process.errorString()
                         : QStringLiteral("ended with status %1").arg(run.exitCode);
    }
    run.stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowAndRootItem() {
        QTemporaryDir dir;
        AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
        Startup startup(context);
        // start() answers with an empty text on success and with the cause otherwise, so a failing
        // comparison prints that cause.
        QCOMPARE(startup.start(), QString());
        QQuickWindow *window = startup.window();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Norvy"));
        QCOMPARE(window->size(), QSize(960, 680));
        QVERIFY(window->isVisible());
        QCOMPARE(window->visibility() == QWindow::Maximized, false);
        QVERIFY(window->maximumSize().width() > 10000); // freely resizable
        QVERIFY(window->minimumSize().width() < 10);
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("app")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("com.norvy.app/norvy.db"))));
        // The first navigation goes to "/", whose screen sends a first run to the welcome route.
        QTRY_COMPARE(context.router().currentPath(), QStringLiteral("/welcome"));
        // The welcome route is the first entry, so the redirect replaced "/" in the history
        // instead of adding to it; going back cannot land on "/" and be redirected again.
        QCOMPARE(context.router().history().first(), QStringLiteral("/welcome"));

        // Armed before exec() because exec() blocks. Closing the last window must end the loop
        // with status 0; if it did not, the test would hang here.
        QTimer::singleShot(50, window, &QWindow::close);
        QCOMPARE(QGuiApplication::exec(), 0);
    }

    // A long journal written by an older build (without the figures' indexes): the window
    // opens first, says the figures are being prepared, and the indexes follow.
    void longJournalGetsItsIndexesAfterTheWindow() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.norvy.app"));
        {
            // Lives in its own block so that this context is destroyed before a second one opens
            // the same folder.
            AppContext older(folder);
            LocalDb &db = *test::await(getLocalDb(older));
            test::await(db.execute(QStringLiteral("INSERT INTO places (name) VALUES ('Akwa')")));
            // Writes one wash more than kBuildAtOpenLimit, just enough for the indexes to be put
            // off instead of built while opening. The recursive query counts from 1 up to that
            // number, and 'x' || i gives each wash its own client id. Place 1 is the row inserted
            // just above.
            test::await(db.execute(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
                    "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                    "employee_name, performed_at, client_updated_at) SELECT 1, 'x' || i, 'P', "
                    "'S', 'E', '2025-03-03T10:00:00.000Z', '2025-03-03T10:00:00.000Z' FROM n"),
                {LocalDb::kBuildAtOpenLimit + 1}));
            auto drop = [](SqlConnection &c) { dropJournalReadStructures(c); };
            // Runs on the database's worker and is awaited, so the indexes are gone before the
            // block ends.
            test::await(db.onWorker(std::move(drop)));
        }
        AppContext context(folder);
        Startup startup(context);
        QCOMPARE(startup.start(), QString());
        QVERIFY(startup.window());
        // Checked straight after start(), before the test waits for anything: the window exists
        // while the build is still outstanding.
        QVERIFY(context.localDb().journalBuildPending());
        QVERIFY(context.journalUpkeep().preparing());
        // Waiting this way keeps the event loop turning, with up to a minute for the build.
        QTRY_VERIFY_WITH_TIMEOUT(!context.journalUpkeep().preparing(), 60000);
        QVERIFY(!context.localDb().journalBuildPending());
        auto ready = [](SqlConnection &c) { return journalReadStructuresReady(c); };
        // Asks the database itself, since the two flags above only tell what the program believes.
        QVERIFY(test::await(context.localDb().onWorker(std::move(ready))));
        QTimer::singleShot(0, startup.window(), &QWindow::close);
        QCOMPARE(QGuiApplication::exec(), 0);
    }

    void firstAndSecondStart() {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("com.norvy.app"));
        const QString dbPath = folder + QStringLiteral("/norvy.db");
        const Run first = runProgram(home.path(), dbPath);
        QVERIFY2(first.stillRunning,
                 qPrintable(first.ending + QLatin1Char('\n') + first.stderrText));
        // Needed besides stillRunning, which a program stuck halfway through its migrations would
        // satisfy too.
        QCOMPARE(bookkeeping(dbPath).size(), norvyMigrations().size()); // every step, once
        const QFile::Permissions groupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                                  QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther;
        // Masks out the owner's bits and expects nothing to remain: neither the folder nor the
        // database may be open to group or others.
        QCOMPARE(QFileInfo(folder).permissions() & groupAndOthers, QFile::Permissions());
        QCOMPARE(QFileInfo(dbPath).permissions() & groupAndOthers, QFile::Permissions());

        const QStringList before = bookkeeping(dbPath);
        const Run second = runProgram(home.path(), dbPath);
        QVERIFY2(second.stillRunning,
                 qPrintable(second.ending + QLatin1Char('\n') + second.stderrText));
        // The rows include the installation time, the checksum and the execution time, so a step
        // that was run or recorded again would show even under the same version.
        QCOMPARE(bookkeeping(dbPath), before);
    }

    // Each row names an obstacle to put in place and a fragment that the program's message must
    // contain.
    void refusalsEndWithStatusOne_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("cause");
        QTest::addRow("folder named norvy.db") << "folder"
                                               << "norvy.db";
        QTest::addRow("not a database") << "garbage"
                                        << "not a database";
        QTest::addRow("unknown migration") << "version99"
                                           << "migration 99";
        QTest::addRow("config folder is a file") << "blocked"
                                                 << "com.norvy.app";
    }
    void refusalsEndWithStatusOne() {
        QFETCH(QString, obstacle);
        QFETCH(QString, cause);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("com.norvy.app"));
        const QString dbPath = folder + QStringLiteral("/norvy.db");
        QDir().mkpath(folder);
        if (obstacle == QStringLiteral("folder")) {
            // A folder under the database's own name cannot be opened as a file.
            QDir().mkpath(dbPath);
        } else if (obstacle == QStringLiteral("garbage")) {
            QFile file(dbPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 4096 bytes of 'x' lack the header SQLite looks for. The file is closed, and so
            // flushed, when this branch ends, before the program starts.
            file.write(QByteArray(4096, 'x'));
        } else if (obstacle == QStringLiteral("version99")) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
            // A well-formed table whose single row records version 99 as successful, a step the
            // program does not know.
            QCOMPARE(sqlite3_exec(db,
                                  "CREATE TABLE _schema_migrations (version BIGINT PRIMARY KEY, "
                                  "description TEXT NOT NULL, installed_on TIMESTAMP NOT NULL "
                                  "DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum "
                                  "BLOB NOT NULL, execution_time BIGINT NOT NULL);"
                                  "INSERT INTO _schema_migrations (version, description, success, "
                                  "checksum, execution_time) VALUES (99, 'x', 1, zeroblob(48), 1);",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        } else if (obstacle == QStringLiteral("blocked")) {
            // The folder made above gives way to a plain file of the same name, so the program has
            // nowhere to create its database.
            QDir(folder).removeRecursively();
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Run run = runProgram(home.path(), dbPath);
        QVERIFY2(!run.stillRunning, "the program should not have started");
        // Also rules out a program that could not be launched, for which the code would still be
        // -1.
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.stderrText.trimmed().split(QLatin1Char('\n'));
        // One line and no more: the cause must not be buried under other output. Trimming removes
        // the final line break, which would otherwise count as a second line.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(cause), qPrintable(lines.first()));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
