#pragma once

#include "OnboardingDraft.h"

#include <QString>

#include <optional>

// The setup wizard's numbering, and the readings of its inputs and stored count.
namespace norvy {

enum class SubStep { Name = 1, Services = 2, Extras = 3, Employees = 4 };

// The stored onboarding_place_count: its value when a finite number of at least 1, capped
// at 20; 1 otherwise.
int readPlaceCount(const std::optional<QString> &stored);
// Company, count, four sub-steps per place, recap.
int onboardingTotalSteps(double count);
int placeStep(int index, SubStep sub);
// The wizard's query value; anything unknown reads as the name sub-step.
SubStep parseSubStep(const QString &value);
QString subStepKey(SubStep sub);
// The wizard's route parameter: a position from 1; not a number, or 0, counts as 1.
int parsePlaceIndex(const QString &value);
// The wizard's address for one place and sub-step.
QString placeStepLocation(int index, SubStep sub);
// A price as sent when provisioning: whole francs, 0 for empty, negative or not finite.
double normalizePrice(const std::optional<double> &price);
// A draft price as typed: plain digits, no grouping; empty when the input was empty.
QString draftPriceText(const std::optional<double> &price);

} // namespace norvy
