#include "place_order_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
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
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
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
#include <QScrollArea>
#include <QStackedWidget>

#include <QEasingCurve>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

namespace {

ThemedLabel *text(const QString &t, int size, int weight = 400, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(t, AppTypography::font(size, weight), std::move(role));
    l->setWordWrap(true);
    return l;
}

QScrollArea *scrollOf(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QColor successGreen(const ThemeData &t) { return ThemeContextX::successText(t); }

struct Fulfillment {
    const char *type, *label;
    AppIcon icon;
};
const Fulfillment kFulfillments[] = {{"dine_in", "سالن", AppIcon::storefront},
                                     {"takeaway", "بیرون‌بر", AppIcon::shoppingBag},
                                     {"delivery", "ارسال", AppIcon::deliveryScooter}};

// A round badge with an icon: the accent's tint while `active`, muted otherwise.
class CartBadge : public QWidget {
public:
    explicit CartBadge(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(36, 36); }
    void setActive(bool active) {
        if (active_ == active) return;
        active_ = active;
        update();
    }
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const QColor accent = successGreen(t);
        p.setPen(Qt::NoPen);
        p.setBrush(active_ ? withOpacity(accent, t.isDark ? 0.28 : 0.14) : t.colors.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
        AppIcons::paint(p, AppIcon::shoppingBag, QRectF(9, 9, 18, 18), active_ ? accent : t.colors.onSurfaceVariant,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    bool active_ = false;
};

// A small arrow that points up while the cart is closed and down while it is open.
class CartArrow : public QWidget {
public:
    explicit CartArrow(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(18, 18); }
    void setOpen(bool open) {
        if (open_ == open) return;
        open_ = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, open_ ? AppIcon::chevronDown : AppIcon::chevronUp, QRectF(rect()),
                        successGreen(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

private:
    bool open_ = false;
};

} // namespace

PlaceOrderPage::PlaceOrderPage(PlaceOrderPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), alive_(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("placeOrderPage"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::sm);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    title_ = text(QStringLiteral("ثبت سفارش جدید"), 18, 700);
    subtitle_ = text(QString(), 13, 400, roles::onSurfaceVariant);
    subtitle_->setObjectName(QStringLiteral("placeOrderSubtitle"));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headRow->addLayout(titles, 1);
    auto *close = new AppButton(QStringLiteral("بستن"), AppButtonType::text, AppIcon::close);
    close->setObjectName(QStringLiteral("placeOrderClose"));
    close->setOnPressed([this] {
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (self) co_await self->requestClose();
            },
            QStringLiteral("place order close"));
    });
    headRow->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(head);

    steps_ = new QStackedWidget;
    auto *one = new QWidget;
    auto *two = new QWidget;
    buildStepOne(one);
    buildStepTwo(two);
    steps_->addWidget(one);
    steps_->addWidget(two);
    col->addWidget(steps_, 1);

    refreshChrome();
    rebuildMenu();
    if (deps_.branches.empty() && deps_.loadBranches) {
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (!self) co_return;
                auto load = self->deps_.loadBranches;
                std::vector<DraftBranch> branches = co_await load();
                if (self) self->setBranches(std::move(branches));
            },
            QStringLiteral("place order branches"));
    } else {
        setBranches(deps_.branches);
    }
}

void PlaceOrderPage::setBranches(std::vector<DraftBranch> branches) {
    deps_.branches = std::move(branches);
    OptText first = deps_.initialBranchId;
    if ((!first || first->isEmpty()) && !deps_.branches.empty()) first = deps_.branches.front().id;
    if (first && !first->isEmpty()) selectBranch(*first);
    refreshBranchField();
}

void PlaceOrderPage::refreshBranchField() {
    BranchSelectorField::Params params;
    params.selectedBranchId = branchId_;
    QList<BranchLookupItem> branches;
    for (const DraftBranch &b : deps_.branches)
        branches << BranchLookupItem{b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())};
    params.branches = branches;
    params.onChanged = [this](const QString &id) { selectBranch(id); };
    branchField_->setParams(std::move(params));
    // With one branch there is nothing to choose, and no gap either.
    branchField_->setVisible(deps_.branches.size() > 1);
}

PlaceOrderPage::~PlaceOrderPage() { *alive_ = false; }

void PlaceOrderPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // As a page of the shell below 900 px, the bottom navigation covers the
    // last 108 px; a sheet covers it instead.
    const bool underNavigation = !QiroModalRoute::of(this) && window() && window()->width() < 900;
    layout()->setContentsMargins(0, 0, 0, underNavigation ? 108 : 0);
    // Narrow windows stack the final buttons so their labels stay whole.
    stepTwoBar_->setDirection(width() < 560 ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    placeCart();
    fitCart();
    // Across the desktop width the dishes' controls change from a pill and a button to a stepper.
    if (menuList_ && (menuColumnsFor() != menuColumns_ || AppBreakpoints::isDesktop(this) != menuWide_)) rebuildMenu();
}

void PlaceOrderPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Built before it had a window, the menu took the page's own width for the window's.
    if (menuList_ && AppBreakpoints::isDesktop(this) != menuWide_) rebuildMenu();
}

QSize PlaceOrderPage::sizeHint() const {
    // The page takes the height it is given: as a dialog it asks for the
    // window's, so the dishes are a screenful, not a strip.
    const QWidget *w = window();
    return QSize(QWidget::sizeHint().width(), std::max(QWidget::sizeHint().height(), w ? w->height() : 0));
}

int PlaceOrderPage::heightForWidth(int width) const {
    const QWidget *w = window();
    return std::max(QWidget::heightForWidth(width), w ? w->height() : 0);
}

int PlaceOrderPage::menuColumnsFor() const {
    // Beside the open cart the dishes keep three fifths of the width.
    const int available = cartOpen_ && cartBeside_ ? width() * 3 / 5 : width();
    return available >= 880 ? 2 : 1;
}

