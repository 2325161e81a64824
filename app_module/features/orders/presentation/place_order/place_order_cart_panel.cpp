/*
 * Draws the cart from draft_ and slides its panel open or closed. Each rebuild makes the cards
 * anew, then the title, the panel's fit and the slide, and last the room the menu has left. A tap
 * on a line's stepper changes the draft, refreshes the chrome and the menu, and comes back here.
 * cartOpen_ is the state wanted and cartShown_ the state last animated towards, so a slide starts
 * only when the two differ, while a plain change of quantity leaves the panel where it is.
 */
#include "features/orders/presentation/place_order/place_order_common.h"
#include "place_order_page.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>

#include <QEasingCurve>
#include <QVBoxLayout>
#include <cmath>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

// Call this after every change to draft_.items or cartOpen_: the cards, the count, the slide and
// the menu's margins are all worked out here from those two. An empty draft forces the cart
// closed, but a draft that gains lines does not open it.
void PlaceOrderPage::rebuildCart() {
    clearLayout(cartList_);
    if (draft_.items.empty()) cartOpen_ = false;
    // Emptied, the panel keeps listing the lines it had while it slides away.
    if (!draft_.items.empty()) cartShownItems_ = draft_.items;
    // A copy, so the loops below do not depend on cartShownItems_, which may be cleared further
    // down.
    const std::vector<DraftOrderItem> shownLines = draft_.items.empty() ? cartShownItems_ : draft_.items;
    for (int i = 0; i < int(shownLines.size()); ++i) {
        const DraftOrderItem &line = shownLines[std::size_t(i)];
        auto *card = new AppCard(nullptr, QMargins(10, 8, 10, 8));
        card->setObjectName(QStringLiteral("cart_card_%1").arg(i));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        FoodImageSource picture;
        picture.thumbnailUrl = line.thumbnailUrl;
        picture.imageUrl = line.imageUrl;
        row->addWidget(new AppFoodImage(picture, 48, 48, CornerRadii::all(10), AppIcon::restaurant), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *name = text(line.name, 13, 700);
        name->setElide(true);
        texts->addWidget(name);
        // One unit with its modifiers, times the quantity, is the line's total.
        const double unit = line.quantity > 0 ? line.total() / line.quantity : line.unitPrice;
        row->addLayout(texts, 1);
        auto *stepper = new AppInlineQuantityStepper(
            line.quantity,
            [this, i] {
                // A panel sliding away still shows steppers for lines the draft no longer has.
                // Without this check a tap on one would pass changeLine an index into an empty
                // list.
                if (draft_.items.empty()) return;
                // The index i is the line's position when its card was built. It stays right
                // because the rebuildCart below makes new steppers with new positions, so any
                // other change to the lines must end in a rebuild too.
                draft_.changeLine(i, 1);
                refreshChrome();
                rebuildMenu();
                rebuildCart();
            },
            [this, i] {
                if (draft_.items.empty()) return;
                draft_.changeLine(i, -1);
                refreshChrome();
                rebuildMenu();
                rebuildCart();
            });
        stepper->setObjectName(QStringLiteral("cart_line_%1").arg(i));
        row->addWidget(stepper, 0, Qt::AlignTop);
        card->contentLayout()->addLayout(row);
        // Unit price, quantity and total on one line. A total of 300000 for 3 units reads 100000 ×
        // 3 = 300000, modifiers included. A quantity of zero would divide by zero, so the unit
        // then falls back to the bare unitPrice.
        auto *price = text(MoneyFormatter::formatPriceWithCurrency(unit) + QStringLiteral(" × ") +
                               common::toPersianDigits(line.quantity) + QStringLiteral(" = ") +
                               MoneyFormatter::formatPriceWithCurrency(line.total()),
                           12, 500, roles::onSurfaceVariant);
        price->setObjectName(QStringLiteral("cart_price_%1").arg(i));
        card->contentLayout()->addWidget(price);
        if (!line.modifiers.empty()) {
            // Modifier chips wrap onto more rows rather than cut their names.
            auto *chipsHost = new QWidget;
            auto *chips = new FlowLayout(chipsHost, AppSpacing::xs);
            for (const DraftModifierSelection &m : line.modifiers) {
                // A single unit reads "+ name" and two or more put the count before the name.
                QString label = m.quantity < 2 ? QStringLiteral("+ ") + m.name
                                               : QStringLiteral("+ ") + common::toPersianDigits(m.quantity) +
                                                     QStringLiteral("× ") + m.name;
                // The price shown is for all units of the modifier: an adjustment of 5000 taken
                // twice shows 10000, and a quantity of 0 counts as 1. An adjustment of zero or
                // less adds no price to the chip.
                if (m.priceAdjustment > 0)
                    label += QStringLiteral(" (") +
                             MoneyFormatter::formatPriceWithCurrency(m.priceAdjustment * std::max(1, m.quantity)) +
                             u')';
                auto *chip = new AppStatusChip(label, AppStatusChipType::neutral);
                chip->setObjectName(QStringLiteral("cart_modifier"));
                chips->addWidget(chip);
            }
            card->contentLayout()->addWidget(chipsHost);
        }
        // A note of nothing but spaces gets no label. The trimming is for this test alone, and the
        // label shows the note as it was typed.
        if (line.notes && !line.notes->trimmed().isEmpty()) {
            auto *note = text(QStringLiteral("یادداشت: ") + *line.notes, 11, 400, roles::onSurfaceVariant);
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            note->setObjectName(QStringLiteral("cart_note_%1").arg(i));
            card->contentLayout()->addWidget(note);
        }
        cartList_->addWidget(card);
    }
    // Counts units, not lines: one line of 2 and one of 3 make 5. While the panel slides away this
    // is still the count of the lines it had.
    int count = 0;
    for (const DraftOrderItem &line : shownLines)
        count += line.quantity;
    cartTitle_->setText(QStringLiteral("اقلام انتخابی سفارش (") + common::toPersianDigits(count) +
                        QStringLiteral(" عدد)"));
    cartClear_->setEnabled(!draft_.items.empty());
    fitCart();
    // Lines added to a shown cart are shown by Qt only after this turn of the
    // event loop, and until then they count for nothing in its height: fit it again.
    QMetaObject::invokeMethod(
        this, [this] { fitCart(); }, Qt::QueuedConnection);
    if (cartOpen_ != cartShown_) {
        // Opens eased out, closes eased in, from wherever it stands.
        cartShown_ = cartOpen_;
        // Stopped before the new values are set, so that a slide under way is turned round from
        // its current cartExpansion_ and does not jump to an end.
        cartAnim_->stop();
        const qreal target = cartOpen_ ? 1.0 : 0.0;
        const int full = appMotionDuration(this, cartOpen_ ? kCartOpenMs : kCartCloseMs);
        // The time shrinks with the distance left. Closing from an expansion of 0.25 takes a
        // quarter of the full closing time, which keeps the pace even when a slide is reversed
        // midway.
        const int ms = int(std::round(full * std::abs(target - cartExpansion_)));
        // With no motion to play (a zero duration, or the panel already at its target) no
        // animation will run, so the end state is applied here and the kept lines are dropped at
        // once.
        if (ms <= 0) {
            cartExpansion_ = target;
            applyCartExpansion();
            if (!cartOpen_) cartShownItems_.clear();
        } else {
            cartAnim_->setEasingCurve(cartOpen_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
            cartAnim_->setStartValue(cartExpansion_);
            cartAnim_->setEndValue(target);
            cartAnim_->setDuration(ms);
            // The panel must be visible before an opening slide starts. A closing one leaves it
            // visible, or the slide could not be seen.
            if (cartOpen_) cartPanel_->show();
            cartAnim_->start();
        }
    }
    cartPanel_->raise();
    // Closed, the cart leaves its column to the dishes.
    if (cartBeside_) menuGrid_->setColumnStretch(1, cartOpen_ ? 2 : 0);
    // The menu's last foods scroll up from under the open cart (beside it, nothing covers them).
    menuList_->setContentsMargins(0, 0, 0, cartOpen_ && !cartBeside_ ? cartPanel_->sizeHint().height() + 8 : 0);
    static_cast<CartArrow *>(cartArrow_)->setOpen(cartOpen_);
    // The cart beside the dishes opened or closed: their columns follow the room left.
    if (menuColumnsFor() != menuColumns_) rebuildMenu();
}

} // namespace qiro::app::orders
