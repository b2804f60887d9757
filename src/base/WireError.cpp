/*
 * Builds the JSON bodies of refused requests and picks a readable message back out of such a body,
 * whichever of the forms it has.
 */
#include "WireError.h"

namespace norvy {

using Json = nlohmann::ordered_json;

Json WireError::body(const QString &message) {
    return Json{{"error", message.toStdString()}};
}

Json WireError::body(const char *code, const QString &message) {
    return Json{{"code", code}, {"error", message.toStdString()}};
}

Json WireError::validation(const Json &fieldErrors) {
    // Faults are reported by member, so formErrors is present but always empty.
    return Json{{"code", kCodeValidation},
                {"error", Json{{"fieldErrors", fieldErrors}, {"formErrors", Json::array()}}}};
}

QString WireError::messageOf(const Json &body, const QString &statusText) {
    const QString fallback = statusText.isEmpty() ? QStringLiteral("Request failed") : statusText;
    if (!body.is_object()) {
        return fallback;
    }
    const auto error = body.find("error");
    if (error != body.end() && error->is_string()) {
        const QString message = QString::fromStdString(error->get<std::string>());
        return message.isEmpty() ? QStringLiteral("Request failed") : message;
    }
    // Looked at before an "error" object, so a body built by validation() gives its code,
    // "VALIDATION_ERROR", and not the general text below.
    const auto code = body.find("code");
    if (code != body.end() && code->is_string()) {
        return QString::fromStdString(code->get<std::string>());
    }
    if (error != body.end() && error->is_object()) {
        return QStringLiteral("Validation error");
    }
    return fallback;
}

} // namespace norvy
