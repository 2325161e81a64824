/*
 * Lets the user pick an hour and a minute on two wheels or through quick-choice chips, and returns
 * the choice through a modal route. hour_ and minute_ hold the selection: wheel changes and
 * presets write them, and refresh() carries them to the header, the description and the chips.
 * While a preset moves the wheels, applyingPreset_ keeps the wheels' own reports from overwriting
 * its target. Closing pops the route with a time, a request to go back, or nothing. The static
 * coroutines open the dialog, await that result and convert it for their callers.
 */
#include "shared/components/pickers/app_time_picker_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/pickers/app_wheel_picker.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

QString AppTimePickerResult::toTimeString() const { return picker::pad2(hour) + u':' + picker::pad2(minute); }

// Covers the same three fields as operator==, so equal results hash alike; a new field belongs in
// both.
size_t qHash(const AppTimePickerResult &r, size_t seed) { return qHashMulti(seed, r.hour, r.minute, r.backToDate); }

const QList<TimeOfDay> &AppTimePickerDialog::presets() {
    // refresh() matches chips to this list by position, and the constructor creates them in this
    // order. The last entry is 23:59 because the hour wheel ends at 23 and has no 24:00.
    static const QList<TimeOfDay> list = {{8, 0}, {12, 0}, {16, 0}, {20, 0}, {23, 59}};
    return list;
}

// A given time is returned as it is, and the constructor brings it into range. Text is read
// leniently and clamped here: "8" gives 8:00, "abc:15" gives 9:15, "25:75" gives 23:59, and "abc"
// or an empty text gives 9:00. Parts after the second are ignored.
TimeOfDay AppTimePickerDialog::resolveInitialTime(const std::optional<TimeOfDay> &time,
                                                  const std::optional<QString> &text) {
    if (time) return *time;
    if (!text || text->isEmpty()) return {9, 0};
    const QStringList parts = text->split(u':');
    const auto read = [](const QString &part) -> std::optional<int> {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        // The ok flag keeps a real 0 apart from text that is no number, for which toInt() also
        // returns 0.
        return ok ? std::optional(v) : std::nullopt;
    };
    const std::optional<int> hour = parts.size() >= 1 ? read(parts.at(0)) : std::nullopt;
    const std::optional<int> minute = parts.size() >= 2 ? read(parts.at(1)) : std::nullopt;
    if (!hour && !minute) return {9, 0};
    return {std::clamp(hour.value_or(9), 0, 23), std::clamp(minute.value_or(0), 0, 59)};
}

