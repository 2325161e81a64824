#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/storage/preferences_storage.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/data/orders_models.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include "common/json/lenient.h"
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::waiter {

namespace {

QString orderMoney(double amount) { return MoneyFormatter::formatPriceWithCurrency(amount); }

// A cart line of the food, before any choice: its name, price and picture.
WaiterCartLine orderLineOf(const Json &food) {
    WaiterCartLine line;
    line.foodId = lenient::idOr(food, "id");
    line.name = lenient::textFormOr(food, "name");
    if (line.name.isEmpty()) line.name = QStringLiteral("غذا");
    line.basePrice = orders::menuFoodPrice(food);
    const QString thumbnail = lenient::textFormOr(food, "thumbnail_url");
    const QString image = lenient::textFormOr(food, "image_url");
    if (!thumbnail.isEmpty()) line.thumbnailUrl = thumbnail;
    if (!image.isEmpty()) line.imageUrl = image;
    return line;
}

FoodImageSource orderPictureOf(const OptText &thumbnail, const OptText &image) {
    FoodImageSource source;
    source.thumbnailUrl = thumbnail;
    source.imageUrl = image;
    return source;
}

bool orderFoodHasGroups(const Json &food) {
    return food.is_object() && food.contains("modifier_groups") && food["modifier_groups"].is_array() &&
           !food["modifier_groups"].empty();
}

bool orderFoodHasRequiredGroup(const Json &food) {
    if (!orderFoodHasGroups(food)) return false;
    for (const Json &g : food["modifier_groups"])
        if (g.is_object() && g.value("is_required", Json(false)) == Json(true)) return true;
    return false;
}

QLabel *orderLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(common::toPersianDigits(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

AppButton *orderButton(const QString &text, const QString &name, AppButtonType type, QWidget *parent,
                       AppIcon icon = AppIcon::none) {
    auto *b = new AppButton(text, type, icon, parent);
    b->setObjectName(name);
    b->setHeight(38);
    return b;
}

// A round control of a stepper.
AppIconButton *orderStepButton(AppIcon icon, const QString &name, QWidget *parent,
                               AppIconButton::ColorRole color = {}) {
    auto *b = new AppIconButton(icon, 18, 32, std::move(color), parent);
    b->setObjectName(name);
    return b;
}

// The menu while it loads: the search box, five chips, six food cards and
// the footer's total and button, all shimmering together.
QWidget *menuLoadingSkeleton(QWidget *parent) {
    const ThemeData &t = AppTheme::of(parent);
    auto *group = new AppSkeletonGroup(parent, 1500);
    group->setObjectName(QStringLiteral("waiter_menu_loading"));
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    const auto block = [group](qreal w, qreal h, SkeletonShape shape = SkeletonShape::roundedRectangle) {
        return new AppSkeleton(w, h, shape, std::nullopt, 0, group);
    };
    const auto bordered = [&](int height) {
        auto *box = new QFrame(group);
        box->setObjectName(QStringLiteral("waiter_skeleton_box"));
        box->setFixedHeight(height);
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

// A food's card: the whole card is one tap target; its own controls take their taps.
// The items bar's arrow: up while the cart is closed, turned by the
// panel's expansion (its "turn" in degrees) to point down once it is open.
class WaiterCartArrow : public QWidget {
public:
    explicit WaiterCartArrow(QWidget *parent) : QWidget(parent) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(property("turn").toDouble());
        p.translate(-width() / 2.0, -height() / 2.0);
        AppIcons::paint(p, AppIcon::chevronUp, QRectF(rect()), AppTheme::of(this).status.active);
    }
};

// The ease of a control coming in (ease-out) and of one going (ease-in).
QEasingCurve controlEase(bool incoming) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    if (incoming)
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    else
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return c;
}

QColor mixed(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A card's trailing control. When the control is of another kind than the
// one shown before the sheet was drawn again, the old one (a picture of it)
// fades out while the new one fades in, both at the end of the row.
class WaiterControlFade : public QWidget {
public:
    WaiterControlFade(QWidget *control, QWidget *parent) : QWidget(parent), control_(control) {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(control, 0, Qt::AlignTrailing | Qt::AlignVCenter);
        setProperty("incomingOpacity", 1.0);
        setProperty("outgoingOpacity", 0.0);
    }
    QString key() const { return control_ ? control_->objectName() : QString(); }
    QPixmap picture() { return grab(); }
    // A fade under way: the picture going and how far it has come (0 to 1).
    const QPixmap &fadingFrom() const { return old_; }
    double progress() const { return anim_ ? anim_->currentValue().toDouble() : 1.0; }
    // From `from` of the way on, in the part of `ms` that is left.
    void fadeFrom(const QPixmap &old, int ms, double from = 0) {
        ms = int(std::round(ms * (1.0 - from)));
        if (old.isNull() || ms <= 0) return;
        old_ = old;
        const QSize was = old.deviceIndependentSize().toSize();
        setMinimumSize(minimumSize().expandedTo(was));
        effect_ = new QGraphicsOpacityEffect(control_);
        effect_->setOpacity(0);
        control_->setGraphicsEffect(effect_);
        auto *anim = new QVariantAnimation(this);
        anim_ = anim;
        anim->setObjectName(QStringLiteral("waiter_control_fade"));
        anim->setStartValue(from);
        anim->setEndValue(1.0);
        anim->setDuration(ms);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toDouble()); });
        connect(anim, &QVariantAnimation::finished, this, [this, anim] {
            old_ = QPixmap();
            if (control_) control_->setGraphicsEffect(nullptr); // deletes the effect
            effect_ = nullptr;
            setMinimumSize(fixed_ ? size() : QSize());
            place(1.0);
            anim->deleteLater();
        });
        place(from);
        anim->start();
    }
    void setFixedBox(const QSize &box) {
        fixed_ = true;
        setFixedSize(box);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double out = property("outgoingOpacity").toDouble();
        if (old_.isNull() || out <= 0) return;
        QPainter p(this);
        p.setOpacity(out);
        const QSize s = old_.deviceIndependentSize().toSize();
        // At the end of the row, as the new control.
        const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - s.width();
        p.drawPixmap(QPoint(x, (height() - s.height()) / 2), old_);
    }

private:
    void place(double v) {
        const double in = controlEase(true).valueForProgress(v);
        const double out = old_.isNull() ? 0.0 : 1.0 - controlEase(false).valueForProgress(v);
        setProperty("incomingOpacity", in);
        setProperty("outgoingOpacity", out);
        if (effect_) effect_->setOpacity(in);
        update();
    }
    QPointer<QWidget> control_;
    QPixmap old_;
    QGraphicsOpacityEffect *effect_ = nullptr;
    QPointer<QVariantAnimation> anim_;
    bool fixed_ = false;
};

// How a food card is drawn: its background, its border and the border's width.
struct WaiterCardLook {
    QColor background, border;
    double borderWidth = 1;
    bool operator==(const WaiterCardLook &) const = default;
};

class WaiterFoodCard : public QFrame {
public:
    static constexpr int kLookMs = 180;
    using QFrame::QFrame;
    std::function<void()> onTap;
    // Held (or a right click): only on a narrow window.
    std::function<void()> onLongPress;
    WaiterControlFade *control = nullptr;

    const WaiterCardLook &look() const { return look_; }
    // Takes `to`, easing from `from` (the look drawn before) when they differ.
    void setLook(const WaiterCardLook &to, const std::optional<WaiterCardLook> &from, int ms) {
        target_ = to;
        if (!from || *from == to || ms <= 0) {
            paintLook(to);
            return;
        }
        start_ = *from;
        paintLook(*from);
        auto *anim = new QVariantAnimation(this);
        anim->setObjectName(QStringLiteral("waiter_card_look"));
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(ms);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double k = v.toDouble();
            paintLook({mixed(start_.background, target_.background, k), mixed(start_.border, target_.border, k),
                       start_.borderWidth + (target_.borderWidth - start_.borderWidth) * k});
        });
        connect(anim, &QVariantAnimation::finished, anim, &QObject::deleteLater);
        anim->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = look_.borderWidth;
        p.setPen(QPen(look_.border, w));
        p.setBrush(look_.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    }
    // Taken, so the release comes back here.
    void mousePressEvent(QMouseEvent *event) override {
        pressedAt_ = event->timestamp();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (!rect().contains(event->position().toPoint())) return;
        const bool held = event->timestamp() - pressedAt_ >= WaiterFloorGrid::kLongPressMs;
        if (onLongPress && (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && held))) {
            onLongPress();
            return;
        }
        if (event->button() == Qt::LeftButton && onTap) onTap();
    }

private:
    void paintLook(const WaiterCardLook &look) {
        look_ = look;
        setProperty("lookBorder", look.border);
        setProperty("lookBackground", look.background);
        setProperty("lookBorderWidth", look.borderWidth);
        update();
    }
    quint64 pressedAt_ = 0;
    WaiterCardLook look_, start_, target_;
};

} // namespace

