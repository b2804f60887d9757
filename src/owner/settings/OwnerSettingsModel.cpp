/*
 * Holds the values of the owner's settings screen and runs its actions: load, logout, full reset
 * and catalogue reload. Loading shows the cached company name first, then the local places, sync
 * state and wash count, and last the company name from the cloud if there is a token and a
 * network. Logout, reset and reload refuse to start while the screen is busy and hold it busy
 * themselves; loading has a flag of its own. Since the screen can go away while a coroutine waits,
 * a ScreenGuard tells it on resuming whether the screen still exists. A successful reload ends by
 * loading the values again.
 */
#include "OwnerSettingsModel.h"

#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "Formatting.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {
const QString kDash = QStringLiteral("—");

// Missing and blank both become "no value", so that companyNameText can tell a name not yet known
// from one it can show.
std::optional<QString> nonBlank(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}
} // namespace

QString placeCountText(qsizetype count) {
    if (count <= 0) {
        return catalogueText("noData");
    }
    return QString::number(count) + QLatin1Char(' ') +
           catalogueText(count == 1 ? "settingsPlaceSingular" : "settingsPlacePlural");
}

// Blank names are left out before joining, so no separator stands alone: " Centre ", "" and "Port"
// give "Centre · Port".
QString placeNamesLine(const QList<Place> &places) {
    QStringList names;
    for (const Place &place : places) {
        const QString name = place.name.trimmed();
        if (!name.isEmpty()) {
            names << name;
        }
    }
    return names.join(QStringLiteral(" · "));
}

// A label that is neither pending nor failed reads as synced. A failure shows its stored message,
// or the generic text when there is none.
QString syncStatusText(const QString &syncLabelKey, const QString &lastError) {
    if (syncLabelKey == Connectivity::Pending) {
        return catalogueText("syncPending");
    }
    if (syncLabelKey == Connectivity::Failed) {
        return lastError.isEmpty() ? catalogueText("syncError") : lastError;
    }
    return catalogueText("syncSynced");
}

QString nameOrDash(const QString &name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? kDash : trimmed;
}

// The ellipsis stands only while nothing is known: a name already held stays visible during a
// later load, and once loading ends without one the dash appears.
QString companyNameText(bool loading, const std::optional<QString> &name) {
    if (loading && !name) {
        return QStringLiteral("…");
    }
    return nameOrDash(name.value_or(QString()));
}

// Dereferences the program's context, so that must exist before a model is made this way.
OwnerSettingsModel::OwnerSettingsModel(QObject *parent)
    : OwnerSettingsModel(*AppContext::program(), parent) {}

OwnerSettingsModel::OwnerSettingsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    // Followed live; the values read at load are not read again when the network returns.
    connect(&context.connectivity(), &Connectivity::onlineChanged, this,
            &OwnerSettingsModel::offlineChanged);
    connect(&context.connectivity(), &Connectivity::syncStateChanged, this,
            &OwnerSettingsModel::syncStatusChanged);
    connect(&context.session(), &Session::ownerNameChanged, this,
            &OwnerSettingsModel::ownerNameChanged);
    // canReload depends on the network, the access token and the busy state; each of the three
    // must announce it, or a control bound to it would keep an old state.
    connect(&context.connectivity(), &Connectivity::onlineChanged, this,
            &OwnerSettingsModel::canReloadChanged);
    connect(&context.session(), &Session::accessTokenChanged, this,
            &OwnerSettingsModel::canReloadChanged);
    connect(this, &ScreenModel::busyChanged, this, &OwnerSettingsModel::canReloadChanged);
    connect(&m_history, &HistoryProgress::textChanged, this, &OwnerSettingsModel::reloadChanged);
}

bool OwnerSettingsModel::canReload() const {
    return !busy() && context().connectivity().online() && context().session().hasAccessToken();
}

// Both messages are set together, so a new outcome replaces the previous one whichever it was; two
// empty texts clear them.
void OwnerSettingsModel::setReloadOutcome(const QString &success, const QString &error) {
    m_reloadSuccess = success;
    m_reloadError = error;
    Q_EMIT reloadChanged();
}

bool OwnerSettingsModel::offline() const {
    return !context().connectivity().online();
}

QString OwnerSettingsModel::ownerName() const {
    return nameOrDash(context().session().ownerName());
}

QString OwnerSettingsModel::washCount() const {
    return formatNumberFr(double(m_washes));
}

// Taken from Connectivity at each call, not from the values stored by loadNow, so it follows
// syncStateChanged without a new load.
QString OwnerSettingsModel::syncStatus() const {
    const Connectivity &connectivity = context().connectivity();
    return syncStatusText(connectivity.syncLabelKey(), connectivity.lastSyncError());
}

