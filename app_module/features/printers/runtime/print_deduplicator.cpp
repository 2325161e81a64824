#include "features/printers/runtime/print_deduplicator.h"

#include "common/async/clock.h"

namespace qiro::app::printers {

PrintDeduplicator::PrintDeduplicator(common::Clock *clock) : clock_(clock ? *clock : common::systemClock()) {}

QString PrintDeduplicator::buildKey(const QString &orderId, const QString &printerKey, const QString &kind,
                                    const QString &stage) {
    QString key = orderId.trimmed() + QLatin1Char('_') + printerKey.trimmed() + QLatin1Char('_') + kind.trimmed();
    if (!stage.isEmpty()) key += QLatin1Char('_') + stage;
    return key;
}

bool PrintDeduplicator::shouldSuppress(const QString &orderId, const QString &printerKey, const QString &kind,
                                       std::optional<std::chrono::milliseconds> cooldown, bool force,
                                       const QString &stage) {
    if (force) return false;
    const auto window = cooldown.value_or(kDefaultCooldown);
    // A record must outlive the longest cooldown it is checked against: a
    // fixed pruning age would drop entries a longer cooldown still guards.
    retention_ = std::max(retention_, window);
    const QString key = buildKey(orderId, printerKey, kind, stage);
    const QDateTime now = clock_.now();
    const QDateTime oldest = now.addMSecs(-retention_.count());
    for (auto it = records_.begin(); it != records_.end();)
        it = it->second < oldest ? records_.erase(it) : std::next(it);
    const auto found = records_.find(key);
    return found != records_.end() && found->second.msecsTo(now) < window.count();
}

void PrintDeduplicator::recordPrint(const QString &orderId, const QString &printerKey, const QString &kind,
                                    const QString &stage) {
    records_[buildKey(orderId, printerKey, kind, stage)] = clock_.now();
}

QCoro::Task<PrintResult> PrintDeduplicator::runGuarded(QString orderId,
                                                       std::function<QCoro::Task<PrintResult>()> action) {
    const QString id = orderId.trimmed();
    std::shared_ptr<common::SharedTask<PrintResult>> guard;
    if (auto it = inFlight_.find(id); it != inFlight_.end() && it->second->isRunning()) {
        guard = it->second;
    } else {
        guard = std::make_shared<common::SharedTask<PrintResult>>();
        inFlight_[id] = guard;
    }
    auto cleanup = [this, id, guard] {
        auto it = inFlight_.find(id);
        if (it != inFlight_.end() && it->second == guard && !guard->isRunning()) inFlight_.erase(it);
    };
    try {
        PrintResult result = co_await guard->run(std::move(action));
        cleanup();
        co_return result;
    } catch (...) {
        cleanup();
        throw;
    }
}

namespace {
const QStringList kOnline = {QStringLiteral("online_app"), QStringLiteral("online_web"), QStringLiteral("customer_app"),
                             QStringLiteral("online")};
const QStringList kPointOfSale = {QStringLiteral("pos_app"), QStringLiteral("pos_lan"), QStringLiteral("pos")};

bool anyOf(const QStringList &list, const QStringList &family) {
    for (const QString &s : family)
        if (list.contains(s)) return true;
    return false;
}
} // namespace

bool PrintRuleMatcher::matchesFulfillmentType(const QStringList &types, const QString &type) {
    if (types.isEmpty()) return true;
    if (type.isEmpty()) return false;
    return types.contains(type);
}

bool PrintRuleMatcher::matchesOrderSource(const QStringList &sources, const QString &source) {
    if (sources.isEmpty()) return true;
    if (source.isEmpty()) return false;
    if (sources.contains(source)) return true;
    if (kOnline.contains(source) && anyOf(sources, kOnline)) return true;
    if (kPointOfSale.contains(source) && anyOf(sources, kPointOfSale)) return true;
    return false;
}

bool PrintRuleMatcher::matchesRule(const PrintRoutingRuleModel &rule, const orders::Order &order) {
    return rule.isActive && matchesFulfillmentType(rule.fulfillmentTypes, order.fulfillmentType) &&
           matchesOrderSource(rule.orderSources, order.orderSource);
}

} // namespace qiro::app::printers