WaiterOrderSheet::WaiterOrderSheet(WaiterFloorPage &page, WaiterOrderStart start, QWidget *parent)
    : QFrame(parent), page_(page), start_(std::move(start)) {
    setObjectName(QStringLiteral("waiter_order_sheet"));
    branchId_ = page_.deps().state.branchId();
    table_ = start_.table;
    guests_ = start_.guestCount.value_or(table_ ? std::max(1, table_->table.capacity.value_or(1)) : 1);
    name_ = start_.customerName.value_or(QString());
    phone_ = start_.customerPhone.value_or(QString());
    notes_ = start_.notes.value_or(QString());
    itemsBarSeen_ = page_.deps().app.preferences().hasSeenOrderItemsBar();
    // One id for every attempt of this sheet: a retry after a time-out is
    // the same order to every store, never a second one.
    clientOrderId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    column_->setSpacing(AppSpacing::s);
    // The title, its subtitle and the search stay while the rest is drawn
    // again, so typing keeps its place.
    title_ = orderLabel(QString(), this, 17, true);
    title_->setObjectName(QStringLiteral("waiter_order_title"));
    column_->addWidget(title_);
    subtitle_ = orderLabel(QString(), this, 12);
    subtitle_->setObjectName(QStringLiteral("waiter_order_step"));
    column_->addWidget(subtitle_);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("waiter_order_search"));
    searchField_->setPlaceholderText(
        QStringLiteral("جستجوی نام غذا، نوشیدنی یا دسته‌بندی..."));
    searchField_->setClearButtonEnabled(true);
    searchField_->addAction(AppIcons::icon(AppIcon::search, 18, AppTheme::of(this).colors.onSurfaceVariant),
                            QLineEdit::LeadingPosition);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) { setSearch(text); });
    column_->addWidget(searchField_);
    // The cart panel's slide: the linear progress, eased out on the way up
    // and in on the way down.
    cartAnim_ = new QVariantAnimation(this);
    cartAnim_->setStartValue(0.0);
    cartAnim_->setEndValue(1.0);
    connect(cartAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        cartProgress_ = value.toDouble();
        applyCartExpansion();
    });
    connect(cartAnim_, &QVariantAnimation::finished, this, [this] {
        // Fully closed with the cart emptied: what it showed while closing goes.
        if (cartProgress_ <= 0 && cart_.empty() && !cartSnapshot_.empty()) {
            cartSnapshot_.clear();
            rebuild();
        }
    });
    rebuild();
    common::spawn(loadMenu(), QStringLiteral("waiter menu"));
}

