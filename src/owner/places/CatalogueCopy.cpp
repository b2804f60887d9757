/*
 * Works out what one place's catalogue would gain from another's, matching entries by name key
 * because ids differ between places. PlaceCatalogue::of picks each side out of the payload and
 * plan lists what the target lacks, with per-type prices and commission options carrying the
 * type's name beside their JSON. within cuts a newer plan down to one already shown. forTarget
 * then turns the type names into the target's own ids, so it needs the target's vehicle types,
 * including those just added.
 */
#include "CatalogueCopy.h"

#include <QHash>
#include <QSet>

namespace norvy {

namespace {

// A vehicle type id as the lists carry it: text, or a number written as text.
QString typeIdOf(const Json &element) {
    if (!element.is_object() || !element.contains("vehicleTypeId")) {
        return QString();
    }
    const Json &id = element["vehicleTypeId"];
    if (id.is_string()) {
        return QString::fromStdString(id.get<std::string>());
    }
    // The type map is keyed by text, so a numeric 7 has to become "7" to be found.
    if (id.is_number_integer()) {
        return QString::number(id.get<qint64>());
    }
    return QString();
}

// The source's elements with their vehicle type named. A per-type price must name a type; a
// commission option may name none (every type). An element naming a type the source no
// longer has applied to nothing there and is left out.
QList<CatalogueCopy::TypedElement> named(const Json &elements, const QHash<QString, QString> &types,
                                         bool typeRequired) {
    QList<CatalogueCopy::TypedElement> out;
    if (!elements.is_array()) {
        return out;
    }
    for (const Json &element : elements) {
        if (!element.is_object()) {
            continue;
        }
        // A null vehicleTypeId counts as naming no type, just like a missing one.
        const bool namesType =
            element.contains("vehicleTypeId") && !element["vehicleTypeId"].is_null();
        if (!namesType) {
            if (!typeRequired) {
                out.append({QString(), element});
            }
            continue;
        }
        const auto type = types.constFind(typeIdOf(element));
        // A type with a blank name is dropped too: forTarget reads an empty typeName as "every
        // type", which would widen an element meant for one type.
        if (type != types.constEnd() && !catalogueNameKey(*type).isEmpty()) {
            out.append({*type, element});
        }
    }
    return out;
}

} // namespace

QString catalogueNameKey(const QString &name) {
    // A name of nothing but blanks gives an empty key, which plan uses to skip nameless rows.
    return name.simplified().toCaseFolded();
}

// Keeps the payload's order, which plan passes on to its additions; an id that matches nothing
// gives an empty catalogue.
PlaceCatalogue PlaceCatalogue::of(const BootstrapPayload &payload, const QString &placeId) {
    PlaceCatalogue catalogue;
    for (const ServiceRecord &service : payload.services) {
        if (service.placeId == placeId) {
            catalogue.services.push_back(service);
        }
    }
    for (const ExtraRecord &extra : payload.extras) {
        if (extra.placeId == placeId) {
            catalogue.extras.push_back(extra);
        }
    }
    for (const NamedRecord &type : payload.vehicleTypes) {
        if (type.placeId == placeId) {
            catalogue.vehicleTypes.push_back(type);
        }
    }
    return catalogue;
}

CatalogueCopy CatalogueCopy::plan(const PlaceCatalogue &source, const PlaceCatalogue &target) {
    CatalogueCopy copy;
    // Every name the target has, or will have once an earlier row of the source is added.
    QSet<QString> types;
    QSet<QString> extras;
    QSet<QString> services;
    for (const NamedRecord &type : target.vehicleTypes) {
        types.insert(catalogueNameKey(type.name));
    }
    for (const ExtraRecord &extra : target.extras) {
        extras.insert(catalogueNameKey(extra.name));
    }
    for (const ServiceRecord &service : target.services) {
        services.insert(catalogueNameKey(service.name));
    }

    QHash<QString, QString> sourceTypes; // cloud id → name
    for (const NamedRecord &type : source.vehicleTypes) {
        // Recorded for every source type, even one the target already has, since the prices and
        // options of a new service may name it.
        sourceTypes.insert(type.id, type.name);
        const QString key = catalogueNameKey(type.name);
        if (!key.isEmpty() && !types.contains(key)) {
            // Adding the key at once makes a second source row of the same name, such as "suv"
            // after "SUV", count as present.
            types.insert(key);
            copy.m_vehicleTypes.append(type.name.trimmed());
        }
    }
    for (const ExtraRecord &extra : source.extras) {
        const QString key = catalogueNameKey(extra.name);
        if (!key.isEmpty() && !extras.contains(key)) {
            extras.insert(key);
            ExtraRecord added = extra;
            // Both ids belong to the source place, so they are cleared; the other fields are
            // copied as they are.
            added.id.clear();
            added.placeId.clear();
            added.name = extra.name.trimmed();
            copy.m_extras.append(added);
        }
    }
    for (const ServiceRecord &service : source.services) {
        const QString key = catalogueNameKey(service.name);
        // A service the target already has by name is skipped whole: its price, per-type prices
        // and commission options there stay untouched, even where the source differs.
        if (!key.isEmpty() && !services.contains(key)) {
            services.insert(key);
            copy.m_services.append({service.name.trimmed(), service.price,
                                    named(service.vehiclePrices, sourceTypes, true),
                                    named(service.commissionOptions, sourceTypes, false)});
        }
    }
    return copy;
}

// Only names are compared, and the entries kept come from this plan, not from shown. A service
// shown at 2000 and priced 2500 in this plan is therefore kept at 2500, and one that was shown but
// is no longer in this plan is not brought back.
CatalogueCopy CatalogueCopy::within(const CatalogueCopy &shown) const {
    QSet<QString> types;
    QSet<QString> extras;
    QSet<QString> services;
    for (const QString &name : shown.m_vehicleTypes) {
        types.insert(catalogueNameKey(name));
    }
    for (const ExtraRecord &extra : shown.m_extras) {
        extras.insert(catalogueNameKey(extra.name));
    }
    for (const NewService &service : shown.m_services) {
        services.insert(catalogueNameKey(service.name));
    }
    CatalogueCopy kept;
    for (const QString &name : m_vehicleTypes) {
        if (types.contains(catalogueNameKey(name))) {
            kept.m_vehicleTypes.append(name);
        }
    }
    for (const ExtraRecord &extra : m_extras) {
        if (extras.contains(catalogueNameKey(extra.name))) {
            kept.m_extras.append(extra);
        }
    }
    for (const NewService &service : m_services) {
        if (services.contains(catalogueNameKey(service.name))) {
            kept.m_services.append(service);
        }
    }
    return kept;
}

Json CatalogueCopy::forTarget(const QList<TypedElement> &elements,
                              const std::vector<NamedRecord> &targetTypes) {
    QHash<QString, QString> ids; // name key → the target's first type of that name
    for (const NamedRecord &type : targetTypes) {
        const QString key = catalogueNameKey(type.name);
        // When several target types share a name key, the first one keeps it, so the result does
        // not depend on later duplicates.
        if (!ids.contains(key)) {
            ids.insert(key, type.id);
        }
    }
    Json out = Json::array();
    for (const TypedElement &typed : elements) {
        Json element = typed.element;
        // An element for every type needs no id translated and goes out unchanged.
        if (typed.typeName.isEmpty()) {
            out.push_back(element);
            continue;
        }
        const auto id = ids.constFind(catalogueNameKey(typed.typeName));
        if (id == ids.constEnd()) {
            continue;
        }
        // If the source's "SUV" has id "a" and the target's "suv" has id "b", the element leaves
        // with "b". The id is written as text even where the source held a number; the element's
        // other fields stay as they were.
        element["vehicleTypeId"] = id->toStdString();
        out.push_back(element);
    }
    return out;
}

} // namespace norvy
