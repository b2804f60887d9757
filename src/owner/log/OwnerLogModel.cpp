/*
 * Loads the washes of one place, or of every place, into the row model that the filter and the
 * receipt choice draw on. setPlace remembers the choice and starts load; arriving washes start it
 * again for the same choice. Loads can overlap, so each takes a ticket and only the latest may
 * replace the rows.
 */
#include "OwnerLogModel.h"

#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "WashRefresh.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcLog, "norvy.log")
} // namespace

OwnerLogModel::OwnerLogModel(QObject *parent)
    : OwnerLogModel(*AppContext::program(), parent) {}

// m_rows must be created before m_filter, which takes it as its source and reads it at once.
OwnerLogModel::OwnerLogModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_rows(new ActivityLogModel(this))
    , m_filter(new ActivityLogFilter(m_rows, this))
    , m_receipt(new ReceiptJob(context, this)) {
    connect(&context.washRefresh(), &WashRefresh::washesArrived, this, [this] {
        // Tests the outer optional: before the first setPlace there is nothing to reload.
        if (m_shown) {
            const std::optional<qint64> place = *m_shown;
            run([this, place] { return load(place); }, "activity log reload");
        }
    });
}

bool OwnerLogModel::chooseReceipt(qint64 washId) {
    const std::optional<Activity> wash = m_rows->activity(washId);
    if (wash) {
        m_receipt->setWash(*wash);
    }
    return wash.has_value();
}

void OwnerLogModel::setPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    // A null place still fills the outer optional, with an empty inner one, so "every place" stays
    // distinct from "not asked yet".
    m_shown = place;
    run([this, place] { return load(place); }, "activity log load");
}

QCoro::Task<void> OwnerLogModel::load(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    // The parameter is a reference that may not outlive the first co_await; this copy lives in the
    // coroutine itself.
    const std::optional<qint64> place = placeId;
    QList<Activity> activities;
    QHash<qint64, QString> placeNames;
    try {
        if (!place) {
            // Every place: each entry says where it was recorded.
            CatalogRepository catalog(screen.context().localDb());
            const QList<Place> places = co_await catalog.listPlaces();
            for (const Place &each : places) {
                placeNames.insert(each.id, each.name);
            }
        }
        if (m_reader) {
            activities = co_await m_reader(place);
        } else {
            ActivityJournal journal(screen.context().localDb());
            activities = co_await journal.listRecentActivities(place, ActivityLogModel::limit);
        }
    } catch (const std::exception &error) {
        // The rows shown stay; the screen says nothing of its own.
        qCWarning(lcLog) << "reading the activity log failed:" << error.what();
        co_return;
    }
    // If place 1 is asked for, then place 2, and place 1 answers last, its rows are dropped here.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // the screen is gone, or a later load has taken over
    }
    m_rows->setActivities(activities, placeNames);
}

} // namespace norvy
