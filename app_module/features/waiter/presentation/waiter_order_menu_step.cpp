/*
 * Builds the sheet's menu step: category chips over a column of food cards, or a shimmering
 * placeholder while the menu loads. buildMenuStep takes the foods that pass the filters from
 * visibleFoods and hands them to buildFoodCard, which reads the cart to pick a card's colours and
 * trailing control. Cards are not updated in place: a tap calls back into the sheet, and a change
 * to its cart or filter brings a rebuild that runs these methods again. cardTraces_, which rebuild
 * fills before it calls in here, lets a new card ease from the look of the one it replaces.
 */
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/orders/data/orders_models.h"
#include "features/waiter/presentation/waiter_food_card.h"
#include "features/waiter/presentation/waiter_order_common.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/search_select.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include "common/json/lenient.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::waiter {

namespace {

// The menu while it loads: the search box, five chips, six food cards and
// the footer's total and button, all shimmering together.
QWidget *menuLoadingSkeleton(QWidget *parent) {
    const ThemeData &t = AppTheme::of(parent);
    auto *group = new AppSkeletonGroup(parent, 1500);
    group->setObjectName(QStringLiteral("waiter_menu_loading"));
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    // The blocks are created as children of the group, so they go when the group does; the layouts
    // below only place them.
    const auto block = [group](qreal w, qreal h, SkeletonShape shape = SkeletonShape::roundedRectangle) {
        return new AppSkeleton(w, h, shape, std::nullopt, 0, group);
    };
    // Returns the row inside the box, not the box. Callers fill the row and then reach the box
    // through parentWidget(), because a layout installed on a widget reports that widget as its
    // parent.
    const auto bordered = [&](int height) {
        auto *box = new QFrame(group);
        box->setObjectName(QStringLiteral("waiter_skeleton_box"));
        box->setFixedHeight(height);
        // The selector names the box, so the border stays off the frames and labels nested inside
        // it; a bare rule would be inherited by the children too.
        box->setStyleSheet(QStringLiteral("QFrame#waiter_skeleton_box{border:1px solid %1;border-radius:12px;}")
                               .arg(t.dividerColor.name()));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::md, 0));
        row->setSpacing(AppSpacing::m);
        return row;
    };
    QHBoxLayout *search = bordered(46);
    search->addWidget(block(18, 18));
    search->addWidget(block(170, 14));
    search->addStretch(1);
    v->addWidget(search->parentWidget());
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::sm);
    for (int width : {96, 80, 90, 84, 76})
        chips->addWidget(block(width, 32, SkeletonShape::pill));
    chips->addStretch(1);
    v->addLayout(chips);
    // One entry per card in the loop below: a seventh card needs a seventh title width and a
    // seventh price width, or the index runs past the arrays.
    const int titles[] = {120, 150, 95, 140, 110, 130};
    const int prices[] = {70, 85, 65, 80, 75, 90};
    for (int i = 0; i < 6; ++i) {
        QHBoxLayout *card = bordered(76);
        card->addWidget(block(52, 52));
        auto *bars = new QVBoxLayout;
        bars->setSpacing(AppSpacing::s);
        bars->addWidget(block(titles[i], 14));
        bars->addWidget(block(52, 12, SkeletonShape::pill));
        bars->addWidget(block(prices[i], 14));
        card->addLayout(bars);
        card->addStretch(1);
        card->addWidget(block(32, 32, SkeletonShape::circle));
        v->addWidget(card->parentWidget());
    }
    auto *footer = new QHBoxLayout;
    footer->addWidget(block(36, 36));
    auto *sums = new QVBoxLayout;
    sums->addWidget(block(110, 12));
    sums->addWidget(block(65, 10));
    footer->addLayout(sums);
    footer->addStretch(1);
    footer->addWidget(block(120, 40));
    v->addLayout(footer);
    return group;
}

} // namespace

