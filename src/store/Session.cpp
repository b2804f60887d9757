/*
 * Keeps the session's mode, tokens, onboarding flag, company id and owner name in memory, backed
 * by settings in the local database. The apply functions change one field and signal only on a
 * real change. hydrate() fills the fields from the settings; the setters and logouts change memory
 * and write the settings one by one, not as a unit. An exception from a write reaches the awaiting
 * caller, with earlier changes kept. Tasks use this object and m_db after suspending, so both must
 * outlive them.
 */
#include "Session.h"

#include "LocalDb.h"
#include "Settings.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcSession, "norvy.session")
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
const QString kEmpty = QStringLiteral("");

// Folds an absent setting and a stored empty one into null, since for tokens both mean "none".
QString nonEmptyOrNull(const std::optional<QString> &value) {
    return value && !value->isEmpty() ? *value : QString();
}

// Null and empty compare equal as QStrings; a change between them still counts, so that a
// cleared value ("") and an absent one (null) stay told apart.
bool assignText(QString &field, const QString &value) {
    if (field == value && field.isNull() == value.isNull()) {
        return false;
    }
    field = value;
    return true;
}

// Returns whether the field changed; callers signal only then, which spares QML bindings needless
// updates.
template <typename T> bool assign(T &field, const T &value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}
} // namespace

Session::Session(LocalDb &db, QObject *parent)
    : QObject(parent)
    , m_db(db) {}

// Anything but Owner or Employee, including empty or unknown stored text, becomes Unset.
void Session::applyMode(const QString &mode) {
    const QString normalised = (mode == Owner || mode == Employee) ? mode : Unset;
    if (assign(m_mode, normalised)) {
        Q_EMIT modeChanged();
    }
}

void Session::applyAccessToken(const QString &token) {
    // An empty token is no token.
    if (assignText(m_accessToken, token.isEmpty() ? QString() : token)) {
        Q_EMIT accessTokenChanged();
    }
}

void Session::applyPlaceToken(const QString &token) {
    if (assignText(m_placeToken, token.isEmpty() ? QString() : token)) {
        Q_EMIT placeTokenChanged();
    }
}

void Session::applyOnboardingComplete(bool complete) {
    if (assign(m_onboardingComplete, complete)) {
        Q_EMIT onboardingCompleteChanged();
    }
}

// Unlike the tokens, the id is kept as given, so null and empty stay distinct and a switch between
// them signals.
void Session::applyCompanyId(const QString &id) {
    if (assignText(m_companyId, id)) {
        Q_EMIT companyIdChanged();
    }
}

void Session::applyOwnerName(const QString &name) {
    if (assignText(m_ownerName, name)) {
        Q_EMIT ownerNameChanged();
    }
}

// Each value is applied as soon as it is read, so observers may see a partly filled session until
// hydrated turns true. If a read throws, the values already applied stay, except the mode, which
// returns to Unset.
QCoro::Task<void> Session::hydrate() {
    try {
        const auto mode = co_await getSetting(m_db, SettingKey::Mode);
        applyMode(mode.value_or(QString()));
        const auto accessToken = co_await getSetting(m_db, SettingKey::AccessToken);
        applyAccessToken(nonEmptyOrNull(accessToken));
        const auto placeToken = co_await getSetting(m_db, SettingKey::PlaceToken);
        applyPlaceToken(nonEmptyOrNull(placeToken));
        const auto onboarding = co_await getSetting(m_db, SettingKey::OnboardingComplete);
        // Only an exact "1" counts as complete; an absent setting or other text means false.
        applyOnboardingComplete(onboarding && *onboarding == kOne);
        // As stored: none when absent, "" when cleared (both read as "no value").
        const auto companyId = co_await getSetting(m_db, SettingKey::CompanyId);
        applyCompanyId(companyId ? (companyId->isNull() ? kEmpty : *companyId) : QString());
        const auto ownerName = co_await getSetting(m_db, SettingKey::OwnerName);
        applyOwnerName(ownerName ? (ownerName->isNull() ? kEmpty : *ownerName) : QString());
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "session settings could not be read:" << error.what();
        applyMode(Unset);
    }
    // Reached after a failed read too, so whatever waits for hydration is not left hanging. A
    // second hydrate() does not signal this again.
    if (assign(m_hydrated, true)) {
        Q_EMIT hydratedChanged();
    }
}

QCoro::Task<void> Session::setMode(const QString &mode) {
    applyMode(mode);
    // Stores the normalised mode, not the argument, so an unknown mode is saved as cleared.
    const QString stored = m_mode == Unset ? kEmpty : m_mode;
    co_await setSetting(m_db, SettingKey::Mode, stored);
}

QCoro::Task<void> Session::setTokens(const QString &accessToken, const QString &placeToken) {
    applyAccessToken(accessToken);
    applyPlaceToken(placeToken);
    // Writes the members because they hold the normalised tokens, and because the reference
    // parameters may no longer exist once the first co_await has suspended.
    co_await setSetting(m_db, SettingKey::AccessToken, m_accessToken);
    co_await setSetting(m_db, SettingKey::PlaceToken, m_placeToken);
}

QCoro::Task<void> Session::setOnboardingComplete(bool complete) {
    applyOnboardingComplete(complete);
    co_await setSetting(m_db, SettingKey::OnboardingComplete, complete ? kOne : kZero);
}

QCoro::Task<void> Session::setCompanyId(const QString &companyId) {
    applyCompanyId(companyId);
    co_await setSetting(m_db, SettingKey::CompanyId, companyId);
}

QCoro::Task<void> Session::setOwnerMeta(const QString &ownerName) {
    applyOwnerName(ownerName);
    co_await setSetting(m_db, SettingKey::OwnerName, ownerName);
}

// All fields are cleared before the first write, so the interface shows the logged-out state
// without waiting for the database. The mode changes last, when the access token is already gone.
// The place token is left alone.
QCoro::Task<void> Session::logoutOwner() {
    applyAccessToken(QString());
    applyCompanyId(QString());
    applyOwnerName(QString());
    applyOnboardingComplete(false);
    applyMode(Unset);
    co_await setSetting(m_db, SettingKey::AccessToken, kEmpty);
    co_await setSetting(m_db, SettingKey::CompanyId, kEmpty);
    co_await setSetting(m_db, SettingKey::OwnerName, kEmpty);
    co_await setSetting(m_db, SettingKey::OnboardingComplete, kZero);
    co_await setSetting(m_db, SettingKey::Mode, kEmpty);
}

// Here the mode changes only after the first three writes, so a failure in one of them leaves it
// as it was. The employee's name and id have no field in this class; only their settings are
// cleared.
QCoro::Task<void> Session::logoutEmployeePlace() {
    applyPlaceToken(QString());
    co_await setSetting(m_db, SettingKey::PlaceToken, kEmpty);
    co_await setSetting(m_db, SettingKey::EmployeeSelfName, kEmpty);
    co_await setSetting(m_db, SettingKey::EmployeeServerId, kEmpty);
    applyMode(Unset);
    co_await setSetting(m_db, SettingKey::Mode, kEmpty);
}

} // namespace norvy
