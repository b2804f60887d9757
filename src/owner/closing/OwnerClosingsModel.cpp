/*
 * Reads the till closings of a period from the local database and shows them as rows, with the
 * days that have no closing, a total difference and a CSV export. A new place, a new day in the
 * range and news from the background refresh all lead to load(), but nothing is read until
 * setPlace() has been called once. load() replaces the closings, names and lists in one go, and
 * only if no later load has started. Totals and export work from the closings of the last
 * successful read.
 */
#include "OwnerClosingsModel.h"

#include "ActivityLogRow.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "ClosingArrivals.h"
#include "DayKeys.h"
#include "ExportTables.h"
#include "Formatting.h"
#include "LogExportModel.h"
#include "TextCatalogue.h"
#include "TillDifference.h"

#include <QLoggingCategory>

#include <utility>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcClosings, "norvy.closings")

QString moneyLine(const char *key, qint64 amount) {
    return fillPlaceholders(catalogueText(key),
                            {{QStringLiteral("amount"), formatMoney(double(amount))}});
}

} // namespace

// A place missing from placeNames gets an empty name; load() relies on this and passes an empty
// hash to hide the place when only one is shown.
QList<QVariantMap> closingRows(const QList<TillClosing> &closings,
                               const QHash<qint64, QString> &placeNames) {
    QList<QVariantMap> rows;
    rows.reserve(closings.size());
    for (const TillClosing &closing : closings) {
        // Measured against the journal as it stands now, not against what the person counting was
        // shown: 45000 counted with 47000 in the journal gives -2000, a shortfall.
        const qint64 difference = closing.countedAmount - closing.journalAmount;
        const ActivityLogRow::SyncLook sync = ActivityLogRow::syncLookFor(closing.syncStatus);
        rows << QVariantMap{
            {QStringLiteral("key"), closing.id},
            {QStringLiteral("timeText"), formatLogTimestamp(closing.closedAt)},
            {QStringLiteral("placeName"), placeNames.value(closing.placeId)},
            // Each till closes its own cash: the till is named on each of its closings.
            {QStringLiteral("tillName"), closing.tillName},
            {QStringLiteral("employeeLine"),
             fillPlaceholders(catalogueText("closingsBy"),
                              {{QStringLiteral("name"), closing.employeeName}})},
            {QStringLiteral("expectedText"), moneyLine("closingsExpected", closing.journalAmount)},
            // What the person counting was shown, when the journal has learnt more since.
            {QStringLiteral("seenText"), closing.expectedAmount != closing.journalAmount
                                             ? moneyLine("closingsSeen", closing.expectedAmount)
                                             : QString()},
            {QStringLiteral("countedText"), moneyLine("closingsCounted", closing.countedAmount)},
            {QStringLiteral("differenceText"), TillDifference::line(difference)},
            {QStringLiteral("differenceTone"), TillDifference::tone(difference)},
            {QStringLiteral("note"), closing.note},
            {QStringLiteral("statusText"), sync.text},
            {QStringLiteral("statusIcon"), sync.icon},
            {QStringLiteral("statusTone"), sync.tone}};
    }
    return rows;
}

// Amounts are written as bare integers, unlike the formatted texts of closingRows(), so that a
// spreadsheet can calculate with them. No closings gives the heading line alone.
QList<QStringList> closingsCsv(const QList<TillClosing> &closings,
                               const QHash<qint64, QString> &placeNames) {
    QList<QStringList> lines{
        {catalogueText("closingsCsvDate"), catalogueText("closingsCsvTime"),
         catalogueText("closingsCsvPlace"), catalogueText("closingsCsvTill"),
         catalogueText("closingsCsvBy"), catalogueText("closingsCsvExpected"),
         catalogueText("closingsCsvSeen"), catalogueText("closingsCsvWashes"),
         catalogueText("closingsCsvCounted"), catalogueText("closingsCsvDifference"),
         catalogueText("closingsCsvNote"), catalogueText("closingsCsvStatus")}};
    LocalOffsets offsets;
    for (const TillClosing &closing : closings) {
        const SpreadsheetMoment moment = spreadsheetMoment(closing.closedAt, &offsets);
        // The order must match the twelve headings above. The journal's amount goes under the
        // expected heading, and expectedAmount, what the person counting saw, under the seen one.
        lines << QStringList{moment.date,
                             moment.time,
                             placeNames.value(closing.placeId),
                             closing.tillName,
                             closing.employeeName,
                             QString::number(closing.journalAmount),
                             QString::number(closing.expectedAmount),
                             QString::number(closing.journalWashes),
                             QString::number(closing.countedAmount),
                             QString::number(closing.countedAmount - closing.journalAmount),
                             closing.note,
                             ActivityLogRow::syncLookFor(closing.syncStatus).text};
    }
    return lines;
}