void PlaceOrderPage::placeCart() {
    if (!menuGrid_ || !cartPanel_) return;
    const bool beside = width() >= 800;
    if (beside == cartBeside_ && menuGrid_->indexOf(cartPanel_) >= 0) return;
    cartBeside_ = beside;
    menuGrid_->removeWidget(cartPanel_);
    if (beside) {
        // The dishes keep three fifths of the width while the cart is open.
        menuGrid_->addWidget(cartPanel_, 0, 1);
        menuGrid_->setColumnStretch(0, 3);
    } else {
        menuGrid_->addWidget(cartPanel_, 0, 0, Qt::AlignBottom);
        menuGrid_->setColumnStretch(0, 1);
        menuGrid_->setColumnStretch(1, 0);
    }
    if (cartList_) rebuildCart();
}

void PlaceOrderPage::applyCartExpansion() {
    if (!cartPanel_) return;
    cartFade_->setOpacity(cartExpansion_);
    // Over the list's foot it rises from the bar; beside the dishes it fades in its column.
    const int full = cartPanel_->sizeHint().height();
    cartPanel_->setMaximumHeight(cartBeside_ || cartExpansion_ >= 1.0 ? QWIDGETSIZE_MAX
                                                                      : int(std::round(full * cartExpansion_)));
    cartPanel_->setVisible(cartShown_ || cartExpansion_ > 0);
    // The bar's arrow goes once an emptied cart has closed.
    if (cartArrow_) cartArrow_->setVisible(!draft_.items.empty() || cartShown_ || cartExpansion_ > 0);
}

void PlaceOrderPage::fitCart() {
    if (!cartScroll_) return;
    // The open cart shows its lines whole up to two fifths of the page, then
    // scrolls; a scroll area alone would shrink to a strip beside the menu.
    QWidget *lines = cartScroll_->widget();
    lines->ensurePolished(); // the lines' fonts decide their height
    const int wanted = lines->sizeHint().height();
    // Beside the dishes the cart may take the list's height.
    const int cap =
        cartBeside_ && menuScroll_ ? std::max(150, menuScroll_->height() - 80) : std::max(150, height() * 2 / 5);
    cartScroll_->setFixedHeight(std::min(wanted, cap));
}

int PlaceOrderPage::currentStep() const { return steps_->currentIndex(); }

std::optional<DraftBranch> PlaceOrderPage::branch() const {
    if (!branchId_) return std::nullopt;
    for (const DraftBranch &b : deps_.branches)
        if (b.id == *branchId_) return b;
    return DraftBranch{*branchId_, QString(), std::nullopt, std::nullopt};
}

void PlaceOrderPage::buildStepOne(QWidget *page) {
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    col->setSpacing(AppSpacing::m);

    branchField_ = new BranchSelectorField({}, nullptr);
    branchField_->setObjectName(QStringLiteral("placeOrderBranch"));
    branchField_->hide();
    col->addWidget(branchField_);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::sm);
    for (const Fulfillment &f : kFulfillments) {
        const QString type = QString::fromLatin1(f.type);
        auto *chip = new AppSelectableChip(QString::fromUtf8(f.label), draft_.fulfillmentType == type);
        chip->setObjectName(QStringLiteral("fulfillment_") + type);
        chip->setIcon(f.icon);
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
    connect(search_, &AppTextController::textChanged, this, [this] { rebuildMenu(); });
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
    menuGrid_ = menuGrid;
    menuGrid->setContentsMargins(0, 0, 0, 0);
    menuGrid->setHorizontalSpacing(AppSpacing::md);
    menuScroll_ = scrollOf(menu);
    menuScroll_->setObjectName(QStringLiteral("placeOrderMenuScroll"));
    menuGrid->addWidget(menuScroll_, 0, 0);
    col->addWidget(menuArea, 1);

    // The cart panel opens above the bar and lists the draft's lines.
    cartPanel_ = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    cartPanel_->setObjectName(QStringLiteral("cartPanel"));
    // Its header: the line count, emptying the cart and closing the panel.
    auto *cartHead = new QHBoxLayout;
    cartHead->setSpacing(AppSpacing::xs);
    cartTitle_ = text(QString(), 14, 700);
    cartTitle_->setObjectName(QStringLiteral("cartTitle"));
    cartHead->addWidget(cartTitle_, 1);
    cartClear_ = new AppButton(QStringLiteral("پاک کردن سبد"), AppButtonType::dangerText, AppIcon::deleteOutline);
    cartClear_->setObjectName(QStringLiteral("cartClear"));
    cartClear_->setHeight(32);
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
    collapse->setOnPressed([this] {
        cartOpen_ = false;
        rebuildCart();
    });
    cartHead->addWidget(collapse);
    static_cast<AppCard *>(cartPanel_)->contentLayout()->addLayout(cartHead);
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
    cartFade_ = new QGraphicsOpacityEffect(cartPanel_);
    cartFade_->setOpacity(0);
    cartPanel_->setGraphicsEffect(cartFade_);
    cartAnim_ = new QVariantAnimation(this);
    connect(cartAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        cartExpansion_ = v.toDouble();
        applyCartExpansion();
    });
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

