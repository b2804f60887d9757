/*
 * Runs the activity journal on a temporary database and checks the rows it leaves behind. A wash
 * enters either from this device, through insertPendingActivity, and then waits as pending until
 * it is marked synced or error, or from the cloud, through the single and page merges, which may
 * overwrite a local row. Each test builds its own Fixture, so row ids start at 1 and the tests can
 * name them directly. Calls to the database go through await, which hands back the result or lets
 * the error reach the test. The last test also follows the read indexes and figures as a pull
 * drops and rebuilds them.
 */
#include "ActivityJournal.h"
#include "CatalogRepository.h"
#include "Error.h"
#include "FigureRollups.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "TestSupport.h"

#include <QTest>

#include <algorithm>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// The amounts agree with each other: 3000 for the service plus 500 of extras is 3500, less 350 of
// commission is 3150. The same instant serves as performedAt and clientUpdatedAt; tests of the
// merge rule replace the second one.
Activity wash(qint64 placeId, const QString &clientId, const QString &performedAt) {
    Activity a;
    a.placeId = placeId;
    a.clientLocalId = clientId;
    a.plate = QStringLiteral("LT-123-AB");
    a.serviceName = QStringLiteral("Lavage complet");
    a.servicePrice = 3000;
    a.extrasJson = QStringLiteral(R"([{"name":"Cire","price":500}])");
    a.amount = 3500;
    a.commissionAmount = 350;
    a.amountAfterCommission = 3150;
    a.employeeName = QStringLiteral("Koffi");
    a.performedAt = performedAt;
    a.clientUpdatedAt = performedAt;
    return a;
}

// Plate, amounts and employee differ from those of wash(), so a stored row shows which side won.
// Commission and net are left unset, which lets the tests see what the merge fills in.
PulledActivity pulled(const QString &clientId, const QString &serverId, const QString &updatedAt) {
    PulledActivity w;
    w.clientLocalId = clientId;
    w.serverId = serverId;
    w.plate = QStringLiteral("CLOUD-1");
    w.serviceName = QStringLiteral("Lavage");
    w.servicePrice = 2000;
    w.amount = 5000;
    w.paymentMethod = QStringLiteral("mobile_money");
    w.employeeName = QStringLiteral("Awa");
    w.performedAt = QStringLiteral("2025-03-03T09:00:00.000Z");
    w.updatedAt = updatedAt;
    return w;
}

