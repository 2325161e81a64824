/*
 * Builds the form for adding or editing a delivery zone, shows it in a bottom sheet and sends the
 * result through the venue's zone mutations. Text controllers, the active switch and the polygon
 * hold the edited state. A snapshot taken at construction decides whether the form counts as
 * changed, which in turn drives the save button and the sheet's unsaved-changes flag. A changed
 * polygon rebuilds the body, because the map area is either a panel inviting a drawing or a
 * preview of the drawn zone. Deleting, picking on the map and saving are coroutines that check a
 * shared alive flag after each wait before touching the form again.
 */
#include "features/venues/presentation/delivery_zone_points.h"
#include "features/venues/presentation/delivery_zone_sheets.h"

#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/location/device_location_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_search_box.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tile_map_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using common::json::Json;

namespace {

// Turns the corners into plain pairs so that two polygons can be compared with ==. The comparison
// is exact and ordered: the same corners listed from a different starting corner count as a
// change.
QList<QPair<double, double>> pairs(const QList<DeliveryZonePoint> &points) {
    QList<QPair<double, double>> out;
    for (const auto &p : points)
        out << QPair<double, double>{p.lat, p.lng};
    return out;
}

// The zone's area on the form's small preview map.
void drawZone(TileMapView *map, const QList<DeliveryZonePoint> &points, const ThemeData &t) {
    QList<TileMapView::Polygon> polygons;
    // Two corners enclose no area, so below three the list stays empty, and passing it on leaves
    // the map without a filled shape while the dots are still drawn.
    if (points.size() >= 3) {
        // The fill is a copy, so lowering its alpha to 0.25 leaves the outline at the theme's full
        // primary colour.
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.25);
        polygons << TileMapView::Polygon{geo(points), fill, t.colors.primary, 2.5};
    }
    map->setPolygons(polygons);
    // Each corner a numbered dot, in the order the zone's corners were drawn.
    QList<TileMapView::Marker> markers;
    // The index starts at 0 and the label at 1, so a zone of four corners shows the dots 1 to 4 in
    // Persian digits.
    for (qsizetype i = 0; i < points.size(); ++i)
        markers << TileMapView::Marker{GeoPoint{points[i].lat, points[i].lng}, t.colors.primary,
                                       common::toPersianDigits(int(i + 1))};
    map->setMarkers(markers);
}

// Empties a layout and its nested rows; the widgets go out of sight at once.

// The preview's corner badge: a tick and the number of corners drawn.
class PointCountBadge : public QWidget {
public:
    PointCountBadge(qsizetype count, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("zonePointCountBadge"));
        // The badge lies above the tap layer, so it must let the mouse through; otherwise a tap on
        // this corner of the preview would not open the map editor.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        h->setSpacing(AppSpacing::xs);
        const auto onPrimary = [](const ThemeData &t) { return t.colors.onPrimary; };
        auto *tick = new AppIconView(AppIcon::checkCircleOutline, 14, onPrimary, this);
        tick->setObjectName(QStringLiteral("zonePointCountIcon"));
        h->addWidget(tick);
        // The count reads in ASCII digits on this badge.
        auto *text = new ThemedLabel(QString::number(count) + QStringLiteral(" نقطه ثبت شده"),
                                     AppTypography::font(11, 700), onPrimary, this);
        text->setObjectName(QStringLiteral("zonePointCount"));
        h->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::of(this).colors.primary);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Catches a tap over the preview map, which itself takes no gestures.
