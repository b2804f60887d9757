#include "OnboardingPlaceCountModel.h"

#include "AppContext.h"
#include "Francs.h"
#include "OnboardingDraft.h"
#include "OnboardingSteps.h"
#include "Router.h"
#include "Routes.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

OnboardingPlaceCountModel::OnboardingPlaceCountModel(QObject *parent)
    : OnboardingPlaceCountModel(*AppContext::program(), parent) {}

OnboardingPlaceCountModel::OnboardingPlaceCountModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {}

void OnboardingPlaceCountModel::setValue(const QString &value) {
    if (value != m_value) {
        m_value = value;
        Q_EMIT changed();
    }
}

int OnboardingPlaceCountModel::totalSteps() const {
    return onboardingTotalSteps(readTypedNumber(m_value).value_or(1));
}

QCoro::Task<void> OnboardingPlaceCountModel::submitNow() {
    ScreenGuard screen(this);
    setError(QString());
    const std::optional<double> number = readTypedNumber(m_value);
    if (!number) {
        setError(catalogueText("errorGeneric"));
        co_return;
    }
    AppContext &context = screen.context();
    const int count = clampPlaceCount(*number);
    context.onboardingDraft().ensureSlots(count);
    const QString stored = QString::number(count);
    try {
        co_await setSetting(context.localDb(), SettingKey::OnboardingPlaceCount, stored);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    const QString first = placeStepLocation(1, SubStep::Name);
    co_await context.router().navigate(first, false);
}

void OnboardingPlaceCountModel::submit() {
    run(&OnboardingPlaceCountModel::submitNow, "place count");
}

void OnboardingPlaceCountModel::back() {
    context().router().push(routes::OwnerCompany);
}

} // namespace norvy
