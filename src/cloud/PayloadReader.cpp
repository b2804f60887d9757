/*
 * Turns the cloud's JSON answers into payload records, throwing BadResponseError when the
 * structure cannot be used. The small readers at the top set the policy for one member: required,
 * optional, or replaced by a default. The two list readers set it for elements: in one a bad
 * element rejects the answer, in the other it is skipped and logged. The record readers build on
 * these and serve both alone and as element readers, so the same error ends a single-record answer
 * but costs only one row in a list.
 */
#include "PayloadReader.h"

#include "CloudErrors.h"
#include "JsonText.h"

#include <QLoggingCategory>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcPayload, "norvy.cloud.payload")

[[noreturn]] void bad(const QString &what) {
    // Never returns, so callers can dereference their iterator right after the check without an
    // else branch.
    throw BadResponseError(QStringLiteral("réponse du cloud inattendue : %1").arg(what));
}

const Json &requireObject(const Json &value, const char *what) {
    if (!value.is_object()) {
        bad(QString::fromUtf8(what));
    }
    return value;
}

const Json &requireArray(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        bad(QStringLiteral("« %1 » doit être une liste").arg(QString::fromUtf8(key)));
    }
    return *it;
}

// A missing member and one that jsonIdText turns into empty text fail alike, so a record that gets
// past here has a non-empty id.
QString requireId(const Json &object, const char *key) {
    const auto it = object.find(key);
    const QString id = it == object.end() ? QString() : jsonIdText(*it);
    if (id.isEmpty()) {
        bad(QStringLiteral("« %1 » manquant").arg(QString::fromUtf8(key)));
    }
    return id;
}

QString optionalId(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? QString() : jsonIdText(*it);
}

// A string member; none when missing, null or not a string.
std::optional<QString> optionalText(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

QString text(const Json &object, const char *key) {
    return optionalText(object, key).value_or(QStringLiteral(""));
}

// No conversion is tried: 12 and 12.5 are read, while the text "12.5" counts as absent, which
// number() then turns into 0.
std::optional<double> optionalNumber(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

double number(const Json &object, const char *key) {
    return optionalNumber(object, key).value_or(0);
}

// A list member kept as sent; missing or null is the empty list.
Json listAsSent(const Json &object, const char *key) {
    // Unlike requireArray, this accepts an absent member, but one of another kind, such as an
    // object, is still an error. The elements themselves are not looked at.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return Json::array();
    }
    if (!it->is_array()) {
        bad(QStringLiteral("« %1 » doit être une liste").arg(QString::fromUtf8(key)));
    }
    return *it;
}

// A list answering what the program sent: one element of the wrong kind makes the whole
// answer untrustworthy.
template <typename T, typename Read>
std::vector<T> readList(const Json &object, const char *key, Read read) {
    std::vector<T> result;
    for (const Json &element : requireArray(object, key)) {
        result.push_back(read(requireObject(element, key)));
    }
    return result;
}

// A list of rows the cloud holds: one the program cannot read is left out, said in the
// diagnostics, and the others are read; one bad row never holds a whole refresh.
template <typename T, typename Read>
std::vector<T> readRows(const Json &object, const char *key, Read read) {
    std::vector<T> result;
    // Counts from zero over the elements as sent, refused ones included: of three elements whose
    // second lacks its id, two are returned and the warning names position 1.
    qsizetype position = 0;
    for (const Json &element : requireArray(object, key)) {
        // Only BadResponseError is caught, and only per element. requireArray throws outside this
        // try, so a missing list still ends the whole read.
        try {
            result.push_back(read(requireObject(element, key)));
        } catch (const BadResponseError &error) {
            qCWarning(lcPayload).noquote() << "élément ignoré dans" << QString::fromLatin1(key)
                                           << "à la position" << position << ":" << error.message();
        }
        ++position;
    }
    return result;
}

} // namespace

AuthResult readAuthResult(const Json &body) {
    requireObject(body, "réponse");
    const auto token = optionalText(body, "token");
    if (!token || token->isEmpty()) {
        bad(QStringLiteral("« token » manquant"));
    }
    QString name;
    if (const auto user = body.find("user"); user != body.end() && user->is_object()) {
        name = text(*user, "name");
    }
    return {*token, name};
}

PlaceRecord readPlaceRecord(const Json &body) {
    requireObject(body, "lieu");
    return {requireId(body, "id"), optionalId(body, "companyId"), text(body, "name"),
            text(body, "code"), optionalText(body, "companyName").value_or(QString())};
}

// Only the id is required: a missing price reads as 0. A vehiclePrices or commissionOptions that
// is neither a list nor null rejects the service.
ServiceRecord readServiceRecord(const Json &body) {
    requireObject(body, "service");
    return {requireId(body, "id"),
            optionalId(body, "placeId"),
            text(body, "name"),
            number(body, "price"),
            listAsSent(body, "vehiclePrices"),
            listAsSent(body, "commissionOptions")};
}

