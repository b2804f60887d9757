#include "OnboardingPlaceCountModel.h"

#include "AppContext.h"
#include "Francs.h"
#include "OnboardingDraft.h"
#include "OnboardingSteps.h"
#include "Router.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>
#include <QPointer>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcCount, "norvy.onboarding")
const QString kCompany = QStringLiteral("/owner/onboarding/company");
} // namespace

OnboardingPlaceCountModel::OnboardingPlaceCountModel(QObject *parent)
    : OnboardingPlaceCountModel(*AppContext::program(), parent) {}

OnboardingPlaceCountModel::OnboardingPlaceCountModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {}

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
    m_error.clear();
    Q_EMIT changed();
    const std::optional<double> number = readTypedNumber(m_value);
    if (!number) {
        m_error = catalogueText("errorGeneric");
        Q_EMIT changed();
        co_return;
    }
    AppContext &context = m_context; // this screen may be gone once the count is stored
    const int count = clampPlaceCount(*number);
    context.onboardingDraft().ensureSlots(count);
    const QString stored = QString::number(count);
    co_await setSetting(context.localDb(), SettingKey::OnboardingPlaceCount, stored);
    const QString first = placeStepLocation(1, SubStep::Name);
    co_await context.router().navigate(first, false);
}

void OnboardingPlaceCountModel::submit() {
    [](OnboardingPlaceCountModel *self,
       QPointer<OnboardingPlaceCountModel> alive) -> QCoro::Task<void> {
        try {
            co_await self->submitNow();
        } catch (const std::exception &error) {
            qCWarning(lcCount) << "place count:" << error.what();
            if (alive) {
                alive->m_error = catalogueText("errorGeneric");
                Q_EMIT alive->changed();
            }
        }
    }(this, QPointer<OnboardingPlaceCountModel>(this));
}

void OnboardingPlaceCountModel::back() {
    m_context.router().push(kCompany);
}

} // namespace norvy
