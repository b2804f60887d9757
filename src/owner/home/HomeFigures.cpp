/*
 * Turns one period's statistics into the records a home dashboard draws: figure cards with labels
 * and formatted values, and menu tiles with their routes. figureCards walks the keys it is given,
 * builds a card for each known one through card(), then passes over the list again to widen cards
 * for the two-column grid. The key lists decide which cards appear and in what order; the role
 * lists name the fields that card() and tile() fill. Nothing is kept between calls: the results
 * come from the arguments and the text catalogue.
 */
#include "HomeFigures.h"

#include "Formatting.h"
#include "Francs.h"
#include "ReportCards.h"
#include "Routes.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

// The unit goes into the label, so the card's value can stay a bare number.
QString withCurrency(const QString &label) {
    return label + QStringLiteral(" (") + catalogueText("currency") + QLatin1Char(')');
}

// Builds one card record. The field names must match figureCardRoles(), which OwnerHomeModel hands
// to its list model as roles: a field added here needs its role there. The defaults give a narrow
// number card with no under-line and no icon.
QVariantMap card(const QString &key, const QString &label, const QString &value,
                 const QString &under = {}, const QString &icon = {}, bool wide = false,
                 bool text = false) {
    return {{QStringLiteral("key"), key},     {QStringLiteral("label"), label},
            {QStringLiteral("value"), value}, {QStringLiteral("under"), under},
            {QStringLiteral("icon"), icon},   {QStringLiteral("wide"), wide},
            {QStringLiteral("text"), text}};
}

// The key does two jobs: it identifies the tile and it is the catalogue key of its label, so
// renaming it means renaming the catalogue entry too.
QVariantMap tile(const char *key, const char *icon, const QString &route) {
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("label"), catalogueText(key)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("route"), route}};
}

// An empty name becomes the catalogue's no-data text, so a name card is not left blank.
QString nameOrNoData(const QString &name) {
    return name.isEmpty() ? catalogueText("noData") : name;
}

} // namespace

// None rather than zero when there is nothing to divide by, so the card can show a dash instead of
// a price of 0. 5 001 francs over 2 washes is 2 500.5, which gives 2 501.
std::optional<qint64> averageTicket(const PeriodSummary &summary) {
    if (summary.count <= 0) {
        return std::nullopt;
    }
    return roundFrancs(double(summary.revenue) / double(summary.count));
}

double returnRatePercent(const PlateStats &plates) {
    if (plates.uniquePlates <= 0) {
        return 0;
    }
    // Both counts become doubles first: an integer division would give 0 for any rate under 100%.
    const double ratio = double(plates.returningPlates) / double(plates.uniquePlates);
    // Rounds in tenths of a percent: 1 returning plate of 3 is 333.33 after the scaling, 333 once
    // rounded and 33.3 after the division by ten.
    return roundHalfUp(ratio * 1000) / 10;
}

QString percentText(double percent) {
    return formatPercent(percent);
}

// The eight narrow cards fill four rows of two and the two wide name cards follow, so figureCards
// has none to widen with this list.
QStringList ownerFigureKeys() {
    return {QStringLiteral("carsWashed"),       QStringLiteral("revenue"),
            QStringLiteral("commissions"),      QStringLiteral("netRevenue"),
            QStringLiteral("avgTicket"),        QStringLiteral("uniquePlates"),
            QStringLiteral("washesWithExtras"), QStringLiteral("returnRate"),
            QStringLiteral("topService"),       QStringLiteral("topEmployee")};
}

// Seven narrow cards leave returnRate alone in the fourth row, so figureCards widens it. The keys
// left out need PeriodHighlights, which loadFigures does not read for the employee home.
QStringList employeeFigureKeys() {
    return {QStringLiteral("carsWashed"),  QStringLiteral("revenue"),
            QStringLiteral("commissions"), QStringLiteral("netRevenue"),
            QStringLiteral("avgTicket"),   QStringLiteral("uniquePlates"),
            QStringLiteral("returnRate")};
}

QStringList figureCardRoles() {
    return {QStringLiteral("key"),   QStringLiteral("label"), QStringLiteral("value"),
            QStringLiteral("under"), QStringLiteral("icon"),  QStringLiteral("wide"),
            QStringLiteral("text")};
}

// Must name the same fields as tile() fills.
QStringList menuTileRoles() {
    return {QStringLiteral("key"), QStringLiteral("label"), QStringLiteral("icon"),
            QStringLiteral("route")};
}

QList<QVariantMap> ownerMenuTiles() {
    // Every station at a glance, then the day's work (the log, the evening's till and the
    // closings), the setup after.
    return {tile("menuStations", "building", routes::OwnerStations),
            tile("menuLog", "clipboard-list", routes::OwnerLog),
            tile("menuClosing", "cash-register", routes::OwnerClosing),
            tile("menuClosings", "banknote", routes::OwnerClosings),
            tile("menuManageServices", "price-tags", routes::OwnerServices),
            tile("menuManageVehicleTypes", "car", routes::OwnerVehicleTypes),
            tile("menuManageEmployees", "address-card", routes::OwnerEmployees),
            tile("menuManagePlaces", "location-pin", routes::OwnerPlaces),
            tile("menuReports", "pie-chart", routes::OwnerReports),
            tile("menuPerformance", "people", routes::OwnerPerformance),
            tile("menuCustomers", "identity-card", routes::OwnerCustomers),
            tile("menuSettings", "gear", routes::OwnerSettings)};
}

