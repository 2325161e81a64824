/*
 * Builds the orders tab: status chips, quick time extensions, then either a card of the orders on
 * the table or an invitation to place the first one. The chips only change the sheet's own copy
 * through updateStatus and extendTime, which rebuild the sheet; save sends it later. Orders, their
 * items and the total come from entry_, which the edits here leave alone, so the card stays the
 * same while status and time are being changed.
 */
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "features/waiter/presentation/waiter_session_common.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::waiter {

namespace {

// An order's status badge: waiting, at work, ready, or closed.
AppStatusChipType orderStatusChipKind(const QString &status) {
    if (status == u"pending" || status == u"waiting_payment") return AppStatusChipType::warning;
    if (status == u"confirmed" || status == u"preparing") return AppStatusChipType::info;
    if (status == u"ready" || status == u"delivered" || status == u"completed") return AppStatusChipType::success;
    if (status == u"cancelled") return AppStatusChipType::error;
    // A status not listed above, or an empty one, gets the plain badge rather than a misleading
    // colour.
    return AppStatusChipType::neutral;
}

} // namespace

// Which parts appear depends on the edited status_, not the saved one: tapping needs-cleaning
// takes the extension chips away at once, before anything is saved.
QWidget *WaiterSessionSheet::buildOrdersTab() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(sessionLabel(QStringLiteral("تغییر وضعیت میز"), w, 13, true));
    auto *statuses = new FlowLayout(nullptr, AppSpacing::s);
    for (WaiterTableStatus st :
         {WaiterTableStatus::available, WaiterTableStatus::occupied, WaiterTableStatus::billRequested,
          WaiterTableStatus::needsCleaning, WaiterTableStatus::reserved}) {
        // The current status is drawn selected; tapping it again does nothing, as updateStatus
        // returns on an equal status.
        auto *chip = waiterChip(waiterStatusLabel(st), QStringLiteral("waiter_set_") + tables::waiterStatusText(st),
                                st == status_, w);
        connect(chip, &QPushButton::clicked, this, [this, st] { updateStatus(st); });
        statuses->addWidget(chip);
    }
    v->addLayout(statuses);
    // Extra time belongs to a table in use or held, so a free one or one waiting for cleaning
    // offers none.
    if (status_ != WaiterTableStatus::available && status_ != WaiterTableStatus::needsCleaning) {
        auto *extend = new FlowLayout(nullptr, AppSpacing::s);
        extend->addWidget(sessionLabel(QStringLiteral("تمدید سریع:"), w));
        for (int m : {15, 30, 45, 60}) {
            auto *chip = waiterChip(QStringLiteral("+") + QString::number(m) + QStringLiteral(" دقیقه"),
                                    QStringLiteral("waiter_extend_%1").arg(m), false, w);
            // m is captured by value, so each chip keeps its own minutes after the loop ends. Taps
            // add up: 15 and then 30 extend the edited duration by 45.
            connect(chip, &QPushButton::clicked, this, [this, m] { extendTime(m); });
            extend->addWidget(chip);
        }
        v->addLayout(extend);
    }
    if (!entry_.orders.empty()) {
        auto *card = new QFrame(w);
        card->setObjectName(QStringLiteral("waiter_order_items"));
        auto *cv = new QVBoxLayout(card);
        // A single order is headed by the item count; with several, each is headed by its number
        // so they can be told apart.
        const bool one = entry_.orders.size() == 1;
        const auto &statusText = page_.deps().ordering.statusText;
        // Drawn before every order but the first, and once more before the total, so two orders
        // give one line between them and one above the total.
        const auto divider = [card, cv] {
            auto *line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:%1;").arg(AppTheme::of(card).dividerColor.name()));
            cv->addWidget(line);
        };
        bool first = true;
        for (const Order &o : entry_.orders) {
            if (!first) divider();
            first = false;
            // The heading, and at its far end where the order stands (a pending one still waits for the till).
            auto *head = new QHBoxLayout;
            // Number 12 heads its order with 12; a missing number, or one of 0 or less, reads as
            // temporary instead.
            head->addWidget(sessionLabel(one ? QStringLiteral("اقلام سفارش (") +
                                                   QString::number(entry_.totalItemCount()) + QStringLiteral(" قلم)")
                                             : QStringLiteral("سفارش ") + (o.orderNumber && *o.orderNumber > 0
                                                                               ? QString::number(*o.orderNumber)
                                                                               : QStringLiteral("موقتی")),
                                         card, 13, true),
                            1);
            // The status wording is supplied by the page's dependencies and may be unset; then the
            // badge is left out rather than calling an empty function.
            if (statusText) {
                auto *status =
                    new AppStatusChip(statusText(o.status), orderStatusChipKind(o.status), AppIcon::none, card);
                status->setObjectName(QStringLiteral("waiter_order_status"));
                head->addWidget(status, 0, Qt::AlignTop);
            }
            cv->addLayout(head);
            // Notes of blanks are treated as none, so no bare caption is shown.
            if (o.customerNotes && !o.customerNotes->trimmed().isEmpty())
                cv->addWidget(sessionLabel(QStringLiteral("یادداشت: ") + o.customerNotes->trimmed(), card, 12));
            cv->addWidget(buildItemsList(o.items, card));
        }
        divider();
        auto *total = sessionLabel(QStringLiteral("مجموع اقلام: ") +
                                       MoneyFormatter::formatPriceWithCurrency(entry_.runningTotal()),
                                   card, 13, true);
        total->setObjectName(QStringLiteral("waiter_running_total"));
        cv->addWidget(total);
        v->addWidget(card);
    } else if (status_ != WaiterTableStatus::needsCleaning) {
        // Reached only with no orders, and not while the table waits for cleaning, when there is
        // no guest to order.
        v->addWidget(sessionLabel(QStringLiteral("هنوز سفارشی برای این میز ثبت نشده است."), w));
        auto *first = sessionButton(QStringLiteral("ثبت اولین سفارش"), QStringLiteral("waiter_first_order"),
                                    AppButtonType::outline, w);
        first->setOnPressed([this] { openOrderFlow(); });
        v->addWidget(first);
    }
    return w;
}

