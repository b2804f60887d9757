#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace norvy {

class LocalDb;

// The keys of local_settings.
namespace SettingKey {
inline const QString Mode = QStringLiteral("mode");
inline const QString AccessToken = QStringLiteral("access_token");
inline const QString PlaceToken = QStringLiteral("place_token");
inline const QString OnboardingComplete = QStringLiteral("onboarding_complete");
inline const QString CompanyId = QStringLiteral("company_id");
inline const QString OwnerName = QStringLiteral("owner_name");
inline const QString SelectedPlaceId = QStringLiteral("selected_place_id");
inline const QString WelcomeSeen = QStringLiteral("welcome_seen");
inline const QString OnboardingPlaceCount = QStringLiteral("onboarding_place_count");
inline const QString CompanyNameCache = QStringLiteral("company_name_cache");
inline const QString LastSyncAt = QStringLiteral("last_sync_at");
inline const QString LastSyncError = QStringLiteral("last_sync_error");
inline const QString EmployeeSelfName = QStringLiteral("employee_self_name");
inline const QString EmployeeServerId = QStringLiteral("employee_server_id");
// The cloud id of the place this device was last linked to by a place code: the owner frame
// and the owner hydration rewrite selected_place_id, this key only the place code screen.
inline const QString EmployeePlaceServerId = QStringLiteral("employee_place_server_id");
// "1" while the cloud refuses this station's place code or token; "" once linked again.
inline const QString StationRefused = QStringLiteral("station_refused");
// This computer's till: a random id made the first time it is asked and kept, and the name
// given when the computer joined a place (an owner's computer: its settings); "" for none.
inline const QString TillId = QStringLiteral("till_id");
inline const QString TillName = QStringLiteral("till_name");
// Per place cloud id: the cloud's receive instant of the newest wash pulled for that place,
// asked since by the owner's background refresh. Valid while the journal keeps its washes.
inline QString pullSinceOf(const QString &placeServerId) {
    return QStringLiteral("pull_since:") + placeServerId;
}
// Per place cloud id: the cloud's receive instant of the newest till closing pulled for that
// place, asked since by the background refresh (the washes' mark, for closings).
inline QString closingsSinceOf(const QString &placeServerId) {
    return QStringLiteral("closings_since:") + placeServerId;
}
} // namespace SettingKey

// The value of a key; none when the key was never written, "" when it was cleared.
QCoro::Task<std::optional<QString>> getSetting(LocalDb &db, const QString &key);
// Inserts the key or replaces its value. Clearing writes "".
QCoro::Task<void> setSetting(LocalDb &db, const QString &key, const QString &value);

// The local id of the place chosen in the owner frame; none when absent, empty or not a number.
QCoro::Task<std::optional<qint64>> getSelectedPlaceId(LocalDb &db);
QCoro::Task<void> setSelectedPlaceId(LocalDb &db, std::optional<qint64> placeId);

// This computer as a till: its id (made once and kept) and its name, the default when none
// was given.
struct TillIdentity {
    QString id;
    QString name;
};
QCoro::Task<TillIdentity> tillIdentity(LocalDb &db);
// "Caisse " and the first four symbols of the id: the same every time this computer joins,
// and told apart from the place's other computers without asking anyone to type a name.
QString defaultTillName(const QString &tillId);

// Reads a stored place id: none for empty text or anything but a whole number.
std::optional<qint64> parsePlaceId(const QString &text);

} // namespace norvy
