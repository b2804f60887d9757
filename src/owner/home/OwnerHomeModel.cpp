/*
 * Feeds a home dashboard: it reads the statistics of one place and period and publishes them as
 * card records, beside the menu tiles of the workspace. A change of place or period, or washes
 * arriving in the background, starts loadFigures, which stores its result in m_figures and calls
 * showFigures. A change of card keys or workspace rebuilds the cards from the stored figures
 * without a new read. Loads may overlap: the ticket from m_loads lets only the latest one set the
 * figures.
 */
#include "OwnerHomeModel.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "RecordListModel.h"
#include "Statistics.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

namespace norvy {

// Dereferences the program's context, so that must exist before the model is created this way.
OwnerHomeModel::OwnerHomeModel(QObject *parent)
    : OwnerHomeModel(*AppContext::program(), parent) {}

OwnerHomeModel::OwnerHomeModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_cards(new RecordListModel(figureCardRoles(), QStringLiteral("key"), this))
    , m_tiles(new RecordListModel(menuTileRoles(), QStringLiteral("key"), this)) {
    showFigures(); // zeros until the first place arrives
    m_tiles->setRecords(ownerMenuTiles());
    // Washes pulled in the background (the station's other computers too): the same reads
    // again.
    connect(&context.washRefresh(), &WashRefresh::washesArrived, this,
            [this] { run(&OwnerHomeModel::loadFigures, "home figures"); });
    connect(&context.washRefresh(), &WashRefresh::refreshed, this,
            &OwnerHomeModel::freshLineChanged);
}

QString OwnerHomeModel::freshLine() const {
    return context().washRefresh().freshnessLine();
}

// Each value is what setPeriod takes and what loadFigures passes on to the statistics.
QVariantList OwnerHomeModel::periods() {
    const auto entry = [](const char *value, const char *key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), catalogueText(key)}};
    };
    return {entry("today", "todayStats"), entry("week", "myStatsWeek"),
            entry("month", "statsThisMonth")};
}

void OwnerHomeModel::setPeriod(const QString &period) {
    if (period == m_period) {
        return;
    }
    m_period = period;
    Q_EMIT periodChanged();
    run(&OwnerHomeModel::loadFigures, "home figures");
}

void OwnerHomeModel::setCardKeys(const QStringList &keys) {
    if (keys != m_cardKeys) {
        m_cardKeys = keys;
        Q_EMIT cardKeysChanged();
        showFigures();
    }
}

namespace {
const QString kEmployee = QStringLiteral("employee");
}

void OwnerHomeModel::setWorkspace(const QString &workspace) {
    if (workspace == m_workspace) {
        return;
    }
    // Set before setCardKeys below: showFigures reads it to decide on the payment split.
    m_workspace = workspace;
    Q_EMIT workspaceChanged();
    const bool employee = workspace == kEmployee;
    m_tiles->setRecords(employee ? employeeMenuTiles() : ownerMenuTiles());
    setCardKeys(employee ? employeeFigureKeys() : ownerFigureKeys());
}

// The same place given again is not skipped: it reads the figures anew.
void OwnerHomeModel::setPlace(const QVariant &placeId) {
    m_place = placeIdFrom(placeId);
    run(&OwnerHomeModel::showPlace, "home figures");
}

QCoro::Task<void> OwnerHomeModel::showPlace() {
    AppContext &context = this->context();
    // Taken before the wait, like the context above, since no member may be touched once the model
    // is gone.
    const bool push = m_workspace == kEmployee;
    co_await loadFigures(); // never fails; the model may be gone after it
    if (push) {
        context.activitySync().startFlushPending();
    }
}

QCoro::Task<void> OwnerHomeModel::loadFigures() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const auto ticket = m_loads.start();
    // Place and period are copied, so the reads of one load agree even if the user changes either
    // meanwhile.
    const std::optional<qint64> place = m_place;
    const QString period = m_period;
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    HomeFigures figures;
    // Started together; each is awaited to its end (they use `statistics`), and they land at
    // once. The employee home shows no highlight: it does not read them.
    QCoro::Task<PeriodSummary> summary = statistics.getPeriodSummary(place, period);
    QCoro::Task<PlateStats> plates = statistics.getPlateStats(place, period);
    std::optional<QCoro::Task<PeriodHighlights>> highlights;
    // Still before the first wait, so the member can be read without asking the guard.
    if (m_workspace != kEmployee) {
        highlights.emplace(statistics.getPeriodHighlights(place, period));
    }
    // A failure is only noted, not returned on at once: the tasks still running use the local
    // `statistics`, which must outlive them.
    bool failed = false;
    try {
        figures.summary = co_await summary;
    } catch (const std::exception &) {
        failed = true;
    }
    try {
        figures.plates = co_await plates;
    } catch (const std::exception &) {
        failed = true;
    }
    try {
        if (highlights) {
            figures.highlights = co_await *highlights;
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        co_return; // a failed read keeps the figures shown; nothing is said
    }
    // The guard comes first: m_loads is a member and can't be read once the model is gone.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a newer load will set the figures
    }
    m_figures = figures;
    showFigures();
}

void OwnerHomeModel::showFigures() {
    m_cards->setRecords(figureCards(m_figures, m_cardKeys, m_workspace != kEmployee));
    Q_EMIT figuresChanged();
}

} // namespace norvy