void PlaceOrderPage::buildStepTwo(QWidget *page) {
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    col->setSpacing(AppSpacing::m);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(AppSpacing::md);

    auto *details = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    details->setObjectName(QStringLiteral("orderDetailsCard"));
    detailsLayout_ = details->contentLayout();
    detailsLayout_->setSpacing(AppSpacing::m);
    detailsLayout_->addWidget(text(QStringLiteral("مشخصات دریافت و تحویل سفارش"), 15, 700));
    detailsLayout_->addWidget(text(QStringLiteral("وضعیت تسویه و پرداخت اولیه"), 13, 600, roles::onSurfaceVariant));

    struct StatusRow {
        const char *value, *title, *subtitle;
        AppIcon icon;
    };
    const StatusRow statuses[] = {
        {"pending", "در انتظار تایید (پیش‌فرض)", "ثبت سفارش اولیه جهت تایید و ارسال به آشپزخانه",
         AppIcon::timer},
        {"confirmed", "تسویه شده (تایید سفارش)",
         "مبلغ دریافت شده و سفارش مستقیماً تایید می‌شود",
         AppIcon::checkCircleOutline},
        {"waiting_payment", "در انتظار پرداخت", "ثبت سفارش در انتظار تسویه نهایی مشتری", AppIcon::clock}};
    auto *paymentRow = new QWidget;
    paymentRow->setObjectName(QStringLiteral("paymentMethodRow"));
    for (const StatusRow &s : statuses) {
        const QString value = QString::fromLatin1(s.value);
        auto *card = new AppRadioCard(value, draft_.orderStatus, QString::fromUtf8(s.title),
                                      QString::fromUtf8(s.subtitle), s.icon);
        card->setObjectName(QStringLiteral("status_") + value);
        card->setOnChanged([this](const QString &v) { setOrderStatus(v); });
        detailsLayout_->addWidget(card);
        if (value == u"confirmed") detailsLayout_->addWidget(paymentRow);
    }
    auto *payRow = new QHBoxLayout(paymentRow);
    payRow->setContentsMargins(0, 0, 0, 0);
    payRow->addWidget(text(QStringLiteral("روش تسویه:"), 13, 600));
    for (const auto &[value, label] : {std::pair{"cash", "نقدی"}, std::pair{"pos", "کارتخوان (POS)"}}) {
        const QString v = QString::fromLatin1(value);
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), draft_.paymentMethod == v);
        chip->setObjectName(QStringLiteral("payment_") + v);
        chip->setOnSelected([this, v](bool) {
            if (deps_.tracker) deps_.tracker->trackClick(v, QStringLiteral("order_payment_method"));
            draft_.paymentMethod = v;
            rebuildStepTwo();
        });
        payRow->addWidget(chip);
    }
    payRow->addStretch();

    // The table: a searchable choice, as a hall may have dozens.
    auto *tableField = new AppSelectInputField;
    tableField->setObjectName(QStringLiteral("tableSelect"));
    tableField->setLabel(QStringLiteral("انتخاب میز (اختیاری)"));
    tableField->setPlaceholder(QStringLiteral("بدون میز مشخص"));
    tableField->setTitle(QStringLiteral("انتخاب میز"));
    tableField->setSearchHint(QStringLiteral("جستجوی میز..."));
    tableField->setShowClear(true);
    tableField->setOnChanged([this](const std::optional<QString> &id) {
        draft_.tableId.reset();
        draft_.tableName.reset();
        if (!id || id->isEmpty()) return;
        for (const DraftTable &t : tables_)
            if (t.id == *id) {
                draft_.tableId = t.id;
                draft_.tableName = t.label;
            }
    });
    detailsLayout_->addWidget(tableField);

    auto field = [this](const char *name, const QString &label, const QString &hint, QString PlaceOrderDraft::*member,
                        int lines = 1) {
        auto *controller = new AppTextController(QString(), this);
        auto *f = new AppTextField(controller);
        f->setObjectName(QString::fromLatin1(name));
        f->setLabel(label);
        f->setHint(hint);
        if (lines > 1) f->setMaxLines(lines);
        connect(controller, &AppTextController::textChanged, this, [this, member](const QString &t) {
            draft_.*member = t;
            rebuildStepTwo();
        });
        detailsLayout_->addWidget(f);
        return f;
    };
    field("customerName", QStringLiteral("نام مشتری (اختیاری)"), QStringLiteral("مثلاً علی رضایی"),
          &PlaceOrderDraft::customerName);
    auto *phone = field("customerPhone", QStringLiteral("شماره تماس مشتری (اختیاری)"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"),
                        &PlaceOrderDraft::customerPhone);
    phone->setKeyboardType(AppKeyboardType::phone);
    field("deliveryAddress", QStringLiteral("آدرس ارسال *"), QStringLiteral("خیابان، کوچه، پلاک، واحد..."),
          &PlaceOrderDraft::deliveryAddress, 2);
    // The zone: a fee above zero fills the fee field.
    auto *zoneField = new AppSelectInputField;
    zoneField->setObjectName(QStringLiteral("deliveryZoneSelect"));
    zoneField->setLabel(QStringLiteral("منطقه ارسال (اختیاری)"));
    zoneField->setPlaceholder(QStringLiteral("بدون منطقه مشخص"));
    zoneField->setTitle(QStringLiteral("انتخاب منطقه ارسال"));
    zoneField->setSearchHint(QStringLiteral("جستجوی منطقه..."));
    zoneField->setShowClear(true);
    zoneField->setOnChanged([this](const std::optional<QString> &id) { setDeliveryZone(id); });
    detailsLayout_->addWidget(zoneField);
    field("deliveryInstructions", QStringLiteral("توضیحات و راهنمای ارسال (اختیاری)"),
          QStringLiteral("مثلاً زنگ دوم، طبقه ۳"), &PlaceOrderDraft::deliveryInstructions);
    auto *fee = field("deliveryFee", QStringLiteral("هزینه ارسال (تومان)"), QStringLiteral("۰"),
                      &PlaceOrderDraft::deliveryFeeText);
    fee->setKeyboardType(AppKeyboardType::number);
    feeText_ = fee->controller();
    field("orderNotes", QStringLiteral("یادداشت یا توضیحات سفارش (اختیاری)"),
          QStringLiteral("توضیحات پخت، حساسیت، بسته‌بندی..."), &PlaceOrderDraft::notes);
    body->addWidget(details);

    auto *invoice = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    invoice->setObjectName(QStringLiteral("invoiceCard"));
    invoiceLayout_ = invoice->contentLayout();
    invoiceLayout_->setSpacing(AppSpacing::s);
    body->addWidget(invoice);
    body->addStretch();
    col->addWidget(scrollOf(content), 1);

    auto *bar = new QBoxLayout(QBoxLayout::LeftToRight);
    stepTwoBar_ = bar;
    auto *back = new AppButton(QStringLiteral("ویرایش اقلام"), AppButtonType::outline, AppIcon::arrowBack);
    back->setObjectName(QStringLiteral("placeOrderBack"));
    back->setOnPressed([this] { goToStep(0); });
    back_ = back;
    bar->addWidget(back);
    submit_ = new AppButton(QStringLiteral("ثبت نهایی سفارش"), AppButtonType::primary, AppIcon::check);
    submit_->setObjectName(QStringLiteral("placeOrderSubmit"));
    submit_->setOnPressed([this] {
        if (placed_) {
            // Placed already: the button only closes the sheet.
            closePlaced();
            return;
        }
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (self) co_await self->submit();
            },
            QStringLiteral("place order"));
    });
    bar->addWidget(submit_, 1);
    col->addLayout(bar);
}

