/*
 * Runs the owner's screen for one place's services and extras, with dialogs to create, view, edit
 * and remove them. Services are edited through two drafts, extras directly in their rows, and both
 * are shown through record models rebuilt by showLists. A change goes to the cloud, then to the
 * local table, then readLists shows the stored result. Loads and follows carry tickets so that a
 * late answer cannot replace a newer one, and busy() keeps changes from overlapping. After each
 * wait the screen guard is tested before members are used.
 */
#include "OwnerServicesModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "DataLoadLog.h"
#include "Formatting.h"
#include "Francs.h"
#include "Session.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QHash>
#include <QLoggingCategory>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcServicesScreen, "norvy.catalogue.services")

struct PlaceLists {
    // Vehicle types travel with the other two lists because the service drafts need them, though
    // they have no list model of their own here.
    QList<Service> services;
    QList<Extra> extras;
    QList<VehicleType> vehicleTypes;
};

// A free function, so it needs no model alive while it reads. The place is taken by reference and
// must outlive the wait; the callers pass a local of their own coroutine. The three reads run one
// after another, and a failure in one throws away the whole set.
QCoro::Task<PlaceLists> fetchLists(AppContext &context, const qint64 &place) {
    CatalogRepository catalog(context.localDb());
    PlaceLists lists;
    lists.services = co_await catalog.listServicesByPlace(place);
    lists.extras = co_await catalog.listExtrasByPlace(place);
    lists.vehicleTypes = co_await catalog.listVehicleTypesByPlace(place);
    // A place with neither services nor extras is logged but is not an error: the empty lists are
    // returned and shown. Vehicle types are not counted, so a place having only those is logged
    // too.
    if (lists.services.isEmpty() && lists.extras.isEmpty()) {
        const Json where{{"placeId", place}};
        warnDataLoad("OwnerServicesView: catalogue vide en SQLite pour ce lieu", where);
    }
    co_return lists;
}

} // namespace

OwnerServicesModel::OwnerServicesModel(QObject *parent)
    : OwnerServicesModel(*AppContext::program(), parent) {}

OwnerServicesModel::OwnerServicesModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_servicesModel(new RecordListModel({QStringLiteral("serviceId"), QStringLiteral("serverId"),
                                           QStringLiteral("name"), QStringLiteral("priceText")},
                                          QStringLiteral("serviceId"), this))
    , m_extrasModel(new RecordListModel(
          {QStringLiteral("extraId"), QStringLiteral("name"), QStringLiteral("price")},
          QStringLiteral("extraId"), this))
    , m_createDraft(new ServiceDraft(this))
    , m_serviceDraft(new ServiceDraft(this)) {
    // The signal matters only once a place is shown; before that there are no lists to bring up to
    // date.
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        if (m_place) {
            run(&OwnerServicesModel::followCatalogueNow, "services screen follow");
        }
    });
}

// The name and the price of the new extra share one change signal, so a change of either makes
// bindings read both again.
void OwnerServicesModel::setNewExtraName(const QString &name) {
    if (name != m_newExtraName) {
        m_newExtraName = name;
        Q_EMIT newExtraChanged();
    }
}

void OwnerServicesModel::setNewExtraPrice(const QString &price) {
    if (price != m_newExtraPrice) {
        m_newExtraPrice = price;
        Q_EMIT newExtraChanged();
    }
}

// The text depends on what is waiting for removal, so it changes together with dialogsChanged. It
// is empty when nothing waits.
QString OwnerServicesModel::removalText() const {
    if (!m_removal) {
        return QString();
    }
    return catalogueText(m_removal->service ? "ownerDeleteConfirmService"
                                            : "ownerDeleteConfirmExtra");
}

void OwnerServicesModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

// Called when a change is about to start, so that the outcome of the previous one does not stand
// beside the new one.
void OwnerServicesModel::clearLines() {
    setSuccess(QString());
    setError(QString());
}

void OwnerServicesModel::setPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    run([this, place] { return loadPlaceNow(place); }, "services screen load");
}