AppTimePickerDialog::AppTimePickerDialog(Options options, QWidget *parent)
    : PickerDialogFrame(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("app_time_picker_dialog"));
    setFocusPolicy(Qt::StrongFocus);
    // Filled before anything else because findClosestMinute() reads the first entry and needs a
    // list that is not empty. A step of 1 gives 60 rows, a step of 5 would give 12.
    for (int m = 0; m < 60; m += minuteStep_)
        minuteValues_ << m;
    const TimeOfDay initial = resolveInitialTime(options_.initialTime, options_.initialTimeText);
    hour_ = std::clamp(initial.hour, 0, 23);
    minute_ = findClosestMinute(initial.minute);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::md));
    l->setSpacing(AppSpacing::m);

    auto *header = new QHBoxLayout;
    header->setSpacing(AppSpacing::xs);
    if (options_.showBackToDate) {
        // Forward in a right-to-left window points back to the earlier step.
        headerBack_ = new AppIconButton(AppIcon::arrowBack, 20, 36, roles::onSurfaceVariant, this);
        headerBack_->setObjectName(QStringLiteral("time_picker_back"));
        headerBack_->setToolTip(QStringLiteral("بازگشت به انتخاب تاریخ"));
        headerBack_->setAccessibleName(QStringLiteral("بازگشت به انتخاب تاریخ"));
        // A forward arrow: it points along the reading direction, to the left here.
        headerBack_->setLayoutDirection(Qt::LeftToRight);
        connect(headerBack_, &QAbstractButton::clicked, this, &AppTimePickerDialog::goBackToDate);
        header->addWidget(headerBack_);
    }
    auto *title = new ThemedLabel(options_.title, AppTypography::font(16, 700), roles::onSurface, this);
    title->setElide(true);
    header->addWidget(title, 1);
    header->addWidget(makeCloseButton(QStringLiteral("time_picker")));
    l->addLayout(header);

    auto *bar = new picker::SummaryBar(AppIcon::clock, this);
    auto *barRow = new QHBoxLayout(bar->body());
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(AppSpacing::sm);
    QFont headerFont = AppTypography::figures(18, 700);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    header_ = new ThemedLabel(QString(), headerFont, roles::primary, bar->body());
    header_->setObjectName(QStringLiteral("time_picker_header"));
    description_ = new ThemedLabel(QString(), AppTypography::figures(12, 600), roles::onSurfaceVariant, bar->body());
    description_->setElide(true);
    description_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    description_->setObjectName(QStringLiteral("time_picker_description"));
    barRow->addWidget(header_);
    barRow->addWidget(description_, 1);
    l->addWidget(bar);

    // Quick choices, scrolling sideways when narrow.
    auto *chipsHost = new QWidget;
    auto *chips = new QHBoxLayout(chipsHost);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(AppSpacing::xs);
    nowChip_ = new AppSelectableChip(QStringLiteral("اکنون"), false, chipsHost);
    nowChip_->setObjectName(QStringLiteral("time_picker_now_chip"));
    nowChip_->setIcon(AppIcon::timer);
    nowChip_->setFontSize(13);
    nowChip_->setShowCheckmark(false);
    // The passed bool is ignored: whether a chip looks selected follows from the time in
    // refresh(), not from the tap.
    nowChip_->setOnSelected([this](bool) { applyCurrentTime(); });
    // Holds the chip at its natural size, so a narrow window makes the row scroll instead of
    // squeezing it. Comes after the icon and font are set, as the hint depends on them.
    nowChip_->setMinimumSize(nowChip_->sizeHint());
    chips->addWidget(nowChip_);
    for (const TimeOfDay &t : presets()) {
        auto *chip = new AppSelectableChip(
            common::toPersianDigits(picker::pad2(t.hour) + u':' + picker::pad2(t.minute)), false, chipsHost);
        chip->setFontSize(13);
        chip->setShowCheckmark(false);
        chip->setOnSelected([this, t](bool) { applyPreset(t); });
        chip->setMinimumSize(chip->sizeHint());
        presetChips_ << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(chipsHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves room for the scroll bar even while it is hidden, so its appearance neither covers the
    // chips nor changes the dialog's height.
    scroll->setFixedHeight(chipsHost->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height() + 4);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the background fill on for the widget it takes.
    chipsHost->setAutoFillBackground(false);
    l->addWidget(scroll);

    // Heads and wheels: hour at the left, minute at the right, whatever the direction.
    auto *headsRow = new QWidget(this);
    headsRow->setLayoutDirection(Qt::LeftToRight);
    auto *heads = new QHBoxLayout(headsRow);
    heads->setContentsMargins(0, 0, 0, 0);
    heads->setSpacing(AppSpacing::md);
    for (const QString &text : {QStringLiteral("ساعت"), QStringLiteral("دقیقه")}) {
        auto *h = new ThemedLabel(text, AppTypography::font(12, 600), roles::onSurfaceVariant, headsRow);
        h->setAlignment(Qt::AlignCenter);
        heads->addWidget(h, 1);
    }
    heads->insertSpacing(1, 12); // the colon's column
    l->addWidget(headsRow);

    auto *area = new picker::WheelArea(this);
    area->setLayoutDirection(Qt::LeftToRight);
    auto *wheels = new QHBoxLayout(area);
    wheels->setContentsMargins(0, 0, 0, 0);
    wheels->setSpacing(AppSpacing::md);
    hourWheel_ = new AppWheelPicker(area);
    hourWheel_->setObjectName(QStringLiteral("time_picker_hour_wheel"));
    hourWheel_->setAccessibleName(QStringLiteral("ساعت"));
    minuteWheel_ = new AppWheelPicker(area);
    minuteWheel_->setObjectName(QStringLiteral("time_picker_minute_wheel"));
    minuteWheel_->setAccessibleName(QStringLiteral("دقیقه"));
    auto *colon = new ThemedLabel(
        QStringLiteral(":"), AppTypography::figures(28, 700),
        [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.85); }, area);
    colon->setAlignment(Qt::AlignCenter);
    // The same 12 as the spacing in the row of heads; change both together.
    colon->setFixedWidth(12);
    wheels->addWidget(hourWheel_, 1);
    wheels->addWidget(colon);
    wheels->addWidget(minuteWheel_, 1);
    l->addWidget(area);
    // Makes the row painter for one wheel. Without a list the row index is the value itself, as
    // for hours; otherwise the value is looked up. The list is held by pointer, so it has to be a
    // member that lives as long as the dialog.
    const auto painter = [this](const QList<int> *values) {
        // The style jumps: these wheels give no style duration.
        return [this, values](QPainter &p, const QRectF &row, int i, qreal emphasis) {
            const bool selected = emphasis >= 1;
            const ThemeData &t = AppTheme::of(this);
            p.setFont(AppTypography::figures(selected ? 28 : 20, selected ? 700 : 500));
            p.setPen(selected ? t.colors.primary : t.colors.onSurfaceVariant);
            const int v = values ? values->value(i) : i;
            p.drawText(row, Qt::AlignCenter, common::toPersianDigits(picker::pad2(v)));
        };
    };
    hourWheel_->setItemPainter(painter(nullptr));
    minuteWheel_->setItemPainter(painter(&minuteValues_));
    // Counts are set before the jumps, so the target rows exist. A minute's row is its place in
    // the list, not its value: with a step of 5, minute 35 would be row 7.
    hourWheel_->setItemCount(24);
    minuteWheel_->setItemCount(int(minuteValues_.size()));
    hourWheel_->jumpToItem(hour_);
    minuteWheel_->jumpToItem(std::max(0, int(minuteValues_.indexOf(minute_))));
    // Connected after the jumps, so placing the wheels does not call the handlers while the dialog
    // is still being built.
    connect(hourWheel_, &AppWheelPicker::selectedItemChanged, this, &AppTimePickerDialog::onHourChanged);
    connect(minuteWheel_, &AppWheelPicker::selectedItemChanged, this, &AppTimePickerDialog::onMinuteChanged);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppSpacing::sm);
    // As a second step the pill leads back to the date; on its own the dialog offers the current
    // time there.
    if (options_.showBackToDate)
        pill_ = new picker::PillButton(
            AppIcon::arrowBack, QStringLiteral("مرحله قبل"), [this] { goBackToDate(); }, false, this);
    else
        pill_ = new picker::PillButton(
            AppIcon::clock, QStringLiteral("اکنون"), [this] { applyCurrentTime(); }, true, this);
    pill_->setObjectName(QStringLiteral("time_picker_action_pill"));
    if (options_.showBackToDate) pill_->setMirroredIcon(true);
    actions->addWidget(pill_);
    actions->addStretch(1);
    addCancelConfirm(actions, QStringLiteral("time_picker"), 40, 64);
    l->addLayout(actions);

    setTabOrder(hourWheel_, minuteWheel_);
    setTabOrder(minuteWheel_, confirmButton());
    refresh();
}

