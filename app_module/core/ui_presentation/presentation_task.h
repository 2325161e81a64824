#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qiro::app {

enum class UiPresentationPriority { low, normal, high, urgent };

int priorityWeight(UiPresentationPriority priority);   // rises from low to urgent
QString priorityName(UiPresentationPriority priority); // "low", "normal", ...
QString priorityText(UiPresentationPriority priority); // "UiPresentationPriority.low"

// The one-shot outcome of a presentation: its result, null when skipped or
// dropped, or the error of its show callback. Shared by everyone who awaits it.
class PresentationCompleter {
public:
    PresentationCompleter() : core_(std::make_shared<Core>()) {}

    bool isCompleted() const { return core_->done; }
    void complete(QVariant value);
    void completeError(std::exception_ptr error);
    // The presentation can never complete (its queue went away): whoever
    // awaits it resumes with WaitAbandoned and unwinds.
    void abandon();
    QCoro::Task<QVariant> future() const;

private:
    struct Core {
        bool done = false;
        bool abandoned = false;
        QVariant value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        Core *core;
        bool await_ready() const noexcept { return core->done; }
        void await_suspend(std::coroutine_handle<> h) { core->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    void finish();
    std::shared_ptr<Core> core_;
};

// A sheet, dialog or tutorial that the app opens on its own initiative.
struct UiPresentationTask {
    using Show = std::function<QCoro::Task<QVariant>(QWidget *context)>;

    QString id;
    UiPresentationPriority priority = UiPresentationPriority::normal;
    std::optional<QString> targetRoute;
    std::optional<QString> description;
    Show show;
    PresentationCompleter completer;

    // A sheet built by `builder`, shown by the modal host of the context.
    static UiPresentationTask bottomSheet(std::function<QWidget *()> builder, QString description, QString id,
                                          UiPresentationPriority priority,
                                          std::optional<QString> targetRoute = std::nullopt);
    // The developers' urgent alert: a plain dialog that a barrier tap closes.
    static UiPresentationTask dialog(std::function<QWidget *()> builder);
};

} // namespace qiro::app