void PlaceOrderPage::selectBranch(const QString &id) {
    if (id.isEmpty() || (branchId_ && *branchId_ == id)) return;
    branchId_ = id;
    draft_.tableId.reset();
    draft_.tableName.reset();
    draft_.deliveryZoneId.reset();
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect")))
        zoneField->setValue(std::nullopt);
    categoryId_ = QStringLiteral("all");
    refreshBranchField();
    QPointer<PlaceOrderPage> self(this);
    common::spawn(
        [self, id]() -> QCoro::Task<void> {
            if (self) co_await self->loadBranch(id);
        },
        QStringLiteral("place order menu"));
}

namespace {} // namespace

QCoro::Task<void> PlaceOrderPage::loadBranch(QString id) {
    const auto alive = alive_;
    menuLoading_ = true;
    menuError_.reset();
    rebuildMenu();
    try {
        std::vector<Json> menu;
        if (deps_.loadMenu) {
            auto load = deps_.loadMenu;
            menu = co_await load(id);
        }
        if (!*alive) co_return;
        categories_ = std::move(menu);
        if (categories_.empty()) menuError_ = QStringLiteral("منویی برای این شعبه تعریف نشده است.");
    } catch (const std::exception &) {
        if (!*alive) co_return;
        // The cloud's own Persian message when it gave one; never an address
        // or a library's English text.
        menuError_ = QStringLiteral("خطا در دریافت منوی شعبه: ") +
                     userMessage(std::current_exception(), QStringLiteral("دوباره تلاش کنید."));
    }
    menuLoading_ = false;
    rebuildCategories();
    rebuildMenu();
    try {
        std::vector<DraftTable> tables;
        if (deps_.loadTables) {
            auto load = deps_.loadTables;
            tables = co_await load(id);
        }
        if (!*alive) co_return;
        tables_ = std::move(tables);
    } catch (const std::exception &) {
        if (!*alive) co_return; // the list stays as it was
    }
    try {
        std::vector<DraftDeliveryZone> zones;
        if (deps_.loadDeliveryZones) {
            auto load = deps_.loadDeliveryZones;
            zones = co_await load(id);
        }
        if (!*alive) co_return;
        zones_ = std::move(zones);
    } catch (const std::exception &) {
        if (!*alive) co_return; // no zone choice; the fee is typed
    }
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect"))) {
        QList<SearchSelectItem> items;
        for (const DraftDeliveryZone &z : zones_) {
            SearchSelectItem item;
            item.value = z.id;
            item.label = z.name;
            item.subtitle = z.fee > 0 ? QStringLiteral("هزینه ارسال: ") + MoneyFormatter::formatPriceWithCurrency(z.fee)
                                      : QStringLiteral("ارسال رایگان");
            items << item;
        }
        zoneField->setItems(items);
        zoneField->setValue(draft_.deliveryZoneId);
    }
    rebuildStepTwo();
    if (auto *tableField = findChild<AppSelectInputField *>(QStringLiteral("tableSelect"))) {
        QList<SearchSelectItem> items;
        for (const DraftTable &t : tables_) {
            SearchSelectItem item;
            item.value = t.id;
            item.label = common::toPersianDigits(t.label);
            if (t.capacity) item.subtitle = common::toPersianDigits(*t.capacity) + QStringLiteral(" نفره");
            items << item;
        }
        tableField->setItems(items);
        tableField->setValue(draft_.tableId);
    }
}

