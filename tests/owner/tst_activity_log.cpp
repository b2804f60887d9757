/*
 * Checks the owner's activity log, from the texts of one entry up to the real screen. The
 * data-driven tests call ActivityLogRow directly, or put the five washes of fixture() into an
 * ActivityLogModel and read them back through an ActivityLogFilter. Later tests store washes in a
 * temporary database and let OwnerLogModel load them, and the last one works through the window of
 * the running program. Times are stored in UTC but shown in local time, so the process's time zone
 * is state that all tests share; cleanup() puts it back to UTC after each.
 */
#include "ActivityJournal.h"
#include "ActivityLogFilter.h"
#include "ActivityLogModel.h"
#include "ActivityLogRow.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "OwnerLogModel.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QFuture>
#include <QPromise>
#include <QQuickItem>
#include <QTest>

#include <ctime>

using namespace norvy;
using norvy::test::await;
using norvy::test::Program;
using norvy::test::TempContext;

namespace {

// tzset() makes the C library read TZ again; setting the variable alone may leave the old zone in
// use. The change holds for the whole process, so a test that calls this relies on cleanup() to
// undo it.
void setTimeZone(const QByteArray &tz) {
    qputenv("TZ", tz);
    tzset();
}

// Builds a wash without storing it. The net is derived, not passed: 2500 with a commission of 250
// gives 2250. placeId and clientLocalId keep their defaults, so a test that stores the wash sets
// both itself.
Activity wash(const QString &plate, const QString &service, const QString &employee,
              const QString &payment, qint64 amount, qint64 commission, const QString &extras,
              const QString &at, const QString &status = QStringLiteral("synced")) {
    Activity a;
    a.plate = plate;
    a.serviceName = service;
    a.employeeName = employee;
    a.paymentMethod = payment;
    a.amount = amount;
    a.commissionAmount = commission;
    a.amountAfterCommission = amount - commission;
    a.extrasJson = extras;
    a.performedAt = at;
    a.clientUpdatedAt = at;
    a.syncStatus = status;
    return a;
}

// Five washes, newest first, whose totals (2500, 900, 7000, 5000, 3000) are found only
// through another field: 7000 is also C's net, 900 is in E's plate, 5000 in D's service.
QList<Activity> fixture() {
    // The extras come in three shapes: a list with names, text that is not JSON, and an object
    // instead of a list. The last two must count as no extras, which the searches for "json" and
    // "cire" check.
    QList<Activity> washes{
        wash("AB-123", "Lavage complet", "Koffi", "cash", 2500, 250,
             R"([{"name":"Cire","price":500},{"name":"Aspirateur","price":1000}])",
             "2025-03-04T10:00:00.000Z"),
        wash("CD-456", "Aspiration", "Awa", "mobile_money", 900, 113, "[]",
             "2025-03-03T18:00:00.000Z", "pending"),
        wash("EF-789", "Express", "Jean-Marie", "card", 7000, 0, "not json",
             "2025-03-03T09:00:00.000Z", "error"),
        wash("GH-1", "Formule 5000", "Paul", "cash", 5000, 500, R"({"name":"Cire"})",
             "2025-03-02T08:00:00.000Z"),
        wash("LT-900", "Lavage", "Fatou", "mobile_money", 3000, 300, "[]",
             "2025-03-01T08:00:00.000Z"),
    };
    // wash() takes no vehicle type, so it is set afterwards. GH-1 is the one row that has it, and
    // a search for it can match nothing else.
    washes[3].vehicleType = QStringLiteral("Utilitaire");
    return washes;
}

// Reads through the filter's own indexes, so the list holds the rows it lets through in the order
// it shows them. Comparing whole lists thus checks the choice and the order together.
QStringList shownPlates(const ActivityLogFilter &filter) {
    QStringList plates;
    for (int i = 0; i < filter.rowCount(); ++i) {
        plates << filter.data(filter.index(i, 0), ActivityLogModel::PlateRole).toString();
    }
    return plates;
}

// A device with two places and a fixed clock.
struct Device {
    // Owns the database. A model built on this context is declared after the Device, so that it is
    // destroyed before it.
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    // Numbers the recorded washes, so that each gets a local id of its own: w1, w2 and so on.
    int washes = 0;
    Device() {
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage"), "Akwa", "A-1"));
        deido = await(repo.insertPlace("p2", "c1", QStringLiteral("Lavage"), "Deido", "D-2"));
    }
    // Waits until the wash is written, so a read started after this call finds it.
    void record(qint64 placeId, const QString &plate, const QString &at) {
        Activity a = wash(plate, "Lavage", "Koffi", "cash", 2000, 200, "[]", at);
        a.placeId = placeId;
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
};

// Gives the rows once the gate is open (at once without a gate).
QCoro::Task<QList<Activity>> readAfter(const QFuture<void> *gate, const QList<Activity> &rows) {
    // The coroutine keeps the pointer and the reference, not copies of what they name. The gate
    // and the rows must therefore outlive the returned task, which may still be waiting long after
    // this call.
    if (gate) {
        co_await *gate;
    }
    co_return rows;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot named without it, which then runs once per row.
class TestActivityLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, passed or failed, so the zone set by
    // dayIsTheUtcDay() cannot reach the tests that expect UTC times.
    void cleanup() { setTimeZone("UTC"); }

    void commissionPercent_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("commission");
        QTest::addColumn<QString>("percent");
        // 113 / 900 is 12.555…%, which rounds to 12.6 at one decimal.
        QTest::addRow("113 on 900") << qint64(900) << qint64(113) << "12.6%";
        // A whole percentage is shown without its decimal: "15%", not "15.0%".
        QTest::addRow("150 on 1000") << qint64(1000) << qint64(150) << "15%";
        // 1 / 16 is exactly 6.25% and 1 / 80 in the next row exactly 1.25%. Both are ties at the
        // first decimal and must go up; rounding half to even would give 6.2 and 1.2.
        QTest::addRow("a half rounds up") << qint64(16) << qint64(1) << "6.3%";
        QTest::addRow("a smaller half") << qint64(80) << qint64(1) << "1.3%";
        QTest::addRow("below a half") << qint64(3) << qint64(1) << "33.3%";
        QTest::addRow("no commission") << qint64(2500) << qint64(0) << "0%";
        // A share needs a positive amount. Zero would divide by zero and -100 would give -10%, so
        // both rows expect "0%".
        QTest::addRow("no amount") << qint64(0) << qint64(250) << "0%";
        QTest::addRow("negative amount") << qint64(-100) << qint64(10) << "0%";
        QTest::addRow("all of it") << qint64(500) << qint64(500) << "100%";
    }
    void commissionPercent() {
        QFETCH(qint64, amount);
        QFETCH(qint64, commission);
        QFETCH(QString, percent);
        QCOMPARE(ActivityLogRow::commissionPercent(amount, commission), percent);
    }

