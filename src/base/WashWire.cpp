#include "WashWire.h"

#include "Francs.h"
#include "JsonText.h"
#include "WireInstant.h"
#include "WireLimits.h"

namespace norvy {

using Json = nlohmann::ordered_json;

namespace {

std::optional<QString> optionalText(const Json &object, const char *key) {
    const Json &value = jsonMember(object, key);
    if (!value.is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value.get<std::string>());
}

std::optional<double> optionalNumber(const Json &object, const char *key) {
    const Json &value = jsonMember(object, key);
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

QString idOf(const Json &object, const char *key) {
    const QString id = jsonIdText(jsonMember(object, key));
    return id.size() > WireLimits::kMaxIdChars ? QString() : id;
}

std::optional<WashWire> refused(QString *problem, const QString &why) {
    if (problem) {
        *problem = why;
    }
    return std::nullopt;
}

QString quoted(const char *key) {
    return QStringLiteral("« %1 »").arg(QString::fromLatin1(key));
}

} // namespace

Json WashWire::toJson() const {
    Json wire = Json::object();
    wire["clientLocalId"] = clientLocalId.toStdString();
    if (!placeId.isEmpty()) {
        wire["placeId"] = placeId.toStdString();
    }
    wire["plate"] = plate.toStdString();
    if (vehicleType && !vehicleType->isEmpty()) {
        wire["vehicleType"] = vehicleType->toStdString();
    }
    wire["serviceName"] = serviceName.toStdString();
    wire["servicePrice"] = francsJson(servicePrice);
    wire["extras"] = extras.is_array() ? extras : Json::array();
    wire["amount"] = francsJson(amount);
    if (commissionLabel && !commissionLabel->isEmpty()) {
        wire["commissionLabel"] = commissionLabel->toStdString();
    }
    const double commission = commissionAmount.value_or(0);
    wire["commissionAmount"] = francsJson(commission);
    wire["amountAfterCommission"] = francsJson(amountAfterCommission.value_or(amount - commission));
    wire["paymentMethod"] = paymentMethod.toStdString();
    wire["employeeName"] = employeeName.toStdString();
    if (employeeServerId && !employeeServerId->isEmpty()) {
        wire["employeeServerId"] = employeeServerId->toStdString();
    }
    wire["performedAt"] = performedAt.toStdString();
    wire["updatedAt"] = updatedAt.toStdString();
    if (!serverId.isEmpty()) {
        wire["serverId"] = serverId.toStdString();
    }
    if (!receivedAt.isEmpty()) {
        wire["receivedAt"] = receivedAt.toStdString();
    }
    return wire;
}

std::optional<WashWire> WashWire::fromJson(const Json &element, Form form, QString *problem) {
    if (!element.is_object()) {
        return refused(problem, QStringLiteral("lavage qui n’est pas un objet"));
    }
    WashWire w;
    w.clientLocalId = idOf(element, "clientLocalId");
    if (w.clientLocalId.isEmpty()) {
        return refused(problem, quoted("clientLocalId") + QStringLiteral(" manquant ou invalide"));
    }
    if (form == Form::Push) {
        w.placeId = idOf(element, "placeId");
        if (w.placeId.isEmpty()) {
            return refused(problem, quoted("placeId") + QStringLiteral(" manquant ou invalide"));
        }
    } else {
        w.placeId = idOf(element, "placeId"); // held, not required: the asker knows its place
        w.serverId = idOf(element, "serverId");
        if (w.serverId.isEmpty()) {
            return refused(problem, quoted("serverId") + QStringLiteral(" manquant ou invalide"));
        }
    }
    for (const auto &[key, target] :
         {std::pair{"plate", &w.plate}, std::pair{"serviceName", &w.serviceName},
          std::pair{"employeeName", &w.employeeName}}) {
        const std::optional<QString> text = optionalText(element, key);
        if (!text) {
            return refused(problem, quoted(key) + QStringLiteral(" doit être un texte"));
        }
        *target = *text;
    }
    const std::optional<double> amount = optionalNumber(element, "amount");
    if (!amount) {
        return refused(problem, quoted("amount") + QStringLiteral(" doit être un nombre"));
    }
    w.amount = *amount;
    for (const auto &[key, target] :
         {std::pair{"performedAt", &w.performedAt}, std::pair{"updatedAt", &w.updatedAt}}) {
        const std::optional<QString> text = optionalText(element, key);
        if (!text || !WireInstant::read(*text)) {
            return refused(problem, quoted(key) + QStringLiteral(" n’est pas un instant"));
        }
        *target = *text; // kept as sent: the program orders washes by this text
    }
    w.vehicleType = optionalText(element, "vehicleType");
    w.servicePrice = optionalNumber(element, "servicePrice").value_or(0);
    const Json &extras = jsonMember(element, "extras");
    w.extras = extras.is_array() ? extras : Json::array();
    w.commissionLabel = optionalText(element, "commissionLabel");
    w.commissionAmount = optionalNumber(element, "commissionAmount");
    w.amountAfterCommission = optionalNumber(element, "amountAfterCommission");
    w.paymentMethod = optionalText(element, "paymentMethod").value_or(QString());
    w.employeeServerId = optionalText(element, "employeeServerId");
    w.receivedAt = optionalText(element, "receivedAt").value_or(QString());
    return w;
}

} // namespace norvy
