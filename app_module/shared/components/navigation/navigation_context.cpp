#include "shared/components/navigation/navigation_context.h"

#include "common/async/spawn.h"
#include "shared/components/qiro_confirm_sheets.h"

namespace qiro::app {

QString NavigationContext::accessWarningText(const QString &label) {
    return QStringLiteral(
               "شما دسترسی لازم برای مشاهده بخش «%1» را ندارید. برای فعال‌سازی دسترسی با مدیر مجموعه تماس بگیرید.")
        .arg(label);
}

void NavigationContext::showAccessWarning(QWidget *context, const QString &message) {
    common::spawn(QiroWarningBottomSheet::show(context, message), QStringLiteral("access warning"));
}

} // namespace qiro::app