    void extrasText_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addRow("names in order")
            << R"([{"name":"Cire","price":500},{"name":"Aspirateur","price":1000}])"
            << "Cire, Aspirateur";
        // This row and the next three expect an empty text, not an error: a list without entries,
        // JSON cut off half way, an object where a list belongs, and no text at all.
        QTest::addRow("empty list") << "[]"
                                    << "";
        QTest::addRow("not JSON") << "[{\"name\":"
                                  << "";
        QTest::addRow("an object") << R"({"name":"Cire"})"
                                   << "";
        QTest::addRow("empty text") << ""
                                    << "";
        // An entry without a name keeps its slot as an empty string, hence the leading separator:
        // "" and "Cire" join to ", Cire".
        QTest::addRow("a name missing") << R"([{"price":5},{"name":"Cire"}])"
                                        << ", Cire";
        // A number in the name's place is shown as its digits instead of being dropped.
        QTest::addRow("a number as name") << R"([{"name":42}])"
                                          << "42";
    }
    void extrasText() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(ActivityLogRow::extrasTextFor(json), text);
    }

    // The texts of one entry, and the badge of each status.
    void entryTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("statusIcon");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("label");
        QTest::addRow("synced cash") << "synced"
                                     << "cash"
                                     << "Synchronisé"
                                     << "check-circle"
                                     << "synced"
                                     << "Espèces";
        // A waiting wash and a failed one share the tone "danger"; the text and the icon tell them
        // apart.
        QTest::addRow("pending mobile") << "pending"
                                        << "mobile_money"
                                        << "En attente"
                                        << "clock"
                                        << "danger"
                                        << "Mobile money";
        // A payment method without a label of its own is shown as stored, here "card".
        QTest::addRow("error, other payment") << "error"
                                              << "card"
                                              << "Erreur de synchronisation"
                                              << "warning"
                                              << "danger"
                                              << "card";
        // A status the row does not know appears as its raw text, with the warning icon and the
        // plain tone, so the entry still says something.
        QTest::addRow("unknown status") << "queued"
                                        << "cash"
                                        << "queued"
                                        << "warning"
                                        << "plain"
                                        << "Espèces";
    }
    void entryTexts() {
        QFETCH(QString, status);
        QFETCH(QString, payment);
        QFETCH(QString, statusText);
        QFETCH(QString, statusIcon);
        QFETCH(QString, tone);
        QFETCH(QString, label);
        // Amount, time and extra are the same for each data row; just the status and the payment
        // vary.
        const ActivityLogRow row =
            ActivityLogRow::from(wash("AB-1", "Lavage", "Koffi", payment, 15000, 0,
                                      R"([{"name":"Cire"}])", "2025-03-03T13:05:00.000Z", status));
        QCOMPARE(row.amountText, QStringLiteral("15\u202F000 F CFA"));
        QCOMPARE(row.commissionText, QStringLiteral("Commissions: 0 F CFA (0%)"));
        QCOMPARE(row.netText, QStringLiteral("Net après commission: 15\u202F000 F CFA"));
        // The shown time is local, so 13:05 equals the stored 13:05 UTC only while the process's
        // zone is UTC.
        QCOMPARE(row.timeText, QStringLiteral("lun. 3 mars 2025, 13:05"));
        QCOMPARE(row.extrasText, QStringLiteral("Cire"));
        QCOMPARE(row.paymentLabel, label);
        QCOMPARE(row.statusText, statusText);
        QCOMPARE(row.statusIcon, statusIcon);
        QCOMPARE(row.statusTone, tone);
    }

    // A row is shown when it meets both the search and the day. The expected plates follow the
    // order of fixture(), newest first; the last column is the message for an empty list, which
    // depends on why it is empty.
    void filter_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("plates");
        QTest::addColumn<QString>("emptyText");
        const QStringList all{"AB-123", "CD-456", "EF-789", "GH-1", "LT-900"};
        const QString none = catalogueText("logNoResults");
        QTest::addRow("no filter") << true << ""
                                   << "" << all << "";
        // Blanks around the search are ignored, so blanks alone filter nothing.
        QTest::addRow("blanks only") << true << "   "
                                     << "" << all << "";
        // "Espèces" is the label shown for the stored code "cash". Either word must find the same
        // two washes.
        QTest::addRow("espèces, the label") << true << "espèces"
                                            << "" << QStringList{"AB-123", "GH-1"} << "";
        // Ignoring case must work for accented letters too: È has to match è, which an ASCII-only
        // comparison would miss.
        QTest::addRow("ESPÈCES, any case") << true << "  ESPÈCES "
                                           << "" << QStringList{"AB-123", "GH-1"} << "";
        QTest::addRow("cash, the code") << true << "Cash"
                                        << "" << QStringList{"AB-123", "GH-1"} << "";
        QTest::addRow("mobile, code and label") << true << "mobile"
                                                << "" << QStringList{"CD-456", "LT-900"} << "";
        // The label is written with a space and the code with an underscore, so this search and
        // the next each match through one of the two fields alone.
        QTest::addRow("mobile money, the label only")
            << true << "mobile money"
            << "" << QStringList{"CD-456", "LT-900"} << "";
        QTest::addRow("mobile_money, the code only") << true << "mobile_money"
                                                     << "" << QStringList{"CD-456", "LT-900"} << "";
        QTest::addRow("another payment as stored") << true << "card"
                                                   << "" << QStringList{"EF-789"} << "";
        // 2500 is AB-123's total, while its net is 2250 and its commission 250. No searched field
        // holds 2500, so the empty result shows that totals are left out.
        QTest::addRow("total 2500 is not searched") << true << "2500"
                                                    << "" << QStringList{} << none;
        QTest::addRow("total 7000 through the net") << true << "7000"
                                                    << "" << QStringList{"EF-789"} << "";
        // 900 is CD-456's total as well, but that wash nets 787 (900 - 113), so LT-900's plate is
        // the one match.
        QTest::addRow("total 900 through a plate only") << true << "900"
                                                        << "" << QStringList{"LT-900"} << "";
        // GH-1 nets 4500, so 5000 can match it just through the service name "Formule 5000".
        QTest::addRow("total 5000 through a service") << true << "5000"
                                                      << "" << QStringList{"GH-1"} << "";
        QTest::addRow("commission digits") << true << "113"
                                           << "" << QStringList{"CD-456"} << "";
        QTest::addRow("net digits") << true << "2250"
                                    << "" << QStringList{"AB-123"} << "";
        QTest::addRow("employee") << true << "jean"
                                  << "" << QStringList{"EF-789"} << "";
        QTest::addRow("service") << true << "ASPIRATION"
                                 << "" << QStringList{"CD-456"} << "";
        QTest::addRow("plate") << true << "ab-1"
                               << "" << QStringList{"AB-123"} << "";
        QTest::addRow("a vehicle type") << true << "UTILITAIRE"
                                        << "" << QStringList{"GH-1"} << "";
        QTest::addRow("an extra") << true << "aspirateur"
                                  << "" << QStringList{"AB-123"} << "";
        // EF-789's stored extras are the text "not json". It would turn up here if the raw text
        // were searched instead of the names read from it.
        QTest::addRow("unreadable extras match nothing") << true << "json"
                                                         << "" << QStringList{} << none;
        // GH-1 holds "Cire" in an object, not in a list, so AB-123 alone has it as an extra.
        QTest::addRow("extras in an object are none") << true << "cire"
                                                      << "" << QStringList{"AB-123"} << "";
        // CD-456 is pending and its badge reads "En attente", yet the badge's text must not be
        // searched.
        QTest::addRow("status is not searched") << true << "attente"
                                                << "" << QStringList{} << none;
        QTest::addRow("a day") << true << ""
                               << "2025-03-03" << QStringList{"CD-456", "EF-789"} << "";
        // "mobile" alone finds CD-456 and LT-900; the day then leaves CD-456.
        QTest::addRow("a day and a search") << true << "mobile"
                                            << "2025-03-03" << QStringList{"CD-456"} << "";
        QTest::addRow("a day without washes") << true << ""
                                              << "2025-03-05" << QStringList{} << none;
        QTest::addRow("nothing loaded") << false << ""
                                        << "" << QStringList{} << catalogueText("noData");
        // With no rows loaded the filters cannot be the reason for an empty list, so the message
        // stays "noData" and does not turn into "logNoResults".
        QTest::addRow("nothing loaded, whatever the filters")
            << false << "zzz"
            << "2025-03-03" << QStringList{} << catalogueText("noData");
    }
    void filter() {
        QFETCH(bool, loaded);
        QFETCH(QString, search);
        QFETCH(QString, day);
        QFETCH(QStringList, plates);
        QFETCH(QString, emptyText);
        // The filter is built on a pointer to these rows, so they are declared first and destroyed
        // last.
        ActivityLogModel rows;
        ActivityLogFilter filter(&rows);
        rows.setActivities(loaded ? fixture() : QList<Activity>());
        // Both filters are set once the rows are in, so they must act on rows already loaded.
        // placeChangeReloads() covers the other order.
        filter.setSearchText(search);
        filter.setDay(day);
        QCOMPARE(shownPlates(filter), plates);
        QCOMPARE(filter.count(), plates.size());
        QCOMPARE(filter.emptyText(), emptyText);
        QCOMPARE(filter.searchText(), search); // kept as typed
        // Emptying both filters shows every loaded row again.
        filter.setSearchText(QString());
        filter.clearDay();
        QCOMPARE(filter.count(), rows.count());
        QCOMPARE(filter.emptyText(), loaded ? QString() : catalogueText("noData"));
    }

    // 23:30 UTC is 00:30 the next day one hour east of UTC: the time line shows the local
    // 00:30, the day filter finds the wash under its UTC day.
    void dayIsTheUtcDay() {
        // This zone is one hour ahead of UTC all year; no daylight saving can shift the expected
        // 00:30.
        setTimeZone("Africa/Lagos");
        ActivityLogModel rows;
        ActivityLogFilter filter(&rows);
        rows.setActivities(
            {wash("AB-1", "Lavage", "Koffi", "cash", 1000, 0, "[]", "2025-03-03T23:30:00.000Z")});
        QCOMPARE(rows.rows().first().timeText, QStringLiteral("mar. 4 mars 2025, 00:30"));
        filter.setDay(QStringLiteral("2025-03-04"));
        QCOMPARE(filter.count(), 0);
        filter.setDay(QStringLiteral("2025-03-03"));
        QCOMPARE(filter.count(), 1);
    }

    // Each placeChange reads the rows again, keeping the search and the day; nothing else
    // reads them.
    void placeChangeReloads() {
        Device d;
        d.record(d.akwa, "AK-1", "2025-03-03T08:00:00.000Z");
        d.record(d.akwa, "AK-2", "2025-03-04T08:00:00.000Z");
        d.record(d.deido, "DE-1", "2025-03-03T09:00:00.000Z");
        OwnerLogModel log(*d.t.context);
        // Until a place is set nothing has been read, so the list is empty for want of data.
        QCOMPARE(log.filter()->emptyText(), catalogueText("noData"));
        log.setPlace(QVariant(double(d.akwa))); // as QML passes it
        // setPlace() returns before its read is done and gives nothing to wait for. QTRY_COMPARE
        // keeps the event loop running until the values match or the time is up.
        QTRY_COMPARE(shownPlates(*log.filter()), QStringList({"AK-2", "AK-1"}));
        log.filter()->setDay(QStringLiteral("2025-03-03"));
        QCOMPARE(shownPlates(*log.filter()), QStringList({"AK-1"}));

        d.record(d.akwa, "AK-3", "2025-03-03T12:00:00.000Z"); // not shown until a reload
        log.setPlace(QVariant(d.deido));
        // The rows of Akwa numbered two, so a count of one tells that Deido's read has arrived.
        // The checks after it can then be immediate.
        QTRY_COMPARE(log.rows()->count(), 1);
        QCOMPARE(shownPlates(*log.filter()), QStringList({"DE-1"}));
        QCOMPARE(log.filter()->day(), QStringLiteral("2025-03-03"));

        log.filter()->setSearchText(QStringLiteral("ak"));
        log.setPlace(QVariant()); // all places
        // AK-1, AK-2, AK-3 and DE-1 make four loaded rows. The day, still 3 March, then hides
        // AK-2, and the search hides DE-1.
        QTRY_COMPARE(log.rows()->count(), 4);
        QCOMPARE(shownPlates(*log.filter()), QStringList({"AK-3", "AK-1"}));
        QCOMPARE(log.filter()->searchText(), QStringLiteral("ak"));
    }

    // With every place, each entry names its place (and is found by it); with one place,
    // none does.
    void allPlacesNameTheirPlace() {
        Device d;
        d.record(d.akwa, "AK-1", "2025-03-03T08:00:00.000Z");
        d.record(d.deido, "DE-1", "2025-03-03T09:00:00.000Z");
        OwnerLogModel log(*d.t.context);
        log.setPlace(QVariant());
        QTRY_COMPARE(log.rows()->count(), 2);
        QStringList places;
        for (const ActivityLogRow &row : log.rows()->rows()) {
            places << row.plate + QLatin1Char('@') + row.placeName;
        }
        // Joining plate and place checks in one comparison that each wash has its own place's name
        // and that the newest comes first.
        QCOMPARE(places, QStringList({"DE-1@Deido", "AK-1@Akwa"}));
        // "deido" is in no other text of these washes: the plate DE-1 does not contain it, so the
        // match comes from the place name.
        log.filter()->setSearchText(QStringLiteral("deido"));
        QCOMPARE(shownPlates(*log.filter()), QStringList({"DE-1"}));
        log.filter()->setSearchText(QString());
        log.setPlace(QVariant(d.akwa));
        QTRY_COMPARE(log.rows()->count(), 1);
        QCOMPARE(log.rows()->rows().first().placeName, QString());
    }

    // An older read that ends after a newer one does not replace its rows.
    void latestReadWins() {
        Device d;
        OwnerLogModel log(*d.t.context);
        const QList<Activity> first{
            wash("OLD-1", "Lavage", "Koffi", "cash", 1000, 0, "[]", "2025-03-03T08:00:00.000Z")};
        const QList<Activity> second{
            wash("NEW-1", "Lavage", "Awa", "cash", 1000, 0, "[]", "2025-03-03T09:00:00.000Z"),
            wash("NEW-2", "Lavage", "Awa", "cash", 1000, 0, "[]", "2025-03-03T07:00:00.000Z")};
        // A promise without a result, used as a gate: its future ends when finish() is called, so
        // the test decides when the first read may end.
        QPromise<void> gate;
        gate.start();
        const QFuture<void> opened = gate.future();
        int reads = 0;
        // Takes the place of the database read. The first call waits at the gate and later ones
        // answer at once, whatever place is asked for. The locals are captured by reference, so no
        // read may start once they are gone.
        log.setReader([&](const std::optional<qint64> &) {
            return ++reads == 1 ? readAfter(&opened, first) : readAfter(nullptr, second);
        });
        // This load must reach the reader before the next one to get the gated answer. It is not
        // awaited here: with the gate shut, the wait could not end.
        auto older = log.load(d.akwa);
        await(log.load(d.deido));
        QCOMPARE(shownPlates(*log.filter()), QStringList({"NEW-1", "NEW-2"}));
        gate.finish();
        // Waiting for the older load lets its rows arrive, and so gives them the chance to replace
        // the newer ones, before the last comparison.
        await(std::move(older));
        // Two reads show that the older load did run and that its result was dropped, not that it
        // was skipped.
        QCOMPARE(reads, 2);
        QCOMPARE(shownPlates(*log.filter()), QStringList({"NEW-1", "NEW-2"}));
    }

    // A failed read leaves the rows shown and says nothing.
    void failedReadKeepsRows() {
        Device d;
        d.record(d.akwa, "AK-1", "2025-03-03T08:00:00.000Z");
        OwnerLogModel log(*d.t.context);
        await(log.load(d.akwa));
        QCOMPARE(shownPlates(*log.filter()), QStringList({"AK-1"}));
        // Renaming the table makes the next read fail with a genuine SQL error while its rows are
        // kept for later.
        await(d.t.db().execute(QStringLiteral("ALTER TABLE activities RENAME TO away")));
        await(log.load(std::nullopt));
        QCOMPARE(shownPlates(*log.filter()), QStringList({"AK-1"}));
        QCOMPARE(log.error(), QString());
        await(d.t.db().execute(QStringLiteral("ALTER TABLE away RENAME TO activities")));
        // With the table back, a read works again. Deido has no washes, so the rows kept through
        // the failure must now give way to an empty list.
        await(log.load(d.deido));
        QCOMPARE(log.rows()->count(), 0);
        QCOMPARE(log.filter()->emptyText(), catalogueText("noData"));
    }

    // With more than 250 washes only the latest 250 are loaded: the search and the day never
    // reach older ones, for one place as for all places.
    void onlyTheLatest250() {
        Device d;
        QList<Activity> batch;
        for (int i = 0; i < 260; ++i) {
            // Recorded out of time order: the ten oldest come last.
            const int minute = (i + 10) % 260;
            // i from 0 to 249 gives the minutes 10 to 259, and i from 250 to 259 gives 0 to 9; a
            // limit by order of recording would keep the wrong washes. Minutes 10 to 259 become
            // 08:10 to 12:19 on 3 March, as 259 / 60 + 8 is 12 and 259 % 60 is 19. Padding to two
            // digits keeps the times valid.
            const QString at =
                minute < 10
                    ? QStringLiteral("2025-01-01T10:%1:00.000Z").arg(minute, 2, 10, QChar('0'))
                    : QStringLiteral("2025-03-03T%1:%2:00.000Z")
                          .arg(minute / 60 + 8, 2, 10, QChar('0'))
                          .arg(minute % 60, 2, 10, QChar('0'));
            d.record(d.akwa,
                     minute < 10 ? QStringLiteral("OLD-%1").arg(minute)
                                 : QStringLiteral("NEW-%1").arg(minute),
                     at);
        }
        // The empty optional stands for all places. All 260 washes belong to Akwa, so both turns
        // must give the same 250 rows.
        for (const std::optional<qint64> place :
             {std::optional<qint64>(d.akwa), std::optional<qint64>()}) {
            // A new model for each turn, so neither rows nor filters carry over.
            OwnerLogModel log(*d.t.context);
            await(log.load(place));
            QCOMPARE(log.rows()->count(), 250);
            QCOMPARE(log.rows()->rows().first().plate, QStringLiteral("NEW-259"));
            QCOMPARE(log.rows()->rows().last().plate, QStringLiteral("NEW-10"));
            // OLD-0 to OLD-9 are in the database but not among the loaded rows. The list has data,
            // so the message speaks of no match.
            log.filter()->setSearchText(QStringLiteral("old"));
            QCOMPARE(log.filter()->count(), 0);
            QCOMPARE(log.filter()->emptyText(), catalogueText("logNoResults"));
            log.filter()->setSearchText(QString());
            log.filter()->setDay(QStringLiteral("2025-01-01"));
            QCOMPARE(log.filter()->count(), 0);
        }
    }

    // The real screen on a seeded journal: it opens on the saved place, shows an entry, hides
    // it for a typed day until "Toutes les dates", and narrows the list as the search is typed.
    void screenShowsAndFilters() {
        Program p(QStringLiteral("http://127.0.0.1:1")); // no cloud: pushes fail at once
        LocalDb &db = p.context->localDb();
        CatalogRepository repo(db);
        const qint64 akwa = await(repo.insertPlace("p1", "c1", "Lavage", "Akwa", "A-1"));
        Activity a = wash("AB-123", "Lavage complet", "Koffi", "cash", 2500, 250,
                          R"([{"name":"Cire","price":500}])", "2025-03-03T10:00:00.000Z");
        a.placeId = akwa;
        a.clientLocalId = QStringLiteral("w1");
        await(ActivityJournal(db).insertPendingActivity(a));
        Activity b = wash("CD-456", "Aspiration", "Awa", "mobile_money", 900, 113, "[]",
                          "2025-03-03T09:00:00.000Z");
        b.placeId = akwa;
        b.clientLocalId = QStringLiteral("w2");
        await(ActivityJournal(db).insertPendingActivity(b));
        // Stored before navigate(), because the screen opens on the saved place.
        await(setSelectedPlaceId(db, akwa));
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner"), QString()));
        await(session.setOnboardingComplete(true));

        await(p.context->router().navigate(QStringLiteral("/owner/log"), false));
        // The rows arrive some time after navigate() has ended, so the first look waits. The next
        // checks need no wait, since one read brings both washes.
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("AB-123")), 10000);
        QVERIFY(p.shownText(QStringLiteral("CD-456")));
        QVERIFY(p.shownText(QStringLiteral("2\u202F500 F CFA")));
        QVERIFY(p.shownText(QStringLiteral("Commissions: 113 F CFA (12.6%)")));
        QVERIFY(p.shownText(QStringLiteral("Cire")));
        // Both washes were built with the status "synced", yet the pending badge is expected:
        // insertPendingActivity() stores them as not yet sent.
        QVERIFY(p.shownText(catalogueText("syncPending")));
        // A day without washes, then every day again.
        QVERIFY(p.type(QStringLiteral("logDateField"), QStringLiteral("04/03/2025")));
        // The field takes day, month, year, so this is 4 March, one day after both washes.
        QTRY_VERIFY(p.shownText(catalogueText("logNoResults")));
        QVERIFY(!p.shownText(QStringLiteral("AB-123")));
        QVERIFY(p.clickButton(catalogueText("logClearDate")));
        QTRY_VERIFY(p.shownText(QStringLiteral("AB-123")));
        // The button exists only while a day is set; once it has cleared the day it must be gone.
        QVERIFY(!p.button(catalogueText("logClearDate")));

        QQuickItem *search = p.named(QStringLiteral("logSearchField"));
        QVERIFY(search);
        QCOMPARE(search->property("placeholderText").toString(),
                 catalogueText("logSearchPlaceholder"));
        // "mobile" matches CD-456's payment method; AB-123 was paid in cash and drops out.
        QVERIFY(p.type(QStringLiteral("logSearchField"), QStringLiteral("mobile")));
        QTRY_VERIFY(!p.shownText(QStringLiteral("AB-123")));
        QVERIFY(p.shownText(QStringLiteral("CD-456")));
        QVERIFY(p.type(QStringLiteral("logSearchField"), QStringLiteral("xyz")));
        QTRY_VERIFY(p.shownText(catalogueText("logNoResults")));
        QVERIFY(!p.shownText(QStringLiteral("CD-456")));
    }
};

// Supplies main() with the application object that the screen test's window needs. The moc file is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestActivityLog)
#include "tst_activity_log.moc"
