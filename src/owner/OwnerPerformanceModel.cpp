/*
 * Reads the employees' washes for one place and day, and shows them as a searchable table. A
 * change of place or day starts load(), which keeps the raw result in m_read; showRows() then
 * filters and formats it into m_rows. A change of search only repeats that second half. Reads may
 * overlap, and m_generation makes sure that only the latest one fills the table.
 */
#include "OwnerPerformanceModel.h"

#include "AppContext.h"
#include "DayKeys.h"
#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

QCoro::Task<QList<EmployeePerformance>> readPerformance(AppContext &context,
                                                        const PerformanceRequest &request) {
    // The statistics object lives in this coroutine's frame, so the read is awaited here; handing
    // its task straight back would destroy the object while the read still ran. The request is a
    // reference, and the caller must keep it alive until the task ends, as load() does with its
    // local.
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    co_return co_await statistics.getEmployeePerformance(request.place, request.day);
}

QString performanceDay(const QString &field) {
    const QString day = field.trimmed();
    // A half-typed date such as "2024-05" gives "", so the table covers all time until the date is
    // complete.
    return hasDayKeyForm(day) ? day : QString();
}

QList<QVariantMap> performanceRows(const QList<EmployeePerformance> &read, const QString &search) {
    const QString wanted = search.trimmed().toLower();
    QList<QVariantMap> rows;
    for (const EmployeePerformance &row : read) {
        // The search matches anywhere in the name: " Ali " becomes "ali" and finds both "Alice"
        // and "Khalil".
        if (!wanted.isEmpty() && !row.name.toLower().contains(wanted)) {
            continue;
        }
        // The figures become display text here, while the list passed in keeps its numbers. These
        // keys must match the roles the constructor gives to m_rows.
        rows << QVariantMap{{QStringLiteral("name"), row.name},
                            {QStringLiteral("count"), formatNumberFr(double(row.count))},
                            {QStringLiteral("revenue"), formatMoney(double(row.revenue))},
                            {QStringLiteral("commissions"), formatMoney(double(row.commissions))},
                            {QStringLiteral("net"), formatMoney(double(row.netRevenue))}};
    }
    return rows;
}

OwnerPerformanceModel::OwnerPerformanceModel(QObject *parent)
    : OwnerPerformanceModel(*AppContext::program(), parent) {}

OwnerPerformanceModel::OwnerPerformanceModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_rows(new RecordListModel({QStringLiteral("name"), QStringLiteral("count"),
                                  QStringLiteral("revenue"), QStringLiteral("commissions"),
                                  QStringLiteral("net")},
                                 QStringLiteral("name"), this)) {}

QVariantList OwnerPerformanceModel::columns() {
    const auto column = [](const QString &label, const char *icon) {
        // The caption drawn keeps the unit whole ("(F CFA)") when a narrow column wraps it.
        QString caption = label;
        // In "Revenue (F CFA)" the unit is found at 7. The space before the parenthesis stays
        // ordinary, so the line can still break there, and only the one inside becomes
        // non-breaking. Searching from the end leaves earlier parentheses in a label alone.
        const qsizetype unit = caption.lastIndexOf(QStringLiteral(" ("));
        if (unit >= 0) {
            caption = caption.left(unit + 1) +
                      caption.mid(unit + 1).replace(QLatin1Char(' '), QChar(0x00A0));
        }
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("caption"), caption},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    const auto inCurrency = [](const char *key) {
        return catalogueText(key) + QStringLiteral(" (") + catalogueText("currency") +
               QLatin1Char(')');
    };
    return {column(catalogueText("selectEmployee"), "employee"),
            column(catalogueText("carsWashed"), "car"), column(inCurrency("revenue"), "banknote"),
            column(inCurrency("commissions"), "banknote"),
            column(inCurrency("netAfterCommission"), "banknote")};
}

void OwnerPerformanceModel::setSearch(const QString &search) {
    if (search != m_search) {
        m_search = search;
        Q_EMIT searchChanged();
        showRows();
    }
}

void OwnerPerformanceModel::setDay(const QString &day) {
    if (day != m_day) {
        m_day = day;
        Q_EMIT dayChanged();
        run(&OwnerPerformanceModel::load, "performance");
    }
}

void OwnerPerformanceModel::setPlace(const QVariant &placeId) {
    bool ok = false;
    const qint64 id = placeId.toLongLong(&ok);
    // An invalid or null value, or one that doesn't convert to an integer, clears the place, which
    // asks for all places.
    m_place =
        placeId.isValid() && !placeId.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
    run(&OwnerPerformanceModel::load, "performance");
}

QString OwnerPerformanceModel::emptyLine() const {
    // This test must come first: when nothing was read the shown list is empty too, and the line
    // would wrongly blame the search.
    if (m_read.isEmpty()) {
        return catalogueText("noData");
    }
    return m_rows->count() == 0 ? catalogueText("performanceNoResults") : QString();
}

QCoro::Task<void> OwnerPerformanceModel::load() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Each load takes the next number before it awaits. If load 1 is still reading when load 2
    // starts, it later finds 1 against 2 and drops its result, whichever finishes first.
    const int generation = ++m_generation;
    const PerformanceRequest request{m_place, performanceDay(m_day)};
    const Reader reader = m_reader; // outlives the model if the screen is left meanwhile
    QList<EmployeePerformance> read;
    try {
        read = co_await reader(context, request);
    } catch (const std::exception &) {
        co_return; // a failed read leaves the table as it was; nothing is said
    }
    // The screen is tested first because m_generation belongs to the model, which may no longer
    // exist.
    if (!screen || generation != m_generation) {
        co_return; // left, or a later place or day owns the table
    }
    m_read = read;
    showRows();
}

void OwnerPerformanceModel::showRows() {
    // The records are replaced before the signal, as emptyLine() counts them when it is re-read.
    m_rows->setRecords(performanceRows(m_read, m_search));
    Q_EMIT rowsChanged();
}

} // namespace norvy
