#include "features/delivery/presentation/delivery_management_page.h"

#include "features/delivery/presentation/delivery_card_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/delivery/presentation/delivery_sheets.h"
#include "features/delivery/presentation/delivery_ui.h"
#include "features/delivery/state/delivery_state.h"
#include "features/feature_kit/app_services.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/tile_map_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app::delivery {

using common::json::Json;
using namespace card_parts;

ThemedLabel *card_parts::pageText(const QString &text, int size, int weight, ThemedLabel::ColorRole role,
                                  QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

namespace {

// The courier's round avatar on a light tint of the primary colour, with the
// status dot at its lower corner.
class CourierAvatar : public QWidget {
public:
    CourierAvatar(AppIcon vehicle, ColorRole dot, QWidget *parent)
        : QWidget(parent), vehicle_(vehicle), dot_(std::move(dot)) {
        setObjectName(QStringLiteral("courier_card_avatar"));
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = t.colors.primary;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(0, 0, 44, 44).translated(2, 2));
        AppIcons::paint(p, vehicle_, QRectF(13, 13, 22, 22), t.colors.primary, layoutDirection() == Qt::RightToLeft);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF dot(rtl ? 2 : width() - 16, height() - 16, 14, 14);
        p.setBrush(t.colors.surface);
        p.drawEllipse(dot);
        p.setBrush(dot_(t));
        p.drawEllipse(dot.adjusted(2, 2, -2, -2));
    }

private:
    AppIcon vehicle_;
    ColorRole dot_;
};

// A small chip of the courier card: an icon and a text on the soft surface colour.
class CourierInfoChip : public QWidget {
public:
    CourierInfoChip(AppIcon icon, const QString &text, QWidget *parent) : QWidget(parent), icon_(icon), text_(text) {
        setFont(AppTypography::font(12, 500));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(text);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text_) + (icon_ == AppIcon::none ? 20 : 40), 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHigh);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        int start = 10;
        if (icon_ != AppIcon::none) {
            AppIcons::paint(p, icon_, QRectF(rtl ? width() - 10 - 16 : 10, 6, 16, 16), t.colors.onSurfaceVariant);
            start = 32;
        }
        p.setPen(t.colors.onSurfaceVariant);
        const QRect box =
            rtl ? QRect(10, 0, width() - start - 10, height()) : QRect(start, 0, width() - start - 10, height());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
    }

private:
    AppIcon icon_;
    QString text_;
};

QColor outlineOf(const ThemeData &t) { return t.colors.outline; }

// Zoom that fits the outline's bounds into a block of `width` x 140 less
// 16 on every side, at most 16.
double fittedZoom(const QList<DeliveryZonePoint> &points, int width) {
    double minLat = 90, maxLat = -90, minLng = 180, maxLng = -180;
    for (const auto &p : points) {
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLng = std::min(minLng, p.lng);
        maxLng = std::max(maxLng, p.lng);
    }
    const double lngSpan = maxLng - minLng, latSpan = maxLat - minLat;
    if (lngSpan <= 0 && latSpan <= 0) return 13.5;
    const double w = std::max(32, width - 32), h = 140 - 32;
    const double zx = lngSpan > 0 ? std::log2(w * 360.0 / (256.0 * lngSpan)) : 16;
    const double zy = latSpan > 0 ? std::log2(h * 170.0 / (256.0 * latSpan)) : 16;
    return std::min(16.0, std::min(zx, zy));
}

// The zone card's map block: 140 high with rounded corners, on a soft fill
// where no outline is drawn; a map inside it is cut to the same corners.
class ZoneMapBlock : public QWidget {
public:
    explicit ZoneMapBlock(QWidget *parent) : QWidget(parent) { setFixedHeight(140); }
    void holdMap(QWidget *map) {
        map_ = map;
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(map);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (map_) return;
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, t.colors.surfaceContainerHigh);
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (!map_) return;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        setMask(QRegion(box.toFillPolygon().toPolygon()));
    }

private:
    QWidget *map_ = nullptr;
};

// The zone card's map mark at the head of its name.
class ZoneMapMark : public QWidget {
public:
    explicit ZoneMapMark(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.12);
        p.fillPath(box, fill);
        AppIcons::paint(p, AppIcon::map, QRectF(rect()).adjusted(8, 8, -8, -8), t.colors.primary,
                        layoutDirection() == Qt::RightToLeft);
    }
};

} // namespace

