#include "shared/components/pickers/operating_hours_selector.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {
namespace {

// A rounded box painted in a fill and an outline.
class Panel : public QWidget {
public:
    Panel(ColorRole fill, ColorRole border, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        p.fillPath(shape, fill_(t));
        if (border_) {
            p.setPen(QPen(border_(t), 1));
            p.drawPath(shape);
        }
    }

private:
    ColorRole fill_, border_;
    qreal radius_;
};

// One end of a range: a decorated box with a floating label, the time in
// Persian digits and a clock mark; taps pick a new time when editable.
class TimeBox : public QWidget {
public:
    TimeBox(QString label, QString time, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), label_(std::move(label)), time_(std::move(time)), onTap_(std::move(onTap)) {
        setMinimumHeight(56);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
        setAccessibleName(label_ + u' ' + time_);
    }
    QString time() const { return time_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 8.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        p.fillPath(shape, t.inputFill);
        p.setPen(QPen(hasFocus() ? t.colors.primary : t.dividerColor, hasFocus() ? 1.5 : 1));
        p.drawPath(shape);
        // The floating label sits on the top border.
        const QFont lf = AppTypography::font(11, 500);
        const qreal lw = textWidth(label_, lf) + 8;
        const QRectF labelBox(rtl ? box.right() - 12 - lw : box.left() + 12, 0, lw, 16);
        p.fillRect(labelBox, t.inputFill);
        p.setFont(lf);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(labelBox, Qt::AlignCenter, label_);
        const QRectF inner = box.adjusted(12, 0, -12, 0);
        const QRectF clock(rtl ? inner.left() : inner.right() - 16, inner.center().y() - 8, 16, 16);
        AppIcons::paint(p, AppIcon::clock, clock, t.colors.onSurfaceVariant, rtl);
        p.setFont(AppTypography::figures(15, 700));
        p.setPen(t.colors.onSurface);
        p.drawText(inner.adjusted(rtl ? 20 : 0, 0, rtl ? 0 : -20, 0), Qt::AlignVCenter | Qt::AlignLeading,
                   common::toPersianDigits(time_));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (onTap_ && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    QString label_, time_;
    std::function<void()> onTap_;
};

// The indigo pill under an overnight range.
class OvernightPill : public QWidget {
public:
    explicit OvernightPill(QWidget *parent) : QWidget(parent) {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("overnight_pill"));
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("عبور از نیمه‌شب (تا صبح روز بعد)"); }
    QSize sizeHint() const override { return {int(textWidth(text(), AppTypography::font(11, 700))) + 40, 24}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        const QColor ink = AppTheme::of(this).hues.indigo;
        p.setBrush(withOpacity(ink, 0.10));
        p.drawRoundedRect(r, 12, 12);
        const QRectF icon(rtl ? r.right() - 8 - 14 : r.left() + 8, r.center().y() - 7, 14, 14);
        AppIcons::paint(p, AppIcon::darkMode, icon, ink, rtl);
        const QRectF textBox = rtl ? QRectF(r.left() + 8, r.top(), icon.left() - 4 - r.left() - 8, r.height())
                                   : QRectF(icon.right() + 4, r.top(), r.right() - 8 - icon.right() - 4, r.height());
        drawElidedText(p, textBox, text(), AppTypography::font(11, 700), ink, Qt::AlignVCenter | Qt::AlignLeading, rtl);
    }
};

// The chip's trailing mark: a red error sign or a green dot.
// The day's heading beside its copy button, or above it when both do not fit
// (the phone-wide sheet): neither is ever cut.
class DayHeading : public QWidget {
public:
    DayHeading(QWidget *title, QWidget *button, QWidget *parent) : QWidget(parent), title_(title), button_(button) {
        title_->setParent(this);
        button_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QSize t = title_->sizeHint(), b = button_->sizeHint();
        return fits(w) ? std::max(t.height(), b.height()) : t.height() + 6 + b.height();
    }
    QSize sizeHint() const override {
        const QSize t = title_->sizeHint(), b = button_->sizeHint();
        return {t.width() + kGap + b.width(), std::max(t.height(), b.height())};
    }
    QSize minimumSizeHint() const override {
        const QSize t = title_->sizeHint(), b = button_->sizeHint();
        return {std::max(t.width(), b.width()), heightForWidth(std::max(t.width(), b.width()))};
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        const QSize t = title_->sizeHint(), b = button_->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int tx = rtl ? width() - t.width() : 0;
        const int bx = rtl ? 0 : width() - b.width();
        if (fits(width())) {
            const int h = std::max(t.height(), b.height());
            title_->setGeometry(tx, (h - t.height()) / 2, t.width(), t.height());
            button_->setGeometry(bx, (h - b.height()) / 2, b.width(), b.height());
        } else {
            title_->setGeometry(tx, 0, t.width(), t.height());
            button_->setGeometry(bx, t.height() + 6, b.width(), b.height());
        }
        if (height() != heightForWidth(width())) updateGeometry();
    }

private:
    static constexpr int kGap = 8;
    bool fits(int w) const { return w >= title_->sizeHint().width() + kGap + button_->sizeHint().width(); }
    QWidget *title_;
    QWidget *button_;
};

class DayMark : public QWidget {
public:
    enum Kind { conflict, active };
    DayMark(Kind kind, QWidget *parent = nullptr) : QWidget(parent), kind_(kind) {
        setFixedSize(14, 14);
        setObjectName(kind == conflict ? QStringLiteral("day_conflict_mark") : QStringLiteral("day_active_mark"));
    }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (kind_ == conflict) {
            AppIcons::paint(p, AppIcon::errorOutline, QRectF(rect()), AppTheme::of(this).status.danger,
                            layoutDirection() == Qt::RightToLeft);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::of(this).colors.primary);
        p.drawEllipse(QRectF(4, 4, 6, 6));
    }

private:
    Kind kind_;
};

} // namespace

