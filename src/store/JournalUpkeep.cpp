/*
 * Mirrors the index build LocalDb left pending in a preparing flag: takeOpening() raises it when
 * there is work, and run() lowers it once the build has ended or thrown.
 */
#include "JournalUpkeep.h"

#include "LocalDb.h"

#include <QLoggingCategory>

#include <exception>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcUpkeep, "norvy.upkeep")
}

JournalUpkeep::JournalUpkeep(LocalDb &db, QObject *parent)
    : QObject(parent)
    , m_db(db) {}

bool JournalUpkeep::takeOpening() {
    setPreparing(m_db.journalBuildPending());
    return m_preparing;
}

QCoro::Task<void> JournalUpkeep::run() {
    setPreparing(true);
    try {
        co_await m_db.buildJournalReadStructures();
    } catch (const std::exception &error) {
        qCWarning(lcUpkeep) << "journal indexes not built:" << error.what();
    }
    setPreparing(false);
}

void JournalUpkeep::setPreparing(bool value) {
    // Signals a real change only, so run() after a takeOpening() that returned true emits nothing
    // at its start.
    if (m_preparing != value) {
        m_preparing = value;
        Q_EMIT preparingChanged();
    }
}

} // namespace norvy
