#include "shared/components/pickers/persian_date_picker_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_motion.h"
#include "shared/components/pickers/app_wheel_picker.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

std::optional<QDateTime> PersianDatePickerResult::toDateTime() const {
    if (!date) return std::nullopt;
    const QDateTime dt = date->toLocalDateTime();
    return dt.isValid() ? std::optional(dt) : std::nullopt;
}

const QStringList &PersianDatePickerDialog::monthNames() {
    static const QStringList names = [] {
        QStringList out;
        for (int m = 1; m <= 12; ++m)
            out << AppDateFormatter::monthName(m);
        return out;
    }();
    return names;
}

namespace {

// A wheel column: its head above is laid out by the dialog.
AppWheelPicker *makeWheel(QWidget *parent, const QString &name) {
    auto *w = new AppWheelPicker(parent);
    w->setObjectName(name);
    w->setAccessibleName(name);
    return w;
}

// `emphasis` runs from 0 (other items) to 1 (the selected item) while the
// selected style moves between items.
void paintItem(QPainter &p, const QRectF &row, const QString &text, qreal emphasis, bool disabled, qreal selectedSize,
               qreal otherSize, const ThemeData &t) {
    p.setFont(
        AppTypography::figures(otherSize + (selectedSize - otherSize) * emphasis, lerpFontWeight(500, 700, emphasis)));
    QColor c = lerpColor(t.colors.onSurfaceVariant, t.colors.primary, emphasis);
    if (disabled) c = withOpacity(t.colors.onSurfaceVariant, 0.25);
    p.setPen(c);
    p.drawText(row, Qt::AlignCenter, text);
}

} // namespace

