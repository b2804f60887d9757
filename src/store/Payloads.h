#pragma once

#include "ClosingWireForm.h"
#include "WashWire.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// The cloud's records as the local store consumes them. CloudApi reads them from the wire;
// identifiers arrive here already as text.
namespace norvy {

using Json = nlohmann::ordered_json;

struct CompanyRecord {
    QString id;   // empty when the cloud sent none
    QString name; // may be null
};

struct PlaceRecord {
    QString id;
    QString companyId;
    QString name;
    QString code;
    QString companyName; // place-link only; null when missing
};

struct ServiceRecord {
    QString id;
    QString placeId; // empty in a place-link payload
    QString name;
    double price = 0;
    Json vehiclePrices = Json::array();     // as sent
    Json commissionOptions = Json::array(); // as sent
};

struct ExtraRecord {
    QString id;
    QString placeId;
    QString name;
    double price = 0;
};

// Employees and vehicle types carry the same fields.
struct NamedRecord {
    QString id;
    QString placeId;
    QString name;
};

struct BootstrapPayload {
    std::vector<CompanyRecord> companies;
    std::vector<PlaceRecord> places;
    std::vector<ServiceRecord> services;
    std::vector<ExtraRecord> extras;
    std::vector<NamedRecord> employees;
    std::vector<NamedRecord> vehicleTypes;
};

struct PlaceLinkPayload {
    QString token;
    PlaceRecord place;
    std::vector<ServiceRecord> services;
    std::vector<ExtraRecord> extras;
    std::vector<NamedRecord> employees;
    std::vector<NamedRecord> vehicleTypes;
};

// One computer linked to a place (a station's token), as its owner sees it.
struct LinkedComputer {
    QString id;
    QString tillName; // empty: linked by a program that gave none
    QString linkedAt; // the cloud's instants, ISO 8601 UTC; empty when it sent none
    QString lastSeenAt;
};

// One wash and one till closing as the cloud returns them from a pull (their wire forms).
using PulledActivity = WashWire;
using PulledClosing = ClosingWireForm;

} // namespace norvy
