/*
 * Asks for the type and status filters of the promotions list in a bottom sheet and passes the
 * outcome to one of two callbacks. The current filter is turned into two choice fields, the sheet
 * is awaited, and its map is read back into a filter state. Closing without a result calls neither
 * callback.
 */
#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/clock.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/widgets/app_status_chip.h"

#include <algorithm>

namespace qiro::app::promotions {

QCoro::Task<void> showPromotionFilterSheet(QWidget *context, PromotionsFilterState current,
                                           std::function<void(PromotionsFilterState)> apply,
                                           std::function<void()> reset) {
    const auto choice = [](const char *key, const QString &label, QList<FilterOption> options, QVariant now,
                           FilterFieldLayoutMode layout) {
        auto field = std::make_shared<ChoiceFilterField>();
        field->key = QString::fromLatin1(key);
        field->label = label;
        field->options = std::move(options);
        field->initialValue = std::move(now);
        field->layoutMode = layout;
        return field;
    };
    FilterFields fields;
    fields << choice("activationType", QStringLiteral("نوع فعال‌سازی"),
                     {{QStringLiteral("همه"), QStringLiteral("all")},
                      {QStringLiteral("تخفیف خودکار (سبد)"), QStringLiteral("automatic")},
                      {QStringLiteral("حراج روی منو"), QStringLiteral("display")},
                      {QStringLiteral("کد تخفیف"), QStringLiteral("code")}},
                     current.activationType, FilterFieldLayoutMode::adaptive);
    // isActive has three states, and the options carry them as no value, active and inactive; an
    // unset isActive picks the option with the empty QVariant.
    fields << choice("status", QStringLiteral("وضعیت پروموشن"),
                     {{QStringLiteral("همه"), QVariant()},
                      {QStringLiteral("فعال"), QStringLiteral("active")},
                      {QStringLiteral("غیرفعال"), QStringLiteral("inactive")}},
                     !current.isActive
                         ? QVariant()
                         : QVariant(*current.isActive ? QStringLiteral("active") : QStringLiteral("inactive")),
                     FilterFieldLayoutMode::segmented);
    const std::optional<QVariantMap> result = co_await QiroFilterBottomSheet::show(
        context, fields, QStringLiteral("فیلتر پروموشن‌ها"),
        QStringLiteral("محدودسازی لیست پروموشن‌ها بر اساس نوع و وضعیت"));
    if (!result) co_return;
    // Tested before the fields are read, so a reset goes to its own callback and not through
    // apply.
    if (QiroFilterBottomSheet::isReset(*result)) {
        if (reset) reset();
        co_return;
    }
    // Starting from current keeps whatever other settings the filter state holds.
    PromotionsFilterState next = current;
    const QString type = result->value(QStringLiteral("activationType")).toString();
    // A missing or empty entry falls back to all, the value of the first option.
    next.activationType = type.isEmpty() ? QStringLiteral("all") : type;
    const QString status = result->value(QStringLiteral("status")).toString();
    // An empty QVariant turns into an empty string, which matches neither word and so clears
    // isActive; inactive gives false, which is not the same as unset.
    next.isActive = status == QLatin1String("active")     ? std::optional<bool>(true)
                    : status == QLatin1String("inactive") ? std::optional<bool>(false)
                                                          : std::nullopt;
    if (apply) apply(next);
}

} // namespace qiro::app::promotions
