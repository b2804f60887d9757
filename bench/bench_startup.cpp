// Cold start beside a bare Qt Quick window, side by side, each in a process of its own: from
// the process's start to the first frame of its window. The program opens a journal of
// 1,000,000 washes written by an older build (its figures' indexes missing), a copy of it
// for every start.
//
//   build/bench/bench/bench_startup [washes]

#include "AppContext.h"
#include "BenchJournal.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "Startup.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Plays two roles with one executable: started with a kind and a folder it is a child that shows
// one window, and otherwise it is the parent that prepares the journal and times those children.
// The parent passes kind and folder as arguments and gets its answer through the child's standard
// output, where the word "frame" stops the clock. The journal must be filled, stripped and
// checkpointed before the first start copies it. Bare and full starts then alternate, and their
// medians are compared.
Q_IMPORT_QML_PLUGIN(NorvyPlugin)

using namespace norvy;

namespace {

// The child's side: show the window, say "frame" at its first frame.
int showWindow(int argc, char **argv, const QString &kind, const QString &folder) {
    QGuiApplication app(argc, argv);
    // Declared before startup, which is built on it, so that on a return startup is destroyed
    // first.
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Startup> startup;
    // Made for both kinds, so its cost falls on both sides; it must outlive exec(), as it owns the
    // window it loads.
    QQmlApplicationEngine bare;
    QQuickWindow *window = nullptr;
    if (kind == QLatin1String("norvy")) {
        context = std::make_unique<AppContext>(folder);
        startup = std::make_unique<Startup>(*context);
        const QString failure = startup->start();
        if (!failure.isEmpty()) {
            std::printf("failed: %s\n", qPrintable(failure));
            return 2;
        }
        window = startup->window();
    } else {
        bare.loadData("import QtQuick\nWindow { width: 960; height: 680; visible: true; "
                      "title: \"Norvy\" }");
        window = qobject_cast<QQuickWindow *>(bare.rootObjects().value(0));
    }
    if (!window) {
        std::printf("failed: no window\n");
        return 2;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        std::printf("frame\n");
        // Needed because _Exit() does not flush stdio, and output to a pipe stays buffered:
        // without it the parent would never see the word.
        std::fflush(stdout);
        std::_Exit(0); // the parent measured; nothing after the first frame counts
    });
    return QGuiApplication::exec();
}

double startOnce(const QString &kind, const QString &folder) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    // Started before the child is, so creating the process counts too.
    timer.start();
    // The folder is passed even when empty, which keeps argc at 3 and so selects the child's role.
    child.start(QCoreApplication::applicationFilePath(), {kind, folder});
    QByteArray out;
    // Output may come in pieces, so it is gathered until the word is whole. The wait also ends
    // when the child exits or stays silent for 120 s.
    while (!out.contains("frame") && child.waitForReadyRead(120000)) {
        out += child.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    child.kill();
    child.waitForFinished();
    if (!out.contains("frame")) {
        std::fprintf(stderr, "bench_startup: %s did not show its window: %s %s\n", qPrintable(kind),
                     out.constData(), child.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

// Takes a copy, so sorting leaves the caller's runs in order. The list must not be empty; five
// values give index 2, the true middle.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    // Decided before any application object exists, because the child creates its own
    // QGuiApplication.
    if (argc == 3) {
        return showWindow(argc, argv, QString::fromLocal8Bit(argv[1]),
                          QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    {
        // The block ends this context's life before any start copies its files.
        AppContext context(older);
        LocalDb &db = *[&] {
            LocalDb *opened = nullptr;
            QCoro::waitFor([&]() -> QCoro::Task<void> { opened = co_await getLocalDb(context); }());
            return opened;
        }();
        bench::fillJournal(db, washes);
        // What an older build left: the journal without the indexes this one reads figures by.
        auto drop = [](SqlConnection &c) {
            dropJournalReadStructures(c);
            // Moves the write-ahead log into the main file and cuts the log to zero length, so the
            // copied main file carries the dropped indexes too.
            c.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        };
        QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(drop)); }());
    }
    std::printf("journal of an older build: %d washes, built in %.1f s\n", washes,
                fillTimer.elapsed() / 1000.0);

    constexpr int kRuns = 5;
    std::vector<double> bare;
    std::vector<double> norvy;
    for (int run = 0; run < kRuns; ++run) {
        const QString folder = dir.filePath(QStringLiteral("start-%1").arg(run));
        QDir().mkpath(folder);
        for (const QString name : {"norvy.db", "norvy.db-wal"}) {
            QFile::copy(QDir(older).filePath(name), QDir(folder).filePath(name));
        }
        // The kinds take turns, so a slow spell of the machine touches both.
        bare.push_back(startOnce(QStringLiteral("bare"), QString()));
        norvy.push_back(startOnce(QStringLiteral("norvy"), folder));
        QDir(folder).removeRecursively();
    }
    const double b = median(bare);
    const double n = median(norvy);
    std::printf("cold start to the first frame, median of %d: bare Qt Quick window %.0f ms; "
                "Norvy on that journal %.0f ms; Norvy / bare = %.2f (target <= 1.5)\n",
                kRuns, b, n, n / b);
    return 0;
}