// Returns a widget that rebuild places: straight into the body while loading, inside a scroll area
// afterwards. It has three shapes, the placeholder, the chips with an empty notice, and the chips
// with cards.
QWidget *WaiterOrderSheet::buildMenuStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    // Leaves before categories_ is read, because during a reload it still holds the previous menu
    // until the new one has arrived.
    if (loading_) {
        v->addWidget(menuLoadingSkeleton(w));
        return w;
    }
    // The categories: every food first, then each category with its count.
    auto *chips = new FlowLayout(nullptr, AppSpacing::sm);
    // The counts are the raw sizes of the foods arrays, so they do not move with the search text.
    // Categories of 5 and 3 foods give 8 here, even when a search leaves two cards below.
    int all = 0;
    for (const Json &c : categories_)
        if (c.contains("foods") && c["foods"].is_array()) all += int(c["foods"].size());
    auto *allChip = waiterChip(QStringLiteral("همه بخش‌ها (") + QString::number(all) + u')',
                               QStringLiteral("waiter_category_all"), category_ == u"all", w);
    connect(allChip, &QPushButton::clicked, this, [this] { setCategory(QStringLiteral("all")); });
    chips->addWidget(allChip);
    for (const Json &c : categories_) {
        const QString id = lenient::idOr(c, "id");
        QString name = lenient::textFormOr(c, "name");
        if (name.isEmpty()) name = QStringLiteral("دسته");
        // A category without a foods array still gets its chip, with a count of 0.
        const int n = c.contains("foods") && c["foods"].is_array() ? int(c["foods"].size()) : 0;
        auto *chip = waiterChip(name + QStringLiteral(" (") + QString::number(n) + u')',
                                QStringLiteral("waiter_category_") + id, category_ == id, w);
        // The id is captured by value: the loop's reference ends with this method, and a reload
        // replaces categories_ while the chip may still be on screen.
        connect(chip, &QPushButton::clicked, this, [this, id] { setCategory(id); });
        chips->addWidget(chip);
    }
    v->addLayout(chips);
    // Category and search are both applied in visibleFoods, so an empty result can mean an empty
    // category as well as a search with no match.
    const std::vector<std::pair<QString, Json>> shown = visibleFoods();
    if (shown.empty()) {
        auto *none = new EmptyStateView(QStringLiteral("غذایی یافت نشد"),
                                        QStringLiteral("هیچ آیتمی با این مشخصات در منو وجود ندارد."), AppIcon::fastfood,
                                        QString(), {}, w);
        none->setObjectName(QStringLiteral("waiter_menu_empty"));
        v->addWidget(none);
        return w;
    }
    for (const auto &[categoryName, food] : shown)
        v->addWidget(buildFoodCard(categoryName, food));
    return w;
}

