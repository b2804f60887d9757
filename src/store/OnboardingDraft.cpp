/*
 * Holds the list of places being typed in the wizard and mirrors it as JSON text in a RunStore.
 * Construction parses whatever text the store already has. Each edit looks its place up through
 * place(), alters m_places and finishes in changed(), which serialises the whole list, stores it
 * and then signals. An edit that skipped changed() would leave both QML and the stored text
 * behind. The store is held by reference, so it must outlive the draft.
 */
#include "OnboardingDraft.h"

#include "Francs.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace norvy {

// The finite test comes first because NaN and infinity have no valid int conversion; both give 1,
// so infinity does not become 20. Clamping happens while the value is still a double, so 1e12
// becomes 20 before the cast could overflow.
int clampPlaceCount(double count) {
    if (!std::isfinite(count)) {
        return 1;
    }
    return int(std::clamp(roundHalfUp(count), 1.0, 20.0));
}

namespace {
using Json = nlohmann::ordered_json;

Json itemJson(const DraftItem &item) {
    // nlohmann builds an object when each element of the braces is a pair starting with a string.
    // An empty price is written as null, which readItem turns into 0, so "empty" does not survive
    // being stored and read back.
    return Json{{"name", item.name.toStdString()},
                {"price", item.price ? Json(*item.price) : Json()}};
}

// Repairs instead of rejecting: each field falls back alone, so {"name": 5, "price": 12} gives a
// null name and price 12, and a value that is no object gives a nameless item at 0.
DraftItem readItem(const Json &value) {
    DraftItem item;
    if (value.is_object()) {
        const auto name = value.find("name");
        item.name = name != value.end() && name->is_string()
                        ? QString::fromStdString(name->get<std::string>())
                        : QString();
        const auto price = value.find("price");
        const double number =
            price != value.end() && price->is_number() ? price->get<double>() : 0.0;
        item.price = std::isfinite(number) ? number : 0.0;
    } else {
        item.price = 0.0;
    }
    return item;
}

// A price typed in a field: a number (0 when it is not one), or empty while the field is
// empty. A negative number is kept as typed: the recap shows it and sends 0.
std::optional<double> priceFrom(const QVariant &value) {
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return readTypedNumber(value.toString()).value_or(0.0);
}

// Indexes come from QML and may be negative or stale, and QList checks its bounds only by
// assertion.
template <typename List> bool inRange(const List &list, int index) {
    return index >= 0 && index < list.size();
}
} // namespace

