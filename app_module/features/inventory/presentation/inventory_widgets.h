#pragma once

// Small pieces the inventory's pages share: texts, tones and labels.

#include "core/theme/app_theme.h"
#include "features/inventory/data/inventory_models.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/themed_label.h"

#include <QFont>
#include <QLayout>

namespace qiro::app::inventory {

// The three movement tones: entering stock and prices (blue), order
// cancellations, transfers out and corrections (amber), consumption and waste (red).
enum class MovementTone { blue, amber, red };
QColor toneForeground(MovementTone tone, const ThemeData &theme);
QColor toneBackground(MovementTone tone, const ThemeData &theme);
MovementTone toneOfTransactionType(const QString &type);
MovementTone toneOfDocumentType(const QString &type);

// Money with Persian digits and its decimals ("۰٫۴ تومان").
QString moneyText(double toman);
// A quantity as its shortest decimal in Persian digits with the Persian
// decimal mark ("۲٫۵"), as the price fields write theirs.
QString quantityShown(double quantity);
// The same with its unit ("۲٫۵ کیلوگرم"); a sign reads first, on the number's right.
QString quantityWithUnit(double quantity, const QString &unit);
// A signed figure ("-۴", "‎−۴", "+۴") with its sign at the start of the
// reading order, so that in a right-to-left line it stands on the number's
// right and not between the number and its unit.
QString signFirst(const QString &number);
// A movement's signed quantity and unit: "+" for an increase, "−" otherwise.
QString signedQuantityWithUnit(std::optional<double> magnitude, bool increase, const QString &unit);

ThemedLabel *invLabel(
    const QString &text, const QFont &font,
    ThemedLabel::ColorRole role = [](const ThemeData &t) { return t.colors.onSurface; });

} // namespace qiro::app::inventory
