#pragma once

#include <QString>
#include <QStringView>

// One car behind the spellings of its plate: "RB 4521 A", "rb4521a" and "RB-4521-A" are the
// same car to the plate's history and the regular customers, while the plate itself is kept
// as it was typed. The plate statistics of the home screens still count plate texts.
namespace norvy {

// The plate's letters (with their accents) and digits, in Unicode's full case folding
// (ß and SS are one, É and é are one, É and E are not), after compatibility normalisation
// (full-width letters and digits are the plain ones). Everything else is a separator and goes:
// every kind of space (non-breaking and zero-width too), dashes of every length, dots,
// underscores, slashes and other punctuation or symbols. Empty for a plate without a letter or
// digit.
QString plateKey(QStringView plate);

// The key a wash stores: its plate's, or, for a plate without a letter or digit, one of its
// own made from its client id, so that such washes (a "-" typed for no plate) are never taken
// for one car. It never equals a plate's key: those hold no '#'.
QString washPlateKey(QStringView plate, QStringView clientLocalId);

} // namespace norvy