class TapLayer : public QWidget {
public:
    TapLayer(std::function<void()> onTap, QWidget *parent, int frameRadius = 0)
        : QWidget(parent), onTap_(std::move(onTap)), radius_(frameRadius) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap_) onTap_();
    }
    // The preview's rounded frame: the map's corners under it take the page's colour.
    void paintEvent(QPaintEvent *) override {
        // A radius of 0, the default, makes the layer a pure tap catcher that paints nothing.
        if (radius_ <= 0) return;
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Subtracting the rounded shape from the full rectangle leaves the area outside the frame,
        // mainly the four corners. Painting that over the map makes its square corners look
        // rounded without clipping the map itself.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        // The inset of 0.75 is half the pen width of 1.5, so the outline falls wholly inside the
        // widget and is not cut off at its edges.
        inside.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius_, radius_);
        p.fillPath(outside.subtracted(inside), t.colors.surface);
        p.setPen(QPen(withOpacity(t.colors.primary, 0.4), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inside);
    }

private:
    std::function<void()> onTap_;
    int radius_;
};

// The empty map area: a rounded panel that opens the full-screen map editor.
class ZoneDrawPanel : public QAbstractButton {
public:
    ZoneDrawPanel(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // The height is fixed to what sizeHint() reports, while the width may grow with the sheet;
        // the 320 there is a preferred width, not a limit.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::md);
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppIconView(
            AppIcon::map, 28, [](const ThemeData &t) { return t.colors.primary; }, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *title = new ThemedLabel(
            QStringLiteral("رسم محدوده روی نقشه تمام‌صفحه"), AppTypography::font(14, 700),
            [](const ThemeData &t) { return t.colors.onSurface; }, this);
        auto *hint = new ThemedLabel(
            QStringLiteral("برای رسم چندضلعی محدوده ارسال روی نقشه ضربه بزنید"), AppTypography::font(12),
            [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
        hint->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        row->addWidget(new AppIconView(
            AppIcon::chevronEnd, 20, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this));
        // The icons and labels cover much of the button. Making them transparent to the mouse lets
        // the button itself get the press, so this loop must come after the last child has been
        // added.
        for (auto *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap) onTap();
        });
    }
    QSize sizeHint() const override { return {320, layout()->sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset keeps the 1 px border inside the widget and on whole pixels.
        // Hovering strengthens the border from 0.35 to 0.6 opacity, and pressing doubles the tint
        // from 0.06 to 0.12.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(t.colors.primary, underMouse() ? 0.6 : 0.35), 1));
        p.setBrush(withOpacity(t.colors.primary, isDown() ? 0.12 : 0.06));
        p.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

// A zone given means editing and none means creating; a branch id given means the zone is that
// branch's, and none means it belongs to the vendor. These two choices are fixed here and select
// the mutation that save() and deleteZone() call.
DeliveryZoneFormSheet::DeliveryZoneFormSheet(VenuePageContext ctx, std::optional<QString> branchId,
                                             std::optional<DeliveryZone> zone, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), branchId_(std::move(branchId)), zone_(std::move(zone)) {
    setObjectName(QStringLiteral("deliveryZoneForm"));
    name_ = new AppTextController({}, this);
    fee_ = new AppTextController({}, this);
    minOrder_ = new AppTextController({}, this);
    if (zone_) {
        name_->setText(zone_->name);
        if (zone_->deliveryFee > 0) fee_->setText(MoneyFormatter::formatPrice(zone_->deliveryFee));
        if (zone_->minOrderAmount) minOrder_->setText(MoneyFormatter::formatPrice(*zone_->minOrderAmount));
        active_ = zone_->isActive;
        polygon_ = zone_->polygon;
    }
    // Taken after the fields are filled, so an untouched form compares equal to it. It holds the
    // formatted text as shown, not the zone's raw numbers.
    initial_ = {name_->text(), fee_->text(), minOrder_->text(), active_, pairs(polygon_)};
    // Connected after the prefill because refreshFooter() uses the save button, which is created
    // further down; a text change signalled earlier would reach a null pointer.
    for (auto *c : {name_, fee_, minOrder_})
        connect(c, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    // rebuild() casts this layout to QVBoxLayout without a check, so the body must keep one of
    // that type.
    new QVBoxLayout(body_);
    v->addWidget(body_);
    // Created without a parent because show() hands it to the sheet as its footer, apart from the
    // scrolling content. The save button is a child of it, not of the form.
    footer_ = new QWidget;
    auto *f = new QVBoxLayout(footer_);
    f->setContentsMargins(0, 0, 0, 0);
    saveButton_ = new AppButton(zone_ ? QStringLiteral("بروزرسانی محدوده") : QStringLiteral("ثبت محدوده ارسال"),
                                AppButtonType::primary, AppIcon::none, footer_);
    saveButton_->setObjectName(QStringLiteral("deliveryZoneSave"));
    saveButton_->setFullWidth(true);
    connect(saveButton_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save zone")); });
    f->addWidget(saveButton_);
    rebuild();
    refreshFooter();
}

DeliveryZoneFormSheet::~DeliveryZoneFormSheet() {
    *alive_ = false; // the footer belongs to the sheet frame
}

bool DeliveryZoneFormSheet::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("venues")); }

// Compares current values with the snapshot instead of recording edits, so typing a letter and
// deleting it again makes the form unchanged once more.
bool DeliveryZoneFormSheet::isFormDirty() const {
    return name_->text() != initial_.name || fee_->text() != initial_.fee || minOrder_->text() != initial_.minOrder ||
           active_ != initial_.active || pairs(polygon_) != initial_.polygon;
}

void DeliveryZoneFormSheet::refreshFooter() {
    saveButton_->setLoading(saving_);
    // All three must hold: the right to manage venues, no save under way and a real change. A
    // freshly opened form therefore starts with the button disabled.
    saveButton_->setEnabled(canManage() && !saving_ && isFormDirty());
    // Closing a changed form asks first.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(w)) {
            // The nearest enclosing sheet is told. During construction from show() the form has no
            // parent yet, so the search finds nothing and the flag is first set by a later edit.
            sheet->setHasUnsavedChanges(isFormDirty());
            break;
        }
}

// The body is rebuilt because the polygon decides between the draw panel and the preview, and
// whether the clear button exists. Typed text survives, since the controllers belong to the form
// and the new fields attach to them.
void DeliveryZoneFormSheet::setPolygon(QList<DeliveryZonePoint> points) {
    polygon_ = std::move(points);
    rebuild();
    refreshFooter();
}

// No rebuild is needed here: the switch that called this already shows its new position, and a
// later rebuild starts the new switch from active_.
void DeliveryZoneFormSheet::setActive(bool on) {
    active_ = on;
    refreshFooter();
}

// The plain mean of the corners, used to centre the preview. For (35.70, 51.30), (35.70, 51.40)
// and (35.76, 51.35) it gives 107.16 / 3 = 35.72 and 154.05 / 3 = 51.35. Corners crowded on one
// side pull it that way, as area plays no part. An empty list gets a fixed point, which also
// avoids dividing by zero.
DeliveryZonePoint DeliveryZoneFormSheet::centroid(const QList<DeliveryZonePoint> &points) {
    if (points.isEmpty()) return {35.6892, 51.389};
    double lat = 0, lng = 0;
    for (const auto &p : points) {
        lat += p.lat;
        lng += p.lng;
    }
    return {lat / points.size(), lng / points.size()};
}

// Recreates the whole body from the controllers, active_ and polygon_. Pointers to widgets inside
// the body must not be kept across a call, which is why the form stores controllers and not
// fields.
void DeliveryZoneFormSheet::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    auto *name = new AppTextField(name_, body_);
    name->setObjectName(QStringLiteral("zoneNameField"));
    name->setLabel(QStringLiteral("نام محدوده ارسال"));
    name->setHint(QStringLiteral("مثال: محدوده ۱ (مرکزی)"));
    name->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("نام الزامی است");
        return std::nullopt;
    });
    layout->addWidget(name);
    auto *fee = new AppTextField(fee_, body_);
    fee->setObjectName(QStringLiteral("zoneFeeField"));
    fee->setLabel(QStringLiteral("هزینه ارسال (تومان)"));
    fee->setHint(QStringLiteral("مثال: ۳۵۰۰۰"));
    fee->setKeyboardType(AppKeyboardType::number);
    fee->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("هزینه ارسال الزامی است");
        if (!number_text::asDoubleOrNull(t)) return QStringLiteral("یک عدد معتبر وارد کنید");
        return std::nullopt;
    });
    layout->addWidget(fee);
    // Optional, hence no validator: an empty field passes validateAll() and body() then leaves the
    // amount out of the request.
    auto *minOrder = new AppTextField(minOrder_, body_);
    minOrder->setLabel(QStringLiteral("حداقل مبلغ سفارش (تومان - اختیاری)"));
    minOrder->setHint(QStringLiteral("مثال: ۱۵۰۰۰۰"));
    minOrder->setKeyboardType(AppKeyboardType::number);
    layout->addWidget(minOrder);
    auto *active = new AppSwitchListTile(QStringLiteral("محدوده فعال است"), active_, body_);
    active->setObjectName(QStringLiteral("zoneActiveSwitch"));
    active->setOnChanged([this](bool on) { setActive(on); });
    layout->addWidget(active);
    layout->addSpacing(8);
    auto *header = new QHBoxLayout;
    auto *areaTitle = new ThemedLabel(
        QStringLiteral("محدوده جغرافیایی روی نقشه"), AppTypography::font(14, 700),
        [](const ThemeData &t) { return t.colors.onSurface; }, body_);
    areaTitle->setElide(true);
    header->addWidget(areaTitle, 1);
    if (!polygon_.isEmpty()) {
        auto *clearAll =
            new AppButton(QStringLiteral("پاک‌سازی"), AppButtonType::dangerText, AppIcon::close, body_);
        clearAll->setObjectName(QStringLiteral("zoneClearPolygon"));
        // Clearing rebuilds the body and so removes this very button. Waiting for the next turn of
        // the event loop lets the click finish before its sender goes away; with the form as
        // context, the call is dropped if the form is destroyed first.
        connect(clearAll, &AppButton::clicked, this,
                [this] { QTimer::singleShot(0, this, [this] { setPolygon({}); }); });
        header->addWidget(clearAll);
    }
    layout->addLayout(header);
    auto *hint = new ThemedLabel(
        QStringLiteral(
            "برای تعیین و رسم محدوده ارسال به صورت تمام‌صفحه روی نقشه، روی بخش زیر ضربه بزنید."),
        AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, body_);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // Shared by the empty panel and the preview's tap layer, so drawing a first zone and changing
    // an existing one take the same path.
    const auto open = [this] { common::spawn(openMapPicker(), QStringLiteral("zone map")); };
    if (polygon_.isEmpty()) {
        auto *panel = new ZoneDrawPanel(open, body_);
        panel->setObjectName(QStringLiteral("zoneDrawButton"));
        layout->addWidget(panel);
    } else {
        auto *box = new QWidget(body_);
        box->setObjectName(QStringLiteral("zonePreview"));
        box->setFixedHeight(180);
        // Map, count badge and tap layer share the one cell.
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *map = new TileMapView(ctx_.tiles.urlTemplates, box);
        map->setObjectName(QStringLiteral("zonePreviewMap"));
        // The preview is a still picture: gestures are off and the tap layer above it turns a tap
        // into opening the full-screen editor.
        map->setInteractive(false);
        const auto c = centroid(polygon_);
        map->setCenter(GeoPoint{c.lat, c.lng});
        map->setZoom(13.5);
        drawZone(map, polygon_, AppTheme::of(this));
        grid->addWidget(map, 0, 0);
        auto *badge = new PointCountBadge(polygon_.size(), box);
        // AlignAbsolute keeps the badge at the physical right; without it Qt would mirror
        // AlignRight to the left in a right-to-left layout.
        grid->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
        auto *tap = new TapLayer(open, box, 12);
        grid->addWidget(tap, 0, 0);
        // The stacking order matters: the tap layer goes above the map to receive taps and paint
        // the rounded corners, then the badge goes above that so the frame does not paint over it.
        tap->raise();
        badge->raise();
        layout->addWidget(box);
    }
    // A zone that is still being created has nothing to delete, and deleteZone() repeats both
    // conditions before acting.
    if (zone_ && canManage()) {
        layout->addSpacing(16);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف محدوده ارسال"),
            QStringLiteral("با حذف این محدوده ارسال، تعرفه و محدوده مشخص شده از این شعبه حذف خواهد شد."),
            QStringLiteral("حذف محدوده ارسال"), [this] { common::spawn(deleteZone(), QStringLiteral("delete zone")); },
            saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("deliveryZoneDanger"));
        layout->addWidget(danger);
    }
}

