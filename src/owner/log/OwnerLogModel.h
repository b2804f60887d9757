#pragma once

#include "ActivityLogFilter.h"
#include "ActivityLogModel.h"
#include "LatestRequest.h"
#include "ReceiptJob.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvy {

// The owner's activity log: the latest washes of the place chosen in the page frame (or of
// every place), read again at each placeChange and when the background refresh brought washes
// of other computers, with the search and the day that survive a change of place.
class OwnerLogModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvy::ActivityLogModel *rows READ rows CONSTANT)
    Q_PROPERTY(norvy::ActivityLogFilter *filter READ filter CONSTANT)
    // The receipt of the wash last picked in the log.
    Q_PROPERTY(norvy::ReceiptJob *receipt READ receipt CONSTANT)

public:
    // Reads the washes of a place (none: every place); the journal unless a test sets one.
    using Reader =
        std::function<QCoro::Task<QList<Activity>>(const std::optional<qint64> &placeId)>;

    explicit OwnerLogModel(QObject *parent = nullptr); // the running program
    explicit OwnerLogModel(AppContext &context, QObject *parent = nullptr);

    ActivityLogModel *rows() const { return m_rows; }
    ActivityLogFilter *filter() const { return m_filter; }
    ReceiptJob *receipt() const { return m_receipt; }
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    // Gives the receipt the wash of a log row (its washId); false when no row holds it.
    Q_INVOKABLE bool chooseReceipt(qint64 washId);
    // Reads the rows of a place; the latest call wins, a failed read keeps the rows shown.
    QCoro::Task<void> load(const std::optional<qint64> &placeId);

private:
    ActivityLogModel *m_rows;
    ActivityLogFilter *m_filter;
    ReceiptJob *m_receipt;
    Reader m_reader;
    LatestRequest m_loads;
    std::optional<std::optional<qint64>> m_shown; // the place last asked for, once one was
};

} // namespace norvy
