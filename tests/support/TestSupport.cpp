/*
 * Gives tests a temporary application context and ways to wait on it. The settle functions poll
 * for up to 15 seconds while events keep running, so background coroutines can finish in the
 * meantime.
 */
#include "TestSupport.h"

#include "AppContext.h"
#include "BackgroundWork.h"
#include "LiveChannel.h"
#include "LocalDb.h"
#include "OwnerHomeModel.h"
#include "RecordListModel.h"
#include "WashRefresh.h"

#include <QTest>

#include <chrono>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvyPlugin)

namespace norvy::test {

// The folder member is declared before the context, so it exists when the path is taken and is
// removed only after the context is gone.
TempContext::TempContext()
    : context(std::make_unique<AppContext>(folder.filePath(QStringLiteral("com.norvy.app")))) {
    await(getLocalDb(*context));
}

TempContext::~TempContext() = default;

LocalDb &TempContext::db() {
    return context->localDb();
}

void withoutTick(AppContext &context) {
    using namespace std::chrono_literals;
    context.washRefresh().setIntervals(10h, 10h);
}

void settle(AppContext &context) {
    QTRY_VERIFY_WITH_TIMEOUT(
        !context.washRefresh().running() && context.background().running() == 0, 15000);
}

void settleLive(AppContext &context) {
    // The channel comes first: an idle check made before it is up could pass before its refresh
    // has begun.
    QTRY_VERIFY_WITH_TIMEOUT(context.liveChannel().live(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!context.washRefresh().running() &&
                                 !context.washRefresh().hintsPending() &&
                                 context.background().running() == 0,
                             15000);
}

QString homeCard(const OwnerHomeModel &home, const QString &key) {
    for (const QVariantMap &card : home.cards()->records()) {
        if (card.value(QStringLiteral("key")) == key) {
            return card.value(QStringLiteral("value")).toString();
        }
    }
    return QStringLiteral("<no card>");
}

} // namespace norvy::test
