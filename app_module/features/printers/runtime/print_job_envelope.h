#pragma once

// An order as the agent's ticket payloads (classic receipt, takeaway
// receipt, kitchen or bar ticket) and the job envelope posted to the agent.
// Amounts on tickets are whole toman, the unit the app shows.

#include "common/json/json.h"
#include "features/orders/data/orders_models.h"

#include <QString>

#include <optional>

namespace qiro::app::printers {

using Json = common::json::Json;

// Tickets carry their amounts in rial, the currency the receipt names.
struct PrintCurrency {
    // Toman times ten, rounded half away from zero.
    static qint64 convertFromToman(double toman);
};

struct TicketNames {
    std::optional<QString> branchName;
    std::optional<QString> storeName;
    std::optional<QString> venueName;
};

struct EnvelopeOptions {
    QString attemptId;
    int copies = 1;
    bool force = false;
    std::optional<QString> jobId;
    QString kind;
    QString locationId;
    Json payload = Json::object();
    std::optional<QString> printerName;
    int priority = 100;
    QString stage;
    std::optional<QString> targetPrinterId;
};

class PrintJobMapper {
public:
    PrintJobMapper() = delete;

    static Json toClassicBoxedPayload(const orders::Order &order, const TicketNames &names = {});
    static Json toTakeawayGridPayload(const orders::Order &order, const TicketNames &names = {});
    static Json toKitchenTicketPayload(const orders::Order &order, const TicketNames &names = {});

    static QString formatPaymentStatusLabel(const orders::Order &order);
    static QString formatPaymentMethodLabel(const orders::Order &order);
    static QString formatOrderSourceLabel(const QString &source);
    static QString formatFulfillmentLabel(const QString &type);

    // A new envelope; `options.payload` is copied, not changed.
    static Json wrapEnvelope(const EnvelopeOptions &options);
};

} // namespace qiro::app::printers
