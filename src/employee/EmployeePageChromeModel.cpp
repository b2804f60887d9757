/*
 * Feeds the frame around the employee screens. Showing it loads the station's access state, reads
 * the employee place and the cached company name, announces them to the header and the screen,
 * then starts a push of pending work and reports the frame to the wash refresh. The refused state
 * is not copied here: it is read from the station access, whose signal is passed on.
 */
#include "EmployeePageChromeModel.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "EmployeePlace.h"
#include "Settings.h"
#include "StationAccess.h"
#include "WashRefresh.h"

namespace norvy {

// A company name of blanks counts as missing, so the cached name takes over; with both blank the
// label is empty.
QString employeeCompanyLabel(const std::optional<Place> &place, const QString &companyNameCache) {
    const QString own = place ? place->companyName.trimmed() : QString();
    return own.isEmpty() ? companyNameCache.trimmed() : own;
}

EmployeePageChromeModel::EmployeePageChromeModel(QObject *parent)
    : EmployeePageChromeModel(*AppContext::program(), parent) {}

EmployeePageChromeModel::EmployeePageChromeModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    connect(&context.stationAccess(), &StationAccess::refusedChanged, this,
            &EmployeePageChromeModel::accessRefusedChanged);
}

bool EmployeePageChromeModel::accessRefused() const {
    return context().stationAccess().refused();
}

void EmployeePageChromeModel::setHome(bool home) {
    if (home != m_home) {
        m_home = home;
        Q_EMIT homeChanged();
    }
}

QCoro::Task<void> EmployeePageChromeModel::showNow() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    LocalDb &db = context.localDb();
    // Tells a failed read from a device without a place, since both leave the place empty: only
    // the second may clear the header.
    bool loaded = false;
    std::optional<Place> place;
    QString cache;
    co_await context.stationAccess().load();
    try {
        place = co_await loadEmployeePlace(db);
        const std::optional<QString> cached = co_await getSetting(db, SettingKey::CompanyNameCache);
        cache = cached.value_or(QString());
        loaded = true;
    } catch (const std::exception &) {
        // A failed local read leaves the header as it was; nothing is shown.
    }
    if (screen && loaded) {
        m_placeName = place ? place->name.trimmed() : QString();
        m_companyLabel = employeeCompanyLabel(place, cache);
        m_placeId = place ? std::optional<qint64>(place->id) : std::nullopt;
        // Sent once all three fields are set, so a handler of either signal reads the new place.
        Q_EMIT placeLoaded();
        Q_EMIT placeChange(placeId());
    }
    // Needs only the context, so the push starts even if the read failed or the screen was left;
    // the call below passes this model and is guarded again.
    context.activitySync().startFlushPending();
    if (screen) {
        context.washRefresh().frameShown(this, m_home);
    }
}

void EmployeePageChromeModel::show() {
    run(&EmployeePageChromeModel::showNow, "employee page frame");
}

} // namespace norvy
