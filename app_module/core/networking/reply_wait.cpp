#include "core/networking/reply_wait.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <coroutine>
#include <memory>
#include <vector>

namespace qiro::app {

namespace {

bool reached(QNetworkReply *reply, ReplyStage stage) {
    if (reply->isFinished()) return true;
    switch (stage) {
    case ReplyStage::Head: return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    case ReplyStage::Data: return reply->bytesAvailable() > 0;
    case ReplyStage::Finished: return false;
    }
    return false;
}

// Resumes the coroutine on the first of the reply's signals or the timer.
struct Race {
    std::vector<QMetaObject::Connection> connections;
    common::Timer *timer = nullptr;
    QMetaObject::Connection onDestroyed; // kept until the coroutine runs again
    bool timedOut = false;
    bool abandoned = false;
    bool resumed = false; // the race is decided
    bool handled = false; // the coroutine was resumed

    // Inside the timer's own signal the timer is deleted later; otherwise at
    // once, since the event loop may not run again.
    void finish(bool deleteTimerNow = false) {
        for (auto &c : connections)
            QObject::disconnect(c);
        connections.clear();
        if (timer) {
            timer->stop();
            if (deleteTimerNow)
                delete timer;
            else
                timer->deleteLater();
            timer = nullptr;
        }
    }
};

struct ReplyAwaiter {
    QNetworkReply *reply;
    ReplyStage stage;
    common::Clock &clock;
    std::optional<std::chrono::milliseconds> timeout;
    std::shared_ptr<Race> race = std::make_shared<Race>();

    bool await_ready() const { return reached(reply, stage); }

    void await_suspend(std::coroutine_handle<> handle) {
        std::shared_ptr<Race> state = race;
        QNetworkReply *r = reply;
        ReplyStage s = stage;
        auto resumeIf = [state, handle, r, s](bool byTimer) {
            if (state->resumed) return;
            if (!byTimer && !reached(r, s)) return;
            state->resumed = true;
            state->timedOut = byTimer;
            state->finish();
            // Resumed from the event loop, never inside the reply's own signal:
            // the coroutine may start the next request on the same connection.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, handle] {
                    if (state->handled) return;
                    state->handled = true;
                    QObject::disconnect(state->onDestroyed);
                    handle.resume();
                },
                Qt::QueuedConnection);
        };
        state->connections.push_back(
            QObject::connect(reply, &QNetworkReply::finished, reply, [resumeIf] { resumeIf(false); }));
        if (stage != ReplyStage::Finished) {
            state->connections.push_back(
                QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [resumeIf] { resumeIf(false); }));
            state->connections.push_back(
                QObject::connect(reply, &QNetworkReply::readyRead, reply, [resumeIf] { resumeIf(false); }));
        }
        // A reply deleted while awaited (its network access destroyed with
        // the app's services) never signals again, and a resume already queued
        // may run only after its owners are gone (or never): end the wait at
        // once, since no event loop may run after this.
        state->onDestroyed = QObject::connect(reply, &QObject::destroyed, [state, handle] {
            if (state->handled) return;
            state->handled = true;
            // Gone before the coroutine ran again, even with its answer in: the
            // caller must not read it, so the wait ends abandoned either way.
            state->abandoned = true;
            if (!state->resumed) {
                state->resumed = true;
                state->finish(true);
            }
            handle.resume();
        });
        if (timeout) {
            state->timer = clock.createTimer().release();
            state->connections.push_back(
                QObject::connect(state->timer, &common::Timer::timeout, reply, [resumeIf] { resumeIf(true); }));
            state->timer->start(*timeout, true);
        }
    }

    bool await_resume() const {
        if (race->abandoned) throw common::WaitAbandoned{};
        return !race->timedOut;
    }
};

} // namespace

QCoro::Task<bool> waitForReply(QNetworkReply *reply, ReplyStage stage, common::Clock &clock,
                               std::optional<std::chrono::milliseconds> timeout) {
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    ReplyAwaiter awaiter{reply, stage, clock, timeout};
    const bool reachedInTime = co_await awaiter;
    co_return reachedInTime;
}

} // namespace qiro::app