PersianDatePickerDialog::PersianDatePickerDialog(Options options, QWidget *parent)
    : PickerDialogFrame(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("persian_date_picker_dialog"));
    setFocusPolicy(Qt::StrongFocus);

    // Start day, wheel ranges and the clamped selection.
    const JalaliDateTime now = today();
    JalaliDateTime start = options_.initialDate.value_or(options_.minDate.value_or(now));
    if (options_.minDate && start < *options_.minDate) start = *options_.minDate;
    minYear_ = options_.minDate ? options_.minDate->date.year : now.date.year - 1;
    maxYear_ = now.date.year + 15;
    if (maxYear_ < minYear_) maxYear_ = minYear_ + 15;
    year_ = std::clamp(start.date.year, minYear_, maxYear_);
    month_ = std::clamp(start.date.month, minMonth(), 12);
    day_ = std::clamp(start.date.day, minDay(), currentMonthLength());

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::md));
    l->setSpacing(AppSpacing::m);

    // Header: title and close.
    auto *header = new QHBoxLayout;
    header->setSpacing(AppSpacing::xs);
    auto *title = new ThemedLabel(options_.title, AppTypography::font(16, 700), roles::onSurface, this);
    title->setElide(true);
    title->setObjectName(QStringLiteral("date_picker_title"));
    header->addWidget(title, 1);
    header->addWidget(makeCloseButton(QStringLiteral("date_picker")));
    l->addLayout(header);

    // Summary: the full date, and the today chip.
    auto *bar = new picker::SummaryBar(AppIcon::calendar, this);
    auto *barRow = new QHBoxLayout(bar->body());
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(AppSpacing::sm);
    summary_ = new ThemedLabel(QString(), AppTypography::figures(14, 700), roles::primary, bar->body());
    summary_->setElide(true);
    summary_->setObjectName(QStringLiteral("date_picker_summary"));
    today_ = new picker::PillButton(
        AppIcon::calendar, QStringLiteral("امروز"), [this] { applyToday(); }, false, bar->body());
    today_->setObjectName(QStringLiteral("date_picker_today"));
    barRow->addWidget(summary_, 1);
    barRow->addWidget(today_);
    l->addWidget(bar);

    // Column heads and wheels, 3 : 4 : 3, day at the start side.
    auto *heads = new QHBoxLayout;
    heads->setSpacing(0);
    const auto head = [this](const QString &text) {
        auto *h = new ThemedLabel(text, AppTypography::font(12, 600), roles::onSurfaceVariant, this);
        h->setAlignment(Qt::AlignCenter);
        return h;
    };
    heads->addWidget(head(QStringLiteral("روز")), 3);
    heads->addWidget(head(QStringLiteral("ماه")), 4);
    heads->addWidget(head(QStringLiteral("سال")), 3);
    l->addLayout(heads);

    auto *area = new picker::WheelArea(this);
    auto *wheels = new QHBoxLayout(area);
    wheels->setContentsMargins(0, 0, 0, 0);
    wheels->setSpacing(0);
    dayWheel_ = makeWheel(area, QStringLiteral("date_picker_day_wheel"));
    monthWheel_ = makeWheel(area, QStringLiteral("date_picker_month_wheel"));
    yearWheel_ = makeWheel(area, QStringLiteral("date_picker_year_wheel"));
    wheels->addWidget(dayWheel_, 3);
    wheels->addWidget(monthWheel_, 4);
    wheels->addWidget(yearWheel_, 3);
    l->addWidget(area);

    dayWheel_->setBounds([this] { return minDay() - 1; }, [this] { return currentMonthLength() - 1; });
    monthWheel_->setBounds([this] { return minMonth() - 1; }, [] { return 11; });
    dayWheel_->setItemPainter([this](QPainter &p, const QRectF &row, int i, qreal selected) {
        paintItem(p, row, common::toPersianDigits(QString::number(i + 1)), selected, isDayDisabled(i + 1), 26, 18,
                  AppTheme::of(this));
    });
    monthWheel_->setItemPainter([this](QPainter &p, const QRectF &row, int i, qreal selected) {
        paintItem(p, row, monthNames().at(i), selected, isMonthDisabled(i + 1), 22, 16, AppTheme::of(this));
    });
    yearWheel_->setItemPainter([this](QPainter &p, const QRectF &row, int i, qreal selected) {
        paintItem(p, row, common::toPersianDigits(QString::number(minYear_ + i)), selected, false, 26, 18,
                  AppTheme::of(this));
    });
    for (AppWheelPicker *wheel : {dayWheel_, monthWheel_, yearWheel_})
        wheel->setStyleDuration([this] { return appMotionDuration(this, kItemStyleMs); });
    dayWheel_->setItemCount(currentMonthLength());
    monthWheel_->setItemCount(12);
    yearWheel_->setItemCount(totalYears());
    dayWheel_->jumpToItem(day_ - 1);
    monthWheel_->jumpToItem(month_ - 1);
    yearWheel_->jumpToItem(year_ - minYear_);
    connect(dayWheel_, &AppWheelPicker::selectedItemChanged, this, &PersianDatePickerDialog::onDayChanged);
    connect(monthWheel_, &AppWheelPicker::selectedItemChanged, this, &PersianDatePickerDialog::onMonthChanged);
    connect(yearWheel_, &AppWheelPicker::selectedItemChanged, this, &PersianDatePickerDialog::onYearChanged);

    // Actions.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppSpacing::sm);
    if (options_.allowPermanent) {
        permanent_ = new AppButton(QStringLiteral("دائمی"), AppButtonType::text, AppIcon::infinity, this);
        permanent_->setObjectName(QStringLiteral("date_picker_permanent"));
        permanent_->setHeight(42);
        connect(permanent_, &QAbstractButton::clicked, this, &PersianDatePickerDialog::choosePermanent);
        actions->addWidget(permanent_);
    }
    actions->addStretch(1);
    addCancelConfirm(actions, QStringLiteral("date_picker"), 42, 72);
    l->addLayout(actions);

    setTabOrder(dayWheel_, monthWheel_);
    setTabOrder(monthWheel_, yearWheel_);
    setTabOrder(yearWheel_, confirmButton());
    refresh();
}

JalaliDateTime PersianDatePickerDialog::today() const {
    return JalaliDateTime::fromLocal(picker::localNow(options_.clock));
}

int PersianDatePickerDialog::currentMonthLength() const { return JalaliCalendar::monthLength(year_, month_); }

int PersianDatePickerDialog::minMonth() const {
    return options_.minDate && options_.minDate->date.year == year_ ? options_.minDate->date.month : 1;
}

int PersianDatePickerDialog::minDay() const {
    return options_.minDate && options_.minDate->date.year == year_ && options_.minDate->date.month == month_
               ? options_.minDate->date.day
               : 1;
}

bool PersianDatePickerDialog::isTodayValid() const {
    return !options_.minDate || !(today().date < options_.minDate->date);
}