QCoro::Task<void> OwnerServicesModel::loadPlaceNow(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    // The newest ticket wins: with place 3 requested and then place 5, the answer for 3 is ignored
    // even if it arrives last. An empty place also takes a ticket, so a read still under way
    // cannot fill the cleared screen.
    const auto ticket = m_loads.start();
    if (!placeId) {
        showLists(std::nullopt, {}, {}, {});
        co_return;
    }
    const qint64 place = *placeId;
    PlaceLists lists;
    try {
        lists = co_await fetchLists(screen.context(), place);
    } catch (const std::exception &error) {
        // On failure the requested place is shown empty, so the former place's lists are not
        // mistaken for its own. An error from an outdated load is passed over.
        if (screen && m_loads.isLatest(ticket)) {
            showLists(place, {}, {}, {});
            screen.fail(error);
        }
        co_return;
    }
    if (screen && m_loads.isLatest(ticket)) {
        showLists(place, lists.services, lists.extras, lists.vehicleTypes);
    }
}

// Reads the current place again after a change. A failed read throws to the caller, which awaits
// this inside its try block and puts the error on the screen.
QCoro::Task<void> OwnerServicesModel::readLists() {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    if (!m_place) {
        showLists(std::nullopt, {}, {}, {});
        co_return;
    }
    const qint64 place = *m_place;
    const PlaceLists lists = co_await fetchLists(screen.context(), place);
    if (screen && m_loads.isLatest(ticket)) {
        showLists(place, lists.services, lists.extras, lists.vehicleTypes);
    }
}

QCoro::Task<void> OwnerServicesModel::followCatalogueNow() {
    ScreenGuard screen(this);
    if (!m_place) {
        co_return;
    }
    const qint64 place = *m_place;
    // The follow notes the current load without starting a new one, so it gives way to any load
    // that begins while it reads. Its own ticket only ranks it among follows.
    const auto load = m_loads.current();
    const auto ticket = m_follows.start();
    PlaceLists lists;
    try {
        lists = co_await fetchLists(screen.context(), place);
    } catch (const std::exception &error) {
        qCWarning(lcServicesScreen) << "reading the followed lists failed:" << error.what();
        co_return; // the lists shown stay
    }
    // The order counts: the tests after the first read members, which may be touched only while
    // the screen exists.
    if (!screen || !m_loads.isLatest(load) || !m_follows.isLatest(ticket) || m_place != place) {
        co_return; // gone, another place loaded, or a later follow takes over
    }
    // The owner did not ask for this refresh, so text being typed in the extra rows is kept.
    showLists(place, lists.services, lists.extras, lists.vehicleTypes, true);
}

void OwnerServicesModel::showLists(const std::optional<qint64> &placeId,
                                   const QList<Service> &services, const QList<Extra> &extras,
                                   const QList<VehicleType> &vehicleTypes, bool keepTyped) {
    const bool placeMoved = placeId != m_place;
    m_place = placeId;
    // These copies serve the dialogs: openService finds its service by row here, and the drafts
    // are filled from the vehicle types. m_services must keep the order of the records below, as a
    // row number from QML indexes both.
    m_services = services;
    m_vehicleTypes = vehicleTypes;
    QList<QVariantMap> records;
    for (const Service &service : services) {
        records.append({{QStringLiteral("serviceId"), service.id},
                        {QStringLiteral("serverId"), service.serverId},
                        {QStringLiteral("name"), service.name},
                        {QStringLiteral("priceText"), formatMoney(double(service.price))}});
    }
    m_servicesModel->setRecords(records);
    // Rebuilt from the table: text typed in a row and not saved is gone, unless kept.
    QHash<qint64, ExtraRow> typed;
    // A row counts as typed when its name or its price text differs from the stored value: with
    // 1500 stored, "1500" is untouched and "1600" is an edit. This must run before m_extraRows is
    // cleared, as the typed text exists nowhere else.
    if (keepTyped) {
        for (const ExtraRow &row : std::as_const(m_extraRows)) {
            if (row.name != row.extra.name || row.price != QString::number(row.extra.price)) {
                typed.insert(row.extra.id, row);
            }
        }
    }
    m_extraRows.clear();
    // The new list decides which rows exist and in what order. A kept row takes over its two typed
    // texts but gets the fresh extra, so the next comparison is made against the new stored
    // values. Typed text of an extra no longer listed is dropped.
    for (const Extra &extra : extras) {
        const auto kept = typed.constFind(extra.id);
        m_extraRows.append(kept == typed.constEnd()
                               ? ExtraRow{extra, extra.name, QString::number(extra.price)}
                               : ExtraRow{extra, kept->name, kept->price});
    }
    showExtraRows();
    // Emitted last, when the lists already belong to the new place.
    if (placeMoved) {
        Q_EMIT placeChanged();
    }
}

