#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "OwnerClosingsModel.h"
#include "RecordListModel.h"
#include "TestSupport.h"
#include "TillClosingForm.h"
#include "WashRefresh.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

using namespace norvy;
using namespace Qt::Literals::StringLiterals;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Three places of one company: Akwa with two washers, Deido with one, Bonabéri with none;
// a clock the test moves (the tests run with TZ=UTC: local days are UTC days).
struct Fixture {
    TempContext t;
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(19, 5), Qt::UTC);
    qint64 akwa = 0;
    qint64 deido = 0;
    qint64 bonaberi = 0;
    int washes = 0;

    Fixture() {
        t.context->setClock([this] { return now; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        deido = await(repo.insertPlace("p2", "c1", "Lavo", "Deido", "D-2"));
        bonaberi = await(repo.insertPlace("p3", "c1", "Lavo", "Bonabéri", "B-3"));
        await(repo.insertEmployee(akwa, "e1", " Awa "));
        await(repo.insertEmployee(akwa, "e2", "Koffi"));
        await(repo.insertEmployee(deido, "e3", "Fatou"));
    }
    AppContext &context() { return *t.context; }
    qint64 place(const QString &name) const {
        return name == u"akwa"_s ? akwa : name == u"deido"_s ? deido : bonaberi;
    }
    static QDateTime at(const QString &instant) {
        return QDateTime::fromString(instant, Qt::ISODateWithMs);
    }

    // A wash recorded on this computer.
    void wash(qint64 placeId, const QString &when, qint64 amount, const QString &method) {
        Activity a;
        a.placeId = placeId;
        a.clientLocalId = u"w%1"_s.arg(++washes);
        a.plate = u"AB-%1"_s.arg(washes);
        a.serviceName = u"Lavage"_s;
        a.amount = amount;
        a.amountAfterCommission = amount;
        a.paymentMethod = method;
        a.employeeName = u"Koffi"_s;
        a.performedAt = when;
        a.clientUpdatedAt = when;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
    // A wash another computer of the place recorded, landed by a pull.
    void pulledWash(qint64 placeId, const QString &when, qint64 amount, const QString &method) {
        PulledActivity w;
        w.clientLocalId = u"other-%1"_s.arg(++washes);
        w.serverId = u"srv-%1"_s.arg(washes);
        w.plate = u"CD-%1"_s.arg(washes);
        w.serviceName = u"Lavage"_s;
        w.servicePrice = double(amount);
        w.amount = double(amount);
        w.paymentMethod = method;
        w.employeeName = u"Awa"_s;
        w.performedAt = when;
        w.updatedAt = when;
        await(ActivityJournal(t.db()).upsertActivitiesFromCloud(placeId, {w}));
    }
    // A closing confirmed through the form at a moment, counted by a washer of the list.
    void close(qint64 placeId, const QString &when, const QString &counted, int employeeRow) {
        now = at(when);
        TillClosingForm form(context());
        await(form.loadPlaceNow(placeId));
        form.chooseEmployee(employeeRow);
        form.setCounted(counted);
        await(form.confirmNow());
        QVERIFY2(form.lastStored().has_value(), qPrintable(form.countProblem() + form.error()));
    }
    // Lines "wash|place|at|amount|method", "pulled|…" (the same from another computer) and
    // "close|place|at|counted|washer row".
    void play(const QStringList &events) {
        for (const QString &event : events) {
            const QStringList part = event.split(u'|');
            if (part[0] == u"close"_s) {
                close(place(part[1]), part[2], part[3], part[4].toInt());
            } else if (part[0] == u"pulled"_s) {
                pulledWash(place(part[1]), part[2], part[3].toLongLong(), part[4]);
            } else {
                wash(place(part[1]), part[2], part[3].toLongLong(), part[4]);
            }
        }
    }
    QList<TillClosing> closings(std::optional<qint64> placeId = std::nullopt) {
        return await(ClosingBook(t.db()).listClosings(placeId, u"2000-01-01"_s, u"2100-12-31"_s));
    }
};

QStringList column(const RecordListModel *list, const QString &role) {
    QStringList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role).toString();
    }
    return values;
}

