/*
 * Turns a till closing into its JSON object and back. Writing adds the members one by one and
 * leaves out the till, the cloud's id and its stamp when they are empty. Reading passes the
 * element through one WireFields, which gathers the faults while the form is filled, so a refusal
 * can name several members together. The form asked for decides which ids are required, and no
 * closing is returned until the gathered faults have been looked at.
 */
#include "ClosingWireForm.h"

#include "Francs.h"
#include "JsonText.h"
#include "WireInstant.h"
#include "WireLimits.h"

#include <tuple>

namespace norvy {

using Json = nlohmann::ordered_json;

Json ClosingWireForm::toJson() const {
    Json wire = Json::object();
    wire["clientLocalId"] = clientLocalId.toStdString();
    wire["placeId"] = placeId.toStdString();
    wire["closedAt"] = closedAt.toStdString();
    wire["countedAmount"] = countedAmount;
    wire["expectedAmount"] = expectedAmount;
    wire["expectedWashes"] = expectedWashes;
    wire["employeeName"] = employeeName.toStdString();
    // The member is present either way: an id that is set but empty goes out as null, just as an
    // unset one.
    if (employeeServerId && !employeeServerId->isEmpty()) {
        wire["employeeServerId"] = employeeServerId->toStdString();
    } else {
        wire["employeeServerId"] = nullptr;
    }
    wire["note"] = note.toStdString();
    wire["updatedAt"] = updatedAt.toStdString();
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

std::optional<ClosingWireForm> ClosingWireForm::fromJson(const Json &element, Form form,
                                                         WireRefusal *refusal) {
    WireFields fields(element);
    if (!element.is_object()) {
        fields.refuse("", QStringLiteral("élément qui n’est pas un objet"));
        if (refusal) {
            *refusal = fields.refusal();
        }
        return std::nullopt;
    }
    using enum WireFields::Need;
    // WireFields checks the member and notes its fault; WireInstant::read then turns the text into
    // the wire form that the struct holds.
    const auto instant = [&fields](const char *key, WireFields::Need need) {
        const std::optional<QString> text = fields.instant(key, need);
        return text ? WireInstant::read(*text) : std::nullopt;
    };
    ClosingWireForm c;
    c.clientLocalId = fields.id("clientLocalId", Required);
    if (form == Form::Push) {
        c.placeId = fields.id("placeId", Required);
    } else {
        c.serverId = fields.id("serverId", Required);
        c.placeId = fields.id("placeId", Optional);
    }
    c.closedAt = instant("closedAt", Required).value_or(QString());
    // The 0 fills the place of an amount that was refused; the refused() check below drops the
    // whole form, so it is not taken for a count of zero.
    c.countedAmount = fields.whole("countedAmount", Required, kMaxCountedFrancs).value_or(0);
    c.expectedAmount = fields.whole("expectedAmount", Required, kMaxCountedFrancs).value_or(0);
    c.expectedWashes =
        fields.whole("expectedWashes", Required, WireLimits::kMaxClosingWashes).value_or(0);
    c.employeeName = fields.text("employeeName", NonBlank, WireLimits::kMaxNameChars)
                         .value_or(QString())
                         .trimmed();
    if (const auto id = fields.text("employeeServerId", Optional, WireLimits::kMaxIdChars);
        id && !id->isEmpty()) {
        c.employeeServerId = *id;
    }
    c.note = fields.text("note", Optional, WireLimits::kMaxNoteChars).value_or(QStringLiteral(""));
    // The station's own instant of the closing: its moment when none was kept.
    c.updatedAt = instant("updatedAt", Optional).value_or(c.closedAt);
    std::tie(c.tillId, c.tillName) = fields.till();
    // Reads that can refuse stay above this check: a fault noted after it would not stop the
    // closing.
    if (fields.refused()) {
        if (refusal) {
            *refusal = fields.refusal();
        }
        return std::nullopt;
    }
    // A stamp that is not an instant could only mislead the next "since": none rather.
    const Json &received = fields.member("receivedAt");
    // get<std::string>() throws on another JSON type, so a number or null here leaves the stamp
    // empty.
    if (received.is_string()) {
        c.receivedAt = WireInstant::read(QString::fromStdString(received.get<std::string>()))
                           .value_or(QString());
    }
    return c;
}

} // namespace norvy
