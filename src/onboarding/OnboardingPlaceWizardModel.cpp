#include "OnboardingPlaceWizardModel.h"

#include "AppContext.h"
#include "Formatting.h"
#include "Francs.h"
#include "OnboardingDraft.h"
#include "Router.h"
#include "Routes.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {
bool isBlank(const QString &value) {
    return value.trimmed().isEmpty();
}
} // namespace

OnboardingPlaceWizardModel::OnboardingPlaceWizardModel(QObject *parent)
    : OnboardingPlaceWizardModel(*AppContext::program(), parent) {}

OnboardingPlaceWizardModel::OnboardingPlaceWizardModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    // Moving between sub-steps keeps this screen: follow the address.
    connect(&context.router(), &Router::currentChanged, this, [this] {
        if (this->context().router().currentPath().startsWith(routes::OwnerPlaceWizardPrefix)) {
            showCurrent();
        }
    });
}

QString OnboardingPlaceWizardModel::badge() const {
    return fillPlaceholders(catalogueText("onboardingPlaceBadge"),
                            {{QStringLiteral("i"), m_index}, {QStringLiteral("n"), m_count}});
}

QString OnboardingPlaceWizardModel::title() const {
    switch (m_sub) {
    case SubStep::Services:
        return catalogueText("onboardingStepServices");
    case SubStep::Extras:
        return catalogueText("onboardingStepExtras");
    case SubStep::Employees:
        return catalogueText("onboardingStepEmployees");
    case SubStep::Name:
        break;
    }
    return catalogueText("onboardingStepPlaceName");
}

QString OnboardingPlaceWizardModel::hint() const {
    switch (m_sub) {
    case SubStep::Services:
        return catalogueText("onboardingStepServicesHint");
    case SubStep::Extras:
        return catalogueText("onboardingStepExtrasHint");
    case SubStep::Employees:
        return catalogueText("onboardingStepEmployeesHint");
    case SubStep::Name:
        break;
    }
    return {};
}

QString OnboardingPlaceWizardModel::mainLabel() const {
    return m_sub == SubStep::Employees && m_index < m_count ? catalogueText("nextPlace")
                                                            : catalogueText("continue");
}

void OnboardingPlaceWizardModel::showCurrent() {
    const Router &router = context().router();
    const QString indexParam = router.params().value(QStringLiteral("index")).toString();
    const QString subParam = router.currentQuery().value(QStringLiteral("sub")).toString();
    run([this, indexParam, subParam] { return whenShown(indexParam, subParam); }, "place wizard");
}

QCoro::Task<void> OnboardingPlaceWizardModel::whenShown(const QString &indexParam,
                                                        const QString &subParam) {
    // The screen may be left while the count is read: nothing of this object is touched
    // after an await unless it still exists.
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    m_ready = false;
    setError(QString());
    m_index = parsePlaceIndex(indexParam);
    m_sub = parseSubStep(subParam);
    Q_EMIT changed();
    const auto stored = co_await getSetting(context.localDb(), SettingKey::OnboardingPlaceCount);
    if (!screen) {
        co_return;
    }
    m_count = readPlaceCount(stored);
    OnboardingDraft &draft = context.onboardingDraft();
    draft.ensureSlots(m_count);
    if (m_index < 1 || m_index > m_count) {
        Q_EMIT changed();
        co_await context.router().navigate(routes::OwnerPlacesCount, true);
        co_return;
    }
    m_ready = draftIndex() < draft.placeCount();
    reload();
    Q_EMIT changed();
}

QString OnboardingPlaceWizardModel::priceProblemOf(const QList<DraftItem> &items) const {
    for (int row = 0; row < items.size(); ++row) {
        if (isBlank(items.at(row).name)) {
            continue; // a row without a name is not sent
        }
        if (m_priceProblems.contains(row)) {
            return m_priceProblems.value(row);
        }
        if (const char *problem = priceProblem(items.at(row).price.value_or(0.0))) {
            return catalogueText(problem);
        }
    }
    return {};
}

void OnboardingPlaceWizardModel::reload() {
    m_priceProblems.clear();
    m_placeName.clear();
    m_rows.clear();
    m_employees.clear();
    const auto &places = context().onboardingDraft().places();
    if (draftIndex() >= 0 && draftIndex() < places.size()) {
        const DraftPlace &place = places.at(draftIndex());
        m_placeName = place.name;
        const auto &items = m_sub == SubStep::Extras ? place.extras : place.services;
        for (const DraftItem &item : items) {
            m_rows.append(QVariantMap{{QStringLiteral("name"), item.name},
                                      {QStringLiteral("price"), draftPriceText(item.price)}});
        }
        m_employees = place.employees;
    }
    Q_EMIT rowsChanged();
}

