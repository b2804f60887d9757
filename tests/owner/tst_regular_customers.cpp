/*
 * Checks the table of returning cars by computing it twice. The tests fill a temporary database
 * with washes and keep the same washes in a list, then compare what Statistics and
 * OwnerCustomersModel read from the database with the result of a plain loop over that list. Rows
 * are turned into lines of text first, so one comparison covers their order and their fields.
 * Every test case builds a database of its own, so the cases can run in any order.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "LocalDb.h"
#include "OwnerCustomersModel.h"
#include "PlateKey.h"
#include "Statistics.h"
#include "TestSupport.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Fixed so that no result depends on the day the tests run; the context and each Statistics get
// this same moment.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-20T12:00:00.000Z"), Qt::ISODateWithMs);

// Two places and a few hundred washes around March 2025: plates that come back, services
// chosen at random, washes of February and April that a March table must leave out.
struct Journal {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    // Holds the washes in the order they were inserted, which plainly() needs to settle washes of
    // the same moment.
    QList<Activity> washes;
    Journal() {
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        deido = await(repo.insertPlace("p2", "c1", "Lavo", "Deido", "D-2"));
        // The fixed seed gives the same washes at every run, so a failure can be repeated. One
        // draw added or moved in the loop changes all the washes after it.
        QRandomGenerator rng(7);
        const QStringList services{"Complet", "Express", "Moteur"};
        // The first and fifth moments are one millisecond before March and the first instant of
        // April; the other four are in March. With six moments for 400 washes, a car often has
        // several washes at its latest one, which puts the rule for ties to work.
        const QStringList days{"2025-02-28T23:59:59.999Z", "2025-03-01T00:00:00.000Z",
                               "2025-03-10T08:00:00.000Z", "2025-03-31T23:59:59.999Z",
                               "2025-04-01T00:00:00.000Z", "2025-03-15T10:30:00.000Z"};
        ActivityJournal journal(t.db());
        for (int i = 0; i < 400; ++i) {
            Activity a;
            // About one wash in three goes to Deido, so a table of Akwa alone differs from the
            // table of all places.
            a.placeId = rng.bounded(3) == 0 ? deido : akwa;
            a.clientLocalId = QStringLiteral("w-%1").arg(i);
            // One car under the spellings a washer may type.
            const int car = int(rng.bounded(30));
            // Car 7 gives "LT 7", "lt7" and "LT-7", which must all count as one car.
            const QStringList spellings{QStringLiteral("LT %1").arg(car),
                                        QStringLiteral("lt%1").arg(car),
                                        QStringLiteral("LT-%1").arg(car)};
            a.plate = spellings.at(int(rng.bounded(3)));
            a.serviceName = services.at(int(rng.bounded(3)));
            // Gives 1000 to 3500 in steps of 500; such round sums make cars with equal totals
            // likely, so the later sort rules are reached.
            a.amount = 1000 + 500 * rng.bounded(6);
            a.employeeName = QStringLiteral("Awa");
            a.performedAt = days.at(int(rng.bounded(days.size())));
            a.clientUpdatedAt = a.performedAt;
            // Each insertion finishes before the next begins, which keeps the database's order of
            // recording equal to the list's.
            await(journal.insertPendingActivity(a));
            washes << a;
        }
    }
};

// The same table from the washes themselves (in the order they were recorded), plainly: one
// car per plate key, under the plate of its latest wash.
QList<RegularCustomer> plainly(const QList<Activity> &washes, std::optional<qint64> place,
                               const QString &month) {
    QMap<QString, RegularCustomer> byCar;
    QMap<QString, QMap<QString, int>> services;
    for (const Activity &w : washes) {
        // The month is compared as text with the start of the UTC moment:
        // "2025-03-31T23:59:59.999Z" starts with "2025-03", "2025-04-01T00:00:00.000Z" does not.
        // Without a place, washes of every place pass.
        if ((place && w.placeId != *place) || !w.performedAt.startsWith(month)) {
            continue;
        }
        const QString key = washPlateKey(w.plate, w.clientLocalId);
        // The first wash of a car creates its entry here, so the counts below build on a default
        // RegularCustomer.
        RegularCustomer &c = byCar[key];
        c.plateKey = key;
        ++c.visits;
        c.spent += w.amount;
        if (w.performedAt >= c.lastAt) { // at the same moment, the later recorded
            c.lastAt = w.performedAt;
            c.plate = w.plate;
        }
        ++services[key][w.serviceName];
    }
    QList<RegularCustomer> all;
    // Taken by copy, so topService is set on the row handed out and the map stays as it was.
    for (RegularCustomer c : byCar) {
        int best = 0;
        for (auto s = services[c.plateKey].cbegin(); s != services[c.plateKey].cend(); ++s) {
            if (s.value() > best) { // QMap walks names in order: the first of a tie stays
                best = s.value();
                c.topService = s.key();
            }
        }
        all << c;
    }
    // Most visits first, then most money, then plate, then key. The key is needed because two
    // customers can show the same plate, as the two "-" washes further down do; without it their
    // order would be left to std::sort, which does not keep equal elements in place.
    std::sort(all.begin(), all.end(), [](const RegularCustomer &a, const RegularCustomer &b) {
        if (a.visits != b.visits) {
            return a.visits > b.visits;
        }
        if (a.spent != b.spent) {
            return a.spent > b.spent;
        }
        return a.plate != b.plate ? a.plate < b.plate : a.plateKey < b.plateKey;
    });
    return all;
}

// Puts every compared field in one line, so a failed comparison prints the whole row. The
// placeholders are filled in numeric order, so the key, passed last, lands in %6 right after the
// plate: "RB-4521-A (rb4521a) 3 3000 ...".
QStringList describe(const QList<RegularCustomer> &list) {
    QStringList lines;
    for (const RegularCustomer &c : list) {
        lines << QStringLiteral("%1 (%6) %2 %3 %4 %5")
                     .arg(c.plate)
                     .arg(c.visits)
                     .arg(c.spent)
                     .arg(c.lastAt, c.topService, c.plateKey);
    }
    return lines;
}

} // namespace

class TestRegularCustomers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tableMatchesTheWashes_data() {
        QTest::addColumn<bool>("onePlace");
        QTest::addColumn<QString>("month");
        QTest::addRow("one place, March") << true << "2025-03";
        QTest::addRow("all places, March") << false << "2025-03";
        QTest::addRow("all places, February") << false << "2025-02";
        // No wash is of this month, so both sides must give an empty table, with the limit as well
        // as without.
        QTest::addRow("a month without washes") << false << "2024-07";
    }
    void tableMatchesTheWashes() {
        QFETCH(bool, onePlace);
        QFETCH(QString, month);
        Journal j;
        const std::optional<qint64> place = onePlace ? std::optional<qint64>(j.akwa) : std::nullopt;
        Statistics stats(j.t.db(), [] { return kNow; });
        const auto read = await(stats.getRegularCustomers(place, month));
        QCOMPARE(describe(read), describe(plainly(j.washes, place, month)));
        // The limit keeps the head of the same order.
        const auto few = await(stats.getRegularCustomers(place, month, 3));
        QCOMPARE(describe(few), describe(read).mid(0, 3));
    }

    // Through the screen's model: the rows, a plate's whole history at the place shown (every
    // place for all places), and the spreadsheet's lines.
    void screenModel() {
        Journal j;
        OwnerCustomersModel model(*j.t.context);
        model.setMonth(QStringLiteral("2025-03"));
        await(model.load());
        // No place was set on the model, so it is compared with the table of all places.
        const auto expected = plainly(j.washes, std::nullopt, QStringLiteral("2025-03"));
        QCOMPARE(model.rows()->count(), int(expected.size()));
        const QVariantMap first = model.rows()->records().first();
        QCOMPARE(first.value("plate").toString(), expected.first().plate);
        QVERIFY(first.value("line").toString().startsWith(
            QStringLiteral("%1 visites · ").arg(expected.first().visits)));

        await(model.loadHistory(expected.first().plate, expected.first().plateKey));
        QCOMPARE(model.historyPlate(), expected.first().plate);
        // Counts over all the washes, not just March's, because the history is not bound to the
        // month chosen above.
        const auto all = std::count_if(j.washes.begin(), j.washes.end(), [&](const Activity &w) {
            return plateKey(w.plate) == expected.first().plateKey;
        });
        QCOMPARE(qsizetype(model.history()->count()), qsizetype(all)); // every month, every place
        model.closePlate();
        QCOMPARE(model.historyPlate(), QString());
        QCOMPARE(model.history()->count(), 0);

        // The first line is the header, hence one line more than there are cars, and the top
        // customer at index 1.
        const QList<QStringList> csv = customersCsv(model.read());
        QCOMPARE(csv.size(), expected.size() + 1);
        QCOMPARE(csv.at(1).at(0), expected.first().plate);
        QCOMPARE(csv.at(1).at(1), QString::number(expected.first().visits));
        QCOMPARE(csv.at(1).at(2), QString::number(expected.first().spent));
        QCOMPARE(csv.at(1).at(4), expected.first().topService);
    }

    // One car under three spellings, and two washes whose plates hold no letter or digit:
    // those are two customers of one visit each, not one of two.
    void spellingsAreOneCar_data() {
        QTest::addColumn<bool>("onePlace");
        QTest::addRow("one place") << true;
        QTest::addRow("all places, from the sums by car") << false;
    }
    void spellingsAreOneCar() {
        QFETCH(bool, onePlace);
        TempContext t;
        CatalogRepository repo(t.db());
        const qint64 akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        ActivityJournal journal(t.db());
        // Each entry is plate|moment|service. The wash of the 5th is recorded after that of the
        // 9th, so the plate shown must follow the moment, not the order of recording.
        const QStringList washes{"RB 4521 A|2025-03-01T09:00:00.000Z|Complet",
                                 "RB-4521-A|2025-03-09T09:00:00.000Z|Express",
                                 "rb4521a|2025-03-05T09:00:00.000Z|Complet",
                                 "RB 4521 B|2025-03-06T09:00:00.000Z|Complet",
                                 "-|2025-03-07T09:00:00.000Z|Express",
                                 "-|2025-03-08T09:00:00.000Z|Express"};
        int n = 0;
        for (const QString &entry : washes) {
            const QStringList part = entry.split(QLatin1Char('|'));
            Activity a;
            a.placeId = akwa;
            // Numbered from 1, so the two "-" washes are w-5 and w-6, the ids seen in their keys
            // below.
            a.clientLocalId = QStringLiteral("w-%1").arg(++n);
            a.plate = part[0];
            a.performedAt = part[1];
            a.clientUpdatedAt = part[1];
            a.serviceName = part[2];
            a.amount = 1000;
            a.employeeName = QStringLiteral("Awa");
            await(journal.insertPendingActivity(a));
        }
        Statistics stats(t.db(), [] { return kNow; });
        const std::optional<qint64> place = onePlace ? std::optional<qint64>(akwa) : std::nullopt;
        // The car has two Complet against one Express. The three others tie on one visit and 1000,
        // so the plate decides: "-" sorts before "R", and #w-5 before #w-6.
        QCOMPARE(describe(await(stats.getRegularCustomers(place, QStringLiteral("2025-03")))),
                 QStringList({"RB-4521-A (rb4521a) 3 3000 2025-03-09T09:00:00.000Z Complet",
                              "- (#w-5) 1 1000 2025-03-07T09:00:00.000Z Express",
                              "- (#w-6) 1 1000 2025-03-08T09:00:00.000Z Express",
                              "RB 4521 B (rb4521b) 1 1000 2025-03-06T09:00:00.000Z Complet"}));
        // A limit of one keeps the car, not one of its spellings.
        QCOMPARE(describe(await(stats.getRegularCustomers(place, QStringLiteral("2025-03"), 1))),
                 QStringList({"RB-4521-A (rb4521a) 3 3000 2025-03-09T09:00:00.000Z Complet"}));
    }
};

QTEST_MAIN(TestRegularCustomers)
#include "tst_regular_customers.moc"
