/*
 * Takes the owner's number and password, registers or signs in, loads the account's data and picks
 * the next screen. submit() starts submitNow(), which checks the inputs, stores the new token in
 * the session, fetches the bootstrap and goes to the owner home when it holds places, or to the
 * company step when it holds none. The setters keep what the form shows and signal only real
 * changes. Because the screen may vanish during a request, submitNow() works on local copies and
 * asks its ScreenGuard before touching the model again.
 */
#include "OnboardingRegisterModel.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "AuthMessages.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "OnboardingDraft.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcRegister, "norvy.register")
const QString kNone = QStringLiteral("");

// What the session held before an attempt, put back when a sign-in fails.
struct RememberedSession {
    QString accessToken;
    QString placeToken;
    QString companyId;
    QString ownerName;
    bool onboardingComplete = false;
};
} // namespace

OnboardingRegisterModel::OnboardingRegisterModel(QObject *parent)
    : OnboardingRegisterModel(*AppContext::program(), parent) {}

OnboardingRegisterModel::OnboardingRegisterModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    // progress() reads its text from m_history, so the property is re-read only because this
    // signal is passed on.
    connect(&m_history, &HistoryProgress::textChanged, this,
            &OnboardingRegisterModel::progressChanged);
}

QStringList OnboardingRegisterModel::dialCodes() {
    return {QStringLiteral("+229"), QStringLiteral("+228"), QStringLiteral("+225")};
}

void OnboardingRegisterModel::setTab(const QString &tab) {
    // An unknown tab is ignored, so m_tab is one of the two constants and the tests against Login
    // below can treat anything else as Register.
    if ((tab != Register && tab != Login) || tab == m_tab) {
        return;
    }
    m_tab = tab;
    setError(QString()); // what was typed stays
    Q_EMIT changed();
}

void OnboardingRegisterModel::setDialCode(const QString &dialCode) {
    // Only a listed code is taken: "+33" would leave the current choice in place and signal
    // nothing.
    if (!dialCodes().contains(dialCode) || dialCode == m_dialCode) {
        return;
    }
    m_dialCode = dialCode;
    Q_EMIT changed();
}

void OnboardingRegisterModel::setNationalNumber(const QString &number) {
    if (number != m_nationalNumber) {
        m_nationalNumber = number;
        Q_EMIT changed();
    }
}

void OnboardingRegisterModel::setPassword(const QString &password) {
    if (password != m_password) {
        m_password = password;
        Q_EMIT changed();
    }
}

QString OnboardingRegisterModel::title() const {
    return catalogueText(m_tab == Login ? "loginTitle" : "registerTitle");
}

QString OnboardingRegisterModel::submitLabel() const {
    return catalogueText(m_tab == Login ? "loginAction" : "registerAction");
}

QString OnboardingRegisterModel::tabsLabel() {
    return catalogueText("tabRegister") + QStringLiteral(" / ") + catalogueText("tabLogin");
}

void OnboardingRegisterModel::submit() {
    run(&OnboardingRegisterModel::submitNow, "owner sign-in");
}

