/*
 * Builds the cart preview of the order sheet and the line cards inside it. The panel is a picture
 * of cart_ at the moment it is built; when cart_ is empty, cartSnapshot_ is swapped in for the
 * length of the build so a closing panel still has content. buildCartCard() draws one line by its
 * index, and the details step uses it for its own list. The buttons change no widget themselves:
 * they hand over to clearCart(), collapseCart() and changeLine().
 */
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/waiter/presentation/waiter_order_common.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_images.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::waiter {

// Must run from start to end without an early return, because the two swaps are a pair. The result
// is a child of body_, and the caller places it.
QWidget *WaiterOrderSheet::buildCartPanel() {
    const ThemeData &t = AppTheme::of(this);
    // The cart while it has lines, else what it held when it was cleared.
    const bool fromSnapshot = cart_.empty();
    // The swap lets itemCount() and buildCartCard(), which take no cart argument, work on the old
    // lines. With cart_ empty and three lines in the snapshot, the panel draws three cards. If
    // both are empty it draws none.
    if (fromSnapshot) std::swap(cart_, cartSnapshot_);
    auto *panel = new QFrame(body_);
    // The style sheet selects by this name, so the top border stays on the panel and is not
    // repeated on the frames inside it.
    panel->setObjectName(QStringLiteral("waiter_cart_panel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#waiter_cart_panel{border-top:1px solid %1;}").arg(t.dividerColor.name()));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, AppSpacing::sm, 0, AppSpacing::xs);
    v->setSpacing(AppSpacing::xs);
    auto *head = new QHBoxLayout;
    auto *bag = new QLabel(panel);
    bag->setPixmap(AppIcons::icon(AppIcon::shoppingBag, 18, t.colors.onSurfaceVariant).pixmap(18, 18));
    head->addWidget(bag);
    auto *title =
        orderLabel(QStringLiteral("اقلام انتخابی سفارش (") + QString::number(itemCount()) + QStringLiteral(" عدد)"),
                   panel, 13, true);
    title->setObjectName(QStringLiteral("waiter_cart_title"));
    head->addWidget(title, 1);
    auto *clear = orderButton(QStringLiteral("پاک کردن سبد"), QStringLiteral("waiter_cart_clear"),
                              AppButtonType::dangerText, panel);
    clear->setOnPressed([this] { clearCart(); });
    clear->setEnabled(!fromSnapshot); // after the handler, which enables it
    head->addWidget(clear);
    auto *hide = orderStepButton(AppIcon::expandMore, QStringLiteral("waiter_cart_hide"), panel);
    hide->setTooltip(QStringLiteral("بستن پیش‌نمایش سبد"));
    hide->setOnPressed([this] { collapseCart(); });
    head->addWidget(hide);
    v->addLayout(head);
    auto *divider = new QFrame(panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("QFrame{background:%1;}").arg(t.dividerColor.name()));
    v->addWidget(divider);
    auto *lines = new QWidget(panel);
    auto *lv = new QVBoxLayout(lines);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::xs);
    for (int i = 0; i < static_cast<int>(cart_.size()); ++i)
        lv->addWidget(buildCartCard(i, lines));
    // Lines that are only shown while the panel closes take no taps.
    lines->setEnabled(!fromSnapshot);
    // Called after the cards are added, because scrollingStep() appends a stretch to their layout:
    // a short list then stays at the top, and a card added later would land below the gap.
    // keepScrollPlace() holds the address of cartScroll_, so that must outlive the list. With a
    // saved place of 120, a first range of 80 scrolls to 80 and keeps waiting; a range of 300 then
    // scrolls to 120 and ends the wait.
    QScrollArea *list = scrollingStep(lines, panel, QStringLiteral("waiter_cart_list"));
    // The list keeps its place when the panel is built again.
    keepScrollPlace(list, cartScroll_);
    v->addWidget(list, 1);
    // Puts the real cart back before anything else can read it; the handlers above run later and
    // so see cart_, not the snapshot.
    if (fromSnapshot) std::swap(cart_, cartSnapshot_);
    return panel;
}

// Checks the progress as well as the flag, so a panel that is marked closed but still partly
// visible is animated the rest of the way. Fully closed, the call does nothing.
void WaiterOrderSheet::collapseCart() {
    if (cartOpen_ || cartProgress_ > 0) animateCart(false);
}

// The index must lie within cart_ as it stands during the call, which in buildCartPanel() may be
// the swapped-in snapshot.
QWidget *WaiterOrderSheet::buildCartCard(int index, QWidget *parent) {
    // This reference is for building only. The handlers below capture the index instead, since the
    // line may have moved or gone by the time of a tap.
    const WaiterCartLine &line = cart_[size_t(index)];
    const ThemeData &t = AppTheme::of(this);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("waiter_line_card_%1").arg(index));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(0, AppSpacing::xxs));
    v->setSpacing(AppSpacing::xxs);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    row->addWidget(new AppFoodImage(orderPictureOf(line.thumbnailUrl, line.imageUrl), 48, 48, CornerRadii::all(8),
                                    AppIcon::fastfood, card),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *name = orderLabel(line.name, card, 13, true);
    name->setWordWrap(false);
    // Ignoring the width hint keeps a long name from widening the card; the name gets what the
    // picture and stepper leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    auto *amounts = orderLabel(lineAmounts(index), card, 12);
    amounts->setObjectName(QStringLiteral("waiter_line_%1").arg(index));
    texts->addWidget(amounts);
    row->addLayout(texts, 1);
    // The stepper: a delete mark at one, else a minus; the count; a plus.
    auto *minus = orderStepButton(line.quantity <= 1 ? AppIcon::deleteOutline : AppIcon::remove,
                                  QStringLiteral("waiter_line_minus_%1").arg(index), card);
    minus->setOnPressed([this, index] { changeLine(index, -1); });
    auto *count = orderLabel(QString::number(line.quantity), card, 14, true);
    count->setWordWrap(false);
    count->setAlignment(Qt::AlignCenter);
    // A minimum width keeps narrow counts from pulling the minus and plus closer together.
    count->setMinimumWidth(22);
    auto *plus = orderStepButton(AppIcon::add, QStringLiteral("waiter_line_plus_%1").arg(index), card,
                                 [](const ThemeData &theme) { return theme.colors.primary; });
    plus->setOnPressed([this, index] { changeLine(index, 1); });
    row->addWidget(minus);
    row->addWidget(count);
    row->addWidget(plus);
    v->addLayout(row);
    if (!line.modifiers.empty()) {
        // Created without a parent; addLayout() below takes it over. The chips belong to the card
        // from the start.
        auto *chips = new FlowLayout(nullptr, AppSpacing::xs);
        for (const auto &m : line.modifiers) {
            // The amount is shown for a positive adjustment only; a choice with zero or a negative
            // one shows just its name.
            auto *chip = orderLabel(
                QStringLiteral("+ ") + m.modifierName +
                    (m.priceAdjustment > 0 ? QStringLiteral(" (") + orderMoney(m.priceAdjustment) + u')' : QString()),
                card, 11);
            chip->setWordWrap(false);
            chip->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:8px;padding:1px 6px;}")
                                    .arg(t.colors.surfaceContainerLow.name()));
            chips->addWidget(chip);
        }
        v->addLayout(chips);
    }
    // Tests the optional before reading it, so both a missing and an empty note add no row.
    if (line.notes && !line.notes->isEmpty()) {
        auto *note = orderLabel(QStringLiteral("یادداشت: ") + *line.notes, card, 11);
        note->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.onWarningSoft.name()));
        v->addWidget(note);
    }
    return card;
}

} // namespace qiro::app::waiter
