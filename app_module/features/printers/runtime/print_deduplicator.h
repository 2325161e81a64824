#pragma once

// Keeps one print of an order from running twice at once (the in-flight
// guard) and one ticket from being sent twice within its cooldown; tells
// whether a routing rule applies to an order.

#include "common/async/shared_task.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/printers/domain/print_result.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app::printers {

class PrintDeduplicator {
public:
    static constexpr std::chrono::milliseconds kDefaultCooldown{10000};
    // Records are kept at least this long, and longer while a check may still
    // ask about them with a longer cooldown.
    static constexpr std::chrono::milliseconds kMinimumRetention{120000};

    explicit PrintDeduplicator(common::Clock *clock = nullptr);

    static QString buildKey(const QString &orderId, const QString &printerKey, const QString &kind,
                            const QString &stage = {});

    bool shouldSuppress(const QString &orderId, const QString &printerKey, const QString &kind,
                        std::optional<std::chrono::milliseconds> cooldown = std::nullopt, bool force = false,
                        const QString &stage = {});
    void recordPrint(const QString &orderId, const QString &printerKey, const QString &kind, const QString &stage = {});

    // Runs `action` unless a print of the same (trimmed) order id is in
    // flight; then that print's result, or failure, is the answer.
    QCoro::Task<PrintResult> runGuarded(QString orderId, std::function<QCoro::Task<PrintResult>()> action);

    std::size_t recordCount() const { return records_.size(); }

private:
    common::Clock &clock_;
    std::map<QString, QDateTime> records_;
    std::chrono::milliseconds retention_ = kMinimumRetention;
    std::map<QString, std::shared_ptr<common::SharedTask<PrintResult>>> inFlight_;
};

class PrintRuleMatcher {
public:
    PrintRuleMatcher() = delete;
    static bool matchesRule(const PrintRoutingRuleModel &rule, const orders::Order &order);
    static bool matchesFulfillmentType(const QStringList &types, const QString &type);
    static bool matchesOrderSource(const QStringList &sources, const QString &source);
};

} // namespace qiro::app::printers
