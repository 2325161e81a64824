/*
 * Settles the shared outcome of a presentation and builds the ready-made sheet and dialog tasks.
 * Copies of a completer point to one core, so the queue can settle its copy while several
 * coroutines await theirs through future(). Settling resumes the waiters synchronously, inside the
 * call. The tasks built here only hold a callback; the modal host is looked up and the widget
 * built when the queue runs it.
 */
#include "core/ui_presentation/presentation_task.h"

#include "common/async/abandoned.h"

#include <QWidget>

#include "core/ui_presentation/modal_host.h"

namespace qiro::app {

// Only the order of the weights matters to the queue, which compares them and keeps equal ones in
// arrival order.
int priorityWeight(UiPresentationPriority priority) {
    switch (priority) {
    case UiPresentationPriority::low: return 0;
    case UiPresentationPriority::normal: return 10;
    case UiPresentationPriority::high: return 20;
    case UiPresentationPriority::urgent: return 30;
    }
    // Reached only by a value outside the enumerators, which is then treated as normal.
    return 10;
}

QString priorityName(UiPresentationPriority priority) {
    switch (priority) {
    case UiPresentationPriority::low: return QStringLiteral("low");
    case UiPresentationPriority::normal: return QStringLiteral("normal");
    case UiPresentationPriority::high: return QStringLiteral("high");
    case UiPresentationPriority::urgent: return QStringLiteral("urgent");
    }
    return QStringLiteral("normal");
}

QString priorityText(UiPresentationPriority priority) {
    return QStringLiteral("UiPresentationPriority.") + priorityName(priority);
}

// The first outcome wins; a later complete or completeError is ignored.
void PresentationCompleter::complete(QVariant value) {
    if (core_->done) return;
    core_->value = std::move(value);
    finish();
}

void PresentationCompleter::completeError(std::exception_ptr error) {
    if (core_->done) return;
    core_->error = std::move(error);
    finish();
}

// Leaves done unset and marks the core abandoned instead, which is what future() checks. An
// outcome already delivered is kept.
void PresentationCompleter::abandon() {
    if (core_->done) return;
    core_->abandoned = true;
    auto waiters = std::move(core_->waiters);
    core_->waiters.clear();
    for (auto h : waiters)
        h.resume();
}

void PresentationCompleter::finish() {
    // Set before anyone is resumed, so a coroutine that awaits again from a resumed one gets the
    // result at once.
    core_->done = true;
    // The list is detached first because a resumed coroutine may await this core again or release
    // the completer during the loop.
    auto waiters = std::move(core_->waiters);
    core_->waiters.clear();
    for (auto h : waiters)
        h.resume();
}

QCoro::Task<QVariant> PresentationCompleter::future() const {
    // Keeps the core alive for the raw pointer in the awaiter, even if the completer itself is
    // destroyed during the wait.
    const std::shared_ptr<Core> core = core_;
    // done stays false after abandon(), so without this check a late awaiter would suspend with
    // nobody left to resume it.
    if (!core->abandoned) {
        Awaiter awaiter{core.get()};
        co_await awaiter;
    }
    if (core->abandoned) throw common::WaitAbandoned{};
    if (core->error) std::rethrow_exception(core->error);
    // A copy: the promise moves from an lvalue, and every waiter reads the same value.
    co_return QVariant(core->value);
}

UiPresentationTask UiPresentationTask::bottomSheet(std::function<QWidget *()> builder, QString description, QString id,
                                                   UiPresentationPriority priority,
                                                   std::optional<QString> targetRoute) {
    UiPresentationTask task;
    task.id = std::move(id);
    task.priority = priority;
    task.targetRoute = std::move(targetRoute);
    task.description = std::move(description);
    task.show = [builder = std::move(builder)](QWidget *context) -> QCoro::Task<QVariant> {
        ModalHost *host = ModalHost::of(context);
        // The queue catches this and passes it to everyone awaiting the task. Checking before
        // builder() means that no widget is created without a host to take it.
        if (!host) throw std::runtime_error("no modal host for the presentation context");
        ModalOptions options;
        options.name = QStringLiteral("sheet");
        co_return co_await host->showSheet(builder(), options);
    };
    return task;
}

UiPresentationTask UiPresentationTask::dialog(std::function<QWidget *()> builder) {
    UiPresentationTask task;
    // The id is fixed, so a second dialog enqueued while one waits or shows shares that one's
    // result, and its own builder is not called.
    task.id = QStringLiteral("dev_sim_urgent_alert");
    task.priority = UiPresentationPriority::urgent;
    task.description = QStringLiteral("دیالوگ اضطراری سیستم");
    task.show = [builder = std::move(builder)](QWidget *context) -> QCoro::Task<QVariant> {
        ModalHost *host = ModalHost::of(context);
        if (!host) throw std::runtime_error("no modal host for the presentation context");
        ModalOptions options;
        options.name = QStringLiteral("dialog");
        co_return co_await host->showDialog(builder(), options);
    };
    return task;
}

} // namespace qiro::app
