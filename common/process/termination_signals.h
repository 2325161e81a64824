#pragma once

#include <QObject>

#include <functional>

namespace qiro::common {

// Delivers SIGINT and SIGTERM to the event loop: the handler only writes a
// byte to a socket pair, and `onSignal` runs later on the loop's thread.
// Call once per process, after the Q(Core)Application exists.
void watchTerminationSignals(QObject *context, std::function<void(int signal)> onSignal);

} // namespace qiro::common
