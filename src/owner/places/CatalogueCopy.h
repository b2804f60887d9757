#pragma once

#include "Payloads.h"

#include <QList>
#include <QString>

#include <vector>

namespace norvy {

// Two names of a catalogue stand for the same thing when they read the same trimmed, with
// inner blanks collapsed and case ignored: an owner who typed "Lavage complet" at one place
// and "lavage  Complet" at another means one service, and a copy must not add it twice.
QString catalogueNameKey(const QString &name);

// One place's catalogue as the cloud holds it.
struct PlaceCatalogue {
    std::vector<ServiceRecord> services;
    std::vector<ExtraRecord> extras;
    std::vector<NamedRecord> vehicleTypes;

    // The rows of the payload whose placeId is that place's cloud id.
    static PlaceCatalogue of(const BootstrapPayload &payload, const QString &placeId);
};

// What copying one place's catalogue into another adds: every vehicle type, option and
// service of the source whose name the target lacks, each once, in the source's order.
// Nothing of the target is changed or removed. Pure: computed from the two catalogues.
class CatalogueCopy {
public:
    // A per-type price or a commission option of a new service. typeName: the name of the
    // source vehicle type it named, empty for an option that applies to every type.
    struct TypedElement {
        QString typeName;
        Json element;
    };
    struct NewService {
        QString name;
        double price = 0;
        QList<TypedElement> vehiclePrices;
        QList<TypedElement> commissionOptions;
    };

    static CatalogueCopy plan(const PlaceCatalogue &source, const PlaceCatalogue &target);

    const QStringList &vehicleTypes() const { return m_vehicleTypes; }
    const QList<ExtraRecord> &extras() const { return m_extras; }
    const QList<NewService> &services() const { return m_services; }
    bool isEmpty() const { return count() == 0; }
    qsizetype count() const { return m_vehicleTypes.size() + m_extras.size() + m_services.size(); }

    // Only what `shown` also adds: a copy sends no more than the owner was shown, whatever the
    // catalogues gained meanwhile.
    CatalogueCopy within(const CatalogueCopy &shown) const;

    // The elements for the target: each one's vehicleTypeId set to the target's vehicle type
    // of the same name; an element whose type the target does not have is left out.
    static Json forTarget(const QList<TypedElement> &elements,
                          const std::vector<NamedRecord> &targetTypes);

private:
    QStringList m_vehicleTypes;
    QList<ExtraRecord> m_extras;
    QList<NewService> m_services;
};

} // namespace norvy