// A closing row as the owner reads it: expected | seen at the counter | counted | difference.
QStringList ownerLines(const OwnerClosingsModel &model) {
    QStringList lines;
    for (const QVariantMap &row : model.rows()->records()) {
        lines << QStringList{row.value(u"expectedText"_s).toString(),
                             row.value(u"seenText"_s).toString(),
                             row.value(u"countedText"_s).toString(),
                             row.value(u"differenceText"_s).toString()}
                     .join(u" | "_s);
    }
    return lines;
}

// The day before: a closing of Akwa on the 15th by Koffi; then the 16th's washes (cash and
// mobile money) of Akwa, and a cash wash of Deido that Akwa's till never holds.
const QStringList kHistory{
    u"wash|akwa|2026-12-15T10:00:00.000Z|4000|cash"_s,
    u"close|akwa|2026-12-15T19:02:00.000Z|4000|1"_s,
    u"wash|akwa|2026-12-16T09:00:00.000Z|5000|cash"_s,
    u"wash|akwa|2026-12-16T10:00:00.000Z|3000|cash"_s,
    u"wash|akwa|2026-12-16T11:00:00.000Z|2000|mobile_money"_s,
    u"wash|deido|2026-12-16T09:30:00.000Z|7000|cash"_s,
};
// A month of two places: Akwa closes short on the 10th, leaves the 12th open and closes
// over on the 14th; Deido closes exact on the 11th and leaves the 13th open; Akwa closed
// exact at the end of November.
const QStringList kMonth{
    u"wash|akwa|2026-11-30T10:00:00.000Z|2000|cash"_s,
    u"close|akwa|2026-11-30T19:00:00.000Z|2000|0"_s,
    u"wash|akwa|2026-12-10T10:00:00.000Z|5000|cash"_s,
    u"close|akwa|2026-12-10T20:00:00.000Z|4000|0"_s,
    u"wash|deido|2026-12-11T10:00:00.000Z|7000|cash"_s,
    u"close|deido|2026-12-11T18:00:00.000Z|7000|0"_s,
    u"wash|akwa|2026-12-12T10:00:00.000Z|3000|cash"_s,
    u"wash|deido|2026-12-13T10:00:00.000Z|2000|cash"_s,
    u"wash|akwa|2026-12-14T10:00:00.000Z|1000|cash"_s,
    u"close|akwa|2026-12-14T19:00:00.000Z|4500|1"_s,
};
const QString kSinceKoffi = u"Depuis la clôture du 15/12/2026 à 19:02 (Koffi)"_s;
const QString kFirst = u"Première clôture de cette station : toutes les ventes en espèces"_s;

} // namespace

