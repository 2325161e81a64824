#pragma once

// The foods list's wait for the AI service to sort new foods into
// categories: while a loaded list holds a food still being sorted, the list
// is read again 2500 ms later, for at most twelve checks in a row.

#include "common/async/clock_fwd.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace qiro::app {

class AiCategorisationPoll : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{2500};
    static constexpr int kCap = 12;

    AiCategorisationPoll(common::Clock &clock, std::function<void()> tick, QObject *parent = nullptr);
    ~AiCategorisationPoll() override;

    // After a list arrived: waits for the next read while a food is still
    // being sorted and fewer than kCap checks started one; otherwise idle.
    // A list without such a food starts the count again.
    void check(bool anyProcessing);
    // A forced refresh: the count starts again and nothing waits.
    void reset();

    int checks() const { return checks_; }
    bool isWaiting() const;

private:
    void cancel();
    common::Clock &clock_;
    std::function<void()> tick_;
    std::unique_ptr<common::Timer> timer_;
    int checks_ = 0;
};

} // namespace qiro::app
