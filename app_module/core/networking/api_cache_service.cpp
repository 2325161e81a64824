/*
 * Keeps one answer per key together with the GETs still running, so that a caller can reuse an
 * answer or join a request. entries_ holds the answers and order_ their keys, so a change to one
 * must keep the other in step. Each running GET shares a stale mark with its caller:
 * invalidateGroup and clearAll set it, and the caller must read it before calling set, which does
 * not check it.
 */
#include "core/networking/api_cache_service.h"

#include <algorithm>
#include <array>

namespace qiro::app {

std::optional<ApiResponse<>> ApiCacheService::get(const QString &key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.response;
}

void ApiCacheService::set(const QString &key, ApiResponse<> response, std::chrono::milliseconds) {
    // A repeated key keeps its place and only its answer is replaced, so order_ holds no key
    // twice.
    if (entries_.find(key) == entries_.end()) order_.push_back(key);
    entries_[key] = CacheEntry{std::move(response)};
}

std::shared_ptr<const bool> ApiCacheService::setInflight(const QString &key, Inflight future) {
    auto stale = std::make_shared<bool>(false);
    inflight_[key] = InflightRecord{future, stale};
    // Captures by value: the service may drop the record before completion.
    std::weak_ptr<int> alive = lifetime_;
    future.whenComplete([this, alive, key, future]() {
        if (alive.expired()) return;
        auto it = inflight_.find(key);
        // A newer GET may have taken the key since; comparing the futures keeps its record in the
        // map.
        if (it != inflight_.end() && it->second.future == future) inflight_.erase(it);
    });
    return stale;
}

std::optional<ApiCacheService::Inflight> ApiCacheService::getInflight(const QString &key) const {
    auto it = inflight_.find(key);
    if (it == inflight_.end()) return std::nullopt;
    return it->second.future;
}

std::optional<std::pair<ApiCacheService::Inflight, std::shared_ptr<const bool>>>
ApiCacheService::getInflightWithMark(const QString &key) const {
    auto it = inflight_.find(key);
    if (it == inflight_.end()) return std::nullopt;
    return std::make_pair(it->second.future, std::shared_ptr<const bool>(it->second.stale));
}

bool ApiCacheService::hasInflight(const QString &key) const { return inflight_.count(key) > 0; }

// Group "/api/v1/orders" also yields the prefix "/v1/orders", so the key "GET|/v1/orders?page=2"
// matches.
bool ApiCacheService::keyMatchesGroup(const QString &key, const QString &group) {
    const std::array<QString, 3> prefixes = {
        group,
        group.startsWith(QLatin1String("/api/")) ? group.mid(4) : group,
        group.startsWith(QLatin1String("/v1/")) ? QStringLiteral("/api") + group : group,
    };
    for (const QString &p : prefixes) {
        if (key.startsWith(p) || key.startsWith(QStringLiteral("GET|") + p) || key.contains(QLatin1Char('|') + p))
            return true;
    }
    return false;
}

void ApiCacheService::invalidateGroup(const QString &group) {
    // Matches are gathered first, since erasing from order_ while looping over it would invalidate
    // the loop's iterators.
    std::vector<QString> matching;
    for (const QString &key : order_) {
        if (keyMatchesGroup(key, group)) matching.push_back(key);
    }
    for (const QString &key : matching) {
        entries_.erase(key);
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    }
    for (auto it = inflight_.begin(); it != inflight_.end();) {
        if (keyMatchesGroup(it->first, group)) {
            *it->second.stale = true;
            it = inflight_.erase(it);
        } else {
            ++it;
        }
    }
}

void ApiCacheService::clearAll() {
    // Unlike invalidateGroup, this advances the generation, so a holder of the old number can tell
    // that everything was dropped.
    ++generation_;
    entries_.clear();
    order_.clear();
    for (auto &entry : inflight_)
        *entry.second.stale = true;
    inflight_.clear();
}

QStringList ApiCacheService::keys() const {
    QStringList out;
    for (const QString &key : order_)
        out << key;
    return out;
}

} // namespace qiro::app
