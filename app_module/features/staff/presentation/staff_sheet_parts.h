/*
 * Builds the pieces the employee sheets are put together from: tinted chip icons, loading rows, a
 * tappable card, the expiry card and the scope cards with their venue or branch list. The builders
 * draw from the values passed in and report a tap through a callback, so the caller changes its
 * own fields and draws again where the look depends on them. Object names are made from the
 * caller's prefix and an id or index. StaffFocusKeeper needs those names to stay the same from one
 * build to the next.
 */
#pragma once

// What the staff sheets share: chip marks, the expiry card, the scope lists and the focus keeper.

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_models.h"
#include "features/staff/presentation/staff_sheet.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace qiro::app::staff::sheet_parts {

const QString kNoRight = QStringLiteral("شما دسترسی ویرایش ندارید");

// A count without a case falls to the custom-date text, so -1 needs no case of its own. A count of
// 2 would get the same text, so a new preset has to be added here to be named.
inline QString monthsChipLabel(int months) {
    switch (months) {
    case 0: return QStringLiteral("نامحدود (دائمی)");
    case 1: return QStringLiteral("۱ ماهه");
    case 3: return QStringLiteral("۳ ماهه");
    case 6: return QStringLiteral("۶ ماهه");
    case 12: return QStringLiteral("۱ ساله");
    default: return QStringLiteral("تاریخ دلخواه...");
    }
}

// The key goes into object names without a minus sign: 0 gives "0", 6 gives "6", and -1 or another
// negative number gives "m1".
inline QString monthsKey(int months) { return months < 0 ? QStringLiteral("m1") : QString::number(months); }

// Today's date on the app's clock, in the Jalali calendar.
inline JalaliDate sheetToday(const AppServices &app) {
    // The moment is turned into local time before its date is taken, because late evening in UTC
    // can already be the next day for the user.
    return JalaliDate::fromDate(app.clock().now().toLocalTime().date());
}

// One scope card: the mode it stands for, its title, the line that explains it and its icon. The
// texts are plain UTF-8 bytes, so they are read through QString::fromUtf8.
struct ScopeRow {
    EmployeeScopeMode mode;
    const char *title;
    const char *line;
    AppIcon icon;
};
// The position here is the index in the cards' object names, so _scope_1 is specificVenues.
// addStaffScopeCards walks exactly three rows, so a fourth needs that loop changed too.
const ScopeRow kScopeRows[] = {
    {EmployeeScopeMode::vendorWide, "دسترسی سراسری (کل مجموعه)",
     "دسترسی کامل به تمام مجموعه‌ها و شعب فعلی و آینده", AppIcon::language},
    {EmployeeScopeMode::specificVenues, "مجموعه‌های مشخص",
     "دسترسی به مجموعه‌های انتخاب‌شده و تمامی شعب آن‌ها",
     AppIcon::business},
    {EmployeeScopeMode::specificBranches, "شعب مشخص",
     "دسترسی به شعب انتخاب‌شده به‌صورت مجزا", AppIcon::store},
};

// A chip's mark in the chip's text colour, off and when chosen.
inline QIcon staffChipIcon(const std::function<void(QPainter &, const QRectF &, const QColor &)> &paint,
                           const ThemeData &theme) {
    // The same drawing runs twice, on a fresh transparent pixmap for each button state, and Qt
    // picks the On one while a checkable chip is checked. The colours are fixed in the pixels, so
    // a new theme needs a new icon.
    QIcon out;
    for (const auto &[state, color] :
         {std::pair{QIcon::Off, theme.colors.primary}, std::pair{QIcon::On, theme.colors.onPrimary}}) {
        // 32 pixels at a ratio of 2 make 16 logical units, which is why the callback is given a 16
        // by 16 rectangle.
        QPixmap pm(32, 32);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QRectF(0, 0, 16, 16), color);
        // The painter has to let go of the pixmap before the icon takes a share of it.
        p.end();
        out.addPixmap(pm, QIcon::Normal, state);
    }
    return out;
}
inline QIcon staffChipIcon(AppIcon icon, const ThemeData &theme) {
    return staffChipIcon([icon](QPainter &p, const QRectF &r, const QColor &c) { AppIcons::paint(p, icon, r, c); },
                         theme);
}

