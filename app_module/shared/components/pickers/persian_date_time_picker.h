#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppIconButton;
class ThemedLabel;

// The date step and then the time step, with a way back from the time to the
// date; one local date-time (seconds 0) or none when the user gave up.
class AppPersianDateTimePicker {
public:
    enum class Step { date, time };

    AppPersianDateTimePicker() = delete;
    static QCoro::Task<std::optional<QDateTime>> pick(QWidget *context, QString dateTitle, QDateTime initial,
                                                      QDateTime earliest, QString timeTitle,
                                                      const common::Clock *clock = nullptr);
};

// A form field that shows a date-time in Jalali form and runs the date and
// time steps when tapped. The form owns the value: `onChanged` reports the
// picked value (or none when cleared) and the form sets it back.
class PersianDateTimePickerField : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<QDateTime>)>;

    PersianDateTimePickerField(QString label, std::optional<QDateTime> value, OnChanged onChanged, QString hint,
                               QDateTime firstDate, bool isRequired = false, QWidget *parent = nullptr);

    void setValue(std::optional<QDateTime> value);
    std::optional<QDateTime> value() const { return value_; }
    void setFirstDate(QDateTime firstDate) { firstDate_ = std::move(firstDate); }
    void setClock(const common::Clock *clock) { clock_ = clock; }

    // The text shown in the box.
    QString displayText() const;
    QWidget *box() const;
    AppIconButton *clearButton() const { return clear_; }
    ThemedLabel *labelView() const { return labelView_; }

    // Opens the flow; the field reports the picked value.
    QCoro::Task<void> handleTap();

private:
    class Box;
    void refresh();

    QString label_;
    std::optional<QDateTime> value_;
    OnChanged onChanged_;
    QString hint_;
    QDateTime firstDate_;
    bool isRequired_;
    const common::Clock *clock_ = nullptr;
    ThemedLabel *labelView_ = nullptr;
    Box *box_ = nullptr;
    AppIconButton *clear_ = nullptr;
};

} // namespace qiro::app