OperatingHoursSelector::OperatingHoursSelector(QList<OperatingHourSlot> slotList, OnChanged onChanged,
                                               OperatingHoursTexts texts, bool isEditable, QWidget *parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), texts_(std::move(texts)), editable_(isEditable) {
    setObjectName(QStringLiteral("operating_hours_selector"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::md);

    // The day chips stand 4 apart (each chip's own start padding) on the shared sideways row.
    auto *chipsRow = new ChipRow(QStringLiteral("operating_hours_days"), 0, this);
    chipsRow->row()->setSpacing(0);
    chips_ = QList<AppSelectableChip *>(7, nullptr); // by day, shown as the week runs
    for (const int d : operating_hours::weekOrder()) {
        auto *chip = new AppSelectableChip(operating_hours::dayName(d), d == selectedDay_);
        chip->setShowCheckmark(false);
        chip->setPadding(QMargins(4, 0, 0, 0));
        chip->setObjectName(QStringLiteral("day_chip_%1").arg(d));
        chip->setOnSelected([this, d](bool on) {
            if (on) selectDay(d);
        });
        chips_[d] = chip;
        chipsRow->addChip(chip);
    }
    l->addWidget(chipsRow);

    dayHost_ = new QWidget(this);
    dayLayout_ = new QVBoxLayout(dayHost_);
    dayLayout_->setContentsMargins(0, 0, 0, 0);
    dayLayout_->setSpacing(AppSpacing::m);
    l->addWidget(dayHost_);

    parentSlots_ = slotList;
    adopt(slotList);
    rebuildDay();
    // The first report follows the first frame.
    QTimer::singleShot(0, this, [this] { validateAndNotify(); });
}

OperatingHoursSelector::~OperatingHoursSelector() {
    DecoratedInputReadinessParticipant::instance().detach(themeScope_);
}

void OperatingHoursSelector::adopt(const QList<OperatingHourSlot> &slotList) {
    hours_ = slotList;
    keys_.clear();
    for (qsizetype i = 0; i < hours_.size(); ++i)
        keys_ << nextKey_++;
}

void OperatingHoursSelector::setSlots(const QList<OperatingHourSlot> &slotList) {
    // The list of the previous build, or the one this editor reported: nothing new.
    if (slotList == parentSlots_ || slotList == hours_) return;
    parentSlots_ = slotList;
    adopt(slotList);
    rebuildDay();
    QTimer::singleShot(0, this, [this] { validateAndNotify(); });
}

int OperatingHoursSelector::indexOfKey(quint64 key) const { return int(keys_.indexOf(key)); }

void OperatingHoursSelector::selectDay(int day) {
    if (day < 0 || day > 6 || day == selectedDay_) return;
    selectedDay_ = day;
    rebuildDay();
}

QString OperatingHoursSelector::slotTitle(const OperatingHourSlot &slot, int positionInDay) const {
    if (slot.title && !slot.title->isEmpty()) return *slot.title;
    return texts_.slotLabel + u' ' + MoneyFormatter::convertEnglishToPersianNumbers(QString::number(positionInDay + 1));
}

void OperatingHoursSelector::refreshChips() {
    const QMap<int, QString> conflicts = operating_hours::detectConflicts(hours_);
    for (int d = 0; d < 7; ++d) {
        AppSelectableChip *chip = chips_[d];
        chip->setSelected(d == selectedDay_);
        bool hasActive = false;
        for (const OperatingHourSlot &s : hours_)
            if (s.dayOfWeek == d && s.isActive) hasActive = true;
        if (conflicts.contains(d))
            chip->setTrailing(new DayMark(DayMark::conflict));
        else if (hasActive)
            chip->setTrailing(new DayMark(DayMark::active));
        else
            chip->setTrailing(nullptr);
        // The row scrolls sideways rather than squeezing a chip.
        chip->setMinimumSize(chip->sizeHint());
    }
}

void OperatingHoursSelector::rebuildDay() {
    // Everything below the chips follows the working list and the edited day.
    clearLayout(dayLayout_);
    cards_.clear();
    warning_ = nullptr;
    empty_ = nullptr;
    copy_ = nullptr;
    add_ = nullptr;
    refreshChips();

    const int day = selectedDay_;
    const QString dayName = operating_hours::dayName(day);
    const QMap<int, QString> conflicts = operating_hours::detectConflicts(hours_);
    QList<int> dayIndices;
    for (qsizetype i = 0; i < hours_.size(); ++i)
        if (hours_[i].dayOfWeek == day) dayIndices << int(i);

    // Heading and copy.
    auto *title =
        new ThemedLabel(texts_.dayTitlePrefix + u' ' + dayName, AppTypography::font(15, 700), roles::onSurface);
    title->setObjectName(QStringLiteral("day_title"));
    // One line beside the copy button: a wrapped heading there was cut at its second line.
    title->setWordWrap(false);
    copy_ = new AppButton(QStringLiteral("کپی به سایر روزها"), AppButtonType::text, AppIcon::copy);
    copy_->setObjectName(QStringLiteral("copy_to_other_days"));
    copy_->setHeight(36);
    copy_->setMinimumWidth(copy_->sizeHint().width()); // never cut below its label
    copy_->setEnabled(editable_ && !dayIndices.isEmpty());
    connect(copy_, &QAbstractButton::clicked, this,
            [this, day] { common::spawn(copyToOtherDays(day), QStringLiteral("operating hours copy")); });
    auto *heading = new DayHeading(title, copy_, dayHost_);
    heading->setObjectName(QStringLiteral("day_heading"));
    dayLayout_->addWidget(heading);

    if (conflicts.contains(day)) {
        auto *box = new Panel([](const ThemeData &t) { return withOpacity(t.status.danger, 0.10); },
                              [](const ThemeData &t) { return withOpacity(t.status.danger, 0.30); }, 10, dayHost_);
        box->setObjectName(QStringLiteral("conflict_warning"));
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        bl->setSpacing(AppSpacing::sm);
        bl->addWidget(new AppIconView(
                          AppIcon::warningRounded, 18, [](const ThemeData &t) { return t.status.danger; }, box),
                      0, Qt::AlignTop);
        auto *msg = new ThemedLabel(
            conflicts.value(day), AppTypography::font(12, 700), [](const ThemeData &t) { return t.status.danger; },
            box);
        msg->setWordWrap(true);
        msg->setObjectName(QStringLiteral("conflict_message"));
        bl->addWidget(msg, 1);
        warning_ = box;
        dayLayout_->addWidget(box);
    }

    if (dayIndices.isEmpty()) {
        auto *box = new QWidget(dayHost_);
        box->setObjectName(QStringLiteral("empty_day"));
        auto *el = new QVBoxLayout(box);
        el->setContentsMargins(AppSpacing::insets(0, AppSpacing::lg));
        el->setSpacing(AppSpacing::s);
        el->addWidget(new AppIconView(AppIcon::calendar, 32, roles::onSurfaceVariant, box), 0, Qt::AlignHCenter);
        auto *t = new ThemedLabel(texts_.emptyTitle, AppTypography::font(14, 700), roles::onSurface, box);
        t->setAlignment(Qt::AlignCenter);
        auto *m = new ThemedLabel(texts_.emptyMessage, AppTypography::font(12, 400), roles::onSurfaceVariant, box);
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        el->addWidget(t);
        el->addWidget(m);
        empty_ = box;
        dayLayout_->addWidget(box);
    }

    for (int pos = 0; pos < dayIndices.size(); ++pos) {
        const int index = dayIndices[pos];
        const OperatingHourSlot &slot = hours_[index];
        const quint64 key = keys_[index];
        auto *card = new Panel([](const ThemeData &t) { return t.colors.surface; },
                               [](const ThemeData &t) { return t.dividerColor; }, 12, dayHost_);
        card->setObjectName(QStringLiteral("slot_card"));
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(AppSpacing::md, AppSpacing::m, AppSpacing::md, AppSpacing::md);
        cl->setSpacing(AppSpacing::sm);
        auto *top = new QHBoxLayout;
        top->setSpacing(AppSpacing::s);
        top->addWidget(new AppIconView(AppIcon::clock, 18, roles::primary, card));
        auto *name = new ThemedLabel(slotTitle(slot, pos), AppTypography::font(13, 700), roles::onSurface, card);
        name->setObjectName(QStringLiteral("slot_title"));
        top->addWidget(name);
        top->addStretch(1);
        if (editable_) {
            auto *bin = new AppIconButton(
                AppIcon::deleteOutline, 18, 30, [](const ThemeData &t) { return t.status.danger; }, card);
            bin->setObjectName(QStringLiteral("slot_remove"));
            bin->setAccessibleName(QStringLiteral("حذف"));
            connect(bin, &QAbstractButton::clicked, this, [this, key] {
                const int i = indexOfKey(key);
                if (i >= 0) removeShift(i);
            });
            top->addWidget(bin);
        }
        cl->addLayout(top);
        auto *times = new QHBoxLayout;
        times->setSpacing(AppSpacing::sm);
        const auto tapFor = [this, key](bool start) -> std::function<void()> {
            if (!editable_) return {};
            return [this, key, start] {
                const int i = indexOfKey(key);
                if (i >= 0) common::spawn(selectTime(i, start), QStringLiteral("operating hours time"));
            };
        };
        auto *startBox = new TimeBox(QStringLiteral("ساعت شروع"), slot.startsAt, tapFor(true), card);
        startBox->setObjectName(QStringLiteral("slot_start"));
        auto *endBox = new TimeBox(QStringLiteral("ساعت پایان"), slot.endsAt, tapFor(false), card);
        endBox->setObjectName(QStringLiteral("slot_end"));
        times->addWidget(startBox, 1);
        times->addWidget(endBox, 1);
        cl->addLayout(times);
        if (operating_hours::isOvernightShift(slot.startsAt, slot.endsAt))
            cl->addWidget(new OvernightPill(card), 0, Qt::AlignLeading);
        cards_ << card;
        dayLayout_->addWidget(card);
    }

    if (editable_) {
        add_ = new AppButton(texts_.addLabelPrefix + u' ' + dayName, AppButtonType::outline, AppIcon::add, dayHost_);
        add_->setObjectName(QStringLiteral("add_slot"));
        connect(add_, &QAbstractButton::clicked, this, [this, day] { addShift(day); });
        const bool roomy = AppBreakpoints::isTabletOrDesktop(AppBreakpoints::windowWidth(this));
        if (roomy) {
            add_->setMaximumWidth(280);
            dayLayout_->addWidget(add_, 0, Qt::AlignLeading);
        } else {
            dayLayout_->addWidget(add_);
        }
    }
}

void OperatingHoursSelector::validateAndNotify() {
    const bool valid = operating_hours::detectConflicts(hours_).isEmpty();
    if (onChanged_) onChanged_(hours_, valid);
}

void OperatingHoursSelector::addShift(int day) {
    OperatingHourSlot s;
    s.dayOfWeek = day;
    s.startsAt = texts_.defaultStart;
    s.endsAt = texts_.defaultEnd;
    s.title = texts_.slotLabel + QStringLiteral(" کاری");
    s.isActive = true;
    s.isOvernight = false;
    hours_ << s;
    keys_ << nextKey_++;
    rebuildDay();
    validateAndNotify();
}

void OperatingHoursSelector::removeShift(int index) {
    if (index < 0 || index >= hours_.size()) return;
    hours_.removeAt(index);
    keys_.removeAt(index);
    rebuildDay();
    validateAndNotify();
}

QCoro::Task<void> OperatingHoursSelector::selectTime(int index, bool start) {
    if (index < 0 || index >= hours_.size()) co_return;
    const QPointer<OperatingHoursSelector> self(this);
    const quint64 key = keys_[index];
    const QString current = start ? hours_[index].startsAt : hours_[index].endsAt;
    const auto picked = co_await AppTimePickerDialog::showTimeString(this, current, texts_.timePickerTitle, clock_);
    if (!self || !picked) co_return;
    // The slot may have moved or gone while the picker was open.
    const int i = indexOfKey(key);
    if (i < 0) co_return;
    hours_[i] =
        start ? hours_[i].copyWith(std::nullopt, *picked) : hours_[i].copyWith(std::nullopt, std::nullopt, *picked);
    rebuildDay();
    validateAndNotify();
}

QCoro::Task<void> OperatingHoursSelector::copyToOtherDays(int sourceDay) {
    QList<OperatingHourSlot> snapshot;
    for (const OperatingHourSlot &s : hours_)
        if (s.dayOfWeek == sourceDay) snapshot << s;
    const QPointer<OperatingHoursSelector> self(this);
    QiroModalRoute *route = OperatingHoursCopyDialog::open(this, new OperatingHoursCopyDialog(sourceDay));
    if (!route) co_return;
    const auto r = co_await route->result();
    if (!self || !r) co_return;
    QList<int> chosen;
    for (const QVariant &v : r->toList())
        chosen << v.toInt();
    if (chosen.isEmpty()) co_return;
    for (qsizetype i = hours_.size() - 1; i >= 0; --i) {
        if (chosen.contains(hours_[i].dayOfWeek)) {
            hours_.removeAt(i);
            keys_.removeAt(i);
        }
    }
    for (int day : chosen) {
        for (const OperatingHourSlot &s : snapshot) {
            hours_ << s.copyWith(day);
            keys_ << nextKey_++;
        }
    }
    rebuildDay();
    validateAndNotify();
}

void OperatingHoursSelector::followThemeScope() {
    QiroThemeTransitionScope *scope = QiroThemeTransitionScope::of(this);
    if (scope == themeScope_) return;
    DecoratedInputReadinessParticipant::instance().detach(themeScope_);
    themeScope_ = scope;
    DecoratedInputReadinessParticipant::instance().attach(scope);
}

void OperatingHoursSelector::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    followThemeScope();
}

