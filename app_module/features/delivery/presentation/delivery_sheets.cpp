/*
 * Builds the bodies of two bottom sheets: one prices a delivery zone branch by branch, the other
 * adds, edits or deletes a courier. Each static show() wraps a body and its footer in a
 * QiroBottomSheet, wires the body's signals to it, and resolves to true once the body reports
 * success. Typed text lives in controllers owned by the body, so rebuild() can throw away and
 * recreate the visible widgets on a state change without losing it. Branches are loaded by a
 * coroutine started in the constructor, and a shared alive flag is checked after each wait before
 * a member is touched again. Writes go through DeliveryState, and a failed save leaves the sheet
 * open with its input.
 */
#include "features/delivery/presentation/delivery_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/delivery/presentation/delivery_card_parts.h"
#include "features/delivery/presentation/delivery_ui.h"
#include "features/delivery/state/delivery_state.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::delivery {

using common::json::Json;

namespace {

// The label belongs to the parent given here. Word wrap is on because these sheets show whole
// sentences in a narrow column.
ThemedLabel *sheetText(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

// Gives the starting text of the amount fields. Row::isDirty() compares against this text, and
// assignments() parses the field's text back with number_text::asDoubleOrNull.
QString amountText(double v) { return MoneyFormatter::formatPrice(v); }

// Pairs of stored key and shown label, in the order of the chips. The key is what goes out as
// vehicle_type, so a label can be reworded freely but a key cannot. The plate field in
// CourierFormSheet::rebuild() also tests for two of these keys by name.
const QList<QPair<QString, QString>> &vehicles() {
    static const QList<QPair<QString, QString>> v{{QStringLiteral("motorcycle"), QStringLiteral("موتورسیکلت")},
                                                  {QStringLiteral("car"), QStringLiteral("خودرو")},
                                                  {QStringLiteral("bicycle"), QStringLiteral("دوچرخه")},
                                                  {QStringLiteral("walking"), QStringLiteral("پیاده")}};
    return v;
}

// The colour of a work status: green, amber, or the neutral outline.
QColor courierStatusColour(const QString &status, const ThemeData &t) {
    // Any status other than these two, "offline" included, falls through to the outline colour.
    if (status == QLatin1String("available")) return t.status.success;
    if (status == QLatin1String("busy")) return t.status.warning;
    return t.colors.outline;
}

// Takes a function of the theme instead of a fixed colour and asks it on each paint, so a repaint
// after a theme change picks up the new colour without rebuilding the chip.
class CourierStatusDot : public QWidget {
public:
    CourierStatusDot(ColorRole tone, QWidget *parent) : QWidget(parent), tone_(std::move(tone)) {
        setFixedSize(10, 10);
    }
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tone_(AppTheme::of(this)));
        // Inset by one pixel on each side: the 10 by 10 widget holds an 8 by 8 circle, which
        // leaves room for the antialiased edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    ColorRole tone_;
};

// Status keys in the order of the chips. They are stored in status_ and sent unchanged, while the
// shown text comes from courierFormStatusLabel().
const QStringList &courierStatuses() {
    static const QStringList s{QStringLiteral("available"), QStringLiteral("busy"), QStringLiteral("offline")};
    return s;
}

} // namespace

// ---- pricing ----

bool ZoneBranchPricingSheet::Row::isDirty() const {
    // Compares with the values the row started from, so undoing a change makes the row clean
    // again: switching a branch on and then off is no change. Amounts are compared as trimmed text
    // and not as numbers, so surrounding spaces do not count.
    return active != initialActive || fee->text().trimmed() != initialFee.trimmed() ||
           min->text().trimmed() != initialMin.trimmed();
}

// Keeps references to the state and the vendor context, so both must outlive the sheet. The order
// matters: refreshFooter() uses save_, so the button is built first, and rebuild() puts up the
// placeholders before load() is started.
ZoneBranchPricingSheet::ZoneBranchPricingSheet(DeliveryState &state, VendorContextController &vendor,
                                               InteractionTracker *tracker, DeliveryZone zone, QWidget *parent)
    : QWidget(parent), state_(state), vendor_(vendor), tracker_(tracker), zone_(std::move(zone)) {
    setObjectName(QStringLiteral("zone_pricing_sheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    v->addWidget(body_);
    // Made without a parent, because the sheet frame takes it through Params::footer in show(). It
    // therefore does not sit inside body_.
    footer_ = new QWidget;
    auto *f = new QVBoxLayout(footer_);
    f->setContentsMargins(0, 0, 0, 0);
    save_ = new AppButton(QStringLiteral("ذخیره تعرفه شعب"), AppButtonType::primary, AppIcon::check, footer_);
    save_->setObjectName(QStringLiteral("pricing_save"));
    save_->setFullWidth(true);
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("zone pricing save")); });
    f->addWidget(save_);
    rebuild();
    refreshFooter();
    common::spawn(load(), QStringLiteral("zone pricing branches"));
}