QCoro::Task<void> DeliveryZoneFormSheet::deleteZone() {
    if (!zone_ || !canManage()) co_return;
    // The coroutine keeps its own copy of the shared flag. The form may be destroyed while the
    // question is open, and reading alive_ through a dead form would itself be invalid.
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف محدوده ارسال");
    const QString message =
        QStringLiteral("آیا از حذف محدوده ارسال \"%1\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.").arg(zone_->name);
    const QString title = QStringLiteral("حذف محدوده");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
    // The flag is tested before any member is used; a declined question ends here too, with
    // nothing changed.
    if (!*alive || !ok) co_return;
    // The undo notice belongs to the page under the sheet, which stays.
    QWidget *host = window();
    if (branchId_)
        ctx_.venues.deliveryZoneMutations().deleteDeliveryZoneWithUndo(host, *branchId_, zone_->id, zone_->name);
    else
        ctx_.venues.deliveryZoneMutations().deleteVendorDeliveryZoneWithUndo(host, zone_->id, zone_->name);
    // Sent as soon as the deletion with undo has been handed over, so the sheet closes while the
    // undo notice lives on in the window.
    emit deleted();
}

QCoro::Task<void> DeliveryZoneFormSheet::openMapPicker() {
    const auto alive = alive_;
    std::optional<QString> zoneId;
    // Prefers the zone's deliveryZoneId and falls back to its id when that is absent; a new zone
    // passes no id at all. Updating and deleting use id instead.
    if (zone_) zoneId = zone_->deliveryZoneId ? zone_->deliveryZoneId : std::optional(zone_->id);
    DeviceLocationService *location = ctx_.deviceLocation;
    DeliveryZoneApi *api = &ctx_.venues.deliveryZoneApi();
    // Captures the API pointer and not the form, so the picker can call it without depending on
    // the form's lifetime. The bounds go through in the order south, west, north, east.
    const DeliveryZoneMapPickerSheet::NearbyZonesFetch nearby = [api](double south, double west, double north,
                                                                      double east) {
        return api->getVendorDeliveryZonesIn(south, west, north, east);
    };
    common::Clock *clock = &ctx_.clock;
    const auto chosen = co_await DeliveryZoneMapPickerSheet::show(this, ctx_.tiles, zoneId, polygon_, location, nearby,
                                                                  clock, ctx_.geocoder);
    // Leaving the picker without a choice returns nothing and keeps the current polygon, which
    // differs from returning an empty list.
    if (!*alive || !chosen) co_return;
    setPolygon(*chosen);
}

