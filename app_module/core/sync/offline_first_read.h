#pragma once

// The read that asks the cloud first, copies its answer here, and, when the
// cloud fails, answers from the local copy with `isOffline` set. The
// counterpart of OfflineFirstWrite, built the same way: a named value whose
// `run()` is awaited, so no lambda is turned into a std::function inside the
// co_await (GCC 12):
//
//     OfflineFirstRead<std::vector<Menu>> read{
//         .cloud = [&] { return api_.getMenus(page); },
//         .keep = [&](const auto &answer) { cacheMenusLocally(answer.data); },
//         .local = [&] { return offlineList(localMenus()); },
//     };
//     co_return co_await read.run();

#include "common/async/abandoned.h"
#include "core/errors/api_response.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace qiro::app {

template <class T>
struct OfflineFirstRead {
    using Answer = ApiResponse<T>;

    std::function<QCoro::Task<Answer>()> cloud;
    // The cloud's answer copied here. None: nothing is copied.
    std::function<void(const Answer &)> keep;
    // The answer from the local copy. None, or no answer: the cloud's failure reaches the caller.
    std::function<std::optional<Answer>()> local;
    // Which failures of the cloud let the local copy answer. None: every one.
    std::function<bool(const std::exception_ptr &)> fallsBackOn;

    QCoro::Task<Answer> run() const {
        std::exception_ptr failure;
        try {
            auto answer = co_await cloud();
            if (keep) keep(answer);
            co_return answer;
        } catch (const common::WaitAbandoned &) {
            throw; // shutting down: no fallback against a departed owner
        } catch (...) {
            failure = std::current_exception();
        }
        if (fallsBackOn && !fallsBackOn(failure)) std::rethrow_exception(failure);
        if (local)
            if (std::optional<Answer> answer = local()) co_return std::move(*answer);
        std::rethrow_exception(failure);
    }
};

} // namespace qiro::app
