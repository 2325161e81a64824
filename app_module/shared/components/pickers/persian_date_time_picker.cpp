/*
 * Asks for a date and then a time, and provides a form field that shows the result and starts
 * those questions. pick() is a coroutine that opens one dialog per turn of its loop and returns a
 * value once both steps are answered. The field draws through its inner Box, whose tap or key
 * press runs handleTap(); that awaits pick() and passes the outcome to onChanged_. The stored
 * value changes through setValue(), which ends in refresh() so the clear button, accessible name
 * and painting agree. Widgets can be destroyed while a dialog is open, so both coroutines test a
 * QPointer after waiting.
 */
#include "shared/components/pickers/persian_date_time_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/calendar/jalali_calendar.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

// The titles and dates are taken by value so that they live in the coroutine frame across each
// wait. `clock` stays a plain pointer and has to outlive the whole flow.
QCoro::Task<std::optional<QDateTime>> AppPersianDateTimePicker::pick(QWidget *context, QString dateTitle,
                                                                     QDateTime initial, QDateTime earliest,
                                                                     QString timeTitle, const common::Clock *clock) {
    const QPointer<QWidget> caller(context);
    // The day the date step opens on. A picked day replaces it, so coming back from the time step
    // shows the last chosen day, not `initial`.
    JalaliDateTime current = JalaliDateTime::fromLocal(initial);
    // Read before `current` is replaced, so the time step opens on the hour and minute of
    // `initial` in each round.
    const TimeOfDay initialTime{current.time.hour(), current.time.minute()};
    const JalaliDateTime minimum = JalaliDateTime::fromLocal(earliest);
    Step step = Step::date;
    for (;;) {
        if (!caller) co_return std::nullopt;
        if (step == Step::date) {
            PersianDatePickerDialog::Options o;
            o.initialDate = current;
            // An invalid minimum is left out, which gives the dialog no earliest day at all.
            if (minimum.date.isValid()) o.minDate = minimum;
            o.title = dateTitle;
            o.allowPermanent = false;
            o.clock = clock;
            const auto picked = co_await PersianDatePickerDialog::show(caller, std::move(o));
            // The caller may have died during the wait, the dialog may have been dismissed, or the
            // result may carry no day; each ends the flow before `date` is dereferenced.
            if (!caller || !picked || !picked->date) co_return std::nullopt;
            current = *picked->date;
            step = Step::time;
            continue;
        }
        AppTimePickerDialog::Options o;
        o.initialTime = initialTime;
        o.title = timeTitle;
        o.showBackToDate = true;
        o.clock = clock;
        QiroModalRoute *route = AppTimePickerDialog::open(caller, new AppTimePickerDialog(std::move(o)));
        if (!route) co_return std::nullopt;
        const auto time = AppTimePickerDialog::resultFrom(co_await route->result());
        if (!caller || !time) co_return std::nullopt;
        // Going back is an answer of its own, not a dismissal: the loop runs again with `current`
        // kept.
        if (time->backToDate) {
            step = Step::date;
            continue;
        }
        // The Jalali day is converted here because QDateTime needs a Gregorian QDate; a day that
        // does not convert ends the flow with no value.
        const QDate day = current.date.toGregorian();
        if (!day.isValid()) co_return std::nullopt;
        co_return QDateTime(day, QTime(time->hour, time->minute, 0), Qt::LocalTime);
    }
}

