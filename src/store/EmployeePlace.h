#pragma once

#include "rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace norvy {

class LocalDb;

// The place an employee device works on. A device may hold more places than its link: an
// owner's places, or a place linked before the employee session was left and another code
// typed. The linked place is the one whose cloud id the place code screen stored; failing
// that (a link made before that id was kept), the place selected_place_id names; failing
// that, the first place. None without places.
std::optional<Place> pickEmployeePlace(const QList<Place> &places, const QString &linkedServerId,
                                       std::optional<qint64> selectedPlaceId);

// The same read from the local database; every employee screen and its frame use it.
// Database failures reach the caller.
QCoro::Task<std::optional<Place>> loadEmployeePlace(LocalDb &db);

} // namespace norvy
