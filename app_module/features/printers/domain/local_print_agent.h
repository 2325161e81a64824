#pragma once

// This computer's own print agent, the one the app starts with itself: what
// the printers page may ask of it.

#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace qiro::app::printers {

// What the agent answered when asked for the pairing code it shows.
struct LocalAgentPairingCode {
    bool answered = false; // false: no agent of this user answered
    bool paired = false;   // it is paired already
    QString code;          // empty without a session
};

struct LocalPrintAgent {
    // Brings its window forward; false when it could not be reached or started.
    std::function<bool()> showWindow;
    // Asks it to open a pairing session and tell its code.
    std::function<QCoro::Task<LocalAgentPairingCode>()> pairingCode;
};

// Sends a test ticket to one printer of a paired agent; throws with a
// message for the user when the agent cannot be reached or refuses it.
using TestPrintSender = std::function<QCoro::Task<void>(PrintAgentDeviceModel device, AgentPrinterInfo printer)>;

} // namespace qiro::app::printers
