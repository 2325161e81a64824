#include "features/delivery/presentation/delivery_ui.h"

#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_icons.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace qiro::app::delivery {

namespace {

class BranchDeliveryTile : public QWidget {
public:
    BranchDeliveryTile(bool on, QWidget *parent) : QWidget(parent), on_(on) {
        setObjectName(on ? QStringLiteral("branch_delivery_tile_on") : QStringLiteral("branch_delivery_tile_off"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor tone = on_ ? t.status.success : t.colors.outline;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor fill = tone;
        fill.setAlphaF(0.12);
        p.fillPath(box, fill);
        AppIcons::paint(p, AppIcon::store, QRectF(rect()).adjusted(11, 11, -11, -11), tone,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    bool on_;
};

} // namespace

QWidget *newStoreTile(bool on, QWidget *parent) { return new BranchDeliveryTile(on, parent); }

bool canManageZones(const VendorContextController &vendor) {
    const auto &s = vendor.state();
    return s.canManage(QStringLiteral("venues")) || s.canManage(QStringLiteral("delivery")) || s.isOwnerOrAdmin();
}

bool canManageCouriers(const VendorContextController &vendor) {
    const auto &s = vendor.state();
    return s.canManage(QStringLiteral("employees")) || s.canManage(QStringLiteral("delivery")) || s.isOwnerOrAdmin();
}

AppIcon vehicleIcon(const QString &vehicleType) {
    if (vehicleType == QLatin1String("car")) return AppIcon::car;
    if (vehicleType == QLatin1String("bicycle")) return AppIcon::bicycle;
    if (vehicleType == QLatin1String("walking")) return AppIcon::directionsWalk;
    return AppIcon::deliveryScooter;
}

QString feeText(double fee) {
    if (fee <= 0) return QStringLiteral("رایگان");
    return MoneyFormatter::formatPrice(fee) + QStringLiteral(" تومان");
}

} // namespace qiro::app::delivery
