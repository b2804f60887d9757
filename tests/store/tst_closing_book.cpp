#include "ActivityJournal.h"
#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "Error.h"
#include "FigureRollups.h"
#include "LocalDb.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

QString at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

Activity wash(qint64 placeId, const QString &clientId, const QString &performedAt, qint64 amount,
              bool cash = true) {
    Activity a;
    a.placeId = placeId;
    a.clientLocalId = clientId;
    a.plate = QStringLiteral("LT-1");
    a.serviceName = QStringLiteral("Complet");
    a.servicePrice = amount;
    a.amount = amount;
    a.amountAfterCommission = amount;
    a.paymentMethod = cash ? QStringLiteral("cash") : QStringLiteral("mobile_money");
    a.employeeName = QStringLiteral("Awa");
    a.performedAt = performedAt;
    a.clientUpdatedAt = performedAt;
    return a;
}

PulledActivity pulledWash(const Activity &a, const QString &serverId) {
    PulledActivity w;
    w.clientLocalId = a.clientLocalId;
    w.serverId = serverId;
    w.plate = a.plate;
    w.serviceName = a.serviceName;
    w.servicePrice = double(a.servicePrice);
    w.amount = double(a.amount);
    w.paymentMethod = a.paymentMethod;
    w.employeeName = a.employeeName;
    w.performedAt = a.performedAt;
    w.updatedAt = a.performedAt;
    return w;
}

PulledClosing pulledClosing(const QString &clientId, const QString &closedAt, qint64 counted,
                            qint64 expected = 0) {
    PulledClosing c;
    c.clientLocalId = clientId;
    c.serverId = QStringLiteral("srv-") + clientId;
    c.closedAt = closedAt;
    c.countedAmount = counted;
    c.expectedAmount = expected;
    c.employeeName = QStringLiteral("Moussa");
    c.updatedAt = closedAt;
    return c;
}

struct Fixture {
    TempContext t;
    ActivityJournal journal{t.db()};
    ClosingBook book{t.db()};
    qint64 p1 = 0;
    qint64 p2 = 0;
    explicit Fixture(bool sums = true) {
        CatalogRepository repo(t.db());
        p1 = await(repo.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        p2 = await(repo.insertPlace("p2", "c1", QString(), "Deido", "D-2"));
        if (!sums) {
            // The figures' sums dropped, as during a first pull: the journal is read itself.
            await(t.db().onWorker([](SqlConnection &c) { dropFigureRollupTriggers(c); }));
        }
    }
    TillClosing close(qint64 placeId, const QString &clientId, const QString &closedAt,
                      qint64 counted) {
        ClosingBook::NewClosing closing;
        closing.placeId = placeId;
        closing.clientLocalId = clientId;
        closing.closedAt = closedAt;
        closing.countedAmount = counted;
        closing.employeeName = QStringLiteral("Awa");
        return await(book.recordClosing(closing));
    }
};

// The rule itself, worked out the slow way: each closing's period runs from the previous one
// of its place in (moment, client id) order, excluded, to its own moment, included.
struct Reference {
    struct Wash {
        qint64 place;
        QString at;
        qint64 amount;
        bool cash;
        QString till = {};
    };
    QList<Wash> washes;
    // With tills: a wash belongs to the first closing at or after it, in (moment, client id)
    // order, that is of its own till or of none; a wash without a till to the first of any.
    static bool takes(const TillClosing &closing, const Wash &w) {
        return closing.tillId.isEmpty() || w.till.isEmpty() || closing.tillId == w.till;
    }
    qint64 tillCashOf(const TillClosing &closing, const QList<TillClosing> &all) const {
        qint64 sum = 0;
        for (const Wash &w : washes) {
            if (w.place != closing.placeId || !w.cash || w.at > closing.closedAt ||
                !takes(closing, w)) {
                continue;
            }
            bool earlier = false;
            for (const TillClosing &other : all) {
                earlier = earlier || (other.placeId == closing.placeId && takes(other, w) &&
                                      w.at <= other.closedAt &&
                                      std::pair(other.closedAt, other.clientLocalId) <
                                          std::pair(closing.closedAt, closing.clientLocalId));
            }
            sum += earlier ? 0 : w.amount;
        }
        return sum;
    }
    qint64 cashOf(const TillClosing &closing, const QList<TillClosing> &all) const {
        QString previous;
        for (const TillClosing &other : all) {
            if (other.placeId == closing.placeId &&
                std::pair(other.closedAt, other.clientLocalId) <
                    std::pair(closing.closedAt, closing.clientLocalId) &&
                other.closedAt > previous) {
                previous = other.closedAt;
            }
        }
        qint64 sum = 0;
        for (const Wash &w : washes) {
            if (w.place == closing.placeId && w.cash && w.at > previous &&
                w.at <= closing.closedAt) {
                sum += w.amount;
            }
        }
        return sum;
    }
};

} // namespace

class TestClosingBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cash of each closing's period and the cash since the last one, with and without the
    // sums by day, on washes of many days with midnights, methods and places mixed, closings
    // recorded here and pulled from elsewhere between them, and washes synced late.
    void periodsFollowTheJournal_data() {
        QTest::addColumn<bool>("sums");
        QTest::newRow("from the sums by day") << true;
        QTest::newRow("from the journal") << false;
    }
    void periodsFollowTheJournal() {
        QFETCH(bool, sums);
        Fixture f(sums);
        Reference ref;
        QRandomGenerator random(20261217);
        int serial = 0;
        auto addWash = [&](qint64 place, const QString &moment, bool late) {
            const qint64 amount = 100 * random.bounded(1, 60);
            const bool cash = random.bounded(3) != 0;
            const Activity a =
                wash(place, QStringLiteral("w%1").arg(++serial), moment, amount, cash);
            if (late) {
                await(f.journal.upsertActivitiesFromCloud(
                    place, {pulledWash(a, QStringLiteral("s%1").arg(serial))}));
            } else {
                await(f.journal.insertPendingActivity(a));
            }
            ref.washes.append({place, moment, amount, cash});
        };
        // Washes on the exact midnights and on the closings' own moments too.
        for (int day = 1; day <= 12; ++day) {
            for (int i = 0; i < 6; ++i) {
                addWash(random.bounded(2) ? f.p1 : f.p2,
                        at(day, random.bounded(24), random.bounded(60)), false);
            }
            addWash(f.p1, at(day, 0), false);
        }
        addWash(f.p1, at(3, 19, 0), false);

        const ClosingBook::CashSince before = await(f.book.cashSinceLastClosing(f.p1));
        QVERIFY(before.lastClosedAt.isEmpty());

        f.close(f.p1, "c-a", at(3, 19, 0), 1000); // first ever: every earlier wash
        f.close(f.p1, "c-b", at(4, 0, 30), 0);    // after midnight
        f.close(f.p1, "c-c", at(8, 19, 0), 5000); // several days
        f.close(f.p1, "c-d", at(8, 19, 0), 0);    // the same moment: counts from c-c
        f.close(f.p2, "c-e", at(6, 12, 0), 2000); // another place
        // Elsewhere, another computer of the place closed in between; then washes of that
        // computer arrive late, some inside periods already closed.
        await(f.book.upsertClosingsFromCloud(f.p1, {pulledClosing("c-x", at(6, 7, 15), 300)}));
        for (int i = 0; i < 10; ++i) {
            addWash(random.bounded(2) ? f.p1 : f.p2, at(random.bounded(1, 10), random.bounded(24)),
                    true);
        }

        const QList<TillClosing> all =
            await(f.book.listClosings(std::nullopt, at(1, 0).left(10), at(31, 0).left(10)));
        QCOMPARE(all.size(), 6);
        for (const TillClosing &closing : all) {
            QCOMPARE(closing.journalAmount, ref.cashOf(closing, all));
        }
        // What was seen at the counter stays as it was.
        const TillClosing first = all.first();
        QCOMPARE(first.clientLocalId, QStringLiteral("c-a"));
        QCOMPARE(first.syncStatus, ClosingBook::Pending);
        const TillClosing sameMoment = all.at(all.size() - 1);
        QCOMPARE(sameMoment.clientLocalId, QStringLiteral("c-d"));
        QCOMPARE(sameMoment.expectedAmount, 0);
        QCOMPARE(sameMoment.journalAmount, 0);

        const ClosingBook::CashSince since = await(f.book.cashSinceLastClosing(f.p1));
        QCOMPARE(since.lastClosedAt, at(8, 19, 0));
        qint64 expected = 0;
        qint64 washes = 0;
        for (const Reference::Wash &w : ref.washes) {
            if (w.place == f.p1 && w.cash && w.at > at(8, 19, 0)) {
                expected += w.amount;
                ++washes;
            }
        }
        QCOMPARE(since.amount, expected);
        QCOMPARE(since.washes, washes);

        // One place only, and a period of days.
        const auto firstDays =
            await(f.book.listClosings(f.p1, at(3, 0).left(10), at(4, 0).left(10)));
        QCOMPARE(firstDays.size(), 2);
    }

    // Each till closes its own cash: with two tills, closings of each and of no till (an older
    // program), recorded here and pulled, washes synced late; and a station with one till,
    // whose closings then count exactly what the place-wide rule counted.
    void tillPeriodsFollowTheJournal_data() {
        QTest::addColumn<bool>("sums");
        QTest::addColumn<QStringList>("tills"); // "" is no till
        QTest::newRow("two tills, from the sums") << true << QStringList{"", "A", "B"};
        QTest::newRow("two tills, from the journal") << false << QStringList{"", "A", "B"};
        QTest::newRow("one till after washes without") << true << QStringList{"", "A"};
    }
    void tillPeriodsFollowTheJournal() {
        QFETCH(bool, sums);
        QFETCH(QStringList, tills);
        Fixture f(sums);
        Reference ref;
        QRandomGenerator random(20261218);
        int serial = 0;
        auto addWash = [&](const QString &moment, bool late) {
            const qint64 amount = 100 * random.bounded(1, 60);
            const bool cash = random.bounded(4) != 0;
            const QString till = tills.at(random.bounded(int(tills.size())));
            Activity a = wash(f.p1, QStringLiteral("w%1").arg(++serial), moment, amount, cash);
            a.tillId = till;
            a.tillName = till.isEmpty() ? QString() : QStringLiteral("Caisse ") + till;
            if (late) {
                PulledActivity pulled = pulledWash(a, QStringLiteral("s%1").arg(serial));
                pulled.tillId = a.tillId;
                pulled.tillName = a.tillName;
                await(f.journal.upsertActivitiesFromCloud(f.p1, {pulled}));
            } else {
                await(f.journal.insertPendingActivity(a));
            }
            ref.washes.append({f.p1, moment, amount, cash, till});
        };
        auto close = [&](const QString &clientId, const QString &closedAt, const QString &till) {
            ClosingBook::NewClosing closing;
            closing.placeId = f.p1;
            closing.clientLocalId = clientId;
            closing.closedAt = closedAt;
            closing.employeeName = QStringLiteral("Awa");
            closing.tillId = till;
            closing.tillName = till.isEmpty() ? QString() : QStringLiteral("Caisse ") + till;
            return await(f.book.recordClosing(closing));
        };
        for (int day = 1; day <= 10; ++day) {
            for (int i = 0; i < 8; ++i) {
                addWash(at(day, random.bounded(24), random.bounded(60)), false);
            }
        }
        int closings = 0;
        for (int day = 1; day <= 10; ++day) {
            const QString till = tills.at(random.bounded(int(tills.size())));
            const QString moment = at(day, 19, random.bounded(60));
            if (random.bounded(3) == 0) {
                PulledClosing pulled = pulledClosing(QStringLiteral("p%1").arg(day), moment, 1000);
                pulled.tillId = till;
                await(f.book.upsertClosingsFromCloud(f.p1, {pulled}));
            } else {
                const TillClosing stored = close(QStringLiteral("c%1").arg(day), moment, till);
                // Seen at the counter: the cash of its period as the journal held it then.
                QList<TillClosing> sofar =
                    await(f.book.listClosings(f.p1, at(1, 0).left(10), at(31, 0).left(10)));
                QCOMPARE(stored.expectedAmount, ref.tillCashOf(stored, sofar));
            }
            ++closings;
        }
        for (int i = 0; i < 12; ++i) {
            addWash(at(random.bounded(1, 11), random.bounded(24)), true);
        }

        const QList<TillClosing> all =
            await(f.book.listClosings(f.p1, at(1, 0).left(10), at(31, 0).left(10)));
        QCOMPARE(all.size(), closings);
        for (const TillClosing &closing : all) {
            QCOMPARE(closing.journalAmount, ref.tillCashOf(closing, all));
            if (tills.size() == 2) {
                // One till: what the place-wide rule counted.
                QCOMPARE(closing.journalAmount, ref.cashOf(closing, all));
            }
        }
        // What each till would count now: a closing of that till at the end of time.
        for (const QString &till : tills) {
            TillClosing now;
            now.placeId = f.p1;
            now.closedAt = at(31, 23);
            now.clientLocalId = QStringLiteral("~");
            now.tillId = till;
            const ClosingBook::CashSince since = await(f.book.cashSinceLastClosing(f.p1, till));
            QCOMPARE(since.amount, ref.tillCashOf(now, all));
        }
    }

    void refusedClosingsWriteNothing_data() {
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<bool>("knownPlace");
        QTest::newRow("negative") << qint64(-1) << "Awa" << true;
        QTest::newRow("above the most") << ClosingBook::kMaxCounted + 1 << "Awa" << true;
        QTest::newRow("nobody counted") << qint64(1000) << "  " << true;
        QTest::newRow("unknown place") << qint64(1000) << "Awa" << false;
    }
    void refusedClosingsWriteNothing() {
        QFETCH(qint64, counted);
        QFETCH(QString, employee);
        QFETCH(bool, knownPlace);
        Fixture f;
        ClosingBook::NewClosing closing;
        closing.placeId = knownPlace ? f.p1 : 999;
        closing.clientLocalId = QStringLiteral("c1");
        closing.closedAt = at(5, 19);
        closing.countedAmount = counted;
        closing.employeeName = employee;
        QVERIFY_THROWS_EXCEPTION(Error, await(f.book.recordClosing(closing)));
        QCOMPARE(await(f.book.countClosings()), 0);
        closing.placeId = f.p1;
        closing.countedAmount = ClosingBook::kMaxCounted;
        closing.employeeName = QStringLiteral("Awa");
        QCOMPARE(await(f.book.recordClosing(closing)).countedAmount, ClosingBook::kMaxCounted);
    }

    // A day of washes is closed by the closing that follows its last wash, even after
    // midnight; a day without washes needs none.
    void daysWithoutClosing_data() {
        QTest::addColumn<bool>("sums");
        QTest::newRow("from the sums by day") << true;
        QTest::newRow("from the journal") << false;
    }
    void daysWithoutClosing() {
        QFETCH(bool, sums);
        Fixture f(sums);
        int n = 0;
        auto add = [&](qint64 place, const QString &moment) {
            await(f.journal.insertPendingActivity(
                wash(place, QStringLiteral("w%1").arg(++n), moment, 1000)));
        };
        for (int day : {1, 2, 3, 4, 6}) {
            add(f.p1, at(day, 9));
            add(f.p1, at(day, 18));
        }
        add(f.p2, at(2, 10));
        f.close(f.p1, "a", at(2, 0, 30), 2000); // after midnight: closes the 1st
        f.close(f.p1, "b", at(2, 12), 1000);    // midday: the 2nd (its 18:00 wash goes on)
        f.close(f.p1, "c", at(4, 8), 2000);     // before the 4th's first wash: closes the 3rd
        f.close(f.p1, "d", at(6, 20), 3000);    // the 4th and the 6th in one: the 6th

        auto text = [](const QList<ClosingBook::OpenDay> &days) {
            QStringList out;
            for (const auto &d : days) {
                out << QStringLiteral("%1:%2").arg(d.placeId).arg(d.day);
            }
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(text(await(f.book.daysWithoutClosing(f.p1, "2026-12-01", "2026-12-31"))),
                 QStringLiteral("%1:2026-12-04").arg(f.p1));
        QCOMPARE(text(await(f.book.daysWithoutClosing(std::nullopt, "2026-12-01", "2026-12-03"))),
                 QStringLiteral("%1:2026-12-02").arg(f.p2));
        // A late wash of the 5th lands in the last period: the 5th has no closing, the 6th does.
        await(f.journal.upsertActivitiesFromCloud(
            f.p1, {pulledWash(wash(f.p1, "late", at(5, 10), 500), "s-late")}));
        QCOMPARE(text(await(f.book.daysWithoutClosing(f.p1, "2026-12-04", "2026-12-06"))),
                 QStringLiteral("%1:2026-12-04 %1:2026-12-05").arg(f.p1));
    }

    // Days without a closing, per till: a till's day is closed by a closing of that till (or
    // of no till); another till's closing leaves it open. Washes without a till are closed by
    // any closing, as before.
    void daysWithoutClosingPerTill() {
        Fixture f;
        int n = 0;
        auto add = [&](const QString &till, const QString &moment) {
            Activity a = wash(f.p1, QStringLiteral("w%1").arg(++n), moment, 1000);
            a.tillId = till;
            a.tillName = till.isEmpty() ? QString() : QStringLiteral("Caisse ") + till;
            await(f.journal.insertPendingActivity(a));
        };
        auto close = [&](const QString &clientId, const QString &closedAt, const QString &till) {
            ClosingBook::NewClosing closing;
            closing.placeId = f.p1;
            closing.clientLocalId = clientId;
            closing.closedAt = closedAt;
            closing.employeeName = QStringLiteral("Awa");
            closing.tillId = till;
            closing.tillName = QStringLiteral("Caisse ") + till;
            await(f.book.recordClosing(closing));
        };
        add(QString(), at(1, 9)); // before tills
        add("A", at(2, 9));
        add("B", at(2, 10));
        add("A", at(3, 9));
        add("B", at(3, 10));
        close("a2", at(2, 20), "A");
        close("b3", at(3, 20), "B");
        auto text = [](const QList<ClosingBook::OpenDay> &days) {
            QStringList out;
            for (const auto &d : days) {
                out << QStringLiteral("%1 %2").arg(d.day, d.tillName);
            }
            return out.join(QStringLiteral(", "));
        };
        // The 1st: its wash without a till went to A's closing of the 2nd, whose last day is
        // the 2nd; B's 2nd went to B's closing of the 3rd (last day the 3rd).
        QCOMPARE(text(await(f.book.daysWithoutClosing(f.p1, "2026-12-01", "2026-12-03"))),
                 QStringLiteral("2026-12-01 , 2026-12-02 Caisse B, 2026-12-03 Caisse A"));
    }

    // The queue and the cloud's answers: marks, a cloud without closings, and pulled copies
    // (ours come back, another computer's land once, a hostile one is left out).
    void queueAndCloudCopies() {
        Fixture f;
        await(f.journal.insertPendingActivity(wash(f.p1, "w1", at(10, 9), 4000)));
        const TillClosing mine = f.close(f.p1, "mine", at(10, 19), 4000);
        const TillClosing other = f.close(f.p2, "other", at(10, 19), 0);
        QCOMPARE(mine.expectedAmount, 4000);
        QCOMPARE(mine.expectedWashes, 1);
        QCOMPARE(await(f.book.listUnsyncedClosings()).size(), 2);

        await(f.book.noteWaiting({mine.id}, QStringLiteral("pas encore")));
        auto queue = await(f.book.listUnsyncedClosings());
        QCOMPARE(queue.first().syncStatus, ClosingBook::Pending);
        QCOMPARE(queue.first().syncError, QStringLiteral("pas encore"));
        await(f.book.applySyncMarks({{other.id, QString(), QStringLiteral("Refusé")}}));
        queue = await(f.book.listUnsyncedClosings());
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.last().syncStatus, ClosingBook::Failed);

        PulledClosing hostile = pulledClosing("bad", at(11, 19), -5);
        PulledClosing undated = pulledClosing("undated", QStringLiteral("hier soir"), 100);
        PulledClosing echo = pulledClosing("mine", at(10, 19), 999999, 999999);
        await(f.book.upsertClosingsFromCloud(
            f.p1, {echo, hostile, undated, pulledClosing("far", at(11, 19), 100)}));
        await(f.book.upsertClosingsFromCloud(f.p1, {pulledClosing("far", at(11, 19), 100)}));
        QCOMPARE(await(f.book.countClosings()), 3);
        const auto p1 = await(f.book.listClosings(f.p1, "2026-12-01", "2026-12-31"));
        QCOMPARE(p1.size(), 2);
        // Ours is marked sent and keeps its own amounts.
        QCOMPARE(p1.first().syncStatus, ClosingBook::Synced);
        QCOMPARE(p1.first().serverId, QStringLiteral("srv-mine"));
        QCOMPARE(p1.first().countedAmount, 4000);
        QCOMPARE(p1.last().clientLocalId, QStringLiteral("far"));
        QCOMPARE(p1.last().syncStatus, ClosingBook::Synced);
        QCOMPARE(await(f.book.listUnsyncedClosings()).size(), 1);
    }

    // A reload of the owner's data writes places again under new ids: closings follow their
    // place like washes do, unsent ones are never dropped.
    void reloadCarriesClosings() {
        Fixture f;
        await(f.journal.insertPendingActivity(wash(f.p1, "w1", at(10, 9), 4000)));
        f.close(f.p1, "kept", at(10, 19), 3500);
        const TillClosing gone = f.close(f.p2, "gone", at(10, 19), 0);
        f.close(f.p2, "unsent", at(11, 19), 0);
        await(f.book.applySyncMarks({{gone.id, QStringLiteral("srv-gone"), QString()}}));

        BootstrapPayload payload;
        payload.places.push_back({QStringLiteral("p1"), QStringLiteral("c1"),
                                  QStringLiteral("Akwa"), QStringLiteral("A-1"), QString()});
        CatalogRepository repo(f.t.db());
        await(repo.upsertCatalogFromBootstrap(payload));

        const auto all = await(f.book.listClosings(std::nullopt, "2026-12-01", "2026-12-31"));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().clientLocalId, QStringLiteral("kept"));
        QVERIFY(all.first().placeId != f.p1);
        QCOMPARE(all.first().journalAmount, 4000);
        QCOMPARE(all.first().expectedAmount, 4000);
        QCOMPARE(all.last().clientLocalId, QStringLiteral("unsent"));
        QCOMPARE(all.last().placeId, f.p2);
        QCOMPARE(await(f.book.listUnsyncedClosings()).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestClosingBook)
#include "tst_closing_book.moc"
