#pragma once

#include "RouteCall.h"

namespace norvy::server {

// The owner's side of the catalogue: companies, places, their codes, and the items of each
// place (services, extras, employees, vehicle types; `table` names which).
class CatalogueRoutes {
public:
    static Reply bootstrap(const RouteCall &call);
    static Reply createCompany(const RouteCall &call);
    static Reply createPlace(const RouteCall &call);
    static Reply renamePlace(const RouteCall &call);
    static Reply renewPlaceCode(const RouteCall &call);
    static Reply createItem(const RouteCall &call, const QString &table);
    static Reply updateItem(const RouteCall &call, const QString &table);
    static Reply deleteItem(const RouteCall &call, const QString &table);
};

} // namespace norvy::server
