/*
 * Exercises CatalogRepository against a temporary database: filling the catalogue from a bootstrap
 * payload, editing single rows, replacing everything while keeping washes, linking one place for
 * an employee, and wiping. Payloads come from twoPlaces and are altered per test; washes are
 * written straight into the activities table by addWash, then read back with plain SQL. Cloud ids
 * are texts such as "p1", while rows refer to places by local numbers, and much of what is checked
 * is how one is mapped to the other. In a fresh database the first two places get the local ids 1
 * and 2, which several tests rely on.
 */
#include "CatalogRepository.h"
#include "Error.h"
#include "JsonText.h"
#include "LocalDb.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

PlaceRecord place(const QString &id, const QString &companyId, const QString &name,
                  const QString &code = QStringLiteral("ABC-001")) {
    // The last field is the company name, left null here; a bootstrap takes that name from the
    // payload's companies instead.
    return PlaceRecord{id, companyId, name, code, QString()};
}

// Two places of company c1: p1 with a catalogue, p2 with one service.
BootstrapPayload twoPlaces() {
    // The values are picked for their edges: the company name is padded with spaces, and the
    // prices 1999.5 and 1999.4 lie on either side of the rounding limit. Each service leaves one
    // of its two JSON lists null, so the default for a missing list is covered as well.
    BootstrapPayload payload;
    payload.companies = {{QStringLiteral("c1"), QStringLiteral("  Lavage Express  ")}};
    payload.places = {place("p1", "c1", "Akwa"), place("p2", "c1", "Bonapriso", "XYZ-002")};
    payload.services = {
        {"s1", "p1", "Lavage complet", 1999.5,
         Json::parse(R"([{"vehicleTypeId":"v1","price":2500.5,"note":"x"}])"), Json()},
        {"s2", "p2", "Aspiration", 1999.4, Json(), Json::parse(R"([{"percent":10}])")}};
    payload.extras = {{"e1", "p1", "Cire", 500}};
    payload.employees = {{"m1", "p1", "Koffi"}, {"m2", "p2", "Awa"}};
    payload.vehicleTypes = {{"v1", "p1", "Berline"}};
    return payload;
}

// The table name is pasted into the statement because SQL cannot bind a name as a parameter; pass
// fixed names only.
qint64 count(LocalDb &db, const QString &table) {
    return await(db.select(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(table)))
        .first()
        .value("c")
        .toLongLong();
}

// Bypasses the repository, so a wash can be given any status. Leaving out serverId or syncError
// stores NULL. No plate_key is written, which upsertCarriesWashesOver uses to see the key filled
// in later.
void addWash(LocalDb &db, qint64 placeId, const QString &clientId, const QString &status,
             const QVariant &serverId = QVariant(), const QVariant &syncError = QVariant()) {
    await(db.execute(
        QStringLiteral("INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                       "amount, employee_name, performed_at, client_updated_at, server_id, "
                       "sync_status, sync_error) VALUES ($1, $2, 'LT-1', 'Lavage', 2000, 'Koffi', "
                       "'2025-03-03T10:00:00.000Z', '2025-03-03T10:00:00.000Z', $3, $4, $5)"),
        {placeId, clientId, serverId, status, syncError}));
}

// Turns seven tables into one text, so that a before and after comparison shows any changed, added
// or missing row. Sorting by the first column keeps the text stable. NULL and an empty text come
// out the same, so a change from one to the other goes unseen.
QString dumpAll(LocalDb &db) {
    QStringList lines;
    for (const char *table : {"places", "services", "extras", "employees", "vehicle_types",
                              "activities", "local_settings"}) {
        for (const auto &row : await(db.select(
                 QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))))) {
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                values << it.key() + QLatin1Char('=') + it.value().toString();
            }
            lines << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char(','));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each test opens its own TempContext, so local ids and counters start afresh.
class TestCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bootstrapFillsTheCatalogue() {
        TempContext t;
        CatalogRepository repo(t.db());
        const auto result = await(repo.insertBootstrapCatalogRows(twoPlaces()));
        QCOMPARE(result.stats.placesInserted, 2);
        QCOMPARE(result.stats.servicesInserted, 2);
        QCOMPARE(result.localPlaceIds.size(), 2);

