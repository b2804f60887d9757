#pragma once

#include "WireFields.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvy {

// One wash on the wire, both ways.
//
// Push form (POST /sync/activities, body {"activities":[…]}), members in this order:
//   clientLocalId, placeId, plate, vehicleType (left out when none), serviceName, servicePrice,
//   extras (list of {name, price}), amount, commissionLabel (left out when none),
//   commissionAmount, amountAfterCommission, paymentMethod, employeeName,
//   employeeServerId (left out when none), performedAt, updatedAt, tillId and tillName (the
//   till it was recorded at; both left out when none).
// Pull form (GET /sync/activities → {"activities":[…]}): the same members with serverId and
// receivedAt (the cloud's own instant of its store).
//
// Read alike by the cloud (a push) and the program (a pull): an element that is not a whole
// wash is refused on its own, never the list around it.
struct WashWire {
    enum class Form { Push, Pull };

    QString clientLocalId;
    QString placeId;  // the place's cloud id; required in a push, optional in a pull
    QString serverId; // the cloud's id; required in a pull
    QString plate;
    std::optional<QString> vehicleType;
    QString serviceName;
    double servicePrice = 0;
    nlohmann::ordered_json extras = nlohmann::ordered_json::array();
    double amount = 0;
    std::optional<QString> commissionLabel;
    std::optional<double> commissionAmount;      // none: 0
    std::optional<double> amountAfterCommission; // none: amount minus commission
    QString paymentMethod;
    QString employeeName;
    std::optional<QString> employeeServerId;
    QString performedAt; // as sent: an ISO 8601 instant
    QString updatedAt;
    QString receivedAt; // empty when the cloud gave none
    QString tillId;     // empty: no till (recorded before tills, or the cloud dropped it)
    QString tillName;

    // The push form; serverId and receivedAt follow when set.
    nlohmann::ordered_json toJson() const;

    // One element read, both sides by the same rules: none, with `refusal` naming every
    // member at fault, when it is not an object; lacks an identifier (clientLocalId; placeId
    // in a push, serverId in a pull); has no plate (non-blank, at most
    // WireLimits::kMaxPlateChars), service or employee name (at most kMaxNameChars); an amount
    // that is not whole francs within WireLimits' bounds; an instant that is not an ISO 8601
    // date-time; or extras that are not a list of at most kMaxWashExtras {name, price}.
    // Optional members may be left out or null, never be of the wrong kind. Members this form
    // does not know are dropped (toJson writes only its own).
    static std::optional<WashWire> fromJson(const nlohmann::ordered_json &element, Form form,
                                            WireRefusal *refusal = nullptr);
};

} // namespace norvy
