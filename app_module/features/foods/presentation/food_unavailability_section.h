#pragma once

#include "common/json/json.h"
#include "features/foods/presentation/foods_pages.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiro::app {

// The food form's out-of-stock screen: what is unavailable now (and ending it),
// a quick out-of-stock from now, and future windows. Every change is written to
// the cloud at once; the food's windows are then read again.
class FoodUnavailabilitySection : public QWidget {
    Q_OBJECT
public:
    FoodUnavailabilitySection(FoodsPageDeps deps, QString foodId, std::optional<QString> categoryId, bool canManage,
                              QWidget *parent = nullptr);

    QCoro::Task<void> loadSchedules();
    QCoro::Task<void> handleQuickSnooze();
    QCoro::Task<void> handleClearActive();
    QCoro::Task<void> handleAddAdvanceSchedule();
    QCoro::Task<void> handleDeleteSchedule(QString unavailabilityId);

    // The future window being defined (what the two pickers set).
    void setScheduleStart(std::optional<QDateTime> start);
    void setScheduleEnd(std::optional<QDateTime> end);
    void setShowScheduleForm(bool show);

    const std::vector<common::json::Json> &schedules() const { return schedules_; }
    bool isLoadingSchedules() const { return loading_; }
    std::optional<int> selectedDurationMinutes() const { return durationMinutes_; }
    bool isIndefinite() const { return indefinite_; }

    // The presets: label and minutes (the last two from the clock's now).
    QList<QPair<QString, int>> presets() const;

signals:
    void schedulesLoaded();
    void actionFinished();

private:
    void render();
    QDateTime now() const;
    QWidget *branchRow(const QString &allLabel, std::optional<QString> &value, const QString &prefix);
    void refreshFoodsList();

    FoodsPageDeps deps_;
    QString foodId_;
    std::optional<QString> categoryId_;
    bool canManage_;

    std::optional<int> durationMinutes_;
    bool indefinite_ = false;
    std::optional<QString> snoozeBranchId_;
    QString snoozeReason_;
    bool submitting_ = false;
    std::vector<common::json::Json> schedules_;
    bool loading_ = false;
    std::optional<QDateTime> scheduleStart_, scheduleEnd_;
    std::optional<QString> scheduleBranchId_;
    QString scheduleReason_;
    bool savingSchedule_ = false;
    bool showScheduleForm_ = false;

    QVBoxLayout *layout_;
};

} // namespace qiro::app
