/*
 * Builds the ordering step with the service chips, search, categories, dish list and cart bar, and
 * refills it as the order changes. buildStepOne must run first, since the rebuild methods work on
 * the widgets it creates. Handlers change the page's state, such as draft_ or categoryId_, and
 * then call the rebuilds that read it. The dish cards are replaced on each rebuild, so colour
 * changes and fades under way are remembered by food id in lookRunning_ and controlFading_ and
 * carried on by the new widgets.
 */
#include "features/orders/presentation/place_order/place_order_common.h"
#include "place_order_page.h"

#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include <QEasingCurve>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

namespace {

// Ties the value stored in the draft and sent with the order to what its chip shows. The type is
// plain ASCII and doubles as object name and tracking id; the label is UTF-8 and has to be read as
// such.
struct Fulfillment {
    const char *type, *label;
    AppIcon icon;
};
// The chips appear in this order. The types must match the texts the draft compares with,
// "dine_in" and "delivery", or table, zone and fee are left out of the request.
const Fulfillment kFulfillments[] = {{"dine_in", "سالن", AppIcon::restaurant},
                                     {"takeaway", "بیرون‌بر", AppIcon::shoppingBag},
                                     {"delivery", "ارسال", AppIcon::deliveryScooter}};

// A hairline in the theme's divider colour.
class DividerRule : public QWidget {
public:
    DividerRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The colour is looked up at each paint, so a repaint after a theme change is enough. A
        // theme without a valid divider colour falls back to the outline variant.
        const ThemeData &t = AppTheme::of(this);
        QPainter(this).fillRect(rect(), t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant);
    }
};

} // namespace