void OperatingHoursSelector::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange) followThemeScope();
}

void OperatingHoursSelector::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The add button stands at the start on roomy windows, full width on narrow ones.
    if (!add_) return;
    const bool roomy = AppBreakpoints::isTabletOrDesktop(AppBreakpoints::windowWidth(this));
    if ((add_->maximumWidth() == 280) != roomy) rebuildDay();
}

// ---- copy dialog ----

int OperatingHoursCopyDialog::contentWidthFor(int windowWidth) { return std::clamp(windowWidth - 32, 280, 480); }

OperatingHoursCopyDialog::OperatingHoursCopyDialog(int sourceDay, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("operating_hours_copy_dialog"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::xl, AppSpacing::lg));
    l->setSpacing(AppSpacing::sm);
    auto *title = new ThemedLabel(QStringLiteral("کپی ساعات %1 به...").arg(operating_hours::dayName(sourceDay)),
                                  AppTypography::font(16, 700), roles::onSurface, this);
    l->addWidget(title);
    for (const int d : operating_hours::weekOrder()) {
        if (d == sourceDay) {
            auto *blank = new QWidget(this);
            blank->setFixedHeight(0);
            l->addWidget(blank);
            continue;
        }
        // The box and its day name; the name follows the theme and ticks the box too.
        auto *row = new QWidget(this);
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(AppSpacing::insets(0, AppSpacing::xxs));
        rl->setSpacing(AppSpacing::sm);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("copy_day_%1").arg(d));
        box->setAccessibleName(operating_hours::dayName(d));
        auto *name = new ThemedLabel(operating_hours::dayName(d), AppTypography::font(14, 500), roles::onSurface, row);
        name->setCursor(Qt::PointingHandCursor);
        name->installEventFilter(this);
        name->setProperty("qiroDay", d);
        rl->addWidget(box);
        rl->addWidget(name, 1);
        connect(box, &QCheckBox::toggled, this, [this, d](bool on) {
            chosen_.removeAll(d);
            if (on) chosen_ << d;
            confirm_->setEnabled(!chosen_.isEmpty());
        });
        l->addWidget(row);
        boxes_.insert(d, box);
    }
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppSpacing::sm);
    actions->addStretch(1);
    cancel_ = new AppButton(QStringLiteral("انصراف"), AppButtonType::text, AppIcon::none, this);
    confirm_ = new AppButton(QStringLiteral("تایید و کپی"), AppButtonType::primary, AppIcon::none, this);
    cancel_->setObjectName(QStringLiteral("copy_cancel"));
    confirm_->setObjectName(QStringLiteral("copy_confirm"));
    for (AppButton *b : {cancel_, confirm_})
        b->setHeight(40);
    confirm_->setEnabled(false);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (auto *r = QiroModalRoute::of(this)) r->pop();
    });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (chosen_.isEmpty()) return;
        QVariantList days;
        for (int d : chosen_)
            days << d;
        if (auto *r = QiroModalRoute::of(this)) r->pop(QVariant(days));
    });
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    l->addSpacing(8);
    l->addLayout(actions);
}

bool OperatingHoursCopyDialog::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::MouseButtonRelease && o->property("qiroDay").isValid())
        if (QCheckBox *box = boxes_.value(o->property("qiroDay").toInt())) box->toggle();
    return QWidget::eventFilter(o, e);
}

void OperatingHoursCopyDialog::paintEvent(QPaintEvent *) { picker::paintDialogSurface(this); }

int OperatingHoursCopyDialog::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

QSize OperatingHoursCopyDialog::sizeHint() const { return {400, heightForWidth(400)}; }

QiroModalRoute *OperatingHoursCopyDialog::open(QWidget *context, OperatingHoursCopyDialog *dialog) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete dialog;
        return nullptr;
    }
    // The dialog's checkboxes follow the window's theme.
    for (QCheckBox *b : dialog->boxes_)
        AppTheme::styleStockWidget(b, AppTheme::of(window));
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.barrier = AppTheme::of(window).barrier;
    o.isDismissible = true;
    o.dialogMargin = 16;
    o.dialogMaxWidth = contentWidthFor(window->width()) + 32;
    return new QiroModalRoute(window, dialog, o);
}

} // namespace qiro::app
