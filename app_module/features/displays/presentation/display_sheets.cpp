/*
 * Turns a JSON menu tree into a flat list of categories, and opens a display's page as a
 * full-screen sheet. The page is built before the sheet around it, so its close callback reaches
 * the sheet through a shared cell filled in afterwards. The caller waits until the sheet closes
 * and learns whether the display was deleted.
 */
#include "features/displays/presentation/display_pages.h"

#include "shared/components/media/app_image_picker_sheet.h"

#include "features/displays/presentation/display_ui.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/text_input_formatter.h"

namespace qiro::app::displays {

QList<DisplayMenuCategory> mergeMenuCategories(const std::vector<Json> &tree) {
    QList<DisplayMenuCategory> out;
    // Ids may be strings or integers; both become text, so 12 and "12" are one id. A missing key
    // or another type gives an empty string, which the callers below treat as no value.
    const auto text = [](const Json &j, const char *key) -> QString {
        if (!j.is_object() || !j.contains(key)) return {};
        const Json &v = j[key];
        if (v.is_string()) return QString::fromStdString(v.get<std::string>());
        if (v.is_number_integer()) return QString::number(v.get<qint64>());
        return {};
    };
    for (const Json &category : tree) {
        const QString id = text(category, "id");
        if (id.isEmpty()) continue;
        // A category several menus share is listed once, as its first copy has it.
        if (std::any_of(out.begin(), out.end(), [&](const DisplayMenuCategory &c) { return c.id == id; })) continue;
        DisplayMenuCategory listed{id, text(category, "name"), {}, 0};
        if (category.contains("foods") && category["foods"].is_array()) {
            // Counts the array as received: with 5 entries, 2 of them without an id, foodsInMenu
            // is 5 while foods holds 3.
            listed.foodsInMenu = int(category["foods"].size());
            for (const Json &food : category["foods"]) {
                const QString foodId = text(food, "id");
                if (!food.is_object() || foodId.isEmpty()) continue;
                const QString name = text(food, "name");
                listed.foods.append({foodId, name.isEmpty() ? QStringLiteral("بدون نام") : name});
            }
        }
        out.append(std::move(listed));
    }
    return out;
}
// ---- the display's page as a sheet ----

QCoro::Task<bool> showDisplayDetail(QWidget *context, DisplaysPageDeps deps, QString id) {
    const std::function<QWidget *()> builder = [deps, id]() -> QWidget * {
        QiroBottomSheet *sheet = nullptr;
        auto holder = std::make_shared<QPointer<QiroBottomSheet>>();
        auto *page = new DisplayDetailPage(deps, id, [holder](bool deleted) {
            // The cell holds a QPointer, so this does nothing once the sheet is gone.
            if (*holder) {
                (*holder)->setHasUnsavedChanges(false);
                (*holder)->closeWith(deleted ? QVariant(true) : QVariant());
            }
        });
        QiroBottomSheet::Params p;
        p.body = page;
        p.hideHeader = true;
        p.disableScroll = true;
        p.contentPadding = QMargins(0, 0, 0, 0);
        p.onDiscard = [page] { page->discardAppearance(); };
        sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("display_detail_sheet"));
        *holder = sheet;
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // A sheet closed with an empty value or with none reads as false.
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