// Gives the listed minute nearest to the wanted one, which also brings values out of range back
// in: 75 becomes 59 and -5 becomes 0. On a tie the earlier value wins, so with a step of 10, 25
// would give 20. It does not roll over into the next hour.
int AppTimePickerDialog::findClosestMinute(int minute) const {
    if (minuteValues_.contains(minute)) return minute;
    int best = minuteValues_.first();
    int bestDistance = std::abs(best - minute);
    for (int v : minuteValues_) {
        if (std::abs(v - minute) < bestDistance) {
            best = v;
            bestDistance = std::abs(v - minute);
        }
    }
    return best;
}

QString AppTimePickerDialog::liveHeader() const {
    return common::toPersianDigits(picker::pad2(hour_) + u':' + picker::pad2(minute_));
}

QString AppTimePickerDialog::liveDescription() const {
    // The numbers are not padded here, so 09:05 in the header reads as 9 and 5 in this sentence.
    return common::toPersianDigits(QStringLiteral("ساعت %1 و %2 دقیقه").arg(hour_).arg(minute_));
}

// Brings everything on view in line with hour_ and minute_; call it after each change to them. It
// does not move the wheels, only repaints them.
void AppTimePickerDialog::refresh() {
    header_->setText(liveHeader());
    description_->setText(liveDescription());
    for (int i = 0; i < presetChips_.size(); ++i)
        presetChips_[i]->setSelected(presets().at(i).hour == hour_ && presets().at(i).minute == minute_);
    hourWheel_->update();
    minuteWheel_->update();
}

void AppTimePickerDialog::onHourChanged(int index) {
    // Rows reported while a preset moves the wheels are dropped; otherwise a row passed on the way
    // would replace the target hour.
    if (applyingPreset_) return;
    if (index >= 0 && index < 24) hour_ = index;
    refresh();
}

void AppTimePickerDialog::onMinuteChanged(int index) {
    if (applyingPreset_) return;
    // The wheel reports a row, which the list turns into a minute. An index outside the list
    // leaves the old minute in place.
    if (index >= 0 && index < minuteValues_.size()) minute_ = minuteValues_.at(index);
    refresh();
}

