#pragma once

#include <QString>

#include <exception>

namespace norvy {

// The line a user reads for a failed action or push. A refusal the cloud explains with its
// own `error` text shows that text unchanged: the cloud knows why it refused ("Service
// utilisé"), a line picked by status would guess. Everything else reads as a line of the
// catalogue: a bare code or a validation body, a refused session (401), a server fault
// (5xx, whose words are for its operators), a lost connection, anything local.
QString failureText(const std::exception &failure);

// Always a line of the catalogue, never the cloud's own words: for the screens that put every
// failure in their own terms (registration and sign-in).
QString catalogueFailureText(const std::exception &failure);

} // namespace norvy
