#pragma once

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

// One wash as the cloud returns it from a pull; optional fields are those the cloud may omit.
struct PulledActivity {
    QString clientLocalId;
    QString serverId;
    QString plate;
    std::optional<QString> vehicleType;
    QString serviceName;
    double servicePrice = 0;
    Json extras = Json::array(); // null when the cloud sent null
    double amount = 0;
    std::optional<QString> commissionLabel;
    std::optional<double> commissionAmount;
    std::optional<double> amountAfterCommission;
    QString paymentMethod;
    QString employeeName;
    std::optional<QString> employeeServerId;
    QString performedAt;
    QString updatedAt;
    // When the cloud stored this version (its own clock); empty when it gave none.
    QString receivedAt;
};

// One till closing as the cloud returns it from a pull.
struct PulledClosing {
    QString clientLocalId;
    QString serverId;
    QString closedAt;
    qint64 countedAmount = 0;
    qint64 expectedAmount = 0;
    qint64 expectedWashes = 0;
    QString employeeName;
    std::optional<QString> employeeServerId;
    QString note;
    QString updatedAt;
    // When the cloud stored it (its own clock); empty when it gave none.
    QString receivedAt;
};

} // namespace norvy