QList<QVariantMap> openDayRows(const QList<ClosingBook::OpenDay> &days,
                               const QHash<qint64, QString> &placeNames, bool everyPlace) {
    // One line per place and till (washes without a till: the place's own line), in the order
    // their first open day comes, days in order.
    using Key = std::pair<qint64, QString>;
    // QHash has no order of its own, so the keys are also listed here as they first appear.
    QList<Key> order;
    QHash<Key, QStringList> byTill;
    QHash<Key, QString> tillNames;
    for (const ClosingBook::OpenDay &day : days) {
        const Key key{day.placeId, day.tillId};
        if (!byTill.contains(key)) {
            order << key;
            tillNames.insert(key, day.tillName);
        }
        byTill[key] << day.day;
    }
    QList<QVariantMap> rows;
    for (const Key &key : order) {
        QStringList dayKeys = byTill.value(key);
        // Day keys sort as text in calendar order because month and day have two digits: 09 comes
        // before 10.
        dayKeys.sort();
        QStringList shown;
        for (const QString &day : dayKeys) {
            shown << formatDayFigures(day);
        }
        // A till whose name is blank gets the wording without a till, even when it has an id; its
        // line still stays apart from the others through the key.
        const QString till = tillNames.value(key).trimmed();
        const QVariantMap values{{QStringLiteral("place"), placeNames.value(key.first)},
                                 {QStringLiteral("till"), till},
                                 {QStringLiteral("days"), shown.join(QStringLiteral(", "))}};
        const char *text = till.isEmpty()
                               ? (everyPlace ? "closingsOpenDaysAt" : "closingsOpenDays")
                               : (everyPlace ? "closingsOpenDaysAtTill" : "closingsOpenDaysOfTill");
        // Place 3 with till id A gives the key 3/A, and washes without a till give 3/ alone. The
        // place id holds only a number, so the first slash divides the two parts and no two lines
        // share a key.
        rows << QVariantMap{
            {QStringLiteral("key"), QString::number(key.first) + QLatin1Char('/') + key.second},
            {QStringLiteral("line"), fillPlaceholders(catalogueText(text), values)}};
    }
    return rows;
}

// The program's context is dereferenced at once, so it has to exist before QML creates this model.
OwnerClosingsModel::OwnerClosingsModel(QObject *parent)
    : OwnerClosingsModel(*AppContext::program(), parent) {}

OwnerClosingsModel::OwnerClosingsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_rows(new RecordListModel(
          {QStringLiteral("key"), QStringLiteral("timeText"), QStringLiteral("placeName"),
           QStringLiteral("tillName"), QStringLiteral("employeeLine"),
           QStringLiteral("expectedText"), QStringLiteral("seenText"),
           QStringLiteral("countedText"), QStringLiteral("differenceText"),
           QStringLiteral("differenceTone"), QStringLiteral("note"), QStringLiteral("statusText"),
           QStringLiteral("statusIcon"), QStringLiteral("statusTone")},
          QStringLiteral("key"), this))
    , m_openDays(new RecordListModel({QStringLiteral("key"), QStringLiteral("line")},
                                     QStringLiteral("key"), this))
    , m_export(new ExportJob(context, this)) {
    // The period starts as the current month up to today. The members are set directly, so no
    // signal is sent and no load starts.
    const QDateTime now = context.now();
    m_from = currentMonthKey(now) + QStringLiteral("-01");
    m_to = todayDayKey(now);
    ClosingArrivals::follow(context, this, [this] {
        // m_place cannot answer this, since an empty m_place stands for every place; the separate
        // flag tells that apart from no choice made yet.
        if (m_placeGiven) {
            run(&OwnerClosingsModel::load, "till closings reload");
        }
    });
}

// The text is stored as typed, even when it is no day; range() decides what it counts for. Before
// a place is given the new day is only remembered, and the load of setPlace() picks it up.
void OwnerClosingsModel::setFromDay(const QString &day) {
    if (day != m_from) {
        m_from = day;
        Q_EMIT rangeChanged();
        if (m_placeGiven) {
            run(&OwnerClosingsModel::load, "till closings");
        }
    }
}

void OwnerClosingsModel::setToDay(const QString &day) {
    if (day != m_to) {
        m_to = day;
        Q_EMIT rangeChanged();
        if (m_placeGiven) {
            run(&OwnerClosingsModel::load, "till closings");
        }
    }
}

// Gives a usable period whatever was typed: a text without the form of a day falls back to the
// first of this month or to today. Days in the wrong order are exchanged, so from the 20th to the
// 5th reads as the 5th to the 20th.
std::pair<QString, QString> OwnerClosingsModel::range() const {
    const QDateTime now = context().now();
    const QString from = m_from.trimmed();
    const QString to = m_to.trimmed();
    QString first = hasDayKeyForm(from) ? from : currentMonthKey(now) + QStringLiteral("-01");
    QString last = hasDayKeyForm(to) ? to : todayDayKey(now);
    if (first > last) {
        std::swap(first, last);
    }
    return {first, last};
}