// Builds the request from the form's current state; save() calls it after validation and the
// corner check.
Json DeliveryZoneFormSheet::body() const {
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    // For a branch the fee is sent every time, with 0 standing in for text that does not parse.
    // For a vendor's zone it is sent when the field has text.
    if (branchId_ || !fee_->text().isEmpty()) b["delivery_fee"] = number_text::asDoubleOrNull(fee_->text()).value_or(0);
    // The key is present only when the text parses as a number, so an empty field is not sent as
    // 0.
    if (const auto min = number_text::asDoubleOrNull(minOrder_->text())) b["min_order_amount"] = *min;
    b["is_active"] = active_;
    // save() turns away one or two corners, so in practice this separates a drawn zone from none;
    // with none the polygon key is absent.
    if (polygon_.size() >= 3) {
        Json points = Json::array();
        for (const auto &p : polygon_)
            points.push_back(Json{{"lat", p.lat}, {"lng", p.lng}});
        b["polygon"] = points;
    }
    return b;
}

// Checks first, then locks the footer, sends and reports. Each early return comes before saving_
// is set, so a rejected form stays editable and its button usable.
QCoro::Task<void> DeliveryZoneFormSheet::save() {
    if (!AppTextField::validateAll(body_)) co_return;
    // No corners at all is accepted, since the area may be left undrawn. One or two are a drawing
    // begun but not closed into an area.
    if (polygon_.size() == 1 || polygon_.size() == 2) {
        QiroToast::showError(QStringLiteral("خطای محدوده نقشه"), this,
                             QStringLiteral("محدوده روی نقشه باید حداقل ۳ نقطه داشته باشد."));
        co_return;
    }
    saving_ = true;
    refreshFooter();
    const auto alive = alive_;
    // Built before the first wait and kept in the coroutine, so the request does not read the
    // form's fields while it runs.
    const Json data = body();
    std::exception_ptr failure;
    DeliveryZoneMutations &mutations = ctx_.venues.deliveryZoneMutations();
    try {
        if (branchId_) {
            // Copied into the coroutine so the id outlives the form, should the sheet be closed
            // while the request is running; the zone ids below are copied for the same reason.
            const QString branch = *branchId_;
            if (zone_) {
                const QString id = zone_->id;
                co_await mutations.updateDeliveryZone(branch, id, data);
            } else {
                co_await mutations.createDeliveryZone(branch, data);
            }
        } else {
            if (zone_) {
                const QString id = zone_->id;
                co_await mutations.updateVendorDeliveryZone(id, data);
            } else {
                co_await mutations.createVendorDeliveryZone(data);
            }
        }
    } catch (...) {
        // The error is stored and not shown here, so that success and failure both pass the alive
        // check before a member or the toast touches the form.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // saving_ stays true on success, which keeps the button locked while the sheet closes and
    // prevents a second submission.
    if (!failure) {
        emit saved();
        co_return;
    }
    saving_ = false;
    refreshFooter();
    QString text;
    try {
        // Rethrown to sort it by type: an AppError brings its own message, while other standard
        // exceptions go through userMessage() for their wording.
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = userMessage(e);
    }
    QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, text);
}

