/*
 * Works out what a wash costs and what the washer earns on it, from a service's stored JSON lists.
 * A form takes the price and the commission choices for a vehicle type, adds the extras in
 * washTotal, then passes that total through commissionAmount and amountAfterCommission. Nothing is
 * kept between calls, and unreadable JSON leads to the base price or an empty list instead of an
 * error.
 */
#include "WashPricing.h"

#include "Francs.h"
#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace norvy::WashPricing {

namespace {

using Json = nlohmann::ordered_json;

// The stored list, or none when the text is not JSON or not an array.
std::optional<Json> readList(const QString &text) {
    // The false turns exceptions off: bad text, an empty one included, comes back as a discarded
    // value.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return std::nullopt;
    }
    return parsed;
}

// The stored percent as it reads in a key: a number in its JSON form, a text as it is.
QString percentKeyText(const Json &value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_number()) {
        return QString::fromStdString(value.dump());
    }
    return QString();
}

} // namespace

qint64 servicePriceForVehicleType(const Service &service, const VehicleType *vehicleType) {
    const qint64 base = service.price;
    if (vehicleType == nullptr || vehicleType->serverId.isEmpty()) {
        return base;
    }
    const std::optional<Json> prices = readList(service.vehiclePricesJson);
    if (!prices) {
        return base;
    }
    for (const Json &entry : *prices) {
        // Ids are compared as text through jsonIdText; an element that is not an object is skipped
        // here.
        if (!entry.is_object() ||
            jsonIdText(jsonMember(entry, "vehicleTypeId")) != vehicleType->serverId) {
            continue;
        }
        // Only the first entry for the type counts, usable or not.
        const std::optional<double> price = jsonNumber(jsonMember(entry, "price"));
        return price && *price >= 0 ? roundFrancs(*price) : base;
    }
    return base;
}

QList<CommissionChoice> commissionChoicesFor(const Service &service,
                                             const VehicleType *vehicleType) {
    const std::optional<Json> options = readList(service.commissionOptionsJson);
    if (!options) {
        return {};
    }
    // A list holding anything but options is unreadable as a whole.
    for (const Json &option : *options) {
        if (!option.is_object()) {
            return {};
        }
    }
    const QString type = vehicleType != nullptr ? vehicleType->serverId : QString();
    QList<CommissionChoice> choices;
    for (const Json &option : *options) {
        const QString optionType = jsonIdText(jsonMember(option, "vehicleTypeId"));
        // An option without a type suits every vehicle. One with a type needs an exact match, so
        // without a known type only the general options remain.
        if (!optionType.isEmpty() && (type.isEmpty() || optionType != type)) {
            continue;
        }
        const Json &percent = jsonMember(option, "percent");
        CommissionChoice choice;
        // A negative or unreadable percent stays in the list as 0.
        choice.percent = std::max(0.0, jsonNumber(percent).value_or(0.0));
        // The position counts the choices kept so far, which tells two equal options apart:
        // "0:10:all", then "1:10:all".
        choice.key = QString::number(choices.size()) + QLatin1Char(':') + percentKeyText(percent) +
                     QLatin1Char(':') + (optionType.isEmpty() ? QStringLiteral("all") : optionType);
        choices.append(choice);
    }
    return choices;
}

qint64 washTotal(const Service *service, const VehicleType *vehicleType,
                 const QList<Extra> &tickedExtras) {
    qint64 total = service != nullptr ? servicePriceForVehicleType(*service, vehicleType) : 0;
    for (const Extra &extra : tickedExtras) {
        total += extra.price;
    }
    return total;
}

qint64 commissionAmount(qint64 total, double percent) {
    // Also turns away NaN and infinity, which have no meaningful rounding.
    if (!std::isfinite(percent) || percent <= 0) {
        return 0;
    }
    return std::max<qint64>(0, roundFrancs(double(total) * percent / 100.0));
}

qint64 amountAfterCommission(qint64 total, qint64 commission) {
    // A percent above 100 makes the commission exceed the total: 3000 less 3500 gives 0.
    return std::max<qint64>(0, total - commission);
}

} // namespace norvy::WashPricing
