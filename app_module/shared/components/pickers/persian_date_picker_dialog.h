#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QWidget>

#include <optional>

#include "core/calendar/jalali_calendar.h"
#include "shared/components/pickers/picker_parts.h"

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppButton;
class AppIconButton;
class AppWheelPicker;
class QiroModalRoute;
class ThemedLabel;

// What the date picker gave: a day, or the permanent choice (no day).
struct PersianDatePickerResult {
    std::optional<JalaliDateTime> date;
    bool isPermanent = false;

    static PersianDatePickerResult permanent() { return {std::nullopt, true}; }
    // The day as a local date-time with the time of day it carries; none for
    // the permanent choice.
    std::optional<QDateTime> toDateTime() const;
    friend bool operator==(const PersianDatePickerResult &, const PersianDatePickerResult &) = default;
};

// Picks one Jalali day on three wheels (day, month, year) with an optional
// earliest day, a shortcut to today and an optional permanent choice.
class PersianDatePickerDialog : public picker::PickerDialogFrame {
    Q_OBJECT
public:
    // Not an aggregate on purpose: fill a named variable, never a braced
    // temporary next to co_await.
    struct Options {
        Options() {}
        std::optional<JalaliDateTime> initialDate;
        std::optional<JalaliDateTime> minDate;
        QString title;
        bool allowPermanent = false;
        const common::Clock *clock = nullptr; // today's date; none: the system clock
    };

    explicit PersianDatePickerDialog(Options options, QWidget *parent = nullptr);

    static constexpr int kItemStyleMs = 200;

    using QWidget::show;
    // Opens the dialog over `context`'s window; none when it was dismissed.
    static QCoro::Task<std::optional<PersianDatePickerResult>> show(QWidget *context, Options options);
    static QiroModalRoute *open(QWidget *context, PersianDatePickerDialog *dialog);
    static std::optional<PersianDatePickerResult> resultFrom(const std::optional<QVariant> &routeResult);

    static const QStringList &monthNames();

    int selectedYear() const { return year_; }
    int selectedMonth() const { return month_; }
    int selectedDay() const { return day_; }
    int minYear() const { return minYear_; }
    int maxYear() const { return maxYear_; }
    int totalYears() const { return maxYear_ - minYear_ + 1; }
    int currentMonthLength() const;
    int minMonth() const;
    int minDay() const;
    bool isTodayValid() const;
    bool isMonthDisabled(int month) const;
    bool isDayDisabled(int day) const;
    JalaliDateTime currentJalali() const;
    QString summaryText() const;

    AppWheelPicker *dayWheel() const { return dayWheel_; }
    AppWheelPicker *monthWheel() const { return monthWheel_; }
    AppWheelPicker *yearWheel() const { return yearWheel_; }
    picker::PillButton *todayChip() const { return today_; }
    AppButton *permanentButton() const { return permanent_; }

    void applyToday();
    void confirm() override;
    void choosePermanent();
    void dismiss();

private:
    void onYearChanged(int index);
    void onMonthChanged(int index);
    void onDayChanged(int index);
    void syncWheel(AppWheelPicker *wheel, int item);
    void refresh();
    JalaliDateTime today() const;

    Options options_;
    int year_ = 0, month_ = 1, day_ = 1;
    int minYear_ = 0, maxYear_ = 0;
    int applying_ = 0; // wheels still turning to today's date
    ThemedLabel *summary_ = nullptr;
    picker::PillButton *today_ = nullptr;
    AppWheelPicker *dayWheel_ = nullptr;
    AppWheelPicker *monthWheel_ = nullptr;
    AppWheelPicker *yearWheel_ = nullptr;
    AppButton *permanent_ = nullptr;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::PersianDatePickerResult)