// load() and save() hold their own copies of the shared flag, so they can still read it, and find
// it false, when the body is destroyed while they wait.
ZoneBranchPricingSheet::~ZoneBranchPricingSheet() {
    *alive_ = false;
    // The footer belongs to the sheet frame, which may outlive this body for a frame.
}

QCoro::Task<void> ZoneBranchPricingSheet::load() {
    // Copied before the first wait: after it, alive_ itself could be a member of a destroyed
    // object.
    const auto alive = alive_;
    QList<Branch> branches;
    try {
        branches = co_await loadAllBranches(state_.venues());
    } catch (const common::WaitAbandoned &) {
        // Caught ahead of the general handler so that an abandoned wait is passed on to whoever
        // runs the coroutine and is not taken for a failed load.
        throw;
    } catch (...) {
        // The placeholders stay and the save stays off; the sheet still closes.
        co_return;
    }
    if (!*alive) co_return;
    for (const Branch &b : branches) {
        Row row;
        row.branch = b;
        // Three cases: an active link, a link that is switched off, and no link at all. The last
        // two both start with the switch off, but a switched-off link still supplies its own fee
        // below.
        const auto link = zone_.assignmentFor(b.id);
        row.active = row.initialActive = link ? link->isActive : false;
        // The link's own fee, 0 (free delivery) included; else the zone's.
        if (link)
            row.initialFee = amountText(link->deliveryFee);
        else if (zone_.deliveryFee > 0)
            row.initialFee = amountText(zone_.deliveryFee);
        // The minimum falls back to the zone's even when a link exists but has none of its own.
        // The fee differs: any link decides it, and the zone's fee is used only without a link and
        // above 0. With no link and a zone fee of 0 the field starts empty, so the vendor must
        // type a fee once the branch is switched on.
        if (link && link->minOrderAmount)
            row.initialMin = amountText(*link->minOrderAmount);
        else if (zone_.minOrderAmount)
            row.initialMin = amountText(*zone_.minOrderAmount);
        // Owned by the sheet and not by the text field, so a typed amount survives each rebuild(),
        // and also a branch being switched off and on again.
        row.fee = new AppTextController(row.initialFee, this);
        row.min = new AppTextController(row.initialMin, this);
        // Typing refreshes only the footer. A rebuild here would replace the very field being
        // typed in.
        for (AppTextController *c : {row.fee, row.min})
            connect(c, &AppTextController::textChanged, this, [this] { refreshFooter(); });
        rows_ << row;
    }
    // Cleared only when all rows are in, and before the two calls below, since both read it:
    // rebuild() would otherwise draw the placeholders again and the save button would stay off.
    loading_ = false;
    rebuild();
    refreshFooter();
}

bool ZoneBranchPricingSheet::isFormDirty() const {
    // With no rows this is false, so while the branches load, or when there are none, the sheet
    // counts as unchanged.
    return std::any_of(rows_.begin(), rows_.end(), [](const Row &r) { return r.isDirty(); });
}

// Call after each change to the rows, loading_ or saving_. It sets the button and also emits
// dirtyChanged, which show() passes to the sheet as its unsaved-changes mark; the signal goes out
// even when the value is the same as before.
void ZoneBranchPricingSheet::refreshFooter() {
    save_->setLoading(saving_);
    save_->setEnabled(canManageZones(vendor_) && !loading_ && !saving_ && isFormDirty());
    emit dirtyChanged(isFormDirty());
}

// Null until the branches have loaded and for an unknown id. The controller stays owned by the
// sheet.
AppTextController *ZoneBranchPricingSheet::feeOf(const QString &branchId) const {
    for (const Row &r : rows_)
        if (r.branch.id == branchId) return r.fee;
    return nullptr;
}

