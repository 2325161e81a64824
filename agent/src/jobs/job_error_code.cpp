#include "jobs/job_error_code.h"

#include <random>

namespace qiro::agent {

std::chrono::milliseconds retry_base_delay(std::uint32_t attempt) {
    static constexpr int base[] = {5000, 5000, 15000, 30000, 60000, 120000};
    return std::chrono::milliseconds(attempt < 6 ? base[attempt] : 300000);
}

std::chrono::milliseconds retry_delay(std::uint32_t attempt) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> jitter(0, 999); // rejection sampling keeps it even
    return retry_base_delay(attempt) + std::chrono::milliseconds(jitter(rng));
}

QDateTime next_attempt_time(std::uint32_t attempt, const QDateTime &now) {
    return now.toUTC().addMSecs(retry_delay(attempt).count());
}

bool isPermanentSubmitError(const QString &text) {
    return text.contains(QLatin1String("Permanent")) || text.contains(QLatin1String("Config"));
}

bool isTransientDownloadError(const QString &text) {
    return text.contains(QLatin1String("connect")) || text.contains(QLatin1String("timeout")) ||
           text.contains(QLatin1String("HTTP"));
}

} // namespace qiro::agent
