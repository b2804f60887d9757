#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CatalogueWorkload.h"
#include "CrashWorker.h"
#include "CrashWorkload.h"
#include "LocalDb.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace norvy;
using namespace norvy::test;

namespace {

constexpr int kWashes = 1200;

// The catalogue tables by cloud id: "services|svc-1-004" → its local id and every value.
using CatalogueState = QMap<QString, QStringList>;

QString cellText(const QVariant &value) {
    return value.isNull() ? QStringLiteral("<NULL>") : value.toString();
}

CatalogueState readCatalogue(LocalDb &db) {
    CatalogueState state;
    const QStringList queries{
        QStringLiteral("SELECT 'places' AS t, id, server_id, company_id, company_name, name, "
                       "code FROM places"),
        QStringLiteral("SELECT 'services' AS t, id, server_id, place_id, name, price, "
                       "vehicle_prices_json, commission_options_json FROM services"),
        QStringLiteral("SELECT 'extras' AS t, id, server_id, place_id, name, price FROM extras"),
        QStringLiteral("SELECT 'employees' AS t, id, server_id, place_id, name FROM employees"),
        QStringLiteral(
            "SELECT 'vehicle_types' AS t, id, server_id, place_id, name FROM vehicle_types")};
    for (const QString &query : queries) {
        const SqlTable table =
            await(db.onWorker([query](SqlConnection &c) { return c.selectTable(query); }));
        for (qsizetype row = 0; row < table.rowCount(); ++row) {
            QStringList values;
            for (qsizetype column = 1; column < table.columns.size(); ++column) {
                values.append(cellText(table.at(row, column)));
            }
            QString key = cellText(table.at(row, 0)) + QLatin1Char('|') + values.at(1);
            // Two rows of one cloud id would both count.
            while (state.contains(key)) {
                key += QLatin1Char('+');
            }
            state.insert(key, values);
        }
    }
    return state;
}

// Every wash as stored, column by column, by local id.
QHash<qint64, QString> readWashes(LocalDb &db) {
    auto read = [](SqlConnection &c) {
        return c.selectTable(QStringLiteral("SELECT * FROM activities ORDER BY id"));
    };
    const SqlTable table = await(db.onWorker(std::move(read)));
    const qsizetype idColumn = table.columns.indexOf(QStringLiteral("id"));
    QHash<qint64, QString> washes;
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype column = 0; column < table.columns.size(); ++column) {
            cells.append(table.columns.at(column) + QLatin1Char('=') +
                         cellText(table.at(row, column)));
        }
        washes.insert(table.at(row, idColumn).toLongLong(), cells.join(QLatin1Char('|')));
    }
    return washes;
}

// The two catalogues as applied whole, and the journal every trial starts from.
struct Expected {
    CatalogueState versions[2];
    QHash<qint64, QString> washes;
    int pending = 0;
};

// Whether `state` is version `v` whole: the same cloud ids with the same values, and each
// row both versions hold under the local id it had before any change.
bool isWhole(const CatalogueState &state, const Expected &expected, int v) {
    const CatalogueState &want = expected.versions[v];
    const CatalogueState &other = expected.versions[1 - v];
    if (state.size() != want.size()) {
        return false;
    }
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        const auto got = state.constFind(it.key());
        if (got == state.cend() || got.value().mid(1) != it.value().mid(1)) {
            return false;
        }
        const bool kept = other.contains(it.key());
        if (kept && got.value().first() != expected.versions[0].value(it.key()).first()) {
            return false;
        }
    }
    return true;
}

// What differs between `state` and version v, for the failure message.
QStringList catalogueDifferences(const CatalogueState &state, const CatalogueState &want) {
    QStringList out;
    for (auto it = want.cbegin(); it != want.cend() && out.size() < 6; ++it) {
        if (!state.contains(it.key())) {
            out.append(QStringLiteral("%1 missing").arg(it.key()));
        } else if (state.value(it.key()).mid(1) != it.value().mid(1)) {
            out.append(QStringLiteral("%1 is %2")
                           .arg(it.key(), state.value(it.key()).join(QLatin1Char(','))));
        }
    }
    for (auto it = state.cbegin(); it != state.cend() && out.size() < 12; ++it) {
        if (!want.contains(it.key())) {
            out.append(QStringLiteral("%1 extra").arg(it.key()));
        }
    }
    return out;
}