AppTextController *ZoneBranchPricingSheet::minOf(const QString &branchId) const {
    for (const Row &r : rows_)
        if (r.branch.id == branchId) return r.min;
    return nullptr;
}

// Needs a full rebuild because the fee and minimum fields exist only for an active row. An unknown
// id changes no row.
void ZoneBranchPricingSheet::setRowActive(const QString &branchId, bool on) {
    for (Row &r : rows_)
        if (r.branch.id == branchId) r.active = on;
    rebuild();
    refreshFooter();
}

// Builds the branch list for syncZoneBranches() from the rows as they stand, reading the
// controllers and not the visible fields.
Json ZoneBranchPricingSheet::assignments() const {
    Json list = Json::array();
    for (const Row &r : rows_) {
        // A branch that is off is left out and not sent with is_active false. With three branches
        // and one on, the list has one entry; with all off it is empty, and save() still sends it.
        if (!r.active) continue;
        Json a = Json::object();
        a["branch_id"] = r.branch.id.toStdString();
        // The fee goes out when its text changed or the branch was off at the start. A link active
        // at 0 and left alone gets no delivery_fee key; the same link edited to 25,000 sends
        // 25000; a branch just switched on sends the prefilled amount even if nobody touched it.
        // Text that does not parse as a number adds no key.
        a["is_active"] = true;
        // An untouched fee is left to the cloud, which keeps the link's own
        // (a free link stays free) or gives a new link the zone's.
        if (r.fee->text().trimmed() != r.initialFee.trimmed() || !r.initialActive)
            if (const auto fee = number_text::asDoubleOrNull(r.fee->text())) a["delivery_fee"] = *fee;
        // Unlike the fee, the minimum is sent whenever it parses, touched or not. An empty field
        // adds no key.
        if (const auto min = number_text::asDoubleOrNull(r.min->text())) a["min_order_amount"] = *min;
        list.push_back(a);
    }
    return list;
}

// Draws one of three bodies under the info card: placeholders while loading, an empty view when
// there are no branches, or a card for each row. The cast relies on the constructor giving body_ a
// QVBoxLayout.
void ZoneBranchPricingSheet::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout, ClearedWidgets::detached);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    auto *info = new card_parts::DeliveryCard({}, body_);
    auto *il = new QHBoxLayout(info);
    il->setContentsMargins(AppSpacing::card());
    il->setSpacing(AppSpacing::m);
    il->addWidget(new AppIconView(AppIcon::infoOutline, 20, roles::primary, info), 0, Qt::AlignTop);
    il->addWidget(
        sheetText(
            QStringLiteral(
                "با فعال‌سازی هر شعبه، این محدوده در سفارش‌های تحویل با پیک آن شعبه فعال "
                "می‌شود و هزینه و حداقل سفارش اختصاصی آن اعمال می‌گردد."),
            12, 400, roles::onSurfaceVariant, info),
        1);
    layout->addWidget(info);
    if (loading_) {
        // Two branch rows to come.
        for (int i = 0; i < 2; ++i) {
            auto *block = new AppSkeleton(-1, 72, SkeletonShape::roundedRectangle, std::nullopt, 0.1 * i, body_);
            block->setObjectName(QStringLiteral("pricing_placeholder"));
            layout->addWidget(block);
        }
        return;
    }
    if (rows_.isEmpty()) {
        auto *empty = new EmptyStateView(
            QStringLiteral("شعبه‌ای یافت نشد"),
            QStringLiteral("هنوز شعبه‌ای برای این مجموعه ثبت نشده است."),
            AppIcon::storefront, {}, {}, body_);
        empty->setObjectName(QStringLiteral("pricing_empty"));
        layout->addWidget(empty);
        return;
    }
    for (const Row &r : rows_) {
        // Copied so that the switch's callback holds the id itself and not a reference into rows_.
        const QString id = r.branch.id;
        auto *card = new card_parts::DeliveryCard({}, body_);
        card->setObjectName(QStringLiteral("pricing_row_") + id);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::ml, AppSpacing::m, AppSpacing::ml, AppSpacing::md);
        cv->setSpacing(AppSpacing::sm);
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::m);
        const bool on = r.active;
        head->addWidget(newStoreTile(on, card), 0, Qt::AlignVCenter);
        auto *names = new QVBoxLayout;
        names->addWidget(sheetText(r.branch.name, 14, 700, roles::onSurface, card));
        names->addWidget(sheetText(on ? QStringLiteral("سرویس‌دهی فعال در این محدوده")
                                      : QStringLiteral("سرویس‌دهی غیرفعال در این محدوده"),
                                   12, 400,
                                   on ? ThemedLabel::ColorRole(&ThemeContextX::successText)
                                      : ThemedLabel::ColorRole([](const ThemeData &t) { return t.colors.outline; }),
                                   card));
        head->addLayout(names, 1);
        auto *toggle = new AppSwitch(on, card);
        toggle->setObjectName(QStringLiteral("pricing_switch_") + id);
        toggle->setOnChanged([this, id](bool value) { setRowActive(id, value); });
        head->addWidget(toggle, 0, Qt::AlignVCenter);
        cv->addLayout(head);
        // Only an active branch gets amount fields, and with them the validator. A branch that is
        // off with no fee therefore does not hold up save().
        if (on) {
            // A new field on the row's existing controller, which is how the text typed before a
            // rebuild reappears.
            auto *fee = new AppTextField(r.fee, card);
            fee->setObjectName(QStringLiteral("pricing_fee_") + id);
            fee->setLabel(QStringLiteral("هزینه ارسال (تومان)"));
            fee->setHint(QStringLiteral("مثال: ۲۵,۰۰۰"));
            fee->setKeyboardType(AppKeyboardType::number);
            fee->setFormatAsPersianNumber(true);
            fee->setPrefixIcon(AppIcon::deliveryScooter);
            fee->setValidator([](const QString &t) -> std::optional<QString> {
                if (t.trimmed().isEmpty()) return QStringLiteral("لطفاً هزینه ارسال را وارد کنید");
                return std::nullopt;
            });
            cv->addWidget(fee);
            auto *min = new AppTextField(r.min, card);
            min->setObjectName(QStringLiteral("pricing_min_") + id);
            min->setLabel(QStringLiteral("حداقل مبلغ سفارش (تومان - اختیاری)"));
            min->setHint(QStringLiteral("مثال: ۱۰۰,۰۰۰"));
            min->setKeyboardType(AppKeyboardType::number);
            min->setFormatAsPersianNumber(true);
            min->setPrefixIcon(AppIcon::shoppingBag);
            cv->addWidget(min);
        }
        layout->addWidget(card);
    }
}

