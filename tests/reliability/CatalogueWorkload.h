#pragma once

#include "Payloads.h"

#include <QString>

// The two catalogues the crash worker applies one after the other, as the cloud would send
// them: the old one (0) and the new one (1), where services are renamed, repriced, removed
// and added, employees removed, renamed and added, extras and vehicle types changed and two
// places renamed. Every field is derived from the numbers, so the worker and its checks
// build the same payloads.
namespace norvy::test {

constexpr int kCataloguePlaces = 4;
constexpr int kCatalogueServices = 150;
constexpr int kCatalogueExtras = 40;
constexpr int kCatalogueEmployees = 60;
constexpr int kCatalogueVehicleTypes = 12;

inline QString cataloguePlaceId(int p) {
    return QStringLiteral("place-%1").arg(p);
}

inline PlaceRecord cataloguePlace(int p, int version) {
    PlaceRecord place;
    place.id = cataloguePlaceId(p);
    place.companyId = QStringLiteral("company-1");
    place.name = version && p == 2 ? QStringLiteral("Station %1 – Bonabéri").arg(p)
                                   : QStringLiteral("Station %1").arg(p);
    place.code =
        version && p == 1 ? QStringLiteral("ST-%1-B").arg(p) : QStringLiteral("ST-%1").arg(p);
    place.companyName = QStringLiteral("Lavage Éclair");
    return place;
}

// Item i of a kind in place p: "svc-2-017".
inline QString catalogueItemId(const char *kind, int p, int i) {
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(kind))
        .arg(p)
        .arg(i, 3, 10, QLatin1Char('0'));
}

// The items of place p; placeId is empty in a place-link answer, as the cloud sends it.
inline std::vector<ServiceRecord> catalogueServices(int p, int version, const QString &placeId) {
    std::vector<ServiceRecord> out;
    const int count = kCatalogueServices + (version ? 10 : 0);
    for (int i = 0; i < count; ++i) {
        if (version && i % 10 == 9) {
            continue; // removed from the new catalogue
        }
        ServiceRecord s;
        s.id = catalogueItemId("svc", p, i);
        s.placeId = placeId;
        s.name = QStringLiteral("Lavage n°%1").arg(i);
        s.price = 1000 + 100 * i;
        if (version && i % 3 == 0) {
            s.name += QStringLiteral(" ✓ premium");
        }
        if (version && i % 3 == 1) {
            s.price += 250;
        }
        s.vehiclePrices = Json::array({Json{
            {"vehicleTypeId", catalogueItemId("vt", p, i % kCatalogueVehicleTypes).toStdString()},
            {"price", 1500 + 100 * i + (version && i % 4 == 2 ? 500 : 0)}}});
        if (i % 2) {
            s.commissionOptions = Json::array({Json{{"label", "Commission 10 %"}, {"rate", 10}}});
        }
        out.push_back(std::move(s));
    }
    return out;
}

inline std::vector<ExtraRecord> catalogueExtras(int p, int version, const QString &placeId) {
    std::vector<ExtraRecord> out;
    const int count = kCatalogueExtras + (version ? 4 : 0);
    for (int i = 0; i < count; ++i) {
        if (version && i % 8 == 7) {
            continue;
        }
        out.push_back({catalogueItemId("ext", p, i), placeId, QStringLiteral("Cire été %1").arg(i),
                       double(200 + 50 * i + (version && i % 2 == 0 ? 100 : 0))});
    }
    return out;
}

inline std::vector<NamedRecord> catalogueEmployees(int p, int version, const QString &placeId) {
    std::vector<NamedRecord> out;
    for (int i = 0; i < kCatalogueEmployees; ++i) {
        if (version && i % 3 == 0) {
            continue; // a third of the team left
        }
        QString name = QStringLiteral("Koffi Ahouansou %1").arg(i);
        if (version && i % 5 == 1) {
            name = QStringLiteral("Adjoa Mensah-Dossou %1").arg(i);
        }
        out.push_back({catalogueItemId("emp", p, i), placeId, name});
    }
    for (int i = 0; version && i < 20; ++i) {
        out.push_back({catalogueItemId("emp", p, 100 + i), placeId,
                       QStringLiteral("Nouvel employé %1").arg(i)});
    }
    return out;
}

inline std::vector<NamedRecord> catalogueVehicleTypes(int p, int version, const QString &placeId) {
    std::vector<NamedRecord> out;
    const int count = kCatalogueVehicleTypes + (version ? 2 : 0);
    for (int i = 0; i < count; ++i) {
        if (version && i == 5) {
            continue;
        }
        QString name = QStringLiteral("Véhicule %1").arg(i);
        if (version && i % 4 == 0) {
            name = QStringLiteral("4×4 – grand gabarit %1").arg(i);
        }
        out.push_back({catalogueItemId("vt", p, i), placeId, name});
    }
    return out;
}

// The owner's bootstrap: every place with its items.
inline BootstrapPayload ownerCatalogue(int version) {
    BootstrapPayload payload;
    payload.companies.push_back({QStringLiteral("company-1"), QStringLiteral("Lavage Éclair")});
    for (int p = 1; p <= kCataloguePlaces; ++p) {
        const QString id = cataloguePlaceId(p);
        payload.places.push_back(cataloguePlace(p, version));
        auto append = [](auto &to, auto &&from) { to.insert(to.end(), from.begin(), from.end()); };
        append(payload.services, catalogueServices(p, version, id));
        append(payload.extras, catalogueExtras(p, version, id));
        append(payload.employees, catalogueEmployees(p, version, id));
        append(payload.vehicleTypes, catalogueVehicleTypes(p, version, id));
    }
    return payload;
}

// A station's place-link answer: the first place and its items.
inline PlaceLinkPayload stationCatalogue(int version) {
    PlaceLinkPayload payload;
    payload.token = QStringLiteral("station-token");
    payload.place = cataloguePlace(1, version);
    payload.services = catalogueServices(1, version, QString());
    payload.extras = catalogueExtras(1, version, QString());
    payload.employees = catalogueEmployees(1, version, QString());
    payload.vehicleTypes = catalogueVehicleTypes(1, version, QString());
    return payload;
}

} // namespace norvy::test
