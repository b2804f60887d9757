/*
 * Builds the standard refusals, so that handlers share one status and body for each case. Most
 * pass through error(), which wraps a message with WireError; validation() sends errors by field
 * instead.
 */
#include "Reply.h"

#include "WireError.h"

namespace norvy::server {

Reply Reply::error(int status, const QString &message) {
    return {status, WireError::body(message)};
}

Reply Reply::invalidToken() {
    return error(401, QString::fromLatin1(WireError::kInvalidToken));
}

Reply Reply::forbidden() {
    return error(403, QStringLiteral("Accès refusé"));
}

Reply Reply::notFound() {
    return error(404, QStringLiteral("Introuvable"));
}

Reply Reply::validation(const Json &fieldErrors) {
    return {400, WireError::validation(fieldErrors)};
}

Reply Reply::internalError() {
    return error(500, QStringLiteral("Erreur interne du serveur"));
}

Reply Reply::tooManyAttempts(int retryAfter) {
    Reply reply = error(429, QStringLiteral("Trop de tentatives. Réessayez plus tard."));
    // Sent as a header by whoever writes the reply; the body does not hold the delay.
    reply.retryAfter = retryAfter;
    return reply;
}

Reply Reply::upgradeRequired() {
    Reply reply = error(426, QStringLiteral("Une connexion WebSocket est attendue"));
    // Tells the client which protocol and version to ask for.
    reply.headers = {{"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"}};
    return reply;
}

} // namespace norvy::server
