/*
 * Holds the state of the form that records a wash and turns it into a stored activity. A place's
 * catalogue fills the lists through applyPlace; each pick then refreshes what depends on it and
 * ends in recompute, which derives the amounts. The database work runs in coroutines, so members
 * can change or the form can go during a co_await: a ScreenGuard and numbered tickets decide
 * whether a result may still be applied. saveNow copies the form into a row at the press, checks
 * it, stores it, clears the form for the next car and then pushes.
 */
#include "WashRecordForm.h"

#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "ActivityWire.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "Formatting.h"
#include "JsonText.h"
#include "RecordListModel.h"
#include "Settings.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"
#include "WashWire.h"
#include "WireLimits.h"

#include <QLoggingCategory>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcRecord, "norvy.record")

const QString kNoVehicleType = QStringLiteral("—");
// Stored as the washer's name when the form has none.
const QString kUnknownEmployee = QStringLiteral("?");

} // namespace

WashRecordForm::WashRecordForm(QObject *parent)
    : WashRecordForm(*AppContext::program(), parent) {}

WashRecordForm::WashRecordForm(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_servicesModel(new RecordListModel({QStringLiteral("serviceId"), QStringLiteral("name"),
                                           QStringLiteral("price"), QStringLiteral("label")},
                                          QStringLiteral("serviceId"), this))
    , m_extrasModel(new RecordListModel({QStringLiteral("extraId"), QStringLiteral("name"),
                                         QStringLiteral("price"), QStringLiteral("label"),
                                         QStringLiteral("ticked")},
                                        QStringLiteral("extraId"), this))
    , m_vehicleTypesModel(new RecordListModel(
          {QStringLiteral("vehicleTypeId"), QStringLiteral("name"), QStringLiteral("label")},
          QStringLiteral("vehicleTypeId"), this))
    , m_employeesModel(new RecordListModel(
          {QStringLiteral("employeeId"), QStringLiteral("name"), QStringLiteral("serverId")},
          QStringLiteral("employeeId"), this))
    , m_commissionModel(new RecordListModel(
          {QStringLiteral("key"), QStringLiteral("percent"), QStringLiteral("label")},
          QStringLiteral("key"), this))
    , m_receipt(new ReceiptJob(context, this)) {
    // Runs once per start; saveNow starts it when the push has returned, so the delay counts from
    // there.
    m_bannerTimer.setSingleShot(true);
    m_bannerTimer.setInterval(kBannerDelayMs);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] { setBanner(false, QString()); });
    // Brings the models to their empty state, in which the vehicle type list already holds its "—"
    // entry.
    applyPlace(std::nullopt, {}, {}, {}, {});
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        // Without a place there is no catalogue on screen to bring up to date.
        if (m_placeId) {
            run(&WashRecordForm::followCatalogueNow, "record form catalogue");
        }
    });
}

WashRecordForm::~WashRecordForm() = default;

void WashRecordForm::setPlate(const QString &plate) {
    // Full Unicode upper-casing (ß → SS), kept within what the cloud takes as a plate.
    const QString upper = plate.toUpper().left(WireLimits::kMaxPlateChars);
    if (upper == m_plate) {
        // The stored plate is right, but the field that sent lower case shows it: telling
        // it again puts the upper case back on screen.
        if (plate != upper) {
            Q_EMIT plateChanged();
        }
        return;
    }
    m_plate = upper;
    Q_EMIT plateChanged();
    // canSave depends on the plate, and the history look-up reads m_plate, so both come after the
    // new value is set.
    updateCanSave();
    lookUpPlate();
}

// Called when the plate or the place changes. A blank plate or a missing place clears the line at
// once, without reading the database.
void WashRecordForm::lookUpPlate() {
    if (m_plate.trimmed().isEmpty() || !m_placeId) {
        ++m_plateLookups; // a look-up still running lands on nothing
        if (m_visits || !m_plateHistory.isEmpty()) {
            showPlateHistory(std::nullopt);
        }
    } else {
        run(&WashRecordForm::lookUpPlateNow, "plate history");
    }
}

// Counts the present visit in: a plate with 4 stored visits reads as visit 5. Without a stored
// visit the line is empty.
QString WashRecordForm::plateHistoryLine(const PlateVisits &visits, const QDateTime &now) {
    if (visits.visits <= 0) {
        return QString();
    }
    QString service = visits.lastService.trimmed();
    if (!visits.lastVehicleType.trimmed().isEmpty()) {
        service += QStringLiteral(" (") + visits.lastVehicleType.trimmed() + QLatin1Char(')');
    }
    return fillPlaceholders(catalogueText("plateHistory"),
                            {{QStringLiteral("visit"), QString::number(visits.visits + 1)},
                             {QStringLiteral("when"), formatVisitDay(visits.lastAt, now)},
                             {QStringLiteral("service"), service},
                             {QStringLiteral("amount"), formatMoney(double(visits.lastAmount))}});
}

