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

// The most a typed price may be: far above any wash, far below where a year of sums could
// lose whole francs.
constexpr qint64 kMaxPriceFrancs = 10'000'000;

// A typed price (a service, an extra, a price per vehicle type): whole francs from 0 to
// kMaxPriceFrancs, blanks allowed anywhere, an empty text read as 0. Otherwise `problem` is
// the catalogue key of the line that says why: priceNotNumber, priceNegative, priceNotWhole
// ("1500.50" is not 1 501 F CFA) or priceTooLarge.
struct PriceInput {
    std::optional<qint64> francs;
    const char *problem = nullptr;
};
PriceInput readPriceInput(const QString &text);
// The same rule for a price already read as a number (the onboarding draft keeps numbers).
const char *priceProblem(double value);

// The most a till's counted or expected cash may be: far above a day of any station's cash.
// The program and the cloud both refuse a closing beyond it.
constexpr qint64 kMaxCountedFrancs = 100'000'000;

// Cash counted in a till: whole francs from 0 to `most`, blanks allowed anywhere, read as a
// price is but with the caller's maximum, and an empty text is no amount at all. Otherwise
// `problem` is the catalogue key of the line that says why: closingCountEmpty,
// closingCountNotNumber, closingCountNegative, closingCountNotWhole or closingCountTooLarge.
PriceInput readCountedInput(const QString &text, qint64 most);

// A typed commission percentage: from 0 to 100, decimals allowed; `problem` is
// "percentInvalid" otherwise.
struct PercentInput {
    std::optional<double> percent;
    const char *problem = nullptr;
};
PercentInput readPercentInput(const QString &text);

// The nearest whole number, halves upwards (1499.5 → 1500, -2.5 → -2). Not-a-number and
// infinities come back unchanged.
double roundHalfUp(double value);

// Whole francs as the store keeps them: roundHalfUp, and 0 for not-a-number, infinities and
// values beyond the 64-bit range.
qint64 roundFrancs(double value);

// An amount in a JSON body: a JSON integer when it is whole (1500, never 1500.0), the
// number as it is otherwise.
nlohmann::ordered_json francsJson(double amount);

// A whole number in 0 … most read from JSON (an integer, or a number without fraction); none
// for anything else: text, a fraction, a negative, too large, not finite. The program and the
// reference cloud read a till closing's amounts with it.
std::optional<qint64> wholeJsonNumber(const nlohmann::ordered_json &value, qint64 most);

} // namespace norvy