inline QIcon staffShieldIcon(const ThemeData &theme) {
    return staffChipIcon(
        [](QPainter &p, const QRectF &r, const QColor &c) { paintNavGlyph(p, NavGlyph::addModerator, r, c); }, theme);
}

// A box built anew hides its focused widget, and the scroll area around it then
// jumps to whichever widget takes the focus next. The focus waits on the box
// itself meanwhile and comes back to the new widget of the same name.
class StaffFocusKeeper {
public:
    // Make it before the box is cleared, while the focused widget still exists. With the focus
    // elsewhere name_ stays empty and the destructor does nothing. isAncestorOf is false for the
    // box itself, so a box that holds the focus is left as it is.
    explicit StaffFocusKeeper(QWidget *box) : box_(box) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !box->isAncestorOf(focus)) return;
        name_ = focus->objectName();
        box->setFocusPolicy(Qt::ClickFocus);
        box->setFocus(Qt::OtherFocusReason);
    }
    ~StaffFocusKeeper() {
        // Runs when the rebuilding scope ends, with the new widgets in place. A focused widget
        // without a name cannot be looked up again, and the focus then stays on the box, as it
        // does when no new widget has the old name.
        if (name_.isEmpty() || !box_) return;
        if (auto *again = box_->findChild<QWidget *>(name_)) again->setFocus(Qt::OtherFocusReason);
    }
    // A copy would hand the focus back a second time when destroyed.
    StaffFocusKeeper(const StaffFocusKeeper &) = delete;
    StaffFocusKeeper &operator=(const StaffFocusKeeper &) = delete;

private:
    QPointer<QWidget> box_;
    QString name_;
};

inline QWidget *staffRowsSkeleton(int rows, const QString &name, QWidget *parent) {
    // Row i is given 0.1 * i, so the third bar runs 0.2 behind the first. The name sits on the
    // group, so the loading state can be found as one widget.
    auto *group = new AppSkeletonGroup(parent);
    group->setObjectName(name);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    for (int i = 0; i < rows; ++i)
        v->addWidget(new AppSkeleton(-1, 44, SkeletonShape::roundedRectangle, std::nullopt, 0.1 * i, group));
    return group;
}

// A card that runs its action when tapped while enabled.
class TapPanel : public compact::Panel {
public:
    TapPanel(std::function<void()> onTap, QWidget *parent) : compact::Panel(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A tap counts on release and inside the card, so pressing, sliding off and letting go cancels
    // it. Enabled buttons in the card take their own clicks, which do not arrive here. The base
    // handler still uses the card after onTap_, so the action must not delete the card on the
    // spot.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
        compact::Panel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
};

// The expiry card: an icon, the date or "permanent" with its hint, a clear
// button when there is a date and a chevron; a tap opens the picker.
inline QWidget *expiryCard(QWidget *parent, const QString &prefix, const std::optional<JalaliDate> &expiry,
                           bool expiredLook, bool enabled, const std::function<void()> &onPick,
                           const std::function<void()> &onClear) {
    // Two inputs give three looks: no date is the infinity mark in a muted colour, a date is the
    // calendar in the primary colour, and a date with expiredLook is the timer in the error
    // colour. The caller decides expiredLook; the date is not compared with today here.
    auto *card = new TapPanel(onPick, parent);
    card->setObjectName(prefix + QStringLiteral("_expiry_card"));
    card->setHighlighted(expiry.has_value() && !expiredLook);
    card->setEnabled(enabled);
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(AppSpacing::card());
    h->setSpacing(AppSpacing::m);
    const AppIconView::ColorRole tone = !expiry       ? AppIconView::ColorRole(roles::onSurfaceVariant)
                                        : expiredLook ? AppIconView::ColorRole(roles::error)
                                                      : AppIconView::ColorRole(roles::primary);
    auto *mark = new AppIconView(!expiry       ? AppIcon::infinity
                                 : expiredLook ? AppIcon::timer
                                               : AppIcon::calendar,
                                 22, tone, card);
    mark->setObjectName(prefix + QStringLiteral("_expiry_icon"));
    h->addWidget(mark, 0, Qt::AlignVCenter);
    auto *v = new QVBoxLayout;
    v->setSpacing(AppSpacing::xxs);
    QLabel *main = nullptr;
    if (!expiry) {
        main = compact::heading(QStringLiteral("دسترسی نامحدود و دائمی"), card, 14);
        v->addWidget(main);
        v->addWidget(compact::note(QStringLiteral("برای تعیین تاریخ انقضا ضربه بزنید"), {}, card));
    } else {
        // The formatter takes a date with a time, so the day is passed as 00:00 local time.
        const QDateTime local = JalaliDateTime{*expiry, QTime(0, 0)}.toLocalDateTime();
        main = compact::text(AppDateFormatter::formatFullDate(local), {}, card,
                             expiredLook ? compact::Tone::danger : compact::Tone::primary);
        QFont f = main->font();
        f.setPixelSize(14);
        f.setBold(true);
        main->setFont(f);
        v->addWidget(main);
        v->addWidget(compact::note(QStringLiteral("برای تغییر یا حذف انقضا ضربه بزنید"), {}, card));
    }
    main->setObjectName(prefix + QStringLiteral("_expiry_text"));
    h->addLayout(v, 1);
    if (expiry) {
        auto *clear = compact::button(QStringLiteral("دائمی‌سازی"), prefix + QStringLiteral("_expiry_clear"),
                                      card, AppButtonType::text, 32);
        clear->setToolTip(prefix == QLatin1String("add_employee")
                              ? QStringLiteral("دائمی‌سازی (حذف انقضا)")
                              : QStringLiteral("دائمی‌سازی (حذف تاریخ انقضا)"));
        clear->setEnabled(enabled);
        QObject::connect(clear, &QAbstractButton::clicked, card, [onClear] { onClear(); });
        h->addWidget(clear, 0, Qt::AlignVCenter);
    }
    h->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant, card), 0, Qt::AlignVCenter);
    return card;
}

