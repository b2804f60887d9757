#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>

// Whole francs CFA: how a typed amount is read, how an amount is rounded, how one is sent.
// The one place for these rules; screens, the draft, the store and the cloud client share it.
namespace norvy {

// A typed number: blanks removed wherever they are (U+00A0 and U+202F included), the first
// comma read as the decimal point, an empty text read as 0. None when what is left is not a
// finite number. Negative numbers are read as such.
std::optional<double> readTypedNumber(const QString &text);

// An amount the program accepts: finite and not negative.
bool isValidAmount(double value);

// A typed amount: readTypedNumber of a text made of blanks, digits and separators only; none
// for a sign, an exponent or letters, and for a number that is not finite.
std::optional<double> parseAmountInput(const QString &text);

// The nearest whole number, halves upwards (1499.5 → 1500, -2.5 → -2). Not-a-number and
// infinities come back unchanged.
double roundHalfUp(double value);

// Whole francs as the store keeps them: roundHalfUp, and 0 for not-a-number, infinities and
// values beyond the 64-bit range.
qint64 roundFrancs(double value);

// An amount in a JSON body: a JSON integer when it is whole (1500, never 1500.0), the
// number as it is otherwise.
nlohmann::ordered_json francsJson(double amount);

} // namespace norvy