// Runs validation, sends the list, then either marks the rows clean and reports saved() or shows
// the error and stays open.
QCoro::Task<void> ZoneBranchPricingSheet::save() {
    if (!AppTextField::validateAll(body_)) co_return;
    // The button is already off in these cases; the check is repeated because save() can be
    // started while the button's state lags behind. With saving_ set before the first wait, a
    // second run ends here.
    if (!canManageZones(vendor_) || loading_ || saving_) co_return;
    saving_ = true;
    refreshFooter();
    const auto alive = alive_;
    const Json list = assignments();
    const QString zoneId = zone_.id;
    // The tracker is optional. The action is recorded before the request, so it counts attempts,
    // failed ones included.
    if (tracker_)
        tracker_->trackAction(QStringLiteral("sync_branch_pricing"), zoneId, QStringLiteral("delivery_zone"),
                              Json{{"branches_count", list.size()}});
    std::exception_ptr failure;
    DeliveryState *state = &state_;
    try {
        co_await state->syncZoneBranches(zoneId, list);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Only kept here. Showing it needs this widget, which may be gone, so that waits until
        // after the alive check.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        // Clean now: the sheet closes without asking.
        for (Row &r : rows_) {
            r.initialActive = r.active;
            r.initialFee = r.fee->text();
            r.initialMin = r.min->text();
        }
        saving_ = false;
        // Has to come before saved(): it emits dirtyChanged(false), which removes the sheet's
        // unsaved mark, and saved() then closes it.
        refreshFooter();
        emit saved();
        co_return;
    }
    // The starting values are left as they were, so the rows are still dirty and the button comes
    // back on for another try.
    saving_ = false;
    refreshFooter();
    QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, userMessage(failure));
}

