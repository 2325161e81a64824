/*
 * Shows a map that moves under a fixed pin and returns the point below the pin's tip. The choice
 * is the map's centre, so search hits, the device's position and dragging all act by moving the
 * map, and nothing is final until the confirm button emits confirmed(). The overlays are siblings
 * of the map outside the layout; resizeEvent() places and stacks them, and is also called directly
 * when their content changes. The flags locating_ and gpsDisabled_ are set by the location
 * coroutines and shown by refreshLocationControls(). show() wraps the widget in a full-screen
 * sheet, and picker() packs show() as a callable.
 */
#include "shared/components/branch_location_picker_sheet.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "common/async/spawn.h"
#include "core/platform/location/device_location_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
// The fixed pin over the map's centre; its tip marks the chosen point.
class CentrePin : public QWidget {
public:
    explicit CentrePin(QWidget *parent) : QWidget(parent) {
        // Lets drags that start on the pin reach the map beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(64, 64 + 22);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppTheme::of(this).colors.primary;
        // The icon's offset of 8 is used again in resizeEvent() to put the tip on the map's
        // centre; the two must change together.
        const QRectF icon(8, 8, 48, 48);
        QPainterPath glow;
        glow.addEllipse(icon.center(), 15, 15);
        paintSoftShadow(p, glow, withOpacity(primary, 0.3), 10);
        AppIcons::paint(p, AppIcon::locationOn, icon, primary);
    }
};

class HintPill : public QWidget {
public:
    explicit HintPill(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The 30 px cover 4 for the pill's side insets and 20 for the text's padding, which leaves
        // 6 spare so the text is not elided at its natural width.
        setFixedSize(int(std::ceil(textWidth(text(), AppTypography::font(12, 600)))) + 30, 32);
    }
    // Shared with resizeEvent(), which measures the same string to find the natural width.
    static QString text() {
        return QStringLiteral(
            "نقشه را جابه‌جا کنید تا نشانگر روی محل شعبه قرار بگیرد");
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset leaves room for the shadow inside the widget, more below because the shadow is
        // shifted down by 2. At a height of 32 the pill is 27 high and its radius 13.5.
        const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -4);
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        paintSoftShadow(p, path, withOpacity(Qt::black, 0.12), 4, {0, 2});
        p.fillPath(path, withOpacity(t.colors.surface, 0.94));
        drawElidedText(p, r.adjusted(10, 0, -10, 0), text(), AppTypography::font(12, 600), t.colors.onSurface,
                       Qt::AlignCenter, layoutDirection() == Qt::RightToLeft);
    }
};
} // namespace

