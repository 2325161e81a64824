/*
 * Lists a branch's delivery zones as cards and starts adding, editing and deleting them. The zones
 * live in the venues feature's shared state for the branch, not in the widget: the constructor
 * watches that state, and rebuild() throws the old list away and draws the state as it stands.
 * Taps start coroutines that wait for a form, a menu or a confirmation. Add and edit then
 * invalidate the shared state, while delete hands over to the mutations object. After such a wait
 * the sheet may be gone, so the alive flag is read before members are used again.
 */
#include "features/venues/presentation/delivery_zones_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// One zone: name and state, fee, minimum order and the drawn area.
class ZoneCard : public QWidget {
public:
    ZoneCard(const DeliveryZone &z, bool manage, std::function<void()> onTap, std::function<void()> onOptions,
             QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        // openOptions() finds the card by this exact name, so the prefix and the id must stay the
        // same in both places.
        setObjectName(QStringLiteral("deliveryZoneCard_") + z.id);
        setCursor(Qt::PointingHandCursor);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::ml, AppSpacing::m, AppSpacing::ml, AppSpacing::md);
        v->setSpacing(AppSpacing::xs);
        auto *top = new QHBoxLayout;
        top->setSpacing(AppSpacing::sm);
        auto *name = new ThemedLabel(z.name, AppTypography::font(15, 700), roles::onSurface, this);
        name->setObjectName(QStringLiteral("zoneCardName"));
        name->setElide(true);
        top->addWidget(name, 1);
        top->addWidget(z.isActive ? AppStatusChip::active(this)
                                  : AppStatusChip::inactive(QStringLiteral("غیرفعال"), this));
        // The right only decides whether the options button exists. A tap on the card calls onTap
        // with or without it.
        if (manage) {
            auto *more = new AppIconButton(AppIcon::moreVert, 20, 36, {}, this);
            more->setObjectName(QStringLiteral("zoneCardOptions"));
            more->setTooltip(QStringLiteral("گزینه‌ها"));
            more->setOnPressed(std::move(onOptions));
            top->addWidget(more);
        }
        v->addLayout(top);
        const auto line = [this, v](const QString &text, const char *object) {
            auto *l = new ThemedLabel(text, AppTypography::font(12), roles::onSurfaceVariant, this);
            l->setObjectName(QString::fromLatin1(object));
            l->setWordWrap(true);
            v->addWidget(l);
        };
        // A fee of 0 or below reads as free delivery and no amount is printed.
        line(z.deliveryFee > 0
                 ? QStringLiteral("هزینه ارسال: ") + MoneyFormatter::formatPriceWithCurrency(z.deliveryFee)
                 : QStringLiteral("ارسال رایگان"),
             "zoneCardFee");
        // The test is for presence, not for size: a minimum that is set to 0 is still printed as
        // an amount.
        line(z.minOrderAmount
                 ? QStringLiteral("حداقل سفارش: ") + MoneyFormatter::formatPriceWithCurrency(*z.minOrderAmount)
                 : QStringLiteral("بدون حداقل سفارش"),
             "zoneCardMinOrder");
        // Fewer than three corners enclose no area, so a polygon of 2 points is reported as not
        // drawn, while 3 points give the count in Persian digits.
        line(z.polygon.size() >= 3
                 ? common::toPersianDigits(static_cast<int>(z.polygon.size())) + QStringLiteral(" نقطه روی نقشه")
                 : QStringLiteral("محدوده روی نقشه رسم نشده است"),
             "zoneCardArea");
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 14, t.colors.surface, t.dividerColor);
    }
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets a user cancel a tap by dragging off the card.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

DeliveryZonesSheet::DeliveryZonesSheet(VenuePageContext ctx, QString branchId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), branchId_(std::move(branchId)) {
    setObjectName(QStringLiteral("deliveryZonesSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    list_ = new QVBoxLayout;
    list_->setSpacing(AppSpacing::m);
    v->addLayout(list_);
    v->addStretch(1);
    // The watch is set before ensureLoaded() so that the outcome of the load reaches rebuild().
    // The direct rebuild() afterwards draws what is there now, be it a loading view or zones
    // loaded earlier.
    auto &state = ctx_.venues.deliveryZones(branchId_);
    state.watch(
        this, [this] { rebuild(); }, false);
    state.ensureLoaded();
    rebuild();
}

// The coroutines hold their own copy of this shared flag, so it outlives the sheet. Setting it to
// false here tells a coroutine that resumes later to return before it touches a member.
DeliveryZonesSheet::~DeliveryZonesSheet() { *alive_ = false; }

bool DeliveryZonesSheet::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("venues")); }

