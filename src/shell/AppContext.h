#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace norvy {

class ActivitySync;
class BackgroundWork;
class Formatter;
class JournalUpkeep;
class LiveChannel;
class RunStore;
class CloudApi;
class OnboardingDraft;
class OwnerAccount;
class Connectivity;
class Router;
class LocalDb;
class Session;
class PushRetry;
class StationAccess;
class WashRefresh;

// What differs between a run of the program and a test: the configuration folder, the
// cloud base URL and the clock. The program builds one; every test builds its own.
class AppContext {
public:
    explicit AppContext(const QString &configFolder);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // <per-user configuration folder>/com.norvy.app: $XDG_CONFIG_HOME or ~/.config on
    // Linux, the roaming application-data folder on Windows.
    static QString systemConfigFolder();

    // The context of the running program, for the screen models and singletons that QML
    // creates; cleared when that context dies.
    static AppContext *program();
    static void setProgram(AppContext *context);

    QString configFolder() const { return m_configFolder; }

    // The configured cloud base URL as built (may be empty); see CloudApi for the one used.
    QString configuredApiBaseUrl() const { return m_configuredApiBaseUrl; }
    void setConfiguredApiBaseUrl(const QString &url);

    // The program's one cloud client, on its one network access manager.
    CloudApi &cloudApi() { return *m_cloudApi; }
    ActivitySync &activitySync() { return *m_sync; }
    OnboardingDraft &onboardingDraft() { return *m_draft; }
    OwnerAccount &ownerAccount() { return *m_ownerAccount; }
    // The background refresh of the catalogue and of the washes other computers pushed.
    WashRefresh &washRefresh() { return *m_washRefresh; }
    // The cloud's hints, on which the refresh runs at once.
    LiveChannel &liveChannel() { return *m_liveChannel; }
    // Whether the cloud refused this station's code or token.
    StationAccess &stationAccess() { return *m_stationAccess; }
    // Pushes again, with a growing wait, after one failed.
    PushRetry &pushRetry() { return *m_pushRetry; }
    Formatter &formatter() { return *m_formatter; }
    // Work started and not awaited; drained before the rest of the context is destroyed.
    BackgroundWork &background() { return *m_background; }
    // Requests end after this long without a byte transferred (tests shorten it).
    void setCloudInactivityTimeout(int milliseconds);

    QDateTime now() const { return m_clock(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The handle itself; usable once getLocalDb() has succeeded.
    LocalDb &localDb() { return *m_db; }
    Session &session() { return *m_session; }
    Connectivity &connectivity() { return *m_connectivity; }
    Router &router() { return *m_router; }
    JournalUpkeep &journalUpkeep() { return *m_upkeep; }

private:
    QString m_configFolder;
    QString m_configuredApiBaseUrl;
    std::function<QDateTime()> m_clock;
    int m_cloudInactivityTimeoutMs;
    std::unique_ptr<BackgroundWork> m_background;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<CloudApi> m_cloudApi;
    std::unique_ptr<LocalDb> m_db;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ActivitySync> m_sync;
    std::unique_ptr<RunStore> m_runStore;
    std::unique_ptr<OnboardingDraft> m_draft;
    std::unique_ptr<Formatter> m_formatter;
    std::unique_ptr<OwnerAccount> m_ownerAccount;
    std::unique_ptr<StationAccess> m_stationAccess;
    std::unique_ptr<WashRefresh> m_washRefresh;
    std::unique_ptr<LiveChannel> m_liveChannel;
    std::unique_ptr<PushRetry> m_pushRetry;
    std::unique_ptr<JournalUpkeep> m_upkeep;
};

// The one database handle, opened and migrated on first use. Every call shares the first
// call's outcome, a failure included.
QCoro::Task<LocalDb *> getLocalDb(AppContext &context);

} // namespace norvy
