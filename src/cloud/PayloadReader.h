#pragma once

#include "Payloads.h"
#include "SyncResult.h"

#include <QStringList>

#include <vector>

// Cloud answers → payload records. Structure is checked (a required array, object or token
// of the wrong kind is a BadResponseError); single values are read leniently.
namespace norvy {

struct AuthResult {
    QString token;
    QString userName; // empty when the cloud sent none
};

// One page of a pull as read: the washes that passed, and how many elements the cloud listed
// (read or not), so that paging goes on past a refused element.
struct PulledActivityPage {
    std::vector<PulledActivity> activities;
    qsizetype listed = 0;
    QStringList refused; // why each refused element was refused
};

AuthResult readAuthResult(const Json &body);
BootstrapPayload readBootstrapPayload(const Json &body);
PlaceLinkPayload readPlaceLinkPayload(const Json &body);
PlaceRecord readPlaceRecord(const Json &body);
ServiceRecord readServiceRecord(const Json &body);
ExtraRecord readExtraRecord(const Json &body);
NamedRecord readNamedRecord(const Json &body);
QString readCreatedId(const Json &body);
// The answer {"computers":[…]}: a computer without an id is left out.
std::vector<LinkedComputer> readLinkedComputers(const Json &body);
std::vector<SyncResult> readSyncResults(const Json &body);
// The answer {"activities":[…]}: missing or null "activities" is an empty page; anything but
// a list (or an answer that is not an object) is a BadResponseError. Each element that is not
// a whole wash is left out of the page, the rest is read.
PulledActivityPage readPulledActivityPage(const Json &body);
std::vector<PulledActivity> readPulledActivities(const Json &body);
// One element; a BadResponseError saying why when WashWire refuses it.
PulledActivity readPulledActivity(const Json &element);

} // namespace norvy
