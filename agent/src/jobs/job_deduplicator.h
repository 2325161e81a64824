#pragma once
// A short memory of completed prints: the same print of the same order asked
// for again by another delivery within 10 s is refused.

#include "common/async/clock.h"
#include "common/json/json.h"

#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qiro::agent {

struct DuplicateSuppression {
    std::chrono::nanoseconds elapsed{0};
    std::chrono::nanoseconds remaining{0};
    float remaining_secs = 0;
    // "Duplicate print suppressed by security policy (cooldown active: 6.8s remaining)"
    QString text() const;
};

class JobDeduplicator {
public:
    // `clock` (monotonic time) must outlive the deduplicator; null: the system clock.
    explicit JobDeduplicator(common::Clock *clock = nullptr);

    static constexpr std::chrono::seconds kCooldown{10};
    static constexpr std::chrono::seconds kRetention{60};

    static QString build_key(const QString &kind, const QString &target, const common::json::Json &payload);
    // The bytes the key digests (exposed for tests).
    static std::string key_material(const QString &kind, const QString &target, const common::json::Json &payload);
    static std::optional<std::string> extract_order_reference(const common::json::Json &payload);
    static bool is_exempt(const QString &kind, const QString &requestId, bool force);

    std::optional<DuplicateSuppression> check(const QString &kind, const QString &requestId, const QString &target,
                                              const common::json::Json &payload, bool force);
    void record(const QString &kind, const QString &requestId, const QString &target,
                const common::json::Json &payload);
    void forget(const QString &kind, const QString &target, const common::json::Json &payload);

    std::size_t size() const;

private:
    struct Entry {
        QString request_id;
        std::chrono::steady_clock::time_point recorded_at;
    };
    common::Clock *m_clock;
    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    // Keys in the order they were recorded, so the expired ones are found
    // at the front instead of by a pass over every entry on each check.
    std::deque<std::pair<std::chrono::steady_clock::time_point, QString>> m_recorded;
};

} // namespace qiro::agent
