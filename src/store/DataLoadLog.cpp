/*
 * Writes data-load messages to one logging category as a fixed prefix, the message and its JSON
 * value.
 */
#include "DataLoadLog.h"

namespace norvy {

Q_LOGGING_CATEGORY(lcDataLoad, "norvy.dataload")

namespace {
QString line(const char *message, const nlohmann::ordered_json &value) {
    // Indent -1 keeps the JSON on one line; invalid UTF-8 is replaced, where the default handler
    // would throw.
    return QStringLiteral("[Norvy data load] %1 %2")
        .arg(QString::fromUtf8(message),
             QString::fromStdString(
                 value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
}
} // namespace

void logDataLoad(const char *message, const nlohmann::ordered_json &value) {
    qCInfo(lcDataLoad).noquote() << line(message, value);
}

void warnDataLoad(const char *message, const nlohmann::ordered_json &value) {
    qCWarning(lcDataLoad).noquote() << line(message, value);
}

} // namespace norvy
