/*
 * Writes a live hint as one JSON text and reads it back. Reading goes from fromText, which bounds
 * the size and the nesting, to fromJson, which checks the members; both give none on a fault and
 * fill the caller's refusal when there is one. The type's text comes from typeName in both
 * directions, so the two cannot drift apart.
 */
#include "LiveHint.h"

#include "WireLimits.h"

namespace norvy {

namespace {

// The types fromJson can recognise: one added to the enum but not here would be written by toJson
// and refused on reading.
constexpr LiveHint::Type kTypes[] = {LiveHint::Type::Washes, LiveHint::Type::Closings,
                                     LiveHint::Type::Catalogue};

} // namespace

QString LiveHint::typeName(Type type) {
    switch (type) {
    case Type::Washes:
        return QStringLiteral("washes");
    case Type::Closings:
        return QStringLiteral("closings");
    case Type::Catalogue:
        return QStringLiteral("catalogue");
    }
    return {};
}

nlohmann::ordered_json LiveHint::toJson() const {
    return {{"type", typeName(type).toStdString()},
            {"placeId", placeId.toStdString()},
            {"receivedAt", receivedAt.toStdString()}};
}

QByteArray LiveHint::toText() const {
    return QByteArray::fromStdString(toJson().dump());
}

std::optional<LiveHint> LiveHint::fromJson(const nlohmann::ordered_json &element,
                                           WireRefusal *refusal) {
    if (!element.is_object()) {
        if (refusal != nullptr) {
            refusal->faults << std::make_pair(QString(), QStringLiteral("un objet est attendu"));
        }
        return std::nullopt;
    }
    WireFields fields(element);
    LiveHint hint;
    const std::optional<QString> type =
        fields.text("type", WireFields::Required, WireLimits::kMaxIdChars);
    bool known = false;
    for (const Type candidate : kTypes) {
        if (type && *type == typeName(candidate)) {
            hint.type = candidate;
            known = true;
        }
    }
    // A missing type is already noted by fields.text; this adds the fault for a text that matches
    // no type.
    if (type && !known) {
        fields.refuse("type", QStringLiteral("n’est pas un type d’avis connu"));
    }
    hint.placeId = fields.id("placeId", WireFields::Required);
    hint.receivedAt = fields.instant("receivedAt", WireFields::Required).value_or(QString());
    if (fields.refused()) {
        if (refusal != nullptr) {
            *refusal = fields.refusal();
        }
        return std::nullopt;
    }
    return hint;
}

std::optional<LiveHint> LiveHint::fromText(const QByteArray &text, WireRefusal *refusal) {
    using Json = nlohmann::ordered_json;
    // A hint is one flat object of three short members: anything nested in it is dropped
    // unread, so a hostile message cannot make the reader descend far.
    const auto flat = [](int depth, Json::parse_event_t event, Json &) {
        // The message's own object opens at depth 0 and is kept. In {"type":"washes","x":[1]} the
        // array opens at depth 1, so x is dropped and its content is not stored.
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !(opens && depth > 0);
    };
    // Measured before parsing: 1024 bytes are parsed, 1025 are not and end as the same discarded
    // value that bad JSON gives, since the last argument turns exceptions off.
    const auto element = text.size() > kMaxTextBytes
                             ? Json(Json::value_t::discarded)
                             : Json::parse(text.begin(), text.end(), flat, false);
    if (element.is_discarded()) {
        if (refusal != nullptr) {
            refusal->faults << std::make_pair(QString(), QStringLiteral("JSON illisible"));
        }
        return std::nullopt;
    }
    return fromJson(element, refusal);
}

} // namespace norvy
