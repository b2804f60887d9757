#include "AccountRoutes.h"

#include "BodyFields.h"
#include "CloudStorage.h"
#include "TokenRoutes.h"
#include "WireError.h"
#include "WireLimits.h"

namespace norvy::server {

Reply AccountRoutes::registerOwner(const RouteCall &call) {
    // Every registration counts: each makes an account, or tells whether a phone has one.
    RateGate gate(call.store);
    if (!gate.enter(
            {{RateGate::registrationAddress(call.client), call.limits.registrationPerAddress}})) {
        return Reply::tooManyAttempts(gate.retryAfter());
    }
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
    return {201, Json{{"token",
                       call.store.issueToken("owner", *userId, QString(), QString()).toStdString()},
                      {"user", Json{{"name", ""}}}}};
}

Reply AccountRoutes::signIn(const RouteCall &call) {
    const QString phone = BodyFields::text(call.body, "phone");
    // Counted before the password is hashed: a refusal costs no hash.
    RateGate gate(call.store);
    if (!gate.enter({{RateGate::signInPhone(phone), call.limits.signInPerPhone},
                     {RateGate::signInAddress(call.client), call.limits.signInPerAddress}})) {
        return Reply::tooManyAttempts(gate.retryAfter());
    }
    const auto userId = call.store.checkPassword(phone, BodyFields::text(call.body, "password"));
    if (!userId) {
        return {401, WireError::body(WireError::kCodeInvalidCredentials,
                                     QString::fromLatin1(WireError::kInvalidCredentials))};
    }
    // Only failures count. The phone's owner proved who it is: its typing mistakes are
    // forgotten; the address's failures stay (one's own account must not clear guesses at
    // others').
    gate.forgetAttempt();
    gate.forgetSubject(RateGate::signInPhone(phone));
    return {200, Json{{"token",
                       call.store.issueToken("owner", *userId, QString(), QString()).toStdString()},
                      {"user", Json{{"name", call.store.userName(*userId).toStdString()}}}}};
}

Reply AccountRoutes::linkPlace(const RouteCall &call) {
    RateGate gate(call.store);
    if (!gate.enter({{RateGate::linkAddress(call.client), call.limits.linkPerAddress}})) {
        return Reply::tooManyAttempts(gate.retryAfter());
    }
    // The storage reads the code without regard to case, blanks or dashes.
    const auto placeId = call.store.placeOfCode(BodyFields::text(call.body, "code"));
    if (!placeId) {
        return Reply::error(404, QStringLiteral("Code d’accès inconnu"));
    }
    // Only unknown codes count: a station's own code, asked again for its catalogue, does not.
    gate.forgetAttempt();
    // The till's name, optional: a program that sends none makes a computer without one. Cut
    // to a name's length rather than refused: the name never stops a link.
    const QString tillName =
        BodyFields::text(call.body, "tillName").trimmed().left(WireLimits::kMaxTillNameChars);
    // A computer that already holds a live token of this place gets it back, not another.
    const bool again = call.caller.isPlace() && call.caller.placeId == *placeId;
    if (again && !tillName.isEmpty()) {
        call.store.renameTill(call.caller.token, tillName);
    }
    const QString token =
        again ? call.caller.token : call.store.issueToken("place", QString(), *placeId, tillName);
    return {200, TokenRoutes::placeAnswer(call.store, *placeId, token)};
}

} // namespace norvy::server
