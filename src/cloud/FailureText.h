#pragma once

#include <QString>

#include <exception>

namespace norvy {

// The French line a user reads for a failed action or push: always a text of the catalogue,
// never the transport's, the engine's or the cloud's own words (English or technical).
// The cloud's answer picks the line by its code and status; the form's own checks say more
// before anything is sent.
QString failureText(const std::exception &failure);

} // namespace norvy
