#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The error envelope of every refused request: {"error": text}, with a "code" beside it where
// the program tells failures apart by it, and the validation form
// {"code":"VALIDATION_ERROR","error":{"fieldErrors":{…},"formErrors":[…]}}.
namespace norvy {

struct WireError {
    // Texts the program reads as protocol: they stay as they are, in English.
    static constexpr const char *kInvalidToken = "Invalid token";
    static constexpr const char *kInvalidCredentials = "Invalid credentials";
    static constexpr const char *kPhoneRegistered = "Phone already registered";
    static constexpr const char *kCodeInvalidCredentials = "AUTH_INVALID_CREDENTIALS";
    static constexpr const char *kCodePhoneRegistered = "AUTH_PHONE_REGISTERED";
    static constexpr const char *kCodeValidation = "VALIDATION_ERROR";

    static nlohmann::ordered_json body(const QString &message);
    static nlohmann::ordered_json body(const char *code, const QString &message);
    // fieldErrors: {"phone": ["Required"], …}.
    static nlohmann::ordered_json validation(const nlohmann::ordered_json &fieldErrors);

    // The message a refusal carries, first that applies: a body that is not an object gives
    // the status text; a string "error" (empty: "Request failed"); a string "code"; an
    // "error" object ("Validation error"); else the status text, or "Request failed".
    static QString messageOf(const nlohmann::ordered_json &body, const QString &statusText);
};

} // namespace norvy
