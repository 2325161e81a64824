#include "features/venues/presentation/delivery_zone_sheets.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/platform/location/device_location_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/domain/zone_geometry.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_search_box.h"
#include "shared/components/location_services.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tile_map_view.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using common::json::Json;

namespace {

std::optional<double> readNumber(const QString &text) {
    QString clean = MoneyFormatter::cleanPersianAndArabicToEnglish(text);
    clean.remove(u',').remove(u' ');
    bool ok = false;
    const double d = clean.toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

QList<QPair<double, double>> pairs(const QList<DeliveryZonePoint> &points) {
    QList<QPair<double, double>> out;
    for (const auto &p : points)
        out << QPair<double, double>{p.lat, p.lng};
    return out;
}

QList<GeoPoint> geo(const QList<DeliveryZonePoint> &points) {
    QList<GeoPoint> out;
    for (const auto &p : points)
        out << GeoPoint{p.lat, p.lng};
    return out;
}

// Neighbours in a muted outline behind the zone; the selected corner and the
// edges' middle handles stand apart from the plain corners.
void drawZone(TileMapView *map, const QList<DeliveryZonePoint> &points, const ThemeData &t,
              const QList<QList<DeliveryZonePoint>> &neighbours = {}, int selected = -1, bool handles = false) {
    QList<TileMapView::Polygon> polygons;
    for (const auto &n : neighbours) {
        if (n.size() < 3) continue;
        QColor fill = t.colors.outline;
        fill.setAlphaF(0.18);
        polygons << TileMapView::Polygon{geo(n), fill, t.colors.outline, 1.5};
    }
    if (points.size() >= 3) {
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.25);
        polygons << TileMapView::Polygon{geo(points), fill, t.colors.primary, 2.5};
    }
    map->setPolygons(polygons);
    QList<TileMapView::Marker> markers;
    if (handles && points.size() >= 2) {
        QColor faded = t.colors.primary;
        faded.setAlphaF(0.45);
        const qsizetype edges = points.size() == 2 ? 1 : points.size();
        for (qsizetype i = 0; i < edges; ++i) {
            const auto &a = points[i];
            const auto &b = points[(i + 1) % points.size()];
            markers << TileMapView::Marker{GeoPoint{(a.lat + b.lat) / 2, (a.lng + b.lng) / 2}, faded};
        }
    }
    for (qsizetype i = 0; i < points.size(); ++i)
        markers << TileMapView::Marker{GeoPoint{points[i].lat, points[i].lng},
                                       i == selected ? t.colors.error : t.colors.primary};
    map->setMarkers(markers);
}

// Corners in lng/lat as a plane; valid enough at a city's scale.
zone_geometry::Ring zonePlane(const QList<DeliveryZonePoint> &points) {
    zone_geometry::Ring ring;
    for (const auto &p : points)
        ring << QPointF(p.lng, p.lat);
    return ring;
}

// The fixed pin at the map's centre: the place the centre button records.
class ZoneCentrePin : public QWidget {
public:
    explicit ZoneCentrePin(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("deliveryZoneCentrePin"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.error, 2.5));
        p.drawLine(QPointF(14, 2), QPointF(14, 10));
        p.drawLine(QPointF(14, 18), QPointF(14, 26));
        p.drawLine(QPointF(2, 14), QPointF(10, 14));
        p.drawLine(QPointF(18, 14), QPointF(26, 14));
        p.setBrush(t.colors.error);
        p.drawEllipse(QPointF(14, 14), 3, 3);
    }
};

// Empties a layout and its nested rows; the widgets go out of sight at once.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout *inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

