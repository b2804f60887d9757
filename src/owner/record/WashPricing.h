#pragma once

#include "rows.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// How a wash is priced: the service's price for a vehicle type, the commission choices a
// service offers for it, and the amounts that follow. Pure functions, shared by the owner's
// and the employee's record forms.
namespace norvy {

// One entry of a form's commission list.
struct CommissionChoice {
    // position:storedPercent:vehicleTypeId (or "all"); identifies the entry within a list,
    // never shown nor stored.
    QString key;
    double percent = 0; // never negative; not necessarily whole

    bool operator==(const CommissionChoice &other) const = default;
};

namespace WashPricing {

// The per-type price of the service for that vehicle type (rounded, halves upwards), or its
// base price when there is no vehicle type, it has no server id, or no usable per-type price.
qint64 servicePriceForVehicleType(const Service &service, const VehicleType *vehicleType);

// The service's commission options for every vehicle type and for this one, in stored order;
// empty when the stored list cannot be read or holds a null element.
QList<CommissionChoice> commissionChoicesFor(const Service &service,
                                             const VehicleType *vehicleType);

// The service's price for the vehicle type (0 without a service) plus the ticked extras.
qint64 washTotal(const Service *service, const VehicleType *vehicleType,
                 const QList<Extra> &tickedExtras);

// total × percent / 100, rounded halves upwards, never below 0.
qint64 commissionAmount(qint64 total, double percent);

// total less the commission, never below 0.
qint64 amountAfterCommission(qint64 total, qint64 commission);

} // namespace WashPricing
} // namespace norvy
