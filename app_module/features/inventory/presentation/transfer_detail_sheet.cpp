/*
 * Shows a read-only bottom sheet for one inventory transfer: its notes, a heading with item count
 * and date, a card per item, and a total when there are prices. The transfer is copied into a
 * builder function, which assembles the widgets from top to bottom and adds up the total in the
 * same pass that creates the item cards. The coroutine then awaits the sheet, and nothing is
 * returned or written back.
 */
#include "features/inventory/presentation/inventory_sheets.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_images.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::inventory {

// The transfer is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the caller moved on while the sheet was still open.
QCoro::Task<void> showTransferDetailSheet(QWidget *context, InventoryTransfer transfer) {
    // Captures its own copy of the transfer, so building the sheet does not rely on the caller's
    // object. The explicit QWidget return type is needed to let a QiroBottomSheet pointer match
    // the function signature.
    const std::function<QWidget *()> builder = [transfer]() -> QWidget * {
        auto *sheet = new QiroBottomSheet(
            QiroBottomSheet::titled(QStringLiteral("جزئیات سند/حواله انبار"), transfer.routeDisplay()));
        QWidget *body = QiroBottomSheet::newColumn(AppSpacing::m);
        QWidget *footer = QiroBottomSheet::newRow(AppSpacing::sm);
        sheet->setBody(body);
        sheet->setFooter(footer);
        // There is nothing to confirm or save here, so the footer is set but kept hidden.
        footer->hide();
        sheet->setObjectName(QStringLiteral("inventory_transfer_detail_sheet"));
        // The cast is unchecked and relies on newColumn() installing a QVBoxLayout; another layout
        // type there would make the calls on col undefined.
        auto *col = static_cast<QVBoxLayout *>(body->layout());
        // Both tests are needed: the notes may be absent, or present but blank, and either way the
        // card is left out.
        if (transfer.notes && !transfer.notes->isEmpty()) {
            auto *card = new AppCard(nullptr, {12, 10, 12, 10});
            card->setObjectName(QStringLiteral("inventory_transfer_notes"));
            auto *l = new QHBoxLayout;
            l->setSpacing(AppSpacing::sm);
            l->addWidget(new InventoryIcon(AppIcon::receiptLong, 18, roles::onSurfaceVariant), 0, Qt::AlignTop);
            l->addWidget(invLabel(*transfer.notes, AppTypography::font(13)), 1);
            card->contentLayout()->addLayout(l);
            col->addWidget(card);
        }
        auto *head = new QHBoxLayout;
        head->addWidget(invLabel(QStringLiteral("اقلام سند (") +
                                     common::toPersianDigits(QString::number(transfer.items.size())) +
                                     QStringLiteral(" قلم)"),
                                 AppTypography::font(13, 600)),
                        1);
        // Prefers the transfer time and falls back to the creation time; with neither, the heading
        // shows only the item count.
        const OptText when = transfer.transferredAt ? transfer.transferredAt : transfer.createdAt;
        if (when)
            head->addWidget(invLabel(AppDateFormatter::formatDate(QDateTime::fromString(*when, Qt::ISODate)),
                                     AppTypography::figures(12), roles::onSurfaceVariant));
        col->addLayout(head);
        // Kept apart from the total because a sum of 0 is ambiguous: it can mean that no item has
        // a price, or that the priced items cost nothing.
        bool anyCost = false;
        double total = 0;
        // The ingredient may be missing from an item, so each use of it below tests for that first
        // and falls back to a default icon, a placeholder name or an empty unit. The item still
        // gets its card, so the number of cards matches the count in the heading.
        for (const InventoryTransferItem &i : transfer.items) {
            auto *card = new AppCard(nullptr, {12, 10, 12, 10});
            auto *h = new QHBoxLayout;
            h->setSpacing(AppSpacing::m);
            card->contentLayout()->addLayout(h);
            h->addWidget(new AppIngredientAvatar(i.ingredient ? i.ingredient->thumbnailUrl : std::nullopt,
                                                 i.ingredient ? i.ingredient->imageUrl : std::nullopt, 36,
                                                 AppIcon::grain),
                         0, Qt::AlignVCenter);
            auto *left = new QVBoxLayout;
            left->addWidget(invLabel(i.ingredient ? i.ingredient->name : QStringLiteral("ماده ناشناخته"),
                                     AppTypography::font(13, 600)));
            if (i.unitCost)
                left->addWidget(invLabel(QStringLiteral("قیمت واحد: ") + moneyText(*i.unitCost),
                                         AppTypography::figures(12), roles::onSurfaceVariant));
            // The stretch factor gives the name column the spare width, which pushes quantity and
            // line cost to the far edge.
            h->addLayout(left, 1);
            auto *right = new QVBoxLayout;
            right->addWidget(
                invLabel(quantityWithUnit(i.quantity, i.ingredient ? i.ingredient->displayUnit() : QString()),
                         AppTypography::figures(13, 600)));
            if (i.unitCost) {
                anyCost = true;
                // Sums the unrounded products, not the formatted texts. With 2 units at 50, 3
                // units without a price and 4 units at 10, the total is 100 + 40 = 140; the
                // unpriced item adds nothing.
                total += *i.unitCost * i.quantity;
                right->addWidget(
                    invLabel(moneyText(*i.unitCost * i.quantity), AppTypography::figures(12), roles::onSurfaceVariant));
            }
            h->addLayout(right);
            col->addWidget(card);
        }
        // One priced item is enough to show this card, so the total covers the priced items only
        // and may be less than the value of the whole transfer.
        if (anyCost) {
            auto *box = new AppCard(nullptr, {12, 10, 12, 10});
            box->setObjectName(QStringLiteral("inventory_transfer_total"));
            auto *h = new QHBoxLayout;
            box->contentLayout()->addLayout(h);
            h->addWidget(invLabel(QStringLiteral("مجموع ارزش سند/حواله:"), AppTypography::font(13, 600)), 1);
            h->addWidget(invLabel(moneyText(total), AppTypography::figures(14, 700)));
            col->addWidget(box);
        }
        return sheet;
    };
    // The builder is a local of this coroutine, so it stays alive until show() completes.
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::inventory
