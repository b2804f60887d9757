#include "EmployeeCodeModel.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "Settings.h"
#include "StationAccess.h"
#include "TextCatalogue.h"
#include "WireLimits.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcPlaceCode, "norvy.placecode")

const QString kEmpty = QStringLiteral("");
} // namespace

QString placeCodeErrorText(const std::exception &failure) {
    const auto *api = dynamic_cast<const ApiError *>(&failure);
    if (!api) {
        return catalogueText("errorGeneric");
    }
    if (api->status() == 404) {
        return catalogueText("employeeCodeErrorInvalid");
    }
    // Too many unknown codes: the wait is the news, whatever words the refusal carries (they
    // may well mention an invalid code).
    if (api->status() == 429) {
        return catalogueText("failureBusy");
    }
    const QString message = api->message().trimmed();
    for (const char *word : {"invalide", "invalid", "not found", "404"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return catalogueText("employeeCodeErrorInvalid");
        }
    }
    return message.isEmpty() ? catalogueText("errorGeneric") : message;
}

EmployeeCodeModel::EmployeeCodeModel(QObject *parent)
    : EmployeeCodeModel(*AppContext::program(), parent) {}

EmployeeCodeModel::EmployeeCodeModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    connect(&m_history, &HistoryProgress::textChanged, this, &EmployeeCodeModel::progressChanged);
}

void EmployeeCodeModel::setCode(const QString &code) {
    if (code != m_code) {
        m_code = code;
        Q_EMIT codeChanged();
    }
}

void EmployeeCodeModel::setTillName(const QString &name) {
    if (name != m_tillName) {
        m_tillName = name;
        Q_EMIT tillNameChanged();
    }
}

QCoro::Task<void> EmployeeCodeModel::submitPlaceCode() {
    if (busy() || m_code.isEmpty()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    LocalDb &db = context.localDb();
    const QString code = m_code;
    const QString typedTill = m_tillName.trimmed().left(WireLimits::kMaxTillNameChars);
    setError(QString());
    screen.holdBusy();

    PlaceLinkPayload answer;
    try {
        // The name typed is kept before the link: the washes recorded from now on carry it,
        // and the owner sees the computer by it.
        if (!typedTill.isEmpty()) {
            co_await setSetting(db, SettingKey::TillName, typedTill);
        }
        const TillIdentity till = co_await tillIdentity(db);
        // A token this computer still holds for the place is answered back, not doubled.
        answer =
            co_await context.cloudApi().linkPlace(code, context.session().placeToken(), till.name);
    } catch (const std::exception &failure) {
        qCWarning(lcPlaceCode) << "place code exchange failed:" << failure.what();
        screen.fail(placeCodeErrorText(failure));
        co_return;
    }
    if (!screen) {
        co_return; // the screen was left while the cloud answered: nothing is stored
    }
    // From here on the link is stored whatever the screen does meanwhile.
    try {
        const std::optional<QString> stored = co_await getSetting(db, SettingKey::AccessToken);
        const QString ownerToken = stored.value_or(QString()).trimmed();
        co_await context.session().setTokens(ownerToken, answer.token);
        CatalogRepository catalog(db);
        const qint64 placeId = co_await catalog.applyEmployeeCatalog(answer);
        co_await setSelectedPlaceId(db, placeId);
        co_await setSetting(db, SettingKey::EmployeeSelfName, kEmpty);
        co_await setSetting(db, SettingKey::EmployeeServerId, kEmpty);
        // The owner frame rewrites selected_place_id; this key says which place the link is.
        co_await setSetting(db, SettingKey::EmployeePlaceServerId, answer.place.id);
        // A station refused before (a changed code) is linked again: its queue goes out.
        co_await context.stationAccess().setRefused(false);
    } catch (const std::exception &failure) {
        qCWarning(lcPlaceCode) << "storing the place link failed:" << failure.what();
        screen.fail(placeCodeErrorText(failure));
        co_return;
    }
    try {
        // The place token reads its own place only: the other local places would be refused.
        const QStringList linked{answer.place.id};
        if (screen) {
            m_history.start();
        }
        const QPointer<EmployeeCodeModel> self(this);
        const ActivitySync::PullProgress progress = [self](qint64 fetched) {
            if (self) {
                self->m_history.report(fetched);
            }
        };
        co_await context.activitySync().pullAllActivitiesFromCloud(answer.token, linked, progress);
    } catch (const std::exception &failure) {
        // The home opens with the washes the journal already holds.
        qCWarning(lcPlaceCode) << "pulling the place's washes failed:" << failure.what();
    }
    if (!screen) {
        co_return;
    }
    m_history.stop();
    screen.done();
    co_await context.router().navigate(routes::EmployeeHome, false);
}

void EmployeeCodeModel::submit() {
    if (!busy() && !m_code.isEmpty()) {
        run(&EmployeeCodeModel::submitPlaceCode, "place code");
    }
}

} // namespace norvy
