#pragma once

// The order sheet's text label, shared by the sheet and its prep time sheet.

#include "features/orders/presentation/order_detail_sheet.h"

#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/order_cancel_sheet.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/order_status_timeline.h"
#include "features/orders/state/orders_providers.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

#include <algorithm>

namespace qiro::app::orders {

inline ThemedLabel *text(const QString &s, const QFont &f, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(s, f, std::move(role));
    l->setWordWrap(true);
    return l;
}

} // namespace qiro::app::orders