// Resolves to true only after a successful save.
QCoro::Task<bool> ZoneBranchPricingSheet::show(QWidget *context, DeliveryState &state, VendorContextController &vendor,
                                               InteractionTracker *tracker, DeliveryZone zone) {
    DeliveryState *s = &state;
    VendorContextController *v = &vendor;
    // Captures the zone by value and the state and vendor as plain pointers, because the builder
    // runs inside QiroBottomSheet::show() and not here.
    const std::function<QWidget *()> builder = [s, v, tracker, zone]() -> QWidget * {
        auto *body = new ZoneBranchPricingSheet(*s, *v, tracker, zone);
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("تعرفه شعب: ") + zone.name;
        params.subtitle = QStringLiteral("تنظیم هزینه ارسال و حداقل سفارش اختصاصی برای هر شعبه");
        params.body = body;
        params.footer = body->footer();
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        // The sheet is the connection's context, so Qt drops the connection when the sheet is
        // destroyed.
        connect(body, &ZoneBranchPricingSheet::dirtyChanged, sheet, [guard](bool dirty) {
            if (guard) guard->setHasUnsavedChanges(dirty);
        });
        connect(body, &ZoneBranchPricingSheet::saved, sheet, [guard] {
            if (guard) guard->closeWith(QVariant(true));
        });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // A sheet closed without a result, or with a false one, counts as not saved.
    co_return result && result->toBool();
}

// ---- courier form ----

CourierFormSheet::CourierFormSheet(DeliveryState &state, InteractionTracker *tracker, std::optional<Courier> courier,
                                   std::optional<QString> initialBranchId, QWidget *parent)
    : QWidget(parent), state_(state), tracker_(tracker), courier_(std::move(courier)) {
    setObjectName(QStringLiteral("courier_form"));
    first_ = new AppTextController({}, this);
    last_ = new AppTextController({}, this);
    phone_ = new AppTextController({}, this);
    plate_ = new AppTextController({}, this);
    notes_ = new AppTextController({}, this);
    if (courier_) {
        first_->setText(courier_->firstName.value_or(QString()));
        // A record without a separate last name shows its full name in this field, so the name is
        // not lost from view.
        last_->setText(courier_->lastName.value_or(courier_->name));
        phone_->setText(courier_->phoneNumber.value_or(QString()));
        plate_->setText(courier_->vehiclePlate.value_or(QString()));
        notes_->setText(courier_->notes.value_or(QString()));
        vehicle_ = courier_->vehicleType;
        status_ = courier_->status;
        active_ = courier_->isActive;
        for (const BranchAssignmentItem &b : courier_->assignedBranches)
            branches_ << b.id;
    } else if (initialBranchId && !initialBranchId->isEmpty()) {
        branches_ << *initialBranchId;
    }
    // Taken after the prefill, so a preselected branch does not count as a change. The values are
    // positional and must keep the order of the struct's members.
    start_ = {first_->text(), last_->text(), phone_->text(), plate_->text(), notes_->text(),
              vehicle_,       status_,       active_,        branches_};
    // Connected only after the prefill, because changed() uses save_, which is created further
    // down.
    for (AppTextController *c : {first_, last_, phone_, plate_, notes_})
        connect(c, &AppTextController::textChanged, this, [this] { changed(); });
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    v->addWidget(body_);
    footer_ = new QWidget;
    auto *f = new QVBoxLayout(footer_);
    f->setContentsMargins(0, 0, 0, 0);
    save_ = new AppButton(courier_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ثبت سفیر ارسال"),
                          AppButtonType::primary, AppIcon::check, footer_);
    save_->setObjectName(QStringLiteral("courier_save"));
    save_->setFullWidth(true);
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("courier save")); });
    f->addWidget(save_);
    rebuild();
    common::spawn(loadBranches(), QStringLiteral("courier branches"));
}

// Tells loadBranches(), save() and deleteCourier(), each holding a copy of the flag, that the form
// is gone.
CourierFormSheet::~CourierFormSheet() { *alive_ = false; }

