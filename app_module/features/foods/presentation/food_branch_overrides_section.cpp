/*
 * Builds the branch list of a food form and keeps each branch's settings in step with the form
 * state. The section draws one of five states from its flags, the venue list and the form state,
 * and rebuilds all its widgets each time. Two coroutines fill in what is missing and render again
 * when they finish. Each branch item edits its own copy of the values and sends a full entry back
 * through a callback, which writes it to the form state. That state, not the widgets, therefore
 * holds the edits across rebuilds.
 */
#include "features/foods/presentation/food_branch_overrides_section.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/toman_amount.h"
#include "shared/components/app_switch.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app {

namespace {

using Json = common::json::Json;

// Reads a flag leniently: no entry, a missing key or a value that is not a boolean all give the
// fallback. A stored 1 for "is_available" is a number, so it yields the fallback too.
bool entryFlag(const std::optional<Json> &entry, const char *key, bool fallback) {
    if (!entry || !entry->contains(key) || !(*entry)[key].is_boolean()) return fallback;
    return (*entry)[key].get<bool>();
}

ThemedLabel *sectionText(const QString &text, ThemedLabel::ColorRole color = roles::onSurfaceVariant) {
    auto *l = new ThemedLabel(text, AppTypography::font(13), std::move(color));
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---------------------------------------------------------------- one branch

FoodBranchOverrideItem::FoodBranchOverrideItem(FoodBranchChoice branch, double basePrice, bool enabled,
                                               std::optional<Json> entry, std::function<void(Json)> onChanged,
                                               QWidget *parent)
    : QWidget(parent),
      branch_(std::move(branch)),
      basePrice_(basePrice),
      enabled_(enabled),
      onChanged_(std::move(onChanged)) {
    // The branch id is part of the object name, so items in one list can be told apart.
    setObjectName(QStringLiteral("food_branch_override_") + branch_.id);
    // A branch without a stored entry opens as offered and in stock. These fields are set before
    // the widgets, whose initial states are read from them.
    isAvailable_ = entryFlag(entry, "is_available", true);
    isOutOfStock_ = entryFlag(entry, "is_out_of_stock", false);
    if (entry && entry->contains("price_override") && (*entry)["price_override"].is_number())
        priceOverride_ = (*entry)["price_override"].get<double>();
    // A stored price equal to the base price opens as the base price.
    const bool own = priceOverride_ && std::abs(*priceOverride_ - basePrice_) > 1e-9;
    // From here on an empty override means "follow the base price". With a base of 100000, a
    // stored 100000 is dropped and entry() writes null, while a stored 120000 stays as the
    // branch's own price.
    if (!own) priceOverride_.reset();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    col->setSpacing(AppSpacing::sm);

    head_ = new QWidget(this);
    head_->setObjectName(QStringLiteral("food_branch_override_head"));
    head_->setCursor(Qt::PointingHandCursor);
    // The head is a plain widget with no click signal, so eventFilter() watches its mouse events.
    // Clicks the check box handles itself do not reach it, so ticking does not fold the item.
    head_->installEventFilter(this);
    auto *row = new QHBoxLayout(head_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::m);
    available_ = new QCheckBox(head_);
    available_->setObjectName(QStringLiteral("food_branch_override_available"));
    available_->setChecked(isAvailable_);
    available_->setEnabled(enabled_);
    row->addWidget(available_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *title = new ThemedLabel(branch_.name, AppTypography::font(14, 600), roles::onSurface, head_);
    title->setWordWrap(true);
    texts->addWidget(title);
    // The colour function reads the flags when it runs, not when it is made, so refresh() must
    // repaint the label after a flag changes. Its cases follow those of subtitleText().
    subtitle_ = new ThemedLabel(QString(), AppTypography::font(12), [this](const ThemeData &t) {
        if (isAvailable_ && isOutOfStock_) return t.status.warning;
        return isAvailable_ ? t.status.success : t.colors.onSurfaceVariant;
    });
    subtitle_->setObjectName(QStringLiteral("food_branch_override_subtitle"));
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    chevron_ = new AppIconView(AppIcon::expandMore, 20, roles::onSurfaceVariant, head_);
    row->addWidget(chevron_);
    col->addWidget(head_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("food_branch_override_body"));
    auto *bodyCol = new QVBoxLayout(body_);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(AppSpacing::sm);
    stock_ = new AppSwitchListTile(QStringLiteral("علامت‌گذاری به عنوان ناموجود موقت"),
                                   isOutOfStock_, body_);
    stock_->setObjectName(QStringLiteral("food_branch_override_out_of_stock"));
    stock_->setContentPadding(QMargins(0, 0, 0, 0));
    bodyCol->addWidget(stock_);
    // Chosen after the reset above, so a stored price that equals the base opens the field in its
    // base mode.
    const PricingOverrideType type = priceOverride_ ? PricingOverrideType::absolute : PricingOverrideType::base;
    price_ = new AppPriceAdjustmentField(
        basePrice_, type, priceOverride_,
        [this](PriceAdjustmentResult result) {
            // The base type clears the override. Any other type is stored as the resulting price,
            // not as the way it was entered.
            priceOverride_ =
                result.type == PricingOverrideType::base ? std::nullopt : std::optional<double>(result.effectivePrice);
            notify();
        },
        enabled_ && isAvailable_, body_);
    price_->setObjectName(QStringLiteral("food_branch_override_price"));
    bodyCol->addWidget(price_);
    // Matches expanded_, which starts false; setExpanded() returns early when the value is
    // unchanged, so the two must agree from the start.
    body_->hide();
    col->addWidget(body_);

    // Connected after setChecked(), so filling in the stored value does not count as an edit and
    // is not reported.
    connect(available_, &QCheckBox::toggled, this, [this](bool on) {
        isAvailable_ = on;
        notify();
    });
    stock_->setOnChanged([this](bool on) {
        isOutOfStock_ = on;
        notify();
    });
    // refresh() and not notify(): building the item must not send an entry to the form state. It
    // needs the subtitle, the switch and the price field to exist already.
    refresh();
}

// Being unavailable wins over being out of stock: a branch with both flags reads as inactive.
QString FoodBranchOverrideItem::subtitleText() const {
    if (isAvailable_ && isOutOfStock_) return QStringLiteral("فعال (ناموجود موقت)");
    return isAvailable_ ? QStringLiteral("فعال در این شعبه") : QStringLiteral("غیرفعال در این شعبه");
}

// Builds the entry from the fields, not from the widgets. The keys are always all present, and a
// null price means that the branch has no price of its own.
Json FoodBranchOverrideItem::entry() const {
    Json e = Json::object();
    e["branch_id"] = branch_.id.toStdString();
    e["is_available"] = isAvailable_;
    e["is_out_of_stock"] = isOutOfStock_;
    // Unticked, the stock flag and the price stay as they were; they are only out of reach.
    e["price_override"] = priceOverride_ ? Json(*priceOverride_) : Json(nullptr);
    return e;
}

// Shows or hides the body. The size hint changes with it, so updateGeometry() asks the parent
// layout to make room again.
void FoodBranchOverrideItem::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    body_->setVisible(expanded_);
    chevron_->setIcon(expanded_ ? AppIcon::chevronStart : AppIcon::expandMore);
    updateGeometry();
}

// Common end of each edit: the item's own widgets are updated first, then the callback gets the
// whole entry. An empty callback is allowed.
void FoodBranchOverrideItem::notify() {
    refresh();
    if (onChanged_) onChanged_(entry());
}

// Brings the subtitle and the editors in line with the flags. The editors need both the right to
// manage, fixed at construction, and a ticked branch. The check box is not touched here, so an
// unticked branch can be ticked again.
void FoodBranchOverrideItem::refresh() {
    subtitle_->setText(subtitleText());
    subtitle_->update();
    const bool editable = enabled_ && isAvailable_;
    stock_->setEnabled(editable);
    price_->setFieldEnabled(editable);
}

bool FoodBranchOverrideItem::eventFilter(QObject *watched, QEvent *event) {
    if (watched == head_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left release inside the head toggles, so pressing and then dragging off it
        // cancels the click.
        if (mouse->button() == Qt::LeftButton && head_->rect().contains(mouse->position().toPoint())) {
            setExpanded(!expanded_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FoodBranchOverrideItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    // The theme's divider colour may be unset, in which case the outline variant is used.
    p.setPen(QPen(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 1));
    p.setBrush(t.scaffoldBackground);
    // The half pixel inset keeps the 1 pixel pen inside the widget: at a width of 200 the outline
    // runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---------------------------------------------------------------- the screen

FoodBranchOverridesSection::FoodBranchOverridesSection(FoodsPageDeps deps, FoodFormState *state, bool manage,
                                                       std::optional<QList<FoodVenueChoice>> venues, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), state_(state), manage_(manage), venues_(std::move(venues)) {
    setObjectName(QStringLiteral("food_form_branches"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::sm);
    // Without a given list the venues are read here. With no loader either, an empty list stands
    // in, so that render() does not wait for a read that never starts.
    if (!venues_) {
        if (deps_.venues)
            common::spawn(loadVenues(), QStringLiteral("food branches"));
        else
            venues_.emplace();
    }
    render();
}

// The coroutines hold their own copy of this shared flag and test it after each wait, before
// touching any member.
FoodBranchOverridesSection::~FoodBranchOverridesSection() { *alive_ = false; }

// Text that does not parse as an amount counts as a base price of 0.
double FoodBranchOverridesSection::currentBasePrice() const {
    return double(TomanAmount::parse(state_->price).value.value_or(0));
}

// Starts a read only for what is still missing: with the venues present and the overrides unknown,
// only loadOverrides() runs. A food without an id has no stored settings to fetch.
void FoodBranchOverridesSection::retry() {
    if (busy_) return;
    if (!venues_ && deps_.venues) common::spawn(loadVenues(), QStringLiteral("food branches"));
    if (!state_->branchOverridesKnown && state_->foodId())
        common::spawn(loadOverrides(), QStringLiteral("food branch settings"));
}

QCoro::Task<void> FoodBranchOverridesSection::loadVenues() {
    // Copied into the coroutine frame, as the member itself goes away with the widget.
    const auto alive = alive_;
    busy_ = true;
    venuesFailed_ = false;
    render();
    std::optional<FoodVenueLists> lists;
    try {
        lists = co_await deps_.venues();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on and not treated as a failed read.
        throw;
    } catch (...) {
    }
    // Must come before any use of a member, since the widget may have been destroyed during the
    // wait.
    if (!*alive) co_return;
    busy_ = false;
    if (lists)
        venues_ = lists->withBranches;
    else
        venuesFailed_ = true;
    render();
}

QCoro::Task<void> FoodBranchOverridesSection::loadOverrides() {
    const auto alive = alive_;
    // The form state is not owned here and can go away on its own, so it is watched separately
    // from the widget.
    QPointer<FoodFormState> state(state_);
    busy_ = true;
    render();
    Json list;
    bool read = false;
    try {
        // Dereferenced without a test: retry() starts this only when the state has a food id.
        const QString id = *state_->foodId();
        list = co_await deps_.backend.getFoodBranchOverrides(id);
        read = true;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!*alive || !state) co_return;
    busy_ = false;
    // A failed read leaves the state as it was, so nothing is mistaken for the stored settings.
    if (read) state->loadBranchOverrides(list);
    render();
}

void FoodBranchOverridesSection::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The items price against the base price the essential screen holds now.
    if (shown_ == Shown::branches && currentBasePrice() != builtBasePrice_) render();
}

// Rebuilds the whole section from the current fields. New items start collapsed and take their
// values from the form state. items_ is emptied first, because it points at widgets held by the
// layout being cleared.
void FoodBranchOverridesSection::render() {
    items_.clear();
    clearLayout(layout_);
    const auto addRetry = [this](const QString &message) {
        layout_->addWidget(sectionText(message, roles::error));
        auto *again = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline, AppIcon::refresh);
        again->setObjectName(QStringLiteral("food_form_branches_retry"));
        again->setOnPressed([this] { retry(); });
        layout_->addWidget(again, 0, Qt::AlignLeading);
    };
    // The order of the tests matters: a running read hides an earlier failure, and *venues_ is
    // reached below only once the list is there.
    if (busy_ || (!venues_ && !venuesFailed_)) {
        shown_ = Shown::loading;
        auto *skeleton = new AppSkeleton(-1, 80);
        skeleton->setObjectName(QStringLiteral("food_form_branches_loading"));
        layout_->addWidget(skeleton);
    } else if (venuesFailed_) {
        shown_ = Shown::failed;
        addRetry(QStringLiteral("دریافت شعب ممکن نشد. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید."));
    } else if (!state_->branchOverridesKnown) {
        shown_ = Shown::overridesFailed;
        addRetry(QStringLiteral(
            "تنظیمات ذخیره‌شده شعب این غذا دریافت نشد؛ تا دریافت آن، تغییری در شعب ذخیره نمی‌شود. دوباره تلاش کنید."));
    } else {
        QList<FoodBranchChoice> branches;
        for (const FoodVenueChoice &v : *venues_)
            branches << v.branches;
        if (branches.isEmpty()) {
            shown_ = Shown::empty;
            layout_->addWidget(sectionText(
                QStringLiteral("هیچ شعبه‌ای برای این فروشگاه ثبت نشده است.")));
        } else {
            shown_ = Shown::branches;
            // Remembered so that showEvent() can tell whether the items were built on an outdated
            // price. Built at 100000 and shown again at 120000, they are made anew.
            builtBasePrice_ = currentBasePrice();
            QPointer<FoodFormState> state(state_);
            for (const FoodBranchChoice &b : branches) {
                const QString id = b.id;
                auto *item = new FoodBranchOverrideItem(b, builtBasePrice_, manage_, state_->branchOverride(id),
                                                        [state, id](Json entry) {
                                                            if (state) state->setBranchOverride(id, std::move(entry));
                                                        });
                layout_->addWidget(item);
                items_ << item;
            }
        }
    }
    layout_->addStretch(1);
    // Sent last, when shown() and items() already describe the new content.
    emit rendered();
}

} // namespace qiro::app
