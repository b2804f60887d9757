/*
 * Builds the program's long-lived services, links them together and takes them down in order.
 * Services receive references to those built before them, so the order in the constructor follows
 * their dependencies, and the context owns them through unique pointers. Code with no context at
 * hand reaches the one registered with setProgram(). Shutdown first cuts the cloud waits, then
 * lets the background work finish while the services it uses still exist.
 */
#include "AppContext.h"

#include "ActivitySync.h"
#include "BackgroundWork.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "Formatter.h"
#include "JournalUpkeep.h"
#include "LiveChannel.h"
#include "LocalDb.h"
#include "OnboardingDraft.h"
#include "OwnerAccount.h"
#include "PushRetry.h"
#include "Router.h"
#include "Session.h"
#include "StationAccess.h"
#include "WashRefresh.h"
#include "norvy_build_config.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QStandardPaths>

namespace norvy {

namespace {
const QString kAppIdentifier = QStringLiteral("com.norvy.app");
AppContext *g_program = nullptr;
// Database work left after the cloud waits are cut is short; this only bounds a fault.
constexpr int kDrainTimeoutMs = 30000;
} // namespace

AppContext *AppContext::program() {
    return g_program;
}

void AppContext::setProgram(AppContext *context) {
    g_program = context;
}

AppContext::AppContext(const QString &configFolder)
    : m_configFolder(configFolder)
    , m_configuredApiBaseUrl(QStringLiteral(NORVY_API_BASE_URL))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_cloudInactivityTimeoutMs(CloudApi::kDefaultInactivityTimeoutMs)
    , m_background(std::make_unique<BackgroundWork>())
    , m_db(std::make_unique<LocalDb>(configFolder)) {
    // Registered before getLocalDb() can load the database at this same address, so the migrations
    // are known by then.
    m_db->registerMigrations(LocalDb::kAddress, norvyMigrations());
    m_session = std::make_unique<Session>(*m_db);
    m_connectivity = std::make_unique<Connectivity>(true);
    m_router = std::make_unique<Router>(*m_session, *m_connectivity, *m_db, *m_background);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_cloudApi = std::make_unique<CloudApi>(*m_network, m_configuredApiBaseUrl,
                                            QStringLiteral(NORVY_DEFAULT_API_BASE_URL));
    m_cloudApi->setInactivityTimeout(m_cloudInactivityTimeoutMs);
    m_sync = std::make_unique<ActivitySync>(*m_db, *m_cloudApi, *m_session, *m_connectivity,
                                            *m_background, [this] { return now(); });
    m_runStore = std::make_unique<RunStore>();
    m_draft = std::make_unique<OnboardingDraft>(*m_runStore);
    m_formatter = std::make_unique<Formatter>([this] { return now(); });
    m_ownerAccount = std::make_unique<OwnerAccount>(*m_db, *m_session, *m_connectivity, *m_sync,
                                                    *m_draft, *m_cloudApi);
    m_stationAccess = std::make_unique<StationAccess>(*m_db);
    // Set once m_stationAccess exists, since the callback uses it. Storing the refusal is handed
    // to the background work, so the drain in the destructor covers it too.
    m_sync->setPlaceTokenRefused([this] {
        BackgroundWork::Action refuse = [this] { return m_stationAccess->setRefused(true); };
        m_background->start(std::move(refuse), "station refused");
    });
    m_washRefresh =
        std::make_unique<WashRefresh>(*m_db, *m_session, *m_connectivity, *m_sync, *m_cloudApi,
                                      *m_stationAccess, *m_background, [this] { return now(); });
    m_liveChannel = std::make_unique<LiveChannel>(*m_session, *m_connectivity, *m_cloudApi);
    // The refresh is built before the channel, so the two can only be linked here.
    m_washRefresh->follow(*m_liveChannel);
    m_pushRetry = std::make_unique<PushRetry>(*m_connectivity, *m_session, *m_sync);
    m_upkeep = std::make_unique<JournalUpkeep>(*m_db);
}

AppContext::~AppContext() {
    // Only the registered context clears the pointer; destroying another one leaves program() as
    // it was.
    if (g_program == this) {
        g_program = nullptr;
    }
    // Nothing started here may resume into what follows' destruction: waits on the cloud end
    // at once, database requests finish, and every started task runs to its end first.
    m_cloudApi->close();
    m_liveChannel.reset();
    // Has to happen in the destructor's body, where the members are still alive: tasks that resume
    // during the drain may use the database, the session or the sync through references. The limit
    // is 30 seconds.
    m_background->drain(kDrainTimeoutMs);
}

void AppContext::setConfiguredApiBaseUrl(const QString &url) {
    m_configuredApiBaseUrl = url;
    m_cloudApi->setConfiguredBaseUrl(url);
}

void AppContext::setCloudInactivityTimeout(int milliseconds) {
    m_cloudInactivityTimeoutMs = milliseconds;
    m_cloudApi->setInactivityTimeout(milliseconds);
}

QString AppContext::systemConfigFolder() {
#ifdef Q_OS_WIN
    // APPDATA points to the roaming folder, while Qt's generic location on Windows is the local
    // one. Changing which comes first would make the program look for its data in another folder.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    return QDir(base).filePath(kAppIdentifier);
}

// Waits for the load on each call before giving out the pointer. The context keeps ownership, so
// the caller must not delete it or use it after the context is gone. If the load throws, the
// exception reaches the caller and no pointer is returned.
QCoro::Task<LocalDb *> getLocalDb(AppContext &context) {
    co_await context.localDb().load(LocalDb::kAddress);
    co_return &context.localDb();
}

} // namespace norvy
