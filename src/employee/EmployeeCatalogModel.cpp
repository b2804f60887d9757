/*
 * Fills the read-only lists of an employee screen from the local database. A place id comes in
 * through setPlace, or again from the latest request when the catalogue changes; both run
 * loadPlace, which reads the rows, turns them into maps and puts them into the list models. The
 * value of lists chooses what is read, and changing it does not load anything by itself, so it has
 * to be set before the place is given.
 */
#include "EmployeeCatalogModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "Formatting.h"
#include "WashRefresh.h"

namespace norvy {

namespace {

QStringList pricedRoles() {
    return {QStringLiteral("key"), QStringLiteral("name"), QStringLiteral("price")};
}

// The price leaves as display text, so 2500 reaches the row as "2 500 F CFA". The map's keys must
// stay those of pricedRoles().
QVariantMap priced(qint64 id, const QString &name, qint64 price) {
    return {{QStringLiteral("key"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("price"), formatMoney(double(price))}};
}

} // namespace

EmployeeCatalogModel::EmployeeCatalogModel(QObject *parent)
    : EmployeeCatalogModel(*AppContext::program(), parent) {}

EmployeeCatalogModel::EmployeeCatalogModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_services(new RecordListModel(pricedRoles(), QStringLiteral("key"), this))
    , m_extras(new RecordListModel(pricedRoles(), QStringLiteral("key"), this))
    , m_employees(new RecordListModel({QStringLiteral("key"), QStringLiteral("name")},
                                      QStringLiteral("key"), this)) {
    // The owner's change, followed by the station: the lists show it at once.
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        // Empty when no place was given yet or the latest load was for none: there is nothing to
        // read again.
        if (m_requested) {
            const std::optional<qint64> place = m_requested;
            run([this, place] { return loadPlace(place); }, "employee read-only lists follow");
        }
    });
}

void EmployeeCatalogModel::setLists(const QString &lists) {
    if (lists != m_lists) {
        m_lists = lists;
        Q_EMIT listsChanged();
    }
}

void EmployeeCatalogModel::setPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    run([this, place] { return loadPlace(place); }, "employee read-only lists");
}

QCoro::Task<void> EmployeeCatalogModel::loadPlace(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    m_requested = placeId;
    CatalogRepository catalog(screen.context().localDb());
    // Taken once, before the first await, so that a change of lists during the reads cannot put
    // service rows into the employee list. Any value but "services" reads the employees.
    const bool services = m_lists == Services;
    QList<QVariantMap> first;
    QList<QVariantMap> second;
    // Without a place both reads are skipped, and the lists of the chosen kind are emptied below.
    if (placeId) {
        const qint64 place = *placeId;
        // A failed read leaves its list empty; the other list is still read.
        try {
            if (services) {
                const QList<Service> rows = co_await catalog.listServicesByPlace(place);
                for (const Service &service : rows) {
                    first << priced(service.id, service.name, service.price);
                }
            } else {
                const QList<Employee> rows = co_await catalog.listEmployeesByPlace(place);
                for (const Employee &employee : rows) {
                    first << QVariantMap{{QStringLiteral("key"), employee.id},
                                         {QStringLiteral("name"), employee.name}};
                }
            }
        } catch (const std::exception &) {
            first.clear();
        }
        try {
            if (services) {
                const QList<Extra> rows = co_await catalog.listExtrasByPlace(place);
                for (const Extra &extra : rows) {
                    second << priced(extra.id, extra.name, extra.price);
                }
            }
        } catch (const std::exception &) {
            second.clear();
        }
    }
    // If place 3 takes ticket 1 and place 5 then takes ticket 2, rows of place 3 arriving last are
    // dropped, as 1 is no longer the latest. The guard is tested first because m_loads belongs to
    // the screen's model.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later load takes over
    }
    m_hasPlace = placeId.has_value();
    if (services) {
        m_services->setRecords(first);
        m_extras->setRecords(second);
    } else {
        m_employees->setRecords(first);
    }
    Q_EMIT placeChanged();
}

} // namespace norvy
