/*
 * Checks how a database file is brought up to the current schema, from an empty folder, from files
 * at earlier versions and from damaged ones. A typical case uses prepareFile to write a file over
 * a bare connection, then opens it through a LocalDb with registered migrations, where load() does
 * the upgrade, and inspects the result by query. The _schema_migrations table links the two: it
 * records the version, checksum and outcome of what was applied, and the tests alter it to provoke
 * refusals. Bare connections and earlier LocalDb objects go out of scope before the upgrade under
 * test begins.
 */
#include "Error.h"
#include "FigureRollups.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "Migration.h"
#include "MigrationRunner.h"
#include "SqlConnection.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace norvy;
using norvy::test::await;

namespace {

// Selects by version number, upTo included: firstMigrations(5) gives versions 1 to 5. Running that
// list on a new file reproduces the schema of a build that knew no later ones.
QList<Migration> firstMigrations(int upTo) {
    QList<Migration> list;
    for (const Migration &m : norvyMigrations()) {
        if (m.version <= upTo) {
            list.append(m);
        }
    }
    return list;
}

// Prepares a file by hand on a bare connection, as an older build or a damaged file left it.
void prepareFile(const QString &path, const std::function<void(SqlConnection &)> &prepare) {
    // The connection lives only for this call, so it is gone before LocalDb opens the same file.
    // SQLite creates a file but not its folder, which is why tests that start here call mkpath
    // first.
    SqlConnection connection;
    connection.open(path);
    prepare(connection);
}

// Turns the schema into one string that can be compared before and after. Sorting by name keeps
// the order stable; entries without SQL text, such as automatic indexes, appear as a name with
// nothing after the equals sign.
QString schemaOf(SqlConnection &connection) {
    QStringList parts;
    for (const SqlRow &row :
         connection.select(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"))) {
        parts << row.value(QStringLiteral("name")).toString() + QLatin1Char('=') +
                     row.value(QStringLiteral("sql")).toString();
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// The slots share one temporary directory but not a database: init() points m_folder at a new
// subfolder each time.
class TestMigrations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the refusals
    // rows get separate folders such as cfg7 and cfg8. Only the path is set; the folder is created
    // by the test or by the opening of the database.
    void init() {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("cfg%1").arg(++m_counter));
    }

    // The texts are checksummed into every existing norvy.db: they must never change.
    void checksumsArePinned_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sha384");
        // The rows come from the migrations in the program, not from the pinned table. A newly
        // added migration therefore gets a row of its own and fails until its checksum is pinned.
        for (const Migration &m : norvyMigrations()) {
            QTest::addRow("v%lld", m.version)
                << int(m.version) << m.description << QString::fromLatin1(m.checksum().toHex());
        }
    }
    void checksumsArePinned() {
        QFETCH(int, version);
        QFETCH(QString, description);
        QFETCH(QString, sha384);
        // Maps a version to its description and the SHA-384 of its text, written as 96 hex digits.
        // A new migration needs a new entry here; editing an existing entry to make the test pass
        // would mean that files already migrated are refused on opening.
        static const QHash<int, QPair<QString, QString>> pinned = {
            {1,
             {"create_items", QStringLiteral("e00a9c4c894659337e69fdf0f9d20cc4dbdbe265f74d4ff266a24"
                                             "02996c692a5be0f673b6f9b3d1ea0265975aa7939f3")}},
            {2,
             {"norvy_domain", QStringLiteral("b97a45a5edeb56ea13336df5e861af8b4de7c3ff8d6ad147ccceb"
                                             "86ec2fd4c6d1d85351c2450e96ff64d8b44a6ddf83a")}},
            {3,
             {"places_company_name",
              QStringLiteral("365554af3b25333251906fa291d6eb8cd8d2a725d057026579670f33c4beb32e73ac2"
                             "7c9117d2bb39d8dbee8cb3f230a")}},
            {4,
             {"vehicle_types", QStringLiteral("d1f7548e4c6dee211d9abd1456e4bd4bb267dbff557a21686949"
                                              "0489dc5922fb868ab62c6bea0ce35cbc44aa576754e4")}},
            {5,
             {"services_vehicle_prices_json",
              QStringLiteral("e594e690e550108a7ea94a4f53031342042fd6c96d3cf7d8d08c75c2790f625d62c52"
                             "9631ad1634a7a882c256bf00567")}},
            {6,
             {"service_commissions_and_activity_net",
              QStringLiteral("1b92247bb7180de2a9bd01efaac0a9764756685be3b8b122dd6b1fefb5301735817c5"
                             "3a63297c8753e138b5f14adaa95")}},
            {7,
             {"figures_plate_month",
              QStringLiteral("9599ca186f31e2abd7fc9118887eebec250b1bbd32e12b72d58d80502184d1bfda461"
                             "d0daa7a2e84703658da17b994d1")}},
            {8,
             {"till_closings", QStringLiteral("c6614112497619ada5bdd3d7d3eac9b72daac5800ee70bf2ddc7"
                                              "782b92e96e1602f1efec609f6fe9483f90077a6dead8")}},
            {9,
             {"activities_plate_key",
              QStringLiteral("e833e98591b4ff96495fb06ddb68d69f4ae15b60fc2f71a8e9c6bd1e0760934ab7f1e"
                             "b5d05f15d129e192660d06551a3")}},
            {10,
             {"tills", QStringLiteral("72cf4f3211c5d39c754f6aa1e45724848ffbe3edbd6f32c9"
                                      "4051013f4254613855bfcfa371c670585de993ab7ad28c16")}},
        };
        // Checked first because value() on an unknown key quietly returns an empty pair, which
        // would make the comparisons below fail with a misleading message.
        QVERIFY(pinned.contains(version));
        QCOMPARE(description, pinned.value(version).first);
        QCOMPARE(sha384, pinned.value(version).second);
        // Catches the opposite case: a migration taken out of the program has no data row to fail,
        // but the two sizes then differ.
        QCOMPARE(norvyMigrations().size(), pinned.size());
    }

    void freshFileIsFullyMigrated() {
        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, norvyMigrations());
        // load() returns the address it was given once the database is open and migrated.
        QCOMPARE(await(db.load(LocalDb::kAddress)), LocalDb::kAddress);

        const auto rows = await(db.select(QStringLiteral(
            "SELECT version, description, success, checksum, execution_time, installed_on "
            "FROM _schema_migrations ORDER BY version")));
        const auto list = norvyMigrations();
        QCOMPARE(rows.size(), list.size());
        for (int i = 0; i < list.size(); ++i) {
            const SqlRow &row = rows.at(i);
            QCOMPARE(row.value("version").toLongLong(), list.at(i).version);
            QCOMPARE(row.value("description").toString(), list.at(i).description);
            QCOMPARE(row.value("success").toLongLong(), 1);
            // The checksum is stored as 48 raw bytes, not as hex text, which would be twice as
            // long.
            QCOMPARE(row.value("checksum").toByteArray().size(), 48);
            QCOMPARE(row.value("checksum").toByteArray(), list.at(i).checksum());
            QVERIFY(row.value("execution_time").toLongLong() >= 0);
            QVERIFY(!row.value("installed_on").toString().isEmpty());
        }
        for (const char *table :
             {"items", "local_settings", "places", "services", "extras", "employees", "activities",
              "vehicle_types", "figures_plate_month", "till_closings"}) {
            // The query throws if the table is absent, so this loop proves both that each table
            // exists and that the migrations put no rows in it.
            const auto count = await(db.select(
                QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(QLatin1String(table))));
            QCOMPARE(count.first().value("c").toLongLong(), 0);
        }
        // The prefix keeps out the indexes SQLite makes by itself for unique constraints, whose
        // names begin with sqlite_autoindex.
        const auto indexes =
            await(db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                           "AND name LIKE 'idx_%' ORDER BY name")));
        QStringList names;
        for (const auto &row : indexes) {
            names << row.value("name").toString();
        }
        // The list is exact and sorted by name. An index added to or dropped from the schema has
        // to be changed here too, at its alphabetical place.
        QCOMPARE(names,
                 QStringList({"idx_activities_employee_latest", "idx_activities_performed",
                              "idx_activities_place_day_plates", "idx_activities_place_performed",
                              "idx_activities_place_plate_key", "idx_activities_place_till_moment",
                              "idx_activities_server_id", "idx_employees_place", "idx_extras_place",
                              "idx_services_place", "idx_till_closings_moment",
                              "idx_till_closings_place_day", "idx_till_closings_place_moment",
                              "idx_till_closings_place_till_moment", "idx_vehicle_types_place"}));
        // SQLite keeps this setting per connection and not in the file, so it has to be switched
        // on at each opening; without it the references between tables are not enforced.
        const auto fk = await(db.select(QStringLiteral("PRAGMA foreign_keys")));
        QCOMPARE(fk.first().value("foreign_keys").toLongLong(), 1);
    }

    // Compares a dump taken after the first opening with one taken after the second. A migration
    // run twice, a rewritten history row or an index built under another definition would show as
    // a difference.
    void secondOpenChangesNothing() {
        QString before;
        {
            LocalDb db(m_folder);
            db.registerMigrations(LocalDb::kAddress, norvyMigrations());
            await(db.load(LocalDb::kAddress));
            before = dump(db);
        }
        LocalDb again(m_folder);
        again.registerMigrations(LocalDb::kAddress, norvyMigrations());
        await(again.load(LocalDb::kAddress));
        QCOMPARE(dump(again), before);
    }

    // A file of an earlier build, with the two indexes that held the figures of every wash
    // a second time: opening it drops them, and its figures stay ready.
    void indexesOfEarlierBuildsGo() {
        // The check needs the database's own connection, so it is passed to onWorker() instead of
        // being called directly.
        auto ready = [](SqlConnection &c) { return journalReadStructuresReady(c); };
        {
            LocalDb db(m_folder);
            db.registerMigrations(LocalDb::kAddress, norvyMigrations());
            await(db.load(LocalDb::kAddress));
            await(db.execute(QStringLiteral(
                "CREATE INDEX idx_activities_place_day_figures ON activities (place_id, "
                "performed_at, employee_name, service_name, amount, commission_amount, "
                "amount_after_commission, payment_method)")));
            await(db.execute(QStringLiteral(
                "CREATE INDEX idx_activities_employee_figures ON activities (employee_name, "
                "amount, commission_amount, amount_after_commission)")));
            // The two extra indexes alone turn the answer to false although nothing else is wrong.
            // The same check must give true after the next opening.
            QVERIFY(!await(db.onWorker(ready)));
        }
        LocalDb again(m_folder);
        again.registerMigrations(LocalDb::kAddress, norvyMigrations());
        await(again.load(LocalDb::kAddress));
        // Both old index names end in "figures", so a single pattern finds either one if it was
        // left behind.
        const auto left = await(again.select(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%figures'")));
        QVERIFY(left.isEmpty());
        QVERIFY(await(again.onWorker(ready)));
    }

    // A file of an earlier build keeps its employees' sums by the name stored in each wash,
    // under triggers of other names: opening it builds the sums again, by cloud id.
    void sumsOfEarlierBuildsAreBuiltAgain() {
        auto ready = [](SqlConnection &c) { return journalReadStructuresReady(c); };
        {
            LocalDb db(m_folder);
            db.registerMigrations(LocalDb::kAddress, norvyMigrations());
            await(db.load(LocalDb::kAddress));
            await(db.execute(QStringLiteral("INSERT INTO places (name) VALUES ('Akwa')")));
            // Rebuilds the older layout by hand. The current triggers go first, because they would
            // otherwise count the washes inserted below into the new tables, and the reopening
            // would have nothing to build.
            auto earlier = [](SqlConnection &c) {
                dropFigureRollupTriggers(c);
                c.executeScript(QStringLiteral(
                    "DELETE FROM figures_washer; DELETE FROM figures_washer_day;\n"
                    "CREATE TABLE figures_employee (place_id INTEGER NOT NULL, name TEXT NOT "
                    "NULL, washes INTEGER NOT NULL, revenue INTEGER NOT NULL, commissions "
                    "INTEGER NOT NULL, net INTEGER NOT NULL, PRIMARY KEY (place_id, name));\n"
                    "CREATE TRIGGER figures_on_insert AFTER INSERT ON activities BEGIN INSERT "
                    "INTO figures_employee VALUES (new.place_id, new.employee_name, 1, "
                    "new.amount, 0, new.amount) ON CONFLICT (place_id, name) DO UPDATE SET "
                    "washes = washes + 1; END;"));
                // Both washes carry the cloud id emp-7 under different employee names. Grouped by
                // name they make two employees, grouped by id only one, so the result tells which
                // key was used.
                c.execute(QStringLiteral(
                    "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                    "amount, employee_name, employee_server_id, performed_at, "
                    "client_updated_at) VALUES "
                    "(1, 'a', 'AB-1', 'Lavage', 1000, 'Jean Dossou', 'emp-7', "
                    "'2026-01-01T10:00:00.000Z', '2026-01-01T10:00:00.000Z'), "
                    "(1, 'b', 'AB-2', 'Lavage', 2000, 'Jean-Baptiste Dossou', 'emp-7', "
                    "'2026-01-02T10:00:00.000Z', '2026-01-02T10:00:00.000Z')"));
            };
            await(db.onWorker(earlier));
            // Confirms that the hand-made file really counts as outdated; otherwise the checks
            // after reopening would prove nothing.
            QVERIFY(!await(db.onWorker(ready)));
        }
        LocalDb again(m_folder);
        again.registerMigrations(LocalDb::kAddress, norvyMigrations());
        await(again.load(LocalDb::kAddress));
        QVERIFY(await(again.onWorker(ready)));
        const auto left = await(again.select(
            QStringLiteral("SELECT name FROM sqlite_master WHERE name IN ('figures_on_insert', "
                           "'figures_employee')")));
        // The old trigger must go along with its table, since a trigger left behind would make
        // later inserts into activities fail on the absent table.
        QVERIFY(left.isEmpty());
        const auto sums = await(again.select(
            QStringLiteral("SELECT employee_id, name, washes, revenue FROM figures_washer")));
        // One row for emp-7 with 2 washes and 1000 + 2000 = 3000 of revenue. The name is read but
        // not compared.
        QCOMPARE(sums.size(), 1);
        QCOMPARE(sums.first().value("employee_id").toString(), QStringLiteral("emp-7"));
        QCOMPARE(sums.first().value("washes").toLongLong(), 2);
        QCOMPARE(sums.first().value("revenue").toLongLong(), 3000);
        auto mismatches = [](SqlConnection &c) { return figureRollupMismatches(c); };
        // An empty list means that the stored sums agree with the washes they were built from.
        QCOMPARE(await(again.onWorker(mismatches)), QStringList());
    }

    void fileAtVersionFiveReceivesOnlyTheLaterOnes() {
        const QString path = m_folder + QStringLiteral("/norvy.db");
        QDir().mkpath(m_folder);
        prepareFile(path, [](SqlConnection &c) {
            // Stops at version 5, so the washes below are stored before activities has its
            // commission and net columns. The upgrade then has to fill those for rows that already
            // exist.
            runMigrations(c, firstMigrations(5));
            c.execute(QStringLiteral("INSERT INTO places (name) VALUES ('Akwa')"));
            c.execute(QStringLiteral(
                "INSERT INTO activities (place_id, client_local_id, plate, service_name, amount, "
                "employee_name, performed_at, client_updated_at) VALUES "
                "(1, 'a', 'AB-1', 'Lavage', 3500, 'Koffi', '2026-01-01T10:00:00.000Z', "
                "'2026-01-01T10:00:00.000Z'), "
                "(1, 'b', 'AB-2', 'Lavage', 0, 'Koffi', '2026-01-01T11:00:00.000Z', "
                "'2026-01-01T11:00:00.000Z')"));
            // Marks the five history rows with a recognisable time. A migration applied again, or
            // a row written anew, would replace the 777.
            c.execute(QStringLiteral("UPDATE _schema_migrations SET execution_time = 777"));
        });

        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, norvyMigrations());
        await(db.load(LocalDb::kAddress));
        const auto versions = await(db.select(QStringLiteral(
            "SELECT version, execution_time FROM _schema_migrations ORDER BY version")));
        QCOMPARE(versions.size(), norvyMigrations().size());
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(versions.at(i).value("execution_time").toLongLong(), 777); // untouched
        }
        // The list counts from 0, so index 5 is version 6 and index 6 is version 7, the first two
        // applied by this opening.
        QVERIFY(versions.at(5).value("execution_time").toLongLong() != 777);
        QVERIFY(versions.at(6).value("execution_time").toLongLong() != 777);
        const auto washes = await(db.select(QStringLiteral(
            "SELECT amount, commission_amount, amount_after_commission, commission_label "
            "FROM activities ORDER BY id")));
        QCOMPARE(washes.size(), 2);
        // Old washes have no commission, so the net amount equals the price: 3500 - 0 = 3500. The
        // second wash covers a price of 0, where the net amount must be 0 too.
        QCOMPARE(washes.at(0).value("amount_after_commission").toLongLong(), 3500);
        QCOMPARE(washes.at(0).value("commission_amount").toLongLong(), 0);
        QVERIFY(washes.at(0).value("commission_label").isNull());
        QCOMPARE(washes.at(1).value("amount_after_commission").toLongLong(), 0);
    }

    // A journal of an earlier build: its washes get the keys of their plates in the upgrade,
    // the look-up by plate text gives way to the one by key, and the monthly sums by car are
    // built from the keys.
    void fileAtVersionEightGetsPlateKeys() {
        const QString path = m_folder + QStringLiteral("/norvy.db");
        QDir().mkpath(m_folder);
        prepareFile(path, [](SqlConnection &c) {
            runMigrations(c, firstMigrations(8));
            c.execute(QStringLiteral("INSERT INTO places (name) VALUES ('Akwa')"));
            // Puts back the index on the plate text that such a file would have, so that its
            // removal can be checked after the upgrade.
            c.execute(QStringLiteral(
                "CREATE INDEX idx_activities_place_plate ON activities (place_id, plate, "
                "performed_at)"));
            // Washes a, b and c write one plate with different case, spaces and hyphens; d and e
            // hold no letter or digit; f has accented letters, which SQLite's built-in lower()
            // leaves unchanged by default. The text goes through fromUtf8 because of those
            // accents.
            c.execute(QString::fromUtf8(
                "INSERT INTO activities (place_id, client_local_id, plate, service_name, amount, "
                "employee_name, performed_at, client_updated_at) VALUES "
                "(1, 'a', 'RB 4521 A', 'Lavage', 1000, 'Koffi', '2026-01-01T10:00:00.000Z', ''), "
                "(1, 'b', 'rb4521a', 'Lavage', 1000, 'Koffi', '2026-01-02T10:00:00.000Z', ''), "
                "(1, 'c', 'RB-4521-A', 'Lavage', 1000, 'Koffi', '2026-01-03T10:00:00.000Z', ''), "
                "(1, 'd', '---', 'Lavage', 1000, 'Koffi', '2026-01-04T10:00:00.000Z', ''), "
                "(1, 'e', ' - ', 'Lavage', 1000, 'Koffi', '2026-01-05T10:00:00.000Z', ''), "
                "(1, 'f', 'Ébène 12', 'Lavage', 1000, 'Koffi', '2026-01-06T10:00:00.000Z', '')"));
        });

        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, norvyMigrations());
        await(db.load(LocalDb::kAddress));
        const auto keys = await(
            db.select(QStringLiteral("SELECT client_local_id, plate_key FROM activities ORDER BY "
                                     "client_local_id")));
        QStringList found;
        for (const SqlRow &row : keys) {
            found << row.value("client_local_id").toString() + QLatin1Char('=') +
                         row.value("plate_key").toString();
        }
        // The key keeps letters and digits in lower case, so 'RB 4521 A' becomes rb4521a. When
        // nothing is left, it is '#' followed by the local id, which keeps the unreadable plates d
        // and e from being merged into one car.
        QCOMPARE(found, QStringList({"a=rb4521a", "b=rb4521a", "c=rb4521a", "d=#d", "e=#e",
                                     QString::fromUtf8("f=ébène12")}));

        const auto indexes = await(db.select(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                           "'idx_activities_place_plate%'")));
        // The pattern matches the old index name as well as the new one, so a single result means
        // that the old one is gone and the new one has been made.
        QCOMPARE(indexes.size(), 1);
        QCOMPARE(indexes.first().value("name").toString(),
                 QStringLiteral("idx_activities_place_plate_key"));
        const auto cars = await(db.select(QStringLiteral(
            "SELECT plate_key, washes FROM figures_plate_key_month ORDER BY washes DESC, "
            "plate_key")));
        // The six washes make four cars: rb4521a with 3, and #d, #e and ébène12 with 1 each.
        // Sorting by number of washes puts rb4521a first.
        QCOMPARE(cars.size(), 4);
        QCOMPARE(cars.first().value("plate_key").toString(), QStringLiteral("rb4521a"));
        QCOMPARE(cars.first().value("washes").toLongLong(), 3);
        auto mismatches = [](SqlConnection &c) { return figureRollupMismatches(c); };
        QCOMPARE(await(db.onWorker(mismatches)), QStringList());
        // The plate statistics of the home screens still count the texts: six plates.
        const auto plates = await(db.select(QStringLiteral(
            "SELECT COUNT(*) AS n FROM figures_plate_month WHERE month = '2026-01'")));
        QCOMPARE(plates.first().value("n").toLongLong(), 6);
    }

    // Every refusal names the migration and leaves the file as it found it.
    void refusals_data() {
        // Each row gives the SQL that alters the history of a file at version 5, and a piece of
        // the message expected when that file is opened.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        QTest::addRow("changed checksum")
            << "UPDATE _schema_migrations SET checksum = zeroblob(48) WHERE version = 2"
            << "migration 2 was applied but has been modified";
        QTest::addRow("unknown version")
            << "INSERT INTO _schema_migrations (version, description, success, checksum, "
               "execution_time) VALUES (99, 'future', 1, zeroblob(48), 5)"
            << "migration 99 was applied but is missing";
        // Two versions are marked as unfinished, and the message is expected to name the lower
        // one.
        QTest::addRow("partly applied")
            << "UPDATE _schema_migrations SET success = 0 WHERE version IN (4, 5)"
            << "migration 4 is only partly applied";
    }
    void refusals() {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        const QString path = m_folder + QStringLiteral("/norvy.db");
        QDir().mkpath(m_folder);
        QString schemaBefore;
        prepareFile(path, [&](SqlConnection &c) {
            runMigrations(c, firstMigrations(5));
            c.executeScript(damage);
            // Taken after the damage, so the later comparison is with the file exactly as the
            // refused opening found it. Had any of versions 6 and up been run before the refusal,
            // their tables and columns would show up.
            schemaBefore = schemaOf(c);
        });

        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, norvyMigrations());
        // A try block is used instead of the exception macro because the text of the message has
        // to be examined.
        try {
            await(db.load(LocalDb::kAddress));
            QFAIL("the open should have been refused");
        } catch (const LocalDbError &error) {
            QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
        }
        // A refused open serves nothing, and fails again the same way.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(db.select(QStringLiteral("SELECT 1"))));
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(db.load(LocalDb::kAddress)));
        // A QCOMPARE that fails inside the lambda returns from the lambda only, but the failure is
        // still recorded for the test.
        prepareFile(path, [&](SqlConnection &c) { QCOMPARE(schemaOf(c), schemaBefore); });
    }

    void failingStatementRollsBackItsMigrationOnly() {
        const QString path = m_folder + QStringLiteral("/norvy.db");
        QDir().mkpath(m_folder);
        prepareFile(path, [](SqlConnection &c) {
            // The file stops at version 2 but already has the column that migration 3 adds, so its
            // ALTER TABLE is bound to fail in the middle of the upgrade.
            runMigrations(c, firstMigrations(2));
            c.executeScript(QStringLiteral("ALTER TABLE places ADD COLUMN company_name TEXT"));
        });

        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, norvyMigrations());
        try {
            await(db.load(LocalDb::kAddress));
            QFAIL("migration 3 should have failed");
        } catch (const LocalDbError &error) {
            // The first check looks for the migration's number and the second for SQLite's own
            // reason; the message must carry both to be of use.
            QVERIFY2(error.message().contains(QStringLiteral("migration 3")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("duplicate column")),
                     qPrintable(error.message()));
        }
        prepareFile(path, [](SqlConnection &c) {
            const auto rows =
                c.select(QStringLiteral("SELECT version FROM _schema_migrations ORDER BY version"));
            // Versions 1 and 2 keep their history rows and version 3 gets none, so a later opening
            // would start again at 3.
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows.last().value("version").toLongLong(), 2);
            const auto later = c.select(QStringLiteral(
                "SELECT COUNT(*) AS c FROM sqlite_master WHERE name = 'vehicle_types'"));
            // vehicle_types belongs to migration 4. Its absence shows that the run ended at the
            // failure and did not skip ahead.
            QCOMPARE(later.first().value("c").toLongLong(), 0);
        });
    }

    // Statements of a failing migration before the failing one are rolled back too.
    void partialMigrationLeavesNoStatement() {
        QList<Migration> list = firstMigrations(1);
        // A made-up version 2 whose first statement is valid and whose second is a syntax error,
        // so the failure comes when a table has already been created.
        list.append(
            {2, QStringLiteral("two_steps"),
             QStringLiteral("CREATE TABLE first_step (x INTEGER); CREATE TABLE broken (;")});
        LocalDb db(m_folder);
        db.registerMigrations(LocalDb::kAddress, list);
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(db.load(LocalDb::kAddress)));
        prepareFile(m_folder + QStringLiteral("/norvy.db"), [](SqlConnection &c) {
            QCOMPARE(
                c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'first_step'"))
                    .size(),
                0);
            // The one remaining row is version 1: it was committed on its own before version 2
            // failed, and only the failing migration is undone.
            QCOMPARE(c.select(QStringLiteral("SELECT version FROM _schema_migrations")).size(), 1);
        });
    }