QCoro::Task<void> WashRecordForm::lookUpPlateNow() {
    ScreenGuard screen(this);
    // Takes a new number for this look-up; the comparison after the read drops the result if a
    // later one was started.
    const int lookup = ++m_plateLookups;
    // Place and plate are copied because the members may change while the read is suspended.
    const std::optional<qint64> place = m_placeId;
    const QString plate = m_plate.trimmed(); // as a save would store it
    if (!place || plate.isEmpty()) {
        co_return;
    }
    std::optional<PlateVisits> visits;
    try {
        visits = co_await ActivityJournal(screen.context().localDb()).plateVisits(*place, plate);
    } catch (const std::exception &error) {
        // The line is a help, never a condition of recording: it stays empty.
        qCWarning(lcRecord) << "reading a plate's visits failed:" << error.what();
    }
    // The screen is tested first: once it is gone, the members compared after it must not be
    // touched.
    if (!screen || lookup != m_plateLookups || m_placeId != place) {
        co_return; // gone, or a later keystroke asked again
    }
    // After a failed read visits is empty, which clears the line of the plate before.
    showPlateHistory(visits);
}

// An index into m_vehicleTypes, not a row of the model, which has one entry more. The past wash
// holds the type's name and no id, so a type renamed since then is not found and gives -1.
int WashRecordForm::historyTypeRow() const {
    if (!m_visits || m_visits->lastVehicleType.trimmed().isEmpty()) {
        return -1;
    }
    for (int row = 0; row < m_vehicleTypes.size(); ++row) {
        if (m_vehicleTypes.at(row).name == m_visits->lastVehicleType) {
            return row;
        }
    }
    return -1;
}

// Empty when the offered type is already the current one, so there is nothing to offer.
QString WashRecordForm::historyTypeOffer() const {
    const int row = historyTypeRow();
    if (row < 0 || row == m_vehicleTypeIndex) {
        return QString();
    }
    return fillPlaceholders(catalogueText("plateHistoryType"),
                            {{QStringLiteral("type"), m_vehicleTypes.at(row).name}});
}

void WashRecordForm::showPlateHistory(const std::optional<PlateVisits> &visits) {
    // From here on, a set m_visits means at least one earlier visit.
    m_visits = visits && visits->visits > 0 ? visits : std::nullopt;
    const QString line = m_visits ? plateHistoryLine(*m_visits, context().now()) : QString();
    m_plateHistory = line;
    // The car's type, unless the washer already chose one for it.
    const int row = historyTypeRow();
    // m_vehicleTypePicked stays false here, so the history of the next plate typed may still
    // change the type. A type chosen by hand is left alone.
    if (row >= 0 && !m_vehicleTypePicked && row != m_vehicleTypeIndex) {
        m_vehicleTypeIndex = row;
        Q_EMIT vehicleTypeChanged();
        // Prices and commission options both depend on the type, and recompute reads the
        // commission pick, so it comes last.
        refreshServiceRecords();
        refreshCommissionChoices();
        recompute();
    }
    // Sent even when the line reads the same, because the offered type may have changed.
    Q_EMIT plateHistoryChanged();
}

void WashRecordForm::takeHistoryVehicleType() {
    const int row = historyTypeRow();
    if (row >= 0) {
        // Row 0 of the list is the entry without a type, hence the + 1: index 2 is row 3, which
        // chooseVehicleType turns back into index 2.
        chooseVehicleType(row + 1);
    }
}

// 0 stands for no pick, here as in vehicleTypeId and employeeId.
qint64 WashRecordForm::serviceId() const {
    const Service *service = currentService();
    return service != nullptr ? service->id : 0;
}

qint64 WashRecordForm::vehicleTypeId() const {
    const VehicleType *type = currentVehicleType();
    return type != nullptr ? type->id : 0;
}

qint64 WashRecordForm::employeeId() const {
    return m_employeeIndex >= 0 ? m_employees.at(m_employeeIndex).id : 0;
}

// The pick is held as a key and not as a row, so it can be looked up again after m_choices is
// rebuilt; -1 when the key is no longer there.
int WashRecordForm::commissionIndex() const {
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices.at(i).key == m_commissionKey) {
            return i;
        }
    }
    return -1;
}

