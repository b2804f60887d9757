/*
 * Reads members of a request's JSON body, turning a missing or mistyped one into an empty string,
 * and a blank name into no value.
 */
#include "BodyFields.h"

namespace norvy::server {

QString BodyFields::text(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

std::optional<QString> BodyFields::name(const Json &body) {
    const QString name = text(body, "name").trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace norvy::server