void PlaceOrderPage::rebuildCategories() {
    categoryRow_->clearChips();
    if (categories_.empty()) return;
    int all = 0;
    for (const Json &c : categories_)
        if (c.contains("foods") && c["foods"].is_array()) all += int(c["foods"].size());
    auto add = [this](const QString &id, const QString &label) {
        auto *chip = new AppSelectableChip(label, categoryId_ == id);
        chip->setObjectName(QStringLiteral("category_") + id);
        chip->setOnSelected([this, id](bool) {
            if (deps_.tracker) deps_.tracker->trackClick(id, QStringLiteral("order_category_filter"));
            categoryId_ = id;
            rebuildCategories();
            rebuildMenu();
        });
        categoryRow_->addChip(chip);
    };
    add(QStringLiteral("all"), QStringLiteral("همه (") + common::toPersianDigits(all) + u')');
    for (const Json &c : categories_) {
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

void PlaceOrderPage::rebuildMenu() {
    clearLayout(menuList_);
    if (menuLoading_) {
        menuList_->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری منو...")));
    } else if (menuError_ && categories_.empty()) {
        menuList_->addWidget(new ErrorBanner(*menuError_));
        if (branchId_) {
            auto *retry =
                new AppButton(QStringLiteral("تلاش مجدد بارگذاری منو"), AppButtonType::outline, AppIcon::refresh);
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
        for (int c = 0; c < menuColumns_; ++c)
            grid->setColumnStretch(c, 1);
        menuList_->addLayout(grid);
        int at = 0;
        const std::map<QString, bool> wasInCart = std::exchange(shownInCart_, {});
        const QColor plainBorder = theme.dividerColor.isValid() ? theme.dividerColor : (theme.colors.outlineVariant);
        for (const MenuFood &food : foods) {
            auto *card = new AppCard(nullptr, QMargins(12, 8, 12, 8));
            card->setObjectName(QStringLiteral("food_") + food.id);
            const int inCart = draft_.quantityOf(food.id);
            // A dish in the cart stands out in the list; one that cannot be ordered recedes.
            const QColor cartBackground = withOpacity(theme.colors.primary, theme.isDark ? 0.22 : 0.08);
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
            std::optional<qreal> lookFrom;
            if (const auto was = wasInCart.find(food.id); was != wasInCart.end() && was->second != entering)
                lookFrom = 0.0;
            else if (const auto run = lookRunning_.find(food.id);
                     run != lookRunning_.end() && run->second.first == entering)
                lookFrom = run->second.second;
            const int fullMs = appMotionDuration(this, kCardLookMs);
            if (food.orderable && lookFrom && *lookFrom < 1.0 && fullMs > 0) {
                const QColor fromBg = entering ? theme.colors.surface : cartBackground;
                const QColor toBg = entering ? cartBackground : theme.colors.surface;
                const QColor fromBorder = entering ? plainBorder : theme.colors.primary;
                const QColor toBorder = entering ? theme.colors.primary : plainBorder;
                const auto mix = [](const QColor &a, const QColor &b, qreal t) {
                    return QColor::fromRgbF(
                        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
                };
                auto *look = new QVariantAnimation(card);
                look->setObjectName(QStringLiteral("food_card_look"));
                look->setDuration(std::max(1, int(std::round(fullMs * (1.0 - *lookFrom)))));
                look->setStartValue(*lookFrom);
                look->setEndValue(1.0);
                card->setBackgroundColor(mix(fromBg, toBg, *lookFrom));
                card->setBorderColor(mix(fromBorder, toBorder, *lookFrom));
                lookRunning_[food.id] = {entering, *lookFrom};
                const QString id = food.id;
                connect(look, &QVariantAnimation::valueChanged, card, [=](const QVariant &v) {
                    const qreal t = v.toDouble();
                    card->setBackgroundColor(mix(fromBg, toBg, t));
                    card->setBorderColor(mix(fromBorder, toBorder, t));
                    lookRunning_[id] = {entering, t};
                });
                connect(look, &QVariantAnimation::finished, card, [this, card, id, entering, toBg, toBorder] {
                    lookRunning_.erase(id);
                    // Out of the cart the card takes the theme's own look again.
                    card->setBackgroundColor(entering ? std::optional<QColor>(toBg) : std::nullopt);
                    card->setBorderColor(entering ? std::optional<QColor>(toBorder) : std::nullopt);
                });
                look->start(QAbstractAnimation::DeleteWhenStopped);
            } else if (!lookFrom) {
                lookRunning_.erase(food.id);
            }
            if (food.orderable) {
                // The whole card picks the dish, as its button does.
                card->setTappable(true);
                connect(card, &AppCard::tapped, this, [this, food] { addMenuFood(food); });
            }
            auto *row = new QHBoxLayout;
            row->setSpacing(AppSpacing::m);
            FoodImageSource picture;
            picture.thumbnailUrl = food.thumbnailUrl;
            picture.imageUrl = food.imageUrl;
            auto *image = new AppFoodImage(picture, 52, 52, CornerRadii::all(10), AppIcon::fastfood);
            image->setObjectName(QStringLiteral("food_image"));
            if (!food.orderable) {
                auto *dim = new QGraphicsOpacityEffect(image);
                dim->setOpacity(0.45);
                image->setGraphicsEffect(dim);
            }
            row->addWidget(image, 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(AppSpacing::xxs);
            auto *name = text(food.name, 15, 700, food.orderable ? roles::onSurface : roles::onSurfaceVariant);
            name->setElide(true);
            texts->addWidget(name);
            if (categoryId_ == u"all" && !food.categoryName.isEmpty()) {
                auto *pill = new AppStatusChip(food.categoryName, AppStatusChipType::neutral);
                pill->setObjectName(QStringLiteral("food_category_pill"));
                texts->addWidget(pill, 0, Qt::AlignRight | Qt::AlignAbsolute);
            }
            texts->addWidget(text(MoneyFormatter::formatPriceWithCurrency(food.price), 13, 600,
                                  food.orderable ? roles::primary : roles::onSurfaceVariant));
            if (!food.orderable && food.reason) {
                auto *why = text(*food.reason, 12, 400, roles::error);
                QFont italic = why->font();
                italic.setItalic(true);
                why->setFont(italic);
                why->setElide(true);
                why->setObjectName(QStringLiteral("food_unavailable_reason"));
                texts->addWidget(why);
            }
            row->addLayout(texts, 1);
            if (!food.orderable) {
                auto *chip =
                    new AppStatusChip(food.badge.value_or(QStringLiteral("ناموجود")),
                                      food.outOfStock ? AppStatusChipType::warning : AppStatusChipType::neutral);
                chip->setObjectName(QStringLiteral("food_unavailable_chip"));
                row->addWidget(chip);
            } else if (!menuWide_) {
                QWidget *control = narrowControl(food, inCart);
                row->addWidget(control);
                fadeInChangedControl(control, food.id, inCart > 0);
            } else {
                const int qty = inCart;
                if (food.hasModifierGroups && qty == 0) {
                    auto *pick =
                        new AppButton(QStringLiteral("انتخاب"), AppButtonType::secondary, AppIcon::settingsTune);
                    pick->setObjectName(QStringLiteral("customize_btn_") + food.id);
                    pick->setOnPressed([this, food] { addMenuFood(food); });
                    row->addWidget(pick);
                    fadeInChangedControl(pick, food.id, false);
                } else {
                    auto *stepper = new AppInlineQuantityStepper(
                        qty, [this, food] { addMenuFood(food); },
                        [this, id = food.id] {
                            draft_.decrementFood(id);
                            refreshChrome();
                            rebuildMenu();
                            rebuildCart();
                        },
                        food.hasModifierGroups ? QStringLiteral("افزودن با شخصی‌سازی")
                                               : QStringLiteral("افزودن یک عدد"));
                    stepper->setObjectName(QStringLiteral("inline_stepper_") + food.id);
                    row->addWidget(stepper);
                    // A dish with choices turns from its button to the stepper.
                    fadeInChangedControl(stepper, food.id, food.hasModifierGroups);
                }
            }
            card->contentLayout()->addLayout(row);
            grid->addWidget(card, at / menuColumns_, at % menuColumns_);
            ++at;
        }
    }
    menuList_->addStretch();
}

void PlaceOrderPage::fadeInChangedControl(QWidget *control, const QString &foodId, bool kind) {
    const auto before = shownControl_.find(foodId);
    const bool changed = before != shownControl_.end() && before->second != kind;
    shownControl_[foodId] = kind;
    // Another kind of control than last built: it fades in (a rebuild meanwhile carries the fade on).
    std::optional<qreal> from;
    if (changed)
        from = 0.0;
    else if (const auto run = controlFading_.find(foodId); run != controlFading_.end() && run->second.first == kind)
        from = run->second.second;
    const int fullMs = appMotionDuration(this, kControlFadeMs);
    if (!from || *from >= 1.0 || fullMs <= 0) {
        controlFading_.erase(foodId);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(control);
    effect->setOpacity(*from);
    control->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(control);
    fade->setObjectName(QStringLiteral("food_control_fade"));
    fade->setDuration(std::max(1, int(std::round(fullMs * (1.0 - *from)))));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(*from);
    fade->setEndValue(1.0);
    controlFading_[foodId] = {kind, *from};
    connect(fade, &QVariantAnimation::valueChanged, effect, [this, effect, foodId, kind](const QVariant &v) {
        effect->setOpacity(v.toDouble());
        controlFading_[foodId] = {kind, v.toDouble()};
    });
    QPointer<QWidget> shown(control);
    connect(fade, &QVariantAnimation::finished, this, [this, shown, foodId] {
        controlFading_.erase(foodId);
        if (shown) shown->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget *PlaceOrderPage::narrowControl(const MenuFood &food, int inCart) {
    // Narrow windows have no room for a stepper: what is in the cart as a
    // pill, and one button that adds another.
    const auto add = [this, food] { addMenuFood(food); };
    // The controls are built again after each add: one holding the focus
    // would hand it on as it goes, and the menu would scroll to the next.
    const auto noFocus = [](QWidget *w) {
        w->setFocusPolicy(Qt::NoFocus);
        return w;
    };
    if (inCart == 0) {
        if (food.hasModifierGroups) {
            auto *pick = new AppButton(QStringLiteral("انتخاب"), AppButtonType::secondary, AppIcon::settingsTune);
            pick->setObjectName(QStringLiteral("customize_btn_") + food.id);
            pick->setOnPressed(add);
            return noFocus(pick);
        }
        auto *plus = new AppIconButton(AppIcon::add, 20, 36, successGreen);
        plus->setObjectName(QStringLiteral("add_btn_") + food.id);
        plus->setFill([](const ThemeData &t) { return withOpacity(successGreen(t), 0.12); });
        plus->setTooltip(QStringLiteral("افزودن یک عدد"));
        plus->setOnPressed(add);
        return noFocus(plus);
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("mobile_in_cart_") + food.id);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::s);
    auto *pill =
        new AppStatusChip(common::toPersianDigits(inCart) + QStringLiteral(" عدد"), AppStatusChipType::success);
    pill->setObjectName(QStringLiteral("in_cart_pill"));
    h->addWidget(pill, 0, Qt::AlignVCenter);
    if (food.hasModifierGroups) {
        auto *more = new AppButton(QStringLiteral("افزودن"), AppButtonType::secondary, AppIcon::add);
        more->setObjectName(QStringLiteral("in_cart_add"));
        more->setOnPressed(add);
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

void PlaceOrderPage::addMenuFood(const MenuFood &food) {
    if (!food.orderable) return;
    if (food.hasModifierGroups) {
        QPointer<PlaceOrderPage> self(this);
        ModifierPickerSheet::show(this, food.raw,
                                  [self, food](std::vector<DraftModifierSelection> chosen, OptText note) {
                                      if (!self) return;
                                      self->draft_.addFood(food, std::move(chosen), std::move(note));
                                      self->refreshChrome();
                                      self->rebuildMenu();
                                      self->openCartFirstTime();
                                      self->rebuildCart();
                                  });
        return;
    }
    draft_.addFood(food);
    refreshChrome();
    rebuildMenu();
    openCartFirstTime();
    rebuildCart();
}

void PlaceOrderPage::openCartFirstTime() {
    if (!deps_.hasSeenCart || deps_.hasSeenCart()) return;
    if (deps_.markCartSeen) deps_.markCartSeen();
    if (!draft_.items.empty()) cartOpen_ = true;
}

void PlaceOrderPage::addFood(const QString &foodId) {
    for (const MenuFood &f : visibleFoods(categories_, QStringLiteral("all"), QString()))
        if (f.id == foodId) return addMenuFood(f);
}

void PlaceOrderPage::rebuildCart() {
    clearLayout(cartList_);
    if (draft_.items.empty()) cartOpen_ = false;
    // Emptied, the panel keeps listing the lines it had while it slides away.
    if (!draft_.items.empty()) cartShownItems_ = draft_.items;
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
        row->addWidget(new AppFoodImage(picture, 48, 48, CornerRadii::all(10), AppIcon::fastfood), 0, Qt::AlignTop);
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
                if (draft_.items.empty()) return;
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
                QString label = m.quantity < 2 ? QStringLiteral("+ ") + m.name
                                               : QStringLiteral("+ ") + common::toPersianDigits(m.quantity) +
                                                     QStringLiteral("× ") + m.name;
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
        cartAnim_->stop();
        const qreal target = cartOpen_ ? 1.0 : 0.0;
        const int full = appMotionDuration(this, cartOpen_ ? kCartOpenMs : kCartCloseMs);
        const int ms = int(std::round(full * std::abs(target - cartExpansion_)));
        if (ms <= 0) {
            cartExpansion_ = target;
            applyCartExpansion();
            if (!cartOpen_) cartShownItems_.clear();
        } else {
            cartAnim_->setEasingCurve(cartOpen_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
            cartAnim_->setStartValue(cartExpansion_);
            cartAnim_->setEndValue(target);
            cartAnim_->setDuration(ms);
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

void PlaceOrderPage::rebuildStepTwo() {
    const bool dineIn = draft_.fulfillmentType == u"dine_in";
    const bool delivery = draft_.fulfillmentType == u"delivery";
    if (auto *w = findChild<QWidget *>(QStringLiteral("tableSelect"))) w->setVisible(dineIn);
    for (const char *name : {"deliveryAddress", "deliveryInstructions", "deliveryFee"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name))) w->setVisible(delivery);
    // Without zones for the branch there is nothing to choose.
    if (auto *w = findChild<QWidget *>(QStringLiteral("deliveryZoneSelect")))
        w->setVisible(delivery && !zones_.empty());
    if (auto *w = findChild<QWidget *>(QStringLiteral("paymentMethodRow")))
        w->setVisible(draft_.orderStatus == u"confirmed");
    for (auto *card : findChildren<AppRadioCard *>())
        card->setGroupValue(draft_.orderStatus);
    for (const char *m : {"cash", "pos"})
        if (auto *chip = findChild<AppSelectableChip *>(QStringLiteral("payment_") + QString::fromLatin1(m)))
            chip->setSelected(draft_.paymentMethod == QString::fromLatin1(m));

    clearLayout(invoiceLayout_);
    invoiceLayout_->addWidget(text(QStringLiteral("ریز اقلام سفارش (") + common::toPersianDigits(draft_.itemCount()) +
                                       QStringLiteral(" عدد)"),
                                   15, 700));
    for (const DraftOrderItem &line : draft_.items) {
        auto *row = new QHBoxLayout;
        auto *name = text(common::toPersianDigits(line.quantity) + QStringLiteral("× ") + line.describe(), 13);
        name->setElide(true);
        row->addWidget(name, 1);
        row->addWidget(text(MoneyFormatter::formatPriceWithCurrency(line.total()), 13, 600));
        invoiceLayout_->addLayout(row);
        if (line.notes) {
            auto *note = text(QStringLiteral("یادداشت: ") + *line.notes, 11, 400, roles::onSurfaceVariant);
            note->setObjectName(QStringLiteral("invoiceItemNote"));
            note->setWordWrap(true);
            invoiceLayout_->addWidget(note);
        }
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setEnabled(false);
    invoiceLayout_->addWidget(divider);
    auto sumRow = [this](const QString &label, double amount, bool strong) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(label, 13, strong ? 700 : 400), 1);
        auto *value = text(MoneyFormatter::formatPriceWithCurrency(amount), strong ? 15 : 13, strong ? 800 : 600,
                           strong ? ThemedLabel::ColorRole(successGreen) : ThemedLabel::ColorRole(roles::onSurface));
        value->setObjectName(strong ? QStringLiteral("invoiceTotal") : QString());
        row->addWidget(value);
        invoiceLayout_->addLayout(row);
    };
    sumRow(QStringLiteral("جمع اقلام"), draft_.subtotal(), false);
    if (draft_.deliveryFee() > 0) sumRow(QStringLiteral("هزینه ارسال"), draft_.deliveryFee(), false);
    if (cloudTotal_) {
        // The cloud priced the order below (or above) what was shown: its
        // discount and its total, the one paid.
        const double discount = draft_.grandTotal() - *cloudTotal_;
        auto *row = new QHBoxLayout;
        row->addWidget(text(QStringLiteral("تخفیف"), 13), 1);
        auto *value = text((discount >= 0 ? QStringLiteral("- ") : QStringLiteral("+ ")) +
                               MoneyFormatter::formatPriceWithCurrency(std::abs(discount)),
                           13, 600, roles::error);
        value->setObjectName(QStringLiteral("invoiceDiscount"));
        row->addWidget(value);
        invoiceLayout_->addLayout(row);
    }
    sumRow(QStringLiteral("مبلغ نهایی فاکتور"), cloudTotal_.value_or(draft_.grandTotal()), true);
    if (cloudTotal_) {
        const double discount = draft_.grandTotal() - *cloudTotal_;
        auto *note = text(discount >= 0 ? QStringLiteral("تخفیف ") + MoneyFormatter::formatPriceWithCurrency(discount) +
                                              QStringLiteral(" در سرور اعمال شد. مبلغ دریافتی: ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_)
                                        : QStringLiteral("مبلغ نهایی در سرور ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_) +
                                              QStringLiteral(" شد. مبلغ دریافتی: ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_),
                          13, 700, roles::error);
        note->setObjectName(QStringLiteral("placeOrderRepriced"));
        note->setWordWrap(true);
        invoiceLayout_->addWidget(note);
    } else if (draft_.orderStatus == u"confirmed" && deps_.cloudAway && deps_.cloudAway()) {
        auto *note = text(
            QStringLiteral(
                "ارتباط با سرور برقرار نیست؛ مبلغ نهایی ممکن است هنگام همگام‌سازی با "
                "سرور تغییر کند."),
            12, 400, roles::onSurfaceVariant);
        note->setObjectName(QStringLiteral("placeOrderTotalMayChange"));
        note->setWordWrap(true);
        invoiceLayout_->addWidget(note);
    }

    const bool valid = !draft_.problem(branch());
    submit_->setEnabled(valid || placed_);
    submit_->setLoading(submitting_);
    if (placed_) {
        if (submit_->text() != QStringLiteral("بستن")) submit_->setLabelAnimated(QStringLiteral("بستن"));
        back_->setVisible(false);
    }
}

void PlaceOrderPage::refreshChrome() {
    const int step = currentStep();
    title_->setText(step == 0 ? QStringLiteral("ثبت سفارش جدید")
                              : QStringLiteral("مشخصات و نهایی‌سازی سفارش"));
    if (step == 1)
        subtitle_->setText(QStringLiteral("بررسی اقلام فاکتور، اطلاعات مشتری و آدرس"));
    else if (!draft_.items.empty())
        subtitle_->setText(common::toPersianDigits(draft_.itemCount()) + QStringLiteral(" مورد انتخاب شده (") +
                           MoneyFormatter::formatPriceWithCurrency(draft_.grandTotal()) + u')');
    else
        subtitle_->setText(QStringLiteral("یک یا چند آیتم از منو انتخاب کنید"));
    cartSummary_->setText(common::toPersianDigits(draft_.itemCount()) + QStringLiteral(" مورد انتخاب شده"));
    cartTotal_->setText(MoneyFormatter::formatPriceWithCurrency(draft_.grandTotal()));
    next_->setEnabled(!draft_.items.empty());
    cartToggle_->setTappable(!draft_.items.empty());
    static_cast<CartBadge *>(cartBadge_)->setActive(!draft_.items.empty());
    // No arrow while there is nothing to show, unless the cart is still open.
    cartArrow_->setVisible(!draft_.items.empty() || cartOpen_ || cartExpansion_ > 0);
    for (QWidget *w : fulfillmentChips_) {
        auto *chip = static_cast<AppSelectableChip *>(w);
        chip->setSelected(chip->objectName() == QStringLiteral("fulfillment_") + draft_.fulfillmentType);
    }
    rebuildStepTwo();
}

void PlaceOrderPage::setDeliveryZone(const OptText &zoneId) {
    // An empty choice is no zone; an id the list lacks falls back to its first zone's fee.
    draft_.deliveryZoneId = zoneId && !zoneId->isEmpty() ? zoneId : OptText();
    if (draft_.deliveryZoneId && !zones_.empty()) {
        const auto match = std::find_if(zones_.begin(), zones_.end(),
                                        [&](const DraftDeliveryZone &z) { return z.id == *draft_.deliveryZoneId; });
        const DraftDeliveryZone &zone = match != zones_.end() ? *match : zones_.front();
        if (zone.fee > 0 && feeText_) feeText_->setText(MoneyFormatter::formatPrice(zone.fee));
    }
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect")))
        zoneField->setValue(draft_.deliveryZoneId);
    rebuildStepTwo();
}

void PlaceOrderPage::setFulfillmentType(const QString &type) {
    draft_.fulfillmentType = type;
    refreshChrome();
}

void PlaceOrderPage::setOrderStatus(const QString &status) {
    if (status.isEmpty()) return;
    draft_.orderStatus = status;
    rebuildStepTwo();
}

void PlaceOrderPage::goToStep(int step) {
    if (step == 1 && draft_.items.empty()) return;
    cartOpen_ = false;
    rebuildCart();
    const bool changed = steps_->currentIndex() != step;
    steps_->setCurrentIndex(step);
    refreshChrome();
    if (!changed) return;
    // The new step fades in over the screen change's 300 ms.
    const int ms = appMotionDuration(this, kStepChangeMs);
    if (ms <= 0) return;
    QWidget *shown = steps_->currentWidget();
    auto *fade = new QGraphicsOpacityEffect(shown);
    fade->setOpacity(0);
    shown->setGraphicsEffect(fade);
    auto *in = new QVariantAnimation(shown);
    in->setObjectName(QStringLiteral("placeOrderStepFade"));
    in->setDuration(ms);
    in->setEasingCurve(QEasingCurve::OutCubic);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    connect(in, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
    QPointer<QWidget> page(shown);
    connect(in, &QVariantAnimation::finished, this, [page] {
        if (page) page->setGraphicsEffect(nullptr);
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<bool> PlaceOrderPage::submit() {
    if (submitting_) co_return false;
    const auto chosen = branch();
    if (const auto problem = draft_.problem(chosen)) {
        QiroToast::showError(problem->first, this, problem->second);
        co_return false;
    }
    const auto alive = alive_;
    submitting_ = true;
    rebuildStepTwo();
    const PlaceOrderRequest request = draft_.toRequest(*chosen);
    std::optional<Order> placed = co_await deps_.placeOrder.placeOrder(request);
    if (!*alive) co_return placed.has_value();
    submitting_ = false;
    rebuildStepTwo();
    if (!placed) {
        QiroToast::showError(QStringLiteral("خطا در ثبت سفارش"), this,
                             deps_.placeOrder.error().value_or(QStringLiteral("خطایی رخ داد. دوباره تلاش کنید.")));
        co_return false;
    }
    const std::optional<CounterSettlement> settled = deps_.placeOrder.lastSettlement();
    // The number the kitchen and the guest will quote, on a toast that outlives
    // the sheet. Until the cloud has the order its number may still change:
    // it is not announced as final.
    const QString number = MoneyFormatter::convertEnglishToPersianNumbers(placed->displayNumber());
    const bool cloudHasIt = !deps_.placeOrder.lastWasOffline() || (settled && settled->cloudTotal);
    if (!cloudHasIt)
        QiroToast::showSuccess(
            window(),
            QStringLiteral("شماره موقت سفارش: ") + number +
                QStringLiteral(" (پس از ثبت در سرور قطعی می‌شود)") +
                (settled
                     ? QStringLiteral(
                           " مبلغ نهایی ممکن است هنگام همگام‌سازی تغییر کند.")
                     : QString()),
            QStringLiteral("سفارش ثبت شد"));
    else
        QiroToast::showSuccess(window(), QStringLiteral("شماره سفارش: ") + number, QStringLiteral("سفارش ثبت شد"));
    if (settled && settled->paymentError)
        QiroToast::showError(QStringLiteral("پرداخت سفارش ثبت نشد"), window(), settled->paymentError);
    placed_ = true;
    placedOrder_ = *placed;
    if (settled && settled->totalChanged()) {
        // The cashier takes the cloud's total: the sheet stays to show it
        // with its discount, and its button now only closes it.
        cloudTotal_ = settled->cloudTotal;
        rebuildStepTwo();
        co_return true;
    }
    closePlaced();
    co_return true;
}

void PlaceOrderPage::closePlaced() {
    const auto alive = alive_;
    if (deps_.onPlaced && placedOrder_) deps_.onPlaced(*placedOrder_);
    if (!*alive) return;
    if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
}

QCoro::Task<bool> PlaceOrderPage::requestClose() {
    if (!draft_.items.empty() && !placed_) {
        // A draft is not thrown away without asking.
        const auto alive = alive_;
        const bool leave = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("خروج"),
            QStringLiteral(
                "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("انصراف"), true);
        if (!*alive || !leave) co_return false;
    }
    if (deps_.onCancel) deps_.onCancel();
    if (auto *route = QiroModalRoute::of(this)) route->pop();
    co_return true;
}

void PlaceOrderPage::showAsSheet(QWidget *context, PlaceOrderPageDeps deps) {
    QiroBottomSheetShowOptions o;
    o.isFullScreen = true;
    // A counter's work surface: wide enough for the dishes and the cart side by side.
    o.dialogMaxWidth = 1320;
    auto shared = std::make_shared<PlaceOrderPageDeps>(std::move(deps));
    common::spawn(
        [](QWidget *ctx, std::shared_ptr<PlaceOrderPageDeps> d,
           QiroBottomSheetShowOptions options) -> QCoro::Task<void> {
            auto builder = [d]() -> QWidget * { return new PlaceOrderPage(*d); };
            co_await QiroBottomSheet::show(ctx, builder, options);
        }(context, shared, o),
        QStringLiteral("place order sheet"));
}

} // namespace qiro::app::orders