double WashRecordForm::commissionPercent() const {
    const int index = commissionIndex();
    return index >= 0 ? m_choices.at(index).percent : 0.0;
}

// A value other than the two known methods is ignored and the current one stays.
void WashRecordForm::setPaymentMethod(const QString &method) {
    if (method != Cash && method != MobileMoney) {
        return;
    }
    if (method != m_paymentMethod) {
        m_paymentMethod = method;
        Q_EMIT paymentMethodChanged();
    }
}

void WashRecordForm::choosePayment(int row) {
    if (row == 0 || row == 1) {
        setPaymentMethod(row == 0 ? Cash : MobileMoney);
    }
}

QString WashRecordForm::totalText() const {
    return formatNumberFr(double(m_total));
}

QString WashRecordForm::commissionAmountText() const {
    return formatNumberFr(double(m_commissionAmount));
}

QString WashRecordForm::amountAfterCommissionText() const {
    return formatNumberFr(double(m_amountAfterCommission));
}

QString WashRecordForm::bannerSyncLine() const {
    return catalogueText(m_bannerSyncKey);
}

void WashRecordForm::setBannerSync(const char *key) {
    // Compares the text of the keys and not their addresses, so the same line set twice sends one
    // signal.
    if (qstrcmp(key, m_bannerSyncKey) != 0) {
        m_bannerSyncKey = key;
        Q_EMIT bannerChanged();
    }
}

// The line after a push: whether the wash still waits, and the network. When the queue could
// not be read nothing says the wash left: it is told as kept.
const char *WashRecordForm::syncKeyAfterPush(const Connectivity &connectivity,
                                             std::optional<bool> waiting) {
    // An empty waiting means the queue was not read; it falls through to the same answers as a
    // wash that still waits.
    if (waiting && !*waiting) {
        return "recordSuccessSent";
    }
    if (!connectivity.online()) {
        return "recordSuccessOffline";
    }
    return "recordSuccessQueued";
}

QString WashRecordForm::bannerPlateLine() const {
    if (m_bannerPlate.isEmpty()) {
        return QString();
    }
    const QVariantMap values{{QStringLiteral("plate"), m_bannerPlate}};
    return fillPlaceholders(catalogueText("recordSuccessPlate"), values);
}

// Spaces alone do not count as a plate, in line with washToRecord, which stores it trimmed.
bool WashRecordForm::canSave() const {
    return m_placeId.has_value() && !m_plate.trimmed().isEmpty();
}

// m_canSave remembers the last answer told, so the signal goes out when the answer turns and not
// at each keystroke.
void WashRecordForm::updateCanSave() {
    const bool now = canSave();
    if (now != m_canSave) {
        m_canSave = now;
        Q_EMIT canSaveChanged();
    }
}

// Points into m_services and is valid until applyPlace replaces the list, so it must not be kept
// across a co_await; saveNow keeps the id instead. currentVehicleType has the same limit.
const Service *WashRecordForm::currentService() const {
    return m_serviceIndex >= 0 ? &m_services.at(m_serviceIndex) : nullptr;
}

const VehicleType *WashRecordForm::currentVehicleType() const {
    return m_vehicleTypeIndex >= 0 ? &m_vehicleTypes.at(m_vehicleTypeIndex) : nullptr;
}

void WashRecordForm::loadPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    run([this, place] { return loadPlaceNow(place); }, "record form load");
}

QCoro::Task<void> WashRecordForm::loadPlaceNow(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    // Makes this the latest load: one still reading for an earlier place finds its ticket stale
    // and applies nothing.
    const auto ticket = m_loads.start();
    if (!placeId) {
        applyPlace(std::nullopt, {}, {}, {}, {});
        co_return;
    }
    // Copied before the first co_await, because placeId is a reference and what it refers to need
    // not outlive a suspension.
    const qint64 place = *placeId;
    CatalogRepository catalog(screen.context().localDb());
    QList<Service> services;
    QList<Extra> extras;
    QList<Employee> employees;
    QList<VehicleType> vehicleTypes;
    bool failed = false;
    try {
        services = co_await catalog.listServicesByPlace(place);
        // Tested after each read, so that a form already left does not go on reading the rest.
        if (!screen) {
            co_return;
        }
        extras = co_await catalog.listExtrasByPlace(place);
        if (!screen) {
            co_return;
        }
        employees = co_await catalog.listEmployeesByPlace(place);
        if (!screen) {
            co_return;
        }
        vehicleTypes = co_await catalog.listVehicleTypesByPlace(place);
    } catch (const std::exception &error) {
        qCWarning(lcRecord) << "reading the catalogue of place" << place
                            << "failed:" << error.what();
        // Only noted here: the ticket is tested first below, so an old load that fails cannot
        // clear the place a newer one has brought.
        failed = true;
    }
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // the screen is gone, or a later load has taken over
    }
    if (failed) {
        // Never record washes of this place against another place's catalogue.
        applyPlace(std::nullopt, {}, {}, {}, {});
        setError(catalogueText("errorGeneric"));
        co_return;
    }
    setError(QString());
    applyPlace(place, services, extras, employees, vehicleTypes);
    lookUpPlate(); // a plate typed before the place came, or the visits at the new place
}

