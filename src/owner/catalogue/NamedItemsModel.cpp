/*
 * Loads, edits and follows one place's list of names, either employees or vehicle types. Each row
 * holds the text on screen beside the stored text, and the difference between them marks an
 * unsaved edit. Changes pass through the cloud call, then the local table, then readList, which
 * shows the stored rows again. Because every read and call suspends, results are applied only
 * after checking that the screen still exists, and reads also check that no newer one has started.
 * The invokables merely start the coroutines that do the work.
 */
#include "NamedItemsModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Session.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QHash>
#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcNamedItems, "norvy.catalogue.named")
} // namespace

NamedItemsModel::NamedItemsModel(QObject *parent)
    : NamedItemsModel(*AppContext::program(), parent) {}

NamedItemsModel::NamedItemsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_itemsModel(new RecordListModel({QStringLiteral("itemId"), QStringLiteral("name")},
                                       QStringLiteral("itemId"), this)) {
    // With no place chosen there is no list to follow, so the signal is dropped here.
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        if (m_place) {
            run(&NamedItemsModel::followCatalogueNow, "named list follow");
        }
    });
}

void NamedItemsModel::setKind(const QString &kind) {
    // An unknown kind is ignored and the present one stays, so m_kind always holds one of the two
    // constants and employees() can treat "not employees" as vehicle types.
    if ((kind == Employees || kind == VehicleTypes) && kind != m_kind) {
        m_kind = kind;
        Q_EMIT kindChanged();
    }
}

QString NamedItemsModel::title() const {
    return catalogueText(employees() ? "ownerManageEmployeesTitle"
                                     : "ownerManageVehicleTypesTitle");
}

QString NamedItemsModel::heading() const {
    return catalogueText(employees() ? "employeesTitle" : "vehicleType");
}

QString NamedItemsModel::placeholder() const {
    return catalogueText(employees() ? "employeeName" : "vehicleType");
}

QString NamedItemsModel::confirmText() const {
    return catalogueText(employees() ? "ownerDeleteConfirmEmployee"
                                     : "ownerDeleteConfirmVehicleType");
}

void NamedItemsModel::setNewName(const QString &name) {
    if (name != m_newName) {
        m_newName = name;
        Q_EMIT newNameChanged();
    }
}

void NamedItemsModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

// Being static, it touches no member and can finish after the screen has gone. The flag and the
// place come by reference, so a caller must keep them alive across the wait; the callers here pass
// locals of their own coroutine. Shown and stored name start out equal, meaning nothing typed.
QCoro::Task<QList<NamedItemsModel::Row>>
NamedItemsModel::fetch(AppContext &context, const bool &employees, const qint64 &place) {
    CatalogRepository catalog(context.localDb());
    QList<Row> rows;
    if (employees) {
        const QList<Employee> stored = co_await catalog.listEmployeesByPlace(place);
        for (const Employee &e : stored) {
            rows.append({e.id, e.serverId, e.name, e.name});
        }
    } else {
        const QList<VehicleType> stored = co_await catalog.listVehicleTypesByPlace(place);
        for (const VehicleType &t : stored) {
            rows.append({t.id, t.serverId, t.name, t.name});
        }
    }
    co_return rows;
}

void NamedItemsModel::setPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    run([this, place] { return loadPlaceNow(place); }, "named list load");
}

// Taking a ticket makes every earlier load stale. If place 3 is asked for and then place 5, a late
// answer for 3 fails isLatest and is discarded, whichever read ends first.
QCoro::Task<void> NamedItemsModel::loadPlaceNow(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    if (!placeId) {
        showList(std::nullopt, {});
        co_return;
    }
    const qint64 place = *placeId;
    const bool ofEmployees = employees();
    QList<Row> rows;
    try {
        rows = co_await fetch(screen.context(), ofEmployees, place);
    } catch (const std::exception &error) {
        // The new place is shown with no rows, so that the previous place's names do not stand
        // under it. A failure of a superseded load is not reported at all.
        if (screen && m_loads.isLatest(ticket)) {
            showList(place, {});
            screen.fail(error);
        }
        co_return;
    }
    if (screen && m_loads.isLatest(ticket)) {
        showList(place, rows);
    }
}