// Creates the lasting widgets and connects them, but puts in no dishes, categories or cart lines;
// rebuildCategories, rebuildMenu and rebuildCart do that. The members set here are what those
// methods fill.
void PlaceOrderPage::buildStepOne(QWidget *page) {
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    col->setSpacing(AppSpacing::m);

    branchField_ = new BranchSelectorField({}, nullptr);
    branchField_->setObjectName(QStringLiteral("placeOrderBranch"));
    // An explicit hide outlasts the parent being shown: the field stays away until something shows
    // it by name.
    branchField_->hide();
    col->addWidget(branchField_);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::sm);
    for (const Fulfillment &f : kFulfillments) {
        const QString type = QString::fromLatin1(f.type);
        auto *chip = new AppSelectableChip(QString::fromUtf8(f.label), draft_.fulfillmentType == type);
        chip->setObjectName(QStringLiteral("fulfillment_") + type);
        chip->setIcon(f.icon);
        // The callback ignores the chip's own new state and hands the type to setFulfillmentType,
        // so a tap on the chosen chip picks it again instead of clearing it.
        chip->setOnSelected([this, type](bool) {
            if (deps_.tracker) deps_.tracker->trackClick(type, QStringLiteral("order_fulfillment_type"));
            setFulfillmentType(type);
        });
        chips->addWidget(chip, 1);
        fulfillmentChips_ << chip;
    }
    col->addLayout(chips);

    search_ = new AppTextController(QString(), this);
    auto *search = new AppTextField(search_);
    search->setObjectName(QStringLiteral("placeOrderSearch"));
    search->setHint(QStringLiteral("جستجوی نام غذا، نوشیدنی یا دسته‌بندی..."));
    search->setPrefixIcon(AppIcon::search);
    // The clear mark stands at the field's end while there is text.
    auto *clearSearch = new AppIconButton(AppIcon::close, 16, 28, roles::onSurfaceVariant);
    clearSearch->setObjectName(QStringLiteral("placeOrderSearchClear"));
    clearSearch->setTooltip(QStringLiteral("پاک کردن"));
    // Clearing only empties the controller; hiding the mark and bringing back the full menu are
    // left to the textChanged handler below.
    clearSearch->setOnPressed([this] { search_->setText(QString()); });
    search->setSuffixWidget(clearSearch);
    clearSearch->setVisible(false);
    // The filter runs on each change of the text, over the categories already loaded, so typing
    // sends no request from here.
    connect(search_, &AppTextController::textChanged, this, [this, clearSearch] {
        clearSearch->setVisible(!search_->text().isEmpty());
        rebuildMenu();
    });
    col->addWidget(search);

    // Chips keep their full labels; the row scrolls sideways instead.
    categoryRow_ = new ChipRow(QStringLiteral("placeOrderCategories"));
    col->addWidget(categoryRow_);

    auto *menu = new QWidget;
    menuList_ = new QVBoxLayout(menu);
    menuList_->setContentsMargins(0, 0, 0, 0);
    menuList_->setSpacing(AppSpacing::sm);
    // The menu keeps the whole height; the open cart slides up over its foot.
    auto *menuArea = new QWidget;
    menuArea->setObjectName(QStringLiteral("placeOrderMenuArea"));
    auto *menuGrid = new QGridLayout(menuArea);
    // Kept so that the cart panel's place in the grid can be changed later; the horizontal spacing
    // set below matters only once a second column is in use.
    menuGrid_ = menuGrid;
    menuGrid->setContentsMargins(0, 0, 0, 0);
    menuGrid->setHorizontalSpacing(AppSpacing::md);
    menuScroll_ = scrollOf(menu);
    menuScroll_->setObjectName(QStringLiteral("placeOrderMenuScroll"));
    // The list and the cart panel share cell 0,0. The panel is added later and so lies on top, and
    // its bottom alignment keeps it at its own height instead of filling the cell.
    menuGrid->addWidget(menuScroll_, 0, 0);
    col->addWidget(menuArea, 1);

    // The cart panel opens above the bar and lists the draft's lines.
    cartPanel_ = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    cartPanel_->setObjectName(QStringLiteral("cartPanel"));
    // Its header: the line count, emptying the cart and closing the panel.
    auto *cartHead = new QHBoxLayout;
    cartHead->setSpacing(AppSpacing::xs);
    auto *bag = new AppIconView(AppIcon::shoppingBag, 20, successGreen);
    bag->setObjectName(QStringLiteral("cartHeadIcon"));
    cartHead->addWidget(bag);
    cartTitle_ = text(QString(), 14, 700);
    cartTitle_->setObjectName(QStringLiteral("cartTitle"));
    cartHead->addWidget(cartTitle_, 1);
    cartClear_ = new AppButton(QStringLiteral("پاک کردن سبد"), AppButtonType::dangerText, AppIcon::deleteOutline);
    cartClear_->setObjectName(QStringLiteral("cartClear"));
    cartClear_->setHeight(32);
    // The draft is emptied first because the three refreshes read it. In the other order the cards
    // would be drawn once more with the old counts.
    cartClear_->setOnPressed([this] {
        draft_.items.clear();
        refreshChrome();
        rebuildMenu();
        rebuildCart();
    });
    cartHead->addWidget(cartClear_);
    auto *collapse = new AppIconButton(AppIcon::chevronDown, 20, 32);
    collapse->setObjectName(QStringLiteral("cartCollapse"));
    collapse->setTooltip(QStringLiteral("بستن پیش‌نمایش سبد"));
    // Closing only turns the flag and lets rebuildCart act on it; the draft's lines are untouched.
    collapse->setOnPressed([this] {
        cartOpen_ = false;
        rebuildCart();
    });
    cartHead->addWidget(collapse);
    // cartPanel_ is held under a type without contentLayout, so these casts rely on it having been
    // created as an AppCard above.
    static_cast<AppCard *>(cartPanel_)->contentLayout()->addLayout(cartHead);
    auto *rule = new DividerRule;
    rule->setObjectName(QStringLiteral("cartHeadDivider"));
    static_cast<AppCard *>(cartPanel_)->contentLayout()->addWidget(rule);
    auto *cartContent = new QWidget;
    cartContent->setObjectName(QStringLiteral("cartLines"));
    cartList_ = new QVBoxLayout(cartContent);
    cartList_->setContentsMargins(0, 0, 0, 0);
    cartList_->setSpacing(AppSpacing::s);
    cartScroll_ = scrollOf(cartContent);
    static_cast<AppCard *>(cartPanel_)->contentLayout()->addWidget(cartScroll_);
    // Beside the dishes the card is as tall as the list: its lines start at its top.
    static_cast<AppCard *>(cartPanel_)->contentLayout()->addStretch(1);
    cartPanel_->hide();
    menuGrid->addWidget(cartPanel_, 0, 0, Qt::AlignBottom);
    // Starts at 0 to match the hidden panel. Once set, the effect belongs to the panel and is
    // deleted with it.
    cartFade_ = new QGraphicsOpacityEffect(cartPanel_);
    cartFade_->setOpacity(0);
    cartPanel_->setGraphicsEffect(cartFade_);
    // One animation serves opening and closing. It only moves cartExpansion_, and
    // applyCartExpansion turns that number into what is seen.
    cartAnim_ = new QVariantAnimation(this);
    connect(cartAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        cartExpansion_ = v.toDouble();
        applyCartExpansion();
    });
    // Runs after opening too, hence the test for 0. A dish added while the panel was closing
    // leaves the draft filled and skips this. The shown lines are cleared before rebuildCart, and
    // since they are then empty this cannot repeat itself.
    connect(cartAnim_, &QVariantAnimation::finished, this, [this] {
        // Closed with the cart emptied: the lines it showed while closing go.
        if (cartExpansion_ <= 0 && draft_.items.empty() && !cartShownItems_.empty()) {
            cartShownItems_.clear();
            rebuildCart();
        }
    });

    auto *bar = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    bar->setObjectName(QStringLiteral("cartBar"));
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(AppSpacing::md);
    // The summary opens and closes the cart: a tap anywhere on it, while the cart has lines.
    cartToggle_ = new AppCard(nullptr, QMargins(4, 2, 4, 2));
    cartToggle_->setObjectName(QStringLiteral("cartToggle"));
    cartToggle_->setBackgroundColor(Qt::transparent);
    cartToggle_->setBorderColor(Qt::transparent);
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(AppSpacing::m);
    auto *badge = new CartBadge;
    badge->setObjectName(QStringLiteral("cartBadge"));
    cartBadge_ = badge;
    summaryRow->addWidget(badge, 0, Qt::AlignVCenter);
    auto *summaryTexts = new QVBoxLayout;
    summaryTexts->setSpacing(AppSpacing::xxs);
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(AppSpacing::xs);
    cartSummary_ = text(QString(), 14, 600);
    cartSummary_->setObjectName(QStringLiteral("cartSummary"));
    // One line that is cut short when space runs out: wrapping would make the bar taller and take
    // height from the menu.
    cartSummary_->setWordWrap(false);
    cartSummary_->setElide(true);
    countRow->addWidget(cartSummary_);
    auto *arrow = new CartArrow;
    arrow->setObjectName(QStringLiteral("cartArrow"));
    cartArrow_ = arrow;
    // The arrow stands next to the count, not at the far end.
    countRow->addWidget(arrow, 0, Qt::AlignVCenter);
    countRow->addStretch(1);
    summaryTexts->addLayout(countRow);
    cartTotal_ = text(QString(), 14, 700, successGreen);
    cartTotal_->setObjectName(QStringLiteral("cartTotal"));
    cartTotal_->setWordWrap(false);
    cartTotal_->setElide(true);
    summaryTexts->addWidget(cartTotal_);
    summaryRow->addLayout(summaryTexts, 1);
    cartToggle_->contentLayout()->addLayout(summaryRow);
    connect(cartToggle_, &AppCard::tapped, this, [this] {
        // An open cart always closes, even when it has been emptied meanwhile; a closed one opens
        // only with at least one line.
        cartOpen_ = !cartOpen_ && !draft_.items.empty();
        // Opened by hand: no opening by itself on a later visit.
        if (cartOpen_ && deps_.markCartSeen) deps_.markCartSeen();
        rebuildCart();
    });
    barRow->addWidget(cartToggle_, 1);
    next_ = new AppButton(QStringLiteral("مرحله بعد"), AppButtonType::primary, AppIcon::chevronEnd);
    next_->setObjectName(QStringLiteral("placeOrderNext"));
    next_->setOnPressed([this] { goToStep(1); });
    barRow->addWidget(next_, 0, Qt::AlignVCenter);
    bar->contentLayout()->addLayout(barRow);
    col->addWidget(bar);
}

