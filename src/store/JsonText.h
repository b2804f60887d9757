#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace norvy {

// The text stored in a JSON column: compact, members in their order; '[]' for a missing or
// null list.
QString compactJsonList(const nlohmann::ordered_json &list);

// A JSON column read back: anything but a valid JSON array reads as the empty list.
nlohmann::ordered_json parseJsonList(const QString &text);

// A cloud identifier held in JSON: a text as it is, a whole number in its decimal digits;
// empty for anything else. Identifiers are opaque and compared as these texts.
QString jsonIdText(const nlohmann::ordered_json &value);

} // namespace norvy
