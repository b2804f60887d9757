#include "TrialReport.h"

#include <QtGlobal>

#include <cstdio>

#include <sys/resource.h>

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

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace norvy::test