// Unlike loadPlaceNow, this lets a failed read throw: the create, rename and remove coroutines
// await it inside their own try block and report the error there. It takes a load ticket too, so a
// follow already under way gives up its older rows.
QCoro::Task<void> NamedItemsModel::readList() {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    if (!m_place) {
        showList(std::nullopt, {});
        co_return;
    }
    const qint64 place = *m_place;
    const bool ofEmployees = employees();
    const QList<Row> rows = co_await fetch(screen.context(), ofEmployees, place);
    if (screen && m_loads.isLatest(ticket)) {
        showList(place, rows);
    }
}

QCoro::Task<void> NamedItemsModel::followCatalogueNow() {
    ScreenGuard screen(this);
    if (!m_place) {
        co_return;
    }
    const qint64 place = *m_place;
    const bool ofEmployees = employees();
    // The load ticket is only noted, not started, so a follow never cancels a load while any load
    // begun meanwhile cancels the follow. Follows have their own counter to settle which of
    // several is the latest.
    const auto load = m_loads.current();
    const auto ticket = m_follows.start();
    QList<Row> rows;
    try {
        rows = co_await fetch(screen.context(), ofEmployees, place);
    } catch (const std::exception &error) {
        qCWarning(lcNamedItems) << "reading the followed list failed:" << error.what();
        co_return; // the list shown stays
    }
    // The screen is tested first because the other conditions read members, which are gone if the
    // model is. The kind is compared as well, since rows read as employees must not appear in a
    // list switched to vehicle types.
    if (!screen || !m_loads.isLatest(load) || !m_follows.isLatest(ticket) || m_place != place ||
        ofEmployees != employees()) {
        co_return; // gone, another list loaded, or a later follow takes over
    }
    // Edits are matched by local id, not by row number, as the new list may have rows added,
    // removed or moved. With "Ana" stored, "Anna" typed and "Anne" now in the table, the row shows
    // "Anna" and keeps "Anne" as its stored text. An edit whose row has disappeared is dropped.
    QHash<qint64, QString> typed;
    for (const Row &row : std::as_const(m_rows)) {
        if (row.name != row.stored) {
            typed.insert(row.id, row.name);
        }
    }
    for (Row &row : rows) {
        if (const auto it = typed.constFind(row.id); it != typed.constEnd()) {
            row.name = *it;
        }
    }
    m_rows = rows;
    showRows();
}

// The signal comes last, so whoever reacts to placeChanged already finds the new place and its
// rows. A reload of the same place does not emit it.
void NamedItemsModel::showList(const std::optional<qint64> &placeId, const QList<Row> &rows) {
    const bool placeMoved = placeId != m_place;
    m_place = placeId;
    m_rows = rows; // every name text rebuilt from the table
    showRows();
    if (placeMoved) {
        Q_EMIT placeChanged();
    }
}

// The server id and the stored text stay out of the records; QML sees only the id and the editable
// name.
void NamedItemsModel::showRows() {
    QList<QVariantMap> records;
    for (const Row &row : std::as_const(m_rows)) {
        records.append({{QStringLiteral("itemId"), row.id}, {QStringLiteral("name"), row.name}});
    }
    m_itemsModel->setRecords(records);
}

// This changes the shown text alone; the stored text stays, which is how followCatalogueNow
// recognises the edit. Nothing reaches the table or the cloud before rename.
void NamedItemsModel::setName(int row, const QString &name) {
    if (row >= 0 && row < m_rows.size() && m_rows.at(row).name != name) {
        m_rows[row].name = name;
        showRows();
    }
}

void NamedItemsModel::create() {
    run(&NamedItemsModel::createNow, "named item creation");
}

QCoro::Task<void> NamedItemsModel::createNow() {
    if (busy() || !m_place) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString name = m_newName.trimmed();
    if (name.isEmpty()) {
        setError(catalogueText("ownerInvalidName"));
        co_return;
    }
    // Place and kind are fixed before the first wait, so the new item goes to the list it was
    // typed for even if the selection changes meanwhile.
    const qint64 place = *m_place;
    const bool ofEmployees = employees();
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
    // busy() is asked again because the server id lookup waited without holding it, and another
    // change may have started in between. A missing token ends the creation without a message.
    if (token.isEmpty() || busy()) {
        co_return;
    }
    screen.holdBusy();
    setSuccess(QString());
    setError(QString());
    try {
        CloudApi &api = context.cloudApi();
        CatalogRepository catalog(context.localDb());
        if (ofEmployees) {
            // The cloud supplies the id under which the local row is stored, so this call must
            // come first. If it throws, the table stays untouched. The insert runs before the
            // screen check, so an accepted item is recorded even when the screen has been left.
            const NamedRecord created = co_await api.createEmployee(token, *placeServerId, name);
            co_await catalog.insertEmployee(place, created.id, created.name);
        } else {
            const NamedRecord created = co_await api.createVehicleType(token, *placeServerId, name);
            co_await catalog.insertVehicleType(place, created.id, created.name);
        }
        if (!screen) {
            co_return;
        }
        // The field is emptied before the list is read, so a failed read does not leave an already
        // created name ready to be sent again.
        setNewName(QString());
        co_await readList();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    // The read above waited too, so the screen has to be checked once more before a member is
    // touched.
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
    }
}