// The three scope cards of both employee sheets ("<prefix>_scope_<i>" and its card); the
// whole card chooses, as its radio does, and a choice reports its mode.
inline void addStaffScopeCards(QVBoxLayout *to, QWidget *parent, const QString &prefix, EmployeeScopeMode current,
                               bool enabled, const std::function<void(EmployeeScopeMode)> &onChosen) {
    const QColor iconColor = AppTheme::of(parent).colors.primary;
    for (int i = 0; i < 3; ++i) {
        const ScopeRow &row = kScopeRows[i];
        // TapPanel wants its action before the radio exists, so the two share this holder, which
        // is filled further down. The QPointer turns null if the radio goes first, and a tap then
        // does nothing.
        auto held = std::make_shared<QPointer<QRadioButton>>();
        auto *card = new TapPanel(
            [held] {
                if (*held && (*held)->isEnabled()) (*held)->click();
            },
            parent);
        card->setObjectName(prefix + QStringLiteral("_scope_card_%1").arg(i));
        card->setHighlighted(current == row.mode);
        auto *h = new QVBoxLayout(card);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        auto *radio = new QRadioButton(QString::fromUtf8(row.title), card);
        radio->setIcon(AppIcons::icon(row.icon, 18, iconColor));
        radio->setObjectName(prefix + QStringLiteral("_scope_%1").arg(i));
        *held = radio;
        radio->setChecked(current == row.mode);
        radio->setEnabled(enabled);
        h->addWidget(radio);
        h->addWidget(compact::note(QString::fromUtf8(row.line), {}, card));
        const EmployeeScopeMode mode = row.mode;
        // clicked is not emitted by setChecked, so drawing the cards reports no choice. Each radio
        // has its own card as parent, so Qt does not uncheck the other two: the caller has to
        // build the cards again for the old mark to go.
        QObject::connect(radio, &QRadioButton::clicked, card, [onChosen, mode] { onChosen(mode); });
        to->addWidget(card);
    }
}

