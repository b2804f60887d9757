#pragma once

#include <QString>

#include <utility>

namespace norvy::test {

// True under scripts/torture (NORVY_TORTURE=1): the long form of every trial loop.
bool tortureRun();

// shortForm trials in the test run, longForm under scripts/torture.
int trialCount(int shortForm, int longForm);

// What one scenario's trials found. Printed as one line that scripts/torture gathers into
// its table; anything above zero in the last four columns is a fault of the program.
struct TrialTally {
    TrialTally() = default;
    explicit TrialTally(QString name)
        : scenario(std::move(name)) {}

    QString scenario;
    int trials = 0;
    int faults = 0; // faults injected (kills, dropped answers, hostile bodies…)
    int losses = 0;
    int duplicates = 0;
    int corruptions = 0;
    int unauthorised = 0;
    QString figures; // measurements worth reading (peak RSS, longest stall…)

    bool clean() const {
        return losses == 0 && duplicates == 0 && corruptions == 0 && unauthorised == 0;
    }
};

void printTally(const TrialTally &tally);

// The process's peak resident memory so far, in KiB.
long peakRssKb();

} // namespace norvy::test