class TestTillClosing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case: Akwa's history, then its till closed at a moment with an amount typed by Awa
    // (or refused), then washes of another computer landing late; what the form shows before
    // and after, what is stored, and what the owner's list says of the period afterwards.
    void closingCases_data() {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("closedAt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("washesLine");
        QTest::addColumn<QString>("sinceLine");
        QTest::addColumn<QString>("difference"); // as typed; empty: nothing to compare
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("refusal"); // at the press; empty: the closing is stored
        QTest::addColumn<QStringList>("late");
        QTest::addColumn<qint64>("expectedAfter"); // the form's, once the late washes landed
        QTest::addColumn<QStringList>("owner");    // ownerLines of the month, last closing
        QTest::addColumn<QStringList>("openDays");

        const QStringList none;
        const QString at = u"2026-12-16T19:05:00.000Z"_s;
        const QString two = u"2 lavages payés en espèces"_s;
        QTest::addRow("exact") << kHistory << at << u"8000"_s << qint64(8000) << two << kSinceKoffi
                               << u"Caisse juste"_s << u"exact"_s << QString() << none << qint64(0)
                               << QStringList{u"Attendu : 8\u202F000 F CFA |  | Compté : "
                                              u"8\u202F000 F CFA | Caisse juste"_s}
                               << none;
        QTest::addRow("short") << kHistory << at << u"3 000"_s << qint64(8000) << two << kSinceKoffi
                               << u"Manque : 5\u202F000 F CFA"_s << u"short"_s << QString() << none
                               << qint64(0)
                               << QStringList{u"Attendu : 8\u202F000 F CFA |  | Compté : "
                                              u"3\u202F000 F CFA | Manque : 5\u202F000 F CFA"_s}
                               << none;
        QTest::addRow("over") << kHistory << at << u"10000"_s << qint64(8000) << two << kSinceKoffi
                              << u"Excédent : 2\u202F000 F CFA"_s << u"over"_s << QString() << none
                              << qint64(0)
                              << QStringList{u"Attendu : 8\u202F000 F CFA |  | Compté : "
                                             u"10\u202F000 F CFA | Excédent : 2\u202F000 F CFA"_s}
                              << none;
        // Never closed before: every cash wash of the place, and the 15th stays a day of
        // washes no closing followed before the 16th's.
        QTest::addRow("first closing ever")
            << QStringList{kHistory.at(0), kHistory.at(2), kHistory.at(3), kHistory.at(4)} << at
            << u"12000"_s << qint64(12000) << u"3 lavages payés en espèces"_s << kFirst
            << u"Caisse juste"_s << u"exact"_s << QString() << none << qint64(0)
            << QStringList{u"Attendu : 12\u202F000 F CFA |  | Compté : 12\u202F000 F CFA | "
                           u"Caisse juste"_s}
            << QStringList{u"Jours sans clôture : 15/12"_s};
        // Closed at 00:40: it closes the 16th; the 17th's first wash, after it, opens the 17th.
        QTest::addRow("after midnight")
            << kHistory << u"2026-12-17T00:40:00.000Z"_s << u"8000"_s << qint64(8000) << two
            << kSinceKoffi << u"Caisse juste"_s << u"exact"_s << QString()
            << QStringList{u"pulled|akwa|2026-12-17T08:00:00.000Z|6000|cash"_s} << qint64(6000)
            << QStringList{u"Attendu : 8\u202F000 F CFA |  | Compté : 8\u202F000 F CFA | "
                           u"Caisse juste"_s}
            << QStringList{u"Jours sans clôture : 17/12"_s};
        // Another computer of the place pushed a cash wash of the afternoon after the till was
        // counted: the journal's cash of the period grows, what was seen stays.
        QTest::addRow("washes synced late")
            << kHistory << at << u"8000"_s << qint64(8000) << two << kSinceKoffi
            << u"Caisse juste"_s << u"exact"_s << QString()
            << QStringList{u"pulled|akwa|2026-12-16T15:00:00.000Z|2500|cash"_s,
                           u"pulled|akwa|2026-12-16T16:00:00.000Z|1500|mobile_money"_s}
            << qint64(0)
            << QStringList{u"Attendu : 10\u202F500 F CFA | vu à la clôture : 8\u202F000 F CFA | "
                           u"Compté : 8\u202F000 F CFA | Manque : 2\u202F500 F CFA"_s}
            << none;

        const QStringList open16{u"Jours sans clôture : 16/12"_s};
        // Refused: the owner's last closing is still the 15th's.
        const QStringList day15{
            u"Attendu : 4\u202F000 F CFA |  | Compté : 4\u202F000 F CFA | Caisse juste"_s};
        const auto refused = [&](const char *name, const QString &typed, const QString &line) {
            QTest::addRow("refused: %s", name)
                << kHistory << at << typed << qint64(8000) << two << kSinceKoffi << QString()
                << QString() << line << none << qint64(8000) << day15 << open16;
        };
        refused("negative", u"-5"_s, u"Le montant compté ne peut pas être négatif."_s);
        refused("decimals", u"12.5"_s,
                u"Le montant compté se saisit en francs entiers, sans décimales."_s);
        refused("letters", u"abc"_s,
                u"Montant invalide : saisissez un nombre de francs, par exemple 45000."_s);
        refused("above the maximum", u"100000001"_s,
                u"Le montant compté ne peut pas dépasser cent millions de F CFA."_s);
        refused("empty", u"  "_s, u"Saisissez le montant compté."_s);
    }
    void closingCases() {
        QFETCH(QStringList, history);
        QFETCH(QString, closedAt);
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        QFETCH(QString, washesLine);
        QFETCH(QString, sinceLine);
        QFETCH(QString, difference);
        QFETCH(QString, tone);
        QFETCH(QString, refusal);
        QFETCH(QStringList, late);
        QFETCH(qint64, expectedAfter);
        QFETCH(QStringList, owner);
        QFETCH(QStringList, openDays);

        Fixture f;
        f.play(history);
        const int before = int(f.closings(f.akwa).size());
        f.now = Fixture::at(closedAt);
        TillClosingForm form(f.context());
        await(form.loadPlaceNow(f.akwa));
        QVERIFY(form.expectedKnown());
        QCOMPARE(form.expectedAmount(), expected);
        QCOMPARE(form.washesLine(), washesLine);
        QCOMPARE(form.sinceLine(), sinceLine);
        QCOMPARE(column(form.employees(), u"name"_s), QStringList({u" Awa "_s, u"Koffi"_s}));
        QCOMPARE(form.employeeIndex(), 0);
        QVERIFY(form.canConfirm());

        form.setCounted(typed);
        QCOMPARE(form.differenceLine(), difference);
        QCOMPARE(form.differenceTone(), tone);
        // A wrong amount is said as it is typed; an empty one only at the press.
        QCOMPARE(form.countProblem(), typed.trimmed().isEmpty() ? QString() : refusal);
        form.setNote(u"  Billets de 10 000 à part  "_s);
        await(form.confirmNow());

        const QList<TillClosing> stored = f.closings(f.akwa);
        if (!refusal.isEmpty()) {
            QCOMPARE(form.countProblem(), refusal);
            QCOMPARE(stored.size(), before);
            // Nothing typed is lost: the washer corrects it.
            QCOMPARE(form.counted(), typed);
            QCOMPARE(form.note(), u"  Billets de 10 000 à part  "_s);
            QCOMPARE(form.doneLine(), QString());
            QCOMPARE(form.doneTone(), QString());
            QVERIFY(!form.lastStored());
        } else {
            QCOMPARE(form.countProblem(), QString());
            QCOMPARE(stored.size(), before + 1);
            const TillClosing &closing = stored.last();
            QCOMPARE(closing.closedAt, closedAt);
            QCOMPARE(closing.countedAmount, QString(typed).remove(u' ').toLongLong());
            QCOMPARE(closing.expectedAmount, expected);
            QCOMPARE(closing.employeeName, u"Awa"_s);
            QCOMPARE(closing.employeeServerId, u"e1"_s);
            QCOMPARE(closing.note, u"Billets de 10 000 à part"_s);
            QCOMPARE(closing.syncStatus, ClosingBook::Pending);
            QCOMPARE(closing.clientLocalId.size(), 36);
            QCOMPARE(QUuid::fromString(closing.clientLocalId).version(), QUuid::Random);
            QCOMPARE(form.lastStored()->id, closing.id);
            // The form starts again from this closing: nothing since, nothing typed.
            QCOMPARE(form.doneLine(),
                     u"Clôture enregistrée à %1. %2."_s.arg(closedAt.mid(11, 5), difference));
            // Confirmed on the colour of what the count said: a shortfall is no success.
            QCOMPARE(form.doneTone(), tone);
            QCOMPARE(form.counted(), QString());
            QCOMPARE(form.note(), QString());
            QCOMPARE(form.differenceLine(), QString());
            QCOMPARE(form.expectedAmount(), 0);
            QCOMPARE(form.washesLine(), u"Aucun lavage payé en espèces"_s);
            QCOMPARE(
                form.sinceLine(),
                u"Depuis la clôture du %1 à %2 (Awa)"_s.arg(
                    QDate::fromString(closedAt.left(10), Qt::ISODate).toString(u"dd/MM/yyyy"_s),
                    closedAt.mid(11, 5)));
        }

        // The owner reads the list the next morning: the day of the closing is over.
        f.now = Fixture::at(closedAt).addDays(1);
        OwnerClosingsModel list(f.context());
        list.setFromDay(u"2026-12-01"_s);
        list.setToDay(u"2026-12-31"_s);
        list.setPlace(f.akwa);
        await(list.load());
        const QStringList seen = ownerLines(list);

        // Washes of another computer land; the refresh says so, and both screens read again.
        f.play(late);
        Q_EMIT f.context().washRefresh().washesArrived();
        QTRY_COMPARE(f.context().background().running(), 0);
        QCOMPARE(form.expectedAmount(), expectedAfter);
        QCOMPARE(seen.isEmpty(), owner.isEmpty());
        QCOMPARE(ownerLines(list).mid(qMax(0, int(list.rows()->count()) - 1)), owner);
        if (!refusal.isEmpty()) {
            QCOMPARE(list.rows()->count(), before);
        }
        QCOMPARE(column(list.openDays(), u"line"_s), openDays);
        QCOMPARE(list.noOpenDayLine().isEmpty(), !openDays.isEmpty());
    }

    // The owner's list over a period, of one place or of every place: its closings in order
    // of moment, the total difference, and the days of washes no closing followed.
    void ownerList_data() {
        QTest::addColumn<QString>("place"); // empty: every place
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("rows"); // "place | by | difference"
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("openDays");
        QTest::addColumn<QString>("emptyLine");

        const QString short10 = u" | Comptée par Awa | Manque : 1\u202F000 F CFA"_s;
        const QString over14 = u" | Comptée par Koffi | Excédent : 500 F CFA"_s;
        QTest::addRow("one place, the month")
            << u"akwa"_s << u"2026-12-01"_s << u"2026-12-31"_s << QStringList{short10, over14}
            << u"Écart total de la période : Manque : 500 F CFA"_s
            << QStringList{u"Jours sans clôture : 12/12"_s} << QString();
        QTest::addRow("every place, the month")
            << QString() << u"2026-12-01"_s << u"2026-12-31"_s
            << QStringList{u"Akwa"_s + short10, u"Deido | Comptée par Fatou | Caisse juste"_s,
                           u"Akwa"_s + over14}
            << u"Écart total de la période : Manque : 500 F CFA"_s
            << QStringList{u"Akwa — jours sans clôture : 12/12"_s,
                           u"Deido — jours sans clôture : 13/12"_s}
            << QString();
        QTest::addRow("from the 11th")
            << u"akwa"_s << u"2026-12-11"_s << u"2026-12-31"_s << QStringList{over14}
            << u"Écart total de la période : Excédent : 500 F CFA"_s
            << QStringList{u"Jours sans clôture : 12/12"_s} << QString();
        QTest::addRow("days typed the wrong way round")
            << u"akwa"_s << u"2026-12-31"_s << u"2026-12-01"_s << QStringList{short10, over14}
            << u"Écart total de la période : Manque : 500 F CFA"_s
            << QStringList{u"Jours sans clôture : 12/12"_s} << QString();
        QTest::addRow("the month before")
            << u"akwa"_s << u"2026-11-01"_s << u"2026-11-30"_s
            << QStringList{u" | Comptée par Awa | Caisse juste"_s}
            << u"Écart total de la période : Caisse juste"_s << QStringList() << QString();
        QTest::addRow("no closing")
            << QString() << u"2026-10-01"_s << u"2026-10-31"_s << QStringList() << QString()
            << QStringList() << u"Aucune clôture sur cette période."_s;
    }
    void ownerList() {
        QFETCH(QString, place);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, rows);
        QFETCH(QString, total);
        QFETCH(QStringList, openDays);
        QFETCH(QString, emptyLine);
        Fixture f;
        f.play(kMonth);
        OwnerClosingsModel list(f.context());
        list.setPlace(place.isEmpty() ? QVariant() : QVariant(f.place(place)));
        list.setFromDay(from);
        list.setToDay(to);
        QTRY_COMPARE(f.context().background().running(), 0);
        QStringList shown;
        for (const QVariantMap &row : list.rows()->records()) {
            shown << row.value(u"placeName"_s).toString() + u" | "_s +
                         row.value(u"employeeLine"_s).toString() + u" | "_s +
                         row.value(u"differenceText"_s).toString();
        }
        QCOMPARE(shown, rows);
        QCOMPARE(list.totalLine(), total);
        QCOMPARE(column(list.openDays(), u"line"_s), openDays);
        QCOMPARE(list.emptyLine(), emptyLine);
    }

    // Today is still running: its washes wait for tonight's closing and it is never listed
    // as a day without one, whatever the range asks; a day is listed once it is over.
    void todayNeverOpen_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("openDays");
        QTest::addColumn<bool>("allClosedLine"); // "Chaque jour … a sa clôture." said

        // Akwa washed on the 15th and the 16th and closed neither; Deido washed on the 16th.
        const QString evening = u"2026-12-16T19:05:00.000Z"_s;
        QTest::addRow("the month so far, in the evening")
            << evening << QString() << QString()
            << QStringList{u"Akwa — jours sans clôture : 15/12"_s} << false;
        QTest::addRow("only today")
            << evening << u"2026-12-16"_s << u"2026-12-16"_s << QStringList() << false;
        QTest::addRow("a range past today")
            << evening << u"2026-12-01"_s << u"2026-12-31"_s
            << QStringList{u"Akwa — jours sans clôture : 15/12"_s} << false;
        QTest::addRow("only the future")
            << evening << u"2026-12-17"_s << u"2026-12-31"_s << QStringList() << false;
        QTest::addRow("just after midnight")
            << u"2026-12-17T00:01:00.000Z"_s << QString() << QString()
            << QStringList{u"Akwa — jours sans clôture : 15/12, 16/12"_s,
                           u"Deido — jours sans clôture : 16/12"_s}
            << false;
        QTest::addRow("a closed past, an open today")
            << evening << u"2026-12-14"_s << u"2026-12-14"_s << QStringList() << true;
    }
    void todayNeverOpen() {
        QFETCH(QString, now);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, openDays);
        QFETCH(bool, allClosedLine);
        Fixture f;
        f.play({u"wash|akwa|2026-12-14T10:00:00.000Z|1000|cash"_s,
                u"close|akwa|2026-12-14T19:00:00.000Z|1000|0"_s,
                u"wash|akwa|2026-12-15T10:00:00.000Z|4000|cash"_s,
                u"wash|akwa|2026-12-16T09:00:00.000Z|5000|cash"_s,
                u"wash|deido|2026-12-16T09:30:00.000Z|7000|cash"_s});
        f.now = Fixture::at(now);
        OwnerClosingsModel list(f.context());
        list.setFromDay(from);
        list.setToDay(to);
        list.setPlace(QVariant());
        QTRY_COMPARE(f.context().background().running(), 0);
        QCOMPARE(column(list.openDays(), u"line"_s), openDays);
        QCOMPARE(!list.noOpenDayLine().isEmpty(), allClosedLine);
    }

    // Each closing says where it stands with the cloud, as the log's washes do; the sheet has
    // the list's closings with both expected amounts and the signed difference.
    void syncStatusAndSheet() {
        Fixture f;
        await(setSetting(f.t.db(), SettingKey::TillName, u"Caisse 1"_s));
        f.play(kMonth);
        ClosingBook book(f.t.db());
        const QList<TillClosing> month =
            await(book.listClosings(std::nullopt, u"2026-12-01"_s, u"2026-12-31"_s));
        QCOMPARE(month.size(), 3);
        await(book.applySyncMarks(
            {{month.at(0).id, u"srv-c1"_s, QString()}, {month.at(1).id, QString(), u"refusé"_s}}));
        // A wash of another computer, landed after the 14th's closing was counted.
        f.pulledWash(f.akwa, u"2026-12-13T12:00:00.000Z"_s, 700, u"cash"_s);

        OwnerClosingsModel list(f.context());
        list.setFromDay(u"2026-12-01"_s);
        list.setToDay(u"2026-12-31"_s);
        list.setPlace(QVariant());
        QTRY_COMPARE(list.rows()->count(), 3);
        QTRY_COMPARE(f.context().background().running(), 0);
        QCOMPARE(column(list.rows(), u"statusText"_s),
                 QStringList({u"Synchronisé"_s, u"Erreur de synchronisation"_s, u"En attente"_s}));
        QCOMPARE(column(list.rows(), u"statusTone"_s),
                 QStringList({u"synced"_s, u"danger"_s, u"danger"_s}));
        QCOMPARE(list.totalLine(), u"Écart total de la période : Manque : 1\u202F200 F CFA"_s);
        // Each closing names the till it closed.
        QCOMPARE(column(list.rows(), u"tillName"_s),
                 QStringList({u"Caisse 1"_s, u"Caisse 1"_s, u"Caisse 1"_s}));

        QTemporaryDir folder;
        const QString path = folder.filePath(list.csvFileName());
        QCOMPARE(list.csvFileName(), u"norvy-clotures-2026-12-01_2026-12-31.csv"_s);
        list.exportCsv(QUrl::fromLocalFile(path).toString());
        QTRY_VERIFY(!list.exportJob()->running());
        QCOMPARE(list.exportJob()->errorLine(), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // the byte order mark spreadsheets look for
        const QString text = QString::fromUtf8(bytes.mid(3));
        QCOMPARE(text.split(u"\r\n"_s, Qt::SkipEmptyParts),
                 QStringList({
                     u"Date;Heure;Lieu;Caisse;Compté par;Attendu (F CFA);Vu à la clôture (F CFA);"
                     u"Lavages en espèces;Compté (F CFA);Écart (F CFA);Note;Statut"_s,
                     u"2026-12-10;20:00;Akwa;Caisse 1;Awa;5000;5000;1;4000;-1000;;Synchronisé"_s,
                     u"2026-12-11;18:00;Deido;Caisse 1;Fatou;7000;7000;1;7000;0;;"
                     u"Erreur de synchronisation"_s,
                     u"2026-12-14;19:00;Akwa;Caisse 1;Koffi;4700;4000;3;4500;-200;;En attente"_s,
                 }));
    }

    // A place without any washer: said, and no closing can be confirmed.
    void placeWithoutWashers() {
        Fixture f;
        f.wash(f.bonaberi, u"2026-12-16T09:00:00.000Z"_s, 2000, u"cash"_s);
        TillClosingForm form(f.context());
        await(form.loadPlaceNow(f.bonaberi));
        QVERIFY(form.hasPlace());
        QCOMPARE(form.expectedAmount(), 2000);
        QVERIFY(!form.hasEmployees());
        QVERIFY(!form.canConfirm());
        form.setCounted(u"2000"_s);
        QCOMPARE(form.differenceLine(), u"Caisse juste"_s); // the count still reads
        await(form.confirmNow());
        QVERIFY(f.closings().isEmpty());
        QCOMPARE(form.counted(), u"2000"_s);
    }

    // Washers added or removed by the owner while the form is open: the list follows, the
    // person counting stays picked while still listed.
    void washersFollowTheCatalogue() {
        Fixture f;
        TillClosingForm form(f.context());
        await(form.loadPlaceNow(f.akwa));
        form.chooseEmployee(1);
        QCOMPARE(form.employeeName(), u"Koffi"_s);
        form.setCounted(u"500"_s);
        await(CatalogRepository(f.t.db()).insertEmployee(f.akwa, "e9", "Zoé"));
        Q_EMIT f.context().washRefresh().catalogueChanged();
        QTRY_COMPARE(form.employees()->count(), 3);
        QCOMPARE(form.employeeName(), u"Koffi"_s);
        QCOMPARE(form.counted(), u"500"_s);

        await(CatalogRepository(f.t.db()).deleteEmployeeByServerId(u"e2"_s));
        Q_EMIT f.context().washRefresh().catalogueChanged();
        QTRY_COMPARE(form.employees()->count(), 2);
        QCOMPARE(form.employeeIndex(), 0);
        QCOMPARE(form.employeeName(), u" Awa "_s);
    }

    // Places given one after the other: the latest wins, and a change of place never shows
    // one place's cash under another's.
    void latestLoadWins() {
        Fixture f;
        f.play(kHistory);
        TillClosingForm form(f.context());
        // Whatever order the reads finish in, and however soon: every figure the screen can
        // draw (what the event loop sees after a change) is the cash of the place shown with it.
        const QHash<qint64, qint64> cashOf{{f.akwa, 8000}, {f.deido, 7000}};
        QStringList mismatches;
        const auto watch = [&] {
            if (!form.expectedKnown() && form.expectedText() != u"…"_s) {
                mismatches << u"unknown cash shown as %1"_s.arg(form.expectedText());
            }
            if (form.expectedKnown() && form.placeId() &&
                form.expectedAmount() != cashOf.value(*form.placeId(), -1)) {
                mismatches
                    << u"%1 shown for place %2"_s.arg(form.expectedAmount()).arg(*form.placeId());
            }
        };
        const auto watchLater = [&] {
            QMetaObject::invokeMethod(&form, watch, Qt::QueuedConnection);
        };
        QObject::connect(&form, &TillClosingForm::expectedChanged, &form, watchLater);
        QObject::connect(&form, &TillClosingForm::placeChanged, &form, watchLater);
        auto akwa = form.loadPlaceNow(f.akwa);
        auto deido = form.loadPlaceNow(f.deido);
        await(std::move(deido));
        await(std::move(akwa));
        QCOMPARE(form.placeId(), f.deido);
        QCOMPARE(form.expectedAmount(), 7000);
        QCOMPARE(column(form.employees(), u"name"_s), QStringList({u"Fatou"_s}));

        // A refresh's read racing a change of place lands on nothing.
        auto reload = form.reloadExpectedNow();
        auto back = form.loadPlaceNow(f.akwa);
        await(std::move(reload));
        await(std::move(back));
        QCOMPARE(form.placeId(), f.akwa);
        QCOMPARE(form.expectedAmount(), 8000);
        QCOMPARE(mismatches.join(u" ; "_s), QString());
    }

    // A double press stores one closing; a screen left while it is stored still stores it.
    void pressesAndLeaving() {
        Fixture f;
        f.play(kHistory);
        TillClosingForm form(f.context());
        await(form.loadPlaceNow(f.akwa));
        form.setCounted(u"8000"_s);
        auto first = form.confirmNow();
        auto second = form.confirmNow();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(f.closings(f.akwa).size(), 2);

        f.now = f.now.addSecs(60);
        auto *leaving = new TillClosingForm(f.context());
        await(leaving->loadPlaceNow(f.akwa));
        leaving->setCounted(u"0"_s);
        auto stored = leaving->confirmNow();
        delete leaving;
        await(std::move(stored));
        QTRY_COMPARE(f.context().background().running(), 0);
        QCOMPARE(f.closings(f.akwa).size(), 3);
    }

    // A store that fails keeps everything typed and says so.
    void failedStoreKeepsTheForm() {
        Fixture f;
        f.play(kHistory);
        TillClosingForm form(f.context());
        await(form.loadPlaceNow(f.akwa));
        form.setCounted(u"8000"_s);
        form.setNote(u"fond"_s);
        await(f.t.db().execute(u"ALTER TABLE till_closings RENAME TO till_closings_away"_s));
        await(form.confirmNow());
        QCOMPARE(form.error(), u"La clôture n’a pas été enregistrée. Réessayez."_s);
        QCOMPARE(form.counted(), u"8000"_s);
        QCOMPARE(form.note(), u"fond"_s);
        QCOMPARE(form.doneLine(), QString());
        QVERIFY(form.canConfirm());
        await(f.t.db().execute(u"ALTER TABLE till_closings_away RENAME TO till_closings"_s));
        await(form.confirmNow());
        QCOMPARE(form.error(), QString());
        QCOMPARE(f.closings(f.akwa).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTillClosing)
#include "tst_till_closing.moc"