// Builds all chips anew, since the selected state is given to a chip when it is made. Without
// categories the row stays empty, with no "all" chip either.
void PlaceOrderPage::rebuildCategories() {
    categoryRow_->clearChips();
    if (categories_.empty()) return;
    // The counts are the sizes of the food arrays as loaded and ignore the search text. Categories
    // of 12 and 8 foods give 20 for "all", and one without a food array counts as 0 but still gets
    // its chip.
    int all = 0;
    for (const Json &c : categories_)
        if (c.contains("foods") && c["foods"].is_array()) all += int(c["foods"].size());
    auto add = [this](const QString &id, const QString &label) {
        auto *chip = new AppSelectableChip(label, categoryId_ == id);
        chip->setObjectName(QStringLiteral("category_") + id);
        chip->setOnSelected([this, id](bool) {
            if (deps_.tracker) deps_.tracker->trackClick(id, QStringLiteral("order_category_filter"));
            // The choice is stored before the rebuilds: rebuildCategories marks the chip from it
            // and rebuildMenu filters by it.
            categoryId_ = id;
            rebuildCategories();
            rebuildMenu();
        });
        categoryRow_->addChip(chip);
    };
    add(QStringLiteral("all"), QStringLiteral("همه (") + common::toPersianDigits(all) + u')');
    for (const Json &c : categories_) {
        // A numeric id 7 becomes the text "7" through dump, which would put quotes around a
        // string, so strings are taken as they are. The result is what visibleFoods later compares
        // with the category's id.
        const QString id = c.contains("id") ? (c["id"].is_string() ? QString::fromStdString(c["id"].get<std::string>())
                                                                   : QString::fromStdString(c["id"].dump()))
                                            : QString();
        QString name = c.contains("name") && c["name"].is_string()
                           ? QString::fromStdString(c["name"].get<std::string>())
                           : QString();
        if (name.isEmpty()) name = QStringLiteral("دسته");
        const int count = c.contains("foods") && c["foods"].is_array() ? int(c["foods"].size()) : 0;
        add(id, name + QStringLiteral(" (") + common::toPersianDigits(count) + u')');
    }
}