struct Fixture {
    TempContext t;
    // Declared after the context because it is built from its database; members are initialised in
    // order of declaration and destroyed in reverse.
    ActivityJournal journal{t.db()};
    qint64 p1 = 0;
    qint64 p2 = 0;
    Fixture() {
        CatalogRepository repo(t.db());
        // The ids given by the database are kept, as washes refer to their place by this local id
        // and not by the text ids passed here.
        p1 = await(repo.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        p2 = await(repo.insertPlace("p2", "c1", QString(), "Deido", "D-2"));
    }
    SqlRow row(const QString &clientId) {
        const auto rows = await(t.db().select(
            QStringLiteral("SELECT * FROM activities WHERE client_local_id = $1"), {clientId}));
        // An unknown client id gives an empty row instead of failing, so a test can check that a
        // wash is absent.
        return rows.isEmpty() ? SqlRow() : rows.first();
    }
};

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A wash just recorded is pending, with no server id and no error, and its optional texts are
    // stored as null.
    void recordedWashIsQueued() {
        Fixture f;
        await(f.journal.insertPendingActivity(wash(f.p1, "u1", "2025-03-03T10:00:00.000Z")));
        const SqlRow r = f.row("u1");
        QCOMPARE(r.value("sync_status").toString(), QStringLiteral("pending"));
        QVERIFY(r.value("server_id").isNull());
        QVERIFY(r.value("sync_error").isNull());
        QVERIFY(r.value("vehicle_type").isNull());
        QCOMPARE(r.value("amount_after_commission").toLongLong(), 3150);
        QCOMPARE(r.value("extras_json").toString(),
                 QStringLiteral(R"([{"name":"Cire","price":500}])"));
        // The same identity twice, or an unknown place: refused, nothing written.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(f.journal.insertPendingActivity(
                                                   wash(f.p1, "u1", "2025-03-03T11:00:00.000Z"))));
        // The fixture makes two places only, so no place has id 99.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(f.journal.insertPendingActivity(
                                                   wash(99, "u2", "2025-03-03T11:00:00.000Z"))));
        QCOMPARE(await(f.journal.countActivities()), 1);
    }

    void queueAndMarks() {
        Fixture f;
        // The washes are performed in the reverse of their recording order: u0 on 4 March down to
        // u3 on 1 March. The queue is expected as ids 2, 3, 4, so it follows recording; sorted by
        // date it would be 4, 3, 2.
        for (int i = 0; i < 4; ++i) {
            await(f.journal.insertPendingActivity(
                wash(f.p1, QStringLiteral("u%1").arg(i),
                     QStringLiteral("2025-03-0%1T10:00:00.000Z").arg(4 - i))));
        }
        await(f.journal.markActivitySynced(1, "srv-1"));
        await(f.journal.markActivitySynced(2, "srv-2"));
        // A wash already synced goes back to the queue when marked in error. This is why the
        // server id must survive: the cloud already knows the wash.
        await(f.journal.markActivityError(2, "Refusé par le serveur"));
        await(f.journal.markActivityError(4, "Lieu sans identifiant serveur"));
        await(f.journal.markActivitySynced(999, "nobody")); // no such wash: nothing happens

        const auto queue = await(f.journal.listUnsyncedActivities());
        // Pending and error washes both wait to be sent: 2 and 4 are in error, 3 was never marked.
        // Only wash 1 has left.
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.at(0).id, 2);
        QCOMPARE(queue.at(0).syncStatus, QStringLiteral("error"));
        QCOMPARE(queue.at(0).serverId, QStringLiteral("srv-2")); // kept by markActivityError
        QCOMPARE(queue.at(1).id, 3);
        QCOMPARE(queue.at(2).syncError, QStringLiteral("Lieu sans identifiant serveur"));
        const SqlRow synced = f.row("u0");
        QCOMPARE(synced.value("sync_status").toString(), QStringLiteral("synced"));
        QCOMPARE(synced.value("server_id").toString(), QStringLiteral("srv-1"));
    }

    void recentWashesAreTheLatest() {
        Fixture f;
        QDateTime at(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < 300; ++i) {
            // Inserted out of time order: the list follows performed_at, not the id.
            const int minute = (i * 7) % 300;
            await(f.journal.insertPendingActivity(
                wash(f.p1, QStringLiteral("u%1").arg(i),
                     at.addSecs(minute * 60).toString(Qt::ISODateWithMs))));
        }
        // Later than all the others but in the second place, so it would head the list of p1 if
        // the filter on the place failed.
        await(f.journal.insertPendingActivity(wash(f.p2, "other", "2030-01-01T00:00:00.000Z")));
        const auto recent = await(f.journal.listRecentActivities(f.p1, 250));
        QCOMPARE(recent.size(), 250);
        QCOMPARE(recent.first().performedAt, at.addSecs(299 * 60).toString(Qt::ISODateWithMs));
        // 250 washes counted down from minute 299 end at minute 50; the 50 oldest are cut.
        QCOMPARE(recent.last().performedAt, at.addSecs(50 * 60).toString(Qt::ISODateWithMs));
        QCOMPARE(await(f.journal.listRecentActivities(std::nullopt)).first().clientLocalId,
                 QStringLiteral("other"));
        // No place has id 0, yet washes come back: 0 filters nothing, like nullopt. Without a
        // limit argument the list stops at 50 of the 301 washes.
        QCOMPARE(await(f.journal.listRecentActivities(0)).size(), 50);
    }

    // The log's reads walk an index newest first and stop at the limit: no sort of the
    // journal, for one place as for every place. For one place, any index that begins with
    // the place and the moment gives that walk; which of them SQLite takes is its choice.
    void recentWashesNeedNoSort_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("indexes");
        QTest::addRow("one place")
            << "SELECT * FROM activities WHERE place_id = $1 ORDER BY "
               "performed_at DESC LIMIT $2"
            << QVariantList{1, 250}
            << QStringList{"idx_activities_place_performed", "idx_activities_place_day_plates"};
        QTest::addRow("every place")
            << "SELECT * FROM activities ORDER BY performed_at DESC LIMIT $1" << QVariantList{250}
            << QStringList{"idx_activities_performed"};
    }
    // The plan is asked for the SQL written in the rows, not for a query taken from the journal,
    // so a change to the journal's own query must be copied there by hand.
    void recentWashesNeedNoSort() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, indexes);
        Fixture f;
        QStringList plan;
        // EXPLAIN QUERY PLAN does not run the query; it returns one row per step, described in the
        // detail column.
        for (const auto &row : await(f.t.db().select("EXPLAIN QUERY PLAN " + sql, values))) {
            plan << row.value("detail").toString();
        }
        const QString text = plan.join('|');
        // One of the accepted indexes is enough. The plan text is the failure message, so a failed
        // run shows what SQLite chose.
        QVERIFY2(std::any_of(indexes.cbegin(), indexes.cend(),
                             [&text](const QString &index) {
                                 return text.contains("USING INDEX " + index);
                             }),
                 qPrintable(text));
        // SQLite names a temporary B-tree in the plan when it has to sort rows itself, which would
        // mean reading all the matching washes before applying the limit.
        QVERIFY2(!text.contains("TEMP B-TREE"), qPrintable(text));
    }

    // One car under three spellings, by every way a wash enters the journal (recorded here,
    // pulled alone, pulled in a page); plates without a letter or digit are no car at all.
    void aCarWhateverTheSpelling() {
        Fixture f;
        Activity recorded = wash(f.p1, "r1", "2025-03-01T10:00:00.000Z");
        // The spellings differ in case, blanks, hyphens and dots, and all reduce to the key
        // rb4521a: letters and digits only, in lower case.
        recorded.plate = QStringLiteral("RB 4521 A");
        await(f.journal.insertPendingActivity(recorded));
        PulledActivity alone = pulled("c1", "srv-1", "2025-03-02T10:00:00.000Z");
        alone.plate = QStringLiteral("rb4521a");
        alone.performedAt = QStringLiteral("2025-03-02T10:00:00.000Z");
        await(f.journal.upsertActivityFromCloud(f.p1, alone));
        PulledActivity inPage = pulled("c2", "srv-2", "2025-03-03T10:00:00.000Z");
        inPage.plate = QStringLiteral("RB-4521-A");
        inPage.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        PulledActivity elsewhere = pulled("c3", "srv-3", "2025-03-04T10:00:00.000Z");
        elsewhere.plate = QStringLiteral("RB.4521.A");
        await(f.journal.upsertActivitiesFromCloud(f.p2, {elsewhere}));
        await(f.journal.upsertActivitiesFromCloud(f.p1, {inPage}));
        // Two such washes are needed: with a shared key for empty plates they would pass for two
        // visits of one car.
        for (const char *id : {"n1", "n2"}) {
            Activity none = wash(f.p1, QLatin1String(id), "2025-03-03T11:00:00.000Z");
            none.plate = QStringLiteral("-");
            await(f.journal.insertPendingActivity(none));
        }

        const PlateVisits visits = await(f.journal.plateVisits(f.p1, QStringLiteral("Rb 4521-a")));
        // r1, c1 and c2 count. c3 is the same car but in the other place, and its later date must
        // not show in lastAt either.
        QCOMPARE(visits.visits, 3);
        QCOMPARE(visits.lastAt, QStringLiteral("2025-03-03T10:00:00.000Z"));
        // Two washes in p1 carry this very plate, and still the answer is 0: a plate without
        // letter or digit has no visits to count.
        QCOMPARE(await(f.journal.plateVisits(f.p1, QStringLiteral("-"))).visits, 0);
        QCOMPARE(await(f.journal.plateVisits(f.p1, QStringLiteral(" "))).visits, 0);
        // Without a place the list covers both: three washes in p1 and one in p2.
        QCOMPARE(await(f.journal.listCarActivities(std::nullopt, QStringLiteral("rb4521a"))).size(),
                 4);
        QCOMPARE(await(f.journal.listCarActivities(f.p2, QStringLiteral("rb4521a"))).size(), 1);
        // A wash without a usable plate gets a key made of '#' and its own client id. It is unique
        // to the wash, and '#' cannot occur in the key of a real plate.
        QCOMPARE(f.row("n1").value("plate_key").toString(), QStringLiteral("#n1"));
        // The stored key can itself be searched for, '#' included, and finds just its own wash.
        QCOMPARE(await(f.journal.listCarActivities(f.p1, QStringLiteral("#n1"))).size(), 1);
    }

    // A local pending row with client_updated_at L meets a pulled copy with updatedAt C.
    void mergeRule_data() {
        QTest::addColumn<QString>("localStatus");
        QTest::addColumn<QString>("localUpdated");
        QTest::addColumn<QString>("cloudUpdated");
        QTest::addColumn<bool>("overwritten");
        QTest::addRow("pending and newer wins") << "pending"
                                                << "2025-03-03T10:05:00.000Z"
                                                << "2025-03-03T10:00:00.000Z" << false;
        // The local row must be strictly newer to stay; on a tie the cloud wins.
        QTest::addRow("pending and equal") << "pending"
                                           << "2025-03-03T10:05:00.000Z"
                                           << "2025-03-03T10:05:00.000Z" << true;
        // 11:05 at +01:00 is 10:05 UTC, so this is a tie as well. Compared as text, "11:05" would
        // look newer and the local row would wrongly stay.
        QTest::addRow("pending, equal instant in another form")
            << "pending"
            << "2025-03-03T11:05:00.000+01:00"
            << "2025-03-03T10:05:00.000Z" << true;
        QTest::addRow("pending and older") << "pending"
                                           << "2025-03-03T09:00:00.000Z"
                                           << "2025-03-03T10:00:00.000Z" << true;
        // A date that cannot be read proves nothing newer, so the cloud copy is taken, whichever
        // of the two sides is unreadable. As text, "hier" would sort after any year.
        QTest::addRow("pending, unreadable local") << "pending"
                                                   << "hier"
                                                   << "2025-03-03T10:00:00.000Z" << true;
        QTest::addRow("pending, unreadable cloud") << "pending"
                                                   << "2025-03-03T10:05:00.000Z"
                                                   << "" << true;
        // Only a pending row is protected. One in error gives way to the cloud even when it was
        // changed later.
        QTest::addRow("error and newer") << "error"
                                         << "2025-03-03T10:05:00.000Z"
                                         << "2025-03-03T10:00:00.000Z" << true;
    }
    void mergeRule() {
        QFETCH(QString, localStatus);
        QFETCH(QString, localUpdated);
        QFETCH(QString, cloudUpdated);
        QFETCH(bool, overwritten);
        Fixture f;
        Activity local = wash(f.p1, "same", "2025-03-03T08:00:00.000Z");
        // Only this date takes part in the rule; performedAt stays at 08:00, earlier than every
        // readable cloud date, and would give other results.
        local.clientUpdatedAt = localUpdated;
        await(f.journal.insertPendingActivity(local));
        if (localStatus == QStringLiteral("error")) {
            await(f.journal.markActivityError(1, "Refusé par le serveur"));
        }
        await(f.journal.upsertActivityFromCloud(f.p1, pulled("same", "srv-7", cloudUpdated)));
        const SqlRow r = f.row("same");
        // The merge keeps the local row and its id in both outcomes, and never adds a second row
        // for the same client id.
        QCOMPARE(r.value("id").toLongLong(), 1);
        QCOMPARE(await(f.journal.countActivities()), 1);
        QCOMPARE(r.value("sync_status").toString(),
                 overwritten ? QStringLiteral("synced") : localStatus);
        QCOMPARE(r.value("plate").toString(),
                 overwritten ? QStringLiteral("CLOUD-1") : local.plate);
        // The key must change together with the plate, or searches for the car would find the wash
        // under its former plate.
        QCOMPARE(r.value("plate_key").toString(),
                 overwritten ? QStringLiteral("cloud1") : QStringLiteral("lt123ab"));
        // The row in error starts with a message, so a null here shows that being overwritten
        // clears it. A pending row never had one.
        QCOMPARE(r.value("sync_error").isNull(),
                 overwritten || localStatus == QStringLiteral("pending"));
    }

    void pulledValuesAreNormalised_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        // A payment method other than the known ones is stored as cash; "card" is such a case and
        // mobile_money is kept.
        QTest::addRow("card is cash")
            << "paymentMethod" << QVariant("card") << "payment_method" << QVariant("cash");
        QTest::addRow("mobile money kept") << "paymentMethod" << QVariant("mobile_money")
                                           << "payment_method" << QVariant("mobile_money");
        // No net is sent, so it is computed from the amount of pulled(): 5000 - 750 = 4250.
        QTest::addRow("net from amount")
            << "commissionAmount" << QVariant(750.0) << "amount_after_commission" << QVariant(4250);
        // Negative money is raised to 0, for the commission as for the net below.
        QTest::addRow("negative commission")
            << "commissionAmount" << QVariant(-10.0) << "commission_amount" << QVariant(0);
        QTest::addRow("negative net") << "amountAfterCommission" << QVariant(-5.0)
                                      << "amount_after_commission" << QVariant(0);
        QTest::addRow("net halves up") << "amountAfterCommission" << QVariant(4249.5)
                                       << "amount_after_commission" << QVariant(4250);
        // Optional texts are trimmed, and one that is blank is stored as null rather than as an
        // empty text.
        QTest::addRow("blank vehicle type")
            << "vehicleType" << QVariant("   ") << "vehicle_type" << QVariant();
        QTest::addRow("vehicle type trimmed")
            << "vehicleType" << QVariant(" Berline ") << "vehicle_type" << QVariant("Berline");
        QTest::addRow("blank commission label")
            << "commissionLabel" << QVariant("") << "commission_label" << QVariant();
        QTest::addRow("blank employee id")
            << "employeeServerId" << QVariant(" ") << "employee_server_id" << QVariant();
        QTest::addRow("price rounded")
            << "servicePrice" << QVariant(1999.5) << "service_price" << QVariant(2000);
        // The column holds an array even when no extras were sent, so its readers can parse it
        // without a special case.
        QTest::addRow("null extras") << "extras" << QVariant() << "extras_json" << QVariant("[]");
        QTest::addRow("extras compact")
            << "extras" << QVariant(R"([ {"name" : "Cire", "price" : 500} ])") << "extras_json"
            << QVariant(R"([{"name":"Cire","price":500}])");
        // The instant is stored as the text received, offset included, and is not converted to
        // UTC.
        QTest::addRow("instants as sent")
            << "performedAt" << QVariant("2025-03-03T10:00:00+01:00") << "performed_at"
            << QVariant("2025-03-03T10:00:00+01:00");
    }
    void pulledValuesAreNormalised() {
        QFETCH(QString, field);
        QFETCH(QVariant, sent);
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        Fixture f;
        PulledActivity w = pulled("c1", "srv-1", "2025-03-03T10:00:00.000Z");
        // The row names the one member to change; the others keep the values of pulled(), so the
        // column checked depends on that change alone.
        if (field == "paymentMethod")
            w.paymentMethod = sent.toString();
        if (field == "commissionAmount")
            w.commissionAmount = sent.toDouble();
        if (field == "amountAfterCommission")
            w.amountAfterCommission = sent.toDouble();
        if (field == "vehicleType")
            w.vehicleType = sent.toString();
        if (field == "commissionLabel")
            w.commissionLabel = sent.toString();
        if (field == "employeeServerId")
            w.employeeServerId = sent.toString();
        if (field == "servicePrice")
            w.servicePrice = sent.toDouble();
        // An invalid QVariant stands for a JSON null; otherwise the text is parsed, so its spacing
        // is already lost before the merge writes it compactly.
        if (field == "extras")
            w.extras = sent.isNull() ? Json() : Json::parse(sent.toString().toStdString());
        if (field == "performedAt")
            w.performedAt = sent.toString();
        await(f.journal.upsertActivityFromCloud(f.p1, w));
        const QVariant value = f.row("c1").value(column);
        // Nullness is compared on its own because a null and an empty text both convert to an
        // empty string.
        QCOMPARE(value.isNull(), stored.isNull());
        QCOMPARE(value.toString(), stored.toString());
    }

    void mergeFindsByServerIdAcrossPlaces() {
        Fixture f;
        // The local client id differs from the one the cloud will send, so the shared server id
        // srv-5 is the only link between the two.
        await(f.journal.insertPendingActivity(wash(f.p2, "local-id", "2025-03-03T08:00:00.000Z")));
        await(f.journal.markActivitySynced(1, "srv-5"));
        // The cloud says the wash belongs to p1, under another client id: it moves, same row.
        await(f.journal.upsertActivityFromCloud(
            f.p1, pulled("cloud-id", "srv-5", "2025-03-03T10:00:00.000Z")));
        const SqlRow r = f.row("cloud-id");
        QCOMPARE(r.value("id").toLongLong(), 1);
        QCOMPARE(r.value("place_id").toLongLong(), f.p1);
        QCOMPARE(await(f.journal.countActivities()), 1);
        // A new wash from the cloud is inserted as synced.
        await(f.journal.upsertActivityFromCloud(
            f.p2, pulled("fresh", "srv-6", "2025-03-03T10:00:00.000Z")));
        QCOMPARE(f.row("fresh").value("sync_status").toString(), QStringLiteral("synced"));
        // An unknown place is refused.
        QVERIFY_THROWS_EXCEPTION(LocalDbError,
                                 await(f.journal.upsertActivityFromCloud(
                                     77, pulled("x", "srv-8", "2025-03-03T10:00:00.000Z"))));
    }

    // A page merged at once ends as its washes merged one by one would, including washes
    // of the page that touch the same rows.
    void pageMergeMatchesOneByOne() {
        // Both databases start alike: row 1 is "old", synced as srv-1, and row 2 is "kept",
        // pending and changed at 12:00, two hours after the washes of the page.
        auto prepare = [](Fixture &f) {
            await(f.journal.insertPendingActivity(wash(f.p1, "old", "2025-03-03T08:00:00.000Z")));
            await(f.journal.markActivitySynced(1, "srv-1"));
            Activity local = wash(f.p1, "kept", "2025-03-03T08:00:00.000Z");
            local.clientUpdatedAt = QStringLiteral("2025-03-03T12:00:00.000Z");
            await(f.journal.insertPendingActivity(local)); // newer than the cloud: stays
        };
        // A different plate on each wash of the page shows which copy was the last to write a row.
        auto plated = [](PulledActivity w, const char *plate) {
            w.plate = QString::fromLatin1(plate);
            return w;
        };
        const QString at = QStringLiteral("2025-03-03T10:00:00.000Z");
        // The order matters. "moved" finds row 1 by srv-1 and renames it, so "old" with srv-2
        // matches nothing any more and becomes a new row. A page merge that looked up its rows
        // once at the start would write "old" over row 1.
        const std::vector<PulledActivity> page{
            plated(pulled("new", "srv-9", at), "A"),
            plated(pulled("new", "srv-9", at), "B"),   // the same wash twice in one page
            plated(pulled("moved", "srv-1", at), "C"), // row 1 moves to another client id
            plated(pulled("old", "srv-2", at), "D"),   // then its former client id comes back
            plated(pulled("kept", "srv-3", at), "E"),
            plated(pulled("other", "srv-4", at), "F")};
        // The ids are part of the text, so the page must also create its new rows in the same
        // order as the single merges.
        auto dump = [](Fixture &f) {
            QStringList rows;
            for (const SqlRow &r : await(f.t.db().select(QStringLiteral(
                     "SELECT id, client_local_id, plate, server_id, sync_status FROM activities "
                     "ORDER BY id")))) {
                rows << QStringList{r.value("id").toString(), r.value("client_local_id").toString(),
                                    r.value("plate").toString(), r.value("server_id").toString(),
                                    r.value("sync_status").toString()}
                            .join(QLatin1Char('|'));
            }
            return rows;
        };
        // Each way of merging gets its own database, prepared in the same manner, as the first
        // would otherwise change what the second finds.
        Fixture single;
        prepare(single);
        for (const PulledActivity &w : page) {
            await(single.journal.upsertActivityFromCloud(single.p1, w));
        }
        Fixture batch;
        prepare(batch);
        await(batch.journal.upsertActivitiesFromCloud(batch.p1, page));
        QCOMPARE(dump(batch), dump(single));
        QCOMPARE(batch.row("new").value("plate").toString(), QStringLiteral("B"));
        QCOMPARE(batch.row("moved").value("id").toLongLong(), 1);
        QCOMPARE(batch.row("kept").value("sync_status").toString(), QStringLiteral("pending"));
    }

    void pageMergeIsAllOrNothing() {
        Fixture f;
        // Two ordinary washes fill the journal first; the clash needs the rows of both "a" and "b"
        // to exist.
        std::vector<PulledActivity> page{pulled("a", "srv-a", "2025-03-03T10:00:00.000Z"),
                                         pulled("b", "srv-b", "2025-03-03T10:00:00.000Z")};
        await(f.journal.upsertActivitiesFromCloud(f.p1, page));
        QCOMPARE(await(f.journal.countActivities()), 2);
        // srv-a moved onto client id "b" would collide with the row of "b": the page is refused
        // whole.
        std::vector<PulledActivity> clash{pulled("c", "srv-c", "2025-03-03T10:00:00.000Z"),
                                          pulled("b", "srv-a", "2025-03-03T10:00:00.000Z")};
        QVERIFY_THROWS_EXCEPTION(LocalDbError,
                                 await(f.journal.upsertActivitiesFromCloud(f.p1, clash)));
        QCOMPARE(await(f.journal.countActivities()), 2);
        // "c" is valid and stands before the clashing wash in the page. Its absence shows that
        // work done ahead of the failure does not remain.
        QVERIFY(f.row("c").isEmpty());
    }

    // A pull into a journal without washes of its places drops the read indexes (never the
    // lookup by cloud id the merge needs) and builds them again once; with a wash of a pulled
    // place already there, or a large journal, it keeps them.
    void pullDefersReadIndexes_data() {
        // journal says what is stored before the pull, only lists the places pulled, and deferred
        // is the answer expected from deferReadIndexesForPull.
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QStringList>("only");
        QTest::addColumn<bool>("deferred");
        // "*" stands for a pull without a list of places and becomes nullopt below; an empty list
        // would mean something else.
        const QStringList all{"*"};
        QTest::addRow("empty journal") << "" << all << true;
        QTest::addRow("a wash of a pulled place") << "p1" << all << false;
        QTest::addRow("a wash of a place left out") << "p2" << QStringList{"p1"} << true;
        // All places are pulled, but this one is unknown to the cloud and cannot be among them, so
        // its wash does not hold the indexes back.
        QTest::addRow("a wash of a place without server id") << "unlinked" << all << true;
        // No wash belongs to the pulled place, so the size alone decides: rebuilding the indexes
        // would have to go through all the washes already there.
        QTest::addRow("large journal of other places") << "large" << QStringList{"p1"} << false;
    }
    void pullDefersReadIndexes() {
        QFETCH(QString, journal);
        QFETCH(QStringList, only);
        QFETCH(bool, deferred);
        Fixture f;
        await(f.t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ('Sans id')")));
        // SQLite gives a new row the id after the largest one, and p2 was the last place inserted,
        // so the place just added has the next id.
        const qint64 unlinked = f.p2 + 1;
        if (journal == QLatin1String("large")) {
            // One statement creates the washes: the recursive query counts from 1 to kDeferLimit +
            // 1, one more than the limit, and each number makes a distinct client id.
            await(f.t.db().execute(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
                    "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                    "employee_name, performed_at, client_updated_at) SELECT $2, 'x' || i, 'P', "
                    "'S', 'E', '2025-03-03T10:00:00.000Z', '2025-03-03T10:00:00.000Z' FROM n"),
                {ActivityJournal::kDeferLimit + 1, f.p2}));
        } else if (!journal.isEmpty()) {
            const qint64 place = journal == QLatin1String("p1")   ? f.p1
                                 : journal == QLatin1String("p2") ? f.p2
                                                                  : unlinked;
            await(f.journal.insertPendingActivity(wash(place, "u1", "2025-03-03T10:00:00.000Z")));
        }
        // Lists the read indexes that are absent and adds "figures" when the rollups are not
        // ready, so one comparison covers both. The check runs on the database worker, where the
        // connection is available.
        auto missing = [&f] {
            auto work = [](SqlConnection &c) {
                QStringList absent = missingJournalIndexes(c);
                if (!figureRollupsReady(c)) {
                    absent.append(QStringLiteral("figures"));
                }
                return absent;
            };
            return await(f.t.db().onWorker(std::move(work)));
        };
        // Everything is in place before the pull, even with the large journal, so whatever is
        // missing later was dropped by the deferral.
        QCOMPARE(missing(), QStringList());
        const std::optional<QStringList> list =
            only == QStringList{"*"} ? std::nullopt : std::optional<QStringList>(only);
        QCOMPARE(await(f.journal.deferReadIndexesForPull(list)), deferred);
        if (deferred) {
            // Five indexes go and the figures stop being ready with them. The lists are compared
            // in order, so the names must follow the order in which missingJournalIndexes reports
            // them.
            QCOMPARE(
                missing(),
                QStringList({"idx_activities_place_performed", "idx_activities_performed",
                             "idx_activities_place_day_plates", "idx_activities_employee_latest",
                             "idx_activities_place_plate_key", "figures"}));
        } else {
            QCOMPARE(missing(), QStringList());
        }
        // The merge works without them, and every one is back afterwards.
        std::vector<PulledActivity> page{pulled("a", "srv-a", "2025-03-03T10:00:00.000Z")};
        // The order is that of a real pull: defer, merge the pages, then build once.
        // buildReadIndexes is also called when nothing was dropped, and must then leave the
        // indexes as they are.
        await(f.journal.upsertActivitiesFromCloud(f.p1, page));
        await(f.journal.buildReadIndexes());
        QCOMPARE(missing(), QStringList());
        // Being ready is not enough: the figures must also match the washes, including the one
        // merged while they were out of use.
        auto mismatches = [](SqlConnection &c) { return figureRollupMismatches(c); };
        QCOMPARE(await(f.t.db().onWorker(std::move(mismatches))), QStringList());
        QCOMPARE(f.row("a").value("server_id").toString(), QStringLiteral("srv-a"));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
