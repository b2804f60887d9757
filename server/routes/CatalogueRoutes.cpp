/*
 * Answers the requests that read and edit an owner's catalogue: companies, places and the items of
 * four tables, which share one set of handlers told apart by table name. A handler that names an
 * existing company, place or item first asks whether the caller may touch it, then checks the
 * body, then writes, and replies with what the store now holds. Renaming a place and changing an
 * item also end in catalogueChanged() for the place concerned, after the write, so that whoever
 * reads again on hearing of it finds the new state.
 */
#include "CatalogueRoutes.h"

#include "BodyFields.h"
#include "CloudStorage.h"
#include "Francs.h"
#include "LiveHub.h"

namespace norvy::server {

namespace {

// Items of the other tables, such as employees, are accepted without a price.
bool isPriced(const QString &table) {
    return table == QStringLiteral("services") || table == QStringLiteral("extras");
}

// Whole francs within the bound a wash's prices are pushed with: a price the catalogue took
// beyond it would make every wash recorded with it one that the push refuses.
bool validPrice(const Json &body) {
    const auto it = body.find("price");
    return it != body.end() && wholeJsonNumber(*it, kMaxPriceFrancs).has_value();
}

// Missing, null and an array pass; a string, number or object does not.
bool optionalList(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_array();
}

// Relies on optionalList() having passed: it writes out whatever value is there. Missing and null
// both become "[]", so the store gets a list in either case.
QString listText(const Json &body, const char *key) {
    const auto it = body.find(key);
    return QString::fromStdString(it == body.end() || it->is_null() ? "[]" : it->dump());
}

CloudStorage::ItemFields itemFields(const Json &body, const QString &name) {
    CloudStorage::ItemFields fields;
    fields.name = name;
    const auto price = body.find("price");
    // The price travels as its JSON text, 1500 as "1500", and as an empty string when the body has
    // none.
    fields.price = price == body.end() ? QString() : QString::fromStdString(price->dump());
    fields.vehiclePrices = listText(body, "vehiclePrices");
    fields.commissionOptions = listText(body, "commissionOptions");
    return fields;
}

Reply nameRequired() {
    return Reply::validation(Json{{"name", Json::array({"Required"})}});
}

} // namespace

// No access check is needed here: each list is selected by the caller's own user id. The table is
// vehicle_types, its key in the reply vehicleTypes.
Reply CatalogueRoutes::bootstrap(const RouteCall &call) {
    const QString &owner = call.caller.userId;
    CloudStorage &store = call.store;
    return {200, Json{{"companies", store.companiesOfOwner(owner)},
                      {"places", store.placesOfOwner(owner)},
                      {"services", store.itemsOfOwner("services", owner)},
                      {"extras", store.itemsOfOwner("extras", owner)},
                      {"employees", store.itemsOfOwner("employees", owner)},
                      {"vehicleTypes", store.itemsOfOwner("vehicle_types", owner)}}};
}

Reply CatalogueRoutes::createCompany(const RouteCall &call) {
    const auto name = BodyFields::name(call.body);
    if (!name) {
        return nameRequired();
    }
    const QString id = call.store.createCompany(call.caller.userId, *name);
    return {201, Json{{"id", id.toStdString()}, {"name", name->toStdString()}}};
}

Reply CatalogueRoutes::createPlace(const RouteCall &call) {
    const QString &companyId = call.args.at(0);
    // Asked before the body is looked at, so a caller without access gets the refusal whatever it
    // sent.
    if (auto refused = call.refusal(call.access().company(call.caller, companyId))) {
        return *refused;
    }
    const auto name = BodyFields::name(call.body);
    if (!name) {
        return nameRequired();
    }
    const QString id = call.store.createPlace(companyId, *name);
    return {201, call.store.placeJson(id, false)};
}

Reply CatalogueRoutes::renamePlace(const RouteCall &call) {
    const QString &placeId = call.args.at(0);
    if (auto refused = call.refusal(call.access().place(call.caller, placeId))) {
        return *refused;
    }
    const auto name = BodyFields::name(call.body);
    if (!name) {
        return nameRequired();
    }
    call.store.renamePlace(placeId, *name);
    call.catalogueChanged(placeId);
    return {200, call.store.placeJson(placeId, false)};
}

Reply CatalogueRoutes::renewPlaceCode(const RouteCall &call) {
    const QString &placeId = call.args.at(0);
    if (auto refused = call.refusal(call.access().place(call.caller, placeId))) {
        return *refused;
    }
    // Renewing the code also ends tokens of the place; the store names them by digest, which is
    // why the hub is given digests rather than tokens.
    const QStringList ended = call.store.renewPlaceCode(placeId);
    // Their live channels end now, as a logout's do, not at the next check of tokens.
    if (call.live) {
        call.live->withdrawDigests(ended);
    }
    return {200, call.store.placeJson(placeId, false)};
}

Reply CatalogueRoutes::createItem(const RouteCall &call, const QString &table) {
    const QString &placeId = call.args.at(0);
    if (auto refused = call.refusal(call.access().place(call.caller, placeId))) {
        return *refused;
    }
    const Json &body = call.body;
    const auto name = BodyFields::name(body);
    // Errors are gathered rather than returned at the first: a service sent with neither name nor
    // price is told of both in one reply.
    Json fieldErrors = Json::object();
    if (!name) {
        fieldErrors["name"] = Json::array({"Required"});
    }
    if (isPriced(table) && !validPrice(body)) {
        fieldErrors["price"] =
            Json::array({"Expected whole francs from 0 to " + std::to_string(kMaxPriceFrancs)});
    }
    if (!optionalList(body, "vehiclePrices") || !optionalList(body, "commissionOptions")) {
        fieldErrors["vehiclePrices"] = Json::array({"Expected an array"});
    }
    if (!fieldErrors.empty()) {
        return Reply::validation(fieldErrors);
    }
    // The name is present here: without one, fieldErrors was not empty and the reply has gone out.
    const QString id = call.store.createItem(table, placeId, itemFields(body, *name));
    call.catalogueChanged(placeId);
    // item() gives an array, its first element the row just stored.
    return {201, call.store.item(table, id).at(0)};
}

// Replaces the item's fields as a whole rather than merging: itemFields() fills each one, so a
// body that leaves out vehiclePrices hands "[]" to the store, not the earlier list.
Reply CatalogueRoutes::updateItem(const RouteCall &call, const QString &table) {
    const QString &itemId = call.args.at(0);
    if (auto refused = call.refusal(call.access().item(call.caller, table, itemId))) {
        return *refused;
    }
    const Json &body = call.body;
    const auto name = BodyFields::name(body);
    if (!name || (isPriced(table) && !validPrice(body)) || !optionalList(body, "vehiclePrices") ||
        !optionalList(body, "commissionOptions")) {
        return nameRequired();
    }
    call.store.updateItem(table, itemId, itemFields(body, *name));
    Json stored = call.store.item(table, itemId).at(0);
    // The request names only the item, so the place to notify is taken from the stored row. This
    // comes before the move below, which empties it.
    call.catalogueChanged(QString::fromStdString(stored.value("placeId", std::string())));
    return {200, std::move(stored)};
}

Reply CatalogueRoutes::deleteItem(const RouteCall &call, const QString &table) {
    const QString &itemId = call.args.at(0);
    if (auto refused = call.refusal(call.access().item(call.caller, table, itemId))) {
        return *refused;
    }
    // Its place is read before it goes.
    const Json items = call.store.item(table, itemId);
    call.store.deleteItem(table, itemId);
    // The item may have gone between the access check and the read; then there is no place to
    // notify, and the answer is still 204.
    if (!items.empty()) {
        call.catalogueChanged(QString::fromStdString(items.at(0).value("placeId", std::string())));
    }
    return {204};
}

} // namespace norvy::server
