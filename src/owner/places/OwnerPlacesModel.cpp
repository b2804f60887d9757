/*
 * Runs the owner's list of places: renaming, adding, copying or renewing a code, and withdrawing a
 * linked computer. loadNow shows the places stored locally, then asks the cloud for the computers
 * of each linked one. Changes to a place go to the cloud first, its answer is written to the local
 * database, and loadNow then rebuilds the rows from there. Renewal and withdrawal take two steps,
 * an ask that records the subject and a confirm that acts on it. Loads share the m_loads tickets,
 * so an outdated one stops before it touches the rows.
 */
#include "OwnerPlacesModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "FailureText.h"
#include "Formatting.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QClipboard>
#include <QGuiApplication>

namespace norvy {

namespace {
const QString kNoCode = QStringLiteral("—");
} // namespace

// The session's company id wins; otherwise the first place with a non-blank one supplies it. Ids
// are trimmed first, so one made of spaces counts as missing. With none found the result is
// nullopt, which addNow reports instead of calling the cloud.
std::optional<QString> resolveCompanyId(const QString &sessionCompanyId,
                                        const QList<Place> &places) {
    const QString own = sessionCompanyId.trimmed();
    if (!own.isEmpty()) {
        return own;
    }
    for (const Place &place : places) {
        const QString id = place.companyId.trimmed();
        if (!id.isEmpty()) {
            return id;
        }
    }
    return std::nullopt;
}

OwnerPlacesModel::OwnerPlacesModel(QObject *parent)
    : OwnerPlacesModel(*AppContext::program(), parent) {}

OwnerPlacesModel::OwnerPlacesModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_list(new RecordListModel({QStringLiteral("id"), QStringLiteral("name"),
                                  QStringLiteral("editName"), QStringLiteral("code"),
                                  QStringLiteral("linked"), QStringLiteral("copyable"),
                                  QStringLiteral("computersNote")},
                                 QStringLiteral("id"), this)) {}

void OwnerPlacesModel::setNewName(const QString &name) {
    if (name != m_newName) {
        m_newName = name;
        Q_EMIT newNameChanged();
    }
}

void OwnerPlacesModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

void OwnerPlacesModel::clearMessages() {
    setError(QString());
    setSuccess(QString());
}

// The pointer leads into m_places and is no longer valid once showPlaces replaces that list.
// Callers that wait on the cloud therefore copy the server id out before their first wait.
const Place *OwnerPlacesModel::placeById(qint64 placeId) const {
    for (const Place &place : m_places) {
        if (place.id == placeId) {
            return &place;
        }
    }
    return nullptr;
}

void OwnerPlacesModel::showPlaces(const QList<Place> &places) {
    // Every load rebuilds the editable names from the stored ones.
    m_places = places;
    m_editNames.clear();
    QList<QVariantMap> records;
    for (const Place &place : places) {
        m_editNames.insert(place.id, place.name);
        const QString code = place.code.trimmed();
        // A code made of spaces shows as the dash and is not copyable. The note comes from the
        // last computer listing, so it stays visible until loadComputers brings a new one.
        records << QVariantMap{{QStringLiteral("id"), place.id},
                               {QStringLiteral("name"), place.name},
                               {QStringLiteral("editName"), place.name},
                               {QStringLiteral("code"), code.isEmpty() ? kNoCode : code},
                               {QStringLiteral("linked"), !place.serverId.isEmpty()},
                               {QStringLiteral("copyable"), !code.isEmpty()},
                               {QStringLiteral("computersNote"), m_computersNotes.value(place.id)}};
    }
    m_list->setRecords(records);
}

// The list is created on the first request for a place, empty until showComputers fills it, and
// belongs to this object. Later calls return the same list, so a view attached to it stays
// attached across reloads.
RecordListModel *OwnerPlacesModel::computersOf(qint64 placeId) {
    RecordListModel *&list = m_computers[placeId];
    if (!list) {
        list = new RecordListModel({QStringLiteral("id"), QStringLiteral("tillName"),
                                    QStringLiteral("lastSeen"), QStringLiteral("withdrawName")},
                                   QStringLiteral("id"), this);
    }
    return list;
}

void OwnerPlacesModel::showComputers(qint64 placeId, const std::vector<LinkedComputer> &computers,
                                     const QString &note) {
    // Kept beside the display records because withdrawTitle looks the computer's name up here.
    m_listed.insert(placeId, computers);
    const QDateTime now = context().now();
    QList<QVariantMap> records;
    for (const LinkedComputer &computer : computers) {
        const QString name =
            computer.tillName.isEmpty() ? catalogueText("computerWithoutName") : computer.tillName;
        // An empty text from formatTimeAgo leaves the whole last-seen line empty, rather than a
        // sentence with a gap in it.
        const QString seen = formatTimeAgo(computer.lastSeenAt, now);
        records << QVariantMap{
            {QStringLiteral("id"), computer.id},
            {QStringLiteral("tillName"), name},
            {QStringLiteral("lastSeen"), seen.isEmpty()
                                             ? QString()
                                             : fillPlaceholders(catalogueText("computerLastSeen"),
                                                                {{QStringLiteral("when"), seen}})},
            {QStringLiteral("withdrawName"), fillPlaceholders(catalogueText("withdrawComputerName"),
                                                              {{QStringLiteral("till"), name}})}};
    }
    computersOf(placeId)->setRecords(records);
    m_computersNotes.insert(placeId, note);
    // The note goes into the row on show as well as the map, which showPlaces reads when it
    // rebuilds the rows. Starting from the current records rather than m_places keeps the names
    // typed so far, since setEditName writes them there.
    QList<QVariantMap> places = m_list->records();
    for (QVariantMap &record : places) {
        if (record.value(QStringLiteral("id")).toLongLong() == placeId) {
            record.insert(QStringLiteral("computersNote"), note);
        }
    }
    m_list->setRecords(places);
}

QCoro::Task<void> OwnerPlacesModel::loadComputers(const QList<Place> &places,
                                                  LatestRequest::Ticket ticket) {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    // Places are asked one after another, and a failure becomes that place's note, so the
    // remaining places still get their turn. A failed read leaves computers empty, which clears
    // the earlier list beside the note.
    for (const Place &place : places) {
        if (place.serverId.isEmpty()) {
            continue;
        }
        std::vector<LinkedComputer> computers;
        QString note;
        try {
            computers = co_await context.cloudApi().linkedComputers(token, place.serverId);
            if (computers.empty()) {
                note = catalogueText("noLinkedComputers");
            }
        } catch (const ApiError &error) {
            // A cloud without the list answers 404: the screen says so, nothing else changes.
            note = error.status() == 404 ? catalogueText("linkedComputersUnavailable")
                                         : failureText(error);
        } catch (const std::exception &error) {
            note = failureText(error);
        }
        // Tested after each answer: the screen may have closed, or a newer load may have started
        // and now owns the rows.
        if (!screen || !m_loads.isLatest(ticket)) {
            co_return;
        }
        showComputers(place.id, computers, note);
    }
}

// A failure to read the local places is not caught here and passes to the caller, so each caller
// awaits this inside a try. The rows appear before the first cloud request, which lets the owner
// see the places while the computers are still being read. An outdated load returns without an
// error.
QCoro::Task<void> OwnerPlacesModel::loadNow() {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    CatalogRepository catalog(screen.context().localDb());
    const QList<Place> places = co_await catalog.listPlaces();
    if (screen && m_loads.isLatest(ticket)) {
        showPlaces(places);
        co_await loadComputers(places, ticket);
    }
}

QCoro::Task<void> OwnerPlacesModel::showNow() {
    ScreenGuard screen(this);
    try {
        co_await loadNow();
    } catch (const std::exception &error) {
        screen.fail(error);
    }
}

void OwnerPlacesModel::load() {
    run(&OwnerPlacesModel::showNow, "places load");
}

void OwnerPlacesModel::setEditName(qint64 placeId, const QString &name) {
    // An id that the last load did not show is ignored, so no name is kept for a place that is not
    // listed.
    if (!m_editNames.contains(placeId)) {
        return;
    }
    m_editNames.insert(placeId, name);
    // Kept in the row too, so that a later re-read that restores the stored name shows it.
    QList<QVariantMap> records = m_list->records();
    for (QVariantMap &record : records) {
        if (record.value(QStringLiteral("id")).toLongLong() == placeId) {
            record.insert(QStringLiteral("editName"), name);
        }
    }
    m_list->setRecords(records);
}

QCoro::Task<void> OwnerPlacesModel::renameNow(qint64 placeId) {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    const Place *place = placeById(placeId);
    if (!place) {
        co_return;
    }
    // The checks leave an earlier success line in place.
    if (place->serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        co_return;
    }
    // The typed name, not the stored one; after a failure it is still there for another attempt,
    // because the rows were not rebuilt.
    const QString name = m_editNames.value(placeId).trimmed();
    if (name.isEmpty()) {
        setError(catalogueText("ownerInvalidName"));
        co_return;
    }
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    const QString serverId = place->serverId;
    screen.holdBusy();
    clearMessages();
    try {
        const PlaceRecord saved = co_await context.cloudApi().updatePlace(token, serverId, name);
        CatalogRepository catalog(context.localDb());
        // What is stored is the name and code the cloud returned, not the text typed. The write
        // comes before the screen test, so the local copy follows the cloud even when the owner
        // has left.
        co_await catalog.updatePlaceByServerId(serverId, saved.name, saved.code);
        if (screen) {
            co_await loadNow();
        }
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (screen) {
        Q_EMIT placesSaved();
        setSuccess(catalogueText("ownerSaved"));
    }
}

void OwnerPlacesModel::rename(qint64 placeId) {
    // The lambda merely forwards to renameNow, whose coroutine keeps its own copy of placeId, so
    // the task does not depend on the capture afterwards.
    run([this, placeId] { return renameNow(placeId); }, "place rename");
}

QCoro::Task<void> OwnerPlacesModel::addNow() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    const QString name = m_newName.trimmed();
    if (name.isEmpty()) {
        setError(catalogueText("ownerInvalidName"));
        co_return;
    }
    AppContext &context = screen.context();
    // m_places serves as the fallback source here, so a session without a company id needs at
    // least one listed place that has one.
    const std::optional<QString> companyId =
        resolveCompanyId(context.session().companyId(), m_places);
    if (!companyId) {
        setError(catalogueText("ownerNoCompanyId"));
        co_return;
    }
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    screen.holdBusy();
    clearMessages();
    try {
        const PlaceRecord created =
            co_await context.cloudApi().createPlace(token, *companyId, name);
        const std::optional<QString> cache =
            co_await getSetting(context.localDb(), SettingKey::CompanyNameCache);
        QString companyName = cache.value_or(QString()).trimmed();
        // QString tells empty from null: a missing or blank cached name is passed on as the null
        // string.
        if (companyName.isEmpty()) {
            companyName = QString(); // none
        }
        CatalogRepository catalog(context.localDb());
        co_await catalog.insertPlace(created.id, created.companyId, companyName, created.name,
                                     created.code);
        if (screen) {
            // The field is emptied once both the cloud and the local database have taken the
            // place, and before the rows are rebuilt.
            setNewName(QString());
            co_await loadNow();
        }
    } catch (const std::exception &error) {
        screen.fail(error); // the typed name stays
        co_return;
    }
    if (screen) {
        Q_EMIT placesSaved();
        setSuccess(catalogueText("ownerSaved"));
    }
}

void OwnerPlacesModel::add() {
    run(&OwnerPlacesModel::addNow, "place add");
}

void OwnerPlacesModel::copyCode(qint64 placeId) {
    const Place *place = placeById(placeId);
    // Trimmed as in showPlaces, so the clipboard receives the code as displayed; an unknown place
    // gives an empty code and ends in the return below.
    const QString code = place ? place->code.trimmed() : QString();
    if (busy() || code.isEmpty()) {
        return;
    }
    clearMessages();
    // Qt's clipboard reports no refusal of its own: a program without one is the refusal.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QClipboard *clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        setError(catalogueText("errorGeneric"));
        return;
    }
    clipboard->setText(code);
    setSuccess(catalogueText("codeCopied"));
}

