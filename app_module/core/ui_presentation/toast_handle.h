#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "common/async/clock.h"

class QWidget;

namespace qiro::app {

// One toast on screen. It ends by its timeout, by the user, or from code;
// from code (dismiss) none of the toast's own actions run.
class ToastHandle : public QObject {
    Q_OBJECT
public:
    enum class CloseReason { Timeout, UserDismissed, Programmatic };

    ToastHandle(QWidget *view, common::Clock &clock, std::chrono::milliseconds duration, QObject *parent = nullptr);
    ~ToastHandle() override;

    QWidget *view() const { return view_; }
    bool isOpen() const { return open_; }
    std::chrono::milliseconds duration() const { return duration_; }

    void dismiss() { close(CloseReason::Programmatic); }
    void dismissByUser() { close(CloseReason::UserDismissed); }
    void close(CloseReason reason);

signals:
    void closed(qiro::app::ToastHandle::CloseReason reason);

private:
    QPointer<QWidget> view_;
    std::unique_ptr<common::Timer> timer_;
    std::chrono::milliseconds duration_;
    bool open_ = true;
};

} // namespace qiro::app