// Tells an absent key (nullopt) from a key stored with empty text.
std::optional<QString> RunStore::get(const QString &key) const {
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

void RunStore::set(const QString &key, const QString &value) {
    m_values.insert(key, value);
}

void RunStore::remove(const QString &key) {
    m_values.remove(key);
}

OnboardingDraft::OnboardingDraft(RunStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_places(parse(store.get(kStorageKey).value_or(QString()))) {}

// Unreadable text gives an empty list. A place lacking one of its four fields, or having one of
// the wrong type, is dropped whole, so later places move up; faults inside its lists are repaired
// entry by entry.
QList<DraftPlace> OnboardingDraft::parse(const QString &text) {
    QList<DraftPlace> places;
    if (text.trimmed().isEmpty()) {
        return places;
    }
    // The false turns exceptions off: a syntax error comes back as a discarded value, tested next.
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return places;
    }
    for (const Json &element : parsed) {
        if (!element.is_object()) {
            continue;
        }
        const auto name = element.find("name");
        const auto services = element.find("services");
        const auto extras = element.find("extras");
        const auto employees = element.find("employees");
        if (name == element.end() || !name->is_string() || services == element.end() ||
            !services->is_array() || extras == element.end() || !extras->is_array() ||
            employees == element.end() || !employees->is_array()) {
            continue;
        }
        DraftPlace place;
        place.name = QString::fromStdString(name->get<std::string>());
        // A new DraftPlace already holds one blank service and one blank employee. Without
        // clearing both lists, each read would add a blank row in front of the stored ones; extras
        // start empty and need no clearing.
        place.services.clear();
        for (const Json &item : *services) {
            place.services.append(readItem(item));
        }
        for (const Json &item : *extras) {
            place.extras.append(readItem(item));
        }
        place.employees.clear();
        // An entry that is not text keeps its position as a null name, so the employees after it
        // keep their indexes.
        for (const Json &entry : *employees) {
            place.employees.append(
                entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString());
        }
        places.append(place);
    }
    return places;
}

QString OnboardingDraft::serialize(const QList<DraftPlace> &places) {
    Json list = Json::array();
    for (const DraftPlace &place : places) {
        Json services = Json::array();
        for (const DraftItem &item : place.services) {
            services.push_back(itemJson(item));
        }
        Json extras = Json::array();
        for (const DraftItem &item : place.extras) {
            extras.push_back(itemJson(item));
        }
        Json employees = Json::array();
        for (const QString &employee : place.employees) {
            employees.push_back(employee.toStdString());
        }
        list.push_back(Json{{"name", place.name.toStdString()},
                            {"services", services},
                            {"extras", extras},
                            {"employees", employees}});
    }
    // Compact output; the replace handler substitutes invalid UTF-8 where the default would throw.
    return QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Builds detached copies, so changing them in QML does not touch m_places; edits must go through
// the setters. An empty price goes out as an empty string, not 0.
QVariantList OnboardingDraft::placesForQml() const {
    auto items = [](const QList<DraftItem> &list) {
        QVariantList out;
        for (const DraftItem &item : list) {
            out.append(QVariantMap{{QStringLiteral("name"), item.name},
                                   {QStringLiteral("price"),
                                    item.price ? QVariant(*item.price) : QVariant(QString())}});
        }
        return out;
    };
    QVariantList out;
    for (const DraftPlace &place : m_places) {
        out.append(QVariantMap{{QStringLiteral("name"), place.name},
                               {QStringLiteral("services"), items(place.services)},
                               {QStringLiteral("extras"), items(place.extras)},
                               {QStringLiteral("employees"), place.employees}});
    }
    return out;
}

// The store is written before the signal, so a slot that reads it finds the new text.
void OnboardingDraft::changed() {
    m_store.set(kStorageKey, serialize(m_places));
    Q_EMIT placesChanged();
}

// The pointer goes into m_places and holds only until that list is resized or detached, so use it
// at once and never keep it.
DraftPlace *OnboardingDraft::place(int index) {
    return inRange(m_places, index) ? &m_places[index] : nullptr;
}

// Cuts from the end, so the first places keep their content: with 3 places, n = 1.6 leaves the
// first 2. It stores and signals even when the count already fits.
void OnboardingDraft::ensureSlots(double n) {
    const int count = clampPlaceCount(n);
    while (m_places.size() > count) {
        m_places.removeLast();
    }
    while (m_places.size() < count) {
        m_places.append(DraftPlace());
    }
    changed();
}

// Removes the key instead of going through changed(), which would store an empty array. No place
// exists afterwards until ensureSlots adds some.
void OnboardingDraft::reset() {
    m_places.clear();
    m_store.remove(kStorageKey);
    Q_EMIT placesChanged();
}

void OnboardingDraft::setPlaceName(int index, const QString &name) {
    if (DraftPlace *p = place(index)) {
        p->name = name;
        changed();
    }
}

void OnboardingDraft::setServiceName(int index, int service, const QString &name) {
    if (DraftPlace *p = place(index); p && inRange(p->services, service)) {
        p->services[service].name = name;
        changed();
    }
}

void OnboardingDraft::setServicePrice(int index, int service, const QVariant &price) {
    if (DraftPlace *p = place(index); p && inRange(p->services, service)) {
        p->services[service].price = priceFrom(price);
        changed();
    }
}

// The new row starts at price 0, not empty, like the blank service of a new place.
void OnboardingDraft::addService(int index) {
    if (DraftPlace *p = place(index)) {
        p->services.append(DraftItem{QString(), 0.0});
        changed();
    }
}

// Later services move down by one index. Removing the last one leaves the list empty; no blank row
// takes its place.
void OnboardingDraft::removeService(int index, int service) {
    if (DraftPlace *p = place(index); p && inRange(p->services, service)) {
        p->services.removeAt(service);
        changed();
    }
}

void OnboardingDraft::setExtraName(int index, int extra, const QString &name) {
    if (DraftPlace *p = place(index); p && inRange(p->extras, extra)) {
        p->extras[extra].name = name;
        changed();
    }
}

void OnboardingDraft::setExtraPrice(int index, int extra, const QVariant &price) {
    if (DraftPlace *p = place(index); p && inRange(p->extras, extra)) {
        p->extras[extra].price = priceFrom(price);
        changed();
    }
}

void OnboardingDraft::addExtra(int index) {
    if (DraftPlace *p = place(index)) {
        p->extras.append(DraftItem{QString(), 0.0});
        changed();
    }
}

void OnboardingDraft::removeExtra(int index, int extra) {
    if (DraftPlace *p = place(index); p && inRange(p->extras, extra)) {
        p->extras.removeAt(extra);
        changed();
    }
}

void OnboardingDraft::setEmployee(int index, int employee, const QString &name) {
    if (DraftPlace *p = place(index); p && inRange(p->employees, employee)) {
        p->employees[employee] = name;
        changed();
    }
}

void OnboardingDraft::addEmployee(int index) {
    if (DraftPlace *p = place(index)) {
        p->employees.append(QString());
        changed();
    }
}

void OnboardingDraft::removeEmployee(int index, int employee) {
    if (DraftPlace *p = place(index); p && inRange(p->employees, employee)) {
        p->employees.removeAt(employee);
        changed();
    }
}

} // namespace norvy
