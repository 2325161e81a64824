#pragma once
// The one interface every way of reaching a printer implements, and the
// records that pass through it. Failures are thrown as AgentError.

#include "domain/printer.h"
#include "receipts/receipt_block.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace qiro::agent {

// Ordered: the worker goes on only with a status below Offline.
enum class PrinterStatus { Online = 2, Offline = 3 };

struct PdfDocument {
    QString path;
};

using PrintDocument = std::variant<receipts::ReceiptDocument, PdfDocument>;

// Copies below 2 (also a negative count read as signed) print once.
inline quint32 effectiveCopies(quint32 copies) { return static_cast<qint32>(copies) < 2 ? 1u : copies; }

inline bool isPdfDocument(const PrintDocument &doc) { return std::holds_alternative<PdfDocument>(doc); }

// Whether a printer that accepts connections also takes what is sent.
enum class IntakeCheck {
    Unreachable, // no connection
    Reading,     // it answered a status query
    NoAnswer,    // connected, no answer: stalled, or it has no status channel
};

struct SubmitResult {
    QString backend;
    QString target;
    std::optional<QString> submission_id;
    QDateTime submitted_at;
    bool confirmed = false;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    virtual QString name() const = 0;
    virtual QCoro::Task<PrinterStatus> probe(const PrinterConfig &config) = 0;
    virtual QCoro::Task<SubmitResult> submit(const PrinterConfig &config, const PrintDocument &document,
                                             quint32 copies) = 0;
    // Asked while a printer that stopped taking bytes is watched; a backend
    // without a status channel can only tell whether it connects.
    virtual QCoro::Task<IntakeCheck> checkIntake(const PrinterConfig &config) {
        const PrinterStatus status = co_await probe(config);
        co_return status < PrinterStatus::Offline ? IntakeCheck::NoAnswer : IntakeCheck::Unreachable;
    }
};

} // namespace qiro::agent
