#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/pickers/operating_hour_slot.h"

class QCheckBox;
class QVBoxLayout;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppButton;
class AppSelectableChip;
class QiroModalRoute;
class QiroThemeTransitionScope;

// The wording of one use of the editor (a branch's shifts, a menu's serving
// times).
struct OperatingHoursTexts {
    QString dayTitlePrefix; // "ساعات کاری روز"
    QString slotLabel;      // "شیفت"
    QString addLabelPrefix; // "افزودن شیفت به"
    QString emptyTitle;     // "این روز تعطیل است"
    QString emptyMessage;
    QString timePickerTitle; // "انتخاب ساعت کاری"
    QString defaultStart = QStringLiteral("09:00");
    QString defaultEnd = QStringLiteral("17:00");
};

// Edits a weekly timetable one day at a time: ranges with start and end,
// ranges past midnight, overlap checks (also against the previous evening)
// and copying a day to other days. It saves nothing: after every change it
// reports the whole list and whether no day has a conflict.
class OperatingHoursSelector : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QList<OperatingHourSlot> &slotList, bool isValid)>;

    OperatingHoursSelector(QList<OperatingHourSlot> slotList, OnChanged onChanged, OperatingHoursTexts texts,
                           bool isEditable = true, QWidget *parent = nullptr);
    ~OperatingHoursSelector() override;

    // The parent's list after a rebuild; a list equal to the working one is
    // not adopted again (a parent that stores what it was told changes nothing).
    void setSlots(const QList<OperatingHourSlot> &slotList);
    const QList<OperatingHourSlot> &workingSlots() const { return hours_; }
    int selectedDay() const { return selectedDay_; }
    void selectDay(int day);
    QMap<int, QString> conflicts() const { return operating_hours::detectConflicts(hours_); }
    void setClock(const common::Clock *clock) { clock_ = clock; }

    // Edits, as the controls run them (indices into the working list).
    void addShift(int day);
    void removeShift(int index);
    QCoro::Task<void> selectTime(int index, bool start);
    QCoro::Task<void> copyToOtherDays(int sourceDay);

    // The title a slot card shows for the day's i-th slot.
    QString slotTitle(const OperatingHourSlot &slot, int positionInDay) const;

    // Widgets of the current build, for tests.
    QList<AppSelectableChip *> dayChips() const { return chips_; }
    AppButton *copyButton() const { return copy_; }
    AppButton *addButton() const { return add_; }
    QWidget *warningBox() const { return warning_; }
    QWidget *emptyBox() const { return empty_; }
    QList<QWidget *> slotCards() const { return cards_; }

protected:
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuildDay();
    void refreshChips();
    void validateAndNotify();
    void followThemeScope();
    int indexOfKey(quint64 key) const;
    void adopt(const QList<OperatingHourSlot> &slotList);

    QList<OperatingHourSlot> hours_;
    QList<OperatingHourSlot> parentSlots_;
    QList<quint64> keys_; // which edit target a card points at, across awaits
    quint64 nextKey_ = 1;
    OnChanged onChanged_;
    OperatingHoursTexts texts_;
    bool editable_;
    int selectedDay_ = 6; // the week starts on Saturday
    const common::Clock *clock_ = nullptr;
    QPointer<QiroThemeTransitionScope> themeScope_;

    QList<AppSelectableChip *> chips_;
    QWidget *dayHost_ = nullptr;
    QVBoxLayout *dayLayout_ = nullptr;
    AppButton *copy_ = nullptr;
    AppButton *add_ = nullptr;
    QWidget *warning_ = nullptr;
    QWidget *empty_ = nullptr;
    QList<QWidget *> cards_;
};

// The copy dialog: one row per day (the source day's row empty), the chosen
// days in the order they were ticked. Closes with that list.
class OperatingHoursCopyDialog : public QWidget {
    Q_OBJECT
public:
    explicit OperatingHoursCopyDialog(int sourceDay, QWidget *parent = nullptr);
    static QiroModalRoute *open(QWidget *context, OperatingHoursCopyDialog *dialog);
    static int contentWidthFor(int windowWidth);

    QList<int> chosenDays() const { return chosen_; }
    QCheckBox *checkBoxFor(int day) const { return boxes_.value(day); }
    AppButton *confirmButton() const { return confirm_; }
    AppButton *cancelButton() const { return cancel_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QList<int> chosen_;
    QMap<int, QCheckBox *> boxes_;
    AppButton *confirm_;
    AppButton *cancel_;
};

} // namespace qiro::app