// Catches a tap over the preview map, which itself takes no gestures.
class TapLayer : public QWidget {
public:
    TapLayer(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

// ---- map editor ----

DeliveryZoneMapPickerSheet::DeliveryZoneMapPickerSheet(const GavrelTileLayer &tiles, QList<DeliveryZonePoint> points,
                                                       QWidget *parent, DeviceLocationService *location,
                                                       GavrelGeocodingService *geocoder)
    : QWidget(parent), points_(std::move(points)), location_(location) {
    setObjectName(QStringLiteral("deliveryZoneMapPicker"));
    setMinimumHeight(420);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(new ThemedLabel(
        QStringLiteral(
            "روی نقشه ضربه بزنید یا نقشه را زیر نشانگر ببرید تا گوشه‌ها به ترتیب اضافه شوند؛ ضربه روی نقطه اول محدوده را می‌بندد."),
        AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this));
    map_ = new TileMapView(tiles.urlTemplates, this);
    map_->setMinimumHeight(300); // room to draw beside the search and the buttons
    if (geocoder) {
        search_ = new LocationSearchBox(
            *geocoder, [this] { return map_->center(); }, this);
        search_->setObjectName(QStringLiteral("deliveryZoneSearch"));
        connect(search_, &LocationSearchBox::picked, this, [this](const LocationSearchResult &r) {
            map_->setCenter(GeoPoint{r.lat, r.lng});
            map_->setZoom(16);
        });
        v->addWidget(search_);
    }
    map_->setInteractive(true);
    map_->setCenter(points_.isEmpty() ? GeoPoint{35.6892, 51.389} : [this] {
        const auto c = DeliveryZoneFormSheet::centroid(points_);
        return GeoPoint{c.lat, c.lng};
    }());
    map_->setZoom(points_.isEmpty() ? 12 : 14);
    connect(map_, &TileMapView::tapped, this, [this](const GeoPoint &at) { tapAt(at); });
    v->addWidget(map_, 1);
    auto *overlay = new QGridLayout(map_);
    overlay->setContentsMargins(12, 12, 12, 12);
    overlay->addWidget(new ZoneCentrePin(map_), 0, 0, Qt::AlignCenter);
    auto *atCentre =
        new AppButton(QStringLiteral("ثبت نقطه در موقعیت فعلی"), AppButtonType::primary, AppIcon::locationOn, map_);
    atCentre->setObjectName(QStringLiteral("deliveryZoneAddAtCentre"));
    connect(atCentre, &AppButton::clicked, this, [this] { addAtCentre(); });
    overlay->addWidget(atCentre, 0, 0, Qt::AlignTop | Qt::AlignHCenter); // the bottom corner holds my-location
    status_ = new ThemedLabel(
        QString(), AppTypography::font(12, 700), [](const ThemeData &t) { return t.colors.error; }, this);
    status_->setObjectName(QStringLiteral("deliveryZoneStatus"));
    status_->setWordWrap(true);
    status_->hide();
    v->addWidget(status_);
    auto *row = new QHBoxLayout;
    auto *undo = new AppButton(QStringLiteral("حذف نقطه"), AppButtonType::outline, AppIcon::undo, this);
    connect(undo, &AppButton::clicked, this, [this] { removeLast(); });
    auto *clearAll =
        new AppButton(QStringLiteral("پاک‌سازی"), AppButtonType::dangerText, AppIcon::close, this);
    connect(clearAll, &AppButton::clicked, this, [this] { clear(); });
    row->addWidget(undo);
    row->addWidget(clearAll);
    row->addStretch(1);
    if (location_) {
        // Over the map's bottom corner, like the branch picker's; the button row is full at 390 px.
        myLocation_ = new AppIconButton(AppIcon::locationOn, 22, 44, {}, map_);
        myLocation_->setObjectName(QStringLiteral("deliveryZoneMyLocation"));
        myLocation_->setTooltip(QStringLiteral("موقعیت من"));
        myLocation_->setFill([](const ThemeData &t) { return t.colors.surface; });
        myLocation_->setOnPressed(
            [this] { common::spawn(fetchUserLocation(false), QStringLiteral("zone map: my location")); });
        overlay->addWidget(myLocation_, 0, 0, Qt::AlignBottom | Qt::AlignLeft | Qt::AlignAbsolute);
        if (points_.isEmpty()) {
            QPointer<DeliveryZoneMapPickerSheet> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) common::spawn(self->fetchUserLocation(true), QStringLiteral("zone map: start"));
            });
        }
    }
    v->addLayout(row);
    auto *confirm = new AppButton(QStringLiteral("تایید و ذخیره محدوده"), AppButtonType::primary, AppIcon::check, this);
    confirm->setObjectName(QStringLiteral("deliveryZoneConfirm"));
    confirm->setFullWidth(true);
    connect(confirm, &AppButton::clicked, this, [this] { this->confirm(); });
    v->addWidget(confirm);
    redraw();
}

