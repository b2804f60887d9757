#pragma once

#include "Payloads.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvy {

// One service's base price changed in every place that has a service of that name (names
// compared as catalogueNameKey compares them). Pure: read from the cloud's catalogue.
class ServicePriceChange {
public:
    struct Target {
        QString placeName;
        ServiceRecord service; // as the cloud holds it: every other field is sent back unchanged
    };

    // The distinct service names of the owner's places, each spelt as first met, in that
    // order (places in the payload's order).
    static QStringList serviceNames(const BootstrapPayload &payload);
    // Every service of that name, place by place in the payload's order; a place without one
    // is not listed.
    static QList<Target> targets(const BootstrapPayload &payload, const QString &name);
};

} // namespace norvy
