#include "features/delivery/presentation/delivery_ui.h"

#include "features/auth/state/vendor_context_controller.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"

#include <QLayout>
#include <QWidget>

namespace qiro::app::delivery {

bool canManageZones(const VendorContextController &vendor) {
    const auto &s = vendor.state();
    return s.canManage(QStringLiteral("venues")) || s.canManage(QStringLiteral("delivery")) || s.isOwnerOrAdmin();
}

bool canManageCouriers(const VendorContextController &vendor) {
    const auto &s = vendor.state();
    return s.canManage(QStringLiteral("employees")) || s.canManage(QStringLiteral("delivery")) || s.isOwnerOrAdmin();
}

QString feeText(double fee) {
    if (fee <= 0) return QStringLiteral("رایگان");
    return MoneyFormatter::formatPrice(fee) + QStringLiteral(" تومان");
}

std::optional<double> typedNumber(const QString &text) {
    // Persian and Arabic digits, group marks and spaces: the plain number text.
    QString plain = MoneyFormatter::cleanPersianAndArabicToEnglish(text);
    plain.replace(QChar(0x066B), u'.').replace(u'/', u'.');
    plain.remove(u',').remove(QChar(0x066C)).remove(u' ');
    plain = plain.trimmed();
    if (plain.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace qiro::app::delivery
