// Renders screens offscreen to PNG files, for anyone to look at.
//   norvy-screenshots [--seed FILE.sql] [--width W] [--height H] [--out DIR] ROUTE…
// A route "theme" shows the theme sample page. The database is a fresh temporary norvy.db
// with the seed applied; the clock is the real one.

#include "AppContext.h"
#include "LocalDb.h"
#include "Router.h"
#include "Session.h"
#include "Startup.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and the QML
// module is not found.
Q_IMPORT_QML_PLUGIN(NorvyPlugin)

using namespace norvy;

namespace {
// Waits a fixed time with the event loop running, so loading, bindings and timers move on. No
// condition is checked.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each run of other characters becomes one underscore and a leading one is dropped: "/owner/home"
// at 960 gives "owner_home-960.png", and "/" leaves nothing, so it gives "root-960.png". Routes
// that differ only in punctuation, such as "/a-b" and "/a/b", share a name.
QString fileNameFor(const QString &route, int width) {
    QString name = route;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    name = name.mid(name.startsWith(QLatin1Char('_')) ? 1 : 0);
    return (name.isEmpty() ? QStringLiteral("root") : name) + QStringLiteral("-%1.png").arg(width);
}
} // namespace

int main(int argc, char **argv) {
    // Must come before the application object, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("SQL applied to norvy.db first."),
                                  QStringLiteral("file"));
    const QCommandLineOption width(QStringLiteral("width"),
                                   QStringLiteral("Another window width to render at."),
                                   QStringLiteral("px"));
    const QCommandLineOption height(QStringLiteral("height"),
                                    QStringLiteral("Window height (680 unless given)."),
                                    QStringLiteral("px"), QStringLiteral("680"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder."),
                                 QStringLiteral("dir"), QStringLiteral("screenshots"));
    parser.addOptions({seed, width, height, out});
    parser.addPositionalArgument(QStringLiteral("route"),
                                 QStringLiteral("Routes to render, e.g. /welcome"));
    parser.process(app);

    // Declared before the context so that it is destroyed after it, while the database inside is
    // no longer in use.
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    Startup startup(context);
    const QString failure = startup.start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "norvy-screenshots: %s\n", qPrintable(failure));
        return 1;
    }
    if (parser.isSet(seed)) {
        QFile file(parser.value(seed));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "norvy-screenshots: cannot read %s\n",
                         qPrintable(file.fileName()));
            return 1;
        }
        const QString sql = QString::fromUtf8(file.readAll());
        QString seedFailure;
        // Exceptions are caught inside the coroutine and carried out as text, because waitFor on
        // its own would not hand them on.
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                auto work = [sql](SqlConnection &c) { c.executeScript(sql); };
                co_await context.localDb().onWorker(std::move(work));
                // Runs after the script so that the session is loaded with the seeded rows in
                // place.
                co_await context.session().hydrate();
            } catch (const std::exception &error) {
                seedFailure = QString::fromUtf8(error.what());
            }
        }());
        if (!seedFailure.isEmpty()) {
            std::fprintf(stderr, "norvy-screenshots: the seed failed: %s\n",
                         qPrintable(seedFailure));
            return 1;
        }
    }
    QDir().mkpath(parser.value(out));
    // 960 is rendered in every run and --width adds to it: --width 600 gives two images per route,
    // one at 960 and one at 600.
    QList<int> widths{960};
    if (parser.isSet(width)) {
        widths << parser.value(width).toInt();
    }
    QQuickWindow *window = startup.window();
    settle(300);
    for (const QString &route : parser.positionalArguments()) {
        for (int w : widths) {
            window->resize(w, parser.value(height).toInt());
            auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screen"));
            if (!loader) {
                std::fprintf(stderr, "norvy-screenshots: no screen loader in the window\n");
                return 1;
            }
            if (route == QStringLiteral("theme")) {
                loader->setProperty("source", QUrl(QStringLiteral("qrc:/Norvy/ThemeSample.qml")));
            } else {
                // Emptying the source first forces a reload, since setting a loader to the URL it
                // already has does nothing, as on the second width of the same route. Writing the
                // property from C++ also removes a QML binding on it, so the router's URL has to
                // be set by hand after navigating.
                loader->setProperty("source", QUrl());
                QCoro::waitFor(context.router().navigate(route, true));

                loader->setProperty("source", context.router().currentScreenUrl());
            }
            // Gives the screen time to load its data and finish its transitions before the window
            // is grabbed.
            settle(1500);
            const QString path = QDir(parser.value(out)).filePath(fileNameFor(route, w));
            window->grabWindow().save(path);
            // The location in brackets is the router's own, so it shows where the navigation
            // ended. "theme" bypasses the router and prints the location left from before.
            std::printf("%s → %s (%s)\n", qPrintable(route), qPrintable(path),
                        qPrintable(context.router().currentLocation()));
        }
    }
    return 0;
}
