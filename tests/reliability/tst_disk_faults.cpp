#include "TrialReport.h"

#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "LocalDb.h"
#include "RowReaders.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WashRecordForm.h"
#include "WriteFaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace norvy;
using namespace norvy::test;

namespace {

// A station on a configuration folder of the test's choosing, with one place and one service,
// recording through the record form as the screen does.
struct Station {
    QString folder;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WashRecordForm> form;
    qint64 place = 0;
    int saves = 0;

    explicit Station(const QString &configFolder)
        : folder(configFolder)
        , context(std::make_unique<AppContext>(configFolder)) {}

    void open() {
        await(getLocalDb(*context));
        CatalogRepository catalog(context->localDb());
        const auto places = await(catalog.listPlaces());
        if (places.isEmpty()) {
            place = await(catalog.insertPlace(QStringLiteral("p1"), QStringLiteral("c1"), QString(),
                                              QStringLiteral("Akwa"), QStringLiteral("AKW-001")));
            const Json none = Json::array();
            await(catalog.insertService(place, QStringLiteral("s1"), QStringLiteral("Lavage"), 2000,
                                        none, none));
        } else {
            place = places.first().id;
        }
        form = std::make_unique<WashRecordForm>(*context);
        const std::optional<qint64> current = place;
        await(form->loadPlaceNow(current));
    }

    // One press of Save with a new plate; true when the form says the wash is recorded.
    bool save() {
        const QString plate = QStringLiteral("LT %1 %2").arg(++saves).arg(QString(40, u'X'));
        form->setPlate(plate);
        await(form->saveNow());
        const bool recorded = form->bannerVisible() && form->plate().isEmpty();
        // Refused: the form keeps the plate, shows no banner for it and no message.
        const bool refused = form->plate() == plate.toUpper() && form->error().isEmpty() &&
                             !(form->bannerVisible() && form->bannerPlate() == form->plate());
        if (recorded == refused) {
            qWarning() << "the form says neither recorded nor refused:" << form->error()
                       << form->plate();
        }
        return recorded;
    }

    // What the journal holds, as text that any change to a stored wash would alter.
    QStringList washes() {
        QStringList lines;
        const auto rows = await(context->localDb().select(
            QStringLiteral("SELECT id, client_local_id, plate, amount, performed_at "
                           "FROM activities ORDER BY id")));
        for (const SqlRow &row : rows) {
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                values << it.value().toString();
            }
            lines << values.join(QLatin1Char('|'));
        }
        return lines;
    }

    QString integrity() { return await(context->localDb().checkIntegrity()); }

    void failWrites(int code) {
        auto set = [code](SqlConnection &c) { failWritesForTest(c, code); };
        await(context->localDb().onWorker(std::move(set)));
    }

    void close() {
        form.reset();
        context.reset();
    }
};

// A small tmpfs mounted on a temporary folder for the life of the object, when this machine
// lets the test mount one (root, and a sandbox that allows it).
struct SmallFileSystem {
    QTemporaryDir dir;
    bool mounted = false;

    explicit SmallFileSystem(const QString &size) {
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                     QStringLiteral("-o"), QStringLiteral("size=") + size,
                                     QStringLiteral("tmpfs"), dir.path()}) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir.path()});
        }
    }
    bool remount(const QString &mode) {
        return QProcess::execute(
                   QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,") + mode, dir.path()}) == 0;
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

QByteArray digestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Fills the file system of folder until it refuses a byte more.
bool fill(const QString &path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1 << 20; ++i) {
        if (filler.write(block) != block.size() || !filler.flush()) {
            return true;
        }
    }
    return false;
}

// One refused write, as a full or read-only disk gives it: the save stops there (no banner
// for it, every value kept, no message), nothing stored changes; once writes work again,
// the next save records.
void refusedWrites(Station &station, int code, int trials, TrialTally &tally) {
    for (int trial = 0; trial < trials; ++trial) {
        QVERIFY(station.save());
        const QStringList before = station.washes();
        station.failWrites(code);
        ++tally.faults;
        if (station.save()) {
            ++tally.losses; // told recorded while nothing could be written
        }
        QCOMPARE(station.form->error(), QString());
        // The plate stays typed; the banner, if still up, names the last wash recorded.
        QVERIFY(station.form->bannerPlate() != station.form->plate());
        station.failWrites(0);
        const QStringList after = station.washes();
        if (after != before) {
            ++tally.corruptions;
        }
        QCOMPARE(after, before);
        QCOMPARE(station.integrity(), QStringLiteral("ok"));
        QVERIFY(station.save());
        QCOMPARE(station.form->error(), QString());
        QCOMPARE(station.washes().size(), before.size() + 1);
    }
}

} // namespace

class TestDiskFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Writes refused while running (the seam stands in for a disk that became read-only, which
    // root cannot otherwise get under an open file); a start-up on a file system mounted
    // read-only refuses with the file named, and leaves the file as it was.
    void readOnlyDisk() {
        TrialTally tally;
        tally.scenario = QStringLiteral("disque en lecture seule");
        tally.trials = trialCount(3, 30);
        QTemporaryDir home;
        Station station(home.filePath(QStringLiteral("com.norvy.app")));
        station.open();
        refusedWrites(station, SQLITE_READONLY, tally.trials, tally);
        if (QTest::currentTestFailed()) {
            return;
        }
        QString startup = QStringLiteral("read-only mount: not permitted here");
        SmallFileSystem disk(QStringLiteral("4m"));
        if (disk.mounted) {
            const QString folder = disk.path(QStringLiteral("com.norvy.app"));
            {
                Station first(folder);
                first.open();
                QVERIFY(first.save());
                QVERIFY(first.save());
            }
            const QString file = QDir(folder).filePath(QStringLiteral("norvy.db"));
            const QByteArray digest = digestOf(file);
            QVERIFY(disk.remount(QStringLiteral("ro")));
            ++tally.faults;
            AppContext context(folder);
            Startup start(context);
            const QString failure = start.start();
            QVERIFY2(!failure.isEmpty(), "started on a database it cannot write");
            QVERIFY2(failure.contains(file), qPrintable(failure));
            QVERIFY(start.window() == nullptr);
            QVERIFY(disk.remount(QStringLiteral("rw")));
            if (digestOf(file) != digest) {
                ++tally.corruptions;
            }
            QCOMPARE(digestOf(file), digest);
            startup = QStringLiteral("read-only mount: start-up refused (%1)").arg(failure);
        }
        tally.figures = startup;
        printTally(tally);
        QVERIFY(tally.clean());
    }

    // No room left: on a small file system filled up when this machine allows mounting one,
    // and through the seam in any case.
    void diskFull() {
        TrialTally tally;
        tally.scenario = QStringLiteral("disque plein");
        tally.trials = trialCount(3, 30);
        QTemporaryDir home;
        Station injected(home.filePath(QStringLiteral("com.norvy.app")));
        injected.open();
        refusedWrites(injected, SQLITE_FULL, tally.trials, tally);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Room for the write-ahead log at its largest (about 4 MiB before it is copied back):
        // a smaller disk fills with the log itself, not with the filler.
        SmallFileSystem disk(QStringLiteral("16m"));
        if (!disk.mounted) {
            tally.figures = QStringLiteral("small file system: not permitted here, seam only");
            printTally(tally);
            QVERIFY(tally.clean());
            QSKIP("mounting a small file system is not permitted here; the seam was tried");
        }
        Station station(disk.path(QStringLiteral("com.norvy.app")));
        station.open();
        int fullRounds = 0;
        int refusedSaves = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            QVERIFY(station.save());
            const QString filler = disk.path(QStringLiteral("filler"));
            QVERIFY(fill(filler));
            ++tally.faults;
            // Pages already in the log may take a few more washes; then the disk says no.
            QStringList told = station.washes();
            bool refused = false;
            for (int i = 0; i < 200 && !refused; ++i) {
                if (station.save()) {
                    told = station.washes();
                } else {
                    refused = true;
                }
            }
            QVERIFY2(refused, "a full disk never refused a wash");
            ++refusedSaves;
            QCOMPARE(station.form->error(), QString());
            const QStringList after = station.washes();
            if (after != told) {
                ++tally.corruptions;
            }
            QCOMPARE(after, told);
            QCOMPARE(station.integrity(), QStringLiteral("ok"));
            QVERIFY(QFile::remove(filler));
            QVERIFY(station.save());
            QCOMPARE(station.form->error(), QString());
            ++fullRounds;
        }
        // What the user was told is recorded is there after a restart.
        const QStringList told = station.washes();
        station.close();
        Station again(disk.path(QStringLiteral("com.norvy.app")));
        again.open();
        if (again.washes() != told) {
            ++tally.losses;
        }
        QCOMPARE(again.washes(), told);
        QCOMPARE(again.integrity(), QStringLiteral("ok"));
        tally.figures = QStringLiteral("small file system: %1 rounds filled, %2 saves refused, "
                                       "%3 washes kept")
                            .arg(fullRounds)
                            .arg(refusedSaves)
                            .arg(told.size());
        printTally(tally);
        QVERIFY(tally.clean());
    }

    // The configuration folder removed under the open database: a save can no longer be
    // kept, so it must not say it was; the next start-up begins on a fresh file.
    void folderDeleted() {
        TrialTally tally;
        tally.scenario = QStringLiteral("dossier supprimé");
        tally.trials = trialCount(3, 20);
        int refused = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            QTemporaryDir home;
            const QString folder = home.filePath(QStringLiteral("com.norvy.app"));
            Station station(folder);
            station.open();
            QVERIFY(station.save());
            QVERIFY(QDir(folder).removeRecursively());
            ++tally.faults;
            const bool told = station.save();
            refused += told ? 0 : 1;
            if (!told) {
                QCOMPARE(station.form->error(), QString());
            }
            station.close();

            Station next(folder);
            next.open();
            const bool kept = next.washes().size() == 1;
            if (told && !kept) {
                ++tally.losses; // said recorded, gone at the next start
            }
            QCOMPARE(next.integrity(), QStringLiteral("ok"));
            QVERIFY(next.save()); // the fresh file records
        }
        tally.figures =
            QStringLiteral("saves refused after the removal %1/%2").arg(refused).arg(tally.trials);
        printTally(tally);
        QVERIFY2(tally.clean(), "a wash said recorded is gone after the restart");
        QCOMPARE(refused, tally.trials);
    }
};

QTEST_MAIN(TestDiskFaults)
#include "tst_disk_faults.moc"
