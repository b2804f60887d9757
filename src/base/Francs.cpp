#include "Francs.h"

#include <cmath>
#include <cstdint>

namespace norvy {

namespace {
// Whole doubles below this stay exact integers in JSON and in a 64-bit integer.
constexpr double kExactWholeLimit = 9.0e15;
// Beyond this a double no longer fits a signed 64-bit integer.
constexpr double kInt64Limit = 9.2e18;
} // namespace

std::optional<double> readTypedNumber(const QString &text) {
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) { // U+00A0 and U+202F are spaces too
            compact.append(c);
        }
    }
    if (compact.isEmpty()) {
        return 0.0;
    }
    const qsizetype comma = compact.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        compact[comma] = QLatin1Char('.');
    }
    bool ok = false;
    const double number = compact.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

bool isValidAmount(double value) {
    return std::isfinite(value) && value >= 0;
}

std::optional<double> parseAmountInput(const QString &text) {
    // Only digits and the decimal separators may be typed: a sign ("-0" included), an
    // exponent or a word is refused even where a number reader would take it.
    for (const QChar c : text) {
        if (!c.isSpace() && !c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('.')) {
            return std::nullopt;
        }
        if (c.isDigit() && c.unicode() > 0x7f) {
            return std::nullopt; // other scripts' digits are not read as numbers
        }
    }
    const std::optional<double> number = readTypedNumber(text);
    if (!number || !isValidAmount(*number)) {
        return std::nullopt;
    }
    return number;
}

namespace {

// The catalogue keys of one kind of typed amount's problems.
struct WholeFrancsKeys {
    const char *notNumber;
    const char *negative;
    const char *notWhole;
    const char *tooLarge;
};
constexpr WholeFrancsKeys kPriceKeys{"priceNotNumber", "priceNegative", "priceNotWhole",
                                     "priceTooLarge"};
constexpr WholeFrancsKeys kCountedKeys{"closingCountNotNumber", "closingCountNegative",
                                       "closingCountNotWhole", "closingCountTooLarge"};

const char *wholeFrancsProblem(double value, qint64 most, const WholeFrancsKeys &keys) {
    if (!std::isfinite(value)) {
        return keys.notNumber;
    }
    if (value < 0) {
        return keys.negative;
    }
    if (std::trunc(value) != value) {
        return keys.notWhole;
    }
    if (value > double(most)) {
        return keys.tooLarge;
    }
    return nullptr;
}

PriceInput readWholeFrancs(const QString &text, qint64 most, const WholeFrancsKeys &keys) {
    const QString trimmed = text.trimmed();
    // "-500" says what is wrong better than "not a number".
    if (trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QChar(0x2212))) {
        const std::optional<double> magnitude = parseAmountInput(trimmed.mid(1));
        if (magnitude && *magnitude > 0) {
            return {std::nullopt, keys.negative};
        }
    }
    const std::optional<double> number = parseAmountInput(text);
    if (!number) {
        return {std::nullopt, keys.notNumber};
    }
    if (const char *problem = wholeFrancsProblem(*number, most, keys)) {
        return {std::nullopt, problem};
    }
    return {qint64(*number), nullptr};
}

} // namespace

const char *priceProblem(double value) {
    return wholeFrancsProblem(value, kMaxPriceFrancs, kPriceKeys);
}

PriceInput readPriceInput(const QString &text) {
    return readWholeFrancs(text, kMaxPriceFrancs, kPriceKeys);
}

PriceInput readCountedInput(const QString &text, qint64 most) {
    if (text.trimmed().isEmpty()) {
        return {std::nullopt, "closingCountEmpty"}; // never read as 0: an empty till is typed
    }
    return readWholeFrancs(text, most, kCountedKeys);
}

PercentInput readPercentInput(const QString &text) {
    const std::optional<double> number = parseAmountInput(text);
    if (!number || *number > 100) {
        return {std::nullopt, "percentInvalid"};
    }
    return {*number, nullptr};
}

double roundHalfUp(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    // Compared on the exact fraction, not as floor(value + 0.5): that sum is itself rounded,
    // which turns 0.49999999999999994 into 1 and moves odd integers above 2^52.
    const double whole = std::floor(value);
    return value - whole >= 0.5 ? whole + 1 : whole;
}

qint64 roundFrancs(double value) {
    const double rounded = roundHalfUp(value);
    if (!std::isfinite(rounded) || rounded >= kInt64Limit || rounded <= -kInt64Limit) {
        return 0;
    }
    return static_cast<qint64>(rounded);
}

nlohmann::ordered_json francsJson(double amount) {
    if (std::isfinite(amount) && std::trunc(amount) == amount &&
        std::abs(amount) < kExactWholeLimit) {
        return nlohmann::ordered_json(static_cast<std::int64_t>(amount));
    }
    return nlohmann::ordered_json(amount);
}

std::optional<qint64> wholeJsonNumber(const nlohmann::ordered_json &value, qint64 most) {
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        return whole <= std::uint64_t(most) ? std::optional<qint64>(qint64(whole)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto whole = value.get<std::int64_t>();
        return whole >= 0 && whole <= most ? std::optional<qint64>(whole) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Compared as doubles before any conversion: NaN, infinities and huge values fail here.
        if (!std::isfinite(number) || number < 0 || number > double(most) ||
            std::trunc(number) != number) {
            return std::nullopt;
        }
        return qint64(number);
    }
    return std::nullopt;
}

} // namespace norvy
