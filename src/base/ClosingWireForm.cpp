#include "ClosingWireForm.h"

#include "Francs.h"
#include "JsonText.h"
#include "WireInstant.h"
#include "WireLimits.h"

namespace norvy {

using Json = nlohmann::ordered_json;

namespace {

// Why an element is refused; thrown inside the reader only, never out of it.
struct Refusal {
    QString why;
};

QString name(const char *key) {
    return QString::fromLatin1(key);
}

QString idMember(const Json &object, const char *key) {
    const QString id = jsonIdText(jsonMember(object, key));
    if (id.isEmpty() || id.size() > WireLimits::kMaxIdChars) {
        throw Refusal{QStringLiteral("« %1 » manquant ou invalide").arg(name(key))};
    }
    return id;
}

// A text member: required (missing, null or another kind refused), or optional (missing and
// null read as none).
std::optional<QString> textMember(const Json &object, const char *key, bool required,
                                  qsizetype most) {
    const Json &value = jsonMember(object, key);
    if (value.is_null() && !required) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        throw Refusal{QStringLiteral("« %1 » doit être un texte").arg(name(key))};
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.size() > most) {
        throw Refusal{QStringLiteral("« %1 » trop long").arg(name(key))};
    }
    return text;
}

QString instantMember(const Json &object, const char *key) {
    const std::optional<QString> instant =
        WireInstant::read(*textMember(object, key, true, WireLimits::kMaxIdChars));
    if (!instant) {
        throw Refusal{QStringLiteral("« %1 » n’est pas un instant").arg(name(key))};
    }
    return *instant;
}

qint64 amountMember(const Json &object, const char *key, qint64 most) {
    const std::optional<qint64> amount = wholeJsonNumber(jsonMember(object, key), most);
    if (!amount) {
        throw Refusal{QStringLiteral("« %1 » n’est pas un montant entier de 0 à %2")
                          .arg(name(key))
                          .arg(most)};
    }
    return *amount;
}

} // namespace

Json ClosingWireForm::toJson() const {
    Json wire = Json::object();
    wire["clientLocalId"] = clientLocalId.toStdString();
    wire["placeId"] = placeId.toStdString();
    wire["closedAt"] = closedAt.toStdString();
    wire["countedAmount"] = countedAmount;
    wire["expectedAmount"] = expectedAmount;
    wire["expectedWashes"] = expectedWashes;
    wire["employeeName"] = employeeName.toStdString();
    if (employeeServerId && !employeeServerId->isEmpty()) {
        wire["employeeServerId"] = employeeServerId->toStdString();
    } else {
        wire["employeeServerId"] = nullptr;
    }
    wire["note"] = note.toStdString();
    wire["updatedAt"] = updatedAt.toStdString();
    if (!serverId.isEmpty()) {
        wire["serverId"] = serverId.toStdString();
    }
    if (!receivedAt.isEmpty()) {
        wire["receivedAt"] = receivedAt.toStdString();
    }
    return wire;
}

std::optional<ClosingWireForm> ClosingWireForm::fromJson(const Json &element, Form form,
                                                         QString *problem) {
    try {
        if (!element.is_object()) {
            throw Refusal{QStringLiteral("élément qui n’est pas un objet")};
        }
        ClosingWireForm c;
        c.clientLocalId = idMember(element, "clientLocalId");
        if (form == Form::Push) {
            c.placeId = idMember(element, "placeId");
        } else {
            c.serverId = idMember(element, "serverId");
            c.placeId = jsonIdText(jsonMember(element, "placeId"));
        }
        c.closedAt = instantMember(element, "closedAt");
        c.countedAmount = amountMember(element, "countedAmount", kMaxCountedFrancs);
        c.expectedAmount = amountMember(element, "expectedAmount", kMaxCountedFrancs);
        c.expectedWashes = amountMember(element, "expectedWashes", WireLimits::kMaxClosingWashes);
        c.employeeName =
            textMember(element, "employeeName", true, WireLimits::kMaxNameChars)->trimmed();
        if (c.employeeName.isEmpty()) {
            throw Refusal{QStringLiteral("« employeeName » vide")};
        }
        c.employeeServerId =
            textMember(element, "employeeServerId", false, WireLimits::kMaxIdChars);
        if (c.employeeServerId && c.employeeServerId->isEmpty()) {
            c.employeeServerId.reset();
        }
        c.note = textMember(element, "note", false, WireLimits::kMaxNoteChars)
                     .value_or(QStringLiteral(""));
        // The station's own instant of the closing: its moment when none was kept.
        c.updatedAt = jsonMember(element, "updatedAt").is_null()
                          ? c.closedAt
                          : instantMember(element, "updatedAt");
        // A stamp that is not an instant could only mislead the next "since": none rather.
        const Json &received = jsonMember(element, "receivedAt");
        if (received.is_string()) {
            c.receivedAt = WireInstant::read(QString::fromStdString(received.get<std::string>()))
                               .value_or(QString());
        }
        return c;
    } catch (const Refusal &refusal) {
        if (problem) {
            *problem = refusal.why;
        }
        return std::nullopt;
    }
}

} // namespace norvy