// The place is looked up at each call. With no renewal open, or a place gone after a reload, the
// title is built with an empty name.
QString OwnerPlacesModel::renewTitle() const {
    const Place *place = m_renewing ? placeById(*m_renewing) : nullptr;
    return fillPlaceholders(catalogueText("renewCodeDialogTitle"),
                            {{QStringLiteral("place"), place ? place->name : QString()}});
}

void OwnerPlacesModel::askRenew(qint64 placeId) {
    const Place *place = placeById(placeId);
    if (busy() || !place) {
        return;
    }
    if (place->serverId.isEmpty()) {
        setError(catalogueText("ownerNoServerId"));
        return;
    }
    // The id is kept rather than the pointer, because a reload may replace m_places while the
    // dialog is open. Nothing is sent until confirmRenew.
    m_renewing = placeId;
    Q_EMIT renewChanged();
}

// Refused while busy: a renewal already under way closes the dialog itself when it ends.
void OwnerPlacesModel::cancelRenew() {
    if (!busy()) {
        closeRenew();
    }
}

// Has no busy test, unlike cancelRenew, because renewNow calls it while it holds the screen busy.
// The signal goes out just when something was open.
void OwnerPlacesModel::closeRenew() {
    if (m_renewing) {
        m_renewing.reset();
        Q_EMIT renewChanged();
    }
}

