/*
 * Carries SIGTERM and SIGINT from the signal handler to the event loop as one byte through a
 * socket pair, where a notifier reads it and runs the callback.
 */
#include "common/process/termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qiro::common {

namespace {
int signalFds[2] = {-1, -1};

// May interrupt any code, so it keeps to write(), which is async-signal-safe.
void onSignalRaised(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] auto n = ::write(signalFds[1], &byte, 1);
}
} // namespace

void watchTerminationSignals(QObject *context, std::function<void(int)> onSignal) {
    // A descriptor of 0 or more means an earlier call has set this up.
    if (signalFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0) {
        qWarning("[Signals] socketpair failed; SIGTERM will end the process abruptly");
        return;
    }
    auto *notifier = new QSocketNotifier(signalFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        char byte = 0;
        if (::read(signalFds[0], &byte, 1) == 1) onSignal(static_cast<unsigned char>(byte));
    });
    // Handlers go in last, when the sockets they write to exist.
    struct sigaction action {};
    action.sa_handler = onSignalRaised;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace qiro::common
