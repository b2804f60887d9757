#include "TrialReport.h"

#include <QtGlobal>

#include <cstdio>

#include <sys/resource.h>

namespace norvy::test {

namespace {

// The long form's trial loops run for minutes per test function, past Qt Test's default
// limit of 5 minutes (QTEST_FUNCTION_TIMEOUT). Its own limit stays a watchdog for a hung
// test: set before the test runner starts, unless the caller chose one.
constexpr int kLongFormFunctionLimitMs = 20 * 60 * 1000;

void allowLongFormFunctions() {
    if (tortureRun() && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kLongFormFunctionLimitMs));
    }
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(allowLongFormFunctions)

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