void checkWashes(const QHash<qint64, QString> &washes, const Expected &expected, const char *when,
                 CrashFindings &found) {
    for (auto it = expected.washes.cbegin(); it != expected.washes.cend(); ++it) {
        const auto got = washes.constFind(it.key());
        if (got == washes.cend()) {
            found.lose(QStringLiteral("%1: wash %2 lost").arg(QLatin1String(when)).arg(it.key()));
        } else if (got.value() != it.value()) {
            found.corrupt(QStringLiteral("%1: wash %2 is now %3")
                              .arg(QLatin1String(when))
                              .arg(it.key())
                              .arg(got.value()));
        }
    }
    for (auto it = washes.cbegin(); it != washes.cend(); ++it) {
        if (!expected.washes.contains(it.key())) {
            found.duplicate(
                QStringLiteral("%1: wash row %2 added").arg(QLatin1String(when)).arg(it.key()));
        }
    }
}

// Applies version v the way the worker does.
void apply(LocalDb &db, bool station, int version) {
    CatalogRepository catalog(db);
    if (station) {
        await(catalog.followLinkedPlace(stationCatalogue(version)));
    } else {
        await(catalog.followOwnerCatalogue(ownerCatalogue(version)));
    }
}

// The journal of the trials: the old catalogue, then washes in every place, a third still
// waiting to be sent and a few refused by the cloud.
QString buildTemplate(const QString &folder, bool station, Expected &expected) {
    AppContext context(folder);
    LocalDb &db = *await(getLocalDb(context));
    apply(db, station, 0);
    const QList<Place> places = await(CatalogRepository(db).listPlaces());
    if (places.size() != (station ? 1 : kCataloguePlaces)) {
        return QStringLiteral("%1 places after the first apply").arg(places.size());
    }
    ActivityJournal journal(db);
    for (int n = 1; n <= kWashes; ++n) {
        await(journal.insertPendingActivity(crashWash(places.at(n % places.size()).id, n)));
    }
    auto sendSome = [](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE activities SET sync_status = 'synced', server_id = "
                                 "'srv-' || id WHERE id % 3 != 0"));
    };
    await(db.transaction(std::move(sendSome)));
    for (qint64 id = 3; id <= 30; id += 3) {
        await(journal.markActivityError(id, QStringLiteral("refusé : plaque invalide")));
    }
    expected.pending = int(await(journal.listUnsyncedActivities()).size());
    expected.washes = readWashes(db);
    expected.versions[0] = readCatalogue(db);
    return {};
}

// What a check of the killed worker's files found, and which catalogue it held.
struct AfterKill {
    CrashFindings found;
    int version = -1; // -1: neither whole
};

// Opens a copy the way the program starts, checks it, then applies the new catalogue again
// as the next refresh would.
AfterKill checkCopy(const QString &folder, bool station, const Expected &expected) {
    AfterKill result;
    CrashFindings &found = result.found;
    AppContext context(folder);
    try {
        await(getLocalDb(context));
    } catch (const std::exception &error) {
        found.corrupt(QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(error.what())));
        return result;
    }
    LocalDb &db = context.localDb();
    const QString integrity = await(db.checkIntegrity());
    if (integrity != QLatin1String("ok")) {
        found.corrupt(QStringLiteral("integrity_check: %1").arg(integrity));
    }
    const CatalogueState state = readCatalogue(db);
    for (int v : {0, 1}) {
        if (isWhole(state, expected, v)) {
            result.version = v;
        }
    }
    if (result.version < 0) {
        found.corrupt(
            QStringLiteral("a mix of the two catalogues; against the old: %1; against "
                           "the new: %2")
                .arg(catalogueDifferences(state, expected.versions[0]).join(QLatin1String(", ")),
                     catalogueDifferences(state, expected.versions[1]).join(QLatin1String(", "))));
    }
    checkWashes(readWashes(db), expected, "after the kill", found);
    const qsizetype pending = await(ActivityJournal(db).listUnsyncedActivities()).size();
    if (pending != expected.pending) {
        found.corrupt(QStringLiteral("%1 washes waiting to be sent instead of %2")
                          .arg(pending)
                          .arg(expected.pending));
    }
    try {
        apply(db, station, 1);
    } catch (const std::exception &error) {
        found.corrupt(QStringLiteral("the catalogue cannot be followed after the restart: %1")
                          .arg(QString::fromUtf8(error.what())));
        return result;
    }
    if (!isWhole(readCatalogue(db), expected, 1)) {
        found.corrupt(QStringLiteral("the catalogue followed after the restart is not the new"));
    }
    checkWashes(readWashes(db), expected, "after the next apply", found);
    return result;
}