// Returns a copy, empty when the state has no value. An empty list alone therefore doesn't tell
// "no zones" from "not loaded"; rebuild() checks the state for that first.
QList<DeliveryZone> DeliveryZonesSheet::zones() const {
    if (const auto *z = ctx_.venues.deliveryZones(branchId_).valueOrNull()) return *z;
    return {};
}

std::optional<DeliveryZone> DeliveryZonesSheet::zoneById(const QString &id) const {
    for (const DeliveryZone &z : zones())
        if (z.id == id) return z;
    return std::nullopt;
}

// Counts the whole list and the active part of it: three zones with one switched off give 3 and 2,
// written in Persian digits.
QString DeliveryZonesSheet::summaryText() const {
    const QList<DeliveryZone> all = zones();
    const auto active = std::count_if(all.begin(), all.end(), [](const DeliveryZone &z) { return z.isActive; });
    return common::toPersianDigits(static_cast<int>(all.size())) + QStringLiteral(" محدوده ارسال، ") +
           common::toPersianDigits(static_cast<int>(active)) + QStringLiteral(" فعال");
}

void DeliveryZonesSheet::rebuild() {
    // cards_ and add_ point at widgets of the list being cleared, so they are reset with it. add_
    // stays null unless a branch below creates an add button.
    clearLayout(list_);
    cards_.clear();
    add_ = nullptr;
    auto &state = ctx_.venues.deliveryZones(branchId_);
    const bool manage = canManage();
    // Both this view and the error view need the value to be absent. A reload or a failed reload
    // over known zones falls through and keeps the cards on screen. Loading is tested first, so a
    // retry that is under way shows as loading even if the last error is still held.
    if (!state.hasValue() && state.isLoading()) {
        list_->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), this));
        // Each way out of rebuild() emits the signal, so a listener hears about the loading, error
        // and empty views as well as the cards.
        emit rebuilt();
        return;
    }
    if (state.state().hasError() && !state.hasValue()) {
        auto *error = new EmptyStateView(QStringLiteral("خطا در دریافت محدوده‌های ارسال"),
                                         QStringLiteral("اتصال را بررسی کنید و دوباره تلاش کنید."), AppIcon::cloudOff,
                                         QStringLiteral("تلاش مجدد"),
                                         [this] { ctx_.venues.deliveryZones(branchId_).invalidate(); });
        error->setObjectName(QStringLiteral("deliveryZonesError"));
        list_->addWidget(error);
        emit rebuilt();
        return;
    }
    const QList<DeliveryZone> all = zones();
    const auto add = [this] { common::spawn(addZone(), QStringLiteral("new delivery zone")); };
    if (all.isEmpty()) {
        // Without the manage right the label and the callback are both empty. The button may then
        // be missing, which is why actionButton() is tested before add_ is set.
        auto *empty = new EmptyStateView(
            QStringLiteral("هنوز محدوده ارسالی تعریف نشده است"),
            QStringLiteral(
                "محدوده‌ای را روی نقشه رسم کنید و هزینه ارسال آن را تعیین کنید."),
            AppIcon::map, manage ? QStringLiteral("ثبت محدوده ارسال جدید") : QString(),
            manage ? std::function<void()>(add) : std::function<void()>());
        empty->setObjectName(QStringLiteral("deliveryZonesEmpty"));
        if (empty->actionButton()) add_ = empty->actionButton();
        list_->addWidget(empty);
        emit rebuilt();
        return;
    }
    auto *summary = new ThemedLabel(summaryText(), AppTypography::font(13, 600), roles::onSurface, this);
    summary->setObjectName(QStringLiteral("deliveryZonesSummary"));
    summary->setWordWrap(true);
    list_->addWidget(summary);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    if (manage) {
        auto *button = new AppButton(QStringLiteral("محدوده جدید"), AppButtonType::secondary, AppIcon::add, this);
        button->setHeight(40);
        button->setObjectName(QStringLiteral("deliveryZonesAdd"));
        connect(button, &AppButton::clicked, this, add);
        bar->addWidget(button);
        add_ = button;
    }
    list_->addLayout(bar);
    for (const DeliveryZone &z : all) {
        // The callbacks run after the local list is gone, so they capture a copy of the id and not
        // the zone. The zone is looked up again at the tap, which gives its current data.
        const QString id = z.id;
        auto *card = new ZoneCard(
            z, manage, [this, id] { common::spawn(editZone(id), QStringLiteral("edit delivery zone")); },
            [this, id] { common::spawn(openOptions(id), QStringLiteral("delivery zone options")); }, this);
        list_->addWidget(card);
        cards_ << card;
    }
    emit rebuilt();
}

