/*
 * Draws a seating's action log from actions_, which the constructor fills from the entry or
 * loadActions fetches later. The tab shows one of three states: a spinner while loading, an empty
 * note, or one row per action in the order the vector holds them. A row takes its mark from the
 * action's type, and has a second line only when there is a name or note to put on it.
 */
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "features/waiter/presentation/waiter_session_common.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::waiter {

// The table is built once, on the first call, and shared by later ones. Keys must match the action
// types exactly, case included.
AppIcon waiterActionIcon(const QString &actionType) {
    static const QHash<QString, AppIcon> icons{
        {QStringLiteral("seated"), AppIcon::groupAdd},
        {QStringLiteral("order_placed"), AppIcon::receiptLong},
        {QStringLiteral("order_status_updated"), AppIcon::sync},
        {QStringLiteral("food_served"), AppIcon::roomService},
        {QStringLiteral("time_extended"), AppIcon::moreTime},
        {QStringLiteral("status_changed"), AppIcon::changeCircle},
        {QStringLiteral("guest_count_updated"), AppIcon::eventSeat},
        {QStringLiteral("lead_waiter_assigned"), AppIcon::badge},
        {QStringLiteral("table_cleaned"), AppIcon::cleaning},
    };
    // An unlisted type, or an empty one, still gets a mark: it falls back to the history icon.
    return icons.value(actionType, AppIcon::history);
}

QWidget *WaiterSessionSheet::buildHistoryTab() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    // Tested before emptiness, since actions_ is still empty while the first load runs and would
    // read as no activity.
    if (loadingActions_) {
        auto *spinner = new AppSpinner(28, w);
        spinner->setObjectName(QStringLiteral("waiter_actions_loading"));
        v->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (actions_.empty()) {
        auto *mark = new QLabel(w);
        mark->setObjectName(QStringLiteral("waiter_history_empty_icon"));
        mark->setPixmap(AppIcons::icon(AppIcon::clock, 40, withOpacity(AppTheme::of(w).colors.onSurfaceVariant, 0.45))
                            .pixmap(40, 40));
        v->addWidget(mark, 0, Qt::AlignHCenter);
        auto *none = sessionLabel(QStringLiteral("هنوز فعالیت یا سفارشی برای این جلسه ثبت نشده است."), w);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
    } else {
        // The staff's timeline: a tinted box an action, its mark by its kind.
        const ThemeData &t = AppTheme::of(w);
        const QColor muted = t.colors.onSurfaceVariant;
        v->setSpacing(AppSpacing::xs);
        for (const TableSessionActionModel &a : actions_) {
            auto *row = new QFrame(w);
            row->setObjectName(QStringLiteral("waiter_action_row"));
            // The rule names the row's object name because QLabel is itself a QFrame: a bare
            // QFrame rule would tint and round the labels inside too.
            row->setStyleSheet(QStringLiteral("QFrame#waiter_action_row{background:%1;border-radius:8px;}")
                                   .arg(withOpacity(t.colors.surfaceContainerHighest, 0.4).name(QColor::HexArgb)));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
            h->setSpacing(AppSpacing::sm);
            auto *mark = new QLabel(row);
            mark->setObjectName(QStringLiteral("waiter_action_mark"));
            mark->setPixmap(AppIcons::icon(waiterActionIcon(a.actionType), 16, muted).pixmap(16, 16));
            h->addWidget(mark, 0, Qt::AlignTop);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(AppSpacing::xxs);
            auto *first = new QHBoxLayout;
            first->addWidget(sessionLabel(a.actionLabel, row, 12, true), 1);
            // An action without a time simply has no clock; a stored time is shown in the device's
            // own zone.
            if (a.createdAt) {
                auto *at = sessionLabel(a.createdAt->toLocalTime().toString(QStringLiteral("HH:mm")), row, 11);
                at->setWordWrap(false);
                first->addWidget(at, 0, Qt::AlignLeft);
            }
            lines->addLayout(first);
            // A missing text and one of blanks count the same, so neither leaves an empty second
            // line.
            const QString who = a.employeeName.value_or(QString()).trimmed();
            const QString notes = a.notes.value_or(QString()).trimmed();
            if (!who.isEmpty() || !notes.isEmpty()) {
                auto *second = new QHBoxLayout;
                second->setSpacing(AppSpacing::xs);
                if (!who.isEmpty()) {
                    auto *person = new QLabel(row);
                    person->setPixmap(AppIcons::icon(AppIcon::person, 12, muted).pixmap(12, 12));
                    second->addWidget(person);
                    auto *name = sessionLabel(who, row, 11, true);
                    name->setWordWrap(false);
                    second->addWidget(name);
                }
                if (!notes.isEmpty()) {
                    auto *note = sessionLabel(notes, row, 11);
                    note->setWordWrap(false);
                    // Ignored lets the note shrink below its text's width, so a long note is cut
                    // off rather than widening the sheet now that it does not wrap.
                    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                    second->addWidget(note, 1);
                } else {
                    // With no note to take the spare width, the stretch keeps the person's mark
                    // and name together.
                    second->addStretch(1);
                }
                lines->addLayout(second);
            }
            h->addLayout(lines, 1);
            v->addWidget(row);
        }
    }
    return w;
}

} // namespace qiro::app::waiter
