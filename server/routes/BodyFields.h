#pragma once

#include "Reply.h"

#include <optional>

namespace norvy::server {

// Reading a request body's members, whatever was sent in their place.
class BodyFields {
public:
    // The member's text; empty when it is missing or not a string.
    static QString text(const Json &body, const char *key);
    // A name: a non-blank string, trimmed.
    static std::optional<QString> name(const Json &body);
};

} // namespace norvy::server
