#include "TillDifference.h"

#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

QString TillDifference::line(qint64 difference) {
    if (difference == 0) {
        return catalogueText("closingExact");
    }
    // The amount without its sign: the word says which way the till is off.
    const double amount = double(difference < 0 ? -difference : difference);
    return fillPlaceholders(catalogueText(difference < 0 ? "closingShort" : "closingOver"),
                            {{QStringLiteral("amount"), formatMoney(amount)}});
}

QString TillDifference::tone(qint64 difference) {
    return difference < 0   ? QStringLiteral("short")
           : difference > 0 ? QStringLiteral("over")
                            : QStringLiteral("exact");
}

} // namespace norvy