// Geocoder and location service are both optional: without the first there is no search box,
// without the second no my-location button, GPS banner or start-up fetch.
BranchLocationPickerSheet::BranchLocationPickerSheet(std::optional<GeoPoint> initial, const GavrelTileLayer &tiles,
                                                     QWidget *parent, GavrelGeocodingService *geocoder,
                                                     DeviceLocationService *location)
    : QWidget(parent), location_(location) {
    setObjectName(QStringLiteral("branch_location_picker_sheet"));
    setMinimumHeight(520); // room for the search hits above the map's buttons
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::md);
    map_ = new TileMapView(tiles.urlTemplates, this);
    map_->setObjectName(QStringLiteral("branch_location_map"));
    map_->setInteractive(true);
    // Without an initial point the map opens at this fixed centre, and the deferred start below
    // may then move it to the device's position.
    map_->setCenter(initial ? *initial : GeoPoint{35.6892, 51.389});
    map_->setZoomLimits(4, 18);
    map_->setZoom(15);
    l->addWidget(map_, 1);
    auto *confirm = new AppButton(QStringLiteral("تایید و ذخیره موقعیت"), AppButtonType::primary,
                                  AppIcon::checkCircleOutline, this);
    confirm->setObjectName(QStringLiteral("branch_location_confirm"));
    // The point is read at the click, so it is wherever the map stands at that moment.
    connect(confirm, &QAbstractButton::clicked, this, [this] { emit confirmed(chosenPoint()); });
    confirm_ = confirm;
    l->addWidget(confirm);
    pin_ = new CentrePin(this);
    auto *hint = new HintPill(this);
    hint->setObjectName(QStringLiteral("branch_location_hint"));
    if (geocoder) {
        search_ = new LocationSearchBox(
            *geocoder, [this] { return map_->center(); }, this);
        // A picked hit only brings its place under the pin; the user can still adjust it and has
        // to confirm.
        connect(search_, &LocationSearchBox::picked, this, [this](const LocationSearchResult &r) {
            map_->setCenter(GeoPoint{r.lat, r.lng});
            map_->setZoom(16);
        });
        // New hits change the height of the box and whether the banner may show, while the sheet's
        // own size stays the same, so no resize event would arrive by itself.
        connect(search_, &LocationSearchBox::resultsChanged, this, [this] {
            refreshLocationControls();
            resizeEvent(nullptr);
        });
    }
    // Zoom by buttons too, keeping the point under the pin.
    const auto zoomButton = [this](AppIcon icon, const QString &name, const QString &tip, double step) {
        auto *b = new AppIconButton(icon, 22, 44, {}, this);
        b->setObjectName(name);
        b->setTooltip(tip);
        b->setAccessibleName(tip);
        b->setFill([](const ThemeData &t) { return t.colors.surface; });
        b->setOnPressed([this, step] {
            // The centre is the chosen point, so it is saved and written back; the choice then
            // stays put whatever setZoom() does to the centre.
            const GeoPoint centre = map_->center();
            map_->setZoom(map_->zoom() + step);
            map_->setCenter(centre);
        });
        return b;
    };
    zoomIn_ =
        zoomButton(AppIcon::add, QStringLiteral("branch_location_zoom_in"), QStringLiteral("بزرگ‌نمایی"), 1);
    zoomOut_ = zoomButton(AppIcon::remove, QStringLiteral("branch_location_zoom_out"),
                          QStringLiteral("کوچک‌نمایی"), -1);
    if (location_) {
        myLocation_ = new AppIconButton(AppIcon::myLocation, 22, 44, {}, this);
        myLocation_->setObjectName(QStringLiteral("branch_location_my_location"));
        myLocation_->setTooltip(QStringLiteral("موقعیت من"));
        myLocation_->setFill([](const ThemeData &t) { return t.colors.surface; });
        myLocation_->setOnPressed(
            [this] { common::spawn(fetchUserLocation(false), QStringLiteral("[BranchLocationPicker] my location")); });
        banner_ = new AppGpsBanner(
            [this] { common::spawn(turnGpsOn(), QStringLiteral("[BranchLocationPicker] location settings")); },
            [this] {
                // Dismissing the banner only clears the flag; the device's GPS setting is not
                // touched.
                gpsDisabled_ = false;
                refreshLocationControls();
            },
            QStringLiteral(
                "برای تجربه بهتر و مکان‌یابی دقیق‌تر، پیشنهاد می‌کنیم GPS دستگاه را روشن کنید."),
            QStringLiteral("روشن کردن"), this);
        banner_->setObjectName(QStringLiteral("branch_location_gps_banner"));
        banner_->hide();
        // After the first frame: a picker with no point starts at the
        // device's position when it can, without asking anything.
        QPointer<BranchLocationPickerSheet> self(this);
        const bool hasInitial = initial.has_value();
        QTimer::singleShot(0, this, [self, hasInitial] {
            if (!self) return;
            // This coroutine takes its data as parameters and captures nothing. Parameters are
            // copied into the coroutine's frame, while captures would sit in the lambda object,
            // which is gone once the timer's callback returns.
            auto start = [](QPointer<BranchLocationPickerSheet> picker, bool silentFetch) -> QCoro::Task<void> {
                if (silentFetch && picker) co_await picker->fetchUserLocation(true);
                // The check follows the fetch because a position that is found clears
                // gpsDisabled_; this way the check has the last word on the banner.
                if (picker) co_await picker->checkGpsStatus();
            };
            common::spawn(start(self, !hasInitial), QStringLiteral("[BranchLocationPicker] start"));
        });
    }
}