// Shows one of three things: the loading view, the error, or the dishes. Loading wins over the
// rest. An error takes the list's place only when there are no categories, so dishes already
// loaded stay usable after a failed reload.
void PlaceOrderPage::rebuildMenu() {
    clearLayout(menuList_);
    if (menuLoading_) {
        menuList_->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری منو...")));
    } else if (menuError_ && categories_.empty()) {
        menuList_->addWidget(new ErrorBanner(*menuError_));
        // "default_branch" gets no retry button, because fetchBranchMenuTree answers that id with
        // an empty menu without asking the server.
        if (branchId_ && *branchId_ != u"default_branch") {
            auto *retry =
                new AppButton(QStringLiteral("تلاش مجدد بارگذاری منو"), AppButtonType::outline, AppIcon::refresh);
            // Copied when the button is made, so the retry loads the branch the error belongs to.
            // The page is held weakly and tested again inside the coroutine, where it may already
            // be gone.
            const QString id = *branchId_;
            retry->setOnPressed([this, id] {
                QPointer<PlaceOrderPage> self(this);
                common::spawn(
                    [self, id]() -> QCoro::Task<void> {
                        if (self) co_await self->loadBranch(id);
                    },
                    QStringLiteral("place order menu"));
            });
            menuList_->addWidget(retry);
        }
    } else {
        // The foods are worked out afresh from the raw categories on each rebuild. The vector is
        // local, so handlers below that outlive this call must capture a food by value.
        const auto foods = visibleFoods(categories_, categoryId_, search_ ? search_->text() : QString());
        if (foods.empty()) {
            menuList_->addWidget(new EmptyStateView(QStringLiteral("غذایی یافت نشد"),
                                                    QStringLiteral("هیچ آیتمی با این مشخصات در منو وجود ندارد."),
                                                    AppIcon::fastfood));
        }
        const ThemeData &theme = AppTheme::of(this);
        // A counter's wide screen shows the dishes in two columns: a screenful, not a few rows.
        menuColumns_ = menuColumnsFor();
        menuWide_ = AppBreakpoints::isDesktop(this);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(AppSpacing::sm);
        grid->setVerticalSpacing(AppSpacing::sm);
        // Equal stretch keeps the columns the same width even when the last row is not full.
        for (int c = 0; c < menuColumns_; ++c)
            grid->setColumnStretch(c, 1);
        menuList_->addLayout(grid);
        int at = 0;
        // Takes the previous record and starts an empty one. A dish filtered out of the list is
        // thereby forgotten and comes back in its final colours, without a change being played.
        const std::map<QString, bool> wasInCart = std::exchange(shownInCart_, {});
        const QColor plainBorder = theme.dividerColor.isValid() ? theme.dividerColor : (theme.colors.outlineVariant);
        for (const MenuFood &food : foods) {
            auto *card = new AppCard(nullptr, QMargins(12, 8, 12, 8));
            card->setObjectName(QStringLiteral("food_") + food.id);
            // Summed over all lines of the dish: two plain ones and one with extra cheese make 3.
            const int inCart = draft_.quantityOf(food.id);
            // A dish in the cart stands out in the list; one that cannot be ordered recedes.
            const QColor cartBackground = withOpacity(theme.colors.primary, theme.isDark ? 0.22 : 0.08);
            // Being in the cart is tested first, so a picked dish that can no longer be ordered
            // keeps the cart colours, while its texts and picture still fade.
            if (inCart > 0) {
                card->setBackgroundColor(cartBackground);
                card->setBorderColor(theme.colors.primary);
            } else if (!food.orderable) {
                card->setBackgroundColor(withOpacity(theme.colors.surfaceContainerLowest, 0.5));
                card->setBorderColor(withOpacity(theme.colors.outlineVariant, 0.4));
            }
            shownInCart_[food.id] = inCart > 0;
            // Into or out of the cart, the card's look changes over 180 ms; a card built
            // again meanwhile (the cart's own rebuilds) carries the change on from where it stood.
            const bool entering = inCart > 0;
            // Stays unset when nothing is to be played. A dish whose cart state differs from the
            // last rebuild starts at 0; one with the same state but a change still running in that
            // direction goes on from its stored progress, say 0.25.
            std::optional<qreal> lookFrom;
            if (const auto was = wasInCart.find(food.id); was != wasInCart.end() && was->second != entering)
                lookFrom = 0.0;
            else if (const auto run = lookRunning_.find(food.id);
                     run != lookRunning_.end() && run->second.first == entering)
                lookFrom = run->second.second;
            const int fullMs = appMotionDuration(this, kCardLookMs);
            // When this is not met, for instance because the motion time is 0, the colours set
            // above stand and nothing moves.
            if (food.orderable && lookFrom && *lookFrom < 1.0 && fullMs > 0) {
                // A card outside the cart has no colours of its own set, so the surface and the
                // plain border stand in as the other end of the blend.
                const QColor fromBg = entering ? theme.colors.surface : cartBackground;
                const QColor toBg = entering ? cartBackground : theme.colors.surface;
                const QColor fromBorder = entering ? plainBorder : theme.colors.primary;
                const QColor toBorder = entering ? theme.colors.primary : plainBorder;
                // Blends each channel, alpha included, in a straight line: a channel going from
                // 1.0 to 0.2 is at 0.8 when t is 0.25.
                const auto mix = [](const QColor &a, const QColor &b, qreal t) {
                    return QColor::fromRgbF(
                        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
                };
                // As a child of the card the animation ends with it. The progress it last stored
                // remains, and the card built next starts from there.
                auto *look = new QVariantAnimation(card);
                look->setObjectName(QStringLiteral("food_card_look"));
                // Only the remaining share of the time is used: of 180 ms, a change resumed at
                // 0.25 has 135 ms left. The lower limit of 1 covers a remainder that would round
                // to 0.
                look->setDuration(std::max(1, int(std::round(fullMs * (1.0 - *lookFrom)))));
                look->setStartValue(*lookFrom);
                look->setEndValue(1.0);
                // Overrides the final colours given above, which would otherwise flash up before
                // the change begins.
                card->setBackgroundColor(mix(fromBg, toBg, *lookFrom));
                card->setBorderColor(mix(fromBorder, toBorder, *lookFrom));
                // Recorded before the first step as well, so a rebuild that comes right away still
                // finds the change.
                lookRunning_[food.id] = {entering, *lookFrom};
                const QString id = food.id;
                connect(look, &QVariantAnimation::valueChanged, card, [=](const QVariant &v) {
                    const qreal t = v.toDouble();
                    card->setBackgroundColor(mix(fromBg, toBg, t));
                    card->setBorderColor(mix(fromBorder, toBorder, t));
                    lookRunning_[id] = {entering, t};
                });
                connect(look, &QVariantAnimation::finished, card, [this, card, id, entering, toBg, toBorder] {
                    // Without this the next rebuild would take the change for one still running. A
                    // card that stays in the cart keeps explicit colours.
                    lookRunning_.erase(id);
                    // Out of the cart the card takes the theme's own look again.
                    card->setBackgroundColor(entering ? std::optional<QColor>(toBg) : std::nullopt);
                    card->setBorderColor(entering ? std::optional<QColor>(toBorder) : std::nullopt);
                });
                look->start(QAbstractAnimation::DeleteWhenStopped);
            } else if (!lookFrom) {
                // Nothing flipped and nothing runs in this direction, so an entry left from the
                // opposite one is dropped before it can be resumed later.
                lookRunning_.erase(food.id);
            }
            if (food.orderable) {
                // The whole card picks the dish, as its button does.
                card->setTappable(true);
                // The food is copied into the handler because the list it comes from ends with
                // this method.
                connect(card, &AppCard::tapped, this, [this, food] {
                    trackFood(food, QStringLiteral("select"));
                    addMenuFood(food);
                });
                // Long press opens the floating stepper only in narrow windows; wide rows have a
                // stepper of their own. The raw card pointer is valid in the handler because the
                // card itself sends the signal.
                if (!menuWide_) {
                    card->setLongPressable(true);
                    connect(card, &AppCard::longPressed, this, [this, food, card] { openFoodStepper(food, card); });
                }
            }
            auto *row = new QHBoxLayout;
            row->setSpacing(AppSpacing::m);
            FoodImageSource picture;
            picture.thumbnailUrl = food.thumbnailUrl;
            picture.imageUrl = food.imageUrl;
            auto *image = new AppFoodImage(picture, 52, 52, CornerRadii::all(10), AppIcon::restaurant);
            image->setObjectName(QStringLiteral("food_image"));
            // Picture and texts each get their own effect, as a widget holds just one. The badge
            // chip lies outside both and stays at full strength, so the reason remains easy to
            // read.
            if (!food.orderable) {
                auto *dim = new QGraphicsOpacityEffect(image);
                dim->setOpacity(0.45);
                image->setGraphicsEffect(dim);
            }
            row->addWidget(image, 0, Qt::AlignVCenter);
            // A dish that cannot be ordered has its texts faded, not only muted.
            auto *textBox = new QWidget;
            auto *texts = new QVBoxLayout(textBox);
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(AppSpacing::xxs);
            if (!food.orderable) {
                auto *fade = new QGraphicsOpacityEffect(textBox);
                fade->setOpacity(0.55);
                textBox->setGraphicsEffect(fade);
            }
            auto *name = text(food.name, 15, 700, food.orderable ? roles::onSurface : roles::onSurfaceVariant);
            name->setElide(true);
            texts->addWidget(name);
            // Under a single category the pill would repeat the same name on each card, so it
            // appears only in the "all" view.
            if (categoryId_ == u"all" && !food.categoryName.isEmpty()) {
                auto *pill = new AppStatusChip(food.categoryName, AppStatusChipType::neutral);
                pill->setObjectName(QStringLiteral("food_category_pill"));
                // AlignAbsolute keeps the pill at the physical right; in a right-to-left layout Qt
                // would otherwise mirror AlignRight to the left.
                texts->addWidget(pill, 0, Qt::AlignRight | Qt::AlignAbsolute);
            }
            texts->addWidget(text(MoneyFormatter::formatPriceWithCurrency(food.price), 13, 600,
                                  food.orderable ? roles::primary : roles::onSurfaceVariant));
            // A reason that comes with an orderable dish is not shown.
            if (!food.orderable && food.reason) {
                auto *why =
                    text(*food.reason, 12, 400, [](const ThemeData &t) { return withOpacity(t.colors.error, 0.8); });
                // font() gives a read-only reference, so the change is made on a copy and set
                // back.
                QFont italic = why->font();
                italic.setItalic(true);
                why->setFont(italic);
                why->setElide(true);
                why->setObjectName(QStringLiteral("food_unavailable_reason"));
                texts->addWidget(why);
            }
            row->addWidget(textBox, 1);
            // visibleFoods gives a badge to each food that cannot be ordered, so the default text
            // here is only a fallback. The warning colour is kept for out of stock; closed hours
            // and inactive dishes are neutral.
            if (!food.orderable) {
                auto *chip =
                    new AppStatusChip(food.badge.value_or(QStringLiteral("ناموجود")),
                                      food.outOfStock ? AppStatusChipType::warning : AppStatusChipType::neutral);
                chip->setObjectName(QStringLiteral("food_unavailable_chip"));
                row->addWidget(chip);
            } else if (!menuWide_) {
                QWidget *control = narrowControl(food, inCart);
                row->addWidget(control);
                // In narrow windows the kind of control changes between none and some in the cart,
                // so going from 0 to 1 fades the new control in, while 1 to 2 does not.
                fadeInChangedControl(control, food.id, inCart > 0);
            } else {
                const int qty = inCart;
                // With choices to make and none in the cart yet, a button takes the place of the
                // stepper. Once a line exists the stepper appears, and lowering it back to 0
                // brings the button back.
                if (food.hasModifierGroups && qty == 0) {
                    auto *pick =
                        new AppButton(QStringLiteral("انتخاب"), AppButtonType::secondary, AppIcon::settingsTune);
                    pick->setObjectName(QStringLiteral("customize_btn_") + food.id);
                    pick->setOnPressed([this, food] {
                        trackFood(food, QStringLiteral("customize"));
                        addMenuFood(food);
                    });
                    row->addWidget(pick);
                    fadeInChangedControl(pick, food.id, false);
                } else {
                    // The handlers hold the quantity from when the stepper was built. A plain dish
                    // at 0 is therefore reported as "select", and at 1 or more as
                    // "stepper_increment".
                    auto *stepper = new AppInlineQuantityStepper(
                        qty,
                        [this, food, qty] {
                            trackFood(food, food.hasModifierGroups || qty > 0 ? QStringLiteral("stepper_increment")
                                                                              : QStringLiteral("select"));
                            addMenuFood(food);
                        },
                        [this, food] {
                            trackFood(food, QStringLiteral("stepper_decrement"));
                            decrementMenuFood(food.id);
                        },
                        food.hasModifierGroups ? QStringLiteral("افزودن با شخصی‌سازی")
                                               : QStringLiteral("افزودن یک عدد"));
                    stepper->setObjectName(QStringLiteral("inline_stepper_") + food.id);
                    // The kind passed next is whether the dish has choices. A plain dish gives
                    // false at any quantity and so never fades here, as its stepper is the same
                    // control throughout.
                    row->addWidget(stepper);
                    // A dish with choices turns from its button to the stepper.
                    fadeInChangedControl(stepper, food.id, food.hasModifierGroups);
                }
            }
            card->contentLayout()->addLayout(row);
            // Fills row by row: with two columns the sixth card, at 5, lands in row 2, column 1,
            // both counted from 0. menuColumns_ must be at least 1 for the division.
            grid->addWidget(card, at / menuColumns_, at % menuColumns_);
            ++at;
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    menuList_->addStretch();
}

// Expects a control just built for the dish and compares its kind with the one last recorded. The
// kind is a plain flag whose meaning the caller sets; what counts is that two looks of one dish
// get different values.
void PlaceOrderPage::fadeInChangedControl(QWidget *control, const QString &foodId, bool kind) {
    const auto before = shownControl_.find(foodId);
    // Worked out before the new kind is written, since afterwards the two would always agree. A
    // dish seen for the first time has no record and appears without a fade.
    const bool changed = before != shownControl_.end() && before->second != kind;
    shownControl_[foodId] = kind;
    // Another kind of control than last built: it fades in (a rebuild meanwhile carries the fade on).
    std::optional<qreal> from;
    if (changed)
        from = 0.0;
    else if (const auto run = controlFading_.find(foodId); run != controlFading_.end() && run->second.first == kind)
        from = run->second.second;
    const int fullMs = appMotionDuration(this, kControlFadeMs);
    // Nothing to play: the control has no effect on it and is simply fully visible. The stored
    // progress goes too, so a later rebuild does not pick it up.
    if (!from || *from >= 1.0 || fullMs <= 0) {
        controlFading_.erase(foodId);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(control);
    effect->setOpacity(*from);
    // Hands the effect to the control, which from here on deletes it.
    control->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(control);
    fade->setObjectName(QStringLiteral("food_control_fade"));
    // Shortened like the card's colour change: with a full time of 200 ms and a fade resumed at
    // 0.4, 120 ms remain.
    fade->setDuration(std::max(1, int(std::round(fullMs * (1.0 - *from)))));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(*from);
    fade->setEndValue(1.0);
    // Seeds the progress, so a rebuild before the first step resumes the fade instead of showing
    // the control at once.
    controlFading_[foodId] = {kind, *from};
    // The effect is the context object, so the connection ends with it and the handler cannot
    // touch a deleted effect.
    connect(fade, &QVariantAnimation::valueChanged, effect, [this, effect, foodId, kind](const QVariant &v) {
        effect->setOpacity(v.toDouble());
        controlFading_[foodId] = {kind, v.toDouble()};
    });
    // The finish handler runs in the page's name rather than the control's, so the control is
    // watched through a guarded pointer and tested before use.
    QPointer<QWidget> shown(control);
    connect(fade, &QVariantAnimation::finished, this, [this, shown, foodId] {
        controlFading_.erase(foodId);
        // Taking the effect off deletes it and lets the control paint directly again, rather than
        // through an offscreen image at full opacity.
        if (shown) shown->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns a control without a parent; the row it is added to takes it over. There are four forms,
// by whether the dish is in the cart and whether it has choices.
QWidget *PlaceOrderPage::narrowControl(const MenuFood &food, int inCart) {
    // Narrow windows have no room for a stepper: what is in the cart as a
    // pill, and one button that adds another.
    const auto add = [this, food] { addMenuFood(food); };
    // Makes a press handler that reports the given action before adding. The food and the action
    // are copied in, as the handler outlives this call.
    const auto pickAs = [this, food](const QString &action) {
        return [this, food, action] {
            trackFood(food, action);
            addMenuFood(food);
        };
    };
    // The controls are built again after each add: one holding the focus
    // would hand it on as it goes, and the menu would scroll to the next.
    const auto noFocus = [](QWidget *w) {
        w->setFocusPolicy(Qt::NoFocus);
        return w;
    };
    // Nothing in the cart yet: a dish with choices gets a labelled button, any other a round plus.
    if (inCart == 0) {
        if (food.hasModifierGroups) {
            auto *pick = new AppButton(QStringLiteral("انتخاب"), AppButtonType::secondary, AppIcon::settingsTune);
            pick->setObjectName(QStringLiteral("customize_btn_") + food.id);
            pick->setOnPressed(pickAs(QStringLiteral("customize")));
            return noFocus(pick);
        }
        auto *plus = new AppIconButton(AppIcon::add, 20, 36, successGreen);
        plus->setObjectName(QStringLiteral("add_btn_") + food.id);
        plus->setFill([](const ThemeData &t) { return withOpacity(successGreen(t), 0.12); });
        plus->setTooltip(QStringLiteral("افزودن یک عدد"));
        plus->setOnPressed(add);
        return noFocus(plus);
    }
    // The pill and the button share one box, so the caller can place and fade them as a single
    // control.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("mobile_in_cart_") + food.id);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::s);
    // Shows the total over all lines of the dish, so differently customised portions are counted
    // together.
    auto *pill =
        new AppStatusChip(common::toPersianDigits(inCart) + QStringLiteral(" عدد"), AppStatusChipType::success);
    pill->setObjectName(QStringLiteral("in_cart_pill"));
    h->addWidget(pill, 0, Qt::AlignVCenter);
    // A dish with choices keeps a worded button here as well, tracked under another action than
    // the first pick, so the two can be told apart.
    if (food.hasModifierGroups) {
        auto *more = new AppButton(QStringLiteral("افزودن"), AppButtonType::secondary, AppIcon::add);
        more->setObjectName(QStringLiteral("in_cart_add"));
        more->setOnPressed(pickAs(QStringLiteral("customize_add_another")));
        h->addWidget(noFocus(more), 0, Qt::AlignVCenter);
    } else {
        auto *plus = new AppIconButton(AppIcon::add, 20, 36, [](const ThemeData &t) { return t.colors.onPrimary; });
        plus->setObjectName(QStringLiteral("in_cart_add"));
        plus->setFill(successGreen);
        plus->setTooltip(QStringLiteral("افزودن یک عدد"));
        plus->setOnPressed(add);
        h->addWidget(noFocus(plus), 0, Qt::AlignVCenter);
    }
    return box;
}

// Does nothing without a tracker, so callers need not test for one. The food's id is the tracked
// target, while action and name travel along as properties.
void PlaceOrderPage::trackFood(const MenuFood &food, const QString &action) {
    if (!deps_.tracker) return;
    deps_.tracker->trackClick(food.id, QStringLiteral("food"),
                              Json::object({{"action", action.toStdString()}, {"food_name", food.name.toStdString()}}));
}

// Lowers the draft first, then redraws what depends on it. At quantity 1 the line disappears, and
// the rebuilt card loses its cart look.
void PlaceOrderPage::decrementMenuFood(const QString &foodId) {
    draft_.decrementFood(foodId);
    refreshChrome();
    rebuildMenu();
    rebuildCart();
}

// Opens a stepper floating over the card, which gives narrow windows the minus that their rows
// lack.
void PlaceOrderPage::openFoodStepper(const MenuFood &food, QWidget *card) {
    // Nothing opens over a card not laid out yet.
    if (!card || !card->isVisible() || card->width() <= 0 || card->height() <= 0) return;
    // The handlers may be called after the page has gone, so each tests this guarded pointer
    // first. The food is copied for the same reason.
    QPointer<PlaceOrderPage> self(this);
    const auto minus = [self, food] {
        if (!self) return;
        self->trackFood(food, QStringLiteral("stepper_decrement"));
        self->decrementMenuFood(food.id);
    };
    const auto plus = [self, food] {
        if (!self) return;
        self->trackFood(food, QStringLiteral("stepper_increment"));
        self->addMenuFood(food);
    };
    // Taken in global coordinates and up front, because a step in the overlay rebuilds the menu
    // and replaces the card it was opened from.
    const QRectF anchor(QPointF(card->mapToGlobal(QPoint(0, 0))), QSizeF(card->size()));
    showFloatingStepperOverlay(card, draft_.quantityOf(food.id), minus, plus, {}, anchor, food.price);
}

} // namespace qiro::app::orders