// Ends with either the list or the error set and the other empty; both empty means still loading,
// and rebuild() picks its view from that. A failure does not block saving.
QCoro::Task<void> CourierFormSheet::loadBranches() {
    const auto alive = alive_;
    std::optional<QList<Branch>> list;
    std::optional<QString> error;
    try {
        list = co_await loadAllBranches(state_.venues());
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    if (!*alive) co_return;
    branchList_ = list;
    branchError_ = error;
    rebuild();
}

bool CourierFormSheet::isFormDirty() const {
    // Branches are compared as sets because unticking and reticking reorders them: a, b becomes b,
    // a, which is still no change. Texts are compared as typed, so here an added space does count.
    const auto asSet = [](const QStringList &l) { return QSet<QString>(l.begin(), l.end()); };
    return first_->text() != start_.first || last_->text() != start_.last || phone_->text() != start_.phone ||
           plate_->text() != start_.plate || notes_->text() != start_.notes || vehicle_ != start_.vehicle ||
           status_ != start_.status || active_ != start_.active || asSet(branches_) != asSet(start_.branches);
}

// Unlike the pricing sheet's footer, this does not tie the save button to the dirty state; it only
// shows progress and passes the unsaved mark on.
void CourierFormSheet::changed() {
    save_->setLoading(saving_);
    emit dirtyChanged(isFormDirty());
}

// This and the setters below all store the value, then rebuild() to redraw the chips and fields,
// then call changed() to report it. The typed texts stay in their controllers throughout.
void CourierFormSheet::setVehicle(const QString &vehicle) {
    vehicle_ = vehicle;
    rebuild();
    changed();
}

void CourierFormSheet::setStatus(const QString &status) {
    status_ = status;
    rebuild();
    changed();
}

void CourierFormSheet::setActive(bool on) {
    active_ = on;
    rebuild();
    changed();
}

void CourierFormSheet::setBranchSelected(const QString &branchId, bool on) {
    // Keeps each id at most once, so branch_ids is not sent with a branch repeated by this call.
    if (on && !branches_.contains(branchId)) branches_ << branchId;
    if (!on) branches_.removeAll(branchId);
    rebuild();
    changed();
}

Json CourierFormSheet::body() const {
    Json b = Json::object();
    b["first_name"] = first_->text().trimmed().toStdString();
    b["last_name"] = last_->text().trimmed().toStdString();
    b["phone_number"] = phone_->text().trimmed().toStdString();
    b["vehicle_type"] = vehicle_.toStdString();
    // A plate typed while its field showed still goes with another vehicle.
    if (!plate_->text().trimmed().isEmpty()) b["vehicle_plate"] = plate_->text().trimmed().toStdString();
    b["status"] = status_.toStdString();
    b["is_active"] = active_;
    if (!notes_->text().trimmed().isEmpty()) b["notes"] = notes_->text().trimmed().toStdString();
    Json ids = Json::array();
    // Taken from branches_ and not from the checkboxes, so saving while the branch list is
    // loading, or after it failed, still sends the branches the courier already has.
    for (const QString &id : branches_)
        ids.push_back(id.toStdString());
    b["branch_ids"] = ids;
    return b;
}

void CourierFormSheet::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout, ClearedWidgets::detached);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    const bool adding = !courier_;
    // Makes a validator from a message. It insists on a value only when adding; an existing
    // courier without a phone number, for example, can still be saved. The inner lambda captures
    // by value because the fields keep it after rebuild() returns.
    const auto required = [adding](const QString &message) {
        return [adding, message](const QString &t) -> std::optional<QString> {
            if (adding && t.trimmed().isEmpty()) return message;
            return std::nullopt;
        };
    };
    auto *names = new QHBoxLayout;
    names->setSpacing(AppSpacing::m);
    auto *first = new AppTextField(first_, body_);
    first->setObjectName(QStringLiteral("courier_first_name"));
    first->setLabel(QStringLiteral("نام"));
    first->setHint(QStringLiteral("مثال: علی"));
    first->setValidator(required(QStringLiteral("نام الزامی است")));
    auto *last = new AppTextField(last_, body_);
    last->setObjectName(QStringLiteral("courier_last_name"));
    last->setLabel(QStringLiteral("نام خانوادگی"));
    last->setHint(QStringLiteral("مثال: رضایی"));
    last->setValidator(required(QStringLiteral("نام خانوادگی الزامی است")));
    names->addWidget(first, 1);
    names->addWidget(last, 1);
    layout->addLayout(names);
    auto *phone = new AppTextField(phone_, body_);
    phone->setObjectName(QStringLiteral("courier_phone"));
    phone->setLabel(QStringLiteral("شماره تلفن همراه"));
    phone->setHint(QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
    phone->setKeyboardType(AppKeyboardType::phone);
    phone->setTextDirection(Qt::LeftToRight);
    phone->setValidator(required(QStringLiteral("شماره تلفن الزامی است")));
    layout->addWidget(phone);

    layout->addWidget(sheetText(QStringLiteral("وسیله نقلیه"), 14, 700, roles::onSurface, body_));
    auto *vehicleRow = new ChipRow(QStringLiteral("courier_vehicles"), 0, body_);
    for (const auto &[key, label] : vehicles()) {
        auto *chip = new AppSelectableChip(label, vehicle_ == key, vehicleRow->content());
        chip->setObjectName(QStringLiteral("courier_vehicle_") + key);
        chip->setIcon(vehicleIcon(key));
        // A plain copy for the lambda, since key is a structured binding and not every compiler
        // lets a lambda capture one.
        const QString k = key;
        chip->setOnSelected([this, k](bool) { setVehicle(k); });
        vehicleRow->addChip(chip);
    }
    layout->addWidget(vehicleRow);
    // A bicycle or a courier on foot gets no plate field, but the text stays in plate_ and shows
    // again when the vehicle is switched back.
    if (vehicle_ == QLatin1String("motorcycle") || vehicle_ == QLatin1String("car")) {
        auto *plate = new AppTextField(plate_, body_);
        plate->setObjectName(QStringLiteral("courier_plate"));
        plate->setLabel(QStringLiteral("پلاک وسیله نقلیه (اختیاری)"));
        plate->setHint(QStringLiteral("مثال: ایران ۱۱ - ۱۲۳ ج ۴۵"));
        layout->addWidget(plate);
    }

    layout->addWidget(sheetText(QStringLiteral("وضعیت فعالیت سفیر"), 14, 700, roles::onSurface, body_));
    auto *statusRow = new ChipRow(QStringLiteral("courier_statuses"), 0, body_);
    for (const QString &key : courierStatuses()) {
        auto *chip = new AppSelectableChip(courierFormStatusLabel(key), status_ == key, statusRow->content());
        chip->setObjectName(QStringLiteral("courier_status_") + key);
        // A dot in the status's colour; the chosen one is tinted with it.
        const auto tone = [key](const ThemeData &t) { return courierStatusColour(key, t); };
        chip->setLeading(new CourierStatusDot(tone, chip));
        chip->setTone([tone](const ThemeData &t) { return ChipTone::tinted(tone(t), t); });
        chip->setOnSelected([this, key](bool) { setStatus(key); });
        statusRow->addChip(chip);
    }
    layout->addWidget(statusRow);

    layout->addWidget(sheetText(QStringLiteral("شعب تحت پوشش سفیر"), 14, 700, roles::onSurface, body_));
    layout->addWidget(sheetText(
        QStringLiteral(
            "سفارش‌های این شعب جهت تحویل و ارسال به این سفیر اختصاص داده می‌شود."),
        12, 400, roles::onSurfaceVariant, body_));
    // The error has to be tested first: after a failed load branchList_ is empty too, and the next
    // test would show the loading view for good.
    if (branchError_) {
        auto *err = sheetText(QStringLiteral("خطا در بارگذاری شعب: ") + *branchError_, 12, 400, roles::error, body_);
        err->setObjectName(QStringLiteral("courier_branches_error"));
        layout->addWidget(err);
    } else if (!branchList_) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
    } else if (branchList_->isEmpty()) {
        layout->addWidget(sheetText(QStringLiteral("هیچ شعبه‌ای تعریف نشده است."), 12, 400,
                                    roles::onSurfaceVariant, body_));
    } else {
        for (const Branch &b : *branchList_) {
            auto *box = new QCheckBox(b.name, body_);
            box->setObjectName(QStringLiteral("courier_branch_") + b.id);
            // Set before the connection below, so the initial tick does not count as the user's
            // and queue another rebuild.
            box->setChecked(branches_.contains(b.id));
            // Copied because the handler runs later, when b no longer refers to anything.
            const QString id = b.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                // Later: the box that sent this goes with the rebuild.
                QMetaObject::invokeMethod(
                    this, [this, id, on] { setBranchSelected(id, on); }, Qt::QueuedConnection);
            });
            layout->addWidget(box);
        }
    }
    auto *notes = new AppTextField(notes_, body_);
    notes->setObjectName(QStringLiteral("courier_notes"));
    notes->setLabel(QStringLiteral("یادداشت (اختیاری)"));
    notes->setHint(QStringLiteral("توضیحات تکمیلی درباره سفیر یا شیفت کاری..."));
    notes->setMaxLines(2);
    notes->setMinLines(2);
    layout->addWidget(notes);
    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(sheetText(QStringLiteral("فعال بودن حساب سفیر"), 14, 600, roles::onSurface, body_), 1);
    auto *active = new AppSwitch(active_, body_);
    active->setObjectName(QStringLiteral("courier_active"));
    active->setOnChanged([this](bool on) { setActive(on); });
    activeRow->addWidget(active);
    layout->addLayout(activeRow);
    if (courier_) {
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف سفیر"), QStringLiteral("حذف دسترسی و پروفایل این سفیر از سیستم."),
            QStringLiteral("حذف سفیر ارسال"),
            [this] { common::spawn(deleteCourier(), QStringLiteral("courier delete")); }, saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("courier_danger"));
        layout->addWidget(danger);
    }
}

