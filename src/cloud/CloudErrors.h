#pragma once

#include "Error.h"

#include <nlohmann/json.hpp>

namespace norvy {

// The cloud answered with a status outside 200–299.
class ApiError : public Error {
public:
    ApiError(int status, const QString &message, nlohmann::ordered_json body)
        : Error(message)
        , m_status(status)
        , m_body(std::move(body)) {}
    int status() const noexcept { return m_status; }
    // The parsed body; an empty object when it was empty or not JSON.
    const nlohmann::ordered_json &body() const noexcept { return m_body; }

private:
    int m_status;
    nlohmann::ordered_json m_body;
};

// No HTTP answer at all: no network, refused or reset connection, TLS failure, time limit,
// or an answer too large to take.
class NetworkError : public Error {
public:
    enum Reason { Unreachable, TimedOut, TooLarge, Closed };
    explicit NetworkError(const QString &message, Reason reason = Unreachable)
        : Error(message)
        , m_reason(reason) {}
    // What went wrong, for the user's line; the message is the transport's, for diagnostics.
    Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

// A success answer whose body lacks what the caller needs, or holds it in the wrong shape.
class BadResponseError : public Error {
public:
    using Error::Error;
};

} // namespace norvy