QCoro::Task<void> DeliveryZoneMapPickerSheet::fetchUserLocation(bool silent) {
    if (!location_ || locating_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    locating_ = true;
    myLocation_->setEnabled(false);
    DeviceLocationService *service = location_;
    const bool allowPrompt = !silent;
    const std::optional<DevicePosition> position = co_await service->getCurrentLocation(this, allowPrompt);
    if (!self) co_return;
    locating_ = false;
    myLocation_->setEnabled(true);
    if (!position) co_return;
    map_->setCenter(GeoPoint{position->latitude, position->longitude});
    map_->setZoom(13.5);
}

void DeliveryZoneMapPickerSheet::addPoint(double lat, double lng) {
    points_ << DeliveryZonePoint{lat, lng};
    redraw();
}

void DeliveryZoneMapPickerSheet::tapAt(const GeoPoint &at) {
    namespace zg = zone_geometry;
    // Picking and snapping go by screen distance, a finger's width.
    constexpr double reach = 22;
    const QPointF tap = map_->toScreen(at);
    auto screenRing = [this](const QList<DeliveryZonePoint> &points) {
        zg::Ring ring;
        for (const auto &p : points)
            ring << map_->toScreen(GeoPoint{p.lat, p.lng});
        return ring;
    };
    const zg::Ring ring = screenRing(points_);
    QList<zg::Ring> others;
    for (const auto &n : neighbours_)
        others << screenRing(n);
    auto snapped = [&] {
        const zg::Snap s = zg::snap(tap, others, reach);
        // A shared corner keeps the neighbour's exact value, so no sliver opens between them.
        if (s.kind == zg::SnapKind::Vertex)
            for (qsizetype n = 0; n < others.size(); ++n)
                if (const qsizetype i = others[n].indexOf(s.point); i >= 0) return neighbours_[n][i];
        const GeoPoint g = map_->toGeo(s.point);
        return DeliveryZonePoint{g.latitude, g.longitude};
    };
    status_->hide();
    if (selected_ >= 0) {
        if (const auto hit = zg::vertexAt(ring, tap, reach); hit && *hit == selected_) {
            selected_ = -1; // a second tap lets go
        } else {
            points_[selected_] = snapped();
            selected_ = -1;
        }
    } else if (zg::closesRing(ring, tap, reach) && !closed_ && zg::vertexAt(ring, tap, reach) == 0) {
        closed_ = true;
    } else if (const auto vertex = zg::vertexAt(ring, tap, reach)) {
        selected_ = *vertex;
    } else if (const auto edge = zg::midpointAt(ring, tap, reach)) {
        zg::Ring plane = zonePlane(points_);
        selected_ = zg::insertMidpoint(plane, *edge);
        points_.insert(selected_, DeliveryZonePoint{plane[selected_].y(), plane[selected_].x()});
    } else if (!closed_) {
        points_ << snapped();
    }
    redraw();
}

void DeliveryZoneMapPickerSheet::addAtCentre() { tapAt(map_->center()); }

void DeliveryZoneMapPickerSheet::removeLast() {
    if (selected_ >= 0 && selected_ < points_.size())
        points_.removeAt(selected_);
    else if (!points_.isEmpty())
        points_.removeLast();
    selected_ = -1;
    if (points_.size() < 3) closed_ = false;
    status_->hide();
    redraw();
}

void DeliveryZoneMapPickerSheet::clear() {
    points_.clear();
    selected_ = -1;
    closed_ = false;
    status_->hide();
    redraw();
}

void DeliveryZoneMapPickerSheet::setNeighbours(QList<QList<DeliveryZonePoint>> neighbours) {
    neighbours_ = std::move(neighbours);
    redraw();
}

void DeliveryZoneMapPickerSheet::confirm() {
    // An empty answer clears the zone's area; anything else must be a zone.
    if (!points_.isEmpty() && !zone_geometry::isValidZone(zonePlane(points_))) {
        status_->setText(
            points_.size() < 3
                ? QStringLiteral("محدوده دست‌کم سه نقطه لازم دارد.")
                : QStringLiteral(
                      "لبه‌های محدوده یکدیگر را قطع می‌کنند؛ نقطه‌ها را جابه‌جا کنید."));
        status_->show();
        return;
    }
    emit confirmed(points_);
}

void DeliveryZoneMapPickerSheet::redraw() {
    drawZone(map_, points_, AppTheme::of(this), neighbours_, selected_, closed_ || points_.size() >= 3);
}

QCoro::Task<std::optional<QList<DeliveryZonePoint>>>
DeliveryZoneMapPickerSheet::show(QWidget *context, GavrelTileLayer tiles, std::optional<QString> zoneId,
                                 QList<DeliveryZonePoint> points, DeviceLocationService *location,
                                 QList<QList<DeliveryZonePoint>> neighbours, GavrelGeocodingService *geocoder) {
    Q_UNUSED(zoneId); // the caller leaves the zone itself out of the neighbours
    auto result = std::make_shared<std::optional<QList<DeliveryZonePoint>>>();
    auto builder = [tiles, points, result, location, neighbours, geocoder]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("رسم محدوده ارسال");
        params.isFullScreen = true;
        params.disableScroll = true;
        auto *body = new DeliveryZoneMapPickerSheet(tiles, points, nullptr, location, geocoder);
        body->setNeighbours(neighbours);
        params.body = body;
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        connect(body, &DeliveryZoneMapPickerSheet::confirmed, sheet,
                [guard, result](const QList<DeliveryZonePoint> &chosen) {
                    *result = chosen;
                    if (guard) guard->closeWith(QVariant(true));
                });
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto closed = co_await QiroBottomSheet::show(context, builder, options);
    if (!closed || !closed->toBool()) co_return std::nullopt;
    co_return *result;
}

// ---- form ----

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
    initial_ = {name_->text(), fee_->text(), minOrder_->text(), active_, pairs(polygon_)};
    // The other zones are drawn behind this one on the map.
    siblingZones().ensureLoaded();
    for (auto *c : {name_, fee_, minOrder_})
        connect(c, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    v->addWidget(body_);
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

bool DeliveryZoneFormSheet::isFormDirty() const {
    return name_->text() != initial_.name || fee_->text() != initial_.fee || minOrder_->text() != initial_.minOrder ||
           active_ != initial_.active || pairs(polygon_) != initial_.polygon;
}

void DeliveryZoneFormSheet::refreshFooter() {
    saveButton_->setLoading(saving_);
    saveButton_->setEnabled(canManage() && !saving_ && isFormDirty());
}

void DeliveryZoneFormSheet::setPolygon(QList<DeliveryZonePoint> points) {
    polygon_ = std::move(points);
    rebuild();
    refreshFooter();
}

void DeliveryZoneFormSheet::setActive(bool on) {
    active_ = on;
    refreshFooter();
}

DeliveryZonePoint DeliveryZoneFormSheet::centroid(const QList<DeliveryZonePoint> &points) {
    if (points.isEmpty()) return {35.6892, 51.389};
    double lat = 0, lng = 0;
    for (const auto &p : points) {
        lat += p.lat;
        lng += p.lng;
    }
    return {lat / points.size(), lng / points.size()};
}

void DeliveryZoneFormSheet::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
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
        if (!readNumber(t)) return QStringLiteral("یک عدد معتبر وارد کنید");
        return std::nullopt;
    });
    layout->addWidget(fee);
    auto *minOrder = new AppTextField(minOrder_, body_);
    minOrder->setLabel(QStringLiteral("حداقل مبلغ سفارش (تومان - اختیاری)"));
    minOrder->setHint(QStringLiteral("مثال: ۱۵۰۰۰۰"));
    minOrder->setKeyboardType(AppKeyboardType::number);
    layout->addWidget(minOrder);
    auto *active = new AppSwitchCard(QStringLiteral("محدوده فعال است"), QString(), active_, body_);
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
    const auto open = [this] { common::spawn(openMapPicker(), QStringLiteral("zone map")); };
    if (polygon_.isEmpty()) {
        auto *panel = new AppButton(QStringLiteral("رسم محدوده روی نقشه تمام‌صفحه"),
                                    AppButtonType::outline, AppIcon::map, body_);
        panel->setObjectName(QStringLiteral("zoneDrawButton"));
        panel->setFullWidth(true);
        panel->setHeight(64);
        panel->setToolTip(QStringLiteral("برای رسم چندضلعی محدوده ارسال روی نقشه ضربه بزنید"));
        connect(panel, &AppButton::clicked, this, open);
        layout->addWidget(panel);
    } else {
        auto *box = new QWidget(body_);
        box->setObjectName(QStringLiteral("zonePreview"));
        box->setFixedHeight(180);
        // Map, count badge and tap layer share the one cell.
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *map = new TileMapView(ctx_.tiles.urlTemplates, box);
        map->setInteractive(false);
        const auto c = centroid(polygon_);
        map->setCenter(GeoPoint{c.lat, c.lng});
        map->setZoom(13.5);
        drawZone(map, polygon_, AppTheme::of(this));
        grid->addWidget(map, 0, 0);
        auto *badge = new ThemedLabel(
            MoneyFormatter::convertEnglishToPersianNumbers(QString::number(polygon_.size())) +
                QStringLiteral(" نقطه ثبت شده"),
            AppTypography::font(11, 700), [](const ThemeData &t) { return t.colors.onPrimary; }, box);
        badge->setObjectName(QStringLiteral("zonePointCount"));
        badge->setAutoFillBackground(true);
        QPalette pal = badge->palette();
        pal.setColor(QPalette::Window, AppTheme::of(this).colors.primary);
        badge->setPalette(pal);
        badge->setContentsMargins(8, 3, 8, 3);
        grid->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
        auto *tap = new TapLayer(open, box);
        grid->addWidget(tap, 0, 0);
        tap->raise();
        layout->addWidget(box);
    }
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
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف محدوده ارسال");
    const QString message =
        QStringLiteral("آیا از حذف محدوده ارسال \"%1\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.").arg(zone_->name);
    const QString title = QStringLiteral("حذف محدوده");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
    if (!*alive || !ok) co_return;
    // The undo notice belongs to the page under the sheet, which stays.
    QWidget *host = window();
    if (branchId_)
        ctx_.venues.deliveryZoneMutations().deleteDeliveryZoneWithUndo(host, *branchId_, zone_->id, zone_->name);
    else
        ctx_.venues.deliveryZoneMutations().deleteVendorDeliveryZoneWithUndo(host, zone_->id, zone_->name);
    emit deleted();
}