private:
    // Writes the migration history and the schema as text for comparison. The checksum is read as
    // hex because raw bytes would not survive the conversion to a string. Including installed_on
    // and execution_time exposes a history row that was written again with otherwise equal
    // content.
    static QString dump(LocalDb &db) {
        QStringList lines;
        for (const auto &row : await(db.select(QStringLiteral(
                 "SELECT version, description, installed_on, hex(checksum) AS h, execution_time "
                 "FROM _schema_migrations ORDER BY version")))) {
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                values << it.key() + QLatin1Char('=') + it.value().toString();
            }
            lines << values.join(QLatin1Char(','));
        }
        for (const auto &row : await(
                 db.select(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name")))) {
            lines << row.value("name").toString() + QLatin1Char(':') + row.value("sql").toString();
        }
        return lines.join(QLatin1Char('\n'));
    }

    // Created once with the test object and deleted with it, together with the numbered subfolders
    // of the tests.
    QTemporaryDir m_dir;
    QString m_folder;
    // Raised before use, so the first folder is cfg1; it must not be reset between tests, or one
    // would open the database of another.
    int m_counter = 0;
};

// Starts the tests with a QCoreApplication, so they have an event loop for the awaited tasks but
// need no display.
QTEST_GUILESS_MAIN(TestMigrations)
#include "tst_migrations.moc"
