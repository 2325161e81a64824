#pragma once

#include "common/async/clock_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace qiro::app {

class ApiClient;

// Whether the cloud answers. Pings "/v1/ping" at start, then every 30 s
// while available and every 10 s while not; any 2xx answer of any request
// marks it available (markOnline); two failed pings in a row mark it not.
class NetworkService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOnlinePeriod{30000};
    static constexpr std::chrono::milliseconds kOfflinePeriod{10000};
    static constexpr std::chrono::milliseconds kPingTimeout{7000};
    static constexpr std::chrono::milliseconds kRetryDelay{1500};

    NetworkService(ApiClient &client, common::Clock &clock, QObject *parent = nullptr);
    ~NetworkService() override;

    bool cloudAvailable() const { return cloudAvailable_; }
    bool isDisposed() const { return disposed_; }
    int consecutiveFailures() const { return failures_; }
    // The period of the running timer, or nothing.
    std::optional<std::chrono::milliseconds> timerPeriod() const;

    QCoro::Task<bool> checkReachability(bool retryOnFailure = true);
    void markOnline();
    void startListening();
    void stopListening();
    void dispose();

signals:
    // Each new value of cloudAvailable, only when it changes.
    void connectivityChanged(bool available);

private:
    void setAvailable(bool available);
    void restartTimer();

    ApiClient &client_;
    common::Clock &clock_;
    bool cloudAvailable_ = true;
    bool disposed_ = false;
    int failures_ = 0;
    std::unique_ptr<common::Timer> timer_;
};

} // namespace qiro::app