QWidget *DeliveryManagementPage::zoneCard(const DeliveryZone &z, const std::optional<BranchZoneAssignment> &link) {
    const QString id = z.id;
    auto *card = new DeliveryCard(
        [this, id] {
            d_.app.interactionTracker().trackClick(id, QStringLiteral("delivery_zone"), Json{{"action", "edit"}});
            common::spawn(openZoneEditor(id), QStringLiteral("edit zone"));
        },
        list_);
    card->setObjectName(QStringLiteral("delivery_zone_card_") + id);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new ZoneMapMark(card), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xs);
    names->addWidget(pageText(z.name, 15, 700, roles::onSurface, card));
    // The linked branches and the outline's points, each after its own mark.
    auto *counts = new QHBoxLayout;
    counts->setSpacing(AppSpacing::xs);
    const auto addCount = [&](AppIcon icon, const QString &text, const QString &name) {
        auto *mark = new AppIconView(icon, 14, roles::onSurfaceVariant, card);
        counts->addWidget(mark);
        auto *label = pageText(text, 12, 400, roles::onSurfaceVariant, card);
        label->setWordWrap(false);
        label->setObjectName(name);
        counts->addWidget(label);
        counts->addSpacing(8);
    };
    addCount(AppIcon::store, common::toPersianDigits(qint64(z.assignedBranchesCount)) + QStringLiteral(" شعبه متصل"),
             QStringLiteral("zone_card_counts"));
    if (!z.polygon.isEmpty())
        addCount(AppIcon::polyline, common::toPersianDigits(qint64(z.polygon.size())) + QStringLiteral(" نقطه محدوده"),
                 QStringLiteral("zone_card_points"));
    counts->addStretch(1);
    names->addLayout(counts);
    head->addLayout(names, 1);
    head->addWidget(z.isActive ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success)
                               : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral),
                    0, Qt::AlignTop);
    auto *more = new AppIconButton(AppIcon::moreHoriz, 20, 36, {}, card);
    more->setObjectName(QStringLiteral("zone_card_options"));
    more->setOnPressed([this, id] { common::spawn(openZoneOptions(id), QStringLiteral("zone options")); });
    head->addWidget(more, 0, Qt::AlignTop);
    v->addLayout(head);
    auto *mapBlock = new ZoneMapBlock(card);
    if (z.polygon.size() >= 3) {
        auto *map = new TileMapView(d_.venues.tiles.urlTemplates, mapBlock);
        map->setObjectName(QStringLiteral("delivery_zone_map_boundary_") + id);
        map->setFixedHeight(140);
        map->setInteractive(false);
        map->setAttribute(Qt::WA_TransparentForMouseEvents);
        double lat = 0, lng = 0;
        QList<GeoPoint> pts;
        for (const auto &p : z.polygon) {
            lat += p.lat;
            lng += p.lng;
            pts << GeoPoint{p.lat, p.lng};
        }
        map->setCenter(GeoPoint{lat / z.polygon.size(), lng / z.polygon.size()});
        map->setZoom(fittedZoom(z.polygon, std::min(width() - 60, 1348)));
        const ThemeData &t = AppTheme::of(this);
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.22);
        map->setPolygons({TileMapView::Polygon{pts, fill, t.colors.primary, 2.5}});
        mapBlock->holdMap(map);
        v->addWidget(mapBlock);
    } else {
        QWidget *block = mapBlock;
        auto *bv = new QVBoxLayout(block);
        bv->addStretch(1);
        bv->addWidget(new AppIconView(AppIcon::map, 28, roles::onSurfaceVariant, block), 0, Qt::AlignHCenter);
        auto *none = pageText(QStringLiteral("محدوده‌ای روی نقشه رسم نشده است"), 12, 400,
                              roles::onSurfaceVariant, block);
        none->setObjectName(QStringLiteral("zone_card_no_map"));
        none->setAlignment(Qt::AlignCenter);
        bv->addWidget(none);
        bv->addStretch(1);
        v->addWidget(block);
    }
    const double fee = link ? link->deliveryFee : z.deliveryFee;
    const std::optional<double> min = link && link->minOrderAmount ? link->minOrderAmount : z.minOrderAmount;
    auto *foot = new QHBoxLayout;
    auto *feeLabel = pageText(fee > 0 ? QStringLiteral("هزینه ارسال پایه: ") + feeText(fee) : QStringLiteral("رایگان"),
                              13, 600, roles::onSurface, card);
    feeLabel->setObjectName(QStringLiteral("zone_card_fee"));
    foot->addWidget(feeLabel, 1);
    if (min && *min > 0) {
        auto *minLabel =
            pageText(QStringLiteral("حداقل سفارش: ") + feeText(*min), 12, 400, roles::onSurfaceVariant, card);
        minLabel->setObjectName(QStringLiteral("zone_card_min"));
        // A wrapping label beside a stretching one is squeezed to a word's width: the
        // minimum stays on one line and the fee wraps instead.
        minLabel->setWordWrap(false);
        foot->addWidget(minLabel);
    }
    v->addLayout(foot);
    return card;
}

