/*
 * Takes the program from its first line to the event loop: it opens the database, loads the
 * interface, queues the first navigation and leaves remaining journal work to the background. The
 * steps report failure as text, empty for success, and start() stops at the first failure, which
 * runNorvy prints before returning 1.
 */
#include "Startup.h"

#include "AppContext.h"
#include "BackgroundWork.h"
#include "Connectivity.h"
#include "FontSetup.h"
#include "JournalUpkeep.h"
#include "LocalDb.h"
#include "Router.h"
#include "ToolkitTexts.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

#include <cstdio>

namespace norvy {

Startup::Startup(AppContext &context)
    : m_context(context) {}

// Defined here because the header only declares QQmlApplicationEngine, and unique_ptr needs the
// complete type to delete it.
Startup::~Startup() = default;

QString Startup::openDatabase() {
    QString failure;
    bool done = false;
    // The coroutine reads its captures through this lambda object, so the lambda is a named local
    // that lives until the wait is over.
    auto open = [&]() -> QCoro::Task<void> {
        try {
            co_await getLocalDb(m_context);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        done = true;
    };
    // Runs a local event loop until the task ends, which makes the asynchronous opening a blocking
    // step. If the wait ends early, done is still false and the check below reports it.
    QCoro::waitFor(open());
    if (!done && failure.isEmpty()) {
        failure = QStringLiteral("the local database did not finish opening");
    }
    return failure;
}

QString Startup::openWindow() {
    // Has to come before the load, since QML may create a ScreenModel, whose constructor
    // dereferences the program's context.
    AppContext::setProgram(&m_context);
    applyInterfaceFonts();
    installToolkitTexts();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QStringList warnings;
    m_engine->setOutputWarningsToStandardError(false);
    // Collects the load's warnings for the failure text. The lambda refers to a local list, so the
    // connection has to be cut before this method returns.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(),
                     [&warnings](const QList<QQmlError> &errors) {
                         for (const QQmlError &error : errors) {
                             warnings.append(error.toString());
                         }
                     });
    m_engine->load(QUrl(QStringLiteral("qrc:/Norvy/Main.qml")));
    const auto roots = m_engine->rootObjects();
    // The engine owns the root objects, so m_window is only a borrowed pointer; it is null if the
    // first root is not a window.
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    // Later warnings are a screen's business, not a start-up failure.
    m_engine->setOutputWarningsToStandardError(true);
    QObject::disconnect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), nullptr);
    if (!m_window) {
        return QStringLiteral("the window could not be created: %1")
            .arg(warnings.isEmpty() ? QStringLiteral("no window in the interface")
                                    : warnings.join(QStringLiteral("; ")));
    }
    m_window->setIcon(QIcon(QStringLiteral(":/Norvy/shell/resources/norvy-logo-icon.svg")));
    // push() only queues the navigation, which starts once the event loop runs.
    m_context.router().push(QStringLiteral("/"));
    return {};
}

QString Startup::start() {
    const QString databaseFailure = openDatabase();
    if (!databaseFailure.isEmpty()) {
        return databaseFailure;
    }
    // A long journal of an older build gets its indexes once the window is there, which
    // says so meanwhile.
    JournalUpkeep &upkeep = m_context.journalUpkeep();
    const bool upkeepLeft = upkeep.takeOpening();
    const QString windowFailure = openWindow();
    if (windowFailure.isEmpty() && upkeepLeft) {
        // After the first frame (or a second, where none comes): a build started at once
        // takes a core from the window's first drawing.
        AppContext &context = m_context;
        // Both triggers below hold copies of the lambda and share this flag: the first call reads
        // false and starts the build, the second reads true and returns.
        auto begin = std::make_shared<bool>(false);
        auto build = [&context, &upkeep, begin] {
            if (std::exchange(*begin, true)) {
                return;
            }
            BackgroundWork::Action run = [&upkeep] { return upkeep.run(); };
            context.background().start(std::move(run), "journal indexes");
        };
        // frameSwapped may come from the render thread; with upkeep as the receiver, build runs in
        // upkeep's thread, as the timer's call does, so the flag needs no lock.
        QObject::connect(m_window, &QQuickWindow::frameSwapped, &upkeep, build,
                         Qt::SingleShotConnection);
        QTimer::singleShot(1000, &upkeep, build);
    }
    return windowFailure;
}

int runNorvy(int argc, char **argv) {
    QGuiApplication::setApplicationName(QStringLiteral("Norvy"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("norvy.app"));
    // The installed launcher's name: Wayland's app id, so the taskbar shows the launcher's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.norvy.app"));
    QGuiApplication app(argc, argv);

    // Locals are destroyed in reverse order, so the engine inside startup goes before the context
    // its screens use, and the application goes last.
    AppContext context(AppContext::systemConfigFolder());
    SystemNetworkState networkState(context.connectivity());
    Startup startup(context);
    const QString failure = startup.start();
    if (!failure.isEmpty()) {
        // simplified() turns line breaks inside the cause into spaces, so the message stays on one
        // line.
        const QString line = QStringLiteral("norvy: cannot start: %1").arg(failure).simplified();
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 1;
    }
    return QGuiApplication::exec();
}

} // namespace norvy
