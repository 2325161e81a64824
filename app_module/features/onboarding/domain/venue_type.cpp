/*
 * Supplies the selectable venue types and, for each, its code, Persian title, description and
 * icon. Both tables are built on first use and returned by reference, so the references stay valid
 * while the program runs.
 */
#include "features/onboarding/domain/venue_type.h"

namespace qiro::app {

const QList<VenueType> &allVenueTypes() {
    static const QList<VenueType> all{VenueType::restaurant,   VenueType::cafe,          VenueType::fastFood,
                                      VenueType::bakeryPastry, VenueType::juiceIcecream, VenueType::catering};
    return all;
}

// The enum's integer value is the row index, so rows must stand in the order of those values:
// value 2 picks the third row, "fast_food". Adding or moving a type means changing the enum and
// this table together.
const VenueTypeInfo &venueTypeInfo(VenueType type) {
    static const VenueTypeInfo infos[] = {
        {QStringLiteral("restaurant"), QStringLiteral("رستوران"),
         QStringLiteral("سرو غذا در سالن با منوی کامل غذاهای اصلی، پیشغذا و دسر"), AppIcon::menuBook},
        {QStringLiteral("cafe"), QStringLiteral("کافه"), QStringLiteral("نوشیدنیهای گرم و سرد، کیک و میانوعده"),
         AppIcon::store},
        {QStringLiteral("fast_food"), QStringLiteral("فستفود"),
         QStringLiteral("ساندویچ، پیتزا و غذای آماده با سرو سریع"), AppIcon::fastfood},
        {QStringLiteral("bakery_pastry"), QStringLiteral("نانوایی و شیرینیفروشی"),
         QStringLiteral("نان، کیک و شیرینی تازه برای بیرونبر و سفارش"), AppIcon::category},
        {QStringLiteral("juice_icecream"), QStringLiteral("آبمیوه و بستنی"),
         QStringLiteral("آبمیوه طبیعی، بستنی، معجون و نوشیدنیهای سرد"), AppIcon::eco},
        {QStringLiteral("catering"), QStringLiteral("کترینگ"),
         QStringLiteral("تهیه و ارسال غذا برای مراسم، شرکتها و سازمانها"), AppIcon::business},
    };
    return infos[static_cast<int>(type)];
}

} // namespace qiro::app
