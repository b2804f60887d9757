#pragma once

#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The employee place's catalogue, read only: services and extras with their base prices
// ("services"), or the team ("employees"). Read once, when the frame gives the place.
class EmployeeCatalogModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // "services" (services, then extras) or "employees".
    Q_PROPERTY(QString lists READ lists WRITE setLists NOTIFY listsChanged)
    // Whether the device holds an employee place; without one the screen shows no section.
    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    // Rows: key, name, price (formatted with the currency).
    Q_PROPERTY(norvy::RecordListModel *services READ services CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *extras READ extras CONSTANT)
    // Rows: key, name.
    Q_PROPERTY(norvy::RecordListModel *employees READ employees CONSTANT)

public:
    static inline const QString Services = QStringLiteral("services");
    static inline const QString Employees = QStringLiteral("employees");

    explicit EmployeeCatalogModel(QObject *parent = nullptr); // the running program
    explicit EmployeeCatalogModel(AppContext &context, QObject *parent = nullptr);

    QString lists() const { return m_lists; }
    void setLists(const QString &lists);
    bool hasPlace() const { return m_hasPlace; }
    RecordListModel *services() const { return m_services; }
    RecordListModel *extras() const { return m_extras; }
    RecordListModel *employees() const { return m_employees; }

    // The frame's placeChange: a local place id, or null when the device holds none.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    QCoro::Task<void> loadPlace(const std::optional<qint64> &placeId);

Q_SIGNALS:
    void listsChanged();
    void placeChanged();

private:
    QString m_lists = Services;
    bool m_hasPlace = false;
    std::optional<qint64> m_requested; // the place of the latest load
    LatestRequest m_loads;
    RecordListModel *m_services;
    RecordListModel *m_extras;
    RecordListModel *m_employees;
};

} // namespace norvy