void OnboardingPlaceWizardModel::setPlaceName(const QString &name) {
    m_placeName = name;
    context().onboardingDraft().setPlaceName(draftIndex(), name);
}

void OnboardingPlaceWizardModel::setRowName(int row, const QString &name) {
    OnboardingDraft &draft = context().onboardingDraft();
    if (m_sub == SubStep::Extras) {
        draft.setExtraName(draftIndex(), row, name);
    } else {
        draft.setServiceName(draftIndex(), row, name);
    }
}

void OnboardingPlaceWizardModel::setRowPrice(int row, const QString &price) {
    // Said as soon as it is typed, and again when the step is left.
    const PriceInput reading = readPriceInput(price);
    const QString before = m_priceProblems.value(row);
    if (reading.problem) {
        m_priceProblems.insert(row, catalogueText(reading.problem));
        setError(m_priceProblems.value(row));
    } else {
        m_priceProblems.remove(row);
        if (!before.isEmpty() && error() == before) {
            setError(m_priceProblems.isEmpty() ? QString() : *m_priceProblems.cbegin());
        }
    }
    OnboardingDraft &draft = context().onboardingDraft();
    if (m_sub == SubStep::Extras) {
        draft.setExtraPrice(draftIndex(), row, price);
    } else {
        draft.setServicePrice(draftIndex(), row, price);
    }
}

void OnboardingPlaceWizardModel::setEmployee(int row, const QString &name) {
    context().onboardingDraft().setEmployee(draftIndex(), row, name);
}

void OnboardingPlaceWizardModel::addRow() {
    OnboardingDraft &draft = context().onboardingDraft();
    switch (m_sub) {
    case SubStep::Services:
        draft.addService(draftIndex());
        break;
    case SubStep::Extras:
        draft.addExtra(draftIndex());
        break;
    case SubStep::Employees:
        draft.addEmployee(draftIndex());
        break;
    case SubStep::Name:
        return;
    }
    reload();
}

QString OnboardingPlaceWizardModel::nextLocation() {
    const auto &places = context().onboardingDraft().places();
    if (draftIndex() < 0 || draftIndex() >= places.size()) {
        setError(catalogueText("errorGeneric"));
        return {};
    }
    const DraftPlace &place = places.at(draftIndex());
    QString problem;
    switch (m_sub) {
    case SubStep::Name:
        if (isBlank(place.name)) {
            problem = catalogueText("onboardingPlaceNameMissing");
        }
        break;
    case SubStep::Services:
        if (std::all_of(place.services.cbegin(), place.services.cend(),
                        [](const DraftItem &s) { return isBlank(s.name); })) {
            problem = catalogueText("onboardingServiceMissing");
        }
        if (problem.isEmpty()) {
            problem = priceProblemOf(place.services);
        }
        break;
    case SubStep::Extras:
        problem = priceProblemOf(place.extras);
        break;
    case SubStep::Employees:
        if (std::all_of(place.employees.cbegin(), place.employees.cend(), isBlank)) {
            problem = catalogueText("onboardingEmployeeMissing");
        }
        break;
    }
    setError(problem);
    if (!problem.isEmpty()) {
        return {};
    }
    if (m_sub != SubStep::Employees) {
        return placeStepLocation(m_index, SubStep(int(m_sub) + 1));
    }
    return m_index < m_count ? placeStepLocation(m_index + 1, SubStep::Name) : routes::OwnerRecap;
}

QString OnboardingPlaceWizardModel::previousLocation() const {
    if (m_sub != SubStep::Name) {
        return placeStepLocation(m_index, SubStep(int(m_sub) - 1));
    }
    return m_index > 1 ? placeStepLocation(m_index - 1, SubStep::Employees)
                       : routes::OwnerPlacesCount;
}

void OnboardingPlaceWizardModel::advance() {
    const QString next = nextLocation();
    if (!next.isEmpty()) {
        context().router().push(next);
    }
}

void OnboardingPlaceWizardModel::back() {
    context().router().push(previousLocation());
}

} // namespace norvy
