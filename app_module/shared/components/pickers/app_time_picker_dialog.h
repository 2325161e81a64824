#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QTime>
#include <QWidget>

#include <optional>

#include "shared/components/pickers/picker_parts.h"

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppButton;
class AppIconButton;
class AppSelectableChip;
class AppWheelPicker;
class QiroModalRoute;
class ThemedLabel;

// A time of day as given by a caller; may be out of range (the picker clamps).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const TimeOfDay &, const TimeOfDay &) = default;
};

// What the time picker gave: a time, or the request to go back to the date.
struct AppTimePickerResult {
    int hour = 0;
    int minute = 0;
    bool backToDate = false;

    static AppTimePickerResult back() { return {0, 0, true}; }
    TimeOfDay toTimeOfDay() const { return {hour, minute}; }
    // "HH:MM" in ASCII digits, e.g. "09:05".
    QString toTimeString() const;
    QString toString() const { return toTimeString(); }
    friend bool operator==(const AppTimePickerResult &, const AppTimePickerResult &) = default;
};
size_t qHash(const AppTimePickerResult &r, size_t seed = 0);

// Picks a time of day on a 24-hour hour wheel and a minute wheel, with quick
// choices and, as the second step of the date-time flow, a way back.
class AppTimePickerDialog : public picker::PickerDialogFrame {
    Q_OBJECT
public:
    // Not an aggregate on purpose: fill a named variable, never a braced
    // temporary next to co_await.
    struct Options {
        Options() {}
        std::optional<TimeOfDay> initialTime;
        std::optional<QString> initialTimeText; // read only without initialTime
        QString title;
        bool showBackToDate = false;
        const common::Clock *clock = nullptr; // "now"; none: the system clock
    };

    explicit AppTimePickerDialog(Options options, QWidget *parent = nullptr);

    using QWidget::show;
    // The chosen time, or none when closed without a choice.
    static QCoro::Task<std::optional<QTime>> show(QWidget *context, std::optional<TimeOfDay> initialTime, QString title,
                                                  const common::Clock *clock = nullptr);
    // The same with "HH:MM" texts (ASCII digits), for the opening-hours editor.
    static QCoro::Task<std::optional<QString>> showTimeString(QWidget *context, QString initialTime, QString title,
                                                              const common::Clock *clock = nullptr);
    static QiroModalRoute *open(QWidget *context, AppTimePickerDialog *dialog);
    // Opens a dialog and waits: the confirmed time, none for a dismissal or a step back.
    static QCoro::Task<std::optional<AppTimePickerResult>> pick(QWidget *context, Options options);
    static std::optional<AppTimePickerResult> resultFrom(const std::optional<QVariant> &routeResult);

    // The starting time: the given time, else read from the text, else 09:00.
    static TimeOfDay resolveInitialTime(const std::optional<TimeOfDay> &time, const std::optional<QString> &text);
    static const QList<TimeOfDay> &presets();

    int selectedHour() const { return hour_; }
    int selectedMinute() const { return minute_; }
    bool isApplyingPreset() const { return applyingPreset_; }
    QString liveHeader() const;
    QString liveDescription() const;

    AppWheelPicker *hourWheel() const { return hourWheel_; }
    AppWheelPicker *minuteWheel() const { return minuteWheel_; }
    AppSelectableChip *nowChip() const { return nowChip_; }
    QList<AppSelectableChip *> presetChips() const { return presetChips_; }
    AppIconButton *headerBackButton() const { return headerBack_; }
    picker::PillButton *actionPill() const { return pill_; } // "مرحله قبل" or "اکنون"

    void applyPreset(TimeOfDay time);
    void applyCurrentTime();
    void confirm() override;
    void goBackToDate();
    void dismiss();

private:
    int findClosestMinute(int minute) const;
    void onHourChanged(int index);
    void onMinuteChanged(int index);
    void refresh();

    Options options_;
    int minuteStep_ = 1;
    QList<int> minuteValues_;
    int hour_ = 9, minute_ = 0;
    bool applyingPreset_ = false;
    ThemedLabel *header_ = nullptr;
    ThemedLabel *description_ = nullptr;
    AppSelectableChip *nowChip_ = nullptr;
    QList<AppSelectableChip *> presetChips_;
    AppWheelPicker *hourWheel_ = nullptr;
    AppWheelPicker *minuteWheel_ = nullptr;
    AppIconButton *headerBack_ = nullptr;
    picker::PillButton *pill_ = nullptr;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::AppTimePickerResult)