// Replaces the catalogue and puts the picks back to their defaults: first service, first type,
// first employee, no extras. The plate and the payment method are left as they are. The lists are
// set before the indexes, since currentService and currentVehicleType read one through the other.
void WashRecordForm::applyPlace(const std::optional<qint64> &placeId,
                                const QList<Service> &services, const QList<Extra> &extras,
                                const QList<Employee> &employees,
                                const QList<VehicleType> &vehicleTypes) {
    m_placeId = placeId;
    m_services = services;
    m_extras = extras;
    m_employees = employees;
    m_vehicleTypes = vehicleTypes;
    m_serviceIndex = m_services.isEmpty() ? -1 : 0;
    m_vehicleTypeIndex = m_vehicleTypes.isEmpty() ? -1 : 0;
    m_vehicleTypePicked = false;
    m_tickedExtras.clear();
    // An empty key matches no choice, so refreshCommissionChoices below picks the first one.
    m_commissionKey.clear();

    // The entry without a type comes first, so the model's rows run one ahead of m_vehicleTypes:
    // type 0 is row 1.
    QList<QVariantMap> typeRecords{{{QStringLiteral("vehicleTypeId"), qint64(0)},
                                    {QStringLiteral("name"), QString()},
                                    {QStringLiteral("label"), kNoVehicleType}}};
    for (const VehicleType &type : m_vehicleTypes) {
        typeRecords.append({{QStringLiteral("vehicleTypeId"), type.id},
                            {QStringLiteral("name"), type.name},
                            {QStringLiteral("label"), type.name}});
    }
    m_vehicleTypesModel->setRecords(typeRecords);
    QList<QVariantMap> employeeRecords;
    for (const Employee &employee : m_employees) {
        employeeRecords.append({{QStringLiteral("employeeId"), employee.id},
                                {QStringLiteral("name"), employee.name},
                                {QStringLiteral("serverId"), employee.serverId}});
    }
    m_employeesModel->setRecords(employeeRecords);
    // Needs m_vehicleTypeIndex already set, because the records carry the price for the current
    // type.
    refreshServiceRecords();
    refreshExtraRecords();
    setEmployeeRow(m_employees.isEmpty() ? -1 : 0);

    Q_EMIT placeChanged();
    Q_EMIT serviceChanged();
    Q_EMIT vehicleTypeChanged();
    // Must come before recompute, which takes the percent from the choice picked here.
    refreshCommissionChoices();
    recompute();
    updateCanSave();
}

// Reads the catalogue of the same place again after a change and puts it under the current picks.
// Also awaited by saveNow when a pick has gone.
QCoro::Task<void> WashRecordForm::followCatalogueNow() {
    ScreenGuard screen(this);
    if (!m_placeId) {
        co_return;
    }
    const qint64 place = *m_placeId;
    // Reads the load number without starting a new one: this read must give way to a load, not
    // cancel it.
    const auto load = m_loads.current();
    const auto ticket = m_catalogueReads.start();
    CatalogRepository catalog(screen.context().localDb());
    QList<Service> services;
    QList<Extra> extras;
    QList<Employee> employees;
    QList<VehicleType> vehicleTypes;
    try {
        // Between these reads nothing but locals is written, so one test after the last of them is
        // enough.
        services = co_await catalog.listServicesByPlace(place);
        extras = co_await catalog.listExtrasByPlace(place);
        employees = co_await catalog.listEmployeesByPlace(place);
        vehicleTypes = co_await catalog.listVehicleTypesByPlace(place);
    } catch (const std::exception &error) {
        // The form keeps the catalogue it shows; the save checks its picks again.
        qCWarning(lcRecord) << "reading the changed catalogue failed:" << error.what();
        co_return;
    }
    if (!screen || !m_loads.isLatest(load) || !m_catalogueReads.isLatest(ticket) ||
        m_placeId != place) {
        co_return; // gone, another place loaded, or a later read takes over
    }
    const QString gone = reapplyKeepingPicks(services, extras, employees, vehicleTypes);
    if (!gone.isEmpty()) {
        setError(gone);
    }
}

