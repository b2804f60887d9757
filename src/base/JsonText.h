#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvy {

// The text stored in a JSON column: compact, members in their order; '[]' for a missing or
// null list.
QString compactJsonList(const nlohmann::ordered_json &list);

// A JSON column read back: anything but a valid JSON array reads as the empty list.
nlohmann::ordered_json parseJsonList(const QString &text);

// A cloud identifier held in JSON: a text as it is, a whole number in its decimal digits;
// empty for anything else. Identifiers are opaque and compared as these texts.
QString jsonIdText(const nlohmann::ordered_json &value);

// A member of an object; null when absent.
const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name);

// A stored number: a JSON number, or a text holding a decimal number; none for anything else
// (null, empty or non-numeric text, a list, an object) and for values that are not finite.
std::optional<double> jsonNumber(const nlohmann::ordered_json &value);

} // namespace norvy
