#pragma once

#include <QList>

#include <stdexcept>

#include "core/analytics/usage_sender.h"
#include "tests/state/deferred.h"

namespace qiro::app::test {

// Records every batch; each send waits until the test answers it, or answers
// at once when autoAnswer is set.
class FakeUsageSender : public UsageSender {
public:
    std::optional<QString> token;
    QString account;
    bool throwOnToken = false;
    bool autoAnswer = true;
    bool failSends = false;
    QList<common::json::Json> bodies;
    std::vector<std::shared_ptr<Deferred<bool>>> pending;

    std::optional<QString> accessToken() override {
        if (throwOnToken) throw std::runtime_error("secure storage locked");
        return token;
    }
    QString accountKey() override { return account; }
    QCoro::Task<void> sendInteractions(common::json::Json body) override {
        bodies.append(body);
        if (autoAnswer) {
            if (failSends) throw std::runtime_error("503");
            co_return;
        }
        // Owned by the sender, not by this frame (see Deferred).
        Deferred<bool> *answer = pending.emplace_back(std::make_shared<Deferred<bool>>()).get();
        const bool ok = co_await answer->wait();
        if (!ok) throw std::runtime_error("503");
    }

    void signIn(const QString &who) {
        token = QStringLiteral("token-") + who;
        account = who;
    }
    void signOut() {
        token.reset();
        account.clear();
    }
};

} // namespace qiro::app::test
