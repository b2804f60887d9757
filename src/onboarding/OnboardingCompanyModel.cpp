#include "OnboardingCompanyModel.h"

#include "AppContext.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "OnboardingSteps.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>
#include <QPointer>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcCompany, "norvy.onboarding")
const QString kRegister = QStringLiteral("/owner/onboarding/register");
const QString kPlaceCount = QStringLiteral("/owner/onboarding/places-count");
} // namespace

OnboardingCompanyModel::OnboardingCompanyModel(QObject *parent)
    : OnboardingCompanyModel(*AppContext::program(), parent) {}

OnboardingCompanyModel::OnboardingCompanyModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {}

void OnboardingCompanyModel::setName(const QString &name) {
    if (name != m_name) {
        m_name = name;
        Q_EMIT changed();
    }
}

QCoro::Task<void> OnboardingCompanyModel::whenShown() {
    AppContext &context = m_context;
    const QPointer<OnboardingCompanyModel> self(this);
    if (!context.session().hasAccessToken()) {
        co_await context.router().navigate(kRegister, true);
        co_return;
    }
    const auto stored = co_await getSetting(context.localDb(), SettingKey::OnboardingPlaceCount);
    if (!self) {
        co_return;
    }
    m_totalSteps = onboardingTotalSteps(readPlaceCount(stored));
    Q_EMIT changed();
}

void OnboardingCompanyModel::show() {
    [](OnboardingCompanyModel *self) -> QCoro::Task<void> {
        try {
            co_await self->whenShown();
        } catch (const std::exception &error) {
            qCWarning(lcCompany) << "company screen:" << error.what();
        }
    }(this);
}

QCoro::Task<void> OnboardingCompanyModel::submitNow() {
    AppContext &context = m_context;
    const QPointer<OnboardingCompanyModel> self(this);
    Session &session = context.session();
    if (m_busy || !session.hasAccessToken()) {
        co_return;
    }
    if (m_name.isEmpty()) { // the input is required; blanks pass and are sent trimmed
        m_error = catalogueText("ownerInvalidName");
        Q_EMIT changed();
        co_return;
    }
    m_error.clear();
    m_busy = true;
    Q_EMIT changed();
    const QString token = session.accessToken();
    const QString name = m_name.trimmed();
    QString failure;
    bool failed = false;
    try {
        const QString companyId = co_await context.cloudApi().createCompany(token, name);
        co_await session.setCompanyId(companyId);
    } catch (const ApiError &error) {
        failed = true;
        failure = error.message();
    } catch (const std::exception &error) {
        failed = true;
        failure = catalogueText("errorGeneric");
        qCWarning(lcCompany) << "company creation failed:" << error.what();
    }
    if (self) {
        m_busy = false;
        m_error = failure;
        Q_EMIT self->changed();
    }
    if (!failed) {
        co_await context.router().navigate(kPlaceCount, false);
    }
}

void OnboardingCompanyModel::submit() {
    [](OnboardingCompanyModel *self) -> QCoro::Task<void> {
        try {
            co_await self->submitNow();
        } catch (const std::exception &error) {
            qCWarning(lcCompany) << "company screen:" << error.what();
        }
    }(this);
}

} // namespace norvy
