#include "AccountRoutes.h"

#include "BodyFields.h"
#include "CloudStorage.h"
#include "TokenRoutes.h"
#include "WireError.h"

namespace norvy::server {

Reply AccountRoutes::registerOwner(const RouteCall &call) {
    const QString phone = BodyFields::text(call.body, "phone");
    const QString password = BodyFields::text(call.body, "password");
    Json fieldErrors = Json::object();
    if (phone.trimmed().size() < 3) {
        fieldErrors["phone"] = Json::array({"String must contain at least 3 character(s)"});
    }
    if (password.size() < 6) {
        fieldErrors["password"] = Json::array({"String must contain at least 6 character(s)"});
    }
    if (!fieldErrors.empty()) {
        return Reply::validation(fieldErrors);
    }
    const auto userId = call.store.createUser(phone, password);
    if (!userId) {
        return {409, WireError::body(WireError::kCodePhoneRegistered,
                                     QString::fromLatin1(WireError::kPhoneRegistered))};
    }
    return {201, Json{{"token", call.store.issueToken("owner", *userId, QString()).toStdString()},
                      {"user", Json{{"name", ""}}}}};
}

Reply AccountRoutes::signIn(const RouteCall &call) {
    const auto userId = call.store.checkPassword(BodyFields::text(call.body, "phone"),
                                                 BodyFields::text(call.body, "password"));
    if (!userId) {
        return {401, WireError::body(WireError::kCodeInvalidCredentials,
                                     QString::fromLatin1(WireError::kInvalidCredentials))};
    }
    return {200, Json{{"token", call.store.issueToken("owner", *userId, QString()).toStdString()},
                      {"user", Json{{"name", call.store.userName(*userId).toStdString()}}}}};
}

Reply AccountRoutes::linkPlace(const RouteCall &call) {
    const QString code = BodyFields::text(call.body, "code").trimmed().toUpper();
    const auto placeId = code.isEmpty() ? std::nullopt : call.store.placeOfCode(code);
    if (!placeId) {
        return Reply::error(404, QStringLiteral("Code d’accès inconnu"));
    }
    // A computer that already holds a live token of this place gets it back, not another.
    const QString token = call.caller.isPlace() && call.caller.placeId == *placeId
                              ? call.caller.token
                              : call.store.issueToken("place", QString(), *placeId);
    return {200, TokenRoutes::placeAnswer(call.store, *placeId, token)};
}

} // namespace norvy::server
