#include "windows_servicing/servicing_shutdown.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/process/termination_signals.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSessionManager>

#include <mutex>
#include <shared_mutex>

Q_LOGGING_CATEGORY(lcServicing, "qiro_print_agent_lib::windows_servicing")

namespace qiro::agent {

namespace {

struct WithinState {
    bool done = false;
};

QCoro::Task<void> runAndMark(std::function<QCoro::Task<void>()> task, std::shared_ptr<WithinState> state) {
    try {
        co_await task();
    } catch (const std::exception &error) {
        qCWarning(lcServicing).noquote() << QString::fromUtf8(error.what());
    }
    state->done = true;
}

} // namespace

QCoro::Task<bool> runWithin(std::function<QCoro::Task<void>()> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<WithinState>();
    common::spawn(runAndMark(std::move(task), state), QStringLiteral("bounded task"));
    // Polled: the shutdown path should not depend on being woken.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!state->done && std::chrono::steady_clock::now() < deadline)
        co_await common::systemClock().sleep(std::chrono::milliseconds(10));
    co_return state->done;
}

QCoro::Task<void> run_servicing_shutdown(std::shared_ptr<AppState> state) {
    qCInfo(lcServicing).noquote() << QStringLiteral("Servicing stop: closing job intake");
    if (state->orchestrator) {
        // Takes the gate exclusively: waits for the intakes holding it shared.
        state->orchestrator->set_servicing(true);
        state->orchestrator->halt_new_claims();
        const auto deadline = std::chrono::steady_clock::now() + state->settings.servicingDrainTimeout;
        while (state->activeJobsCount() > 0 && std::chrono::steady_clock::now() < deadline)
            co_await common::systemClock().sleep(std::chrono::milliseconds(50));
        if (state->activeJobsCount() > 0)
            qCWarning(lcServicing).noquote()
                << QStringLiteral("Servicing stop: %1 job(s) still running").arg(state->activeJobsCount());
    }
    if (state->outbox) {
        auto outbox = state->outbox;
        // Named first: GCC 12 destroys a capturing lambda temporary inside a
        // co_await expression twice, releasing `outbox` once too often.
        std::function<QCoro::Task<void>()> flush = [outbox]() { return outbox->flush_pending_events(); };
        const bool flushed = co_await runWithin(std::move(flush), state->settings.servicingFlushTimeout);
        if (!flushed)
            qCWarning(lcServicing).noquote()
                << QStringLiteral("Servicing stop: outbox flush cut short by its time limit");
    }
    state->shutdownToken.cancel();
    qCInfo(lcServicing).noquote() << QStringLiteral("Servicing stop complete");
}

QCoro::Task<void> install_update_safely(std::shared_ptr<AppState> state, std::function<QCoro::Task<void>()> install) {
    if (state->orchestrator) {
        state->orchestrator->halt_new_claims();
        // The ticket being printed finishes; none is cut in half by the swap.
        const auto deadline = std::chrono::steady_clock::now() + state->settings.servicingDrainTimeout;
        while (state->activeJobsCount() > 0 && std::chrono::steady_clock::now() < deadline)
            co_await common::systemClock().sleep(std::chrono::milliseconds(50));
    }
    if (state->outbox) {
        try {
            co_await state->outbox->flush_pending_events();
        } catch (const std::exception &error) {
            qCWarning(lcServicing).noquote()
                << QStringLiteral("Outbox flush before update failed: %1").arg(QString::fromUtf8(error.what()));
        }
    }
    co_await install();
}

namespace {

QCoro::Task<void> stopOnce(std::shared_ptr<AppState> state, std::function<void()> stopped) {
    if (state) {
        try {
            co_await run_servicing_shutdown(state);
        } catch (const std::exception &error) {
            qCWarning(lcServicing).noquote() << QString::fromUtf8(error.what());
            state->shutdownToken.cancel();
        }
    }
    stopped();
}

} // namespace

void installServicingHook(QCoreApplication *app, std::function<std::shared_ptr<AppState>()> state,
                          std::function<void()> stopped) {
    auto started = std::make_shared<bool>(false);
    auto begin = [state, stopped, started](const QString &why) {
        if (*started) return;
        *started = true;
        qCInfo(lcServicing).noquote() << QStringLiteral("%1: stopping").arg(why);
        common::spawn(stopOnce(state ? state() : nullptr, stopped), QStringLiteral("servicing stop"));
    };
    common::watchTerminationSignals(app, [begin](int signal) { begin(QStringLiteral("signal %1").arg(signal)); });
    if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                         [begin](QSessionManager &) { begin(QStringLiteral("session ending")); });
    }
}

} // namespace qiro::agent