ExtraRecord readExtraRecord(const Json &body) {
    requireObject(body, "option");
    return {requireId(body, "id"), optionalId(body, "placeId"), text(body, "name"),
            number(body, "price")};
}

NamedRecord readNamedRecord(const Json &body) {
    requireObject(body, "élément");
    return {requireId(body, "id"), optionalId(body, "placeId"), text(body, "name")};
}

std::vector<LinkedComputer> readLinkedComputers(const Json &body) {
    requireObject(body, "réponse");
    return readRows<LinkedComputer>(body, "computers", [](const Json &c) {
        return LinkedComputer{requireId(c, "id"), text(c, "tillName").trimmed(),
                              text(c, "linkedAt"), text(c, "lastSeenAt")};
    });
}

QString readCreatedId(const Json &body) {
    return requireId(requireObject(body, "réponse"), "id");
}

// Each of the six lists must be present, even when empty, or the whole answer is refused. Rows
// keep the cloud's order, which matters because the hydration selects the front place: if the
// first place is unreadable, the second becomes the front.
BootstrapPayload readBootstrapPayload(const Json &body) {
    requireObject(body, "réponse");
    BootstrapPayload payload;
    // A company without id is still read: its name may serve, its id is never stored.
    payload.companies = readRows<CompanyRecord>(body, "companies", [](const Json &c) {
        return CompanyRecord{optionalId(c, "id"), optionalText(c, "name").value_or(QString())};
    });
    payload.places = readRows<PlaceRecord>(body, "places", readPlaceRecord);
    payload.services = readRows<ServiceRecord>(body, "services", readServiceRecord);
    payload.extras = readRows<ExtraRecord>(body, "extras", readExtraRecord);
    payload.employees = readRows<NamedRecord>(body, "employees", readNamedRecord);
    payload.vehicleTypes = readRows<NamedRecord>(body, "vehicleTypes", readNamedRecord);
    return payload;
}

PlaceLinkPayload readPlaceLinkPayload(const Json &body) {
    requireObject(body, "réponse");
    PlaceLinkPayload payload;
    const auto token = optionalText(body, "token");
    if (!token || token->isEmpty()) {
        bad(QStringLiteral("« token » manquant"));
    }
    payload.token = *token;
    const auto place = body.find("place");
    if (place == body.end()) {
        bad(QStringLiteral("« place » manquant"));
    }
    // Read outside readRows, so a place without an id rejects the whole link, while a bad service
    // below is only left out.
    payload.place = readPlaceRecord(*place);
    payload.services = readRows<ServiceRecord>(body, "services", readServiceRecord);
    payload.extras = readRows<ExtraRecord>(body, "extras", readExtraRecord);
    payload.employees = readRows<NamedRecord>(body, "employees", readNamedRecord);
    payload.vehicleTypes = readRows<NamedRecord>(body, "vehicleTypes", readNamedRecord);
    return payload;
}

// Goes through readList, so one unreadable result discards the others too: the caller gets a
// result for every element or an exception.
std::vector<SyncResult> readSyncResults(const Json &body) {
    requireObject(body, "réponse");
    return readList<SyncResult>(body, "results", SyncResult::fromJson);
}

// WashWire signals a refusal by returning nothing and giving its reason in refusal. This turns it
// into the exception that the page reader catches for each element.
PulledActivity readPulledActivity(const Json &element) {
    WireRefusal refusal;
    std::optional<WashWire> wash = WashWire::fromJson(element, WashWire::Form::Pull, &refusal);
    if (!wash) {
        throw BadResponseError(QStringLiteral("lavage du cloud refusé : %1").arg(refusal.text()));
    }
    return std::move(*wash);
}

PulledActivityPage readPulledActivityPage(const Json &body) {
    requireObject(body, "réponse");
    PulledActivityPage page;
    // No list at all means nothing more for this place; a list of the wrong kind is an error.
    const auto list = body.find("activities");
    if (list == body.end() || list->is_null()) {
        return page;
    }
    if (!list->is_array()) {
        bad(QStringLiteral("« activities » doit être une liste"));
    }
    // Taken from the raw list before any element is judged: with 100 elements of which 2 are
    // refused, listed is 100, activities holds 98 and refused 2. Paging by the size of activities
    // would see a short page here.
    page.listed = qsizetype(list->size());
    for (const Json &element : *list) {
        try {
            page.activities.push_back(readPulledActivity(element));
        } catch (const BadResponseError &error) {
            page.refused.append(error.message());
        }
    }
    return page;
}

// Drops listed and refused: the caller gets the washes that passed and cannot tell whether others
// were left out.
std::vector<PulledActivity> readPulledActivities(const Json &body) {
    return readPulledActivityPage(body).activities;
}

} // namespace norvy