// The tappable box: icon, text and a trailing clear or clock mark.
class PersianDateTimePickerField::Box : public QWidget {
public:
    explicit Box(PersianDateTimePickerField *field) : QWidget(field), field_(field) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(44);
        setObjectName(QStringLiteral("date_time_field_box"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts a 1 wide outline on pixel centres and keeps it inside the
        // widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(shape, t.colors.surface);
        p.setPen(QPen(hasFocus() ? t.colors.primary : t.dividerColor, hasFocus() ? 1.5 : 1));
        p.drawPath(shape);
        const bool has = field_->value_.has_value();
        const QRectF inner = QRectF(rect()).adjusted(12, 10, -12, -10);
        const QRectF icon(rtl ? inner.right() - 20 : inner.left(), inner.center().y() - 10, 20, 20);
        AppIcons::paint(p, AppIcon::calendar, icon, has ? t.colors.primary : t.colors.onSurfaceVariant, rtl);
        // Room for the trailing mark (the clear button is a child widget).
        const qreal end = 16 + 8;
        // In a box 300 wide, left to right, `inner` spans 12 to 288, the icon 12 to 32 and the
        // text 40 to 264. The clear button starts at 268, so long text is elided 4 before it.
        // Right to left mirrors this, with the text at 36 to 260.
        QRectF text =
            rtl ? QRectF(inner.left() + end, inner.top(), icon.left() - 8 - inner.left() - end, inner.height())
                : QRectF(icon.right() + 8, inner.top(), inner.right() - end - icon.right() - 8, inner.height());
        if (has)
            drawElidedText(p, text, field_->displayText(), AppTypography::figures(12, 600), t.colors.onSurface,
                           Qt::AlignVCenter | Qt::AlignLeading, rtl);
        else
            drawElidedText(p, text, field_->hint_, AppTypography::font(12, 400),
                           withOpacity(t.colors.onSurfaceVariant, 0.7), Qt::AlignVCenter | Qt::AlignLeading, rtl);
        // The clock mark and the clear button share the trailing end; refresh() shows the button
        // just when there is a value.
        if (!has) {
            const QRectF clock(rtl ? inner.left() : inner.right() - 16, inner.center().y() - 8, 16, 16);
            AppIcons::paint(p, AppIcon::clock, clock, withOpacity(t.colors.onSurfaceVariant, 0.6), rtl);
        }
    }
    // The clear button is in no layout, so it has to be placed again whenever the box changes
    // size.
    void resizeEvent(QResizeEvent *) override { placeClear(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged out of the box before release does not count as a tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            tap();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }

public:
    void placeClear() {
        // The button is created after the box, as its child, so it is null until the field's
        // constructor gets that far.
        if (!field_->clear_) return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int s = 24;
        field_->clear_->setGeometry(rtl ? 8 : width() - 8 - s, (height() - s) / 2, s, s);
    }

private:
    // Event handlers cannot await, so the task is handed to spawn() and the handler returns while
    // the dialogs run.
    void tap() { common::spawn(field_->handleTap(), QStringLiteral("date-time field")); }
    PersianDateTimePickerField *field_;
};

// Without a label there is no label row: labelView_ stays null and the required star is not shown
// either. The box must exist before the clear button, which is its child, and refresh() comes last
// because it uses both.
PersianDateTimePickerField::PersianDateTimePickerField(QString label, std::optional<QDateTime> value,
                                                       OnChanged onChanged, QString hint, QDateTime firstDate,
                                                       bool isRequired, QWidget *parent)
    : QWidget(parent),
      label_(std::move(label)),
      value_(std::move(value)),
      onChanged_(std::move(onChanged)),
      hint_(std::move(hint)),
      firstDate_(std::move(firstDate)),
      isRequired_(isRequired) {
    setObjectName(QStringLiteral("persian_date_time_picker_field"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::xs);
    if (!label_.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        labelView_ = new ThemedLabel(label_, AppTypography::font(12, 700), roles::onSurface, this);
        row->addWidget(labelView_);
        if (isRequired_) {
            auto *star = new ThemedLabel(
                QStringLiteral("*"), AppTypography::font(12, 700), [](const ThemeData &t) { return t.status.danger; },
                this);
            star->setObjectName(QStringLiteral("date_time_field_required"));
            row->addWidget(star);
        }
        row->addStretch(1);
        l->addLayout(row);
    }
    box_ = new Box(this);
    l->addWidget(box_);
    clear_ = new AppIconButton(AppIcon::close, 16, 24, roles::onSurfaceVariant, box_);
    clear_->setObjectName(QStringLiteral("date_time_field_clear"));
    clear_->setAccessibleName(QStringLiteral("پاک کردن"));
    // value_ is left alone here, so the old text and the button stay until the owner answers with
    // setValue(std::nullopt).
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (onChanged_) onChanged_(std::nullopt);
    });
    refresh();
}

QWidget *PersianDateTimePickerField::box() const { return box_; }

QString PersianDateTimePickerField::displayText() const {
    return value_ ? AppDateFormatter::formatDateTime(QVariant(*value_)) : hint_;
}

// Does not call onChanged_, so the owner can call this from inside that callback without a loop.
void PersianDateTimePickerField::setValue(std::optional<QDateTime> value) {
    value_ = std::move(value);
    refresh();
}

void PersianDateTimePickerField::refresh() {
    clear_->setVisible(value_.has_value());
    box_->placeClear();
    box_->setAccessibleName(displayText());
    box_->update();
}

// The starting value, or the current time when there is none, is copied before the wait; a
// setValue() during the flow does not move the open dialogs.
QCoro::Task<void> PersianDateTimePickerField::handleTap() {
    const QPointer<PersianDateTimePickerField> self(this);
    const QDateTime initial = value_.value_or(picker::localNow(clock_));
    const QString dateTitle = QStringLiteral("انتخاب تاریخ ") + label_;
    const QString timeTitle = QStringLiteral("انتخاب ساعت ") + label_;
    const auto picked =
        co_await AppPersianDateTimePicker::pick(this, dateTitle, initial, firstDate_, timeTitle, clock_);
    // After the wait `self` is tested before any member is touched. Giving up reports nothing,
    // unlike the clear button, which reports an empty value.
    if (!self || !picked) co_return;
    if (onChanged_) onChanged_(*picked);
}

} // namespace qiro::app