int appliedCount(const QStringList &lines) {
    return int(std::count_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(QLatin1String("applied "));
    }));
}

bool isReady(const QStringList &lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString &l) { return l.startsWith(QLatin1String("ready")); });
}

} // namespace

class TestCrashCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Each apply is logged: the tally says what matters.
        QLoggingCategory::setFilterRules(QStringLiteral("norvy.dataload.info=false"));
    }

    // The worker applies a changed catalogue (services renamed, repriced, removed and added,
    // a third of the employees gone and others come, places renamed…) over a journal of
    // washes, some waiting to be sent, and goes on applying the old and the new in turn; it is
    // killed at a random moment of its first apply or of a later one. What it left holds one
    // catalogue whole, the old or the new, with the rows both share under their local ids;
    // every wash is there as it was, those waiting still waiting; the next apply after the
    // restart brings the new catalogue. Half the trials start from the journal as built, the
    // others from what the previous kill left (its WAL included).
    void killWhileFollowingCatalogue_data() {
        QTest::addColumn<bool>("station");
        QTest::addColumn<bool>("later");
        QTest::addRow("owner bootstrap, first apply") << false << false;
        QTest::addRow("owner bootstrap, a later apply") << false << true;
        QTest::addRow("station place link, first apply") << true << false;
        QTest::addRow("station place link, a later apply") << true << true;
    }
    void killWhileFollowingCatalogue() {
        QFETCH(bool, station);
        QFETCH(bool, later);
        const quint32 seed = qEnvironmentVariableIsSet("NORVY_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("NORVY_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (NORVY_CRASH_SEED=%u repeats this run)", seed, seed);
        QRandomGenerator random(seed);
        const QString path = station ? QStringLiteral("station") : QStringLiteral("owner");

        QTemporaryDir templateDir;
        const QString templateFolder = templateDir.filePath(QStringLiteral("com.norvy.app"));
        Expected expected;
        const QString built = buildTemplate(templateFolder, station, expected);
        QVERIFY2(built.isEmpty(), qPrintable(built));
        QCOMPARE(expected.washes.size(), kWashes);
        QVERIFY(expected.pending > 0 && expected.pending < kWashes);

        // The new catalogue applied whole on a copy: what a trial may end on besides the old,
        // and proof that the two differ in every table.
        {
            QTemporaryDir uncutDir;
            const QString uncut = uncutDir.filePath(QStringLiteral("com.norvy.app"));
            QVERIFY(copyDatabaseFiles(templateFolder, uncut));
            AppContext context(uncut);
            LocalDb &db = *await(getLocalDb(context));
            apply(db, station, 1);
            expected.versions[1] = readCatalogue(db);
            QCOMPARE(readWashes(db), expected.washes);
        }
        for (const char *table :
             {"places|", "services|", "extras|", "employees|", "vehicle_types|"}) {
            auto rows = [table](const CatalogueState &state) {
                QMap<QString, QStringList> out;
                for (auto it = state.cbegin(); it != state.cend(); ++it) {
                    if (it.key().startsWith(QLatin1String(table))) {
                        out.insert(it.key(), it.value().mid(1));
                    }
                }
                return out;
            };
            QVERIFY2(rows(expected.versions[0]) != rows(expected.versions[1]), table);
        }
        const PlaceLinkPayload newStation = stationCatalogue(1);
        const BootstrapPayload newOwner = ownerCatalogue(1);
        const qsizetype newServices =
            station ? qsizetype(newStation.services.size()) : qsizetype(newOwner.services.size());
        QCOMPARE(std::count_if(expected.versions[1].keyBegin(), expected.versions[1].keyEnd(),
                               [](const QString &k) { return k.startsWith(u"services|"); }),
                 newServices);

        // One worker left to apply a few times: how long the first apply and the later ones
        // take here spreads the kills over them (the first, on cold pages, takes longer).
        qint64 applyMs = 0;
        {
            QTemporaryDir timingDir;
            const QString timing = timingDir.filePath(QStringLiteral("com.norvy.app"));
            QVERIFY(copyDatabaseFiles(templateFolder, timing));
            CrashWorker worker({QStringLiteral("follow"), timing, path});
            QVERIFY2(worker.waitUntil(isReady), qPrintable(worker.failure()));
            QElapsedTimer applying;
            applying.start();
            QVERIFY2(worker.waitUntil([](const QStringList &l) { return appliedCount(l) >= 1; }),
                     qPrintable(worker.failure()));
            const qint64 firstMs = applying.restart();
            QVERIFY2(worker.waitUntil([](const QStringList &l) { return appliedCount(l) >= 4; }),
                     qPrintable(worker.failure()));
            applyMs = qMax<qint64>(1, later ? applying.elapsed() / 3 : firstMs);
            QVERIFY(worker.kill());
        }

        const int kills = trialCount(8, 100);
        TrialTally tally;
        tally.scenario =
            QStringLiteral("kill pendant le suivi du catalogue (%1, %2)")
                .arg(station ? QStringLiteral("station") : QStringLiteral("patron"),
                     later ? QStringLiteral("apply suivant") : QStringLiteral("premier apply"));
        int endedOld = 0;
        int endedNew = 0;
        int unreported = 0;
        QTemporaryDir trialsDir;
        QString folder;
        for (int trial = 0; trial < kills; ++trial) {
            const QString context = QStringLiteral("seed %1, trial %2").arg(seed).arg(trial);
            if (trial % 2 == 0) {
                folder = trialsDir.filePath(QStringLiteral("trial-%1/com.norvy.app").arg(trial));
                QVERIFY2(copyDatabaseFiles(templateFolder, folder), qPrintable(context));
            }
            CrashWorker worker({QStringLiteral("follow"), folder, path});
            QVERIFY2(worker.waitUntil(isReady),
                     qPrintable(context + QStringLiteral(": ") + worker.failure()));
            if (later) {
                const int applies = int(random.bounded(1, 5));
                QVERIFY2(worker.waitUntil([applies](const QStringList &l) {
                    return appliedCount(l) >= applies;
                }),
                         qPrintable(context + QStringLiteral(": ") + worker.failure()));
            }
            worker.keepReadingFor(int(random.bounded(int(qMax<qint64>(1, applyMs * 6 / 5)))));
            QVERIFY2(worker.kill(),
                     qPrintable(context + QStringLiteral(": the worker ended by itself: ") +
                                worker.failure()));
            ++tally.faults;
            // The last apply that returned, or none: the worker applies the new first.
            int reported = -1;
            for (const QString &line : worker.lines()) {
                if (line.startsWith(QLatin1String("applied "))) {
                    reported = line.section(QLatin1Char(' '), 2, 2).toInt();
                }
            }

            QTemporaryDir checkDir;
            const QString copy = checkDir.filePath(QStringLiteral("com.norvy.app"));
            QVERIFY2(copyDatabaseFiles(folder, copy), qPrintable(context));
            const AfterKill after = checkCopy(copy, station, expected);
            ++tally.trials;
            tally.losses += after.found.losses;
            tally.duplicates += after.found.duplicates;
            tally.corruptions += after.found.corruptions;
            if (after.version == 0) {
                ++endedOld;
            } else if (after.version == 1) {
                ++endedNew;
            }
            if (reported >= 0 && after.version >= 0 && after.version != reported) {
                ++unreported; // the next apply committed, killed before it could say so
            }
            if (!after.found.problems.isEmpty()) {
                qWarning("%s: %s", qPrintable(context),
                         qPrintable(after.found.problems.mid(0, 10).join(QLatin1String(" | "))));
            }
        }
        tally.figures = QStringLiteral("seed %1; %2 washes (%3 waiting); one apply %4 ms; ended "
                                       "on the old catalogue %5, on the new %6; applies "
                                       "committed but not reported %7")
                            .arg(seed)
                            .arg(kWashes)
                            .arg(expected.pending)
                            .arg(applyMs)
                            .arg(endedOld)
                            .arg(endedNew)
                            .arg(unreported);
        printTally(tally);
        QVERIFY2(tally.clean(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

QTEST_GUILESS_MAIN(TestCrashCatalogue)
#include "tst_crash_catalogue.moc"