void OwnerServicesModel::showExtraRows() {
    QList<QVariantMap> records;
    for (const ExtraRow &row : std::as_const(m_extraRows)) {
        records.append({{QStringLiteral("extraId"), row.extra.id},
                        {QStringLiteral("name"), row.name},
                        {QStringLiteral("price"), row.price}});
    }
    m_extrasModel->setRecords(records);
}

// The draft starts afresh at each opening, with the vehicle types of the place as last read.
void OwnerServicesModel::openCreate() {
    if (busy()) {
        return;
    }
    m_createDraft->clear(m_vehicleTypes);
    m_createOpen = true;
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::closeCreate() {
    if (busy() || !m_createOpen) {
        return;
    }
    m_createOpen = false;
    Q_EMIT dialogsChanged();
}

// One dialog serves for viewing and for editing; saveServiceNow refuses to run when it was opened
// with editable false.
void OwnerServicesModel::openService(int row, bool editable) {
    if (busy() || row < 0 || row >= m_services.size()) {
        return;
    }
    // The dialog works on its own copy, so a refresh of the lists while it is open neither changes
    // nor moves the service being edited.
    m_dialogService = m_services.at(row);
    m_serviceDraft->load(m_dialogService, m_vehicleTypes);
    m_serviceEditable = editable;
    m_serviceOpen = true;
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::closeService() {
    // A running change keeps the dialog open; saveServiceNow closes it itself on success.
    if (busy() || !m_serviceOpen) {
        return;
    }
    m_serviceOpen = false;
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::create() {
    run(&OwnerServicesModel::createNow, "service creation");
}

QCoro::Task<void> OwnerServicesModel::createNow() {
    // An open dialog is required, so a call arriving after it has closed does nothing.
    if (busy() || !m_createOpen || !m_place) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // The values are taken before the first wait, so what was checked is what gets sent, whatever
    // is typed afterwards. No values means the draft has a problem to show, and the dialog stays
    // open.
    const std::optional<ServiceDraft::Values> values = m_createDraft->values();
    if (!values) {
        setError(m_createDraft->problem());
        co_return;
    }
    // Kept in a local, so the service is stored under the place it was created for even if another
    // is chosen during the waits.
    const qint64 place = *m_place;
    std::optional<QString> placeServerId;
    try {
        CatalogRepository catalog(context.localDb());
        placeServerId = co_await catalog.getPlaceServerId(place);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (!screen) {
        co_return;
    }
    // A place without a server id cannot be named in the cloud call, so the creation stops with an
    // error before anything is sent.
    if (!placeServerId || placeServerId->isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    const QString token = context.session().accessToken();
    // The lookup above did not hold busy, so another change may have begun during it; this second
    // test lets only one go on. From here to holdBusy there is no wait, which closes the gap.
    if (token.isEmpty() || busy()) {
        co_return;
    }
    screen.holdBusy();
    clearLines();
    try {
        const std::optional<Json> vehiclePrices = values->vehiclePrices;
        const std::optional<Json> commissionOptions = values->commissionOptions;
        const ServiceRecord created = co_await context.cloudApi().createService(
            token, *placeServerId, values->name, values->price, vehiclePrices, commissionOptions);
        // Accepted by the cloud: written here even when the screen has been left meanwhile.
        CatalogRepository catalog(context.localDb());
        // The row is written from the record the cloud returned, not from the draft, so the local
        // table holds the id and the values the cloud answered with.
        co_await catalog.insertService(place, created.id, created.name, created.price,
                                       created.vehiclePrices, created.commissionOptions);
        if (!screen) {
            co_return;
        }
        co_await readLists();
    } catch (const std::exception &error) {
        // The dialog and its draft are left as they are, so the owner's input survives the error.
        screen.fail(error);
        co_return;
    }
    if (!screen) {
        co_return;
    }
    // Done after readLists, so the cleared draft is built on the vehicle types just read.
    m_createDraft->clear(m_vehicleTypes);
    m_createOpen = false;
    setSuccess(catalogueText("ownerSaved"));
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::saveService() {
    run(&OwnerServicesModel::saveServiceNow, "service save");
}

QCoro::Task<void> OwnerServicesModel::saveServiceNow() {
    if (busy() || !m_serviceOpen || !m_serviceEditable) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // The server id comes from the dialog's copy, not from a row, and so stays right if the list
    // has changed since the dialog opened.
    const QString serverId = m_dialogService.serverId;
    if (serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    const std::optional<ServiceDraft::Values> values = m_serviceDraft->values();
    if (!values) {
        setError(m_serviceDraft->problem());
        co_return;
    }
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    // Nothing has waited since the busy() test at the top, so unlike in createNow no second test
    // is needed.
    screen.holdBusy();
    clearLines();
    try {
        co_await context.cloudApi().updateService(token, serverId, values->name, values->price,
                                                  values->vehiclePrices, values->commissionOptions);
        CatalogRepository catalog(context.localDb());
        // The local row gets the same values that were sent, and only once the cloud call has
        // returned without throwing. It is written before the screen check, so leaving the screen
        // does not lose the update.
        co_await catalog.updateServiceByServerId(serverId, values->name, values->price,
                                                 values->vehiclePrices, values->commissionOptions);
        if (!screen) {
            co_return;
        }
        co_await readLists();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (!screen) {
        co_return;
    }
    // Reached only after the save and the new read have both succeeded; an error leaves the dialog
    // open.
    m_serviceOpen = false;
    setSuccess(catalogueText("ownerSaved"));
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::setExtraName(int row, const QString &name) {
    // An unchanged text ends here, so the records are not rebuilt for nothing. Typed text stays in
    // the row until saveExtra.
    if (row >= 0 && row < m_extraRows.size() && m_extraRows.at(row).name != name) {
        m_extraRows[row].name = name;
        showExtraRows();
    }
}

void OwnerServicesModel::setExtraPrice(int row, const QString &price) {
    if (row >= 0 && row < m_extraRows.size() && m_extraRows.at(row).price != price) {
        m_extraRows[row].price = price;
        showExtraRows();
    }
}

void OwnerServicesModel::saveExtra(int row) {
    run([this, row] { return saveExtraNow(row); }, "extra save");
}

QCoro::Task<void> OwnerServicesModel::saveExtraNow(int row) {
    if (busy() || row < 0 || row >= m_extraRows.size()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // A copy, as the rows can be rebuilt during the waits below; the name, price and server id
    // used are those of the moment of saving.
    const ExtraRow extra = m_extraRows.at(row);
    if (extra.extra.serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    const QString name = extra.name.trimmed();
    const PriceInput price = readPriceInput(extra.price);
    // The name must not be blank and the price must have been read as francs. Either failing gives
    // the same message, and the typed text stays in the row for correction.
    if (name.isEmpty() || !price.francs) {
        setError(catalogueText("ownerInvalidItem"));
        co_return;
    }
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    screen.holdBusy();
    clearLines();
    try {
        co_await context.cloudApi().updateExtra(token, extra.extra.serverId, name,
                                                double(*price.francs));
        CatalogRepository catalog(context.localDb());
        co_await catalog.updateExtraByServerId(extra.extra.serverId, name, double(*price.francs));
        if (!screen) {
            co_return;
        }
        // The saved row comes back from the table with its name trimmed and its price as a plain
        // number.
        co_await readLists();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
    }
}

void OwnerServicesModel::createExtra() {
    run(&OwnerServicesModel::createExtraNow, "extra creation");
}

QCoro::Task<void> OwnerServicesModel::createExtraNow() {
    if (busy() || !m_place) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString name = m_newExtraName.trimmed();
    // The price is read before any wait, so bad input is answered at once, without a database or
    // cloud call.
    const PriceInput price = readPriceInput(m_newExtraPrice);
    if (name.isEmpty() || !price.francs) {
        setError(catalogueText("ownerInvalidItem"));
        co_return;
    }
    const qint64 place = *m_place;
    std::optional<QString> placeServerId;
    try {
        CatalogRepository catalog(context.localDb());
        placeServerId = co_await catalog.getPlaceServerId(place);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (!screen) {
        co_return;
    }
    if (!placeServerId || placeServerId->isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    const QString token = context.session().accessToken();
    // The same second busy() test as in createNow, for the same reason: the server id lookup
    // waited without holding it.
    if (token.isEmpty() || busy()) {
        co_return;
    }
    screen.holdBusy();
    clearLines();
    try {
        const ExtraRecord created = co_await context.cloudApi().createExtra(
            token, *placeServerId, name, double(*price.francs));
        CatalogRepository catalog(context.localDb());
        // The cloud's id becomes the local row's server id, which later updates and deletions go
        // by. The insert comes before the screen check, so an accepted extra is stored even if the
        // screen is gone.
        co_await catalog.insertExtra(place, created.id, created.name, created.price);
        if (!screen) {
            co_return;
        }
        // Both fields are cleared before the lists are read: if that read fails, the extra already
        // exists and must not be sent twice.
        setNewExtraName(QString());
        setNewExtraPrice(QString());
        co_await readLists();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
    }
}

void OwnerServicesModel::askRemoveService(int row) {
    if (busy() || row < 0 || row >= m_services.size()) {
        return;
    }
    // The flag tells removeNow which table and cloud call to use, true for a service and false for
    // an extra. The server id is stored because row numbers may shift while the dialog waits.
    m_removal = Removal{true, m_services.at(row).serverId};
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::askRemoveExtra(int row) {
    if (busy() || row < 0 || row >= m_extraRows.size()) {
        return;
    }
    m_removal = Removal{false, m_extraRows.at(row).extra.serverId};
    Q_EMIT dialogsChanged();
}

void OwnerServicesModel::cancelRemoval() {
    // Ignored during a running change, so the dialog does not vanish under a deletion in progress.
    if (!busy()) {
        closeRemoval();
    }
}

void OwnerServicesModel::closeRemoval() {
    if (m_removal) {
        m_removal.reset();
        Q_EMIT dialogsChanged();
    }
}

void OwnerServicesModel::confirmRemoval() {
    run(&OwnerServicesModel::removeNow, "removal");
}

QCoro::Task<void> OwnerServicesModel::removeNow() {
    if (busy() || !m_removal) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Copied so that the waits below do not depend on the member, which is reset when the dialog
    // closes.
    const Removal removal = *m_removal;
    const QString token = context.session().accessToken();
    // Without a session token the dialog closes silently and the item stays.
    if (token.isEmpty()) {
        closeRemoval();
        co_return;
    }
    screen.holdBusy();
    clearLines();
    // An item with no server id cannot be deleted in the cloud, so it is left in the local table
    // as well and the error is shown.
    if (removal.serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        closeRemoval();
        co_return;
    }
    try {
        CatalogRepository catalog(context.localDb());
        // In both branches the cloud comes first: if it throws, the local row remains and the item
        // is still listed.
        if (removal.service) {
            co_await context.cloudApi().deleteService(token, removal.serverId);
            co_await catalog.deleteServiceByServerId(removal.serverId);
        } else {
            co_await context.cloudApi().deleteExtra(token, removal.serverId);
            co_await catalog.deleteExtraByServerId(removal.serverId);
        }
        if (!screen) {
            co_return;
        }
        co_await readLists();
    } catch (const std::exception &error) {
        // The pending removal stays set, so the dialog remains open for another attempt.
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
        closeRemoval();
    }
}

} // namespace norvy
