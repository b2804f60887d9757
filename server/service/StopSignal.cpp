/*
 * Carries SIGTERM and SIGINT from the handler to the event loop: onSignal writes to a pipe, whose
 * read end wakes a notifier that emits stopRequested.
 */
#include "StopSignal.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace norvy::server {

namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

} // namespace

StopSignal::StopSignal() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The read end is non-blocking, so the loop ends once the pipe is empty; signals that
        // piled up before it yield one stopRequested.
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        emit stopRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

StopSignal::~StopSignal() {
    // Default handling comes back before the pipe closes, so no later signal writes to a closed
    // descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    m_notifier.reset();
    for (int &end : pipeEnds) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

} // namespace norvy::server
