#include "OnboardingRecapModel.h"

#include "AppContext.h"
#include "CloudApi.h"
#include "Error.h"
#include "Formatting.h"
#include "OnboardingDraft.h"
#include "OnboardingSteps.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {
const QString kDash = QStringLiteral(" — ");

// What is sent for one draft place: names trimmed, blank entries left out.
struct PlacePlan {
    QString name;
    QList<DraftItem> services;
    QList<DraftItem> extras;
    QStringList employees;

    explicit PlacePlan(const DraftPlace &place)
        : name(place.name.trimmed()) {
        for (const DraftItem &s : place.services) {
            if (!s.name.trimmed().isEmpty()) {
                services.append({s.name.trimmed(), s.price});
            }
        }
        for (const DraftItem &e : place.extras) {
            if (!e.name.trimmed().isEmpty()) {
                extras.append({e.name.trimmed(), e.price});
            }
        }
        for (const QString &employee : place.employees) {
            if (!employee.trimmed().isEmpty()) {
                employees.append(employee.trimmed());
            }
        }
    }
    bool complete() const { return !name.isEmpty() && !services.isEmpty() && !employees.isEmpty(); }
};

QStringList priceLines(const QList<DraftItem> &items) {
    QStringList lines;
    const QString currency = catalogueText("currency");
    for (const DraftItem &item : items) {
        lines << item.name + kDash + draftPriceText(item.price) + QLatin1Char(' ') + currency;
    }
    return lines;
}

// Every place with its items, one request after another, then the account loaded back.
// Touches no screen state: the screen may be left while it runs.
QCoro::Task<void> createEverything(AppContext &context, const QString &token,
                                   const QString &companyId, CreatedPlaces &created) {
    CloudApi &api = context.cloudApi();
    // A copy: the draft must stay as it is until everything succeeded.
    const QList<DraftPlace> places = context.onboardingDraft().places();
    const std::optional<Json> none;
    for (const DraftPlace &draftPlace : places) {
        const PlacePlan plan(draftPlace);
        if (!plan.complete()) {
            throw Error(catalogueText("errorGeneric"));
        }
        const PlaceRecord place = co_await api.createPlace(token, companyId, plan.name);
        created.append({plan.name, place.code});
        for (const DraftItem &service : plan.services) {
            const double price = normalizePrice(service.price);
            co_await api.createService(token, place.id, service.name, price, none, none);
        }
        for (const DraftItem &extra : plan.extras) {
            const double price = normalizePrice(extra.price);
            co_await api.createExtra(token, place.id, extra.name, price);
        }
        for (const QString &employee : plan.employees) {
            co_await api.createEmployee(token, place.id, employee);
        }
    }
    const BootstrapPayload payload = co_await api.bootstrap(token);
    co_await context.ownerAccount().applyOwnerBootstrapToLocal(payload, token);
}

} // namespace

OnboardingRecapModel::OnboardingRecapModel(QObject *parent)
    : OnboardingRecapModel(*AppContext::program(), parent) {}

OnboardingRecapModel::OnboardingRecapModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    connect(&context.onboardingDraft(), &OnboardingDraft::placesChanged, this,
            &OnboardingRecapModel::changed);
}

int OnboardingRecapModel::totalSteps() const {
    return onboardingTotalSteps(m_count);
}

QVariantList OnboardingRecapModel::cards() const {
    QVariantList cards;
    const auto &places = context().onboardingDraft().places();
    for (qsizetype i = 0; i < places.size(); ++i) {
        const PlacePlan plan(places.at(i));
        cards.append(QVariantMap{
            {QStringLiteral("heading"),
             plan.name.isEmpty() ? fillPlaceholders(catalogueText("onboardingRecapPlaceFallback"),
                                                    {{QStringLiteral("n"), QString::number(i + 1)}})
                                 : plan.name},
            {QStringLiteral("services"), priceLines(plan.services)},
            {QStringLiteral("extras"), priceLines(plan.extras)},
            {QStringLiteral("employees"), plan.employees},
        });
    }
    return cards;
}

QVariantList OnboardingRecapModel::createdPlaces() const {
    QVariantList list;
    for (const auto &[name, code] : m_created) {
        list.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("code"), code}});
    }
    return list;
}

QCoro::Task<void> OnboardingRecapModel::whenShown() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const Session &session = context.session();
    if (!session.hasAccessToken() || !session.hasCompanyId()) {
        co_await context.router().navigate(routes::OwnerCompany, true);
        co_return;
    }
    const auto stored = co_await getSetting(context.localDb(), SettingKey::OnboardingPlaceCount);
    if (!screen) {
        co_return;
    }
    m_count = readPlaceCount(stored);
    Q_EMIT changed();
    if (context.onboardingDraft().placeCount() == 0 && !m_done) {
        co_await context.router().navigate(routes::OwnerPlacesCount, true);
    }
}

void OnboardingRecapModel::show() {
    run(&OnboardingRecapModel::whenShown, "recap");
}

QCoro::Task<void> OnboardingRecapModel::provision() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    setError(QString());
    Session &session = context.session();
    const QString token = session.accessToken();
    const QString companyId = session.companyId();
    if (token.isEmpty() || companyId.isEmpty()) {
        co_return;
    }
    screen.holdBusy();
    m_created.clear();
    Q_EMIT changed();
    CreatedPlaces created;
    try {
        co_await createEverything(context, token, companyId, created);
        co_await session.setOnboardingComplete(true);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    context.onboardingDraft().reset();
    if (screen) {
        m_done = true;
        m_created = created;
        Q_EMIT changed();
    }
}

void OnboardingRecapModel::confirm() {
    run(&OnboardingRecapModel::provision, "provisioning");
}

void OnboardingRecapModel::back() {
    context().router().push(placeStepLocation(m_count, SubStep::Employees));
}

void OnboardingRecapModel::openHome() {
    context().router().push(routes::OwnerHome);
}

} // namespace norvy
