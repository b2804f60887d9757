#pragma once

#include "Statistics.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvy {

// The figures of a home dashboard for one period: what the statistics gave, and the cards.
struct HomeFigures {
    PeriodSummary summary;
    PlateStats plates;
    PeriodHighlights highlights;
};

// Revenue per wash, whole francs, halves upwards; none without washes.
std::optional<qint64> averageTicket(const PeriodSummary &summary);
// Returning plates among unique ones, as a percentage with at most one decimal.
double returnRatePercent(const PlateStats &plates);
// "33.3%", "50%", "0%": formatPercent.
QString percentText(double percent);

// The figure cards, in their order. Each record: key, label, value, under (the line under the
// value, may be empty), icon (may be empty), wide (spans both columns), text (a name, not a
// number). `keys` picks and orders the cards (the employee home shows fewer); a card that
// would stand alone in its row spans both columns.
// With paymentSplit, the revenue card's under-line splits it by payment method.
QList<QVariantMap> figureCards(const HomeFigures &figures, const QStringList &keys,
                               bool paymentSplit = false);
// "Espèces 12 500 · Mobile money 8 000" (the card's label names the currency).
QString paymentSplitLine(const PaymentSplit &split);
// Every card key, in the owner home's order.
QStringList ownerFigureKeys();
// The employee home's seven cards: no washes with extras, top service or top employee.
QStringList employeeFigureKeys();
// The roles of a card record.
QStringList figureCardRoles();

// The owner home's menu tiles, in order. Each record: key, label, icon, route.
QList<QVariantMap> ownerMenuTiles();
// The employee home's five tiles.
QList<QVariantMap> employeeMenuTiles();
QStringList menuTileRoles();

} // namespace norvy