QCoro::Task<void> OnboardingRegisterModel::submitNow() {
    // A second press during an attempt ends here. Nothing is awaited between this test and
    // holdBusy(), so no other attempt can slip in between.
    if (busy()) {
        co_return;
    }
    // Both inputs are required: the form refuses before anything else.
    if (m_nationalNumber.isEmpty() || m_password.isEmpty()) {
        // The number is tested first, so with both fields empty the message asks for the phone.
        setError(catalogueText(m_nationalNumber.isEmpty() ? "authErrorPhoneRequired"
                                                          : "authErrorPasswordRequired"));
        co_return;
    }
    setError(QString());
    const QString phone = composePhone(m_dialCode, m_nationalNumber);
    // The length tested is that of the composed number, not of the text typed in the field.
    if (phone.size() < 10) {
        setError(catalogueText("authErrorPhoneIncomplete"));
        co_return;
    }

    // The screen may be left while a request runs (the header's logout): after an await,
    // this object's state is touched only while it exists.
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    screen.holdBusy();
    Session &session = context.session();
    // Copied before the first await, because the steps below overwrite these values and a failed
    // sign-in needs them back.
    const RememberedSession before{session.accessToken(), session.placeToken(), session.companyId(),
                                   session.ownerName(), session.onboardingComplete()};
    // Tab and password are copied into the coroutine's own frame: the fields can be edited, or the
    // model destroyed, while the request runs.
    const bool registering = m_tab == Register;
    const QString password = m_password;
    bool signedIn = false;
    AuthPhase phase = AuthPhase::Auth;
    QString failureMessage;
    bool failed = false;
    QString target;

    try {
        if (registering) {
            const AuthResult auth = co_await context.cloudApi().registerOwner(phone, password);
            co_await session.setTokens(auth.token, kNone);
            co_await session.setOwnerMeta(auth.userName);
            // A new account starts with its setup unfinished and without a company. The login
            // branch leaves both values alone until the bootstrap has been applied.
            co_await session.setOnboardingComplete(false);
            co_await session.setCompanyId(kNone);
        } else {
            const AuthResult auth = co_await context.cloudApi().login(phone, password);
            co_await session.setTokens(auth.token, kNone);
            co_await session.setOwnerMeta(auth.userName);
        }
        // Set once the token and owner name are stored. The restore further down runs only when
        // this is true.
        signedIn = true;

        // From here on a failure is worded and logged as a bootstrap failure, not as a refused
        // number or password.
        phase = AuthPhase::Bootstrap;
        const QString token = session.accessToken();
        const BootstrapPayload payload = co_await context.cloudApi().bootstrap(token);
        if (!payload.places.empty()) {
            // The screen may have gone while the bootstrap came: no progress is then shown.
            QPointer<OnboardingRegisterModel> self;
            if (screen) {
                m_history.start();
                self = this;
            }
            // The callback holds a QPointer, which turns null when the model is destroyed, so
            // counts that arrive later are dropped. A plain this would dangle, as the load goes on
            // without the screen.
            const ActivitySync::PullProgress progress = [self](qint64 fetched) {
                if (self) {
                    self->m_history.report(fetched);
                }
            };
            co_await context.ownerAccount().applyOwnerBootstrapToLocal(payload, token, progress);
            if (screen) {
                m_history.stop();
            }
            // Comes after the data has been applied, so a load that throws does not mark the
            // onboarding as complete.
            co_await session.setOnboardingComplete(true);
            target = routes::OwnerHome;
        } else {
            // No place exists yet on the account, so the wizard starts from a fresh draft.
            context.onboardingDraft().reset();
            target = routes::OwnerCompany;
        }
    } catch (const std::exception &error) {
        // C++ forbids co_await inside a catch handler. The failure is only recorded here, and the
        // session is put back after the block, where awaiting is allowed.
        failed = true;
        failureMessage = authErrorMessage(error, phase, context.connectivity().online());
        qCWarning(lcRegister) << (registering ? "registration" : "sign-in") << "failed in the"
                              << (phase == AuthPhase::Auth ? "auth" : "bootstrap")
                              << "phase:" << error.what();
    }

    if (failed) {
        // A failed sign-in leaves the session as it was; a new account keeps its token.
        const bool loginTabActive = screen ? m_tab == Login : !registering;
        if (signedIn && loginTabActive) {
            // An error while restoring is only logged, so the message shown remains the one for
            // the original failure.
            try {
                co_await session.setTokens(before.accessToken, before.placeToken);
                co_await session.setOwnerMeta(before.ownerName);
                co_await session.setCompanyId(before.companyId);
                co_await session.setOnboardingComplete(before.onboardingComplete);
            } catch (const std::exception &error) {
                qCWarning(lcRegister) << "could not put the session back:" << error.what();
            }
        }
    }
    if (failed) {
        if (screen) {
            // An exception during the load skips the stop() in the try block, so the progress is
            // ended here too.
            m_history.stop();
        }
        screen.fail(failureMessage);
        co_return;
    }
    if (!screen) {
        co_return; // left meanwhile (the header's logout): stay where the user went
    }
    screen.done();
    // Only locals are used from here, since the navigation may remove this screen before the
    // coroutine ends.
    co_await context.router().navigate(target, false);
}

} // namespace norvy
