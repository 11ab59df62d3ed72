/*
 * The handlers store the caught signal's number in a sig_atomic_t that interruption() reads back;
 * zero means none yet.
 */
#include "interrupt.h"

#include <csignal>

namespace brixtool {

namespace {

volatile std::sig_atomic_t gSignal = 0;

void onSignal(int signal)
{
    gSignal = signal;
    std::signal(signal, SIG_DFL);
}

} // namespace

void catchInterrupts()
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

int interruption() { return gSignal; }

} // namespace brixtool
