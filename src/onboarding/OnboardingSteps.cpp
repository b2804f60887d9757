/*
 * Converts between the wizard's places and sub-steps and its step numbers and addresses, and reads
 * typed or stored text into usable values. onboardingTotalSteps() and placeStep() share one layout
 * and must change together. Text that can't be read falls back to a default instead of raising an
 * error.
 */
#include "OnboardingSteps.h"

#include "Francs.h"

#include <algorithm>
#include <cmath>

namespace norvy {

int readPlaceCount(const std::optional<QString> &stored) {
    const std::optional<double> value = stored ? readTypedNumber(*stored) : std::nullopt;
    if (!value || *value < 1) {
        return 1;
    }
    return clampPlaceCount(*value);
}

int onboardingTotalSteps(double count) {
    // Three places give 2 + 12 + 1 = 15 steps.
    return 2 + 4 * clampPlaceCount(count) + 1;
}

int placeStep(int index, SubStep sub) {
    // The index counts from 1. Place 2 at Extras is 2 + 4 + 3 = 9; place 3 at Employees is 2 + 8 +
    // 4 = 14, right before the recap of a three-place setup.
    return 2 + 4 * (index - 1) + int(sub);
}

SubStep parseSubStep(const QString &value) {
    if (value == QLatin1String("services")) {
        return SubStep::Services;
    }
    if (value == QLatin1String("extras")) {
        return SubStep::Extras;
    }
    if (value == QLatin1String("employees")) {
        return SubStep::Employees;
    }
    return SubStep::Name;
}

QString subStepKey(SubStep sub) {
    switch (sub) {
    case SubStep::Services:
        return QStringLiteral("services");
    case SubStep::Extras:
        return QStringLiteral("extras");
    case SubStep::Employees:
        return QStringLiteral("employees");
    case SubStep::Name:
        break;
    }
    return QStringLiteral("name");
}

int parsePlaceIndex(const QString &value) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number == 0) {
        return 1;
    }
    // A fraction keeps its whole part; a negative position stays out of range.
    return int(std::clamp(std::trunc(number), -1.0, 1000.0));
}

QString placeStepLocation(int index, SubStep sub) {
    return QStringLiteral("/owner/onboarding/place/%1?sub=%2").arg(index).arg(subStepKey(sub));
}

double normalizePrice(const std::optional<double> &price) {
    return price && isValidAmount(*price) ? roundHalfUp(*price) : 0;
}

QString draftPriceText(const std::optional<double> &price) {
    // With the default six digits, 1500000 would come out as "1.5e+06"; fifteen digits keep it
    // plain.
    return price ? QString::number(*price, 'g', 15) : QString();
}

} // namespace norvy
