/*
 * Both functions walk the places in the outer loop and the services in the inner one, so results
 * follow the order of the places, and a service whose placeId matches no place is passed over.
 */
#include "ServicePriceChange.h"

#include "CatalogueCopy.h"

#include <QSet>

namespace norvy {

QStringList ServicePriceChange::serviceNames(const BootstrapPayload &payload) {
    QStringList names;
    QSet<QString> seen;
    for (const PlaceRecord &place : payload.places) {
        for (const ServiceRecord &service : payload.services) {
            const QString key = catalogueNameKey(service.name);
            // The set holds keys and the list holds spellings: two spellings with one key give one
            // entry, the first met.
            if (service.placeId == place.id && !key.isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                names.append(service.name.simplified());
            }
        }
    }
    return names;
}

QList<ServicePriceChange::Target> ServicePriceChange::targets(const BootstrapPayload &payload,
                                                              const QString &name) {
    QList<Target> found;
    const QString key = catalogueNameKey(name);
    // A blank name would otherwise match the services whose own key is empty.
    if (key.isEmpty()) {
        return found;
    }
    for (const PlaceRecord &place : payload.places) {
        for (const ServiceRecord &service : payload.services) {
            if (service.placeId == place.id && catalogueNameKey(service.name) == key) {
                found.append({place.name, service});
            }
        }
    }
    return found;
}

} // namespace norvy
