#include "AppContext.h"

#include "LocalDb.h"
#include "Session.h"
#include "norvy_build_config.h"

#include <QDir>
#include <QStandardPaths>

namespace norvy {

namespace {
const QString kAppIdentifier = QStringLiteral("com.norvy.app");
}

AppContext::AppContext(const QString &configFolder)
    : m_configFolder(configFolder)
    , m_configuredApiBaseUrl(QStringLiteral(NORVY_API_BASE_URL))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_db(std::make_unique<LocalDb>(configFolder)) {
    m_db->registerMigrations(LocalDb::kAddress, norvyMigrations());
    m_session = std::make_unique<Session>(*m_db);
}

AppContext::~AppContext() = default;

QString AppContext::systemConfigFolder() {
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    return QDir(base).filePath(kAppIdentifier);
}

QCoro::Task<LocalDb *> getLocalDb(AppContext &context) {
    co_await context.localDb().load(LocalDb::kAddress);
    co_return &context.localDb();
}

} // namespace norvy