// Stores the target first and lets the wheels follow, so a confirm during the animation already
// returns the preset's time. The flag goes up before the wheels move, as their reports would
// otherwise undo this.
void AppTimePickerDialog::applyPreset(TimeOfDay time) {
    const int hour = std::clamp(time.hour, 0, 23);
    const int minute = findClosestMinute(time.minute);
    const qsizetype k = minuteValues_.indexOf(minute);
    applyingPreset_ = true;
    hour_ = hour;
    minute_ = minute;
    refresh();
    // Both callbacks share this counter: the first to settle takes it from 2 to 1, the second to
    // 0, and only then do wheel reports count again. The guarded pointer covers a dialog closed
    // while its wheels were still turning.
    auto pending = std::make_shared<int>(2);
    const QPointer<AppTimePickerDialog> self(this);
    const auto oneDone = [self, pending] {
        if (--*pending == 0 && self) self->applyingPreset_ = false;
    };
    // A wheel resting on the target is left alone. One that is still moving is redirected even if
    // it is at the target now, since its running animation may end elsewhere.
    if (hourWheel_->selectedItem() != hour || hourWheel_->isAnimating()) hourWheel_->animateToItem(hour);
    if (k >= 0 && (minuteWheel_->selectedItem() != k || minuteWheel_->isAnimating()))
        minuteWheel_->animateToItem(int(k));
    // Asked for after the animations have been started, so the wait includes them.
    hourWheel_->whenSettled(oneDone);
    minuteWheel_->whenSettled(oneDone);
}

void AppTimePickerDialog::applyCurrentTime() {
    // Seconds are dropped, not rounded: 14:37:50 selects 14:37.
    const QTime now = picker::localNow(options_.clock).time();
    applyPreset({now.hour(), now.minute()});
}

void AppTimePickerDialog::confirm() { popRoute(QVariant::fromValue(AppTimePickerResult{hour_, minute_, false})); }

// This result carries 0:00 as its time, so a reader must check backToDate before using the hour
// and minute.
void AppTimePickerDialog::goBackToDate() { popRoute(QVariant::fromValue(AppTimePickerResult::back())); }

void AppTimePickerDialog::dismiss() { popRoute(std::nullopt); }

// The dialog must not be null, as its hour wheel is read before the route is opened.
QiroModalRoute *AppTimePickerDialog::open(QWidget *context, AppTimePickerDialog *dialog) {
    return picker::openDialog(context, dialog, dialog->hourWheel());
}

std::optional<AppTimePickerResult> AppTimePickerDialog::resultFrom(const std::optional<QVariant> &r) {
    return resultAs<AppTimePickerResult>(r);
}

// Folds three endings into none: no route, a dismissal and a step back. A caller that must tell
// the step back apart uses open() and resultFrom() instead.
QCoro::Task<std::optional<AppTimePickerResult>> AppTimePickerDialog::pick(QWidget *context, Options options) {
    QiroModalRoute *route = open(context, new AppTimePickerDialog(std::move(options)));
    if (!route) co_return std::nullopt;
    const auto r = resultFrom(co_await route->result());
    if (!r || r->backToDate) co_return std::nullopt;
    co_return r;
}

// The title is taken by value because the coroutine may suspend and outlive the caller's argument.
// Without an initial time the wheels start at 09:00.
QCoro::Task<std::optional<QTime>> AppTimePickerDialog::show(QWidget *context, std::optional<TimeOfDay> initialTime,
                                                            QString title, const common::Clock *clock) {
    Options o;
    o.initialTime = initialTime;
    o.title = std::move(title);
    // Only the pointer is kept, and it is read again on each request for the current time, so the
    // clock must outlive the dialog.
    o.clock = clock;
    const auto r = co_await pick(context, std::move(o));
    if (!r) co_return std::nullopt;
    co_return QTime(r->hour, r->minute);
}

// The text comes back in padded form: "9:5" opens at 09:05 and, confirmed unchanged, returns
// "09:05". None means no time was confirmed, so the caller can keep its old text.
QCoro::Task<std::optional<QString>> AppTimePickerDialog::showTimeString(QWidget *context, QString initialTime,
                                                                        QString title, const common::Clock *clock) {
    Options o;
    o.initialTimeText = std::move(initialTime);
    o.title = std::move(title);
    o.clock = clock;
    const auto r = co_await pick(context, std::move(o));
    if (!r) co_return std::nullopt;
    co_return r->toTimeString();
}

} // namespace qiro::app
