#include "OnboardingCompanyModel.h"

#include "AppContext.h"
#include "CloudApi.h"
#include "OnboardingSteps.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

OnboardingCompanyModel::OnboardingCompanyModel(QObject *parent)
    : OnboardingCompanyModel(*AppContext::program(), parent) {}

OnboardingCompanyModel::OnboardingCompanyModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {}

void OnboardingCompanyModel::setName(const QString &name) {
    if (name != m_name) {
        m_name = name;
        Q_EMIT changed();
    }
}

QCoro::Task<void> OnboardingCompanyModel::whenShown() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    if (!context.session().hasAccessToken()) {
        co_await context.router().navigate(routes::OwnerRegister, true);
        co_return;
    }
    const auto stored = co_await getSetting(context.localDb(), SettingKey::OnboardingPlaceCount);
    if (!screen) {
        co_return;
    }
    m_totalSteps = onboardingTotalSteps(readPlaceCount(stored));
    Q_EMIT changed();
}

void OnboardingCompanyModel::show() {
    run(&OnboardingCompanyModel::whenShown, "company screen");
}

QCoro::Task<void> OnboardingCompanyModel::submitNow() {
    Session &session = context().session();
    if (busy() || !session.hasAccessToken()) {
        co_return;
    }
    if (m_name.trimmed().isEmpty()) { // a name of blanks only is no name
        setError(catalogueText("ownerInvalidName"));
        co_return;
    }
    ScreenGuard screen(this);
    setError(QString());
    screen.holdBusy();
    const QString token = session.accessToken();
    const QString name = m_name.trimmed();
    try {
        const QString companyId = co_await screen.context().cloudApi().createCompany(token, name);
        co_await session.setCompanyId(companyId);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    screen.done();
    co_await screen.context().router().navigate(routes::OwnerPlacesCount, false);
}

void OnboardingCompanyModel::submit() {
    run(&OnboardingCompanyModel::submitNow, "company creation");
}

} // namespace norvy
