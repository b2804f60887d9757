/*
 * Defines the path strings that serve both as patterns in the route table and as targets or exact
 * comparisons in guardRedirect and startRoute, so a change here reaches all of them. The guard
 * also tests the prefixes "/owner/" and "/owner/onboarding/", written out in its own code, which a
 * renamed path has to keep to stay under the same checks.
 */
#pragma once

#include <QString>

// The paths of the screens, shared by the route table and every model that navigates.
namespace norvy::routes {

inline const QString Root = QStringLiteral("/");
inline const QString Welcome = QStringLiteral("/welcome");
inline const QString Mode = QStringLiteral("/mode");
inline const QString OwnerRegister = QStringLiteral("/owner/onboarding/register");
inline const QString OwnerCompany = QStringLiteral("/owner/onboarding/company");
inline const QString OwnerPlacesCount = QStringLiteral("/owner/onboarding/places-count");
// A pattern, not a place to go: pushed as it stands, it would match with index = ":index".
inline const QString OwnerPlaceWizard = QStringLiteral("/owner/onboarding/place/:index");
// Has to equal the pattern above up to ":index". Adding "2" gives a location that matchRoute reads
// as index = "2".
inline const QString OwnerPlaceWizardPrefix = QStringLiteral("/owner/onboarding/place/");
inline const QString OwnerRecap = QStringLiteral("/owner/onboarding/recap");
inline const QString OwnerHome = QStringLiteral("/owner/home");
inline const QString OwnerRecord = QStringLiteral("/owner/record");
inline const QString OwnerLog = QStringLiteral("/owner/log");
inline const QString OwnerReports = QStringLiteral("/owner/reports");
inline const QString OwnerPerformance = QStringLiteral("/owner/performance");
inline const QString OwnerCustomers = QStringLiteral("/owner/customers");
inline const QString OwnerClosing = QStringLiteral("/owner/closing");
// Differs from OwnerClosing by one letter; whole segments are compared, so neither path matches
// the other's route.
inline const QString OwnerClosings = QStringLiteral("/owner/closings");
inline const QString OwnerStations = QStringLiteral("/owner/stations");
inline const QString OwnerSettings = QStringLiteral("/owner/settings");
inline const QString OwnerServices = QStringLiteral("/owner/services");
inline const QString OwnerEmployees = QStringLiteral("/owner/employees");
inline const QString OwnerVehicleTypes = QStringLiteral("/owner/vehicle-types");
inline const QString OwnerPlaces = QStringLiteral("/owner/places");
inline const QString EmployeeCode = QStringLiteral("/employee/code");
inline const QString EmployeeWho = QStringLiteral("/employee/who");
inline const QString EmployeeHome = QStringLiteral("/employee/home");
inline const QString EmployeeRecord = QStringLiteral("/employee/record");
inline const QString EmployeeClosing = QStringLiteral("/employee/closing");
inline const QString EmployeeStats = QStringLiteral("/employee/stats");
inline const QString EmployeeLog = QStringLiteral("/employee/log");
inline const QString EmployeeServices = QStringLiteral("/employee/services");
inline const QString EmployeeEmployees = QStringLiteral("/employee/employees");
inline const QString EmployeeSettings = QStringLiteral("/employee/settings");

} // namespace norvy::routes