// Lists one order's items, one row each: quantity badge, name over its modifiers, and price. The
// whole list hangs under the parent passed in and goes with it when the sheet rebuilds.
QWidget *WaiterSessionSheet::buildItemsList(const std::vector<orders::OrderItem> &items, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("waiter_items_list"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    if (items.empty()) {
        auto *none = sessionLabel(QStringLiteral("اقلامی ثبت نشده است"), w, 12);
        QPalette p = none->palette();
        p.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
        none->setPalette(p);
        v->addWidget(none);
        return w;
    }
    for (const orders::OrderItem &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        auto *qty = sessionLabel(QString::number(item.quantity) + QStringLiteral("×"), w, 12, true);
        qty->setObjectName(QStringLiteral("waiter_item_quantity"));
        qty->setWordWrap(false);
        qty->setStyleSheet(
            QStringLiteral("QLabel{color:%1;background:%2;border-radius:6px;padding:1px 6px;}")
                .arg(AppTheme::of(this).colors.primary.name(), AppTheme::of(this).colors.primaryContainer.name()));
        row->addWidget(qty, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *name = sessionLabel(item.name, w, 13, true);
        name->setWordWrap(false);
        name->setObjectName(QStringLiteral("waiter_item_name"));
        name->setMinimumWidth(0);
        // The name takes what width the badge and price leave and is cut off beyond it, so a long
        // name does not push the price out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        // Modifiers are joined on one line under the name, cut off the same way; without them the
        // row has no second line.
        if (!item.modifiers.empty()) {
            QStringList names;
            for (const orders::OrderItemModifier &m : item.modifiers)
                names << m.name;
            auto *mods = sessionLabel(names.join(QStringLiteral("، ")), w, 11);
            mods->setWordWrap(false);
            mods->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            QPalette p = mods->palette();
            p.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
            mods->setPalette(p);
            texts->addWidget(mods);
        }
        row->addLayout(texts, 1);
        // The line is the unit price times the quantity; modifiers are not in it.
        auto *price = sessionLabel(MoneyFormatter::formatPriceWithCurrency(item.unitPrice * item.quantity), w, 12);
        price->setObjectName(QStringLiteral("waiter_item_price"));
        price->setWordWrap(false);
        row->addWidget(price, 0, Qt::AlignTop);
        v->addLayout(row);
    }
    return w;
}

} // namespace qiro::app::waiter
