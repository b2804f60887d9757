#pragma once

#include "TestSupport.h"

#include <QString>

#include <functional>
#include <memory>

namespace norvy {
class AppContext;
class OwnerClosingsModel;
class OwnerHomeModel;
class OwnerLogModel;
class OwnerPageChromeModel;
} // namespace norvy

namespace norvy::test {

// The owner's office computer on a fresh configuration folder, signed in with the owner's
// token as after a sign-in: the cloud's catalogue and history hydrated, onboarding done.
struct OwnerComputer {
    TempContext t;
    // The screens of showScreens(), none before; declared after the context they use, so
    // that they go first.
    std::unique_ptr<OwnerPageChromeModel> frame;
    std::unique_ptr<OwnerHomeModel> home;
    std::unique_ptr<OwnerLogModel> log;
    std::unique_ptr<OwnerClosingsModel> closings;

    // prepare: run on the context before the sign-in (a clock, the refresh's intervals).
    OwnerComputer(const QString &baseUrl, const QString &token,
                  const std::function<void(AppContext &)> &prepare = {});
    ~OwnerComputer();
    AppContext &context() { return *t.context; }

    // The home, the log and the closings open in one frame, shown, as a navigation opens
    // them; the frame tells each its place.
    void showScreens();
    // Washes of the local journal.
    qint64 washes();
};

} // namespace norvy::test