void OwnerPlacesModel::confirmRenew() {
    run(&OwnerPlacesModel::renewNow, "place code renewal");
}

QCoro::Task<void> OwnerPlacesModel::renewNow() {
    if (busy() || !m_renewing) {
        co_return;
    }
    ScreenGuard screen(this);
    const Place *place = placeById(*m_renewing);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    // The place may have gone or the session ended since the question was asked; the dialog then
    // closes without a message.
    if (!place || place->serverId.isEmpty() || token.isEmpty()) {
        closeRenew();
        co_return;
    }
    const QString serverId = place->serverId;
    screen.holdBusy();
    clearMessages();
    // Declared outside the try because the success line needs the new code after it.
    PlaceRecord renewed;
    try {
        renewed = co_await context.cloudApi().renewPlaceCode(token, serverId);
        CatalogRepository catalog(context.localDb());
        co_await catalog.updatePlaceByServerId(serverId, renewed.name, renewed.code);
        if (screen) {
            co_await loadNow();
        }
    } catch (const ApiError &error) {
        if (screen) {
            // A 404 gets its own wording, that renewal is unavailable; other statuses go through
            // failureText.
            setError(error.status() == 404 ? catalogueText("codeRenewUnavailable")
                                           : failureText(error));
            closeRenew();
        }
        co_return;
    } catch (const std::exception &error) {
        screen.fail(error);
        if (screen) {
            closeRenew();
        }
        co_return;
    }
    if (screen) {
        // The new code is the news: said in full, beside the place it opens.
        setSuccess(fillPlaceholders(catalogueText("codeRenewed"),
                                    {{QStringLiteral("place"), renewed.name},
                                     {QStringLiteral("code"), renewed.code.trimmed()}}));
        closeRenew();
        Q_EMIT placesSaved();
    }
}

