/*
 * Decides which foods a filter lets through, and lets the user change that filter in a sheet.
 * show() turns the current FoodsFilterState into three fields, awaits the shared filter sheet,
 * then builds a new state from the values returned under the same keys. The list page keeps that
 * state and asks passes() about foods it has already loaded, so a new filter is applied in memory
 * without a request of its own.
 */
#include "features/foods/presentation/foods_filter_bottom_sheet.h"
#include "features/foods/presentation/foods_page_parts.h"

#include "common/json/lenient.h"
#include "core/state/paged_list.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_status_chip.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace foods_page_parts;

bool FoodsFilterState::passes(const Json &food) const {
    const QString availability = lenient::textOr(food, "availability_status");
    if (status && availability != *status) return false;
    if (availableOnly && availability != QLatin1String("active")) return false;
    // The default range of 0 to 1000000 skips this test, so a food priced above 1000000 stays
    // listed until the range is narrowed.
    if (priceActive()) {
        bool ok = false;
        double price =
            MoneyFormatter::cleanPersianAndArabicToEnglish(lenient::textOr(food, "base_price")).toDouble(&ok);
        if (!ok && food.contains("base_price") && food["base_price"].is_number())
            price = food["base_price"].get<double>(), ok = true;
        // An unreadable price counts as 0: it passes a range of 0 to 500000 and fails one of 10000
        // to 500000. Both ends are included.
        if (!ok) price = 0;
        if (price < priceStart || price > priceEnd) return false;
    }
    return true;
}

// current is taken by value because it is read again after the await, when the caller's own state
// may have changed or gone.
QCoro::Task<std::optional<FoodsFilterState>> FoodsFilterBottomSheet::show(QWidget *context, FoodsFilterState current) {
    auto price = std::make_shared<RangeSliderFilterField>();
    price->key = QStringLiteral("price");
    price->label = QStringLiteral("محدوده قیمت");
    price->min = 0;
    price->max = FoodsFilterState::kPriceMax;
    price->divisions = 100;
    price->unit = QStringLiteral("تومان");
    price->initialValue = QVariant::fromValue(FilterRange{current.priceStart, current.priceEnd});
    auto status = std::make_shared<ChoiceFilterField>();
    status->key = QStringLiteral("status");
    status->label = QStringLiteral("وضعیت غذا");
    status->layoutMode = FilterFieldLayoutMode::adaptive;
    status->initialValue = current.status ? QVariant(*current.status) : QVariant();
    // The first option carries an empty QVariant, which is read back below as no status.
    status->options = {FilterOption{QStringLiteral("همه"), QVariant(), AppIcon::none},
                       FilterOption{QStringLiteral("فعال و موجود"), QVariant(QStringLiteral("active")), AppIcon::none},
                       FilterOption{QStringLiteral("ناموجود"), QVariant(QStringLiteral("unavailable")), AppIcon::none}};
    auto available = std::make_shared<SwitchFilterField>();
    available->key = QStringLiteral("availableOnly");
    available->label = QStringLiteral("فقط غذاهای قابل سفارش");
    available->subtitle = QStringLiteral("مخفی‌سازی موقت غذاهای ناموجود در منو");
    available->initialValue = current.availableOnly;
    const FilterFields fields{price, status, available};
    const QString title = QStringLiteral("فیلتر غذاها");
    const QString subtitle = QStringLiteral("محدودسازی لیست غذاها بر اساس قیمت و وضعیت");
    const std::optional<QVariantMap> result = co_await QiroFilterBottomSheet::show(context, fields, title, subtitle);
    // Dismissing and clearing differ for the caller: none leaves its filter alone, while a default
    // state replaces it.
    if (!result) co_return std::nullopt;
    if (QiroFilterBottomSheet::isReset(*result)) co_return FoodsFilterState{};
    FoodsFilterState next;
    const QVariant range = result->value(QStringLiteral("price"));
    // The exact type is checked so that only a real FilterRange is read. A missing price gives an
    // invalid QVariant and keeps the range the sheet opened with.
    if (range.canConvert<FilterRange>() && range.userType() == qMetaTypeId<FilterRange>()) {
        const FilterRange r = range.value<FilterRange>();
        next.priceStart = r.start;
        next.priceEnd = r.end;
    } else {
        next.priceStart = current.priceStart;
        next.priceEnd = current.priceEnd;
    }
    const QVariant chosen = result->value(QStringLiteral("status"));
    if (chosen.isValid() && !chosen.isNull() && !chosen.toString().isEmpty()) next.status = chosen.toString();
    next.availableOnly = result->value(QStringLiteral("availableOnly")).toBool();
    co_return next;
}

} // namespace qiro::app
