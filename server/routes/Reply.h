#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace norvy::server {

using Json = nlohmann::ordered_json;

// One answer: a status and a JSON body, or a body already written as JSON text.
struct Reply {
    int status = 200;
    Json body = nullptr;  // null: no body
    QByteArray text = {}; // sent as it is when not empty (body stays null)
    int retryAfter = 0;   // seconds; sent as Retry-After when more than 0
    QList<std::pair<QByteArray, QByteArray>> headers = {}; // more header fields, as they are

    // The refusals a person can meet are in French: the program shows their text unchanged.
    // The texts it reads as protocol (WireError) stay as they are.
    static Reply error(int status, const QString &message);
    static Reply invalidToken();
    static Reply forbidden();
    static Reply notFound();
    static Reply validation(const Json &fieldErrors);
    static Reply internalError();
    // 429: a rate limit is reached; the client may try again after that many seconds.
    static Reply tooManyAttempts(int retryAfter);
    // 426: the live channel is asked for without a WebSocket upgrade.
    static Reply upgradeRequired();
};

} // namespace norvy::server