// Carries the picks over by id, because rows shift when the catalogue changes: a service with id 7
// on row 2 may come back on row 0. applyPlace resets the form first, then the saved picks are laid
// over its defaults. Returns the message for a service or employee that has gone, or an empty
// text.
QString WashRecordForm::reapplyKeepingPicks(const QList<Service> &services,
                                            const QList<Extra> &extras,
                                            const QList<Employee> &employees,
                                            const QList<VehicleType> &vehicleTypes) {
    // Ids are taken instead of pointers, since applyPlace replaces the lists the pointers lead
    // into.
    const std::optional<qint64> serviceId =
        currentService() ? std::optional<qint64>(currentService()->id) : std::nullopt;
    const std::optional<qint64> typeId =
        currentVehicleType() ? std::optional<qint64>(currentVehicleType()->id) : std::nullopt;
    const std::optional<qint64> employeeId =
        m_employeeIndex >= 0 ? std::optional<qint64>(m_employees.at(m_employeeIndex).id)
                             : std::nullopt;
    const QSet<qint64> ticked = m_tickedExtras;
    const QString commission = m_commissionKey;
    const bool typePicked = m_vehicleTypePicked;

    applyPlace(m_placeId, services, extras, employees, vehicleTypes);
    // applyPlace has just cleared this; without it, a plate's history could override a type chosen
    // by hand.
    m_vehicleTypePicked = typePicked;

    const auto rowOf = [](const auto &list, qint64 id) -> int {
        for (int row = 0; row < list.size(); ++row) {
            if (list.at(row).id == id) {
                return row;
            }
        }
        return -1;
    };
    QString gone;
    if (typeId) {
        // A type no longer listed gives -1, the entry without a type, and no message.
        m_vehicleTypeIndex = rowOf(m_vehicleTypes, *typeId);
    }
    if (serviceId) {
        m_serviceIndex = rowOf(m_services, *serviceId);
        if (m_serviceIndex < 0) {
            gone = catalogueText("recordServiceGone");
        }
    }
    // Goes through the new extras and not the old ticks, so that the id of a removed extra does
    // not linger in m_tickedExtras.
    for (const Extra &extra : m_extras) {
        if (ticked.contains(extra.id)) {
            m_tickedExtras.insert(extra.id);
        }
    }
    if (employeeId) {
        const int row = rowOf(m_employees, *employeeId);
        setEmployeeRow(row);
        // One message is shown at a time, and a missing service goes before a missing employee.
        if (row < 0 && gone.isEmpty()) {
            gone = catalogueText("recordEmployeeGone");
        }
    }
    // Kept by refreshCommissionChoices if the new list still has it. The key contains the percent,
    // so an option changed from 10 to 12 is no longer found and the first choice is taken.
    m_commissionKey = commission;
    // applyPlace built these records with its default picks; they are built again for the restored
    // type and ticks.
    refreshServiceRecords();
    refreshExtraRecords();
    Q_EMIT serviceChanged();
    Q_EMIT vehicleTypeChanged();
    refreshCommissionChoices();
    recompute();
    updateCanSave();
    Q_EMIT plateHistoryChanged(); // the offered type may be gone or back
    return gone;
}

// Depends on the current vehicle type, so each change of type has to call it again.
void WashRecordForm::refreshServiceRecords() {
    const VehicleType *type = currentVehicleType();
    QList<QVariantMap> records;
    for (const Service &service : m_services) {
        const qint64 price = WashPricing::servicePriceForVehicleType(service, type);
        records.append({{QStringLiteral("serviceId"), service.id},
                        {QStringLiteral("name"), service.name},
                        {QStringLiteral("price"), price},
                        {QStringLiteral("label"), service.name + QStringLiteral(" — ") +
                                                      QString::number(price) + QLatin1Char(' ') +
                                                      catalogueText("currency")}});
    }
    m_servicesModel->setRecords(records);
}

// The tick is a field of the record, so a changed tick means building the records again.
void WashRecordForm::refreshExtraRecords() {
    QList<QVariantMap> records;
    for (const Extra &extra : m_extras) {
        records.append(
            {{QStringLiteral("extraId"), extra.id},
             {QStringLiteral("name"), extra.name},
             {QStringLiteral("price"), extra.price},
             {QStringLiteral("label"),
              extra.name + QStringLiteral(" (+") + QString::number(extra.price) + QLatin1Char(')')},
             {QStringLiteral("ticked"), m_tickedExtras.contains(extra.id)}});
    }
    m_extrasModel->setRecords(records);
}

