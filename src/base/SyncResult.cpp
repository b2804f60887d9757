/*
 * Turns the answer for one pushed element into JSON and back. Writing leaves out what is unset;
 * reading checks the type of each member and keeps an empty or false value where it does not fit,
 * so a malformed answer still gives a result.
 */
#include "SyncResult.h"

#include "JsonText.h"

namespace norvy {

using Json = nlohmann::ordered_json;

Json SyncResult::toJson() const {
    Json result{{"clientLocalId", clientLocalId.toStdString()}};
    if (!serverId.isEmpty()) {
        result["serverId"] = serverId.toStdString();
    }
    // Reason, code and fieldErrors travel only with a refusal: on a result that is not skipped
    // they are not written.
    if (skipped) {
        result["skipped"] = true;
        if (!reason.isEmpty()) {
            result["reason"] = reason.toStdString();
        }
        if (!code.isEmpty()) {
            // fieldErrors goes out with every code, even as an empty object.
            result["code"] = code.toStdString();
            result["fieldErrors"] = fieldErrors;
        }
    }
    return result;
}

SyncResult SyncResult::fromJson(const Json &element) {
    SyncResult r;
    const Json &id = jsonMember(element, "clientLocalId");
    r.clientLocalId = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
    r.serverId = jsonIdText(jsonMember(element, "serverId"));
    const Json &skipped = jsonMember(element, "skipped");
    r.skipped = skipped.is_boolean() && skipped.get<bool>();
    const Json &reason = jsonMember(element, "reason");
    r.reason = reason.is_string() ? QString::fromStdString(reason.get<std::string>()) : QString();
    const Json &code = jsonMember(element, "code");
    r.code = code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString();
    const Json &fieldErrors = jsonMember(element, "fieldErrors");
    if (fieldErrors.is_object()) {
        r.fieldErrors = fieldErrors;
    }
    return r;
}

} // namespace norvy