QString OwnerSettingsModel::lastSync() const {
    return formatSyncMoment(m_lastSyncAt);
}

void OwnerSettingsModel::setLoading(bool loading) {
    if (loading != m_loading) {
        m_loading = loading;
        Q_EMIT valuesChanged();
    }
}

QCoro::Task<void> OwnerSettingsModel::loadNow() {
    ScreenGuard screen(this);
    // The context and the database are held as references from the start, so later steps can use
    // them without going through this object.
    AppContext &context = screen.context();
    LocalDb &db = context.localDb();
    setLoading(true);
    try {
        const std::optional<QString> cache = co_await getSetting(db, SettingKey::CompanyNameCache);
        if (!screen) {
            co_return;
        }
        // Announced at once, so the last known name shows while the slower reads are still
        // running.
        m_companyName = nonBlank(cache);
        Q_EMIT valuesChanged();

        // Read side by side; each is awaited to its end, since they use the repositories.
        CatalogRepository catalog(db);
        ActivityJournal journal(db);
        // A QCoro task starts running when it is created, so these four reads are under way before
        // the first is awaited.
        QCoro::Task<QList<Place>> places = catalog.listPlaces();
        QCoro::Task<std::optional<QString>> syncAt = getSetting(db, SettingKey::LastSyncAt);
        QCoro::Task<std::optional<QString>> syncError = getSetting(db, SettingKey::LastSyncError);
        QCoro::Task<qint64> washes = journal.countActivities();
        bool failed = false;
        std::optional<QList<Place>> readPlaces;
        std::optional<std::optional<QString>> readAt; // outer: whether the read succeeded
        std::optional<std::optional<QString>> readError;
        std::optional<qint64> readWashes;
        // Each await has its own try: one failed read must not skip the others, which would leave
        // tasks running on repositories about to be destroyed.
        try {
            readPlaces = co_await places;
        } catch (const std::exception &) {
            failed = true;
        }
        try {
            readAt = co_await syncAt;
        } catch (const std::exception &) {
            failed = true;
        }
        try {
            readError = co_await syncError;
        } catch (const std::exception &) {
            failed = true;
        }
        try {
            readWashes = co_await washes;
        } catch (const std::exception &) {
            failed = true;
        }
        if (!screen) {
            co_return;
        }
        // A failed read keeps the value held before, so an error does not blank the screen.
        m_places = readPlaces.value_or(m_places);
        // The two levels of optional matter here: a failed read leaves the old moment, while a
        // successful one that finds nothing stored clears it to empty.
        if (readAt) {
            m_lastSyncAt = readAt->value_or(QString());
        }
        if (readError) {
            m_lastError = readError->value_or(QString()).trimmed();
        }
        m_washes = readWashes.value_or(m_washes);
        Q_EMIT valuesChanged();
        // A failed local read ends the load here, before the cloud is asked; what the other reads
        // gave has already been announced.
        if (failed) {
            setLoading(false);
            co_return;
        }

        const QString token = context.session().accessToken();
        if (!token.isEmpty() && context.connectivity().online()) {
            try {
                const BootstrapPayload payload = co_await context.cloudApi().bootstrap(token);
                const QString ownCompany = context.session().companyId();
                const CompanyRecord *company = nullptr;
                for (const CompanyRecord &candidate : payload.companies) {
                    // An empty company id in the session must match no record, not even one whose
                    // own id is empty.
                    if (!ownCompany.isEmpty() && candidate.id == ownCompany) {
                        company = &candidate;
                        break;
                    }
                }
                if (!company && !payload.companies.empty()) {
                    // Without a match the first company stands in. The pointer refers into
                    // payload, so it is used only within this block.
                    company = &payload.companies.front();
                }
                const QString name = company ? company->name.trimmed() : QString();
                // A blank name from the cloud replaces neither the shown name nor the cached one.
                if (!name.isEmpty()) {
                    if (screen) {
                        m_companyName = name;
                        Q_EMIT valuesChanged();
                    }
                    // Outside the screen test on purpose of order: the cache is written even if
                    // the screen has gone, and the next load starts from it.
                    co_await setSetting(db, SettingKey::CompanyNameCache, name);
                }
            } catch (const std::exception &) {
                // The cached name stays.
            }
        }

        // The error and the moment were read before the cloud call, which can take a while, so
        // both are read again after the badge is refreshed.
        co_await context.activitySync().refreshSyncBadge();
        const std::optional<QString> errorAgain =
            co_await getSetting(db, SettingKey::LastSyncError);
        const std::optional<QString> atAgain = co_await getSetting(db, SettingKey::LastSyncAt);
        if (!screen) {
            co_return;
        }
        m_lastError = errorAgain.value_or(QString()).trimmed();
        m_lastSyncAt = atAgain.value_or(QString());
        Q_EMIT valuesChanged();
    } catch (const std::exception &) {
        // Loading ends silently with what was read so far.
    }
    if (screen) {
        setLoading(false);
    }
}

