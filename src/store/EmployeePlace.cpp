/*
 * Chooses the place an employee device shows. loadEmployeePlace reads the places, the linked cloud
 * id and the selected local id, then hands them to pickEmployeePlace, which touches no database
 * and tries each choice in turn.
 */
#include "EmployeePlace.h"

#include "CatalogRepository.h"
#include "Settings.h"

#include <algorithm>

namespace norvy {

std::optional<Place> pickEmployeePlace(const QList<Place> &places, const QString &linkedServerId,
                                       std::optional<qint64> selectedPlaceId) {
    // Cloud ids are compared as stored; a blank one names no place.
    if (!linkedServerId.trimmed().isEmpty()) {
        const auto found =
            std::find_if(places.begin(), places.end(), [&linkedServerId](const Place &p) {
                return p.serverId == linkedServerId;
            });
        // A linked id that matches no listed place is not an error: the choice falls through to
        // the selected place, then to the first.
        if (found != places.end()) {
            return *found;
        }
    }
    if (selectedPlaceId) {
        const auto found =
            std::find_if(places.begin(), places.end(),
                         [id = *selectedPlaceId](const Place &p) { return p.id == id; });
        if (found != places.end()) {
            return *found;
        }
    }
    if (places.isEmpty()) {
        return std::nullopt;
    }
    return places.first();
}

QCoro::Task<std::optional<Place>> loadEmployeePlace(LocalDb &db) {
    CatalogRepository catalog(db);
    const QList<Place> places = co_await catalog.listPlaces();
    const std::optional<QString> linked =
        co_await getSetting(db, SettingKey::EmployeePlaceServerId);
    const std::optional<qint64> selected = co_await getSelectedPlaceId(db);
    // A link never stored becomes an empty string, which the pick skips.
    co_return pickEmployeePlace(places, linked.value_or(QString()), selected);
}

} // namespace norvy
