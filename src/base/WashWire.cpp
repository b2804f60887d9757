/*
 * Writes a wash as JSON and reads one back. Reading passes the members through one WireFields,
 * which collects faults instead of stopping at the first, so a refusal can name them all; a single
 * check near the end then decides between the refusal and the wash. Only after it are the extras
 * unwrapped and the cloud's stamp read. Writing refuses nothing: it leaves out unset optional
 * members and fills in the commission figures.
 */
#include "WashWire.h"

#include "Francs.h"
#include "JsonText.h"
#include "WireInstant.h"
#include "WireLimits.h"

#include <tuple>

namespace norvy {

using Json = nlohmann::ordered_json;

namespace {

// The extras as the program writes them, each line {name, price} and nothing else; none when
// the list is not one.
std::optional<Json> extrasOf(WireFields &fields) {
    const Json &extras = fields.member("extras");
    // Left out or null means no extras: an empty list, not a fault.
    if (extras.is_null()) {
        return Json::array();
    }
    // Records the fault before yielding none, so a none from this function always comes with a
    // refusal; fromJson counts on that when it unwraps the result.
    const auto wrong = [&fields](const QString &why) {
        fields.refuse("extras", why);
        return std::nullopt;
    };
    if (!extras.is_array()) {
        return wrong(QStringLiteral("doit être une liste"));
    }
    if (extras.size() > std::size_t(WireLimits::kMaxWashExtras)) {
        return wrong(QStringLiteral("plus de %1 lignes").arg(WireLimits::kMaxWashExtras));
    }
    Json lines = Json::array();
    for (const Json &line : extras) {
        // Each line gets a reader of its own, so its faults stay out of the wash's: the first bad
        // line ends the loop with one fault on "extras".
        WireFields item(line);
        const std::optional<QString> name =
            item.text("name", WireFields::Required, WireLimits::kMaxNameChars);
        const std::optional<qint64> price =
            item.whole("price", WireFields::Required, kMaxPriceFrancs);
        if (!line.is_object() || item.refused()) {
            return wrong(
                QStringLiteral("chaque ligne doit avoir un nom et un prix entier de 0 à %1")
                    .arg(kMaxPriceFrancs));
        }
        // Both optionals hold a value here, since a required member that yields none has also been
        // refused.
        lines.push_back(Json{{"name", name->toStdString()}, {"price", *price}});
    }
    return lines;
}

} // namespace

Json WashWire::toJson() const {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // members on the wire.
    Json wire = Json::object();
    wire["clientLocalId"] = clientLocalId.toStdString();
    if (!placeId.isEmpty()) {
        wire["placeId"] = placeId.toStdString();
    }
    wire["plate"] = plate.toStdString();
    if (vehicleType && !vehicleType->isEmpty()) {
        wire["vehicleType"] = vehicleType->toStdString();
    }
    wire["serviceName"] = serviceName.toStdString();
    wire["servicePrice"] = francsJson(servicePrice);
    wire["extras"] = extras.is_array() ? extras : Json::array();
    wire["amount"] = francsJson(amount);
    if (commissionLabel && !commissionLabel->isEmpty()) {
        wire["commissionLabel"] = commissionLabel->toStdString();
    }
    // Both figures are written even without a commission: an amount of 5000 gives 0 and 5000. With
    // a commission of 500 and no net set, it gives 500 and 4500.
    const double commission = commissionAmount.value_or(0);
    wire["commissionAmount"] = francsJson(commission);
    wire["amountAfterCommission"] = francsJson(amountAfterCommission.value_or(amount - commission));
    wire["paymentMethod"] = paymentMethod.toStdString();
    wire["employeeName"] = employeeName.toStdString();
    if (employeeServerId && !employeeServerId->isEmpty()) {
        wire["employeeServerId"] = employeeServerId->toStdString();
    }
    wire["performedAt"] = performedAt.toStdString();
    wire["updatedAt"] = updatedAt.toStdString();
    // The id decides for both members: a name without an id is not written, an id with an empty
    // name is.
    if (!tillId.isEmpty()) {
        wire[WireTill::kId] = tillId.toStdString();
        wire[WireTill::kName] = tillName.toStdString();
    }
    if (!serverId.isEmpty()) {
        wire["serverId"] = serverId.toStdString();
    }
    if (!receivedAt.isEmpty()) {
        wire["receivedAt"] = receivedAt.toStdString();
    }
    return wire;
}

std::optional<WashWire> WashWire::fromJson(const Json &element, Form form, WireRefusal *refusal) {
    WireFields fields(element);
    if (!element.is_object()) {
        // The empty key marks a fault of the whole element, which WireRefusal::text gives without
        // a member name.
        fields.refuse("", QStringLiteral("lavage qui n’est pas un objet"));
        if (refusal) {
            *refusal = fields.refusal();
        }
        return std::nullopt;
    }
    using enum WireFields::Need;
    WashWire w;
    w.clientLocalId = fields.id("clientLocalId", Required);
    // The asker of a pull knows its place: there the place is held, not required.
    w.placeId = fields.id("placeId", form == Form::Push ? Required : Optional);
    if (form == Form::Pull) {
        w.serverId = fields.id("serverId", Required);
    }
    // A refused member takes a default here so that reading goes on to the later ones; a wash
    // holding such a default is never returned.
    w.plate = fields.text("plate", NonBlank, WireLimits::kMaxPlateChars).value_or(QString());
    w.vehicleType = fields.text("vehicleType", Optional, WireLimits::kMaxNameChars);
    w.serviceName =
        fields.text("serviceName", Required, WireLimits::kMaxNameChars).value_or(QString());
    w.servicePrice = double(fields.whole("servicePrice", Optional, kMaxPriceFrancs).value_or(0));
    const std::optional<Json> extras = extrasOf(fields);
    w.amount = double(fields.whole("amount", Required, WireLimits::kMaxWashFrancs).value_or(0));
    w.commissionLabel = fields.text("commissionLabel", Optional, WireLimits::kMaxNameChars);
    const Json &commissionValue = jsonMember(element, "commissionAmount");
    // Tested ahead of whole(), which would record a fault: -200 becomes 0 in a pull and refuses
    // the element in a push.
    if (form == Form::Pull && commissionValue.is_number() && commissionValue.get<double>() < 0) {
        // A pulled wash keeps a negative commission as none, as the journal always has; a
        // push of one is refused.
        w.commissionAmount = 0;
    } else if (const auto commission =
                   fields.whole("commissionAmount", Optional, WireLimits::kMaxWashFrancs)) {
        w.commissionAmount = double(*commission);
    }
    // Stays unset when left out, and toJson then works it out from the amount and the commission.
    if (const auto net =
            fields.whole("amountAfterCommission", Optional, WireLimits::kMaxWashFrancs)) {
        w.amountAfterCommission = double(*net);
    }
    w.paymentMethod =
        fields.text("paymentMethod", Optional, WireLimits::kMaxIdChars).value_or(QString());
    w.employeeName =
        fields.text("employeeName", Required, WireLimits::kMaxNameChars).value_or(QString());
    w.employeeServerId = fields.id("employeeServerId", Optional);
    // Kept as sent: the program orders washes by this text.
    w.performedAt = fields.instant("performedAt", Required).value_or(QString());
    w.updatedAt = fields.instant("updatedAt", Required).value_or(QString());
    std::tie(w.tillId, w.tillName) = fields.till();
    if (fields.refused()) {
        if (refusal) {
            *refusal = fields.refusal();
        }
        return std::nullopt;
    }
    w.extras = *extras;
    // id() answers an absent optional member with empty text, so the optional is always engaged at
    // this point; empty goes back to none.
    if (w.employeeServerId->isEmpty()) {
        w.employeeServerId.reset();
    }
    // The cloud's own stamp: one that is not an instant could only mislead a later "since".
    const Json &received = fields.member("receivedAt");
    // Read outside the fault list, in either form: a bad stamp leaves receivedAt empty and does
    // not cost the wash.
    if (received.is_string()) {
        w.receivedAt =
            WireInstant::read(QString::fromStdString(received.get<std::string>())).has_value()
                ? QString::fromStdString(received.get<std::string>())
                : QString();
    }
    return w;
}

} // namespace norvy
