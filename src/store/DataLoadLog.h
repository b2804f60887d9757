#pragma once

#include <QLoggingCategory>
#include <QString>

#include <nlohmann/json.hpp>

namespace norvy {

Q_DECLARE_LOGGING_CATEGORY(lcDataLoad)

// "[Norvy data load] <message> <value>" on the diagnostic output. Values never hold tokens.
void logDataLoad(const char *message, const nlohmann::ordered_json &value);
void warnDataLoad(const char *message, const nlohmann::ordered_json &value);

} // namespace norvy
