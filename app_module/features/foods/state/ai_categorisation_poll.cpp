#include "features/foods/state/ai_categorisation_poll.h"

#include "common/async/clock.h"

namespace qiro::app {

AiCategorisationPoll::AiCategorisationPoll(common::Clock &clock, std::function<void()> tick, QObject *parent)
    : QObject(parent), clock_(clock), tick_(std::move(tick)) {}

AiCategorisationPoll::~AiCategorisationPoll() = default;

bool AiCategorisationPoll::isWaiting() const { return timer_ && timer_->isActive(); }

void AiCategorisationPoll::cancel() {
    if (!timer_) return;
    timer_->stop();
    // The timer may be the one whose timeout is running now.
    timer_.release()->deleteLater();
}

void AiCategorisationPoll::check(bool anyProcessing) {
    cancel();
    if (!anyProcessing) {
        checks_ = 0;
        return;
    }
    if (checks_ >= kCap) return; // stopped until a list without such a food, or a reset
    ++checks_;
    timer_ = clock_.createTimer();
    connect(timer_.get(), &common::Timer::timeout, this, [this] {
        if (tick_) tick_();
    });
    timer_->start(kInterval, true);
}

void AiCategorisationPoll::reset() {
    cancel();
    checks_ = 0;
}

} // namespace qiro::app
