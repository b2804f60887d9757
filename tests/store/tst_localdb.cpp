/*
 * Checks the asynchronous SQLite layer against real database files: rows and types, parameter
 * binding, request order, constraints, transactions, cached schema facts, file permissions, damage
 * reports and failed opens. Most cases build a TempContext and block on its database with await,
 * which also rethrows a failed request as LocalDbError. The schema test works on two bare
 * SqlConnection objects instead, and the last two manage their own folder because they tamper with
 * the file before opening it. Each case makes its own temporary database, so no rows pass from one
 * case to another.
 */
#include "AppContext.h"
#include "Error.h"
#include "LocalDb.h"
#include "SqlConnection.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

// Qt Test runs the private slots as test functions and feeds a slot from the rows of its namesake
// ending in _data. The class has no fields, so a slot can be run alone or in another order.
class TestLocalDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsAreKeyedByNameOrAlias() {
        TempContext t;
        const auto count = await(t.db().select(QStringLiteral("SELECT COUNT(*) as c FROM places")));
        // An aggregate gives one row even over an empty table, while the filtered select further
        // down gives no row at all; callers may use first() without a check only in the former
        // case.
        QCOMPARE(count.size(), 1);
        QCOMPARE(count.first().keys(), QStringList{QStringLiteral("c")});
        QCOMPARE(count.first().value("c").toLongLong(), 0);
        QCOMPARE(
            await(t.db().select(QStringLiteral("SELECT * FROM places WHERE id = $1"), {42})).size(),
            0);

        // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through floating
        // point would bring back 9007199254740992.
        const auto typed = await(t.db().select(
            QStringLiteral("SELECT $1 AS i, $2 AS d, $3 AS t, $4 AS n, 7 AS seven"),
            {qint64(9007199254740993LL), 2.5, QStringLiteral("Lavage « complet »"), QVariant()}));
        const SqlRow &row = typed.first();
        // The type is compared before the value, because toLongLong() would also convert a string
        // or a double and hide a column that came back with the wrong type.
        QCOMPARE(row.value("i").typeId(), QMetaType::LongLong);
        QCOMPARE(row.value("i").toLongLong(), 9007199254740993LL);
        QCOMPARE(row.value("d").typeId(), QMetaType::Double);
        QCOMPARE(row.value("d").toDouble(), 2.5);
        QCOMPARE(row.value("t").toString(), QStringLiteral("Lavage « complet »"));
        QVERIFY(row.value("n").isNull());
        QCOMPARE(row.value("seven").toLongLong(), 7);