bool PersianDatePickerDialog::isMonthDisabled(int m) const {
    if (!options_.minDate) return false;
    const JalaliDate &min = options_.minDate->date;
    return year_ < min.year || (year_ == min.year && m < min.month);
}

bool PersianDatePickerDialog::isDayDisabled(int d) const {
    if (!options_.minDate) return false;
    const JalaliDate &min = options_.minDate->date;
    return year_ < min.year || (year_ == min.year && month_ < min.month) ||
           (year_ == min.year && month_ == min.month && d < min.day);
}

JalaliDateTime PersianDatePickerDialog::currentJalali() const { return {{year_, month_, day_}, QTime(0, 0)}; }

QString PersianDatePickerDialog::summaryText() const { return summary_->text(); }

void PersianDatePickerDialog::refresh() {
    summary_->setText(AppDateFormatter::formatFullDate(QVariant::fromValue(currentJalali().date)));
    today_->setVisible(isTodayValid());
    if (dayWheel_->itemCount() != currentMonthLength()) dayWheel_->setItemCount(currentMonthLength());
    dayWheel_->update();
    monthWheel_->update();
    yearWheel_->update();
}

void PersianDatePickerDialog::syncWheel(AppWheelPicker *wheel, int item) {
    if (wheel->selectedItem() != item || wheel->isAnimating()) wheel->animateToItem(item);
}

void PersianDatePickerDialog::onYearChanged(int index) {
    if (applying_) return;
    year_ = minYear_ + index;
    month_ = std::clamp(month_, minMonth(), 12);
    day_ = std::clamp(day_, minDay(), currentMonthLength());
    if (monthWheel_->selectedItem() != month_ - 1) monthWheel_->animateToItem(month_ - 1);
    if (dayWheel_->selectedItem() != day_ - 1) dayWheel_->animateToItem(day_ - 1);
    refresh();
}

void PersianDatePickerDialog::onMonthChanged(int index) {
    if (applying_) return;
    month_ = std::clamp(index + 1, minMonth(), 12);
    day_ = std::clamp(day_, minDay(), currentMonthLength());
    if (dayWheel_->selectedItem() != day_ - 1) dayWheel_->animateToItem(day_ - 1);
    refresh();
}

void PersianDatePickerDialog::onDayChanged(int index) {
    if (applying_) return;
    day_ = std::clamp(index + 1, minDay(), currentMonthLength());
    refresh();
}

void PersianDatePickerDialog::applyToday() {
    const JalaliDate t = today().date;
    year_ = std::clamp(t.year, minYear_, maxYear_);
    month_ = std::clamp(t.month, minMonth(), 12);
    day_ = std::clamp(t.day, minDay(), currentMonthLength());
    const int y = year_, m = month_, d = day_;
    refresh();
    // The items the wheels pass on the way do not change the chosen day.
    applying_ = 3;
    for (auto [wheel, item] :
         {std::pair{yearWheel_, y - minYear_}, std::pair{monthWheel_, m - 1}, std::pair{dayWheel_, d - 1}}) {
        syncWheel(wheel, item);
        wheel->whenSettled([this] {
            if (applying_ > 0) --applying_;
        });
    }
}

void PersianDatePickerDialog::confirm() {
    JalaliDateTime date = currentJalali();
    if (options_.minDate && date < *options_.minDate) date = *options_.minDate;
    popRoute(QVariant::fromValue(PersianDatePickerResult{date, false}));
}

void PersianDatePickerDialog::choosePermanent() { popRoute(QVariant::fromValue(PersianDatePickerResult::permanent())); }

void PersianDatePickerDialog::dismiss() { popRoute(std::nullopt); }

QiroModalRoute *PersianDatePickerDialog::open(QWidget *context, PersianDatePickerDialog *dialog) {
    return picker::openDialog(context, dialog, dialog->dayWheel());
}

std::optional<PersianDatePickerResult> PersianDatePickerDialog::resultFrom(const std::optional<QVariant> &r) {
    return resultAs<PersianDatePickerResult>(r);
}

QCoro::Task<std::optional<PersianDatePickerResult>> PersianDatePickerDialog::show(QWidget *context, Options options) {
    QiroModalRoute *route = open(context, new PersianDatePickerDialog(std::move(options)));
    if (!route) co_return std::nullopt;
    const auto r = co_await route->result();
    co_return resultFrom(r);
}

} // namespace qiro::app