QWidget *DeliveryManagementPage::courierCard(const Courier &c) {
    auto *card = new DeliveryCard({}, list_);
    card->setObjectName(QStringLiteral("delivery_courier_card_") + c.id);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    const auto dotColor = [available = c.isAvailable(), busy = c.isBusy()](const ThemeData &t) {
        return available ? ThemeContextX::successText(t) : busy ? ThemeContextX::warningText(t) : t.colors.outline;
    };
    head->addWidget(new CourierAvatar(vehicleIcon(c.vehicleType), dotColor, card), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(pageText(c.name, 15, 700, roles::onSurface, card), 1);
    auto *pill = new AppStatusChip(courierCardStatusLabel(c.status), c.isAvailable() ? AppStatusChipType::success
                                                                     : c.isBusy()    ? AppStatusChipType::warning
                                                                                     : AppStatusChipType::neutral);
    pill->setObjectName(QStringLiteral("courier_card_status"));
    nameRow->addWidget(pill);
    names->addLayout(nameRow);
    if (c.phoneNumber && !c.phoneNumber->isEmpty()) {
        // A phone mark, then the number written left to right.
        auto *phoneRow = new QHBoxLayout;
        phoneRow->setSpacing(AppSpacing::xs);
        phoneRow->addWidget(new AppIconView(AppIcon::phone, 14, roles::onSurfaceVariant, card));
        auto *phone = pageText(common::toPersianDigits(*c.phoneNumber), 12, 400, roles::onSurfaceVariant, card);
        phone->setObjectName(QStringLiteral("courier_card_phone"));
        phone->setLayoutDirection(Qt::LeftToRight);
        phone->setWordWrap(false);
        phoneRow->addWidget(phone);
        phoneRow->addStretch(1);
        names->addLayout(phoneRow);
    }
    head->addLayout(names, 1);
    v->addLayout(head);
    // The vehicle (with its plate) and then each branch the courier serves.
    auto *chips = new ChipRow(QStringLiteral("courier_card_chips"), 0, card);
    QString vehicle = vehicleLabel(c.vehicleType);
    if (c.vehiclePlate && !c.vehiclePlate->trimmed().isEmpty())
        vehicle += QStringLiteral(" (") + *c.vehiclePlate + u')';
    auto *vehicleChip = new CourierInfoChip(vehicleIcon(c.vehicleType), vehicle, chips->content());
    vehicleChip->setObjectName(QStringLiteral("courier_card_vehicle"));
    chips->addChip(vehicleChip);
    for (const BranchAssignmentItem &b : c.assignedBranches) {
        auto *branch = new CourierInfoChip(AppIcon::storefront, b.name, chips->content());
        branch->setObjectName(QStringLiteral("courier_card_branch_") + b.id);
        chips->addChip(branch);
    }
    v->addWidget(chips);
    auto *actions = new QHBoxLayout;
    if (c.phoneNumber && !c.phoneNumber->isEmpty()) {
        auto *call = new AppButton(QStringLiteral("تماس"), AppButtonType::outline, AppIcon::phone, card);
        call->setObjectName(QStringLiteral("courier_card_call"));
        call->setToolTip(QStringLiteral("تماس با سفیر"));
        call->setHeight(40);
        const QString number = *c.phoneNumber;
        connect(call, &AppButton::clicked, this, [this, number] {
            // The system's dialler when it takes the number; else the number goes to the clipboard.
            QString digits;
            for (const QChar c : number)
                if (c.digitValue() >= 0) digits += QChar(u'0' + c.digitValue());
            const QUrl link(QStringLiteral("tel:") + digits);
            bool dialled = false;
            try {
                dialled = UrlLauncher::isPhoneLink(link) && d_.app.urlLauncher().dial(link);
            } catch (const std::exception &) {
                dialled = false;
            }
            if (dialled) return;
            if (QClipboard *clip = QGuiApplication::clipboard()) clip->setText(number);
            QiroToast::showMinimal(QStringLiteral("شماره کپی شد: ") + QChar(0x2066) + common::toPersianDigits(number) +
                                       QChar(0x2069),
                                   this);
        });
        actions->addWidget(call);
    }
    if (canManageCouriers(d_.app.vendorContext())) {
        auto *edit = new AppButton(QStringLiteral("ویرایش اطلاعات"), AppButtonType::secondary, AppIcon::edit, card);
        edit->setObjectName(QStringLiteral("courier_card_edit"));
        edit->setHeight(40);
        const QString id = c.id;
        connect(edit, &AppButton::clicked, this, [this, id] {
            d_.app.interactionTracker().trackClick(id, QStringLiteral("courier"), Json{{"action", "edit"}});
            common::spawn(openCourierForm(id), QStringLiteral("edit courier"));
        });
        actions->addWidget(edit, 1);
    }
    v->addLayout(actions);
    return card;
}

QWidget *DeliveryManagementPage::branchCard(const Branch &b) {
    auto *card = new DeliveryCard({}, list_);
    card->setObjectName(QStringLiteral("delivery_branch_card_") + b.id);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::s);
    const bool on = effectiveDelivery(b);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(newStoreTile(on, card), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    names->addWidget(pageText(b.name, 15, 700, roles::onSurface, card));
    QStringList place;
    if (b.city && !b.city->isEmpty()) place << *b.city;
    if (b.address && !b.address->isEmpty()) place << *b.address;
    if (!place.isEmpty()) {
        auto *where =
            new ThemedLabel(place.join(QStringLiteral(" - ")), AppTypography::font(12), roles::onSurfaceVariant, card);
        where->setElide(true);
        names->addWidget(where);
    }
    head->addLayout(names, 1);
    v->addLayout(head);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(pageText(QStringLiteral("قابلیت تحویل با پیک (Delivery)"), 13, 600, roles::onSurface, card));
    auto *stateText = pageText(
        on ? QStringLiteral("سفارش‌های ارسالی برای این شعبه فعال است")
           : QStringLiteral("ارسال برای این شعبه موقتاً غیرفعال است"),
        12, 400, on ? ThemedLabel::ColorRole(&ThemeContextX::successText) : ThemedLabel::ColorRole(&outlineOf), card);
    stateText->setObjectName(QStringLiteral("branch_delivery_state"));
    texts->addWidget(stateText);
    row->addLayout(texts, 1);
    auto *toggle = new AppSwitch(on, card);
    toggle->setObjectName(QStringLiteral("branch_delivery_switch"));
    const QString id = b.id;
    toggle->setOnChanged(
        [this, id](bool value) { common::spawn(toggleDelivery(id, value), QStringLiteral("toggle delivery")); });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    v->addLayout(row);
    auto *full = new AppButton(QStringLiteral("تنظیمات کامل شعبه"), AppButtonType::text, AppIcon::edit, card);
    full->setObjectName(QStringLiteral("branch_full_settings"));
    const QString venue = b.venueId;
    connect(full, &AppButton::clicked, this, [this, id, venue] {
        d_.app.interactionTracker().trackClick(id, QStringLiteral("branch"),
                                               Json{{"action", "open_branch_form_from_delivery_settings"}});
        // Over this page, so closing the form comes back to the settings tab; its result is not used.
        const VenuePageContext ctx = d_.venues;
        QPointer<QWidget> page(this);
        common::spawn(
            [page, ctx, venue, id]() -> QCoro::Task<void> {
                if (!page) co_return;
                const auto builder = [ctx, venue, id]() -> QWidget * { return new BranchFormPage(ctx, venue, id); };
                QiroBottomSheetShowOptions options;
                options.isFullScreen = true;
                (void)co_await QiroBottomSheet::show(page.data(), builder, options);
            },
            QStringLiteral("branch form"));
    });
    v->addWidget(full, 0, Qt::AlignLeft);
    return card;
}

} // namespace qiro::app::delivery
