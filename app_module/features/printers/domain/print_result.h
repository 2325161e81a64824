#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app::printers {

enum class PrintDeliveryMode { localLan, cloudFallback, alreadyPrinted };
enum class PrintOutcome { complete, partial, failed, uncertain };

// Spelled as the usage events and the hub's print replies carry them.
QString printDeliveryModeName(PrintDeliveryMode mode);
QString printOutcomeName(PrintOutcome outcome);
std::optional<PrintOutcome> printOutcomeFromName(const QString &name);

// What one print request achieved.
struct PrintResult {
    bool success = false;
    PrintDeliveryMode deliveryMode = PrintDeliveryMode::alreadyPrinted;
    PrintOutcome outcome = PrintOutcome::failed;
    std::optional<QString> message;
    QStringList jobIds;
    std::optional<QString> error;
    QStringList acceptedDestinations;
    QStringList failedDestinations;
    QStringList suppressedDestinations;
    bool isUncertain = false;

    bool isPartial() const { return outcome == PrintOutcome::partial; }
};

} // namespace qiro::app::printers
