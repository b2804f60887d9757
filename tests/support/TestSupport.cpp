#include "TestSupport.h"

#include "AppContext.h"
#include "LocalDb.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvyPlugin)

namespace norvy::test {

TempContext::TempContext()
    : context(std::make_unique<AppContext>(folder.filePath(QStringLiteral("com.norvy.app")))) {
    await(getLocalDb(*context));
}

TempContext::~TempContext() = default;

LocalDb &TempContext::db() {
    return context->localDb();
}

} // namespace norvy::test
