/*
 * Shows a month's regular customers for one place or all, the wash history of one plate, and a CSV
 * export of the list. load keeps what it read in m_read and derives the displayed rows from it in
 * the same order, so a row number finds its customer and the export needs no second read. Reads
 * can overlap when the choices change quickly: each takes a ticket before waiting, and its result
 * is dropped if the screen has gone or a later request has replaced it. A new month reloads the
 * list; a new place also closes the open history.
 */
#include "OwnerCustomersModel.h"

#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "DayKeys.h"
#include "ExportTables.h"
#include "Formatting.h"
#include "LogExportModel.h"
#include "PdfTable.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcCustomers, "norvy.customers")
} // namespace

QList<QVariantMap> customerRows(const QList<RegularCustomer> &read, const QDateTime &now) {
    QList<QVariantMap> rows;
    for (const RegularCustomer &customer : read) {
        // Every value is offered under its name, and the catalogue's sentence decides where each
        // one goes. One visit has a sentence of its own for the singular.
        const QVariantMap values{
            {QStringLiteral("visits"), formatNumberFr(double(customer.visits))},
            {QStringLiteral("spent"), formatMoney(double(customer.spent))},
            {QStringLiteral("when"), formatVisitDay(customer.lastAt, now)},
            {QStringLiteral("service"), customer.topService}};
        rows << QVariantMap{{QStringLiteral("key"), customer.plateKey},
                            {QStringLiteral("plate"), customer.plate},
                            {QStringLiteral("line"),
                             fillPlaceholders(catalogueText(customer.visits == 1 ? "customerLineOne"
                                                                                 : "customerLine"),
                                              values)}};
    }
    return rows;
}

QList<QStringList> customersCsv(const QList<RegularCustomer> &read) {
    QList<QStringList> lines{{catalogueText("plate"), catalogueText("customerVisits"),
                              catalogueText("customerSpent"), catalogueText("customerLastVisit"),
                              catalogueText("customerTopService")}};
    for (const RegularCustomer &customer : read) {
        // Only the day goes into the file. The visits and the money spent are bare numbers here,
        // unlike the formatted texts of customerRows.
        const SpreadsheetMoment last = spreadsheetMoment(customer.lastAt);
        lines << QStringList{customer.plate, QString::number(customer.visits),
                             QString::number(customer.spent), last.date, customer.topService};
    }
    return lines;
}

OwnerCustomersModel::OwnerCustomersModel(QObject *parent)
    : OwnerCustomersModel(*AppContext::program(), parent) {}

OwnerCustomersModel::OwnerCustomersModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_month(currentMonthKey(context.now()))
    , m_rows(new RecordListModel(
          {QStringLiteral("key"), QStringLiteral("plate"), QStringLiteral("line")},
          QStringLiteral("key"), this))
    , m_history(new RecordListModel({QStringLiteral("key"), QStringLiteral("line")},
                                    QStringLiteral("key"), this))
    , m_export(new ExportJob(context, this)) {}

void OwnerCustomersModel::setMonth(const QString &month) {
    // Setting the month already chosen neither signals nor reads again.
    if (month != m_month) {
        m_month = month;
        Q_EMIT monthChanged();
        run(&OwnerCustomersModel::load, "regular customers");
    }
}

void OwnerCustomersModel::setPlace(const QVariant &placeId) {
    // Stored before the reads are started, because both of them take the place from this member.
    m_place = placeIdFrom(placeId);
    closePlate(); // another place's history is another history
    run(&OwnerCustomersModel::readPlaceName, "regular customers place name");
    run(&OwnerCustomersModel::load, "regular customers");
}

QCoro::Task<void> OwnerCustomersModel::readPlaceName() {
    ScreenGuard screen(this);
    if (co_await m_placeName.read(screen, m_place)) {
        Q_EMIT placeNameChanged();
    }
}

QString OwnerCustomersModel::emptyLine() const {
    return m_read.isEmpty() ? catalogueText("noData") : QString();
}