QCoro::Task<bool> DeliveryZoneFormSheet::show(QWidget *context, VenuePageContext ctx, std::optional<QString> branchId,
                                              std::optional<DeliveryZone> zone) {
    // The arguments are captured by value, so the builder has its own copies whenever the sheet
    // calls it.
    auto builder = [ctx, branchId, zone]() -> QWidget * {
        auto *form = new DeliveryZoneFormSheet(ctx, branchId, zone);
        QiroBottomSheet::Params params;
        params.title = zone ? QStringLiteral("ویرایش محدوده ارسال") : QStringLiteral("ثبت محدوده ارسال جدید");
        params.subtitle = QStringLiteral("تعیین مشخصات و رسم محدوده جغرافیایی روی نقشه");
        params.body = form;
        params.footer = form->footer();
        auto *sheet = new QiroBottomSheet(std::move(params));
        // Becomes null when the sheet is destroyed, so a signal arriving after that closes
        // nothing.
        QPointer<QiroBottomSheet> guard(sheet);
        connect(form, &DeliveryZoneFormSheet::saved, sheet, [guard] {
            if (guard) guard->closeWith(QVariant(true));
        });
        connect(form, &DeliveryZoneFormSheet::deleted, sheet, [guard] {
            if (guard) guard->closeWith(QVariant(true));
        });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // True after a save or a deletion, which the caller cannot tell apart; closing the sheet
    // without a result gives false.
    co_return result && result->toBool();
}

} // namespace qiro::app
