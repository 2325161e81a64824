/*
 * Shows a full-screen sheet for hiding menu categories and foods on one display. The builder keeps
 * two lists of hidden ids in a shared state, and render rebuilds the tab bar and the rows from it
 * after each switch, tab change or keystroke. The branch's menu tree is loaded in the background,
 * and reload repeats that after a failure without touching the choices made. Save sends both lists
 * whole through DisplaysState. Without a branch the sheet is just a notice with no save button.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::displays {

using namespace sheet_parts;

// The hidden lists are the starting point and are copied into the sheet's state, so the caller's
// lists do not change. A missing branch and an empty branch id are treated alike.
QCoro::Task<bool> showDisplayOverrides(QWidget *context, DisplaysPageDeps deps, std::optional<QString> branchId,
                                       QString id, QStringList hiddenCategories, QStringList hiddenFoods) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_overrides"), QStringLiteral("displays"));
    const std::function<QWidget *()> builder = [deps, branchId, id, hiddenCategories, hiddenFoods]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_overrides"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        // Returns before any state or loading is set up, so the code below can rely on branchId
        // holding a non-empty id.
        if (!branchId || branchId->isEmpty()) {
            col->addWidget(new EmptyStateView(
                QStringLiteral("شعبه متصل نشده است"),
                QStringLiteral("برای تعیین استثنائات منو، ابتدا باید یک شعبه به این نمایشگر متصل شود."),
                AppIcon::storefront));
            return new QiroBottomSheet(sheetParamsFor(QStringLiteral("استثنائات منو"), {}, body));
        }
        struct OverridesState {
            // Ids of what is hidden, not of what is shown: two empty lists mean that everything is
            // visible.
            QStringList categories, foods;
            int tab = 0;
            QString search;
            // Unset while loading, and empty when the branch's menu has no categories.
            std::optional<QList<DisplayMenuCategory>> tree;
            std::optional<QString> error;
        };
        auto st = std::make_shared<OverridesState>();
        st->categories = hiddenCategories;
        st->foods = hiddenFoods;
        auto render = std::make_shared<std::function<void()>>();
        QPointer<QWidget> guard(body);
        // Kept out of the body's column, because it goes into the sheet's header further down.
        // render fills it before it has a place there.
        auto *tabsHost = new QWidget;
        new QVBoxLayout(tabsHost);
        tabsHost->layout()->setContentsMargins(0, 0, 0, 0);
        auto *list = new QWidget;
        auto *ll = new QVBoxLayout(list);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(AppSpacing::s);
        auto *searchField = new QLineEdit;
        searchField->setObjectName(QStringLiteral("display_overrides_search"));
        searchField->setPlaceholderText(QStringLiteral("جستجوی نام غذا یا دسته..."));
        auto *searchIcon = searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
        // The action starts with an empty icon, and this callback draws it in the theme's colour
        // for input icons.
        followThemeOf(searchField, [searchIcon](const ThemeData &t) {
            searchIcon->setIcon(AppIcons::icon(AppIcon::search, 18, t.inputIcon));
        });
        // The field sits beside the list, not inside it. A redraw clears the list's layout alone,
        // so the field keeps its focus, text and cursor while someone types.
        col->addWidget(searchField);
        col->addWidget(list);
        // Redraws at once instead of through a timer, since the field that sends the signal is not
        // among the widgets being rebuilt.
        QObject::connect(searchField, &QLineEdit::textChanged, body, [st, render](const QString &t) {
            st->search = t;
            (*render)();
        });
        // The empty slot exists for its capture: the connection holds render for as long as the
        // body lives and releases it when the body is destroyed. Without it, only the search
        // field's connection would own render once the builder returned and no load was pending.
        QObject::connect(body, &QObject::destroyed, body, [render] {});
        const std::weak_ptr<std::function<void()>> weakRender = render;
        auto reload = std::make_shared<std::function<void()>>();
        // This one matters more, as nothing else holds reload strongly. Without it the retry
        // button's weak handle would find nothing.
        QObject::connect(body, &QObject::destroyed, body, [reload] {});
        const std::weak_ptr<std::function<void()>> weakReload = reload;
        *render = [st, ll, tabsHost, searchField, weakRender, weakReload] {
            const std::weak_ptr<std::function<void()>> again = weakRender;
            // Holds render weakly, because a strong handle captured inside render would keep it
            // alive forever. A redraw that comes after render has gone does nothing.
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            clearLayout(tabsHost->layout(), ClearedWidgets::hidden);
            AppSlidingTabBar::Params tp;
            // The number counts hidden entries and appears when there are some: three hidden foods
            // give a label ending in 3, in Persian digits, and none gives the plain name. The tabs
            // are built before the early returns below, so they also show during loading and after
            // an error.
            tp.items = {
                {0,
                 st->categories.isEmpty() ? QStringLiteral("دسته‌بندی‌ها")
                                          : QStringLiteral("دسته‌بندی‌ها (") +
                                                common::toPersianDigits(QString::number(st->categories.size())) + u')',
                 AppIcon::category},
                {1,
                 st->foods.isEmpty()
                     ? QStringLiteral("غذاها و نوشیدنی‌ها")
                     : QStringLiteral("غذاها (") + common::toPersianDigits(QString::number(st->foods.size())) + u')',
                 AppIcon::menuBook}};
            tp.selectedValue = st->tab;
            tp.onChanged = [st, rerender](const QVariant &v) {
                st->tab = v.toInt();
                // Queued, because render clears the tab bar whose callback is still running.
                QTimer::singleShot(0, rerender);
            };
            auto *bar = new AppSlidingTabBar(std::move(tp));
            bar->setObjectName(QStringLiteral("display_overrides_tabs"));
            tabsHost->layout()->addWidget(bar);
            // Search applies to foods alone. The text stays in the state while the field is
            // hidden, so the same filter is in force on returning to the foods tab.
            searchField->setVisible(st->tab == 1);
            clearLayout(ll, ClearedWidgets::hidden);
            // Comes before the loading test, since a failed load leaves the tree unset as well.
            if (st->error) {
                ll->addWidget(new AppErrorState(QStringLiteral("خطا در بارگذاری منوی شعبه"), *st->error, [weakReload] {
                    if (auto r = weakReload.lock()) (*r)();
                }));
                return;
            }
            if (!st->tree) {
                ll->addWidget(new AppLoadingState);
                return;
            }
            if (st->tree->isEmpty()) {
                ll->addWidget(new EmptyStateView(
                    QStringLiteral("منو خالی است"),
                    QStringLiteral("هیچ دسته‌بندی فعالی برای این شعبه یافت نشد."),
                    AppIcon::menuBook));
                return;
            }
            if (st->tab == 0) {
                ll->addWidget(displayLabel(
                    QStringLiteral(
                        "با غیرفعال‌سازی هر دسته‌بندی، آن دسته و تمام غذاهای زیرمجموعه‌اش در تلویزیون پنهان خواهند شد."),
                    AppTypography::font(12), roles::onSurfaceVariant));
                for (const DisplayMenuCategory &c : *st->tree) {
                    const bool hidden = st->categories.contains(c.id);
                    auto *tile = new DisplayVisibilityRow(
                        AppIcon::category, c.name.isEmpty() ? QStringLiteral("بدون نام") : c.name,
                        common::toPersianDigits(QString::number(c.foodsInMenu)) + QStringLiteral(" غذا در این دسته"),
                        !hidden);
                    tile->setObjectName(QStringLiteral("display_override_category_") + c.id);
                    tile->setOnChanged([st, id = c.id, rerender](bool shown) {
                        // Taken out first and added back when hidden, so an id is never listed
                        // twice. The foods list is left alone: hiding a category does not add its
                        // foods to it.
                        st->categories.removeAll(id);
                        if (!shown) st->categories << id;
                        // The redraw brings the count in the tab label up to date. It is queued
                        // because it replaces the row that is calling.
                        QTimer::singleShot(0, rerender);
                    });
                    ll->addWidget(tile);
                }
                return;
            }
            // Trimmed, so a search of spaces alone lists every food.
            const QString q = st->search.trimmed();
            int shown = 0;
            for (const DisplayMenuCategory &c : *st->tree)
                for (const auto &[foodId, foodName] : c.foods) {
                    // A match on the category name keeps all of its foods: searching for kebab
                    // under a category named Kebabs lists its rice as well. Case is ignored.
                    if (!q.isEmpty() && !foodName.contains(q, Qt::CaseInsensitive) &&
                        !c.name.contains(q, Qt::CaseInsensitive))
                        continue;
                    ++shown;
                    // Looks at the food's own entry, so a food in a hidden category still shows as
                    // switched on here unless it is hidden itself.
                    const bool hidden = st->foods.contains(foodId);
                    auto *tile = new DisplayVisibilityRow(AppIcon::fastfood, foodName, c.name, !hidden);
                    tile->setObjectName(QStringLiteral("display_override_food_") + foodId);
                    tile->keepNoteWhenHidden();
                    tile->setOnChanged([st, id = foodId, rerender](bool on) {
                        // If one food id is listed under two categories, both rows share this
                        // entry, and the queued redraw brings the other row into step.
                        st->foods.removeAll(id);
                        if (!on) st->foods << id;
                        QTimer::singleShot(0, rerender);
                    });
                    ll->addWidget(tile);
                }
            // Counts rows actually added, so a search without a match gives a message instead of a
            // blank list.
            if (shown == 0)
                ll->addWidget(new EmptyStateView(QStringLiteral("موردی یافت نشد"),
                                                 QStringLiteral("غذایی مطابق با جستجوی شما پیدا نشد."),
                                                 AppIcon::search));
        };
        (*render)();
        if (deps.menuTree) {
            const QString branch = *branchId;
            // Fills the tree or the error text and then redraws. It does not clear an old error
            // itself: the first run starts with none, and reload clears it beforehand.
            const std::function<QCoro::Task<void>()> load = [deps, branch, st, guard, render]() -> QCoro::Task<void> {
                try {
                    const QString b = branch;
                    const std::vector<Json> tree = co_await deps.menuTree(b);
                    // Merged so that a category shared by several menus gets one row and one
                    // switch for its id.
                    st->tree = mergeMenuCategories(tree);
                } catch (const common::WaitAbandoned &) {
                    // Keeps an abandoned wait from being shown as a loading error; the redraw is
                    // skipped too.
                    throw;
                } catch (...) {
                    st->error = userMessage(std::current_exception());
                }
                // The sheet may have closed during the await, and its layouts would then be gone.
                if (guard) (*render)();
            };
            *reload = [load, st, render] {
                // The hidden lists are not reset, so switches flipped before a retry keep their
                // position.
                st->tree.reset();
                st->error.reset();
                (*render)();
                common::spawn(load, QStringLiteral("display menu tree"));
            };
            common::spawn(load, QStringLiteral("display menu tree"));
        }
        auto *save =
            new AppButton(QStringLiteral("ذخیره استثنائات"), AppButtonType::primary, AppIcon::checkCircleOutline);
        save->setObjectName(QStringLiteral("display_overrides_save"));
        save->setFullWidth(true);
        save->setOnPressed([deps, id, st, save] {
            const std::function<QCoro::Task<void>()> write = [deps, id, st]() -> QCoro::Task<void> {
                // Made as arrays from the start: a default Json is null, and an empty list has to
                // go out as an empty array.
                Json cats = Json::array(), foods = Json::array();
                for (const QString &c : st->categories)
                    cats.push_back(c.toStdString());
                for (const QString &f : st->foods)
                    foods.push_back(f.toStdString());
                // The full lists are sent, not the changes. Opened with c1 hidden, then c1 shown
                // and c2 hidden, it sends c2 alone. Two empty arrays are a valid save and mean
                // that nothing is hidden.
                const Json body = Json::object({{"hidden_category_ids", cats}, {"hidden_food_ids", foods}});
                DisplaysState &state = deps.state;
                const QString displayId = id;
                // Nothing is caught here, so a failed update skips the tracking below and the
                // exception reaches the code that runs write.
                co_await state.updateDisplayOverrides(displayId, body);
                if (state.tracker())
                    state.tracker()->trackAction(QStringLiteral("update_overrides"), displayId,
                                                 QStringLiteral("displays"),
                                                 Json{{"hidden_categories_count", int(st->categories.size())},
                                                      {"hidden_foods_count", int(st->foods.size())}});
            };
            saveThenClose(save, QStringLiteral("خطا در ثبت استثنائات"), QStringLiteral("display overrides save"),
                          write);
        });
        QiroBottomSheet::Params params = sheetParamsFor(
            QStringLiteral("استثنائات و پنهان‌سازی اقلام"),
            QStringLiteral(
                "مدیریت اقلامی که روی این صفحه تلویزیون نمایش داده نمی‌شوند"),
            body, save);
        // The tabs stay under the header while the list scrolls.
        tabsHost->layout()->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::sm);
        // This is what puts the tabs into the sheet, and it has to be set before params is moved
        // into it.
        params.headerBottom = tabsHost;
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_overrides_sheet"));
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // True needs a result that converts to true; a sheet that closes without one gives false.
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
