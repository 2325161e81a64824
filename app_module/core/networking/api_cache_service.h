#pragma once

#include "core/errors/api_response.h"
#include "core/networking/shared_future.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {

// One cached GET answer. No age, no expiry: it lives until its group is
// dropped, the cache is cleared or a newer answer replaces it.
struct CacheEntry {
    ApiResponse<> response;
};

// How a GET may use the cache: zero means not at all; any other duration
// means "serve the cached answer and revalidate".
struct CachePolicy {
    std::chrono::milliseconds ttl{0};
    bool usesCache() const { return ttl.count() != 0; }
};

// The app's one response cache, with the GETs in flight.
class ApiCacheService {
public:
    using Inflight = SharedFuture<ApiResponse<>>;

    std::optional<ApiResponse<>> get(const QString &key) const;
    void set(const QString &key, ApiResponse<> response, std::chrono::milliseconds duration);

    // Records the key's running GET; it leaves the map when it completes, if
    // the map still holds this same request. The returned mark turns true
    // when a write drops the key's group (or the cache is cleared) while the
    // request runs: its answer predates the write and must not be stored.
    std::shared_ptr<const bool> setInflight(const QString &key, Inflight future);
    std::optional<Inflight> getInflight(const QString &key) const;
    // The running GET with its stale mark.
    std::optional<std::pair<Inflight, std::shared_ptr<const bool>>> getInflightWithMark(const QString &key) const;
    bool hasInflight(const QString &key) const;

    // Drops the cached answers of the group (by text prefix, with and without
    // "/api"), and detaches the matching GETs in flight so that later GETs
    // start afresh and the old ones store nothing.
    void invalidateGroup(const QString &group);
    // Advances the generation and empties the cache and the in-flight map.
    void clearAll();

    quint64 generation() const { return generation_; }
    QStringList keys() const;
    int size() const { return int(order_.size()); }

    static bool keyMatchesGroup(const QString &key, const QString &group);

private:
    struct InflightRecord {
        Inflight future;
        std::shared_ptr<bool> stale;
    };

    std::map<QString, CacheEntry> entries_;
    std::vector<QString> order_; // insertion order of entries_
    std::map<QString, InflightRecord> inflight_;
    quint64 generation_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace qiro::app