std::optional<std::pair<QString, QString>> OwnerClosingsModel::openDayRange() const {
    // Today is still running: its washes wait for tonight's closing, so it is never a day
    // without one. Only the days up to yesterday can be.
    auto [first, last] = range();
    const QString yesterday = shiftIsoDate(todayDayKey(context().now()), -1);
    // With today the 12th, a period from the 1st to the 12th ends at the 11th. A period that
    // starts today or later has its end before its start and gives none.
    last = std::min(last, yesterday);
    if (first > last) {
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

// A signed sum, so a surplus offsets a shortfall: +500 and -2000 give -1500.
qint64 OwnerClosingsModel::totalDifference() const {
    qint64 total = 0;
    for (const TillClosing &closing : m_read) {
        total += closing.countedAmount - closing.journalAmount;
    }
    return total;
}

QString OwnerClosingsModel::totalLine() const {
    // Without closings there is no line at all, since a difference of zero would read as tills
    // that balanced.
    if (m_read.isEmpty()) {
        return QString();
    }
    return fillPlaceholders(
        catalogueText("closingsTotal"),
        {{QStringLiteral("difference"), TillDifference::line(totalDifference())}});
}

QString OwnerClosingsModel::totalTone() const {
    return m_read.isEmpty() ? QString() : TillDifference::tone(totalDifference());
}

QString OwnerClosingsModel::emptyLine() const {
    // m_loaded turns true at the first successful read, so the screen does not claim an empty
    // period while that read is running or after it has failed.
    return m_loaded && m_read.isEmpty() ? catalogueText("closingsEmpty") : QString();
}

QString OwnerClosingsModel::noOpenDayLine() const {
    // Nothing to say of a period that holds only today: no day of it is over.
    return m_loaded && m_openDays->count() == 0 && openDayRange()
               ? catalogueText("closingsNoOpenDay")
               : QString();
}

QString OwnerClosingsModel::csvFileName() const {
    // Uses the corrected period, so the name carries two ordered days even when a field is blank
    // or mistyped.
    const auto [first, last] = range();
    return exportFileName(QStringLiteral("clotures"), first + QLatin1Char('_') + last,
                          QStringLiteral("csv"));
}

// The flag is set before the load starts, and from then on changes of period and arriving news
// reload too. Choosing the same place again also reads again.
void OwnerClosingsModel::setPlace(const QVariant &placeId) {
    m_place = placeIdFrom(placeId);
    m_placeGiven = true;
    run(&OwnerClosingsModel::load, "till closings");
}

QCoro::Task<void> OwnerClosingsModel::load() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Taken before the first co_await, so tickets follow the order in which loads were asked for,
    // not the order in which their reads finish.
    const auto ticket = m_loads.start();
    // Copied because m_place can change while the reads are suspended; the place queried and the
    // everyPlace choice below then stay in agreement.
    const std::optional<qint64> place = m_place;
    const auto [first, last] = range();
    QList<TillClosing> closings;
    QList<ClosingBook::OpenDay> days;
    QHash<qint64, QString> names;
    try {
        ClosingBook book(context.localDb());
        closings = co_await book.listClosings(place, first, last, ClosingBook::Fields::Shown);
        // Without a finished day in the period the query is skipped and days stays empty.
        if (const auto open = openDayRange()) {
            days = co_await book.daysWithoutClosing(place, open->first, open->second);
        }
        const QList<Place> places = co_await CatalogRepository(context.localDb()).listPlaces();
        for (const Place &each : places) {
            names.insert(each.id, each.name);
        }
    } catch (const std::exception &error) {
        qCWarning(lcClosings) << "reading the till closings failed:" << error.what();
        // A load that has been overtaken keeps its failure to itself, as the later one reports its
        // own result.
        if (screen && m_loads.isLatest(ticket)) {
            setError(catalogueText("errorGeneric")); // the list shown stays
        }
        co_return;
    }
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later place or period owns the list
    }
    // No co_await follows from here on, so the closings, names and both lists change together. An
    // earlier error is cleared only now that a read has succeeded.
    setError(QString());
    m_read = closings;
    m_placeNames = names;
    m_loaded = true;
    const bool everyPlace = !place;
    // The place is named on each row only when all places are listed. m_placeNames keeps the full
    // names, so the CSV names the place in either case.
    m_rows->setRecords(closingRows(m_read, everyPlace ? names : QHash<qint64, QString>()));
    m_openDays->setRecords(openDayRows(days, names, everyPlace));
    // Sent last, so that whoever reads the totals and empty lines in response finds the new
    // closings and open days.
    Q_EMIT rowsChanged();
}

void OwnerClosingsModel::exportCsv(const QString &target) {
    // Exports the closings already read, without a new query, so the file holds the same closings
    // as the list on screen.
    m_export->startCsvLines(exportPath(target), closingsCsv(m_read, m_placeNames));
}

} // namespace norvy