QCoro::Task<void> DeliveryZoneFormSheet::openMapPicker() {
    const auto alive = alive_;
    std::optional<QString> zoneId;
    if (zone_) zoneId = zone_->deliveryZoneId ? zone_->deliveryZoneId : std::optional(zone_->id);
    DeviceLocationService *location = ctx_.deviceLocation;
    const QList<QList<DeliveryZonePoint>> neighbours = neighbourZones();
    const auto chosen = co_await DeliveryZoneMapPickerSheet::show(this, ctx_.tiles, zoneId, polygon_, location,
                                                                  neighbours, ctx_.geocoder);
    if (!*alive || !chosen) co_return;
    setPolygon(*chosen);
}

AsyncState<QList<DeliveryZone>> &DeliveryZoneFormSheet::siblingZones() const {
    return branchId_ ? ctx_.venues.deliveryZones(*branchId_) : ctx_.venues.vendorDeliveryZones();
}

QList<QList<DeliveryZonePoint>> DeliveryZoneFormSheet::neighbourZones() const {
    QList<QList<DeliveryZonePoint>> out;
    if (const auto *all = siblingZones().valueOrNull())
        for (const DeliveryZone &z : *all)
            if (!zone_ || z.id != zone_->id) out << z.polygon;
    return out;
}

