#pragma once

#include "Payloads.h"

#include <QString>

#include <exception>

namespace norvy {

// Where a sign-in or registration failed: talking to the account endpoints, or loading the
// account's data afterwards.
enum class AuthPhase { Auth, Bootstrap };

// "+" then the digits of the prefix and of the national number; everything else is dropped.
QString composePhone(const QString &dialCode, const QString &nationalNumber);

// The French line shown under the form for a failed submission.
QString authErrorMessage(const std::exception &failure, AuthPhase phase, bool online);

// The French line for a refused form, from the cloud's `error` object.
QString validationErrorMessage(const Json &error);

} // namespace norvy