// The one place that moves the employee index, so that name and server id follow it; washToRecord
// stores those two copies. A row of -1 empties both.
void WashRecordForm::setEmployeeRow(int row) {
    m_employeeIndex = row;
    m_employeeName = row >= 0 ? m_employees.at(row).name : QString();
    m_employeeServerId = row >= 0 ? m_employees.at(row).serverId : QString();
    Q_EMIT employeeChanged();
}

// To be called after a change of service or type, and before recompute. The picked key stays if
// the new choices still contain it; otherwise the first choice is taken, or none when the list is
// empty.
void WashRecordForm::refreshCommissionChoices() {
    const Service *service = currentService();
    m_choices = service != nullptr
                    ? WashPricing::commissionChoicesFor(*service, currentVehicleType())
                    : QList<CommissionChoice>();
    if (commissionIndex() < 0) {
        m_commissionKey = m_choices.isEmpty() ? QString() : m_choices.first().key;
    }
    QList<QVariantMap> records;
    for (const CommissionChoice &choice : m_choices) {
        records.append({{QStringLiteral("key"), choice.key},
                        {QStringLiteral("percent"), choice.percent},
                        {QStringLiteral("label"), formatPercent(choice.percent)}});
    }
    m_commissionModel->setRecords(records);
    Q_EMIT commissionChanged();
}

// Derives the three amounts from the current picks: a service at 3000 with an extra at 500 makes
// 3500, 10 percent of it is 350, and 3150 remains. washToRecord stores these members, so a change
// of pick has to end here.
void WashRecordForm::recompute() {
    QList<Extra> ticked;
    for (const Extra &extra : m_extras) {
        if (m_tickedExtras.contains(extra.id)) {
            ticked.append(extra);
        }
    }
    const qint64 total = WashPricing::washTotal(currentService(), currentVehicleType(), ticked);
    const qint64 commission = WashPricing::commissionAmount(total, commissionPercent());
    const qint64 after = WashPricing::amountAfterCommission(total, commission);
    if (total != m_total || commission != m_commissionAmount || after != m_amountAfterCommission) {
        m_total = total;
        m_commissionAmount = commission;
        m_amountAfterCommission = after;
        Q_EMIT amountsChanged();
    }
}

void WashRecordForm::chooseService(int row) {
    if (row < 0 || row >= m_services.size()) {
        return;
    }
    m_serviceIndex = row;
    Q_EMIT serviceChanged();
    refreshCommissionChoices();
    recompute();
    updateCanSave();
    // Clears this one message, now answered by a new pick, and leaves other errors on screen.
    if (error() == catalogueText("recordServiceGone")) {
        setError(QString());
    }
}

void WashRecordForm::chooseVehicleType(int row) {
    // The last valid row equals the number of types, because row 0 is the entry without one: with
    // 3 types, rows 0 to 3 are accepted.
    if (row < 0 || row > m_vehicleTypes.size()) {
        return;
    }
    // Row 0 becomes -1, no type.
    m_vehicleTypeIndex = row - 1;
    // Set for row 0 as well: choosing no type is a choice the plate's history must respect.
    m_vehicleTypePicked = true;
    Q_EMIT vehicleTypeChanged();
    Q_EMIT plateHistoryChanged(); // the offer goes once its type is the one picked
    refreshServiceRecords();      // the entries show the price for the type
    refreshCommissionChoices();
    recompute();
}

void WashRecordForm::setExtraTicked(int row, bool ticked) {
    if (row < 0 || row >= m_extras.size()) {
        return;
    }
    const qint64 id = m_extras.at(row).id;
    // Already in that state: the records are not rebuilt for nothing.
    if (ticked == m_tickedExtras.contains(id)) {
        return;
    }
    if (ticked) {
        m_tickedExtras.insert(id);
    } else {
        m_tickedExtras.remove(id);
    }
    refreshExtraRecords();
    recompute();
}

void WashRecordForm::chooseEmployee(int row) {
    if (row < 0 || row >= m_employees.size()) {
        return;
    }
    setEmployeeRow(row);
    if (error() == catalogueText("recordEmployeeGone")) {
        setError(QString());
    }
}

void WashRecordForm::chooseCommission(int row) {
    if (row < 0 || row >= m_choices.size()) {
        return;
    }
    m_commissionKey = m_choices.at(row).key;
    Q_EMIT commissionChanged();
    // The percent changes the commission and what remains, but not the total.
    recompute();
}

