#pragma once

// Route stores that live in memory (print agents' pairings, printers and
// print rules) kept in the stand-in's SQLite file, so a restart on the same
// data folder finds them again.

#include "common/json/json.h"

#include <QString>

#include <functional>

namespace qiro::testkit {

class StandInCloud;
struct StandInPrinterState;

// Restores the store named `name` from the file at once (when it was saved
// before), then writes `snapshot()` back shortly after requests that changed
// it (the requests of 100 ms share one write) and once more when the cloud
// closes.
void keepStateInDatabase(StandInCloud &cloud, const QString &name, std::function<common::json::Json()> snapshot,
                         const std::function<void(const common::json::Json &)> &restore);

// Writes every kept store that changed now, for a reader of the file that
// cannot wait for the next write.
void saveKeptState(StandInCloud &cloud);

// The printer routes' state as it is kept, and back.
common::json::Json snapshotPrinterState(const StandInPrinterState &state);
void restorePrinterState(StandInPrinterState &state, const common::json::Json &saved);

} // namespace qiro::testkit
