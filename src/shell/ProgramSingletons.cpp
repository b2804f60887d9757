// The QML singletons are members of the running program's context. Their create() functions
// live here, beside the context, so that the stores themselves know nothing of who owns them.

#include "AppContext.h"
#include "Connectivity.h"
#include "Formatter.h"
#include "JournalUpkeep.h"
#include "OnboardingDraft.h"
#include "Router.h"
#include "Session.h"
#include "SyncBadgeModel.h"
#include "WashRefresh.h"

#include <QQmlEngine>

namespace norvy {

namespace {
template <typename T> T *owned(T &member) {
    QQmlEngine::setObjectOwnership(&member, QQmlEngine::CppOwnership);
    return &member;
}
} // namespace

Session *Session::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->session());
}

Connectivity *Connectivity::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->connectivity());
}

OnboardingDraft *OnboardingDraft::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->onboardingDraft());
}

Router *Router::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->router());
}

Formatter *Formatter::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->formatter());
}

JournalUpkeep *JournalUpkeep::create(QQmlEngine *, QJSEngine *) {
    return owned(AppContext::program()->journalUpkeep());
}

SyncBadgeModel::SyncBadgeModel(QObject *parent)
    : SyncBadgeModel(AppContext::program()->connectivity(), AppContext::program()->activitySync(),
                     AppContext::program()->washRefresh(), parent) {}

} // namespace norvy
