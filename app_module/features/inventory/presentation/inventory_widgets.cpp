#include "features/inventory/presentation/inventory_widgets.h"

#include "common/text/persian_digits.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"

#include <QWidget>

namespace qiro::app::inventory {

QColor toneForeground(MovementTone tone, const ThemeData &theme) {
    const bool dark = theme.isDark;
    switch (tone) {
    case MovementTone::blue: return dark ? QColor(0x60A5FA) : QColor(0x1D4ED8);
    case MovementTone::amber: return dark ? QColor(0xFBBF24) : QColor(0x92400E);
    case MovementTone::red: return dark ? QColor(0xF87171) : QColor(0xB4232A);
    }
    return theme.colors.onSurface;
}

QColor toneBackground(MovementTone tone, const ThemeData &theme) {
    const bool dark = theme.isDark;
    switch (tone) {
    case MovementTone::blue: return dark ? QColor(0x152D4D) : QColor(0xEFF6FF);
    case MovementTone::amber: return dark ? QColor(0x3D2E12) : QColor(0xFFF7E6);
    case MovementTone::red: return dark ? QColor(0x3B181A) : QColor(0xFFECEE);
    }
    return theme.colors.surface;
}

MovementTone toneOfTransactionType(const QString &type) {
    if (type == QLatin1String("consumption") || type == QLatin1String("waste")) return MovementTone::red;
    if (type == QLatin1String("shipment") || type == QLatin1String("transfer_in") ||
        type == QLatin1String("price_setup"))
        return MovementTone::blue;
    return MovementTone::amber;
}

MovementTone toneOfDocumentType(const QString &type) {
    if (type == QLatin1String("waste")) return MovementTone::red;
    if (type == QLatin1String("dispatch")) return MovementTone::amber;
    return MovementTone::blue;
}

QString moneyText(double toman) { return priceInputText(toman) + QStringLiteral(" تومان"); }

QString quantityShown(double quantity) {
    // The shortest decimal ("2", "2.5"); a Latin point between Persian digits reads as a typo.
    return common::toPersianDigits(quantityText(quantity)).replace(u'.', QChar(0x066B));
}

QString quantityWithUnit(double quantity, const QString &unit) {
    QString q = quantityShown(quantity);
    if (q.startsWith(u'-')) q = QStringLiteral("\u200E\u2212") + q.mid(1);
    return q + (unit.isEmpty() ? QString() : u' ' + unit);
}

ThemedLabel *invLabel(const QString &text, const QFont &font, ThemedLabel::ColorRole role) {
    auto *l = new ThemedLabel(text, font, std::move(role));
    l->setWordWrap(true);
    return l;
}

} // namespace qiro::app::inventory
