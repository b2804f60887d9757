#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace norvy {

// The cloud's answer for one pushed wash or closing: {"clientLocalId", "serverId"} when it
// stored it, {"clientLocalId", "skipped": true} (with a reason for closings) when it refused;
// a refusal of the element's content also carries "code": "VALIDATION_ERROR" and
// "fieldErrors": {member: [why, …]}, naming the members at fault.
struct SyncResult {
    QString clientLocalId;
    QString serverId; // empty when the cloud did not store it
    bool skipped = false;
    QString reason; // the cloud's word for a refusal ("invalid", "forbidden"); may be empty
    QString code;   // "VALIDATION_ERROR" when members were at fault
    nlohmann::ordered_json fieldErrors = nlohmann::ordered_json::object();

    nlohmann::ordered_json toJson() const;
    // Read leniently: a member missing or of the wrong kind counts as absent.
    static SyncResult fromJson(const nlohmann::ordered_json &element);
};

} // namespace norvy