// The name is searched in the last listing of that place, with the same fallback for a nameless
// computer as its row. An id no longer listed gives an empty name.
QString OwnerPlacesModel::withdrawTitle() const {
    QString name;
    if (m_withdrawing) {
        for (const LinkedComputer &computer : m_listed.value(m_withdrawing->first)) {
            if (computer.id == m_withdrawing->second) {
                name = computer.tillName.isEmpty() ? catalogueText("computerWithoutName")
                                                   : computer.tillName;
            }
        }
    }
    return fillPlaceholders(catalogueText("withdrawComputerDialogTitle"),
                            {{QStringLiteral("till"), name}});
}

void OwnerPlacesModel::askWithdraw(qint64 placeId, const QString &computerId) {
    if (busy() || !placeById(placeId) || computerId.isEmpty()) {
        return;
    }
    m_withdrawing = std::make_pair(placeId, computerId);
    Q_EMIT withdrawChanged();
}

void OwnerPlacesModel::cancelWithdraw() {
    if (!busy()) {
        closeWithdraw();
    }
}

void OwnerPlacesModel::closeWithdraw() {
    if (m_withdrawing) {
        m_withdrawing.reset();
        Q_EMIT withdrawChanged();
    }
}

void OwnerPlacesModel::confirmWithdraw() {
    run(&OwnerPlacesModel::withdrawNow, "computer withdrawal");
}

QCoro::Task<void> OwnerPlacesModel::withdrawNow() {
    if (busy() || !m_withdrawing) {
        co_return;
    }
    ScreenGuard screen(this);
    // A copy of the pair, not a reference: placeId is still needed after the waits, and
    // m_withdrawing can be reset.
    const auto [placeId, computerId] = *m_withdrawing;
    const Place *place = placeById(placeId);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (!place || place->serverId.isEmpty() || token.isEmpty()) {
        closeWithdraw();
        co_return;
    }
    const QString serverId = place->serverId;
    screen.holdBusy();
    clearMessages();
    // Stays true through a 404 and turns false on another failure, which skips both the reload and
    // the success line so that the error remains on show.
    bool gone = true;
    try {
        co_await context.cloudApi().withdrawComputer(token, serverId, computerId);
    } catch (const ApiError &error) {
        // A 404 is a computer already withdrawn (another session of the owner, a new code)
        // or a cloud without computers: the list read again tells which.
        if (error.status() != 404) {
            screen.fail(error);
            gone = false;
        }
    } catch (const std::exception &error) {
        screen.fail(error);
        gone = false;
    }
    if (!screen) {
        co_return;
    }
    if (gone) {
        try {
            co_await loadNow();
        } catch (const std::exception &error) {
            screen.fail(error);
            gone = false;
        }
    }
    if (!screen) {
        co_return;
    }
    if (gone) {
        // The note just reloaded settles what a 404 meant. If the listing answered 404 too, the
        // note says the list is unavailable and becomes the error line; if the listing came back,
        // even empty, the withdrawal is reported as done.
        if (m_computersNotes.value(placeId) == catalogueText("linkedComputersUnavailable")) {
            setError(m_computersNotes.value(placeId));
        } else {
            setSuccess(catalogueText("computerWithdrawn"));
        }
    }
    // Reached after failures as well, so the dialog closes in either case and the outcome is read
    // on the message line.
    closeWithdraw();
}

} // namespace norvy
