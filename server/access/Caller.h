#pragma once

#include <QString>

namespace norvy::server {

// Who sent a request, as its bearer token tells: nobody, an owner, or a station linked to one
// place.
struct Caller {
    enum class Kind { Nobody, Owner, Place };
    Kind kind = Kind::Nobody;
    QString userId;  // an owner's
    QString placeId; // a station's
    QString token;   // the bearer token that named it: to withdraw it, or give it back

    bool isOwner() const { return kind == Kind::Owner; }
    bool isPlace() const { return kind == Kind::Place; }
};

} // namespace norvy::server
