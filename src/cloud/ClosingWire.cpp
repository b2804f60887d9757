#include "ClosingWire.h"

#include "Francs.h"

#include "ActivityWire.h"
#include "ClosingBook.h"
#include "CloudErrors.h"
#include "JsonText.h"

#include <QDateTime>

#include <cmath>

namespace norvy {

namespace {

// Far above any real value; a longer text is not a closing's.
constexpr qsizetype kMaxIdChars = 200;
constexpr qsizetype kMaxNameChars = 500;
constexpr qsizetype kMaxNoteChars = 10000;

[[noreturn]] void refuse(const QString &what) {
    throw BadResponseError(QStringLiteral("clôture du cloud refusée : %1").arg(what));
}

QString name(const char *key) {
    return QString::fromLatin1(key);
}

// An identifier member (text or whole number), required and of a sane length.
QString idMember(const Json &object, const char *key) {
    const QString id = jsonIdText(jsonMember(object, key));
    if (id.isEmpty() || id.size() > kMaxIdChars) {
        refuse(QStringLiteral("« %1 » manquant ou invalide").arg(name(key)));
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
        refuse(QStringLiteral("« %1 » doit être un texte").arg(name(key)));
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.size() > most) {
        refuse(QStringLiteral("« %1 » trop long").arg(name(key)));
    }
    return text;
}

// An instant in the stored form (UTC, milliseconds); none when the text is not one.
std::optional<QString> utcInstant(const QString &text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString instantMember(const Json &object, const char *key) {
    const std::optional<QString> text = textMember(object, key, true, kMaxIdChars);
    const std::optional<QString> instant = utcInstant(*text);
    if (!instant) {
        refuse(QStringLiteral("« %1 » n’est pas un instant").arg(name(key)));
    }
    return *instant;
}

qint64 amountMember(const Json &object, const char *key, qint64 most) {
    const std::optional<qint64> amount = wireWholeAmount(jsonMember(object, key), most);
    if (!amount) {
        refuse(QStringLiteral("« %1 » n’est pas un montant entier de 0 à %2")
                   .arg(name(key))
                   .arg(most));
    }
    return *amount;
}

} // namespace

Json closingWire(const TillClosing &row, const QString &placeServerId) {
    Json wire = Json::object();
    wire["clientLocalId"] = row.clientLocalId.toStdString();
    wire["placeId"] = placeServerId.toStdString();
    wire["closedAt"] = toWireInstant(row.closedAt).toStdString();
    wire["countedAmount"] = row.countedAmount;
    wire["expectedAmount"] = row.expectedAmount;
    wire["expectedWashes"] = row.expectedWashes;
    wire["employeeName"] = row.employeeName.toStdString();
    if (row.employeeServerId.isEmpty()) {
        wire["employeeServerId"] = nullptr;
    } else {
        wire["employeeServerId"] = row.employeeServerId.toStdString();
    }
    wire["note"] = row.note.toStdString();
    const QString updatedAt = row.clientUpdatedAt.isEmpty() ? row.closedAt : row.clientUpdatedAt;
    wire["updatedAt"] = toWireInstant(updatedAt).toStdString();
    return wire;
}

std::optional<qint64> wireWholeAmount(const Json &value, qint64 most) {
    return wholeJsonNumber(value, most);
}

PulledClosing readPulledClosing(const Json &element, const QString &placeServerId) {
    if (!element.is_object()) {
        refuse(QStringLiteral("élément qui n’est pas un objet"));
    }
    PulledClosing c;
    c.clientLocalId = idMember(element, "clientLocalId");
    c.serverId = idMember(element, "serverId");
    // A closing of another place has no business in this place's answer.
    const Json &place = jsonMember(element, "placeId");
    if (!place.is_null() && jsonIdText(place) != placeServerId) {
        refuse(QStringLiteral("clôture d’un autre lieu (%1)").arg(c.clientLocalId));
    }
    c.closedAt = instantMember(element, "closedAt");
    c.countedAmount = amountMember(element, "countedAmount", ClosingBook::kMaxCounted);
    c.expectedAmount = amountMember(element, "expectedAmount", ClosingBook::kMaxCounted);
    c.expectedWashes = amountMember(element, "expectedWashes", kMaxClosingWashes);
    c.employeeName = textMember(element, "employeeName", true, kMaxNameChars)->trimmed();
    if (c.employeeName.isEmpty()) {
        refuse(QStringLiteral("« employeeName » vide"));
    }
    c.employeeServerId = textMember(element, "employeeServerId", false, kMaxIdChars);
    if (c.employeeServerId && c.employeeServerId->isEmpty()) {
        c.employeeServerId.reset();
    }
    c.note = textMember(element, "note", false, kMaxNoteChars).value_or(QStringLiteral(""));
    // The station's own instant of the closing: its moment when the cloud kept none.
    const Json &updated = jsonMember(element, "updatedAt");
    c.updatedAt = updated.is_null() ? c.closedAt : instantMember(element, "updatedAt");
    // A stamp that is not an instant could only mislead the next "since": none rather.
    const Json &received = jsonMember(element, "receivedAt");
    if (received.is_string()) {
        c.receivedAt =
            utcInstant(QString::fromStdString(received.get<std::string>())).value_or(QString());
    }
    return c;
}

PulledClosingPage readPulledClosingPage(const Json &body, const QString &placeServerId) {
    if (!body.is_object()) {
        throw BadResponseError(QStringLiteral("réponse du cloud inattendue : réponse"));
    }
    PulledClosingPage page;
    const auto list = body.find("closings");
    if (list == body.end() || list->is_null()) {
        return page;
    }
    if (!list->is_array()) {
        throw BadResponseError(
            QStringLiteral("réponse du cloud inattendue : « closings » doit être une liste"));
    }
    page.listed = qsizetype(list->size());
    for (const Json &element : *list) {
        try {
            page.closings.push_back(readPulledClosing(element, placeServerId));
        } catch (const BadResponseError &error) {
            page.refused.append(error.message());
        }
    }
    return page;
}

} // namespace norvy
