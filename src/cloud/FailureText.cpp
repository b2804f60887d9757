/*
 * Turns an exception into the one line a user reads. failureText first lets an ApiError speak in
 * the cloud's own words when its body explains itself; the rest goes to catalogueFailureText,
 * which picks a line by exception type, and for an ApiError by code, field errors and status. The
 * body may be JSON of any shape, so the helpers check each level before reading it.
 */
#include "FailureText.h"

#include "CloudErrors.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

using Json = nlohmann::ordered_json;

bool hasFieldError(const Json &body, const char *field) {
    if (!body.is_object()) {
        return false;
    }
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object()) {
        return false;
    }
    const auto fields = error->find("fieldErrors");
    if (fields == error->end() || !fields->is_object()) {
        return false;
    }
    const auto texts = fields->find(field);
    // A body of {"error":{"fieldErrors":{"name":["Required"]}}} gives true for "name"; with an
    // empty list it gives false.
    return texts != fields->end() && texts->is_array() && !texts->empty();
}

QString codeOf(const Json &body) {
    if (!body.is_object()) {
        return {};
    }
    const auto code = body.find("code");
    return code != body.end() && code->is_string()
               ? QString::fromStdString(code->get<std::string>())
               : QString();
}

// The body carries the cloud's own explanation: an `error` text that says something. The
// message is then that text (a code or an `error` object is no explanation).
bool explainsItself(const ApiError &error) {
    const Json &body = error.body();
    if (!body.is_object()) {
        return false;
    }
    const auto text = body.find("error");
    return text != body.end() && text->is_string() &&
           !QString::fromStdString(text->get<std::string>()).trimmed().isEmpty();
}

QString apiFailureText(const ApiError &error) {
    const int status = error.status();
    // Tested before the status switch: a VALIDATION_ERROR code wins over the status it came with,
    // so a 409 carrying it reads as a validation line, not as a conflict.
    if (codeOf(error.body()) == QLatin1String("VALIDATION_ERROR") || status == 400 ||
        status == 422) {
        return hasFieldError(error.body(), "name") ? catalogueText("failureNameRequired")
                                                   : catalogueText("authErrorValidation");
    }
    switch (status) {
    case 401:
        return catalogueText("authErrorSession");
    case 403:
        return catalogueText("authErrorForbidden");
    case 404:
        return catalogueText("failureNotFound");
    case 408:
        return catalogueText("failureTimeout");
    case 409:
        return catalogueText("failureConflict");
    case 413:
        return catalogueText("failureTooLarge");
    case 429:
        return catalogueText("failureBusy");
    default:
        break;
    }
    if (status >= 500) {
        return catalogueText("authErrorServer");
    }
    // Statuses without a line of their own end here, with the number put into the text: a 418
    // shows 418.
    return catalogueText("failureRefused")
        .replace(QLatin1String("{status}"), QString::number(status));
}

} // namespace

QString failureText(const std::exception &failure) {
    const auto *api = dynamic_cast<const ApiError *>(&failure);
    // A 409 with the error text "Service utilisé" shows that text; a 401 or a 503 with a text
    // still gets its catalogue line, and so does a 409 whose text is blank.
    if (api && api->status() != 401 && api->status() < 500 && explainsItself(*api)) {
        return api->message();
    }
    return catalogueFailureText(failure);
}

QString catalogueFailureText(const std::exception &failure) {
    if (const auto *api = dynamic_cast<const ApiError *>(&failure)) {
        return apiFailureText(*api);
    }
    if (const auto *network = dynamic_cast<const NetworkError *>(&failure)) {
        switch (network->reason()) {
        case NetworkError::TimedOut:
            return catalogueText("failureTimeout");
        case NetworkError::TooLarge:
            return catalogueText("failureTooLarge");
        case NetworkError::Unreachable:
        case NetworkError::Closed:
            break;
        }
        // Reached for Unreachable and Closed: a request ended by closing the cloud link reads like
        // a lost connection.
        return catalogueText("authErrorNetwork");
    }
    if (dynamic_cast<const BadResponseError *>(&failure)) {
        return catalogueText("failureBadResponse");
    }
    return catalogueText("errorGeneric");
}

} // namespace norvy
