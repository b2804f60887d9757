#include "TrialReport.h"

#include <QtGlobal>

#include <cstdio>

namespace norvy::test {

bool tortureRun() {
    return qEnvironmentVariableIntValue("NORVY_TORTURE") == 1;
}

int trialCount(int shortForm, int longForm) {
    return tortureRun() ? longForm : shortForm;
}

void printTally(const TrialTally &t) {
    // One line, '|'-separated, that scripts/torture picks out of the test's output.
    std::printf("TRIALS|%s|%d|%d|%d|%d|%d|%d|%s\n", qPrintable(t.scenario), t.trials, t.faults,
                t.losses, t.duplicates, t.corruptions, t.unauthorised, qPrintable(t.figures));
    std::fflush(stdout);
}

} // namespace norvy::test
