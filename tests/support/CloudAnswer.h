#pragma once

#include "CloudApi.h"
#include "CloudErrors.h"
#include "TestSupport.h"

#include <optional>
#include <utility>

namespace norvy::test {

// The status of a request to the cloud (200 for any success) and its body: a refusal is an
// answer to look at, not a failure of the test.
inline std::pair<int, Json> cloudAnswer(CloudApi &api, const QString &path,
                                        const QByteArray &method, const QString &token,
                                        const std::optional<Json> &body = std::nullopt) {
    try {
        return {200, await(api.apiRequest(path, method, body, token))};
    } catch (const ApiError &error) {
        return {error.status(), error.body()};
    }
}

} // namespace norvy::test