// Carries the flags over to the button, the ring and the banner. It must run after each change of
// locating_ or gpsDisabled_.
void BranchLocationPickerSheet::refreshLocationControls() {
    if (myLocation_) {
        myLocation_->setEnabled(!locating_);
        // While a fix is taken a small ring turns in the button's place.
        myLocation_->setIcon(locating_ ? AppIcon::none : AppIcon::myLocation);
        // The ring is created once, on the first call, as a child of the button and is then only
        // moved and shown or hidden. In a 44 px button it sits at (44 - 20) / 2 = 12.
        if (!locatingRing_) {
            locatingRing_ = new AppSpinner(20, myLocation_);
            locatingRing_->setObjectName(QStringLiteral("branch_location_locating"));
            locatingRing_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        locatingRing_->move((myLocation_->width() - 20) / 2, (myLocation_->height() - 20) / 2);
        locatingRing_->setVisible(locating_);
    }
    if (banner_) {
        // The banner gives way while hits are listed. The flag is kept, so it returns when the
        // list is empty.
        const bool results = search_ && !search_->results().isEmpty();
        banner_->setVisible(gpsDisabled_ && !results);
    }
    // Runs after the visibility is set, since resizeEvent() places the banner only when it is
    // visible. The handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
}

// Moves the map to the device's position. A silent call forbids the service to prompt the user, as
// at start-up; a tap on the button allows it.
QCoro::Task<void> BranchLocationPickerSheet::fetchUserLocation(bool silent) {
    // Only one fetch runs at a time; a second call returns at once and does not emit
    // locatingFinished().
    if (!location_ || locating_) co_return;
    QPointer<BranchLocationPickerSheet> self(this);
    locating_ = true;
    refreshLocationControls();
    DeviceLocationService *service = location_;
    const bool allowPrompt = !silent;
    const std::optional<DevicePosition> position = co_await service->getCurrentLocation(this, allowPrompt);
    // The picker can be closed while the position is awaited; no member may be used before this
    // check.
    if (!self) co_return;
    locating_ = false;
    // Without a position the map and the banner's flag stay as they are, and only the ring goes
    // away.
    if (position) {
        gpsDisabled_ = false;
        map_->setCenter(GeoPoint{position->latitude, position->longitude});
        map_->setZoom(15);
    }
    refreshLocationControls();
    emit locatingFinished();
}

// Can raise the banner's flag but does not clear it; a found position, turnGpsOn() or dismissing
// the banner does that.
QCoro::Task<void> BranchLocationPickerSheet::checkGpsStatus() {
    if (!location_) co_return;
    QPointer<BranchLocationPickerSheet> self(this);
    DeviceLocationService *service = location_;
    const bool on = co_await service->isGpsEnabled();
    if (!self || on) co_return;
    gpsDisabled_ = true;
    refreshLocationControls();
}

QCoro::Task<void> BranchLocationPickerSheet::turnGpsOn() {
    QPointer<BranchLocationPickerSheet> self(this);
    // The local pointer lets the second await run without reading a member, as the picker may be
    // gone once the settings call ends. The service itself has to outlive both awaits. The banner
    // that starts this exists only with a service, so the pointer is set.
    DeviceLocationService *service = location_;
    co_await service->openLocationSettings();
    const bool on = co_await service->isGpsEnabled();
    // If GPS is still off, the flag is untouched and the banner stays.
    if (!self || !on) co_return;
    gpsDisabled_ = false;
    refreshLocationControls();
    co_await fetchUserLocation(false);
}

void BranchLocationPickerSheet::resizeEvent(QResizeEvent *) {
    // All positions below derive from the map's rectangle in the sheet's coordinates. For a 400 by
    // 500 map at the origin the centre is (199, 249), so the 64 px wide pin goes to (167, 197) and
    // its tip, 8 + 44 further down, lies at 249.
    const QRect m = map_->geometry();
    // The pin's tip (near the foot of the 48 px icon) sits on the map's centre.
    pin_->move(m.center().x() - pin_->width() / 2, m.center().y() - 8 - 44);
    pin_->raise();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, m.width(), m.height()), 16, 16);
    // A mask uses the map's own coordinates, so the path starts at 0, 0 and not at the map's
    // position. It has to be rebuilt for each size, or a map that has grown would stay cut to the
    // old shape.
    map_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Looked up by the object name set in the constructor, so the two strings must agree.
    if (auto *hint = findChild<QWidget *>(QStringLiteral("branch_location_hint"))) {
        const int natural = int(std::ceil(textWidth(HintPill::text(), AppTypography::font(12, 600)))) + 30;
        // The natural width, but at least 8 px clear of the map on each side: a 300 px map allows
        // 284. The lower bound keeps the width from going negative on a very narrow map.
        hint->setFixedWidth(std::max(0, std::min(natural, m.width() - 16)));
        int top = m.top() + 10;
        // Counts the search field alone, not the whole box, so a list of hits does not push the
        // hint down but covers it.
        if (search_) top += search_->field()->sizeHint().height() + 8;
        hint->move(m.center().x() - hint->width() / 2, top);
        hint->raise();
    }
    int below = m.top() + 12;
    if (search_) {
        const int width = m.width() - 24;
        search_->setFixedWidth(std::max(0, width));
        // Follows the width, because the height of the box is taken from its content at that
        // width.
        search_->adjustSize();
        search_->move(m.left() + 12, m.top() + 12);
        search_->raise();
        // The banner starts 8 px below the search box, hits included; without a search box it
        // starts 12 px below the map's top.
        below = search_->geometry().bottom() + 8;
    }
    if (banner_ && banner_->isVisible()) {
        const int width = std::max(0, m.width() - 24);
        banner_->setFixedWidth(width);
        // The message wraps: take the height its lines need at this width.
        QLayout *bl = banner_->layout();
        const int height = bl && bl->hasHeightForWidth() ? bl->heightForWidth(width) : banner_->sizeHint().height();
        banner_->setFixedHeight(std::max(height, banner_->minimumSizeHint().height()));
        banner_->move(m.left() + 12, below);
        banner_->raise();
    }
    // The map's buttons stand one above the other at the bottom corner, 16
    // from the edges and 8 apart: my location on top, then zoom in and out.
    const int size = zoomOut_->height();
    // The buttons stand at the left in a right-to-left layout and at the right otherwise.
    const int x = layoutDirection() == Qt::RightToLeft ? m.left() + 16 : m.right() - 16 - size;
    // Works upwards from the bottom. With 44 px buttons and m.bottom() at 499, zoom out is at 439,
    // zoom in at 387 and my location at 335. The optional button comes last, so its absence leaves
    // no hole.
    int y = m.bottom() - 16 - size;
    for (QWidget *b :
         {static_cast<QWidget *>(zoomOut_), static_cast<QWidget *>(zoomIn_), static_cast<QWidget *>(myLocation_)}) {
        if (!b) continue;
        b->move(x, y);
        b->raise();
        y -= size + 8;
    }
    // The search hits and the banner lie over the buttons on a short map.
    if (search_) search_->raise();
    if (banner_ && banner_->isVisible()) banner_->raise();
}

