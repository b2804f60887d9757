/*
 * Holds in memory whether the station is refused and mirrors it to the settings. load and
 * setRefused both pass through show, which signals only a real change, and m_loaded decides which
 * of them has the last word when they overlap.
 */
#include "StationAccess.h"

#include "Settings.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcStationAccess, "norvy.stationaccess")

const QString kRefusedValue = QStringLiteral("1");
} // namespace

StationAccess::StationAccess(LocalDb &db, QObject *parent)
    : QObject(parent)
    , m_db(db) {}

void StationAccess::show(bool refused) {
    if (refused != m_refused) {
        m_refused = refused;
        Q_EMIT refusedChanged();
    }
}

QCoro::Task<void> StationAccess::load() {
    if (m_loaded) {
        co_return;
    }
    try {
        const std::optional<QString> stored = co_await getSetting(m_db, SettingKey::StationRefused);
        // Asked again because setRefused may have run while the read was suspended.
        if (!m_loaded) {
            m_loaded = true;
            show(stored.value_or(QString()) == kRefusedValue);
        }
    } catch (const std::exception &error) {
        // A failed read does not set m_loaded, so a later load may try again.
        qCWarning(lcStationAccess) << "station access state not read:" << error.what();
    }
}

QCoro::Task<void> StationAccess::setRefused(bool refused) {
    m_loaded = true; // what this run learnt wins over a read still under way
    show(refused);
    try {
        co_await setSetting(m_db, SettingKey::StationRefused,
                            refused ? kRefusedValue : QString(QStringLiteral("")));
    } catch (const std::exception &error) {
        qCWarning(lcStationAccess) << "station access state not stored:" << error.what();
    }
}

} // namespace norvy
