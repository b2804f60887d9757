/*
 * Narrows the loaded washes by search text and day, and derives from the result a row count and a
 * message for an empty list. Each setter stores its value and, when the filtering is affected, has
 * the base class ask filterAcceptsRow again before refresh compares the outcome with what was last
 * signalled.
 */
#include "ActivityLogFilter.h"

#include "ActivityLogModel.h"
#include "TextCatalogue.h"

namespace norvy {

ActivityLogFilter::ActivityLogFilter(ActivityLogModel *rows, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_rows(rows) {
    setSourceModel(rows);
    // These are the filter's own signals, so a reload of the source reaches refresh only after the
    // filtered rows have been updated.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ActivityLogFilter::refresh);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ActivityLogFilter::refresh);
    connect(this, &QAbstractItemModel::modelReset, this, &ActivityLogFilter::refresh);
    refresh();
}

void ActivityLogFilter::setSearchText(const QString &text) {
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    const QString needle = text.trimmed().toLower();
    Q_EMIT searchTextChanged();
    // Typing "ab " after "ab" changes the text but not the needle, so the rows are not filtered
    // again.
    if (needle != m_needle) {
        m_needle = needle;
        invalidateFilter();
        refresh();
    }
}

void ActivityLogFilter::setDay(const QString &day) {
    if (day == m_day) {
        return;
    }
    m_day = day;
    Q_EMIT dayChanged();
    invalidateFilter();
    refresh();
}

bool ActivityLogFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const ActivityLogRow &row = m_rows->rows().at(sourceRow);
    return row.matches(m_needle) && (m_day.isEmpty() || row.dayKey == m_day);
}

void ActivityLogFilter::refresh() {
    const int shown = rowCount();
    if (shown != m_count) {
        m_count = shown;
        Q_EMIT countChanged();
    }
    // The unfiltered count is tested first, because an empty source also leaves shown at 0.
    const QString empty = m_rows->count() == 0 ? catalogueText("noData")
                          : shown == 0         ? catalogueText("logNoResults")
                                               : QString();
    if (empty != m_emptyText) {
        m_emptyText = empty;
        Q_EMIT emptyTextChanged();
    }
}

} // namespace norvy