void WashRecordForm::setBanner(bool visible, const QString &plate) {
    if (visible != m_bannerVisible || plate != m_bannerPlate) {
        m_bannerVisible = visible;
        m_bannerPlate = plate;
        Q_EMIT bannerChanged();
    }
}

// Needs a place and a picked service, which it uses without a test; saveNow makes sure of both
// before calling. It takes a new client id at each call, so one save must call it once.
Activity WashRecordForm::washToRecord(const QDateTime &moment) const {
    const Service *service = currentService();
    const VehicleType *type = currentVehicleType();
    nlohmann::ordered_json extras = nlohmann::ordered_json::array();
    for (const Extra &extra : m_extras) {
        if (m_tickedExtras.contains(extra.id)) {
            nlohmann::ordered_json line = nlohmann::ordered_json::object();
            // Name and price are copied into the wash, so a later change of the catalogue does not
            // alter what was recorded.
            line["name"] = extra.name.toStdString();
            line["price"] = extra.price;
            extras.push_back(line);
        }
    }
    const QString employee = m_employeeName.trimmed();
    // UTC with milliseconds and a closing Z, whatever the computer's time zone.
    const QString instant = moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    Activity row;
    row.placeId = *m_placeId;
    // Names this wash beyond this database: saveNow later asks the journal about it by this id,
    // and the receipt number is derived from it.
    row.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.plate = m_plate.trimmed();
    row.vehicleType = type != nullptr && !type->name.isEmpty() ? type->name : QString();
    row.serviceName = service->name;
    row.servicePrice = service->price; // the base price, whatever priced this wash
    row.extrasJson = compactJsonList(extras);
    row.amount = m_total;
    row.commissionLabel = QString();
    row.commissionAmount = m_commissionAmount;
    row.amountAfterCommission = m_amountAfterCommission;
    row.paymentMethod = m_paymentMethod;
    row.employeeName = employee.isEmpty() ? kUnknownEmployee : employee;
    row.employeeServerId = m_employeeServerId.isEmpty() ? QString() : m_employeeServerId;
    row.performedAt = instant;
    row.clientUpdatedAt = instant;
    return row;
}

void WashRecordForm::save() {
    run(&WashRecordForm::saveNow, "wash recording");
}