// Reads the cart and the window width once, then draws the card for exactly that state. A
// different quantity shows up through the next rebuild, not through a change to this card.
QWidget *WaiterOrderSheet::buildFoodCard(const QString &categoryName, const Json &food) {
    const ThemeData &t = AppTheme::of(this);
    const QString id = lenient::idOr(food, "id");
    QString name = lenient::textFormOr(food, "name");
    if (name.isEmpty()) name = QStringLiteral("بدون نام");
    const WaiterFoodAvailability availability = waiterFoodAvailability(food);
    const bool groups = orderFoodHasGroups(food);
    const int quantity = cartQuantityOf(id);
    const bool inCart = quantity > 0;
    // Measured on the top-level window, not on the sheet, which can be much narrower. The same
    // 1024 limit stands in resizeEvent, and the two must agree or the cards would be built for one
    // width and checked against another.
    const bool desktop = window() && window()->width() >= 1024;
    // resizeEvent compares the window with this note and rebuilds when the limit has been crossed
    // since the cards were drawn.
    cardsForDesktop_ = desktop;
    auto *card = new WaiterFoodCard(body_);
    card->setObjectName(QStringLiteral("waiter_food_") + id);
    card->setCursor(availability.canOrder ? Qt::PointingHandCursor : Qt::ArrowCursor);
    WaiterCardLook look;
    // Not being orderable wins over being in the cart: a food that ran out after it was added gets
    // the muted background and the plain border colour, though it keeps the thicker border.
    look.background = !availability.canOrder ? t.colors.surfaceContainerLow : inCart ? t.primarySoft : t.colors.surface;
    look.border = availability.canOrder && inCart ? t.colors.primary : t.dividerColor;
    look.borderWidth = inCart ? 1.5 : 1;
    const auto trace = cardTraces_.constFind(id);
    // Stays empty when the last drawing had no card for this food, as on the first display or
    // after a filter hid it; setLook then gets no earlier look to start from.
    std::optional<WaiterCardLook> before;
    if (trace != cardTraces_.constEnd()) before = WaiterCardLook{trace->background, trace->border, trace->borderWidth};
    card->setLook(look, before, appMotionDuration(this, WaiterFoodCard::kLookMs));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    row->setSpacing(AppSpacing::m);
    const WaiterCartLine pictureOf = orderLineOf(food);
    auto *picture = new AppFoodImage(orderPictureOf(pictureOf.thumbnailUrl, pictureOf.imageUrl), 52, 52,
                                     CornerRadii::all(10), AppIcon::fastfood, card);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    const QColor dim = withOpacity(t.colors.onSurface, 0.55);
    auto *nameLabel = orderLabel(name, card, 14, true);
    nameLabel->setWordWrap(false);
    if (!availability.canOrder)
        nameLabel->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(dim.name(QColor::HexArgb)));
    texts->addWidget(nameLabel);
    // The category caption is drawn only in the list of all categories; under a single chip it
    // would say the same on each card.
    if (category_ == u"all" && !categoryName.isEmpty()) {
        auto *category = orderLabel(categoryName, card, 11);
        category->setWordWrap(false);
        category->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(t.colors.onSurfaceVariant.name()));
        texts->addWidget(category);
    }
    auto *price = orderLabel(orderMoney(orders::menuFoodPrice(food)), card, 12, availability.canOrder);
    price->setObjectName(QStringLiteral("waiter_food_price_") + id);
    price->setStyleSheet(QStringLiteral("QLabel{color:%1;}")
                             .arg(availability.canOrder ? t.colors.primary.name() : dim.name(QColor::HexArgb)));
    texts->addWidget(price);
    if (!availability.canOrder && !availability.reason.isEmpty()) {
        auto *reason = orderLabel(availability.reason, card, 11);
        QFont rf = reason->font();
        rf.setItalic(true);
        reason->setFont(rf);
        reason->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(t.colors.error.name()));
        texts->addWidget(reason);
    }
    row->addLayout(texts, 1);
    // The trailing control: what a tap on it does follows the window and the food.
    QPointer<WaiterOrderSheet> self(this);
    // Wraps a control for fading and puts it at the row's end. It uses references to this method's
    // locals, so it may be called here but must not be stored in a callback.
    const auto place = [&](QWidget *control) {
        auto *holder = new WaiterControlFade(control, card);
        holder->setObjectName(QStringLiteral("waiter_food_control_") + id);
        card->control = holder;
        // Only a desktop food without groups goes without the fade: it has the same stepper at
        // quantity 0 and at quantity 5, so there is no change of control to soften.
        const bool fades = !desktop || groups;
        // On desktop a food with groups swaps a choose button for a stepper once it is in the
        // cart. A fixed box for both keeps the texts beside it from shifting.
        if (desktop && groups) holder->setFixedBox(QSize(kControlBoxWidth, kControlBoxHeight));
        row->addWidget(holder, 0, Qt::AlignVCenter);
        if (!fades || trace == cardTraces_.constEnd() || trace->controlKey.isEmpty()) return;
        const int ms = appMotionDuration(this, kControlFadeMs);
        // A different key means another kind of control stood here, so the new one fades in from
        // the old picture, or from the picture the old one was itself still fading from. With the
        // same key only an unfinished fade is continued: one drawn again at progress 0.4 goes on
        // from 0.4 instead of starting over.
        if (trace->controlKey != holder->key())
            holder->fadeFrom(trace->control.isNull() ? trace->fadingFrom : trace->control, ms);
        else if (!trace->fadingFrom.isNull())
            holder->fadeFrom(trace->fadingFrom, ms, trace->fadeProgress);
    };
    // The callbacks keep their own copy, since the reference passed in points into a list that is
    // local to buildMenuStep.
    const Json kept = food;
    if (!availability.canOrder) {
        auto *chip = new AppStatusChip(availability.badge.isEmpty() ? QStringLiteral("ناموجود") : availability.badge,
                                       availability.warning ? AppStatusChipType::warning : AppStatusChipType::neutral,
                                       AppIcon::none, card);
        chip->setObjectName(QStringLiteral("waiter_food_badge_") + id);
        row->addWidget(chip, 0, Qt::AlignVCenter);
        // Leaves before onTap and onLongPress are set, so a food that cannot be ordered has no
        // handlers on its card.
        return card;
    }
    card->onTap = [self, kept] {
        if (!self) return;
        self->trackFood(kept, "select");
        self->tapFood(lenient::idOr(kept, "id"));
    };
    if (!desktop)
        card->onLongPress = [self, id] {
            if (self) self->openFloatingStepper(id);
        };
    // Shared by the two desktop cases, which differ in what plus does: add a plain unit, or open
    // the picker again.
    const auto stepper = [&](const QString &plusTip, std::function<void()> plus) {
        auto *box = new QWidget(card);
        box->setObjectName(QStringLiteral("inline_stepper_") + id);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::xs);
        auto *minus = orderStepButton(AppIcon::remove, QStringLiteral("waiter_food_minus_") + id, box);
        minus->setEnabled(inCart);
        minus->setOnPressed([self, kept] {
            if (!self) return;
            self->trackFood(kept, "stepper_decrement");
            self->removeOne(lenient::idOr(kept, "id"));
        });
        auto *count = orderLabel(QString::number(quantity), box, 14, true);
        count->setWordWrap(false);
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumWidth(22);
        auto *plusButton = orderStepButton(AppIcon::add, QStringLiteral("waiter_food_plus_") + id, box,
                                           [](const ThemeData &theme) { return theme.colors.primary; });
        plusButton->setTooltip(plusTip);
        plusButton->setOnPressed(std::move(plus));
        h->addWidget(minus);
        h->addWidget(count);
        h->addWidget(plusButton);
        place(box);
    };
    const auto customize = [&] {
        auto *b = orderButton(QStringLiteral("انتخاب"), QStringLiteral("customize_btn_") + id, AppButtonType::secondary,
                              card, AppIcon::settingsTune);
        b->setOnPressed([self, kept] {
            if (!self) return;
            self->trackFood(kept, "customize");
            self->openPicker(kept);
        });
        place(b);
    };
    // The order of these tests matters. Desktop without groups: a stepper, even at 0. Desktop with
    // groups and 2 in the cart: a stepper whose plus opens the picker. Groups and nothing in the
    // cart, at any width: the choose button. What is left is the narrow window: a count with a
    // plus when in the cart, otherwise a lone plus.
    if (desktop && !groups) {
        // inCart is the state at drawing time, which holds until the rebuild after the press: the
        // first unit is tracked as a selection, later ones as increments.
        stepper(QStringLiteral("افزودن یک عدد"), [self, kept, inCart] {
            if (!self) return;
            self->trackFood(kept, inCart ? "stepper_increment" : "select");
            self->addFood(lenient::idOr(kept, "id"));
        });
    } else if (desktop && inCart) {
        stepper(QStringLiteral("افزودن با شخصی‌سازی"), [self, kept] {
            if (!self) return;
            self->trackFood(kept, "stepper_increment");
            self->openPicker(kept);
        });
    } else if (groups && !inCart) {
        customize();
    } else if (inCart) {
        auto *box = new QWidget(card);
        box->setObjectName(QStringLiteral("mobile_in_cart_") + id);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::s);
        auto *pill = orderLabel(QString::number(quantity) + QStringLiteral(" عدد"), box, 12, true);
        pill->setWordWrap(false);
        pill->setStyleSheet(
            QStringLiteral("QLabel{color:%2;background:%1;border-radius:12px;padding:3px 10px;}")
                .arg(AppTheme::of(this).colors.primary.name(), AppTheme::of(this).colors.onPrimary.name()));
        auto *plus = orderStepButton(AppIcon::add, QStringLiteral("waiter_food_plus_") + id, box,
                                     [](const ThemeData &t) { return t.status.active; });
        // Goes through addFood, so a food with a required group still opens the picker, while one
        // whose groups are all optional gains a plain unit.
        plus->setOnPressed([self, kept] {
            if (self) self->addFood(lenient::idOr(kept, "id"));
        });
        h->addWidget(pill);
        h->addWidget(plus);
        place(box);
    } else {
        auto *plus = orderStepButton(AppIcon::add, QStringLiteral("add_btn_") + id, card);
        plus->setOnPressed([self, kept] {
            if (self) self->addFood(lenient::idOr(kept, "id"));
        });
        place(plus);
    }
    return card;
}

} // namespace qiro::app::waiter
