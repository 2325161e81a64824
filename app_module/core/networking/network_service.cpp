#include "core/networking/network_service.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"

#include <QLoggingCategory>
#include <QPointer>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroNetworkLog, "qiro.app.network")

NetworkService::NetworkService(ApiClient &client, common::Clock &clock, QObject *parent)
    : QObject(parent), client_(client), clock_(clock) {}

NetworkService::~NetworkService() { disposed_ = true; }

std::optional<std::chrono::milliseconds> NetworkService::timerPeriod() const {
    if (!timer_ || !timer_->isActive()) return std::nullopt;
    return timer_->interval();
}

QCoro::Task<bool> NetworkService::checkReachability(bool retryOnFailure) {
    if (disposed_) co_return false;
    QPointer<NetworkService> self(this);
    QString failure;
    try {
        co_await client_.get(QStringLiteral("/v1/ping"), Json::object(), false, kPingTimeout);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self || disposed_) co_return false;
    if (failure.isNull()) {
        markOnline();
        co_return true;
    }
    if (retryOnFailure && cloudAvailable_ && failures_ == 0) {
        failures_ = 1;
        qCDebug(qiroNetworkLog).noquote() << QStringLiteral("[NetworkService] First ping failed (") + failure +
                                                 QStringLiteral("). Retrying in 1.5s before setting offline...");
        co_await clock_.sleep(kRetryDelay);
        if (!self || disposed_) co_return false;
        co_return co_await checkReachability(false);
    }
    ++failures_;
    qCDebug(qiroNetworkLog).noquote() << QStringLiteral(
                                             "[NetworkService] Ping failed (Backend unreachable, failures=") +
                                             QString::number(failures_) + QStringLiteral("): ") + failure;
    if (failures_ > 1 || !cloudAvailable_) setAvailable(false);
    co_return false;
}

void NetworkService::markOnline() {
    if (disposed_) return;
    failures_ = 0;
    setAvailable(true);
}

void NetworkService::setAvailable(bool available) {
    if (disposed_ || available == cloudAvailable_) return;
    cloudAvailable_ = available;
    emit connectivityChanged(available);
    restartTimer();
}

void NetworkService::restartTimer() {
    if (timer_) timer_->stop();
    if (disposed_) return;
    if (!timer_) {
        timer_ = clock_.createTimer();
        connect(timer_.get(), &common::Timer::timeout, this, [this] {
            if (disposed_) return;
            common::spawn([this]() -> QCoro::Task<void> { co_await checkReachability(true); },
                          QStringLiteral("NetworkService.tick"));
        });
    }
    timer_->start(cloudAvailable_ ? kOnlinePeriod : kOfflinePeriod);
}

void NetworkService::startListening() {
    if (disposed_) return;
    common::spawn([this]() -> QCoro::Task<void> { co_await checkReachability(true); },
                  QStringLiteral("NetworkService.start"));
    restartTimer();
}

void NetworkService::stopListening() {
    if (timer_) timer_->stop();
}

void NetworkService::dispose() {
    disposed_ = true;
    stopListening();
}

} // namespace qiro::app
