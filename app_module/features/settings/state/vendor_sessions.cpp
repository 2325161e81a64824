#include "features/settings/state/vendor_sessions.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"

namespace qiro::app::settings {

VendorSessions::VendorSessions(VendorSessionApi &api, QObject *parent) : StateBase(parent), api_(api) {}

void VendorSessions::ensureLoaded() {
    if (loaded_ || loading_) return;
    common::spawn(refresh(), QStringLiteral("[VendorSessions] load"));
}

QCoro::Task<void> VendorSessions::refresh() {
    const int generation = ++generation_;
    loading_ = true;
    error_ = nullptr;
    emit changed();
    try {
        QList<VendorSession> fresh = co_await api_.getSessions();
        if (generation != generation_) co_return;
        sessions_ = std::move(fresh);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (generation != generation_) co_return;
        error_ = std::current_exception();
    }
    loading_ = false;
    loaded_ = true;
    emit changed();
}

void VendorSessions::replace(QList<VendorSession> next) {
    sessions_ = std::move(next);
    ++version_;
    emit changed();
}

QCoro::Task<void> VendorSessions::revokeSession(QString id) {
    const QList<VendorSession> before = sessions_;
    QList<VendorSession> next;
    for (const auto &s : sessions_)
        if (s.id != id) next << s;
    replace(std::move(next));
    try {
        co_await api_.revokeSession(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        replace(before);
        throw;
    }
}

QCoro::Task<void> VendorSessions::revokeOtherSessions() {
    const QList<VendorSession> before = sessions_;
    QList<VendorSession> next;
    for (const auto &s : sessions_)
        if (s.isCurrent) next << s;
    replace(std::move(next));
    try {
        co_await api_.revokeOtherSessions();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        replace(before);
        throw;
    }
}

} // namespace qiro::app::settings