// No zone is passed, so the form starts a new one. Only a true result reloads the list; closing
// the form without saving leaves it as it is.
QCoro::Task<void> DeliveryZonesSheet::addZone() {
    const auto alive = alive_;
    const std::optional<QString> branch = branchId_;
    const bool saved = co_await DeliveryZoneFormSheet::show(this, ctx_, branch);
    if (!*alive || !saved) co_return;
    ctx_.venues.deliveryZones(branchId_).invalidate();
}

// The id is taken by value because the card whose callback passed it can be replaced by a rebuild
// while the form is open. An id that is no longer in the list ends the call quietly.
QCoro::Task<void> DeliveryZonesSheet::editZone(QString zoneId) {
    const auto zone = zoneById(zoneId);
    if (!zone) co_return;
    const auto alive = alive_;
    const std::optional<QString> branch = branchId_;
    const std::optional<DeliveryZone> editing = zone;
    const bool done = co_await DeliveryZoneFormSheet::show(this, ctx_, branch, editing);
    if (!*alive || !done) co_return;
    ctx_.venues.deliveryZones(branchId_).invalidate();
}

// zone is a copy, so its id and name remain usable after the dialog even if the list was reloaded
// meanwhile. The right is checked here too, not just where the options button is built.
QCoro::Task<void> DeliveryZonesSheet::deleteZone(QString zoneId) {
    const auto zone = zoneById(zoneId);
    if (!zone || !canManage()) co_return;
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف محدوده ارسال");
    const QString message =
        QStringLiteral("آیا از حذف محدوده ارسال \"%1\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.").arg(zone->name);
    const QString title = QStringLiteral("حذف محدوده");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
    if (!*alive || !ok) co_return;
    ctx_.venues.deliveryZoneMutations().deleteDeliveryZoneWithUndo(this, branchId_, zone->id, zone->name);
}

// The card is needed only to place the menu. After the wait just the id is used, since a rebuild
// may have replaced the card by then.
QCoro::Task<void> DeliveryZonesSheet::openOptions(QString zoneId) {
    QWidget *card = nullptr;
    for (QWidget *c : cards_)
        if (c->objectName() == QStringLiteral("deliveryZoneCard_") + zoneId) card = c;
    if (!card) co_return;
    const QList<QiroOverlayOption> options{
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش محدوده")},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف محدوده"), true},
    };
    const auto alive = alive_;
    const auto chosen = co_await QiroCardOptionsOverlay::show(card, options);
    if (!*alive || !chosen) co_return;
    // These values must match the ids in the options list above. Both calls look the zone up
    // again, so one that vanished while the menu was open is skipped.
    if (chosen->toString() == QLatin1String("edit"))
        co_await editZone(zoneId);
    else if (chosen->toString() == QLatin1String("delete"))
        co_await deleteZone(zoneId);
}

QCoro::Task<void> DeliveryZonesSheet::show(QWidget *context, VenuePageContext ctx, QString branchId,
                                           QString branchName) {
    // The builder holds copies of its inputs, so it doesn't depend on the lifetime of the caller's
    // arguments.
    auto builder = [ctx, branchId, branchName]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("محدوده‌های ارسال ") + branchName;
        params.subtitle = QStringLiteral("مناطق تحت پوشش، هزینه ارسال و حداقل سفارش این شعبه");
        params.body = new DeliveryZonesSheet(ctx, branchId);
        return new QiroBottomSheet(std::move(params));
    };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app