// The order matters: the row is copied before the first co_await, the picks are checked against
// the catalogue, the till is added, the bounds are tested, and then the row is stored. The form is
// cleared only after that, so a refused or failed save leaves what was typed.
QCoro::Task<void> WashRecordForm::saveNow() {
    // A press while a save is under way is ignored: a double click never records twice.
    if (m_saving || !m_placeId || currentService() == nullptr || m_plate.trimmed().isEmpty()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Taken at the press: a screen left while the picks are checked still records it.
    Activity row = washToRecord(context.now());
    // Ids are kept because the lists, and pointers into them, may be replaced while the checks are
    // suspended.
    const std::optional<qint64> employeeId =
        m_employeeIndex >= 0 ? std::optional<qint64>(m_employees.at(m_employeeIndex).id)
                             : std::nullopt;
    const qint64 serviceId = currentService()->id;
    // Tells later whether the form has moved to another place since the press.
    const auto load = m_loads.current();
    // From here on, each way out with the form still alive has to set this back, or saving stays
    // blocked.
    m_saving = true;
    {
        // The owner may have removed the picked service or washer since the form read them:
        // said plainly rather than recording a price the catalogue no longer has.
        CatalogRepository catalog(context.localDb());
        // Empty means not read, which is different from a list that was read and holds nothing:
        // the first lets the pick stand, the second refuses it.
        std::optional<QList<Service>> services;
        std::optional<QList<Employee>> employees;
        try {
            services = co_await catalog.listServicesByPlace(row.placeId);
            employees = co_await catalog.listEmployeesByPlace(row.placeId);
        } catch (const std::exception &error) {
            // Unread, the picks stand: a wash is never refused for a failed read.
            qCWarning(lcRecord) << "checking the picks before a save failed:" << error.what();
        }
        const auto has = [](const auto &list, qint64 id) {
            return std::any_of(list.begin(), list.end(),
                               [id](const auto &item) { return item.id == id; });
        };
        const bool serviceGone = services && !has(*services, serviceId);
        const bool employeeGone = employees && employeeId && !has(*employees, *employeeId);
        // A form that was left or has loaded another place can no longer ask for a new pick, so
        // the wash is recorded as it stood at the press.
        if (screen && m_loads.isLatest(load) && (serviceGone || employeeGone)) {
            m_saving = false;
            // Brings the form up to date first, so that the missing pick has left the lists when
            // the message appears.
            co_await followCatalogueNow();
            if (screen) {
                setError(catalogueText(serviceGone ? "recordServiceGone" : "recordEmployeeGone"));
            }
            co_return;
        }
    }
    try {
        // The till this computer is: its closing counts the cash of its own washes.
        const TillIdentity till = co_await tillIdentity(context.localDb());
        row.tillId = till.id;
        row.tillName = till.name;
    } catch (const std::exception &error) {
        // Never a wash lost for its till: without one it counts in the place's next closing.
        qCWarning(lcRecord) << "till not read, wash recorded without it:" << error.what();
    }
    {
        // Checked by the rules the cloud applies, so that no wash is kept that it would refuse
        // forever (a catalogue name or price beyond its bounds).
        WireRefusal refusal;
        // Puts the row in its push form and reads it back; the result is dropped and only the
        // refusal matters.
        if (!WashWire::fromJson(activityWire(row, QStringLiteral("-")), WashWire::Form::Push,
                                &refusal)) {
            qCWarning(lcRecord).noquote() << "wash out of bounds, not recorded:" << refusal.text();
            if (screen) {
                m_saving = false;
                setError(catalogueText("recordWashOutOfBounds"));
            }
            co_return;
        }
    }
    ActivityJournal journal(context.localDb());
    bool stored = false;
    try {
        co_await journal.insertPendingActivity(row);
        stored = true;
    } catch (const std::exception &error) {
        qCWarning(lcRecord) << "recording a wash failed:" << error.what();
    }
    if (!stored) {
        // m_saving belongs to the form, so it is written only while the form exists.
        if (screen) {
            m_saving = false; // the form keeps every value; the screen shows nothing
        }
        co_return;
    }
    if (!screen) {
        // Left meanwhile: the wash is stored; it is still pushed.
        co_await pushAfterSave(context);
        co_return;
    }
    // The form is ready for the next car as soon as the wash is stored: a slow push neither
    // keeps the saved plate in the field (a second press would record it again) nor wipes a
    // plate typed meanwhile when it returns.
    m_saving = false;
    // Numbers this save, so that after the push it can tell whether the banner is still its own.
    const int save = ++m_saveCount;
    m_bannerTimer.stop(); // a banner still up from the last save now names this one
    setBannerSync(context.connectivity().online() ? "recordSuccessSync" : "recordSuccessOffline");
    setBanner(true, row.plate);
    // The receipt gets the stored row and not the form, which is cleared next.
    m_receipt->setWash(row);
    // Going through the setter also updates canSave, clears the history line and outdates a
    // look-up still running.
    setPlate(QString());
    // The type goes back to its default and may again be filled in from the next plate's history.
    // The service, the ticked extras, the washer and the payment method stay as they are.
    m_vehicleTypeIndex = m_vehicleTypes.isEmpty() ? -1 : 0;
    m_vehicleTypePicked = false;
    m_commissionKey.clear();
    Q_EMIT vehicleTypeChanged();
    refreshServiceRecords();
    refreshCommissionChoices();
    recompute();
    co_await pushAfterSave(context);
    // What became of this wash, not of the whole queue: other washes may still wait.
    std::optional<bool> waiting;
    try {
        // Found by the client id taken at the press; a failed read leaves waiting empty, which
        // syncKeyAfterPush does not count as sent.
        waiting =
            co_await ActivityJournal(context.localDb()).isWaiting(row.placeId, row.clientLocalId);
    } catch (const std::exception &error) {
        qCWarning(lcRecord) << "queue not read after a push:" << error.what();
    }
    // The banner stays until a while after this save's push returned, unless a later save
    // has taken it over.
    if (screen && save == m_saveCount) {
        // The line is settled before the timer starts, so the outcome stays readable for the full
        // delay.
        setBannerSync(syncKeyAfterPush(context.connectivity(), waiting));
        m_bannerTimer.start();
    }
}

// Uses the context it is given and no member of the form, because saveNow also calls it after the
// form has gone. A failure ends here in the log and does not reach the save.
QCoro::Task<void> WashRecordForm::pushAfterSave(AppContext &context) {
    try {
        co_await context.activitySync().flushPending();
    } catch (const std::exception &error) {
        // The wash is stored and stays queued; the next push takes it.
        qCWarning(lcRecord) << "push after recording failed:" << error.what();
    }
}

} // namespace norvy
