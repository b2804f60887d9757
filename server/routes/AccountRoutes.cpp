#include "AccountRoutes.h"

#include "BodyFields.h"
#include "CloudStorage.h"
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
    // The storage reads the code without regard to case, blanks or dashes.
    const auto placeId = call.store.placeOfCode(BodyFields::text(call.body, "code"));
    if (!placeId) {
        return Reply::error(404, QStringLiteral("Code d’accès inconnu"));
    }
    CloudStorage &store = call.store;
    return {200, Json{{"token", store.issueToken("place", QString(), *placeId).toStdString()},
                      {"place", store.placeJson(*placeId, true)},
                      {"services", store.itemsOfPlace("services", *placeId, false)},
                      {"extras", store.itemsOfPlace("extras", *placeId, false)},
                      {"employees", store.itemsOfPlace("employees", *placeId, false)},
                      {"vehicleTypes", store.itemsOfPlace("vehicle_types", *placeId, false)}}};
}

} // namespace norvy::server
