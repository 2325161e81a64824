/*
 * Asks how many minutes an order will take, offering a base time and three longer ones in a bottom
 * sheet, and returns the choice or none. Two coroutines share a PrepChoice: one stays with the
 * sheet until it is gone, the other waits for the first decision and returns it at once. The chips
 * change a shared selection, and the confirm button turns that selection into the decision.
 */
#include "features/orders/presentation/order_prep_time_sheet.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/order_detail_common.h"
#include "features/orders/presentation/order_detail_sheet.h"

#include "common/async/notifier.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/order_cancel_sheet.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/order_status_timeline.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::orders {

namespace {

// The prep time chosen in its sheet: known at the press of a button, or
// none when the sheet went away without one.
struct PrepChoice {
    // Wakes the coroutine waiting in showPrepTimeSheet.
    common::Notifier decided;
    std::optional<int> minutes;
    bool done = false;
    void decide(std::optional<int> m) {
        // The first decision stands. The sheet's end reports none even after a confirm, and
        // without this test it would overwrite the chosen minutes.
        if (done) return;
        done = true;
        minutes = m;
        // Comes last, because the woken coroutine reads minutes straight away.
        decided.notify();
    }
};

// Takes its arguments by value: it outlives showPrepTimeSheet, which returns while the sheet is
// still closing, so references into that call would dangle.
QCoro::Task<void> showPrepSheetUntilGone(QWidget *context, std::function<QWidget *()> builder,
                                         std::shared_ptr<PrepChoice> choice) {
    co_await QiroBottomSheet::show(context, builder);
    // Covers a sheet dismissed without a button, where the waiting coroutine would otherwise never
    // resume. After a button press it has no effect.
    choice->decide(std::nullopt);
}

} // namespace

QCoro::Task<std::optional<int>> showPrepTimeSheet(QWidget *context, Order order) {
    // The vendor's own figure wins over the estimate, and 20 stands in when both are absent. An
    // estimate of 25 alone gives chips for 25, 35, 45 and 55 minutes.
    const int base = int(order.vendorAdjustedPrepMinutes.value_or(order.estimatedPrepMinutes.value_or(20)));
    // Held by shared pointer because the handlers use it long after the builder has returned.
    auto selection = std::make_shared<int>(base);
    auto choice = std::make_shared<PrepChoice>();
    const auto builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        col->addWidget(text(QStringLiteral("مدت زمان تخمینی برای تهیه سفارش را تایید یا در صورت شلوغی آشپزخانه "
                                           "افزایش دهید:"),
                            AppTypography::font(13.5)));
        auto *host = new QWidget;
        auto *flow = new FlowLayout(host, AppSpacing::sm);
        auto chips = std::make_shared<QList<QPair<int, AppSelectableChip *>>>();
        // Matched to the chips by index: entry i belongs to base + 10 * i, so the texts and the
        // step in the loop have to change together.
        const QString suffix[] = {QStringLiteral(" دقیقه (محاسبه خودکار)"), QStringLiteral(" دقیقه (+۱۰)"),
                                  QStringLiteral(" دقیقه (+۲۰)"), QStringLiteral(" دقیقه (+۳۰)")};
        // Created ahead of the footer it sits in, because relabel captures it and the chips
        // capture relabel.
        auto *confirm = new AppButton(QString(), AppButtonType::primary, AppIcon::check);
        confirm->setObjectName(QStringLiteral("prep_confirm"));
        const auto relabel = [confirm, selection, chips] {
            // The minutes are plain Latin digits; the "+۱۰" parts belong to the fixed texts.
            confirm->setText(QStringLiteral("تایید (") + QString::number(*selection) + QStringLiteral(" دقیقه)"));
            confirm->update();
            // The list is shared, so chips added after relabel was made are updated too. Setting
            // all of them keeps exactly one selected.
            for (auto &[v, c] : *chips)
                c->setSelected(v == *selection);
        };
        for (int i = 0; i < 4; ++i) {
            const int value = base + 10 * i;
            // "+۱۰" reads left to right inside the Persian label: without the mark the plus
            // would stand after the number ("۱۰+", more than ten).
            const QString added = QString(suffix[i]).replace(QStringLiteral("(+"), QStringLiteral("(\u200E+"));
            auto *chip = new AppSelectableChip(QString::number(value) + added, value == base);
            chip->setObjectName(QStringLiteral("prep_chip_%1").arg(value));
            chip->setOnSelected([selection, value, relabel](bool) {
                *selection = value;
                relabel();
            });
            chips->append({value, chip});
            flow->addWidget(chip);
        }
        col->addWidget(host);
        auto *footer = new QWidget;
        auto *fl = new QHBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *no = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        no->setObjectName(QStringLiteral("prep_cancel"));
        no->setFullWidth(true);
        confirm->setFullWidth(true);
        fl->addWidget(no, 1);
        fl->addWidget(confirm, 2);
        // The button was created without text; this first call gives it the base time.
        relabel();
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("تایید سفارش و زمان آماده‌سازی");
        p.subtitle = QStringLiteral("سفارش ") + common::toPersianDigits(order.displayNumber());
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("order_prep_sheet"));
        no->setOnPressed([sheet, choice] {
            // Decided before closing, so the caller is released without waiting for the sheet.
            choice->decide(std::nullopt);
            sheet->closeWith(std::nullopt);
        });
        confirm->setOnPressed([sheet, selection, choice] {
            // Must come before closeWith: if the sheet finished first, its none would be the
            // decision that stands and the chosen minutes would be lost. The value given to
            // closeWith is not read here.
            choice->decide(*selection);
            sheet->closeWith(QVariant(*selection));
        });
        return sheet;
    };
    // The choice counts at the press: the confirmation (and its kitchen
    // ticket) does not wait for the sheet's way out, nearly half a second.
    common::spawn(showPrepSheetUntilGone(context, builder, choice), QStringLiteral("prep time sheet"));
    // Resumes at the first decision, when the sheet may still be on screen, so a caller cannot
    // assume that it has gone.
    co_await choice->decided.wait();
    // None stands for both the cancel button and a dismissed sheet; the caller cannot tell them
    // apart.
    co_return choice->minutes;
}

} // namespace qiro::app::orders
