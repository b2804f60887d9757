#include "OwnerPlacesModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QClipboard>
#include <QGuiApplication>

namespace norvy {

namespace {
const QString kNoCode = QStringLiteral("—");
} // namespace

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
                                  QStringLiteral("linked"), QStringLiteral("copyable")},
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
        records << QVariantMap{{QStringLiteral("id"), place.id},
                               {QStringLiteral("name"), place.name},
                               {QStringLiteral("editName"), place.name},
                               {QStringLiteral("code"), code.isEmpty() ? kNoCode : code},
                               {QStringLiteral("linked"), !place.serverId.isEmpty()},
                               {QStringLiteral("copyable"), !code.isEmpty()}};
    }
    m_list->setRecords(records);
}

QCoro::Task<void> OwnerPlacesModel::loadNow() {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    CatalogRepository catalog(screen.context().localDb());
    const QList<Place> places = co_await catalog.listPlaces();
    if (screen && m_loads.isLatest(ticket)) {
        showPlaces(places);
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
        if (companyName.isEmpty()) {
            companyName = QString(); // none
        }
        CatalogRepository catalog(context.localDb());
        co_await catalog.insertPlace(created.id, created.companyId, companyName, created.name,
                                     created.code);
        if (screen) {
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

} // namespace norvy