QString OwnerCustomersModel::csvFileName() const {
    // A blank month would leave a gap in the name, so the current month stands in for it.
    const QString month = m_month.trimmed().isEmpty() ? currentMonthKey(context().now()) : m_month;
    return exportFileName(QStringLiteral("clients"), month, QStringLiteral("csv"));
}

QCoro::Task<void> OwnerCustomersModel::load() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Taken before the first wait, so that a load started during the read makes this one outdated.
    const auto ticket = m_loads.start();
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    QList<RegularCustomer> read;
    try {
        read = co_await statistics.getRegularCustomers(m_place, m_month);
    } catch (const std::exception &error) {
        qCWarning(lcCustomers) << "reading the regular customers failed:" << error.what();
        co_return; // the list shown stays
    }
    // The screen is tested first: m_loads belongs to the model and must not be touched once the
    // model is gone.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later place or month owns the list
    }
    // Replaced together with the rows, without a wait in between, so that row 2 on the screen is
    // always m_read.at(2) for openPlate.
    m_read = read;
    m_rows->setRecords(customerRows(m_read, context.now()));
    Q_EMIT rowsChanged();
}

void OwnerCustomersModel::openPlate(int row) {
    // The row number comes from outside and may no longer exist after a reload to a shorter list.
    if (row < 0 || row >= m_read.size()) {
        return;
    }
    // A copy, since a reload may replace m_read while the history is being read.
    const RegularCustomer customer = m_read.at(row);
    run([this, customer] { return loadHistory(customer.plate, customer.plateKey); },
        "plate history");
}

void OwnerCustomersModel::closePlate() {
    // Done even when no history is shown: one may still be loading, and without this it would open
    // after the close.
    m_historyReads.supersede();
    if (!m_historyPlate.isEmpty()) {
        m_historyPlate.clear();
        m_history->setRecords({});
        Q_EMIT historyChanged();
    }
}

QCoro::Task<void> OwnerCustomersModel::loadHistory(const QString &plate, const QString &plateKey) {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const auto ticket = m_historyReads.start();
    // Kept for the whole read, so that the query, the place names and the lines below speak of the
    // same choice even if m_place changes meanwhile.
    const std::optional<qint64> place = m_place;
    QList<Activity> washes;
    QHash<qint64, QString> placeNames;
    try {
        washes = co_await ActivityJournal(context.localDb()).listCarActivities(place, plateKey);
        // Names are needed only when washes of several places can be mixed; for a single place the
        // lines leave it out.
        if (!place) {
            const QList<Place> places = co_await CatalogRepository(context.localDb()).listPlaces();
            for (const Place &each : places) {
                placeNames.insert(each.id, each.name);
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcCustomers) << "reading a plate's history failed:" << error.what();
        // The history shown before, if there was one, stays as it is.
        co_return;
    }
    if (!screen || !m_historyReads.isLatest(ticket)) {
        co_return;
    }
    QList<QVariantMap> rows;
    for (const Activity &wash : washes) {
        // The type goes in at index 2, between service and amount, and the place goes last. A full
        // line reads time · service · type · amount · place; without a type, and for one chosen
        // place, it is time · service · amount.
        QStringList parts{formatLogTimestamp(wash.performedAt), wash.serviceName,
                          formatMoney(double(wash.amount))};
        if (!wash.vehicleType.isEmpty()) {
            parts.insert(2, wash.vehicleType);
        }
        if (!place) {
            parts << placeNames.value(wash.placeId);
        }
        rows << QVariantMap{{QStringLiteral("key"), wash.id},
                            {QStringLiteral("line"), parts.join(QStringLiteral(" · "))}};
    }
    // Set only now, so the plate and its lines change together. A plate that is not empty is also
    // what tells closePlate that there is a history to clear.
    m_historyPlate = plate;
    m_history->setRecords(rows);
    Q_EMIT historyChanged();
}

void OwnerCustomersModel::exportCsv(const QString &target) {
    // The lines are built here and handed over complete, so a later change of month or place does
    // not reach the file. The job ignores the call while another export runs.
    m_export->startCsvLines(exportPath(target), customersCsv(m_read));
}

} // namespace norvy
