#include "AppContext.h"
#include "OnboardingDraft.h"
#include "RouteTable.h"
#include "Router.h"
#include "Session.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace norvy;
using norvy::test::await;

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !message.contains(QStringLiteral("XDG_RUNTIME_DIR")) &&
        !message.contains(QStringLiteral("GL context"))) {
        g_warnings << message;
    }
    g_previous(type, context, message);
}
} // namespace

// Loads every screen of the route table, and the theme page, into the real window offscreen;
// any QML warning or load error fails.
class TestSmoke : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<Startup> m_startup;

    QQuickItem *loader() {
        return m_startup->window()->findChild<QQuickItem *>(QStringLiteral("screen"));
    }

private Q_SLOTS:
    void initTestCase() {
        g_previous = qInstallMessageHandler(collect);
        m_context = std::make_unique<AppContext>(m_dir.filePath(QStringLiteral("com.norvy.app")));
        // Offline on every machine: the build's cloud address may be served on this one (a
        // reference cloud left running by scripts/run), and its refusal of the made-up tokens
        // below would be logged as a warning. Nothing listens on port 1 of the loopback.
        m_context->setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        m_startup = std::make_unique<Startup>(*m_context);
        QCOMPARE(m_startup->start(), QString());
        QVERIFY(loader());
    }
    void cleanupTestCase() {
        m_startup.reset();
        qInstallMessageHandler(g_previous);
    }

    void everyScreenLoads_data() {
        QTest::addColumn<QString>("path");
        for (const Route &route : routeTable()) {
            QString path = route.pattern;
            path.replace(QStringLiteral(":index"), QStringLiteral("1"));
            QTest::newRow(qPrintable(path)) << path;
        }
        QTest::newRow("theme page") << QStringLiteral("theme");
    }
    void everyScreenLoads() {
        QFETCH(QString, path);
        g_warnings.clear();
        Session &session = m_context->session();
        // A session that lets the route through the guard.
        const bool employee = path.startsWith(QStringLiteral("/employee"));
        await(session.setMode(employee ? Session::Employee : Session::Owner));
        await(session.setTokens(QStringLiteral("owner"), QStringLiteral("place")));
        await(session.setOnboardingComplete(true));
        await(session.setCompanyId(QStringLiteral("company")));
        m_context->onboardingDraft().ensureSlots(1); // the recap has something to show
        if (path == QStringLiteral("theme")) {
            loader()->setProperty("source", QUrl(QStringLiteral("qrc:/Norvy/ThemeSample.qml")));
        } else {
            await(m_context->router().navigate(path, true));
            QCOMPARE(m_context->router().currentPath(), path == QStringLiteral("/employee/stats")
                                                            ? QStringLiteral("/employee/home")
                                                            : path);
        }
        QTest::qWait(150);
        QCOMPARE(loader()->property("status").toInt(), 1); // Loader.Ready
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
