/*
 * Sets up a station on a temporary context by driving the code screen's model, then reads the
 * linked place and the journal back from the local database. The base URL and the prepare callback
 * are applied before the mode change and the link, so both run under them.
 */
#include "StationComputer.h"

#include "ActivityJournal.h"
#include "AppContext.h"
#include "EmployeeCodeModel.h"
#include "EmployeePageChromeModel.h"
#include "Session.h"
#include "Settings.h"

#include <QTest>

#include <optional>

namespace norvy::test {

StationComputer::StationComputer(const QString &baseUrl, const QString &code,
                                 const std::function<void(AppContext &)> &prepare,
                                 const QString &tillName) {
    context().setConfiguredApiBaseUrl(baseUrl);
    if (prepare) {
        prepare(context());
    }
    await(context().session().setMode(Session::Employee));
    link(code, tillName);
    // With no place selected the value falls to 0, which the check below turns into a test
    // failure.
    place = await(getSelectedPlaceId(t.db())).value_or(0);
    QVERIFY2(place != 0, "the code screen selected no place");
}

StationComputer::~StationComputer() = default;

void StationComputer::link(const QString &code, const QString &tillName) {
    EmployeeCodeModel screen(context());
    screen.setCode(code);
    screen.setTillName(tillName);
    screen.submit();
    // The error is compared only once busy has dropped, since submit can return with its work
    // still under way.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 15000);
    QCOMPARE(screen.error(), QString());
    settle(context());
}

void StationComputer::showHome() {
    frame = std::make_unique<EmployeePageChromeModel>(context());
    frame->setHome(true);
    frame->show();
}

QList<Activity> StationComputer::washes() {
    return await(ActivityJournal(t.db()).listRecentActivities(std::nullopt, 100));
}

qsizetype StationComputer::queued() {
    return await(ActivityJournal(t.db()).listUnsyncedActivities()).size();
}

} // namespace norvy::test
