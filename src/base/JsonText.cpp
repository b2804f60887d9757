/*
 * Moves lists, ids and numbers between JSON and Qt types without throwing on an unexpected kind of
 * value: each reader tests the kind and falls back to an empty list, an empty text, null or none.
 */
#include "JsonText.h"

#include <cmath>

namespace norvy {

QString compactJsonList(const nlohmann::ordered_json &list) {
    if (list.is_null()) {
        return QStringLiteral("[]");
    }
    // Replace bad UTF-8 instead of throwing: a stored list must never fail a bulk load.
    return QString::fromStdString(
        list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::ordered_json parseJsonList(const QString &text) {
    auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return nlohmann::ordered_json::array();
    }
    return parsed;
}

QString jsonIdText(const nlohmann::ordered_json &value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    // Unsigned comes first because is_number_integer() is true for it too: 18446744073709551615
    // read as qint64 would come out as -1.
    if (value.is_number_unsigned()) {
        return QString::number(value.get<quint64>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<qint64>());
    }
    return {};
}

const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name) {
    // Static, so that the reference returned for an absent member outlives the call. A value that
    // is not an object ends here too, since find() gives end() for it.
    static const nlohmann::ordered_json absent;
    const auto found = object.find(name);
    return found == object.end() ? absent : *found;
}

std::optional<double> jsonNumber(const nlohmann::ordered_json &value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

} // namespace norvy