void NamedItemsModel::rename(int row) {
    run([this, row] { return renameNow(row); }, "named item rename");
}

QCoro::Task<void> NamedItemsModel::renameNow(int row) {
    if (busy() || row < 0 || row >= m_rows.size()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // A copy, because m_rows can be replaced by a load or a follow while this coroutine waits.
    // Later steps go by its server id and no longer by the row number.
    const Row item = m_rows.at(row);
    if (item.serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    // Only the text sent is trimmed; the field shows the trimmed name once readList has rebuilt
    // the rows.
    const QString name = item.name.trimmed();
    if (name.isEmpty()) {
        setError(catalogueText("ownerInvalidName"));
        co_return;
    }
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    const bool ofEmployees = employees();
    screen.holdBusy();
    setSuccess(QString());
    setError(QString());
    try {
        CloudApi &api = context.cloudApi();
        CatalogRepository catalog(context.localDb());
        if (ofEmployees) {
            co_await api.updateEmployee(token, item.serverId, name);
            co_await catalog.updateEmployeeByServerId(item.serverId, name);
        } else {
            co_await api.updateVehicleType(token, item.serverId, name);
            co_await catalog.updateVehicleTypeByServerId(item.serverId, name);
        }
        if (!screen) {
            co_return;
        }
        // All rows are rebuilt from the table here, so names typed in other rows and not yet saved
        // are lost.
        co_await readList();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
    }
}

void NamedItemsModel::askRemove(int row) {
    if (busy() || row < 0 || row >= m_rows.size()) {
        return;
    }
    // The server id is kept instead of the row number, since a follow may move rows while the
    // dialog is open. It may be an empty string, which still opens the dialog; removeNow then
    // answers with an error.
    m_removal = m_rows.at(row).serverId;
    Q_EMIT removalChanged();
}

void NamedItemsModel::cancelRemoval() {
    // While a deletion runs the dialog cannot be dismissed; removeNow closes it on success.
    if (!busy()) {
        closeRemoval();
    }
}

void NamedItemsModel::closeRemoval() {
    if (m_removal) {
        m_removal.reset();
        Q_EMIT removalChanged();
    }
}

void NamedItemsModel::confirmRemoval() {
    run(&NamedItemsModel::removeNow, "named item removal");
}

QCoro::Task<void> NamedItemsModel::removeNow() {
    if (busy() || !m_removal) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString serverId = *m_removal;
    const QString token = context.session().accessToken();
    // Without a token the dialog closes with no message and nothing is deleted.
    if (token.isEmpty()) {
        closeRemoval();
        co_return;
    }
    const bool ofEmployees = employees();
    screen.holdBusy();
    setSuccess(QString());
    setError(QString());
    if (serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        closeRemoval();
        co_return;
    }
    try {
        CloudApi &api = context.cloudApi();
        CatalogRepository catalog(context.localDb());
        if (ofEmployees) {
            // The local row goes only after the cloud has accepted the deletion, so a refused call
            // leaves the item in the list.
            co_await api.deleteEmployee(token, serverId);
            co_await catalog.deleteEmployeeByServerId(serverId);
        } else {
            co_await api.deleteVehicleType(token, serverId);
            co_await catalog.deleteVehicleTypeByServerId(serverId);
        }
        if (!screen) {
            co_return;
        }
        co_await readList();
    } catch (const std::exception &error) {
        // m_removal is left set, so the dialog stays open and the deletion can be confirmed again.
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setSuccess(catalogueText("ownerSaved"));
        closeRemoval();
    }
}

} // namespace norvy
