/*
 * Maps each venue type to its wire code, Persian texts, icon and placeholder image, and turns
 * codes from JSON back into types. Reading goes from fromCodes to fromCode, which compares the
 * text with code() for each entry of all(). Unknown input ends as restaurant instead of an error,
 * so callers get a usable type whatever was sent.
 */
#include "features/venues/domain/venue_type.h"

namespace qiro::app::venue_type {

// The list is built once and lives as long as the program, so the reference stays valid. A new
// type must be added here as well as to the switches, or fromCode will never return it.
const QList<VenueType> &all() {
    static const QList<VenueType> list{VenueType::restaurant,   VenueType::cafe,          VenueType::fastFood,
                                       VenueType::bakeryPastry, VenueType::juiceIcecream, VenueType::catering};
    return list;
}

// These texts are also what fromCode matches and what the venue filter compares, so changing one
// affects reading and filtering together.
QString code(VenueType t) {
    switch (t) {
    case VenueType::restaurant: return QStringLiteral("restaurant");
    case VenueType::cafe: return QStringLiteral("cafe");
    case VenueType::fastFood: return QStringLiteral("fast_food");
    case VenueType::bakeryPastry: return QStringLiteral("bakery_pastry");
    case VenueType::juiceIcecream: return QStringLiteral("juice_icecream");
    case VenueType::catering: return QStringLiteral("catering");
    }
    return QStringLiteral("restaurant");
}

QString label(VenueType t) {
    switch (t) {
    case VenueType::restaurant: return QStringLiteral("رستوران");
    case VenueType::cafe: return QStringLiteral("کافه");
    case VenueType::fastFood: return QStringLiteral("فستفود");
    case VenueType::bakeryPastry: return QStringLiteral("شیرینی و نانوایی");
    case VenueType::juiceIcecream: return QStringLiteral("آبمیوه و بستنی");
    case VenueType::catering: return QStringLiteral("تهیه غذا و کترینگ");
    }
    // Reached only by a value outside the listed types; the texts are then empty, whereas code()
    // falls back to restaurant.
    return {};
}

QString description(VenueType t) {
    switch (t) {
    case VenueType::restaurant:
        return QStringLiteral(
            "انواع رستوران‌های ایرانی، فرنگی، سنتی و بینالمللی");
    case VenueType::cafe:
        return QStringLiteral(
            "اسپرسوبار، قهوه تخصصی، نوشیدنی‌های گرم و سرد و برانچ");
    case VenueType::fastFood: return QStringLiteral("برگر، پیتزا، سوخاری، ساندویچ و غذای سریع");
    case VenueType::bakeryPastry:
        return QStringLiteral("قنادی، شیرینیپزی، کیک و نان‌های فانتزی و بیکری");
    case VenueType::juiceIcecream: return QStringLiteral("بستنی اسکوپی و سنتی، آبمیوه طبیعی، جلاتو، وافل و اسموتی");
    case VenueType::catering:
        return QStringLiteral(
            "مطبخ، غذای خانگی، سفارش‌های شرکتی و آشپزخانه بیرون‌بر");
    }
    return {};
}

AppIcon icon(VenueType t) {
    switch (t) {
    case VenueType::restaurant: return AppIcon::menuBook;
    case VenueType::cafe: return AppIcon::eco;
    case VenueType::fastFood: return AppIcon::fastfood;
    case VenueType::bakeryPastry: return AppIcon::category;
    case VenueType::juiceIcecream: return AppIcon::sparkle;
    case VenueType::catering: return AppIcon::business;
    }
    return AppIcon::storefront;
}

// The file name is not always the code plus an extension: bakery_pastry uses sweets_bakery.webp.
// It therefore cannot be derived from code().
QString placeholderFile(VenueType t) {
    switch (t) {
    case VenueType::restaurant: return QStringLiteral("restaurant.webp");
    case VenueType::cafe: return QStringLiteral("cafe.webp");
    case VenueType::fastFood: return QStringLiteral("fast_food.webp");
    case VenueType::bakeryPastry: return QStringLiteral("sweets_bakery.webp");
    case VenueType::juiceIcecream: return QStringLiteral("juice_icecream.webp");
    case VenueType::catering: return QStringLiteral("catering.webp");
    }
    return QStringLiteral("restaurant.webp");
}

// For a cafe in dark mode this gives "assets/images/venue_placeholders/dark/cafe.webp".
QString placeholderAssetPath(VenueType t, bool isDark) {
    return QStringLiteral("assets/images/venue_placeholders/") +
           (isDark ? QStringLiteral("dark") : QStringLiteral("light")) + u'/' + placeholderFile(t);
}

// The match is exact and case-sensitive, so "Cafe" is unknown and gives restaurant, just as none
// and an empty text do.
VenueType fromCode(const std::optional<QString> &c) {
    if (!c || c->isEmpty()) return VenueType::restaurant;
    for (VenueType t : all())
        if (code(t) == *c) return t;
    return VenueType::restaurant;
}

// Accepts a list of codes or one code as plain text. The result always holds at least one type, in
// the order received.
QList<VenueType> fromCodes(const common::json::Json &value) {
    QList<VenueType> out;
    if (value.is_array()) {
        for (const auto &e : value) {
            // Null stays none, and other non-text entries become their JSON text, so both normally
            // end as restaurant through fromCode.
            std::optional<QString> text;
            if (e.is_string())
                text = QString::fromStdString(e.get<std::string>());
            else if (!e.is_null())
                text = QString::fromStdString(e.dump());
            const VenueType t = fromCode(text);
            // Duplicates are dropped after mapping, so two different unknown codes give a single
            // restaurant, and ["cafe", "cafe", "catering"] gives two types.
            if (!out.contains(t)) out << t;
        }
    } else if (value.is_string() && !value.get<std::string>().empty()) {
        out << fromCode(QString::fromStdString(value.get<std::string>()));
    }
    // Covers an empty list, an empty text, null, and values such as objects or numbers.
    if (out.isEmpty()) out << VenueType::restaurant;
    return out;
}

// Keeps order and duplicates; an empty list gives no codes, with no restaurant fallback in this
// direction.
QStringList toCodes(const QList<VenueType> &types) {
    QStringList codes;
    for (VenueType t : types)
        codes << code(t);
    return codes;
}

} // namespace qiro::app::venue_type
