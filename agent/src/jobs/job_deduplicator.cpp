#include "jobs/job_deduplicator.h"

#include "common/json/lenient.h"

#include <QCryptographicHash>

#include <cstdint>

namespace qiro::agent {

using common::json::Json;
namespace lenient = common::json::lenient;

namespace {

std::optional<std::string> trimmedString(const Json &v) {
    if (!v.is_string()) return std::nullopt;
    const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t.toStdString();
}

// order_number / ticket_number rule: an integer of at least 1 or a non-blank string.
std::optional<std::string> orderNumber(const Json *v) {
    if (!v) return std::nullopt;
    if (auto i = lenient::integerValue<std::int64_t>(*v); i && *i >= 1) return "order_num:" + std::to_string(*i);
    if (auto s = trimmedString(*v)) return "order_num:" + *s;
    return std::nullopt;
}

} // namespace

QString DuplicateSuppression::text() const {
    return QStringLiteral("Duplicate print suppressed by security policy (cooldown active: %1s remaining)")
        .arg(static_cast<double>(remaining_secs), 0, 'f', 1);
}

JobDeduplicator::JobDeduplicator(common::Clock *clock) : m_clock(clock ? clock : &common::systemClock()) {}

std::optional<std::string> JobDeduplicator::extract_order_reference(const Json &payload) {
    if (!payload.is_object()) return std::nullopt;
    const Json *id = common::json::findMember(payload, "order_id");
    if (!id) id = common::json::findMember(payload, "orderId");
    if (id) {
        if (auto i = lenient::integerValue<std::int64_t>(*id)) return std::to_string(*i);
        if (auto s = trimmedString(*id)) return s;
    }
    const Json *order = common::json::findMember(payload, "order");
    if (!order) order = common::json::findMember(payload, "data");
    if (order && order->is_object()) {
        if (const Json *oid = common::json::findMember(*order, "id"))
            if (auto s = trimmedString(*oid)) return s;
        if (auto n = orderNumber(common::json::findMember(*order, "order_number"))) return n;
    }
    if (auto n = orderNumber(common::json::findMember(payload, "order_number"))) return n;
    if (auto n = orderNumber(common::json::findMember(payload, "ticket_number"))) return n;
    return std::nullopt;
}

std::string JobDeduplicator::key_material(const QString &kind, const QString &target, const Json &payload) {
    std::string bytes = kind.toStdString() + "::" + target.toStdString() + "::";
    if (auto ref = extract_order_reference(payload)) {
        bytes += "order:" + *ref;
        const Json *stage = common::json::findMember(payload, "print_stage");
        if (!stage) stage = common::json::findMember(payload, "stage");
        if (stage && stage->is_string()) bytes += "::stage:" + stage->get<std::string>();
    } else {
        bytes += common::json::dumpSorted(payload);
    }
    return bytes;
}

QString JobDeduplicator::build_key(const QString &kind, const QString &target, const Json &payload) {
    const std::string bytes = key_material(kind, target, payload);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
}

bool JobDeduplicator::is_exempt(const QString &kind, const QString &requestId, bool force) {
    if (force) return true;
    if (kind.toLower().startsWith(QLatin1String("test_"))) return true;
    const QString r = requestId.toLower();
    return r.startsWith(QLatin1String("test-")) || r.startsWith(QLatin1String("test_"));
}

std::optional<DuplicateSuppression> JobDeduplicator::check(const QString &kind, const QString &requestId,
                                                           const QString &target, const Json &payload, bool force) {
    if (is_exempt(kind, requestId, force)) return std::nullopt;
    const QString key = build_key(kind, target, payload);
    const auto now = m_clock->steadyNow();
    std::lock_guard lock(m_mutex);
    auto age = [now](const Entry &e) {
        return now > e.recorded_at ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - e.recorded_at)
                                   : std::chrono::nanoseconds(0);
    };
    while (!m_recorded.empty()) {
        const auto &[at, oldest] = m_recorded.front();
        if (age(Entry{QString(), at}) < kRetention) break;
        // A key recorded again since is kept by its later record.
        if (auto found = m_entries.find(oldest); found != m_entries.end() && found->second.recorded_at == at)
            m_entries.erase(found);
        m_recorded.pop_front();
    }
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.request_id == requestId) return std::nullopt;
    const auto elapsed = age(it->second);
    if (elapsed >= kCooldown) return std::nullopt;
    DuplicateSuppression s;
    s.elapsed = elapsed;
    s.remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(kCooldown) - elapsed;
    s.remaining_secs = static_cast<float>(s.remaining.count() / 1000000000) +
                       static_cast<float>(s.remaining.count() % 1000000000) / 1e9f;
    return s;
}

void JobDeduplicator::record(const QString &kind, const QString &requestId, const QString &target,
                             const Json &payload) {
    if (is_exempt(kind, requestId, false)) return;
    const QString key = build_key(kind, target, payload);
    const auto now = m_clock->steadyNow();
    std::lock_guard lock(m_mutex);
    m_entries[key] = Entry{requestId, now};
    m_recorded.emplace_back(now, key);
}

void JobDeduplicator::forget(const QString &kind, const QString &target, const Json &payload) {
    const QString key = build_key(kind, target, payload);
    std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

std::size_t JobDeduplicator::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace qiro::agent
