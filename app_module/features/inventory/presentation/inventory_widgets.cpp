/*
 * Turns movement types, amounts and units into the colours and Persian strings that the
 * inventory's pages show. A type string is first mapped to a tone, and the tone then picks a soft
 * background and its matching foreground from the theme passed in. Quantities with a unit go
 * through signFirst, so that a sign keeps its place in right-to-left text, and the unit is
 * appended last. Nothing is kept between calls.
 */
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
    case MovementTone::blue: return theme.status.onInfoSoft;
    case MovementTone::amber: return theme.status.onWarningSoft;
    case MovementTone::red: return theme.status.onDangerSoft;
    }
    return theme.colors.onSurface;
}

QColor toneBackground(MovementTone tone, const ThemeData &theme) {
    const bool dark = theme.isDark;
    switch (tone) {
    case MovementTone::blue: return theme.status.infoSoft;
    case MovementTone::amber: return theme.status.warningSoft;
    case MovementTone::red: return theme.status.dangerSoft;
    }
    return theme.colors.surface;
}

// Types not named here fall to amber, so a new kind that takes stock out as a loss has to be added
// by name.
MovementTone toneOfTransactionType(const QString &type) {
    if (type == QLatin1String("consumption") || type == QLatin1String("waste")) return MovementTone::red;
    if (type == QLatin1String("shipment") || type == QLatin1String("transfer_in") ||
        type == QLatin1String("price_setup"))
        return MovementTone::blue;
    return MovementTone::amber;
}

// The fallback is blue here, unlike in toneOfTransactionType.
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

// Direction marks at both ends are stripped first, or front() would see a mark and miss the sign.
// U+200E, "−", "۴" becomes U+200F, "−", "۴", while an unsigned "۴" comes back bare.
QString signFirst(const QString &number) {
    QString n = number;
    while (n.startsWith(QChar(0x200E)) || n.startsWith(QChar(0x200F)))
        n.remove(0, 1);
    while (n.endsWith(QChar(0x200E)) || n.endsWith(QChar(0x200F)))
        n.chop(1);
    if (n.isEmpty()) return n;
    const QChar sign = n.front();
    if (sign != u'-' && sign != QChar(0x2212) && sign != u'+') return n;
    // A right-to-left mark holds the sign on the number's reading side; a
    // left-to-right one would put it between the number and its unit.
    QString body = n.mid(1);
    while (body.startsWith(QChar(0x200E)))
        body.remove(0, 1);
    return QString(QChar(0x200F)) + sign + body;
}

QString quantityWithUnit(double quantity, const QString &unit) {
    return signFirst(quantityShown(quantity)) + (unit.isEmpty() ? QString() : u' ' + unit);
}

// Without a magnitude the unit is left out too.
QString signedQuantityWithUnit(std::optional<double> magnitude, bool increase, const QString &unit) {
    const QString text = signFirst(MoneyFormatter::formatSignedQuantity(magnitude, increase));
    return text + (magnitude && !unit.isEmpty() ? u' ' + unit : QString());
}

ThemedLabel *invLabel(const QString &text, const QFont &font, ThemedLabel::ColorRole role) {
    auto *l = new ThemedLabel(text, font, std::move(role));
    l->setWordWrap(true);
    return l;
}

} // namespace qiro::app::inventory
