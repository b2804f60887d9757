/*
 * Loads and saves the till's name in the local settings and reports the outcome to the owner's
 * screen. Both jobs are started through run() and do their database work as coroutines. After a
 * wait they change the fields only while the screen guard still holds, since the screen may be
 * gone by then.
 */
#include "TillNameModel.h"

#include "Settings.h"
#include "TextCatalogue.h"
#include "WireLimits.h"

namespace norvy {

TillNameModel::TillNameModel(QObject *parent)
    : TillNameModel(*AppContext::program(), parent) {}

TillNameModel::TillNameModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {}

void TillNameModel::setName(const QString &name) {
    if (name != m_name) {
        m_name = name;
        Q_EMIT nameChanged();
    }
}

void TillNameModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

QCoro::Task<void> TillNameModel::loadNow() {
    ScreenGuard screen(this);
    LocalDb &db = screen.context().localDb();
    try {
        const TillIdentity till = co_await tillIdentity(db);
        const QString typed = (co_await getSetting(db, SettingKey::TillName)).value_or(QString());
        if (screen) {
            m_defaultName = defaultTillName(till.id);
            setName(typed.trimmed());
            // setName() stays silent when the stored name equals the one shown, for instance when
            // both are empty, yet the default name, which shares this signal, has just been set.
            Q_EMIT nameChanged();
        }
    } catch (const std::exception &error) {
        screen.fail(error);
    }
}

void TillNameModel::load() {
    run(&TillNameModel::loadNow, "till name load");
}

QCoro::Task<void> TillNameModel::saveNow() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    // Trimmed before the cut, so leading spaces do not use up the allowed length. An empty result
    // is saved as well.
    const QString name = m_name.trimmed().left(WireLimits::kMaxTillNameChars);
    screen.holdBusy();
    setError(QString());
    setSuccess(QString());
    try {
        co_await setSetting(screen.context().localDb(), SettingKey::TillName, name);
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (screen) {
        setName(name);
        setSuccess(catalogueText("tillNameSaved"));
    }
}

void TillNameModel::save() {
    run(&TillNameModel::saveNow, "till name save");
}

} // namespace norvy