QCoro::Task<void> WaiterOrderSheet::loadMenu() {
    QPointer<WaiterOrderSheet> self(this);
    loading_ = true;
    menuFailed_ = false;
    rebuild();
    WaiterOrdering *ordering = &page_.deps().ordering;
    const QString branch = branchId_;
    std::vector<Json> categories;
    try {
        if (ordering->menuTree) categories = co_await ordering->menuTree(branch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        categories.clear();
    }
    if (!self) co_return;
    categories_.clear();
    foods_.clear();
    QStringList seen;
    for (const Json &category : categories) {
        if (!category.is_object()) continue;
        categories_.push_back(category);
        if (!category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            if (!food.is_object()) continue;
            const QString id = lenient::idOr(food, "id");
            if (seen.contains(id)) continue;
            seen << id;
            foods_.push_back(food);
        }
    }
    // An empty menu and a failed one read alike: nothing to order from here.
    menuFailed_ = categories_.empty();
    loading_ = false;
    rebuild();
}

std::vector<std::pair<QString, Json>> WaiterOrderSheet::visibleFoods() const {
    std::vector<std::pair<QString, Json>> out;
    for (const Json &category : categories_) {
        const QString id = lenient::idOr(category, "id");
        if (category_ != u"all" && id != category_) continue;
        const QString categoryName = lenient::textFormOr(category, "name");
        if (!category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            if (!food.is_object()) continue;
            if (!search_.isEmpty()) {
                const auto has = [&](const QString &text) { return text.toLower().contains(search_); };
                if (!has(lenient::textFormOr(food, "name")) && !has(lenient::textFormOr(food, "description")) &&
                    !has(categoryName))
                    continue;
            }
            out.emplace_back(categoryName, food);
        }
    }
    return out;
}

const Json *WaiterOrderSheet::foodById(const QString &foodId) const {
    for (const Json &f : foods_)
        if (lenient::idOr(f, "id") == foodId) return &f;
    return nullptr;
}

void WaiterOrderSheet::setCategory(const QString &categoryId) {
    page_.deps().app.interactionTracker().trackClick(categoryId, QStringLiteral("waiter_category_filter"));
    category_ = categoryId;
    menuScroll_ = 0; // another list starts at its top
    rebuild();
}

void WaiterOrderSheet::setSearch(const QString &text) {
    const QString query = text.trimmed().toLower();
    if (query == search_) return;
    search_ = query;
    if (searchField_ && searchField_->text() != text) searchField_->setText(text);
    menuScroll_ = 0;
    rebuild();
}

void WaiterOrderSheet::markItemsBarSeen() {
    if (itemsBarSeen_) return;
    itemsBarSeen_ = true;
    page_.deps().app.preferences().setHasSeenOrderItemsBar();
}

void WaiterOrderSheet::toggleCart() {
    if (cart_.empty()) return;
    markItemsBarSeen();
    // Open or opening: it closes; closed, closing or stopped: it opens.
    const bool opening = cartOpen_ && (cartProgress_ >= 1.0 || cartAnim_->state() == QAbstractAnimation::Running);
    animateCart(!opening);
}

double WaiterOrderSheet::cartExpansion() const {
    const QEasingCurve curve(cartOpen_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    return std::clamp(curve.valueForProgress(cartProgress_), 0.0, 1.0);
}

void WaiterOrderSheet::animateCart(bool open) {
    const bool wasShown = cartHolder_ != nullptr;
    cartOpen_ = open;
    cartAnim_->stop();
    const double target = open ? 1.0 : 0.0;
    const int full = appMotionDuration(this, open ? kCartOpenMs : kCartCloseMs);
    // From where it stands, in the part of the full time that is left.
    const int ms = int(std::round(full * std::abs(target - cartProgress_)));
    if (ms <= 0) {
        cartProgress_ = target;
        if (!open && cart_.empty()) cartSnapshot_.clear();
        if (open != wasShown || !open) rebuild();
        applyCartExpansion();
        return;
    }
    if (open && !wasShown) rebuild();
    cartAnim_->setStartValue(cartProgress_);
    cartAnim_->setEndValue(target);
    cartAnim_->setDuration(ms);
    cartAnim_->start();
}

void WaiterOrderSheet::applyCartExpansion() {
    const double e = cartExpansion();
    if (cartHolder_) {
        cartHolder_->setFixedHeight(int(std::round(kCartPanelHeight * e)));
        cartHolder_->setVisible(e > 0);
    }
    if (cartArrow_) {
        cartArrow_->setProperty("turn", e * 180.0);
        cartArrow_->update();
    }
}

void WaiterOrderSheet::trackFood(const Json &food, const char *action) {
    page_.deps().app.interactionTracker().trackClick(
        lenient::idOr(food, "id"), QStringLiteral("food"),
        Json::object({{"action", action}, {"food_name", lenient::textFormOr(food, "name").toStdString()}}));
}

namespace {

// A step's rows scroll inside the sheet: the cart bar and the footer's buttons
// stay in sight below them at any window height.
QScrollArea *scrollingStep(QWidget *step, QWidget *parent, const QString &name) {
    // Rows keep their own heights when the step is shorter than the sheet.
    if (auto *rows = qobject_cast<QBoxLayout *>(step->layout())) rows->addStretch(1);
    QScrollArea *scroll = waiterScroll(step, parent, name);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It asks for no height of its own: the sheet gives it what the header,
    // the cart panel and the footer leave, so those stay in the window.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    return scroll;
}

// A list built again keeps the place it was scrolled to: `at` follows the
// user's scrolling, and a new list goes back there once its rows are laid out.
void keepScrollPlace(QScrollArea *scroll, int &at) {
    QScrollBar *bar = scroll->verticalScrollBar();
    auto wanted = std::make_shared<int>(at);
    int *store = &at;
    QObject::connect(bar, &QScrollBar::rangeChanged, scroll, [bar, wanted](int, int max) {
        if (*wanted <= 0) return;
        bar->setValue(std::min(*wanted, max));
        if (max >= *wanted) *wanted = 0;
    });
    QObject::connect(bar, &QScrollBar::valueChanged, scroll, [wanted, store](int value) {
        if (*wanted <= 0) *store = value;
    });
    // The user's own scrolling ends the putting back.
    QObject::connect(bar, &QScrollBar::actionTriggered, scroll, [wanted] { *wanted = 0; });
}

} // namespace

void WaiterOrderSheet::rebuild() {
    // How each food card stood, so a card drawn again eases from there.
    cardTraces_.clear();
    if (body_)
        for (QFrame *frame : body_->findChildren<QFrame *>()) {
            auto *card = dynamic_cast<WaiterFoodCard *>(frame);
            if (!card) continue;
            CardTrace trace;
            trace.background = card->look().background;
            trace.border = card->look().border;
            trace.borderWidth = card->look().borderWidth;
            // Only a control in sight is pictured for its fade.
            if (card->control && !card->control->visibleRegion().isEmpty()) {
                trace.controlKey = card->control->key();
                // A fade under way goes on from where it stands.
                trace.fadingFrom = card->control->fadingFrom();
                trace.fadeProgress = card->control->progress();
                if (trace.fadingFrom.isNull()) trace.control = card->control->picture();
            }
            cardTraces_.insert(card->objectName().mid(int(qstrlen("waiter_food_"))), trace);
        }
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    cartHolder_ = nullptr;
    cartArrow_ = nullptr;
    body_ = new QWidget(this);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    const bool failed = !loading_ && menuFailed_;
    QString title =
        table_ ? QStringLiteral("سفارش سر میز — ") + table_->displayName() : QStringLiteral("ثبت سفارش حضوری جدید");
    QString subtitle;
    if (failed) {
        title = QStringLiteral("خطا در بارگذاری منو");
    } else if (loading_) {
        subtitle = QStringLiteral("در حال بارگذاری منو...");
    } else if (step_ == 0) {
        subtitle = cart_.empty() ? QStringLiteral("یک یا چند آیتم از منو انتخاب کنید")
                                 : QString::number(itemCount()) + QStringLiteral(" مورد انتخاب شده (") +
                                       orderMoney(cartTotal()) + u')';
    } else {
        title = QStringLiteral("مشخصات و نهایی‌سازی سفارش");
        subtitle = table_ ? table_->displayName() : QStringLiteral("بررسی اقلام، اطلاعات مهمان و یادداشت");
    }
    title_->setText(common::toPersianDigits(title));
    subtitle_->setText(common::toPersianDigits(subtitle));
    subtitle_->setVisible(!subtitle.isEmpty());
    searchField_->setVisible(!loading_ && !failed && step_ == 0);

    auto *footer = new FlowLayout(nullptr, AppSpacing::sm);
    bool scrolls = false;
    auto *close = orderButton(QStringLiteral("بستن"), QStringLiteral("waiter_order_close"), AppButtonType::text, body_);
    close->setOnPressed([this] { requestClose(); });
    if (failed) {
        const QPointer<WaiterOrderSheet> self(this);
        auto *error = new AppErrorState(
            QStringLiteral("خطا در بارگذاری منو"), QStringLiteral("منویی برای این شعبه در دسترس نیست."),
            [self] {
                if (self) common::spawn(self->loadMenu(), QStringLiteral("waiter menu"));
            },
            body_);
        error->setObjectName(QStringLiteral("waiter_menu_error"));
        v->addWidget(error);
    } else if (step_ == 0 && loading_) {
        // The placeholders carry the footer's shape themselves.
        v->addWidget(buildMenuStep());
    } else if (step_ == 0) {
        QScrollArea *menu = scrollingStep(buildMenuStep(), body_, QStringLiteral("waiter_menu_scroll"));
        keepScrollPlace(menu, menuScroll_);
        v->addWidget(menu, 1);
        scrolls = true;
        // The cart panel slides up over the menu's foot, 280 high when open;
        // while it closes after "پاک کردن سبد" it shows the lines it had.
        cartHolder_ = nullptr;
        if ((cartOpen_ || cartProgress_ > 0) && !(cart_.empty() && cartSnapshot_.empty())) {
            auto *holder = new QWidget(body_);
            holder->setObjectName(QStringLiteral("waiter_cart_holder"));
            auto *hv = new QVBoxLayout(holder);
            hv->setContentsMargins(0, 0, 0, 0);
            hv->setSpacing(0);
            hv->setAlignment(Qt::AlignTop);
            QWidget *panel = buildCartPanel();
            panel->setParent(holder);
            panel->setFixedHeight(kCartPanelHeight);
            hv->addWidget(panel, 0, Qt::AlignTop);
            v->addWidget(holder);
            cartHolder_ = holder;
        }
        // The items bar: how many and how much; a tap shows or hides the cart.
        auto *bar = new QPushButton(body_);
        bar->setObjectName(QStringLiteral("waiter_items_bar"));
        bar->setEnabled(!cart_.empty());
        bar->setCursor(cart_.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        bar->setText(common::toPersianDigits(QString::number(itemCount()) + QStringLiteral(" مورد انتخاب شده") + u'\n' +
                                             orderMoney(cartTotal())));
        // The arrow turns with the panel: up while closed, down once open.
        auto *arrow = new WaiterCartArrow(bar);
        arrow->setObjectName(QStringLiteral("waiter_items_arrow"));
        arrow->setVisible(!(cart_.empty() && cartProgress_ <= 0));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(AppSpacing::insets(AppSpacing::m, 0));
        barRow->addStretch(1);
        barRow->addWidget(arrow, 0, Qt::AlignVCenter);
        cartArrow_ = arrow;
        const ThemeData &t = AppTheme::of(this);
        bar->setStyleSheet(QStringLiteral("QPushButton{text-align:right;padding:6px 12px 6px 34px;border:1px solid %1;"
                                          "border-radius:12px;background:%2;color:%3;}")
                               .arg(t.colors.outlineVariant.name(),
                                    cart_.empty() ? t.colors.surfaceContainerLow.name() : t.primarySoft.name(),
                                    cart_.empty() ? t.colors.onSurfaceVariant.name() : t.status.active.name()));
        connect(bar, &QPushButton::clicked, this, [this] { toggleCart(); });
        footer->addWidget(bar);
        auto *next = orderButton(QStringLiteral("مرحله بعد"), QStringLiteral("waiter_order_next"),
                                 AppButtonType::primary, body_, AppIcon::chevronEnd);
        next->setOnPressed([this] { setStep(1); });
        next->setEnabled(!cart_.empty()); // after the handler, which enables it
        footer->addWidget(next);
    } else {
        v->addWidget(scrollingStep(buildDetailsStep(), body_, QStringLiteral("waiter_details_scroll")), 1);
        scrolls = true;
        // The sheet's own back step: from the details to the menu.
        auto *back = new AppBackButton(std::nullopt, std::nullopt, AppBackButtonVariant::ghost, body_);
        back->setObjectName(QStringLiteral("waiter_order_back"));
        back->setOnPressed([this] { setStep(0); });
        auto *amount = orderLabel(QStringLiteral("مبلغ نهایی فاکتور\n") + orderMoney(cartTotal()), body_, 12, true);
        amount->setObjectName(QStringLiteral("waiter_order_amount"));
        amount->setWordWrap(false);
        amount->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.active.name()));
        footer->addWidget(amount);
        auto *submitButton = orderButton(QStringLiteral("ثبت و ارسال به آشپزخانه"),
                                         QStringLiteral("waiter_order_submit"), AppButtonType::primary, body_);
        submitButton->setLoading(submitting_);
        submitButton->setOnPressed([this] {
            common::spawn(
                [](QPointer<WaiterOrderSheet> s) -> QCoro::Task<void> {
                    if (s) co_await s->submit();
                }(this),
                QStringLiteral("waiter submit"));
        });
        submitButton->setEnabled(!submitting_ && !cart_.empty()); // after the handler, which enables it
        footer->addWidget(submitButton);
        footer->addWidget(back);
    }
    if (!refusal_.isEmpty()) {
        auto *refused = orderLabel(refusal_, body_, 12);
        refused->setObjectName(QStringLiteral("waiter_order_refusal"));
        refused->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.onDangerSoft.name()));
        v->addWidget(refused);
    }
    footer->addWidget(close);
    v->addLayout(footer);
    // Room the sheet has to spare stays below its footer, not between its rows.
    if (!scrolls) v->addStretch(1);
    column_->addWidget(body_, 1);
    applyCartExpansion();
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    page_.relayoutPanel();
}