// Several keys are the owner's too and so share their labels, but the routes are the employee's
// own: menuClosing leads to routes::EmployeeClosing here.
QList<QVariantMap> employeeMenuTiles() {
    return {tile("menuRecord", "car", routes::EmployeeRecord),
            tile("menuClosing", "cash-register", routes::EmployeeClosing),
            tile("menuLog", "clipboard-list", routes::EmployeeLog),
            tile("menuManageServices", "price-tags", routes::EmployeeServices),
            tile("menuManageEmployees", "address-card", routes::EmployeeEmployees),
            tile("menuSettings", "gear", routes::EmployeeSettings)};
}

QString paymentSplitLine(const PaymentSplit &split) {
    QStringList parts;
    for (const PaymentLine &line : paymentLines(split)) {
        parts << line.label + QLatin1Char(' ') + formatNumberFr(double(line.amount));
    }
    // The separator stands only between parts: a single line has none, and no lines at all give an
    // empty string.
    return parts.join(QStringLiteral(" · "));
}

QList<QVariantMap> figureCards(const HomeFigures &figures, const QStringList &keys,
                               bool paymentSplit) {
    const PeriodSummary &s = figures.summary;
    const PlateStats &p = figures.plates;
    const PeriodHighlights &h = figures.highlights;
    QList<QVariantMap> cards;
    // The order of the keys is the order of the cards. A key that matches no branch adds no card
    // and raises no error.
    for (const QString &key : keys) {
        if (key == QStringLiteral("carsWashed")) {
            cards << card(key, catalogueText("carsWashed"), QString::number(s.count));
        } else if (key == QStringLiteral("revenue")) {
            cards << card(key, withCurrency(catalogueText("revenue")), formatNumberFr(s.revenue),
                          paymentSplit ? paymentSplitLine(s.payments) : QString());
        } else if (key == QStringLiteral("commissions")) {
            cards << card(key, withCurrency(catalogueText("commissions")),
                          formatNumberFr(s.commissions));
        } else if (key == QStringLiteral("netRevenue")) {
            // The card's key and its label's catalogue key differ here: netRevenue is shown with
            // the text netAfterCommission.
            cards << card(key, withCurrency(catalogueText("netAfterCommission")),
                          formatNumberFr(s.netRevenue));
        } else if (key == QStringLiteral("avgTicket")) {
            // No washes shows a dash here, while the return rate without plates shows as a zero
            // percentage.
            const std::optional<qint64> average = averageTicket(s);
            cards << card(key, catalogueText("avgTicket"),
                          average ? formatNumberFr(double(*average)) : QStringLiteral("—"),
                          catalogueText("perWash") + QStringLiteral(" · ") +
                              catalogueText("currency"),
                          QStringLiteral("receipt"));
        } else if (key == QStringLiteral("uniquePlates")) {
            cards << card(key, catalogueText("uniquePlates"), QString::number(p.uniquePlates), {},
                          QStringLiteral("identity-card"));
        } else if (key == QStringLiteral("washesWithExtras")) {
            cards << card(key, catalogueText("washesWithExtras"),
                          QString::number(h.washesWithExtras), {}, QStringLiteral("magic-wand"));
        } else if (key == QStringLiteral("returnRate")) {
            cards << card(
                key, catalogueText("returnRate"), percentText(returnRatePercent(p)),
                fillPlaceholders(catalogueText("returnRatePlates"),
                                 {{QStringLiteral("returning"), QString::number(p.returningPlates)},
                                  {QStringLiteral("unique"), QString::number(p.uniquePlates)}}));
        } else if (key == QStringLiteral("topService")) {
            // The first flag makes the card wide from the start, which the layout pass below
            // relies on; the second marks the value as a name.
            cards << card(key, catalogueText("topService"), nameOrNoData(h.topService), {}, {},
                          true, true);
        } else if (key == QStringLiteral("topEmployee")) {
            cards << card(key, catalogueText("topEmployee"), nameOrNoData(h.topEmployee), {}, {},
                          true, true);
        }
    }
    // Two columns: a card left alone in its row (the last one, or one before a wide card)
    // takes the whole row.
    const QString wide = QStringLiteral("wide");
    // The column the next narrow card would take: 0 for the left, 1 for the right.
    int column = 0;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].value(wide).toBool()) {
            column = 0;
            continue;
        }
        // The last card is tested first, so cards[i + 1] is never read past the end of the list.
        const bool rowEnds = i + 1 == cards.size() || cards[i + 1].value(wide).toBool();
        if (column == 0 && rowEnds) {
            // Replaces the false that card() stored. The column stays 0, because the widened card
            // uses up its whole row.
            cards[i].insert(wide, true);
            continue;
        }
        column = 1 - column;
    }
    return cards;
}

} // namespace norvy
