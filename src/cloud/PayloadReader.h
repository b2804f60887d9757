#pragma once

#include "Payloads.h"

#include <vector>

// Cloud answers → payload records. Structure is checked (a required array, object or token
// of the wrong kind is a BadResponseError); single values are read leniently.
namespace norvy {

struct AuthResult {
    QString token;
    QString userName; // empty when the cloud sent none
};

struct SyncResult {
    QString clientLocalId;
    QString serverId; // empty when the cloud did not store the wash
    bool skipped = false;
};

AuthResult readAuthResult(const Json &body);
BootstrapPayload readBootstrapPayload(const Json &body);
PlaceLinkPayload readPlaceLinkPayload(const Json &body);
PlaceRecord readPlaceRecord(const Json &body);
ServiceRecord readServiceRecord(const Json &body);
ExtraRecord readExtraRecord(const Json &body);
NamedRecord readNamedRecord(const Json &body);
QString readCreatedId(const Json &body);
std::vector<SyncResult> readSyncResults(const Json &body);
std::vector<PulledActivity> readPulledActivities(const Json &body);
PulledActivity readPulledActivity(const Json &element);

} // namespace norvy