QWidget *WaiterOrderSheet::buildMenuStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    if (loading_) {
        v->addWidget(menuLoadingSkeleton(w));
        return w;
    }
    // The categories: every food first, then each category with its count.
    auto *chips = new FlowLayout(nullptr, AppSpacing::sm);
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
        const int n = c.contains("foods") && c["foods"].is_array() ? int(c["foods"].size()) : 0;
        auto *chip = waiterChip(name + QStringLiteral(" (") + QString::number(n) + u')',
                                QStringLiteral("waiter_category_") + id, category_ == id, w);
        connect(chip, &QPushButton::clicked, this, [this, id] { setCategory(id); });
        chips->addWidget(chip);
    }
    v->addLayout(chips);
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

QWidget *WaiterOrderSheet::buildFoodCard(const QString &categoryName, const Json &food) {
    const ThemeData &t = AppTheme::of(this);
    const QString id = lenient::idOr(food, "id");
    QString name = lenient::textFormOr(food, "name");
    if (name.isEmpty()) name = QStringLiteral("بدون نام");
    const WaiterFoodAvailability availability = waiterFoodAvailability(food);
    const bool groups = orderFoodHasGroups(food);
    const int quantity = cartQuantityOf(id);
    const bool inCart = quantity > 0;
    const bool desktop = window() && window()->width() >= 1024;
    cardsForDesktop_ = desktop;
    auto *card = new WaiterFoodCard(body_);
    card->setObjectName(QStringLiteral("waiter_food_") + id);
    card->setCursor(availability.canOrder ? Qt::PointingHandCursor : Qt::ArrowCursor);
    WaiterCardLook look;
    look.background = !availability.canOrder ? t.colors.surfaceContainerLow : inCart ? t.primarySoft : t.colors.surface;
    look.border = availability.canOrder && inCart ? t.colors.primary : t.dividerColor;
    look.borderWidth = inCart ? 1.5 : 1;
    const auto trace = cardTraces_.constFind(id);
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
    const auto place = [&](QWidget *control) {
        auto *holder = new WaiterControlFade(control, card);
        holder->setObjectName(QStringLiteral("waiter_food_control_") + id);
        card->control = holder;
        const bool fades = !desktop || groups;
        if (desktop && groups) holder->setFixedBox(QSize(kControlBoxWidth, kControlBoxHeight));
        row->addWidget(holder, 0, Qt::AlignVCenter);
        if (!fades || trace == cardTraces_.constEnd() || trace->controlKey.isEmpty()) return;
        const int ms = appMotionDuration(this, kControlFadeMs);
        if (trace->controlKey != holder->key())
            holder->fadeFrom(trace->control.isNull() ? trace->fadingFrom : trace->control, ms);
        else if (!trace->fadingFrom.isNull())
            holder->fadeFrom(trace->fadingFrom, ms, trace->fadeProgress);
    };
    const Json kept = food;
    if (!availability.canOrder) {
        auto *chip = new AppStatusChip(availability.badge.isEmpty() ? QStringLiteral("ناموجود") : availability.badge,
                                       availability.warning ? AppStatusChipType::warning : AppStatusChipType::neutral,
                                       AppIcon::none, card);
        chip->setObjectName(QStringLiteral("waiter_food_badge_") + id);
        row->addWidget(chip, 0, Qt::AlignVCenter);
        return card;
    }
    card->onTap = [self, kept] {
        if (!self) return;
        self->trackFood(kept, "select");
        self->addFood(lenient::idOr(kept, "id"));
    };
    if (!desktop)
        card->onLongPress = [self, id] {
            if (self) self->openFloatingStepper(id);
        };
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
    if (desktop && !groups) {
        stepper(QStringLiteral("افزودن یک عدد"), [self, kept, inCart] {
            if (!self) return;
            self->trackFood(kept, inCart ? "stepper_increment" : "select");
            self->addOne(lenient::idOr(kept, "id"));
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
        plus->setOnPressed([self, kept] {
            if (self) self->addOne(lenient::idOr(kept, "id"));
        });
        h->addWidget(pill);
        h->addWidget(plus);
        place(box);
    } else {
        auto *plus = orderStepButton(AppIcon::add, QStringLiteral("add_btn_") + id, card);
        plus->setOnPressed([self, kept] {
            if (self) self->addOne(lenient::idOr(kept, "id"));
        });
        place(plus);
    }
    return card;
}

QWidget *WaiterOrderSheet::buildCartPanel() {
    const ThemeData &t = AppTheme::of(this);
    // The cart while it has lines, else what it held when it was cleared.
    const bool fromSnapshot = cart_.empty();
    if (fromSnapshot) std::swap(cart_, cartSnapshot_);
    auto *panel = new QFrame(body_);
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
    QScrollArea *list = scrollingStep(lines, panel, QStringLiteral("waiter_cart_list"));
    // The list keeps its place when the panel is built again.
    keepScrollPlace(list, cartScroll_);
    v->addWidget(list, 1);
    if (fromSnapshot) std::swap(cart_, cartSnapshot_);
    return panel;
}

void WaiterOrderSheet::collapseCart() {
    if (cartOpen_ || cartProgress_ > 0) animateCart(false);
}

QWidget *WaiterOrderSheet::buildCartCard(int index, QWidget *parent) {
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
    count->setMinimumWidth(22);
    auto *plus = orderStepButton(AppIcon::add, QStringLiteral("waiter_line_plus_%1").arg(index), card,
                                 [](const ThemeData &theme) { return theme.colors.primary; });
    plus->setOnPressed([this, index] { changeLine(index, 1); });
    row->addWidget(minus);
    row->addWidget(count);
    row->addWidget(plus);
    v->addLayout(row);
    if (!line.modifiers.empty()) {
        auto *chips = new FlowLayout(nullptr, AppSpacing::xs);
        for (const auto &m : line.modifiers) {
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
    if (line.notes && !line.notes->isEmpty()) {
        auto *note = orderLabel(QStringLiteral("یادداشت: ") + *line.notes, card, 11);
        note->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.onWarningSoft.name()));
        v->addWidget(note);
    }
    return card;
}

QWidget *WaiterOrderSheet::buildDetailsStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    const ThemeData &t = AppTheme::of(this);
    const bool openedForTable = start_.table.has_value();
    const std::optional<WaiterTableSession> onFloor =
        table_ ? page_.deps().state.entry(table_->table.id) : std::nullopt;
    const QString sectionName = [&] {
        const OptText name = table_ ? table_->table.tableGroupName : std::nullopt;
        return name && !name->isEmpty() ? *name : QStringLiteral("سالن اصلی");
    }();
    if (openedForTable && table_) {
        // The table the sheet was opened for: shown, never changed here.
        auto *card = new QFrame(w);
        card->setObjectName(QStringLiteral("waiter_order_fixed_table"));
        card->setStyleSheet(
            QStringLiteral("QFrame#waiter_order_fixed_table{background:rgba(46,156,140,20);border:1px solid "
                           "rgba(46,156,140,64);border-radius:12px;}"));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::card());
        auto *row = new QHBoxLayout;
        auto *name = orderLabel(QStringLiteral("میز پذیرایی: ") + table_->displayName(), card, 14, true);
        name->setObjectName(QStringLiteral("waiter_order_table_name"));
        name->setStyleSheet(QStringLiteral("QLabel{color:%1;border:none;background:transparent;}")
                                .arg(AppTheme::of(this).status.active.name()));
        row->addWidget(name, 1);
        if (onFloor) {
            auto *chip = orderLabel(waiterStatusLabel(onFloor->status), card, 11, true);
            chip->setWordWrap(false);
            const bool free = onFloor->status == WaiterTableStatus::available;
            chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 8px;}")
                                    .arg(free ? t.status.onSuccessSoft.name() : t.status.onWarningSoft.name(),
                                         free ? t.status.successSoft.name() : t.status.warningSoft.name()));
            row->addWidget(chip);
        }
        cv->addLayout(row);
        // Before a digit the Persian comma separates (a dot there reads as zero); between words the dot.
        QString line = sectionName + QStringLiteral("، ") + QString::number(guests_) + QStringLiteral(" نفر حاضر");
        if (!name_.trimmed().isEmpty()) line += QStringLiteral(" • مهمان: ") + name_.trimmed();
        auto *details = orderLabel(line, card, 12);
        details->setObjectName(QStringLiteral("waiter_order_table_line"));
        details->setStyleSheet(QStringLiteral("QLabel{border:none;background:transparent;}"));
        cv->addWidget(details);
        v->addWidget(card);
    } else {
        // A searchable picker of the floor's tables (a joined table orders through its head).
        auto *tableBox = new AppSelectInputField(w);
        tableBox->setObjectName(QStringLiteral("waiter_order_table"));
        tableBox->setLabel(QStringLiteral("میز پذیرایی"));
        tableBox->setPlaceholder(QStringLiteral("میز پذیرایی: انتخاب میز..."));
        tableBox->setTitle(QStringLiteral("انتخاب میز پذیرایی"));
        tableBox->setSearchHint(QStringLiteral("جستجوی نام یا شماره میز..."));
        tableBox->setShowSearch(true);
        QList<SearchSelectItem> items;
        const QDateTime now = page_.deps().app.clock().now();
        for (const WaiterTableSession &e : page_.deps().state.filtered()) {
            const OptText group = e.table.tableGroupName;
            QString subtitle = (group && !group->isEmpty() ? *group : QStringLiteral("بدون سالن")) +
                               QStringLiteral(" • ظرفیت ") + QString::number(e.table.capacity.value_or(4)) +
                               QStringLiteral(" نفر • ") + waiterStatusLabel(e.status);
            if (e.hasActiveSession())
                subtitle +=
                    QStringLiteral(" (") +
                    AppDateFormatter::formatSessionRemainingDuration(true, e.durationMinutes, e.elapsedMinutes(now)) +
                    u')';
            // The table glyph, green for a free table and amber for a seated one.
            const QColor mark = e.status == WaiterTableStatus::available ? t.status.active : t.status.warning;
            items.append({e.table.id, e.displayName(), common::toPersianDigits(subtitle), AppIcon::category, [mark] {
                              auto *glyph = new QLabel;
                              glyph->setPixmap(waiterTableGlyph(22, mark, false));
                              return static_cast<QWidget *>(glyph);
                          }});
        }
        tableBox->setItems(items);
        if (table_) tableBox->setValue(table_->table.id);
        tableBox->setOnChanged([this](const std::optional<QString> &id) {
            if (!id) return;
            const QString chosen = *id;
            // Not from inside the picker's own report: the sheet redraws.
            QMetaObject::invokeMethod(
                this, [this, chosen] { setTable(chosen); }, Qt::QueuedConnection);
        });
        v->addWidget(tableBox);
        if (table_) {
            auto *guestsRow = new QHBoxLayout;
            guestsRow->addWidget(orderLabel(QStringLiteral("تعداد مهمانان حاضر"), w, 13, true), 1);
            auto *count = orderLabel(QString::number(guests_) + QStringLiteral(" نفر"), w, 13, true);
            count->setObjectName(QStringLiteral("waiter_order_guests"));
            count->setWordWrap(false);
            count->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.active.name()));
            guestsRow->addWidget(count);
            v->addLayout(guestsRow);
            // One chip a seat; a tap seats that many.
            auto *seats = new FlowLayout(nullptr, AppSpacing::s);
            const int capacity = std::max(1, table_->table.capacity.value_or(4));
            for (int n = 1; n <= std::max(capacity, guests_); ++n) {
                auto *seat = new QPushButton(common::toPersianDigits(QString::number(n)), w);
                seat->setObjectName(QStringLiteral("waiter_order_seat_%1").arg(n));
                seat->setFixedSize(36, 36);
                seat->setCursor(Qt::PointingHandCursor);
                const bool taken = n <= guests_;
                // Taken seats in the colour of the table's status on the floor.
                const QString seated =
                    waiterStatusColour(onFloor ? onFloor->status : WaiterTableStatus::available, AppTheme::of(this))
                        .name();
                seat->setStyleSheet(
                    QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;background:%2;color:%3;}")
                        .arg(taken ? seated : t.colors.outlineVariant.name(), taken ? seated : t.colors.surface.name(),
                             taken ? QStringLiteral("white") : t.colors.onSurface.name()));
                connect(seat, &QPushButton::clicked, this, [this, n] {
                    setGuests(n);
                    rebuild();
                });
                seats->addWidget(seat);
            }
            v->addLayout(seats);
            v->addWidget(orderLabel(QStringLiteral("برای انتخاب تعداد مهمانان، روی شماره صندلی ضربه بزنید."), w, 11));
        }
    }
    // The items: a heading with the clear, the lines, and the total.
    auto *items = new QFrame(w);
    items->setObjectName(QStringLiteral("waiter_order_items"));
    auto *iv = new QVBoxLayout(items);
    iv->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    iv->setSpacing(AppSpacing::sm);
    auto *itemsHead = new QHBoxLayout;
    auto *itemsTitle =
        orderLabel(QStringLiteral("اقلام انتخابی سفارش (") + QString::number(itemCount()) + QStringLiteral(" عدد)"),
                   items, 13, true);
    itemsTitle->setObjectName(QStringLiteral("waiter_order_items_title"));
    itemsHead->addWidget(itemsTitle, 1);
    auto *clear = orderButton(QStringLiteral("پاک کردن"), QStringLiteral("waiter_order_clear"),
                              AppButtonType::dangerText, items, AppIcon::deleteOutline);
    clear->setOnPressed([this] { clearCart(); });
    itemsHead->addWidget(clear);
    iv->addLayout(itemsHead);
    for (int i = 0; i < static_cast<int>(cart_.size()); ++i)
        iv->addWidget(buildCartCard(i, items));
    auto *totalBox = new QFrame(items);
    totalBox->setObjectName(QStringLiteral("waiter_order_total_box"));
    totalBox->setStyleSheet(QStringLiteral("QFrame#waiter_order_total_box{background:%1;border:1px solid %2;"
                                           "border-radius:12px;}")
                                .arg(t.primarySoft.name(), t.primarySoftBorder.name()));
    auto *th = new QHBoxLayout(totalBox);
    th->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    auto *totalTitle = orderLabel(QStringLiteral("جمع کل اقلام سفارش"), totalBox, 13);
    totalTitle->setStyleSheet(QStringLiteral("QLabel{border:none;background:transparent;}"));
    th->addWidget(totalTitle, 1);
    auto *total = orderLabel(orderMoney(cartTotal()), totalBox, 14, true);
    total->setObjectName(QStringLiteral("waiter_cart_total"));
    total->setWordWrap(false);
    total->setStyleSheet(QStringLiteral("QLabel{color:%1;border:none;background:transparent;}")
                             .arg(AppTheme::of(this).status.active.name()));
    th->addWidget(total);
    iv->addWidget(totalBox);
    v->addWidget(items);

    const auto field = [&](const QString &value, const QString &label, const QString &hint, const QString &name,
                           QString *target) {
        if (!label.isEmpty()) v->addWidget(orderLabel(label, w, 12));
        auto *e = new QLineEdit(value, w);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        connect(e, &QLineEdit::textEdited, this, [target](const QString &t) { *target = t; });
        v->addWidget(e);
    };
    if (openedForTable) {
        // The guest's name and phone came with the seating; only the kitchen's note is asked.
        v->addWidget(orderLabel(QStringLiteral("یادداشت سفارش برای آشپزخانه (اختیاری)"), w, 13, true));
        field(notes_, QString(),
              QStringLiteral("مثال: بدون ادویه، سرو همزمان با پیش‌غذا..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    } else {
        v->addWidget(orderLabel(QStringLiteral("مشخصات مهمان و یادداشت (اختیاری)"), w, 13, true));
        field(name_, QStringLiteral("نام مهمان"), QStringLiteral("مثال: آقای رضایی"),
              QStringLiteral("waiter_order_name"), &name_);
        field(phone_, QStringLiteral("شماره تماس"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("waiter_order_phone"),
              &phone_);
        field(notes_, QStringLiteral("یادداشت کلی آشپزخانه"), QStringLiteral("مثال: بدون ادویه، عجله دارند..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    }
    return w;
}

QString WaiterOrderSheet::lineAmounts(int index) const {
    const WaiterCartLine &line = cart_[size_t(index)];
    return common::toPersianDigits(orderMoney(line.unitPrice()) + QStringLiteral(" × ") +
                                   QString::number(line.quantity) + QStringLiteral(" = ") + orderMoney(line.total()));
}

double WaiterOrderSheet::cartTotal() const {
    double sum = 0;
    for (const WaiterCartLine &l : cart_)
        sum += l.total();
    return sum;
}

int WaiterOrderSheet::itemCount() const {
    int n = 0;
    for (const WaiterCartLine &l : cart_)
        n += l.quantity;
    return n;
}

int WaiterOrderSheet::cartQuantityOf(const QString &foodId) const {
    int n = 0;
    for (const WaiterCartLine &l : cart_)
        if (l.foodId == foodId) n += l.quantity;
    return n;
}

FloatingStepperOverlayView *WaiterOrderSheet::openFloatingStepper(const QString &foodId) {
    const Json *found = foodById(foodId);
    auto *card = findChild<QWidget *>(QStringLiteral("waiter_food_") + foodId);
    // Nothing opens for a card not laid out yet.
    if (!found || !card || !card->isVisible() || card->width() <= 0) return nullptr;
    const Json food = *found;
    if (!waiterFoodAvailability(food).canOrder) return nullptr;
    // A food with groups and no line yet goes through the picker on its plus.
    const bool throughPicker = orderFoodHasGroups(food) && cartQuantityOf(foodId) == 0;
    QPointer<WaiterOrderSheet> self(this);
    const std::function<void()> minus = [self, food, foodId] {
        if (!self) return;
        self->trackFood(food, "stepper_decrement");
        self->removeOne(foodId);
    };
    const std::function<void()> plus = [self, food, foodId, throughPicker] {
        if (!self) return;
        self->trackFood(food, "stepper_increment");
        if (throughPicker)
            self->openPicker(food);
        else
            self->addOne(foodId);
    };
    const QRectF anchor(QPointF(card->mapToGlobal(QPoint(0, 0))), QSizeF(card->size()));
    return showFloatingStepperOverlay(card, cartQuantityOf(foodId), minus, plus, {}, anchor,
                                      orders::menuFoodPrice(food));
}

void WaiterOrderSheet::setStep(int step) {
    step_ = std::clamp(step, 0, 1);
    // "مرحله بعد" leaves the panel closed behind it.
    if (step_ == 1) {
        cartAnim_->stop();
        cartOpen_ = false;
        cartProgress_ = 0;
        cartSnapshot_.clear();
    }
    rebuild();
}

void WaiterOrderSheet::openPicker(const Json &food) {
    if (foodHasChildGroups(food)) {
        refusal_ =
            QStringLiteral("«") + lenient::idOr(food, "name") +
            QStringLiteral(
                "» گزینه‌های تودرتو دارد که در نمای سالن‌دار ارائه نمی‌شود؛ این غذا را از صفحه ثبت سفارش صندوق ثبت کنید.");
        page_.toast(QStringLiteral("افزودنی‌های تودرتو"), refusal_, true);
        rebuild();
        return;
    }
    refusal_.clear();
    WaiterCartLine line = orderLineOf(food);
    if (!page_.deps().ordering.pickModifiers) {
        addLine(line);
        return;
    }
    QPointer<WaiterOrderSheet> self(this);
    const WaiterOrdering::Picked picked = [self, line](std::vector<orders::PlaceOrderItemModifierRequest> modifiers,
                                                       OptText note) mutable {
        if (!self) return;
        line.modifiers = std::move(modifiers);
        line.notes = std::move(note);
        self->addLine(line);
    };
    page_.deps().ordering.pickModifiers(this, food, picked);
}

bool WaiterOrderSheet::addFood(const QString &foodId) {
    const Json *found = foodById(foodId);
    if (!found) return false;
    const Json food = *found;
    if (foodHasChildGroups(food)) {
        openPicker(food);
        return false;
    }
    if (orderFoodHasGroups(food)) {
        openPicker(food);
        return true;
    }
    return addOne(foodId);
}

bool WaiterOrderSheet::addOne(const QString &foodId) {
    const Json *found = foodById(foodId);
    if (!found) return false;
    const Json food = *found;
    // A food that asks for a choice goes through the picker.
    if (orderFoodHasRequiredGroup(food) || foodHasChildGroups(food)) {
        openPicker(food);
        return !foodHasChildGroups(food);
    }
    refusal_.clear();
    for (WaiterCartLine &l : cart_)
        if (l.foodId == foodId && l.modifiers.empty() && !l.notes) {
            ++l.quantity;
            rebuild();
            autoExpandItemsBarFirstTime();
            return true;
        }
    addLine(orderLineOf(food));
    return true;
}

void WaiterOrderSheet::removeOne(const QString &foodId) {
    for (int i = static_cast<int>(cart_.size()) - 1; i >= 0; --i)
        if (cart_[size_t(i)].foodId == foodId) {
            changeLine(i, -1);
            return;
        }
}

void WaiterOrderSheet::addLine(WaiterCartLine line) {
    // A line from the picker stands alone, even beside the same choices.
    cart_.push_back(std::move(line));
    rebuild();
    autoExpandItemsBarFirstTime();
}

void WaiterOrderSheet::changeLine(int index, int delta) {
    if (index < 0 || index >= static_cast<int>(cart_.size())) return;
    cart_[size_t(index)].quantity += delta;
    if (cart_[size_t(index)].quantity <= 0) cart_.erase(cart_.begin() + index);
    // The last line gone: back to the menu, the cart closing.
    if (cart_.empty()) {
        if (step_ != 0) {
            cartAnim_->stop();
            cartOpen_ = false;
            cartProgress_ = 0;
        }
        step_ = 0;
    }
    rebuild();
    if (cart_.empty()) collapseCart();
}

void WaiterOrderSheet::autoExpandItemsBarFirstTime() {
    // The first line ever added on this device shows the cart by itself.
    if (itemsBarSeen_) return;
    markItemsBarSeen();
    if (step_ == 0 && !(cartOpen_ && (cartProgress_ >= 1.0 || cartAnim_->state() == QAbstractAnimation::Running)))
        animateCart(true);
}

void WaiterOrderSheet::clearCart() {
    // The panel keeps showing the lines while it slides away.
    if (cartOpen_ || cartProgress_ > 0) cartSnapshot_ = cart_;
    cart_.clear();
    step_ = 0;
    rebuild();
    collapseCart();
}

void WaiterOrderSheet::requestClose() {
    if (cart_.empty()) {
        page_.closePanel();
        return;
    }
    QPointer<WaiterOrderSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    common::spawn(
        [](QPointer<WaiterOrderSheet> self, QPointer<WaiterFloorPage> page) -> QCoro::Task<void> {
            if (!self) co_return;
            QWidget *context = self.data();
            const bool discard = co_await QiroConfirmBottomSheet::show(
                context, QStringLiteral("لغو تغییرات"),
                QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان "
                               "دارید؟"),
                QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
            if (discard && self && page) page->closePanel();
        }(self, page),
        QStringLiteral("waiter order close"));
}

void WaiterOrderSheet::setTable(const QString &tableId) {
    table_ = tableId.isEmpty() ? std::nullopt : page_.deps().state.entry(tableId);
    if (table_ && table_->occupiedSeats && *table_->occupiedSeats > 0) guests_ = *table_->occupiedSeats;
    // A table chosen here that has no seating gets one with the order.
    if (table_ && !table_->hasActiveSession()) start_.createSessionOnSubmit = true;
    rebuild();
}

void WaiterOrderSheet::setGuests(int guests) { guests_ = std::max(1, guests); }

void WaiterOrderSheet::setCustomer(const QString &name, const QString &phone, const QString &notes) {
    name_ = name;
    phone_ = phone;
    notes_ = notes;
}

orders::PlaceOrderRequest WaiterOrderSheet::request() const {
    orders::PlaceOrderRequest r;
    r.clientOrderId = clientOrderId_;
    r.branchId = branchId_;
    for (const BranchLookupItem &b : page_.deps().state.branches())
        if (b.id == branchId_) {
            r.branchName = b.name;
            r.venueId = b.venueId;
            r.venueName = b.venueName;
            break;
        }
    // Not in the lookup: the branches this device keeps (an unreadable copy is passed over).
    if (!r.branchName || r.branchName->isEmpty()) {
        const std::optional<QString> cached = page_.deps().app.preferences().getBranchesCache();
        try {
            const Json list = cached ? Json::parse(cached->toStdString()) : Json();
            if (list.is_array())
                for (const Json &b : list) {
                    if (!b.is_object() || lenient::idOr(b, "id") != branchId_) continue;
                    r.branchName = lenient::textFormOr(b, "name");
                    if (!r.venueId || r.venueId->isEmpty()) r.venueId = lenient::textFormOr(b, "venue_id");
                    if (!r.venueName || r.venueName->isEmpty()) r.venueName = lenient::textFormOr(b, "venue_name");
                    break;
                }
        } catch (const std::exception &) {
        }
        if (r.branchName && r.branchName->isEmpty()) r.branchName.reset();
        if (r.venueId && r.venueId->isEmpty()) r.venueId.reset();
        if (r.venueName && r.venueName->isEmpty()) r.venueName.reset();
    }
    // Without the lookup's venue: the vendor's name, and the venue chosen in the shell.
    const VendorContextState &context = page_.deps().app.vendorContext().state();
    if (!r.venueName || r.venueName->isEmpty()) {
        if (context.vendor && context.vendor->name && !context.vendor->name->isEmpty())
            r.venueName = context.vendor->name;
        else if (const auto &session = page_.deps().app.authController().session();
                 session && session->vendor && session->vendor->name)
            r.venueName = session->vendor->name;
    }
    if (!r.venueId || r.venueId->isEmpty()) r.venueId = context.selectedVenueId;
    r.storeName = r.venueName && !r.venueName->isEmpty() ? r.venueName : r.branchName;
    r.fulfillmentType = QStringLiteral("dine_in");
    r.status = QStringLiteral("pending");
    r.orderSource = QStringLiteral("pos_app");
    if (!name_.trimmed().isEmpty()) r.customerName = name_.trimmed();
    if (!phone_.trimmed().isEmpty()) r.customerPhone = phone_.trimmed();
    if (!notes_.trimmed().isEmpty()) r.customerNotes = notes_.trimmed();
    if (table_) {
        r.tableId = table_->table.id;
        r.tableName = table_->displayName();
    }
    double total = 0;
    for (const WaiterCartLine &l : cart_) {
        r.items.push_back(l.toRequest());
        total += l.total();
    }
    r.subtotal = total;
    r.total = total;
    return r;
}

QCoro::Task<bool> WaiterOrderSheet::submit() {
    if (submitting_) co_return false;
    if (cart_.empty()) {
        refusal_ = QStringLiteral("سبد سفارش خالی است. لطفاً اقلام را انتخاب کنید.");
        page_.toast(QStringLiteral("سبد خالی"), refusal_);
        rebuild();
        co_return false;
    }
    if (!table_) {
        refusal_ = QStringLiteral("لطفاً میز مورد نظر را برای ثبت سفارش انتخاب نمایید.");
        page_.toast(QStringLiteral("میز انتخاب نشده"), refusal_);
        rebuild();
        co_return false;
    }
    QPointer<WaiterOrderSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    submitting_ = true;
    refusal_.clear();
    rebuild();
    // The seating starts once; a later attempt goes on with the one started.
    if (start_.createSessionOnSubmit && !startedSession_) {
        tables::TablesRepository *repo = &page_.deps().state.source().tables();
        tables::StartTableSessionPayload payload;
        payload.status = WaiterTableStatus::occupied;
        payload.occupiedSeats = guests_;
        payload.sessionDurationMinutes = start_.durationMinutes.value_or(90);
        payload.customerName = name_.trimmed();
        payload.customerPhone = phone_.trimmed();
        payload.tableNotes = notes_.trimmed();
        const QString tableId = table_->table.id;
        std::exception_ptr failure;
        try {
            const ApiResponse<tables::TableSessionModel> started = co_await repo->startSession(tableId, payload);
            if (self) startedSession_ = started.data.id;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return false;
        if (failure) {
            submitting_ = false;
            refusal_ = QStringLiteral("خطا در ثبت سفارش: ") + userMessage(failure);
            if (page) page->toast(QStringLiteral("خطا در ثبت"), refusal_, true);
            rebuild();
            co_return false;
        }
    }
    const orders::PlaceOrderRequest placeRequest = request();
    WaiterOrdering *ordering = &page_.deps().ordering;
    std::optional<Order> result;
    QString error;
    try {
        result = co_await ordering->place(placeRequest);
        if (!result) error = ordering->placeError ? ordering->placeError() : QString();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    if (!self) co_return result.has_value();
    submitting_ = false;
    if (!result) {
        refusal_ = QStringLiteral("خطا در ثبت سفارش: ") + error;
        if (page) page->toast(QStringLiteral("خطا در ثبت"), refusal_, true);
        rebuild();
        co_return false;
    }
    page_.deps().app.interactionTracker().trackAction(QStringLiteral("waiter_order_submitted"), table_->table.id,
                                                      QStringLiteral("table"));
    emit placed(*result);
    if (page) {
        page->closePanel();
        page->toast(QStringLiteral("سفارش ثبت شد"),
                    waiterPlacedText(*result, placeRequest.tableName.value_or(QString())));
        co_await page->refreshFloor(false);
    }
    co_return true;
}

QString waiterPlacedText(const Order &order, const QString &tableName) {
    const QString what =
        QStringLiteral("سفارش ") + (tableName.isEmpty() ? QString() : common::toPersianDigits(tableName) + u' ');
    if (order.id.startsWith(QLatin1String("offline_")))
        return what +
               QStringLiteral(
                   "روی این دستگاه نگه داشته شد و پس از اتصال ارسال می‌شود.");
    if (order.status == u"pending")
        return what +
               QStringLiteral(
                   "در انتظار تأیید صندوق است؛ پس از تأیید برای آشپزخانه چاپ می‌شود.");
    if (order.status == u"cancelled") return what + QStringLiteral("لغو شده است.");
    return what + QStringLiteral("برای آشپزخانه فرستاده شد.");
}

void WaiterOrderSheet::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The cards' controls follow the window: across the desktop's width they are built again.
    const bool desktop = window() && window()->width() >= 1024;
    if (body_ && cardsForDesktop_ && *cardsForDesktop_ != desktop) {
        cardsForDesktop_ = desktop;
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }
}

void WaiterOrderSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