void OwnerSettingsModel::load() {
    run(&OwnerSettingsModel::loadNow, "settings load");
}

// Ignored while an action runs; closing the dialog, in contrast, is possible at any time.
void OwnerSettingsModel::openLogout() {
    if (!busy()) {
        m_logoutOpen = true;
        Q_EMIT dialogsChanged();
    }
}

void OwnerSettingsModel::cancelLogout() {
    m_logoutOpen = false;
    Q_EMIT dialogsChanged();
}

void OwnerSettingsModel::openReset() {
    if (!busy()) {
        m_resetOpen = true;
        Q_EMIT dialogsChanged();
    }
}

void OwnerSettingsModel::cancelReset() {
    m_resetOpen = false;
    Q_EMIT dialogsChanged();
}

// The busy test is repeated here because the dialog may have been opened before another action
// began; a second confirmation also ends at this point.
QCoro::Task<void> OwnerSettingsModel::logoutNow() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    m_logoutOpen = false;
    Q_EMIT dialogsChanged();
    screen.holdBusy();
    setError(QString());
    setReloadOutcome(QString(), QString());
    try {
        co_await screen.context().ownerAccount().logoutOwner();
    } catch (const std::exception &error) {
        screen.fail(error); // a database failure reads as the generic text
        co_return;
    }
    // Reached only when the logout succeeded. After a failure the owner stays on this screen, with
    // the dialog closed and the error given to the guard.
    screen.done();
    co_await screen.context().router().navigate(routes::Mode, true);
}

void OwnerSettingsModel::confirmLogout() {
    run(&OwnerSettingsModel::logoutNow, "owner logout");
}

// Follows the same steps as logoutNow: refuse while busy, close the dialog, clear old messages,
// act, and leave for the mode route only on success.
QCoro::Task<void> OwnerSettingsModel::resetNow() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    m_resetOpen = false;
    Q_EMIT dialogsChanged();
    screen.holdBusy();
    setError(QString());
    setReloadOutcome(QString(), QString());
    try {
        co_await screen.context().ownerAccount().performAppReset();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    screen.done();
    co_await screen.context().router().navigate(routes::Mode, true);
}

void OwnerSettingsModel::confirmReset() {
    run(&OwnerSettingsModel::resetNow, "full reset");
}

QCoro::Task<void> OwnerSettingsModel::reloadNow() {
    // Checked again at the start, since the network or the token may have gone after the screen
    // last read canReload.
    if (!canReload()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    screen.holdBusy();
    setError(QString());
    setReloadOutcome(QString(), QString());
    // One copy of the token serves both the fetch and the pull that follows, even if the session's
    // changes in between.
    const QString token = context.session().accessToken();
    try {
        // Fetched in full before anything local is reloaded: if this throws, reloadFromBootstrap
        // is never called.
        const BootstrapPayload payload = co_await context.cloudApi().bootstrap(token);
        if (screen) {
            m_reloading = true;
            m_history.start();
        }
        const QPointer<OwnerSettingsModel> self(this);
        const ActivitySync::PullProgress progress = [self](qint64 fetched) {
            if (self) {
                self->m_history.report(fetched);
            }
        };
        co_await context.ownerAccount().reloadFromBootstrap(payload, token, progress);
    } catch (const std::exception &error) {
        // The failure can come from the fetch, before progress was started, or from the reload
        // itself; both end here with progress stopped and the message in the reload's own outcome.
        if (screen) {
            m_reloading = false;
            m_history.stop();
            setReloadOutcome(QString(), failureText(error));
        }
        co_return;
    }
    if (!screen) {
        co_return;
    }
    // Cleared before the outcome is set, because setReloadOutcome emits reloadChanged and
    // listeners should then find the reload finished.
    m_reloading = false;
    m_history.stop();
    setReloadOutcome(catalogueText("settingsReloadDone"), QString());
    Q_EMIT catalogueReloaded();
    screen.done();
    // loadNow catches its own read failures, so trouble there does not turn the finished reload
    // into an error.
    co_await loadNow();
}

void OwnerSettingsModel::reloadCatalogue() {
    run(&OwnerSettingsModel::reloadNow, "catalogue reload");
}

} // namespace norvy