QCoro::Task<std::optional<GeoPoint>> BranchLocationPickerSheet::show(QWidget *context, std::optional<double> latitude,
                                                                     std::optional<double> longitude,
                                                                     GavrelTileLayer tiles,
                                                                     GavrelGeocodingService *geocoder,
                                                                     DeviceLocationService *location) {
    std::optional<GeoPoint> initial;
    // One coordinate without the other counts as no point.
    if (latitude && longitude) initial = GeoPoint{*latitude, *longitude};
    auto builder = [initial, tiles, geocoder, location]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("انتخاب موقعیت روی نقشه");
        params.isFullScreen = true;
        params.disableScroll = true;
        auto *body = new BranchLocationPickerSheet(initial, tiles, nullptr, geocoder, location);
        params.body = body;
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        connect(body, &BranchLocationPickerSheet::confirmed, sheet, [guard](const GeoPoint &p) {
            // The sheet's result is a QVariant, so the point travels as a QPointF with latitude in
            // x and longitude in y; the end of show() must read it in the same order.
            if (guard) guard->closeWith(QVariant(QPointF(p.latitude, p.longitude)));
        });
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // A sheet closed without a confirmed point gives no result, or one that is not a point, and
    // both become nullopt.
    if (!result || !result->canConvert<QPointF>()) co_return std::nullopt;
    const QPointF p = result->toPointF();
    co_return GeoPoint{p.x(), p.y()};
}

// The callable keeps the raw service pointers, so both services must outlive it. It is a plain
// function that hands copies to show(), so the callable itself may be destroyed while the sheet is
// open.
BranchLocationPicker BranchLocationPickerSheet::picker(GavrelTileLayer tiles, GavrelGeocodingService *geocoder,
                                                       DeviceLocationService *location) {
    return [tiles, geocoder, location](QWidget *context,
                                       std::optional<GeoPoint> initial) -> QCoro::Task<std::optional<GeoPoint>> {
        std::optional<double> lat, lon;
        if (initial) {
            lat = initial->latitude;
            lon = initial->longitude;
        }
        return show(context, lat, lon, tiles, geocoder, location);
    };
}

} // namespace qiro::app