Json DeliveryZoneFormSheet::body() const {
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    if (branchId_ || !fee_->text().isEmpty()) b["delivery_fee"] = readNumber(fee_->text()).value_or(0);
    if (const auto min = readNumber(minOrder_->text())) b["min_order_amount"] = *min;
    b["is_active"] = active_;
    if (polygon_.size() >= 3) {
        Json points = Json::array();
        for (const auto &p : polygon_)
            points.push_back(Json{{"lat", p.lat}, {"lng", p.lng}});
        b["polygon"] = points;
    }
    return b;
}

QCoro::Task<void> DeliveryZoneFormSheet::save() {
    if (!AppTextField::validateAll(body_)) co_return;
    if (polygon_.size() == 1 || polygon_.size() == 2) {
        QiroToast::showError(QStringLiteral("خطای محدوده نقشه"), this,
                             QStringLiteral("محدوده روی نقشه باید حداقل ۳ نقطه داشته باشد."));
        co_return;
    }
    saving_ = true;
    refreshFooter();
    const auto alive = alive_;
    const Json data = body();
    std::exception_ptr failure;
    DeliveryZoneMutations &mutations = ctx_.venues.deliveryZoneMutations();
    try {
        if (branchId_) {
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
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        emit saved();
        co_return;
    }
    saving_ = false;
    refreshFooter();
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    }
    QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, text);
}

QCoro::Task<bool> DeliveryZoneFormSheet::show(QWidget *context, VenuePageContext ctx, std::optional<QString> branchId,
                                              std::optional<DeliveryZone> zone) {
    auto builder = [ctx, branchId, zone]() -> QWidget * {
        auto *form = new DeliveryZoneFormSheet(ctx, branchId, zone);
        QiroBottomSheet::Params params;
        params.title = zone ? QStringLiteral("ویرایش محدوده ارسال") : QStringLiteral("ثبت محدوده ارسال جدید");
        params.subtitle = QStringLiteral("تعیین مشخصات و رسم محدوده جغرافیایی روی نقشه");
        params.body = form;
        params.footer = form->footer();
        auto *sheet = new QiroBottomSheet(std::move(params));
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
    co_return result && result->toBool();
}

} // namespace qiro::app