// Updates or creates depending on whether the form was opened with a courier. On success it
// reports finished(); on failure the form stays open with its text.
QCoro::Task<void> CourierFormSheet::save() {
    if (!AppTextField::validateAll(body_) || saving_) co_return;
    saving_ = true;
    save_->setLoading(true);
    const auto alive = alive_;
    const Json data = body();
    std::exception_ptr failure;
    DeliveryState *state = &state_;
    try {
        if (courier_) {
            const QString id = courier_->id;
            if (tracker_) tracker_->trackAction(QStringLiteral("update"), id, QStringLiteral("courier"));
            co_await state->updateCourier(id, data);
        } else {
            if (tracker_)
                tracker_->trackAction(QStringLiteral("create"), QStringLiteral("new"), QStringLiteral("courier"),
                                      Json{{"vehicle_type", vehicle_.toStdString()}});
            co_await state->createCourier(data);
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // Reset only after the alive check, as both lines touch the form and its button.
    saving_ = false;
    save_->setLoading(false);
    if (!failure) {
        // The sheet goes now: the message belongs to the window.
        QiroToast::showMinimal(
            courier_ ? QStringLiteral("اطلاعات سفیر ذخیره شد.") : QStringLiteral("سفیر جدید ثبت شد."), window());
        emit finished();
        co_return;
    }
    QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, userMessage(failure));
}

// Asks first, then hands the removal to DeliveryState, which offers the undo. It does not wait for
// a result, so the sheet closes at once.
QCoro::Task<void> CourierFormSheet::deleteCourier() {
    if (!courier_) co_return;
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف سفیر");
    const QString message = QStringLiteral("آیا از حذف \"") + courier_->name + QStringLiteral("\" اطمینان دارید؟");
    const QString title = QStringLiteral("حذف سفیر ارسال");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
    // The flag is tested first, because the form may have been closed while the question was open.
    // Declining leaves the form as it was.
    if (!*alive || !ok) co_return;
    // The undo notice belongs to the page under the sheet, which stays.
    state_.deleteCourierWithUndo(window(), courier_->name, courier_->id);
    // Last, since it closes the sheet, while the call above still needs window() and courier_.
    emit finished();
}

// Resolves to true after a save and after a delete alike, so the caller learns that something
// changed but not which. The constructor takes the courier and the branch id in the opposite
// order.
QCoro::Task<bool> CourierFormSheet::show(QWidget *context, DeliveryState &state, InteractionTracker *tracker,
                                         std::optional<QString> initialBranchId, std::optional<Courier> courier) {
    DeliveryState *s = &state;
    const std::function<QWidget *()> builder = [s, tracker, initialBranchId, courier]() -> QWidget * {
        auto *body = new CourierFormSheet(*s, tracker, courier, initialBranchId);
        QiroBottomSheet::Params params;
        params.title = courier ? QStringLiteral("ویرایش سفیر ارسال") : QStringLiteral("افزودن سفیر ارسال جدید");
        params.subtitle = courier ? QStringLiteral("ویرایش اطلاعات و شعب تحت پوشش سفیر")
                                  : QStringLiteral("ثبت مشخصات و اختصاص شعب به سفیر ارسال");
        params.body = body;
        params.footer = body->footer();
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        connect(body, &CourierFormSheet::dirtyChanged, sheet, [guard](bool dirty) {
            if (guard) guard->setHasUnsavedChanges(dirty);
        });
        connect(body, &CourierFormSheet::finished, sheet, [guard] {
            if (guard) {
                // Needed because the form does not reset its starting values: after a save, or a
                // delete with edits pending, it is still dirty and the sheet would still carry the
                // unsaved mark.
                guard->setHasUnsavedChanges(false);
                guard->closeWith(QVariant(true));
            }
        });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

} // namespace qiro::app::delivery