        // SELECT * yields every column under its own name.
        await(t.db().execute(QStringLiteral("INSERT INTO places (server_id, name) VALUES ($1, $2)"),
                             {QStringLiteral("p-1"), QStringLiteral("Akwa")}));
        // The insert gave no company_name, yet the row must still have that key. The count of 6
        // ties this test to the places table, so a migration adding a column there has to raise
        // it.
        const auto all = await(t.db().select(QStringLiteral("SELECT * FROM places")));
        QCOMPARE(all.first().keys().size(), 6);
        QVERIFY(all.first().contains("company_name"));
    }

    void executeReportsRowsAndLastId() {
        TempContext t;
        auto first = await(t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ($1)"),
                                          {QStringLiteral("A")}));
        // On a fresh file the first place gets id 1, and the later update and select by id 1 rely
        // on that.
        QCOMPARE(first.rowsAffected, 1);
        QCOMPARE(first.lastInsertId, 1);
        await(t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ('B')")));
        const auto changed = await(t.db().execute(QStringLiteral("UPDATE places SET code = $1"),
                                                  {QStringLiteral("ABC-001")}));
        // The update has no WHERE clause, so it touches both places, A and B.
        QCOMPARE(changed.rowsAffected, 2);
        // Placeholders may appear in any order; each $N is the N-th value.
        await(t.db().execute(QStringLiteral("UPDATE places SET name = $2 WHERE id = $1"),
                             {1, QStringLiteral("Akwa")}));
        // Binding by position in the text would put 1 into name and look for id 'Akwa', match
        // nothing and leave the name 'A'. Reading 'Akwa' back shows that $2 took the second value.
        QCOMPARE(await(t.db().select(QStringLiteral("SELECT name FROM places WHERE id = 1")))
                     .first()
                     .value("name")
                     .toString(),
                 QStringLiteral("Akwa"));
    }

    void requestsRunInArrivalOrder() {
        TempContext t;
        await(t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ('A')")));
        // Started without awaiting: every write must land, in order, before the read.
        std::vector<QCoro::Task<ExecResult>> writes;
        // A QCoro task starts running as soon as it is created, so each call hands over its insert
        // before the loop makes the next one. The tasks are kept so that their results can be
        // collected later.
        for (int i = 0; i < 200; ++i) {
            writes.push_back(t.db().execute(QStringLiteral("INSERT INTO items (title) VALUES ($1)"),
                                            {QString::number(i)}));
        }
        // This read is awaited before any of the writes, so finding 200 rows shows that it waited
        // its turn behind them. Sorting by id gives the order of insertion, so row i must hold
        // title i.
        const auto rows =
            await(t.db().select(QStringLiteral("SELECT title FROM items ORDER BY id")));
        QCOMPARE(rows.size(), 200);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(rows.at(i).value("title").toString(), QString::number(i));
        }
        // Awaiting a write late still brings out an exception it ended with. A task can only be
        // moved, hence the non-const reference and std::move.
        for (auto &write : writes) {
            await(std::move(write));
        }
    }

    void constraintsAreEnforced() {
        TempContext t;
        auto &db = t.db();
        const QString insertPlace =
            QStringLiteral("INSERT INTO places (server_id, name) VALUES ($1, $2)");
        await(db.execute(insertPlace, {QStringLiteral("p-1"), QStringLiteral("A")}));
        QVERIFY_THROWS_EXCEPTION(
            LocalDbError,
            await(db.execute(insertPlace, {QStringLiteral("p-1"), QStringLiteral("B")})));
        // NULL server ids are distinct under the unique constraint.
        await(db.execute(insertPlace, {QVariant(), QStringLiteral("C")}));
        // Place A now has id 1, C has id 2 and D has id 3, since the refused B left no row. The
        // washes below refer to these ids.
        await(db.execute(insertPlace, {QVariant(), QStringLiteral("D")}));

        // The pair of place and client_local_id is unique, not the local id alone: 'u-1' is
        // refused a second time for place 1 but accepted for place 2.
        const QString insertWash = QStringLiteral(
            "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
            "employee_name, "
            "performed_at, client_updated_at) VALUES ($1, $2, 'AB', 'Lavage', 'Koffi', 'x', 'x')");
        await(db.execute(insertWash, {1, QStringLiteral("u-1")}));
        QVERIFY_THROWS_EXCEPTION(LocalDbError,
                                 await(db.execute(insertWash, {1, QStringLiteral("u-1")})));
        await(db.execute(insertWash, {2, QStringLiteral("u-1")}));
        // A row cannot name a place that does not exist.
        QVERIFY_THROWS_EXCEPTION(LocalDbError,
                                 await(db.execute(insertWash, {99, QStringLiteral("u-2")})));

        // A table name cannot be bound as a value, so it is put into the SQL text from this fixed
        // list.
        for (const char *table : {"services", "extras"}) {
            await(db.execute(QStringLiteral("INSERT INTO %1 (place_id, name) VALUES (1, 'x')")
                                 .arg(QLatin1String(table))));
        }
        await(db.execute(QStringLiteral("INSERT INTO employees (place_id, name) VALUES (1, 'x')")));
        await(db.execute(
            QStringLiteral("INSERT INTO vehicle_types (place_id, name) VALUES (1, 'x')")));
        // Only the place is deleted here. The zero counts that follow come from foreign keys that
        // cascade to the five child tables.
        await(db.execute(QStringLiteral("DELETE FROM places WHERE id = 1")));
        for (const char *table :
             {"services", "extras", "employees", "vehicle_types", "activities"}) {
            const auto rows =
                await(db.select(QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE place_id = 1")
                                    .arg(QLatin1String(table))));
            QCOMPARE(rows.first().value("c").toLongLong(), 0);
        }
        // The wash of place 2 must survive, which shows that the cascade stays within the deleted
        // place.
        QCOMPARE(await(db.select(QStringLiteral("SELECT id FROM activities"))).size(), 1);
    }

    // The second column is the number of values to bind, not the values themselves.
    void badRequestsFailWithLocalDbError_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("values");
        QTest::addRow("malformed") << "SELEC nothing" << 0;
        QTest::addRow("too many values") << "SELECT $1 AS a" << 2;
        QTest::addRow("too few values") << "SELECT $1 AS a, $2 AS b" << 1;
        QTest::addRow("unknown table") << "SELECT * FROM nowhere" << 0;
        // Two placeholders and two values agree in number, but $3 asks for a third value that is
        // not there. Comparing counts alone would let this through.
        QTest::addRow("placeholder skipped") << "SELECT $1 AS a, $3 AS b" << 2;
        // The count fits here as well; the request fails because a bare ? carries no number to
        // pick a value by.
        QTest::addRow("unnamed placeholder") << "SELECT ? AS a" << 1;
    }
    void badRequestsFailWithLocalDbError() {
        QFETCH(QString, sql);
        QFETCH(int, values);
        TempContext t;
        QVariantList list;
        for (int i = 0; i < values; ++i) {
            list << i;
        }
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(t.db().select(sql, list)));
        // The connection goes on serving after a failure.
        QCOMPARE(
            await(t.db().select(QStringLiteral("SELECT 1 AS one"))).first().value("one").toInt(),
            1);
    }

    void transactionIsAllOrNothing() {
        TempContext t;
        await(t.db().transaction([](SqlConnection &c) {
            c.execute(QStringLiteral("INSERT INTO places (name) VALUES ('kept')"));
        }));
        // The insert of 'gone' succeeds inside the callback, then the NULL name breaks a
        // constraint and throws. The exception leaving the callback is what undoes the first
        // insert, and it still reaches the caller.
        QVERIFY_THROWS_EXCEPTION(
            LocalDbError, await(t.db().transaction([](SqlConnection &c) {
                c.execute(QStringLiteral("INSERT INTO places (name) VALUES ('gone')"));
                c.execute(QStringLiteral("INSERT INTO places (name) VALUES (NULL)"));
            })));
        // transaction() hands back what its callback returns, here a count. It is 1 because 'kept'
        // was committed and 'gone' was not.
        const int answer = await(t.db().transaction([](SqlConnection &c) {
            return int(c.select(QStringLiteral("SELECT COUNT(*) AS c FROM places"))
                           .first()
                           .value("c")
                           .toLongLong());
        }));
        QCOMPARE(answer, 1);
    }

    // A fact kept about the schema is worked out again once the schema changes, whether the
    // change comes from this connection, another one on the file, or a rolled-back script.
    void schemaFactFollowsTheSchema() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("facts.sqlite"));
        SqlConnection mine;
        SqlConnection other;
        mine.open(file);
        other.open(file);
        int worked = 0;
        // Counting the runs tells a remembered answer from one worked out again, which the
        // returned bool alone cannot show.
        auto hasTable = [&worked](SqlConnection &c) {
            ++worked;
            return !c.select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'marks'"))
                        .isEmpty();
        };
        const QString key = QStringLiteral("marks table");
        QCOMPARE(mine.schemaFact(key, hasTable), false);
        QCOMPARE(mine.schemaFact(key, hasTable), false);
        QCOMPARE(worked, 1);

        // The table is created through the other connection, so mine has to notice a change it did
        // not make; its next answer costs a second run of the callback.
        other.executeScript(QStringLiteral("CREATE TABLE marks (n INTEGER)"));
        QCOMPARE(mine.schemaFact(key, hasTable), true);
        QCOMPARE(worked, 2);

        // Dropped in a transaction rolled back: the version comes back to one already seen,
        // and the fact is asked afresh.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, mine.inTransaction([&] {
            mine.executeScript(QStringLiteral("DROP TABLE marks"));
            // Inside the transaction the connection sees its own drop. This false must not outlive
            // the rollback, or the next question would get a stale answer.
            QCOMPARE(mine.schemaFact(key, hasTable), false);
            throw LocalDbError(QStringLiteral("stop"), 1);
        }));
        const int before = worked;
        QCOMPARE(mine.schemaFact(key, hasTable), true);
        QCOMPARE(worked, before + 1);
        mine.executeScript(QStringLiteral("DROP TABLE marks"));
        QCOMPARE(mine.schemaFact(key, hasTable), false);
    }

    void fileAndFolderArePrivate() {
#ifdef Q_OS_UNIX
        TempContext t;
        const QString folder = t.context->configFolder();
        // Masking with these bits leaves zero only if group and others have no access at all; a
        // folder of mode 0755 would leave their read and execute bits. The whole value is not
        // compared, since Qt also reports flags for the current user.
        const QFile::Permissions groupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                                  QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions dir = QFileInfo(folder).permissions();
        // On a folder the execute bit is the right to enter it, so the owner needs it here, while
        // the database file must not have it.
        QVERIFY(dir.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(dir & groupAndOthers, QFile::Permissions());
        const QFile::Permissions file =
            QFileInfo(folder + QStringLiteral("/norvy.db")).permissions();
        QVERIFY(file.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!file.testFlag(QFile::ExeOwner));
        QCOMPARE(file & groupAndOthers, QFile::Permissions());
#else
        QSKIP("POSIX permissions only");
#endif
    }

    // SQLite's check of the whole file: a healthy journal says "ok"; an index whose keys no
    // longer match its table (bytes overwritten on disk) is reported, and the file still opens.
    void integrityCheck_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("healthy") << false;
        QTest::newRow("index bytes overwritten") << true;
    }

    // Works in three steps: build an indexed table and note where the index lies, overwrite part
    // of it once the database is closed, then open the file again and ask for the report. The
    // inner block must end before the bytes are touched, or the page could still be in the WAL.
    void integrityCheck() {
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.norvy.app"));
        qint64 rootPage = 0;
        qint64 pageSize = 0;
        {
            AppContext context(folder);
            LocalDb &db = *await(getLocalDb(context));
            await(db.transaction([](SqlConnection &c) {
                c.executeScript(QStringLiteral("CREATE TABLE scratch (v TEXT NOT NULL); "
                                               "CREATE INDEX scratch_v ON scratch (v)"));
                // Padding to three digits gives value-000 to value-019, all of one length. These
                // few short keys fit on a single page, so the root page of the index also holds
                // its entries.
                for (int i = 0; i < 20; ++i) {
                    c.execute(QStringLiteral("INSERT INTO scratch (v) VALUES ($1)"),
                              {QStringLiteral("value-%1").arg(i, 3, 10, QLatin1Char('0'))});
                }
            }));
            rootPage = await(db.select(QStringLiteral(
                                 "SELECT rootpage FROM sqlite_master WHERE name = 'scratch_v'")))
                           .first()
                           .value("rootpage")
                           .toLongLong();
            pageSize = await(db.select(QStringLiteral("PRAGMA page_size")))
                           .first()
                           .value("page_size")
                           .toLongLong();
        } // closing the last connection moves the WAL into the file
        // SQLite numbers pages from 1 and page 1 holds the schema table, so an index root lies
        // beyond it. A 0 would mean the look-up gave nothing, and the seeks below would go wrong.
        QVERIFY(rootPage > 1);
        if (damaged) {
            // The index's one page ends with its first key, "value-000" (row id 1 takes no
            // byte): its text is rewritten in place, so the record stays readable but wrong.
            QFile file(folder + QStringLiteral("/norvy.db"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Page N ends at byte N * pageSize. With root page 5 and pages of 4096 bytes, that is
            // 20480, and the nine bytes of the key start at 20471. SQLite fills a page from its
            // end, so the first key inserted comes last.
            QVERIFY(file.seek(rootPage * pageSize - 9));
            QCOMPARE(file.read(9), QByteArray("value-000"));
            // The read moved the position, so it is set again, one byte further on. The key
            // becomes "vzzzzzzzz": same length, but it matches no row of the table and is out of
            // order.
            QVERIFY(file.seek(rootPage * pageSize - 8));
            QCOMPARE(file.write("zzzzzzzz"), 8);
        }
        AppContext context(folder);
        LocalDb &db = *await(getLocalDb(context));
        const QString report = await(db.checkIntegrity());
        if (damaged) {
            // The wording of the report is SQLite's own, so the test asks only for something other
            // than "ok" and prints it on failure.
            QVERIFY2(report != QLatin1String("ok") && !report.isEmpty(), qPrintable(report));
        } else {
            QCOMPARE(report, QStringLiteral("ok"));
        }
    }

    void failedOpenIsRemembered() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.norvy.app"));
        QDir().mkpath(folder + QStringLiteral("/norvy.db")); // a folder where the file should be
        AppContext context(folder);
        QString first;
        try {
            await(getLocalDb(context));
            QFAIL("a folder is not a database");
        } catch (const LocalDbError &error) {
            // The message is copied out because the exception object ends with its handler, and
            // the second attempt is compared with it.
            first = error.message();
        }
        QVERIFY(!first.isEmpty());
        QDir(folder).rmdir(QStringLiteral("norvy.db"));
        // Even though the obstacle is gone, this run keeps failing the same way.
        try {
            // The same context is asked again. An equal message shows the first failure being
            // repeated, as a new attempt would no longer meet the folder.
            await(getLocalDb(context));
            QFAIL("the failure should be remembered");
        } catch (const LocalDbError &error) {
            QCOMPARE(error.message(), first);
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalDb)
#include "tst_localdb.moc"
