/*
 * Gives the delivery modes and outcomes their text names, and reads an outcome back from its name.
 */
#include "features/printers/domain/print_result.h"

namespace qiro::app::printers {

QString printDeliveryModeName(PrintDeliveryMode mode) {
    switch (mode) {
    case PrintDeliveryMode::localLan: return QStringLiteral("localLan");
    case PrintDeliveryMode::cloudFallback: return QStringLiteral("cloudFallback");
    case PrintDeliveryMode::alreadyPrinted: break;
    }
    return QStringLiteral("alreadyPrinted");
}

QString printOutcomeName(PrintOutcome outcome) {
    switch (outcome) {
    case PrintOutcome::complete: return QStringLiteral("complete");
    case PrintOutcome::partial: return QStringLiteral("partial");
    case PrintOutcome::failed: return QStringLiteral("failed");
    case PrintOutcome::uncertain: break;
    }
    return QStringLiteral("uncertain");
}

// Compares against printOutcomeName, so both directions share one spelling. The match is exact:
// "partial" is read, "Partial" gives nullopt. An outcome missing from this list can be written but
// not read back.
std::optional<PrintOutcome> printOutcomeFromName(const QString &name) {
    for (auto outcome :
         {PrintOutcome::complete, PrintOutcome::partial, PrintOutcome::failed, PrintOutcome::uncertain}) {
        if (printOutcomeName(outcome) == name) return outcome;
    }
    return std::nullopt;
}

} // namespace qiro::app::printers