// The scope lists of both employee sheets: venue cards or branch cards, ticked by id.
inline QWidget *staffScopeList(QWidget *parent, const QString &prefix, EmployeeScopeMode mode,
                               const QList<StaffVenue> &venues, bool loaded, bool failed, const QStringList &venueIds,
                               const QStringList &branchIds, bool enabled, const QString &failedText,
                               const QString &emptyText, const std::function<void(QString)> &toggleVenue,
                               const std::function<void(QString)> &toggleBranch) {
    // loaded is asked first, so failed counts only while there is no list. The id lists are read
    // for the ticks and not changed here.
    auto *box = new QWidget(parent);
    box->setObjectName(prefix + QStringLiteral("_scope_list"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    if (!loaded) {
        v->addWidget(failed ? compact::note(failedText, prefix + QStringLiteral("_scope_error"), box, true)
                            : staffRowsSkeleton(2, prefix + QStringLiteral("_scope_loading"), box));
        return box;
    }
    if (venues.isEmpty()) {
        v->addWidget(compact::note(emptyText, {}, box));
        return box;
    }
    // A card per venue or branch: its tick box, its text and, ticked, the card tinted and outlined.
    const auto card = [box](const QString &name, const QString &text, bool ticked, bool enabled,
                            const std::function<void()> &onToggle, QWidget *trailing) {
        auto held = std::make_shared<QPointer<QCheckBox>>();
        auto *panel = new TapPanel(
            [held] {
                if (*held && (*held)->isEnabled()) (*held)->click();
            },
            box);
        panel->setObjectName(name + QStringLiteral("_card"));
        panel->setHighlighted(ticked);
        auto *h = new QHBoxLayout(panel);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        h->setSpacing(AppSpacing::sm);
        auto *check = new QCheckBox(panel);
        check->setObjectName(name);
        check->setChecked(ticked);
        check->setEnabled(enabled);
        *held = check;
        h->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xs);
        texts->addWidget(compact::heading(text, panel, 13));
        h->addLayout(texts, 1);
        if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
        // The card recolours itself, so a tick needs no rebuild. Card and id list stay in step
        // because one click flips each of them once.
        QObject::connect(check, &QCheckBox::clicked, panel, [panel, onToggle](bool on) {
            panel->setHighlighted(on);
            onToggle();
        });
        return panel;
    };
    if (mode == EmployeeScopeMode::specificVenues) {
        v->addWidget(
            compact::heading(QStringLiteral("مجموعه‌های مجاز را انتخاب کنید:"), box, 13));
        for (const StaffVenue &venue : venues) {
            auto *count = new AppStatusChip(common::toPersianDigits(QString::number(venue.branches.size())) +
                                                QStringLiteral(" شعبه"),
                                            AppStatusChipType::neutral, AppIcon::none, box);
            count->setObjectName(prefix + QStringLiteral("_venue_branches_") + venue.id);
            const QString id = venue.id;
            v->addWidget(card(
                prefix + QStringLiteral("_venue_") + venue.id, venue.name, venueIds.contains(venue.id), enabled,
                [toggleVenue, id] { toggleVenue(id); }, count));
        }
    } else {
        v->addWidget(compact::heading(QStringLiteral("شعب مجاز را انتخاب کنید:"), box, 13));
        const ThemeData &t = AppTheme::of(box);
        for (const StaffVenue &venue : venues) {
            if (venue.branches.isEmpty()) continue;
            auto *head = new QHBoxLayout;
            head->setSpacing(AppSpacing::xs);
            auto *mark = new QLabel(box);
            mark->setObjectName(prefix + QStringLiteral("_venue_mark_") + venue.id);
            mark->setPixmap(AppIcons::icon(AppIcon::business, 16, t.colors.onSurfaceVariant).pixmap(16, 16));
            head->addWidget(mark);
            head->addWidget(compact::note(venue.name, {}, box), 1);
            v->addLayout(head);
            for (const auto &[id, name] : venue.branches) {
                // Copied because C++17 does not let a lambda capture a structured binding.
                const QString branchId = id;
                v->addWidget(card(
                    prefix + QStringLiteral("_branch_") + id, name, branchIds.contains(id), enabled,
                    [toggleBranch, branchId] { toggleBranch(branchId); }, nullptr));
            }
        }
    }
    return box;
}

// Toggling "a" in [a, b] gives [b], and once more gives [b, a]: the membership returns but the
// order does not.
inline void staffToggle(QStringList &ids, const QString &id) {
    if (ids.contains(id))
        ids.removeAll(id);
    else
        ids << id;
}

} // namespace qiro::app::staff::sheet_parts
