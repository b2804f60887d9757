/*
 * Reads the members of one JSON element by type and bounds, and gathers what is wrong with them in
 * a WireRefusal. Each reader first settles absence through missing(), then checks the value, and
 * on a fault records it and returns an empty result. That result alone does not tell an absent
 * optional member from a bad one, so callers read all they need and then ask refused().
 */
#include "WireFields.h"

#include "Francs.h"
#include "JsonText.h"
#include "WireInstant.h"
#include "WireLimits.h"

namespace norvy {

using Json = nlohmann::ordered_json;

namespace {

QString quoted(const QString &key) {
    return QStringLiteral("« %1 »").arg(key);
}

} // namespace

// One name per fault, in the order recorded: a member refused twice appears twice, and a fault of
// the whole element gives an empty name.
QStringList WireRefusal::fields() const {
    QStringList names;
    for (const auto &[field, reason] : faults) {
        names << field;
    }
    return names;
}

// Faults on "plate" and "amount" read as "« plate » vide ; « amount » manquant".
QString WireRefusal::text() const {
    QStringList parts;
    for (const auto &[field, reason] : faults) {
        parts << (field.isEmpty() ? reason : quoted(field) + QLatin1Char(' ') + reason);
    }
    return parts.join(QStringLiteral(" ; "));
}

Json WireRefusal::fieldErrors() const {
    Json errors = Json::object();
    for (const auto &[field, reason] : faults) {
        // The first fault of a member creates a null entry, which push_back turns into an array;
        // later ones join the same list.
        errors[field.toStdString()].push_back(reason.toStdString());
    }
    return errors;
}

WireFields::WireFields(const Json &element)
    : m_element(element) {}

const Json &WireFields::member(const char *key) const {
    return m_element.is_object() ? jsonMember(m_element, key) : jsonMember(Json::object(), key);
}

// A member sent as null counts as absent, so a required one is then refused as missing.
bool WireFields::has(const char *key) const {
    return !member(key).is_null();
}

void WireFields::refuse(const char *key, const QString &reason) {
    m_refusal.faults.append({QString::fromLatin1(key), reason});
}

// True tells the reader to stop, whether or not a fault was recorded: an absent optional member is
// no fault.
bool WireFields::missing(const char *key, Need need) {
    if (has(key)) {
        return false;
    }
    if (need != Optional) {
        refuse(key, QStringLiteral("manquant"));
    }
    return true;
}

QString WireFields::id(const char *key, Need need) {
    if (missing(key, need)) {
        return {};
    }
    const QString id = jsonIdText(member(key));
    // A NUL is no part of an identifier: a database driver reading the text up to it would
    // take the id for the one before it.
    if (id.isEmpty() || id.size() > WireLimits::kMaxIdChars || id.contains(QChar(u'\0'))) {
        refuse(key, QStringLiteral("n’est pas un identifiant"));
        return {};
    }
    return id;
}

std::optional<QString> WireFields::text(const char *key, Need need, qsizetype most) {
    if (missing(key, need)) {
        return std::nullopt;
    }
    const Json &value = member(key);
    if (!value.is_string()) {
        refuse(key, QStringLiteral("doit être un texte"));
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    // Counts UTF-16 units of the text as sent, surrounding spaces included.
    if (text.size() > most) {
        refuse(key, QStringLiteral("trop long (%1 caractères au plus)").arg(most));
        return std::nullopt;
    }
    // Only NonBlank looks at the content: Required accepts an empty string. The trimmed copy
    // serves the test alone, and the text is returned untrimmed.
    if (need == NonBlank && text.trimmed().isEmpty()) {
        refuse(key, QStringLiteral("vide"));
        return std::nullopt;
    }
    return text;
}

std::optional<qint64> WireFields::whole(const char *key, Need need, qint64 most) {
    if (missing(key, need)) {
        return std::nullopt;
    }
    const std::optional<qint64> amount = wholeJsonNumber(member(key), most);
    if (!amount) {
        refuse(key, QStringLiteral("n’est pas un nombre entier de 0 à %1").arg(most));
    }
    return amount;
}

// The pair is both or nothing by the id: without one the name is dropped, though a name of the
// wrong type or too long is still refused.
std::pair<QString, QString> WireFields::till() {
    const QString id = this->id(WireTill::kId, Optional);
    const QString name = text(WireTill::kName, Optional, WireLimits::kMaxTillNameChars)
                             .value_or(QString())
                             .trimmed();
    return id.isEmpty() ? std::pair<QString, QString>() : std::pair{id, name};
}

std::optional<QString> WireFields::instant(const char *key, Need need) {
    if (missing(key, need)) {
        return std::nullopt;
    }
    const Json &value = member(key);
    // The order matters: get_ref throws on anything but a string, and the length, here in UTF-8
    // bytes, is checked before the text is copied and parsed.
    if (!value.is_string() ||
        value.get_ref<const std::string &>().size() > std::size_t(WireLimits::kMaxIdChars) ||
        !WireInstant::read(QString::fromStdString(value.get<std::string>()))) {
        refuse(key, QStringLiteral("n’est pas une date ISO 8601"));
        return std::nullopt;
    }
    return QString::fromStdString(value.get<std::string>());
}

} // namespace norvy
