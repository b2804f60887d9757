#pragma once

#include "Payloads.h"

#include <QString>

namespace norvy {
class CloudApi;
}

namespace norvy::test {

// An owner's account made on the cloud through its API: the company "Lavo", one place "Akwa"
// with the service "Complet" at 2000 and the washer "Koffi".
struct CloudAccount {
    QString token;
    PlaceRecord akwa;
    ServiceRecord complet;
    NamedRecord koffi;

    // phone: a number no other account of the cloud has.
    static CloudAccount create(CloudApi &api, const QString &phone);
};

} // namespace norvy::test
