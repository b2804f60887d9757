#pragma once

#include <QString>
#include <QtGlobal>

namespace norvy {

// What a till's count says against the cash expected (counted − expected): a shortfall, an
// excess or an exact till, each named in words, and the tone the screens colour it with.
struct TillDifference {
    // "Manque : 5 000 F CFA", "Excédent : 2 000 F CFA" or "Caisse juste".
    static QString line(qint64 difference);
    // "short", "over" or "exact".
    static QString tone(qint64 difference);
};

} // namespace norvy
