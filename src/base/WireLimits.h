#pragma once

#include "Francs.h"

#include <QtGlobal>

namespace norvy {

// The sizes the program and the cloud agree on. Far above any real value: a longer text or a
// larger count is not a wash's or a closing's.
struct WireLimits {
    // Elements the program asks for per pull page; a shorter page is the last.
    static constexpr int kPageSize = 500;
    // The most elements the cloud serves in one page, whatever limit is asked (washes and
    // closings alike).
    static constexpr int kMaxPageSize = 500;
    static constexpr qsizetype kMaxIdChars = 200;
    static constexpr qsizetype kMaxNameChars = 500;
    static constexpr qsizetype kMaxNoteChars = 10000;
    // A till's name ("Caisse 1"), as a computer gives it when it links and on its washes.
    static constexpr qsizetype kMaxTillNameChars = 100;
    // The most cash washes one closing may count.
    static constexpr qint64 kMaxClosingWashes = 10'000'000;
    // A plate as the record forms take it: real plates are a dozen characters.
    static constexpr qsizetype kMaxPlateChars = 40;
    // The most extras one wash may list.
    static constexpr qsizetype kMaxWashExtras = 100;
    // The most one wash may cost: its service and every extra at the highest price.
    static constexpr qint64 kMaxWashFrancs = kMaxPriceFrancs * (1 + kMaxWashExtras);
};

} // namespace norvy