        const auto places = await(repo.listPlaces());
        QCOMPARE(places.size(), 2);
        QCOMPARE(places.at(0).companyName, QStringLiteral("Lavage Express"));
        QCOMPARE(places.at(1).code, QStringLiteral("XYZ-002"));
        // localPlaceIds maps a cloud id to the local number given to the new row, which the list
        // calls below expect.
        const qint64 p1 = result.localPlaceIds.value("p1");
        const auto services = await(repo.listServicesByPlace(p1));
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().price, 2000); // 1999.5 rounds up
        // Members kept as sent, in their order, compact.
        QCOMPARE(services.first().vehiclePricesJson,
                 QStringLiteral(R"([{"vehicleTypeId":"v1","price":2500.5,"note":"x"}])"));
        // s1 was sent without commission options; a null list is stored as an empty one, so
        // readers find valid JSON.
        QCOMPARE(services.first().commissionOptionsJson, QStringLiteral("[]"));
        const auto other = await(repo.listServicesByPlace(result.localPlaceIds.value("p2")));
        // 1999.4 lies below the half and rounds down, where 1999.5 above became 2000.
        QCOMPARE(other.first().price, 1999);
        QCOMPARE(other.first().commissionOptionsJson, QStringLiteral(R"([{"percent":10}])"));
        QCOMPARE(await(repo.listExtrasByPlace(p1)).first().price, 500);
        QCOMPARE(await(repo.listEmployeesByPlace(p1)).first().name, QStringLiteral("Koffi"));
        QCOMPARE(await(repo.listVehicleTypesByPlace(p1)).first().serverId, QStringLiteral("v1"));
    }

    void bootstrapWithoutPlacesSkipsEverything() {
        TempContext t;
        CatalogRepository repo(t.db());
        BootstrapPayload payload = twoPlaces();
        // Only the places go; the services, extras, employees and vehicle types still name p1 and
        // p2, which no longer exist for them.
        payload.places.clear();
        const auto result = await(repo.insertBootstrapCatalogRows(payload));
        QCOMPARE(result.stats.placesInserted, 0);
        QCOMPARE(result.stats.servicesSkippedNoPlace, 2);
        QCOMPARE(result.stats.extrasSkippedNoPlace, 1);
        QCOMPARE(result.stats.employeesSkippedNoPlace, 2);
        QCOMPARE(result.stats.vehicleTypesSkippedNoPlace, 1);
        // Lists the cloud ids of the missing places, not those of the skipped services.
        QCOMPARE(result.stats.orphanServicePlaceIds, QStringList({"p1", "p2"}));
        const auto counts = await(repo.countLocalRows());
        // Counts cannot be negative, so a sum of zero proves that each table is empty.
        QCOMPARE(counts.places + counts.services + counts.extras + counts.employees +
                     counts.vehicleTypes + counts.activities,
                 0);
    }

    void orphanIdsAreDistinctAndCapped() {
        TempContext t;
        CatalogRepository repo(t.db());
        BootstrapPayload payload;
        // With one real place in the payload, services are skipped because their own place is
        // unknown, not because there are no places at all.
        payload.places = {place("p1", "c1", "Akwa")};
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            const QString ghost = QStringLiteral("ghost-%1").arg(i);
            // Each ghost named twice: listed once.
            payload.services.push_back({QString::number(2 * i), ghost, "A", 1, Json(), Json()});
            payload.services.push_back({QString::number(2 * i + 1), ghost, "B", 1, Json(), Json()});
            // The list of ids stops at twelve, in order of first appearance: ghost-0 to ghost-11.
            // The skipped count is not capped and reaches 20 × 2 = 40.
            if (i < 12) {
                expected << ghost;
            }
        }
        const auto result = await(repo.insertBootstrapCatalogRows(payload));
        QCOMPARE(result.stats.servicesSkippedNoPlace, 40);
        QCOMPARE(result.stats.orphanServicePlaceIds, expected);
    }

    // An invalid QVariant stands for NULL: a name of blanks only must be stored as no name, not as
    // an empty text.
    void companyNamesAreTrimmedOrNull_data() {
        QTest::addColumn<QString>("companyName");
        QTest::addColumn<QVariant>("stored");
        QTest::addRow("padded") << "  Norvy SARL " << QVariant(QStringLiteral("Norvy SARL"));
        QTest::addRow("blank") << "   " << QVariant();
        QTest::addRow("null") << QString() << QVariant();
    }
    void companyNamesAreTrimmedOrNull() {
        QFETCH(QString, companyName);
        QFETCH(QVariant, stored);
        TempContext t;
        CatalogRepository repo(t.db());
        // Through insertPlace …
        const qint64 id = await(repo.insertPlace("p9", "c1", companyName, "Akwa", "ABC-009"));
        QVERIFY(id > 0);
        // … and through a bootstrap whose company carries that name.
        BootstrapPayload payload;
        // Uses other ids than the row inserted above, so both ways of writing the name leave a row
        // to check.
        payload.companies = {{"c2", companyName}};
        payload.places = {place("p10", "c2", "Deido")};
        await(repo.insertBootstrapCatalogRows(payload));
        const auto rows =
            await(t.db().select(QStringLiteral("SELECT company_name FROM places ORDER BY id")));
        for (const auto &row : rows) {
            // Nullness is compared separately, because toString() turns both NULL and an empty
            // text into an empty string.
            QCOMPARE(row.value("company_name").isNull(), stored.isNull());
            QCOMPARE(row.value("company_name").toString(), stored.toString());
        }
    }

    void placeRowOperations() {
        TempContext t;
        CatalogRepository repo(t.db());
        const qint64 id = await(repo.insertPlace("p1", "c1", QString(), "Akwa", "ABC-001"));
        QCOMPARE(await(repo.getPlaceServerId(id)), std::optional<QString>("p1"));
        // An id without a row gives nullopt, not an error.
        QCOMPARE(await(repo.getPlaceServerId(id + 100)), std::nullopt);
        // The null code must be stored as an empty text, not NULL. That takes the isNull check
        // below, as comparing with QString() alone would accept both.
        await(repo.updatePlaceByServerId("p1", "Akwa Nord", QString()));
        const Place stored = await(repo.listPlaces()).first();
        QCOMPARE(stored.name, QStringLiteral("Akwa Nord"));
        QVERIFY(!stored.code.isNull());
        QCOMPARE(stored.code, QString());

        await(repo.insertService(id, "s1", "Lavage", 1499.5, Json(), Json::array()));
        // 2000.49 rounds down to 2000, so updates round to whole amounts like inserts, where 999.5
        // further down becomes 1000.
        await(repo.updateServiceByServerId("s1", "Lavage+", 2000.49,
                                           Json::parse(R"([{"vehicleTypeId":"v1","price":3000}])"),
                                           Json::parse(R"([{"percent":12.5}])")));
        const Service service = await(repo.listServicesByPlace(id)).first();
        QCOMPARE(service.price, 2000);
        QCOMPARE(service.vehiclePricesJson,
                 QStringLiteral(R"([{"vehicleTypeId":"v1","price":3000}])"));
        await(repo.insertExtra(id, "e1", "Cire", 999.5));
        QCOMPARE(await(repo.listExtrasByPlace(id)).first().price, 1000);
        await(repo.insertEmployee(id, "m1", "Koffi"));
        await(repo.updateEmployeeByServerId("m1", "Koffi A."));
        QCOMPARE(await(repo.listEmployeesByPlace(id)).first().name, QStringLiteral("Koffi A."));
        await(repo.insertVehicleType(id, "v1", "Moto"));
        await(repo.deleteVehicleTypeByServerId("v1"));
        QCOMPARE(await(repo.listVehicleTypesByPlace(id)).size(), 0);

        // Deleting catalogue rows never touches washes.
        addWash(t.db(), id, "w1", "pending");
        await(repo.deleteServiceByServerId("s1"));
        await(repo.deleteExtraByServerId("e1"));
        await(repo.deleteEmployeeByServerId("m1"));
        QCOMPARE(count(t.db(), "activities"), 1);
    }

    // Text that is no JSON, valid JSON that is no list, and empty text all read as an empty list,
    // so callers need no error handling of their own.
    void jsonReadersTolerateBadText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addRow("not json") << "{oops" << 0;
        QTest::addRow("object") << R"({"a":1})" << 0;
        QTest::addRow("empty") << "" << 0;
        QTest::addRow("list") << R"([{"name":"Cire","price":500}])" << 1;
    }
    void jsonReadersTolerateBadText() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QCOMPARE(int(parseJsonList(text).size()), size);
    }

    void upsertCarriesWashesOver() {
        TempContext t;
        CatalogRepository repo(t.db());
        await(repo.insertBootstrapCatalogRows(twoPlaces()));
        // Local ids so far are 1 and 2 from the bootstrap and 3 for this place. The next one is
        // inserted without a cloud id and gets 4, hence ghost + 1.
        const qint64 ghost = await(repo.insertPlace("gone", "c1", QString(), "Ancien", "OLD-001"));
        await(t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ('Sans id')")));
        const qint64 noServerId = ghost + 1;
        // p1 (local 1): three washes of every status.
        addWash(t.db(), 1, "a-pending", "pending");
        addWash(t.db(), 1, "a-synced", "synced", "srv-1");
        addWash(t.db(), 1, "a-error", "error", "srv-2", "Refusé par le serveur");
        // A place missing from the new payload: its synced wash goes, its unsent ones stay.
        addWash(t.db(), ghost, "g-synced", "synced", "srv-3");
        addWash(t.db(), ghost, "g-pending", "pending");
        addWash(t.db(), ghost, "g-error", "error");
        addWash(t.db(), noServerId, "n-pending", "pending");

        BootstrapPayload next = twoPlaces();
        std::swap(next.places[0], next.places[1]); // new local ids differ from the old ones
        // Kept washes are never silent: one warning per place, with its number of washes.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral(
                R"(^\[Norvy data load\] upsertCatalogFromBootstrap: lavages non envoyés conservés .*"placeName":"Ancien","washes":2\}$)")));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral(
                R"(^\[Norvy data load\] upsertCatalogFromBootstrap: lavages non envoyés conservés .*"placeName":"Sans id","washes":1\}$)")));
        // A wash's till goes back with it.
        await(t.db().execute(QStringLiteral("UPDATE activities SET till_id = 't-1', till_name = "
                                            "'Caisse 1' WHERE client_local_id = 'a-pending'")));
        await(repo.upsertCatalogFromBootstrap(next));

        const auto places = await(repo.listPlaces());
        QStringList names;
        for (const Place &p : places) {
            names << p.name;
        }
        // The places that had to stay for their unsent washes come first. The cloud's two follow
        // in the order of the new payload, so Akwa is now last.
        QCOMPARE(names, QStringList({"Ancien", "Sans id", "Bonapriso", "Akwa"}));
        const qint64 newP1 = places.at(3).id;

        const auto washes = await(t.db().select(QStringLiteral(
            "SELECT client_local_id, place_id, sync_status, server_id, sync_error, till_id, "
            "till_name FROM activities ORDER BY id")));
        QStringList seen;
        for (const auto &w : washes) {
            seen << w.value("client_local_id").toString();
        }
        // g-synced is the one wash gone. The rest keep the order in which they were first written,
        // and a-synced stays because its place is in the new payload.
        QCOMPARE(seen, QStringList({"a-pending", "a-synced", "a-error", "g-pending", "g-error",
                                    "n-pending"}));
        // The wash was written under local id 1 and now follows p1 to its new number.
        QCOMPARE(washes.at(0).value("place_id").toLongLong(), newP1);
        QCOMPARE(washes.at(0).value("till_id").toString(), QStringLiteral("t-1"));
        QCOMPARE(washes.at(0).value("till_name").toString(), QStringLiteral("Caisse 1"));
        QCOMPARE(washes.at(0).value("sync_status").toString(), QStringLiteral("pending"));
        QCOMPARE(washes.at(0).value("sync_error").toString(), QString()); // NULL written as ''
        // The comparison above would also pass for NULL; this line proves the column holds an
        // empty text.
        QVERIFY(!washes.at(0).value("sync_error").isNull());
        QCOMPARE(washes.at(1).value("server_id").toString(), QStringLiteral("srv-1"));
        QCOMPARE(washes.at(2).value("sync_status").toString(), QStringLiteral("error"));
        QCOMPARE(washes.at(2).value("sync_error").toString(),
                 QStringLiteral("Refusé par le serveur"));
        // Kept places hold on to their local ids, so their washes need no new number.
        QCOMPARE(washes.at(3).value("place_id").toLongLong(), ghost);
        QCOMPARE(washes.at(5).value("place_id").toLongLong(), noServerId);
        // Written back with the key of their plate, even those written without one.
        const auto keys = await(t.db().select(
            QStringLiteral("SELECT DISTINCT plate_key FROM activities ORDER BY plate_key")));
        QCOMPARE(keys.size(), 1);
        // All six washes have the plate LT-1, whose key is in lower case without the hyphen: lt1.
        QCOMPARE(keys.first().value("plate_key").toString(), QStringLiteral("lt1"));
        // The kept places lost their catalogue with the rest; the cloud's places got theirs.
        QCOMPARE(count(t.db(), "services"), 2);
    }

    void failedBulkLoadChangesNothing() {
        TempContext t;
        CatalogRepository repo(t.db());
        await(repo.insertBootstrapCatalogRows(twoPlaces()));
        addWash(t.db(), 1, "w-pending", "pending");
        addWash(t.db(), 2, "w-synced", "synced", "srv-9");
        const QString before = dumpAll(t.db());

        BootstrapPayload broken = twoPlaces();
        // The fault sits in the last place, after two valid ones, so the load has already done
        // work that must be undone.
        broken.places.push_back(place("p1", "c1", "Doublon")); // unique server_id refuses it
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(repo.upsertCatalogFromBootstrap(broken)));
        // Old catalogue and washes must both be back, the synced wash included, exactly as they
        // were.
        QCOMPARE(dumpAll(t.db()), before);

        PlaceLinkPayload link;
        link.place = place("p1", "c1", "Akwa");
        // A link concerns a single place, so its rows leave their own place id empty.
        link.services = {{"s1", QString(), "Lavage", 100, Json(), Json()}};
        // The name the trigger below refuses; employees with other names would still be accepted.
        link.employees = {{"m9", QString(), "boom"}};
        // A failure after the catalogue of p1 was already partly followed.
        await(t.db().execute(QStringLiteral(
            "CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON employees WHEN NEW.name = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // Without a rollback, s1 would be left with the link's price of 100 next to the old
        // employees.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(repo.applyEmployeeCatalog(link)));
        // The trigger is temporary and belongs to its connection, so it is not part of what is
        // compared.
        QCOMPARE(dumpAll(t.db()), before);
    }

    void employeeCatalogKeepsThePlace() {
        TempContext t;
        CatalogRepository repo(t.db());
        await(repo.insertBootstrapCatalogRows(twoPlaces()));
        addWash(t.db(), 1, "w1", "pending");
        addWash(t.db(), 2, "w2", "synced", "srv-2");

        PlaceLinkPayload link;
        link.token = QStringLiteral("secret-place-token");
        // Same cloud id as an existing place but with new company, name, code and company name:
        // the row has to be updated, not added.
        link.place = {"p1", "c7", "Akwa Centre", "NEW-001", "  Société  "};
        link.services = {{"s9", QString(), "Express", 1250.5, Json(), Json()}};
        link.extras = {{"e9", QString(), "Parfum", 300}};
        link.employees = {{"m9", QString(), "Jean"}, {"m10", QString(), "Paul"}};
        link.vehicleTypes = {{"v9", QString(), "4x4"}};
        // Returns the local id, still 1, so washes that refer to this place stay attached to it.
        QCOMPARE(await(repo.applyEmployeeCatalog(link)), 1);

        const Place p1 = await(repo.listPlaces()).first();
        QCOMPARE(p1.name, QStringLiteral("Akwa Centre"));
        QCOMPARE(p1.companyId, QStringLiteral("c7"));
        QCOMPARE(p1.companyName, QStringLiteral("Société"));
        QCOMPARE(p1.code, QStringLiteral("NEW-001"));
        const auto services = await(repo.listServicesByPlace(1));
        // The link's catalogue replaces the place's old one: s1 is gone and only s9 is left, its
        // price of 1250.5 rounded up to 1251.
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().price, 1251);
        QCOMPARE(await(repo.listEmployeesByPlace(1)).size(), 2);
        QCOMPARE(await(repo.listVehicleTypesByPlace(1)).first().name, QStringLiteral("4x4"));
        // Washes of both places and the other place's catalogue stay.
        QCOMPARE(count(t.db(), "activities"), 2);
        QCOMPARE(await(repo.listServicesByPlace(2)).size(), 1);

        PlaceLinkPayload fresh;
        fresh.place = {"p-new", "c7", "Deido", "DEI-003", QString()};
        const qint64 id = await(repo.applyEmployeeCatalog(fresh));
        // An unknown cloud id adds a place, which takes the next local number after 1 and 2.
        QCOMPARE(id, 3);
        QVERIFY(await(repo.listPlaces()).last().companyName.isNull());
    }

    void wipeKeepsCountersGoing() {
        TempContext t;
        CatalogRepository repo(t.db());
        await(repo.insertBootstrapCatalogRows(twoPlaces()));
        addWash(t.db(), 1, "w1", "pending");
        await(
            t.db().execute(QStringLiteral("INSERT INTO local_settings VALUES ('mode', 'owner')")));
        // A table outside the catalogue, filled to show that the wipe reaches it too.
        await(t.db().execute(QStringLiteral("INSERT INTO items (title) VALUES ('x')")));
        await(repo.wipeAllLocalData());
        for (const char *table : {"places", "services", "extras", "employees", "vehicle_types",
                                  "activities", "local_settings", "items"}) {
            QCOMPARE(count(t.db(), QLatin1String(table)), 0);
        }
        // Places 1 and 2 were deleted, yet the next one gets 3: numbering goes on after a wipe, so
        // an old local id cannot come to mean another place.
        QCOMPARE(await(repo.insertPlace("p5", "c1", QString(), "Neuf", "NEW-005")), 3);
    }
};

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
