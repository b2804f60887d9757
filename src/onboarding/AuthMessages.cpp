#include "AuthMessages.h"

#include "CloudErrors.h"
#include "FailureText.h"
#include "TextCatalogue.h"

#include <array>

namespace norvy {

namespace {

QString jsonString(const Json &object, const char *member) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// The first text of fieldErrors[field], or a null QString when the field has none.
QString firstFieldError(const Json &fieldErrors, const char *field) {
    if (!fieldErrors.is_object()) {
        return {};
    }
    const auto it = fieldErrors.find(field);
    if (it == fieldErrors.end() || !it->is_array() || it->empty()) {
        return {};
    }
    const Json &first = it->front();
    return first.is_string() ? QString::fromStdString(first.get<std::string>())
                             : QStringLiteral("");
}

bool mentionsLocalDatabase(const QString &description) {
    static const std::array<QString, 6> words = {
        QStringLiteral("sql"),        QStringLiteral("sqlite"), QStringLiteral("foreign"),
        QStringLiteral("constraint"), QStringLiteral("unique"), QStringLiteral("database")};
    const QString lower = description.toLower();
    for (const QString &word : words) {
        if (lower.contains(word)) {
            return true;
        }
    }
    return false;
}

// Field errors when the body's `error` object carries them, else the generic form text.
QString formMessage(const Json &body) {
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_object() && error->contains("fieldErrors")) {
            return validationErrorMessage(*error);
        }
    }
    return catalogueText("authErrorValidation");
}

} // namespace

QString composePhone(const QString &dialCode, const QString &nationalNumber) {
    QString phone = QStringLiteral("+");
    for (const QString *part : {&dialCode, &nationalNumber}) {
        for (const QChar c : *part) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                phone.append(c);
            }
        }
    }
    return phone;
}

QString validationErrorMessage(const Json &error) {
    static const Json none = Json::object();
    const Json &fieldErrors =
        error.is_object() && error.contains("fieldErrors") ? error["fieldErrors"] : none;
    const QString phone = firstFieldError(fieldErrors, "phone");
    if (!phone.isNull()) {
        return phone.contains(QStringLiteral("at least 3"), Qt::CaseInsensitive) ||
                       phone.contains(QStringLiteral("Too small"), Qt::CaseInsensitive)
                   ? catalogueText("authErrorPhoneTooShort")
                   : catalogueText("authErrorPhoneRequired");
    }
    const QString password = firstFieldError(fieldErrors, "password");
    if (!password.isNull()) {
        return password.contains(QStringLiteral("at least 6"), Qt::CaseInsensitive) ||
                       password.contains(QStringLiteral("6 character"), Qt::CaseInsensitive)
                   ? catalogueText("authErrorPasswordTooShortRegister")
                   : catalogueText("authErrorPasswordRequired");
    }
    return catalogueText("authErrorValidation");
}

QString authErrorMessage(const std::exception &failure, AuthPhase phase, bool online) {
    if (dynamic_cast<const NetworkError *>(&failure)) {
        return catalogueText("authErrorNetwork");
    }
    const auto *api = dynamic_cast<const ApiError *>(&failure);
    if (!api) {
        if (phase == AuthPhase::Bootstrap &&
            mentionsLocalDatabase(QString::fromUtf8(failure.what()))) {
            return catalogueText("authErrorLocalDatabase");
        }
        return online ? catalogueText("errorGeneric") : catalogueText("authErrorOffline");
    }

    const Json &body = api->body();
    const QString code = jsonString(body, "code");
    if (code == QLatin1String("VALIDATION_ERROR")) {
        return formMessage(body);
    }
    if (code == QLatin1String("AUTH_INVALID_CREDENTIALS")) {
        return catalogueText("authErrorInvalidCredentials");
    }
    if (code == QLatin1String("AUTH_PHONE_REGISTERED")) {
        return catalogueText("authErrorPhoneRegistered");
    }
    const int status = api->status();
    if (status == 400) {
        return formMessage(body);
    }
    const QString message = api->message().trimmed();
    if (message == QLatin1String("Invalid credentials")) {
        return catalogueText("authErrorInvalidCredentials");
    }
    if (message == QLatin1String("Phone already registered")) {
        return catalogueText("authErrorPhoneRegistered");
    }
    if (message == QLatin1String("Invalid token")) {
        return catalogueText("authErrorSession");
    }
    if (phase == AuthPhase::Bootstrap) {
        if (status == 401) {
            return catalogueText("authErrorSession");
        }
        if (status == 403) {
            return catalogueText("authErrorForbidden");
        }
        return status >= 500 ? catalogueText("authErrorServer")
                             : catalogueText("authErrorBootstrap");
    }
    switch (status) {
    case 401:
        return catalogueText("authErrorInvalidCredentials");
    case 403:
        return catalogueText("authErrorForbidden");
    case 409:
        return catalogueText("authErrorPhoneRegistered");
    default:
        break;
    }
    if (status >= 500) {
        return catalogueText("authErrorServer");
    }
    if (!online) {
        return catalogueText("authErrorOffline");
    }
    // The cloud's own words may be English or technical: the user reads the catalogue's.
    return catalogueFailureText(failure);
}

} // namespace norvy
