#pragma once

#include "TestSupport.h"
#include "rows.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace norvy {
class AppContext;
class EmployeePageChromeModel;
} // namespace norvy

namespace norvy::test {

// A station's computer on a fresh configuration folder, linked with its place's code through
// the real code screen.
struct StationComputer {
    TempContext t;
    qint64 place = 0; // the local id of the linked place
    // The home of showHome(), none before.
    std::unique_ptr<EmployeePageChromeModel> frame;

    // prepare: run on the context before the link (the refresh's intervals). tillName: typed
    // on the code screen (empty: left to its default).
    StationComputer(const QString &baseUrl, const QString &code,
                    const std::function<void(AppContext &)> &prepare = {},
                    const QString &tillName = QString());
    ~StationComputer();
    AppContext &context() { return *t.context; }

    // Links again through the code screen (a new code), and waits for the work it started.
    void link(const QString &code, const QString &tillName = QString());
    // The employee's home frame, shown.
    void showHome();
    // The local journal's washes, newest first, and those not yet on the cloud.
    QList<Activity> washes();
    qsizetype queued();
};

} // namespace norvy::test
