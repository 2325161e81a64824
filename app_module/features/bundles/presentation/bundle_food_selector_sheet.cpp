/*
 * Shows a bottom sheet in which the user picks foods for a bundle, and hands the picked foods back
 * to the awaiting caller. The coroutine at the end and the sheet share one selection object: the
 * sheet changes it on each tap and closes with true on confirm, and the coroutine then reads the
 * foods from it. One render function rebuilds the chips and rows from that selection and the
 * catalog's lists. Taps, search edits and list changes alter the state first and then ask for a
 * redraw, which runs once control is back in the event loop. Further pages load as the end of the
 * list comes near.
 */
#include "core/theme/app_spacing.h"
#include "features/bundles/presentation/bundle_form_parts.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/state/catalog_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/self_referring.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <optional>

namespace qiro::app {

using namespace bundle_parts;

namespace {

// What the user has picked and is looking at. It lives outside the widgets because each render
// throws the rows away, and because the caller reads it after the sheet has closed.
struct FoodSelection {
    QString category = QStringLiteral("all");
    QString search;
    std::vector<Food> chosen;     // in the order chosen
    // Keyed by food id and holding PreviewBox::Look as an int. A food hidden by the search keeps
    // its entry, so it eases from the look it was last drawn with when it comes back.
    std::map<QString, int> looks; // each row's look at the last render, to ease a change
    // A linear search by id, not by whole food, so a reloaded copy of the same food still counts
    // as chosen.
    bool has(const QString &id) const {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Food &f) { return f.id == id; });
    }
};

// The row's end mark: a filled accent circle with a white check when chosen, else an outlined grey one with a plus.
QWidget *pickMark(bool chosen) {
    auto *mark = new QFrame;
    mark->setObjectName(chosen ? QStringLiteral("bundle_food_mark_chosen") : QStringLiteral("bundle_food_mark_add"));
    mark->setFixedSize(30, 30);
    // The colours are asked of the theme through a function instead of being fixed here. The
    // radius of 15 is half of the 30 px side, which makes the frame a circle.
    styleSheetFromTheme(mark, [chosen](const ThemeData &t) {
        return chosen ? QStringLiteral("QFrame{background:%1;border-radius:15px;}").arg(t.colors.primary.name())
                      : QStringLiteral("QFrame{background:transparent;border:1.5px solid %1;border-radius:15px;}")
                            .arg(withOpacity(t.colors.outline, 0.7).name(QColor::HexArgb));
    });
    auto *l = new QVBoxLayout(mark);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AppIconView(chosen ? AppIcon::check : AppIcon::add, 16,
                                 chosen ? AppIconView::ColorRole([](const ThemeData &t) { return t.colors.onPrimary; })
                                        : AppIconView::ColorRole(roles::onSurfaceVariant)),
                 0, Qt::AlignCenter);
    return mark;
}

// Builds the sheet and wires it up; the handlers share ownership of sel, while catalogState is a
// plain pointer and has to outlive the sheet. The ids in existingFoodIds are copied once, so foods
// added to the bundle elsewhere while the sheet is open are not marked.
QWidget *buildFoodSelector(std::shared_ptr<FoodSelection> sel, catalog::CatalogState *catalogState,
                           QStringList existingFoodIds) {
    auto *head = new QWidget;
    auto *headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(0, 0, 0, AppSpacing::xs);
    headCol->setSpacing(AppSpacing::sm);
    auto *search = new AppTextField;
    search->setObjectName(QStringLiteral("bundle_food_search"));
    search->setHint(QStringLiteral("جستجوی نام غذا..."));
    search->setPrefixIcon(AppIcon::search);
    // The clear mark stands at the field's end while there is text.
    auto *clearSearch = new AppIconButton(AppIcon::close, 16, 28, roles::onSurfaceVariant);
    clearSearch->setObjectName(QStringLiteral("bundle_food_search_clear"));
    clearSearch->setTooltip(QStringLiteral("پاک کردن"));
    // Clearing goes through the field's controller, whose textChanged handler below empties the
    // search, hides this mark and asks for a redraw.
    clearSearch->setOnPressed([search] { search->controller()->setText(QString()); });
    search->setSuffixWidget(clearSearch);
    clearSearch->setVisible(false);
    // The sheet lays the header's bottom out edge to edge: the field keeps the
    // title's and the list's side padding.
    auto *searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(kSheetDefaultPadding.left(), 0, kSheetDefaultPadding.right(), 0);
    searchBox->addWidget(search);
    headCol->addLayout(searchBox);
    // Whole category names: the row scrolls sideways, starting in line with the field.
    auto *chipScroll = new ChipRow(QStringLiteral("bundle_food_categories"), kSheetDefaultPadding.left());
    QWidget *chipsBox = chipScroll->content();
    QHBoxLayout *chipRow = chipScroll->row();
    headCol->addWidget(chipScroll);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(AppSpacing::sm);
    auto *footer = new QWidget;
    auto *footerCol = new QVBoxLayout(footer);
    footerCol->setContentsMargins(0, 0, 0, 0);
    auto *confirm = new AppButton(QStringLiteral("یک یا چند غذا انتخاب کنید"));
    confirm->setObjectName(QStringLiteral("bundle_food_confirm"));
    confirm->setFullWidth(true);
    confirm->setEnabled(false);
    footerCol->addWidget(confirm);
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("انتخاب غذا برای پکیج");
    p.subtitle = QStringLiteral("غذاهای مورد نظر خود را برای افزودن به پکیج انتخاب کنید.");
    // The number chosen so far, beside the title while there is one.
    auto *picked = new ThemedLabel(QString(), AppTypography::figures(11, 700),
                                   [](const ThemeData &t) { return t.colors.primary; });
    picked->setObjectName(QStringLiteral("bundle_food_selected_pill"));
    picked->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
    picked->setStyleSheet(QStringLiteral("QLabel#bundle_food_selected_pill{background:rgba(94,187,157,0.14);"
                                         "border-radius:10px;}"));
    picked->hide();
    p.trailing = picked;
    p.headerBottom = head;
    p.body = body;
    p.footer = footer;
    auto *sheet = new QiroBottomSheet(std::move(p));

    sheet->setLayoutDirection(Qt::RightToLeft);
    sheet->setObjectName(QStringLiteral("bundle_food_selector"));
    // The deferred handlers hold this guarded pointer and return early once the sheet has been
    // destroyed.
    QPointer<QiroBottomSheet> guard(sheet);
    auto render = selfReferring(sheet);
    // True while a redraw is queued. Ten list changes in a row therefore cost one rebuild, not
    // ten.
    auto scheduled = std::make_shared<bool>(false);
    // Redraws once after the event that asked for it.
    auto later = [guard, render, scheduled] {
        // A redraw clears the layout holding the very chip or row whose handler asked for it, so
        // it must not run inside that handler. The flag is lowered before the render starts, so a
        // change raised during the render can queue another one.
        if (!guard || *scheduled) return;
        *scheduled = true;
        QTimer::singleShot(0, guard, [render, scheduled] {
            *scheduled = false;
            (*render)();
        });
    };
    // The next page of the shown category once the list is scrolled to
    // within 200 px of its end; the list's own guard skips a running load.
    auto watching = std::make_shared<bool>(false);
    // The function refers to itself through a weak pointer, because a strong one would keep it
    // alive for good. The scroll bar connections hold it strongly, but they end with the sheet,
    // which is their context object.
    auto loadNearEnd = std::make_shared<std::function<void()>>();
    *loadNearEnd = [guard, body, catalogState, sel, watching, weak = std::weak_ptr(loadNearEnd)] {
        if (!guard) return;
        // The sheet puts the body inside its scroll area, so that area is found by walking up the
        // parents. If there is none yet, nothing is connected, and a later call tries again.
        QWidget *w = body;
        while (w && !qobject_cast<QScrollArea *>(w))
            w = w->parentWidget();
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area) return;
        QScrollBar *bar = area->verticalScrollBar();
        // Connecting once matters: this function runs after many renders, and each extra pair of
        // connections would repeat the check on every scroll.
        if (!*watching) {
            // From now on every scroll, and every new length of the list, asks again.
            *watching = true;
            if (const auto again = weak.lock()) {
                QObject::connect(bar, &QScrollBar::valueChanged, guard, [again] { (*again)(); });
                QObject::connect(bar, &QScrollBar::rangeChanged, guard, [again] { (*again)(); });
            }
        }
        // Rows just built may not be laid out yet: their own height counts too.
        int end = bar->maximum();
        // The scroll bar's maximum can lag behind rows that were just added. With content 1200 px
        // high in a 600 px view the end is 600, even if the bar still says 0.
        if (QWidget *content = area->widget())
            end = std::max(end, content->sizeHint().height() - area->viewport()->height());
        // With an end of 600, loading starts from a scroll value of 400. A list too short to
        // scroll has an end of 0, so the value 0 is not below -200 and the next page is asked for
        // at once.
        if (bar->value() < end - 200) return;
        // The category is read at the time of the call, so a check queued before a change of
        // category works on the list now shown. A list without its first page is left to
        // ensureLoaded in the render.
        catalog::FoodsListNotifier &next = catalogState->foods(sel->category);
        if (next.valueOrNull() && next.hasMore() && !next.isLoadingMore())
            common::spawn(next.loadMore(), QStringLiteral("foods"));
    };
    *render = [=] {
        if (!guard) return;
        const int n = int(sel->chosen.size());
        const QString count = common::toPersianDigits(QString::number(n));
        confirm->setText(n > 0 ? QStringLiteral("افزودن ") + count + QStringLiteral(" غذا به پکیج")
                               : QStringLiteral("یک یا چند غذا انتخاب کنید"));
        guard->setSubtitle(n > 0 ? count + QStringLiteral(" غذا برای افزودن انتخاب شده است")
                                 : QStringLiteral("غذاهای مورد نظر خود را برای افزودن به پکیج انتخاب کنید."));
        picked->setText(QStringLiteral("✓ ") + count + QStringLiteral(" انتخاب شده"));
        picked->setVisible(n > 0);
        confirm->setEnabled(n > 0);
        clearLayout(chipRow);
        const auto addChip = [&](const QString &id, const QString &name) {
            auto *chip = new AppSelectableChip(name, sel->category == id);
            chip->setObjectName(QStringLiteral("bundle_food_category_") + id);
            chip->setIcon(id == QLatin1String("all") ? AppIcon::menu : AppIcon::fastfood);
            chip->setOnSelected([=](bool on) {
                // A tap on the current category changes nothing, so one category is selected at
                // all times.
                if (!on || sel->category == id) return;
                sel->category = id;
                // Another category starts at the top of its list.
                QWidget *w = body;
                while (w && !qobject_cast<QScrollArea *>(w))
                    w = w->parentWidget();
                if (auto *area = qobject_cast<QScrollArea *>(w)) area->verticalScrollBar()->setValue(0);
                // The sheet listens to the list of a category from the moment it is picked;
                // without this its pages would arrive and the skeleton would stay. The list for
                // "all" is connected further down.
                QObject::connect(&catalogState->foods(id), &StateBase::changed, guard, later, Qt::UniqueConnection);
                later();
            });
            chipRow->addWidget(chip);
            // Holding each chip at its hinted width keeps the layout from squeezing the names; the
            // box's own minimum width below then makes the row overflow and scroll.
            chip->setMinimumWidth(chip->sizeHint().width());
        };
        addChip(QStringLiteral("all"), QStringLiteral("همه دسته‌ها"));
        // Until the categories have loaded, the chip for all foods stands alone; their change
        // signal brings the others in.
        if (const auto *cats = catalogState->categories().valueOrNull())
            for (const auto &c : cats->items)
                addChip(c.id, c.name);
        chipRow->addStretch(1);
        chipsBox->setMinimumWidth(chipsBox->sizeHint().width());
        clearLayout(list);
        catalog::FoodsListNotifier &foods = catalogState->foods(sel->category);
        // Called on each render, so a category opened for the first time starts loading here.
        foods.ensureLoaded();
        const auto *state = foods.valueOrNull();
        // The skeleton shows just when there is nothing to draw. A list that reloads while it
        // still has its value keeps its rows on screen.
        if (!state && foods.isLoading()) {
            // Six rows' worth of placeholders, shimmering together.
            auto *rows = new AppSkeletonGroup(nullptr, 1500);
            rows->setObjectName(QStringLiteral("bundle_food_skeleton"));
            auto *rowsCol = new QVBoxLayout(rows);
            rowsCol->setContentsMargins(0, 0, 0, 0);
            rowsCol->setSpacing(AppSpacing::sm);
            for (int i = 0; i < 6; ++i) {
                // Each bar's phase is 0.08 after the one above it, from 0 for the first to 0.4 for
                // the sixth.
                auto *bar = new AppSkeleton(-1, 68, SkeletonShape::roundedRectangle, std::nullopt, 0.08 * i);
                bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                rowsCol->addWidget(bar);
            }
            list->addWidget(rows);
            return;
        }
        // No value and no load running means the load ended without data, so the error text takes
        // the place of the rows.
        if (!state) {
            list->addWidget(formLabel(QStringLiteral("خطا در بارگذاری غذاها: ") +
                                          (foods.error() ? userMessage(foods.error()) : QString()),
                                      13, 400, roles::error));
            return;
        }
        int shown = 0;
        for (const Food &f : state->items) {
            // The search works on the foods already loaded and matches the name or, where there is
            // one, the description. Both sides are in lower case, since sel->search was lowered
            // when it was stored.
            if (!sel->search.isEmpty() && !f.name.toLower().contains(sel->search) &&
                !(f.description && f.description->toLower().contains(sel->search)))
                continue;
            ++shown;
            const bool inBundle = existingFoodIds.contains(f.id);
            const bool chosen = sel->has(f.id);
            // Being in the bundle wins over being chosen, in the look here as well as in the end
            // mark below.
            auto *row = new PreviewBox(inBundle ? PreviewBox::Look::added
                                       : chosen ? PreviewBox::Look::chosen
                                                : PreviewBox::Look::row,
                                       QMargins(10, 8, 10, 8));
            row->setObjectName(QStringLiteral("bundle_food_") + f.id);
            // The row is a new widget each time, so its former look comes from the map. After a
            // tap, a row goes from Look::row to Look::chosen over 180 ms; a food drawn for the
            // first time has no entry and appears without easing.
            if (const auto before = sel->looks.find(f.id); before != sel->looks.end())
                row->animateFrom(PreviewBox::Look(before->second), 180);
            sel->looks[f.id] = int(row->look());
            auto *line = new QHBoxLayout;
            line->setSpacing(AppSpacing::m);
            AppFoodImage *picture = foodPicture(f, 50, AppIcon::restaurant);
            line->addWidget(picture, 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            auto *foodName = formLabel(f.name, 14, 700, inBundle ? roles::onSurfaceVariant : roles::onSurface);
            foodName->setWordWrap(false);
            foodName->setElide(true);
            texts->addWidget(foodName);
            bool ok = false;
            // A price that cannot be read as a number is shown as zero.
            const double price = f.basePrice.toDouble(&ok);
            auto *priceLabel =
                formLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(ok ? price : 0.0)), 12, 500, roles::primary);
            texts->addWidget(priceLabel);
            line->addLayout(texts, 1);
            if (inBundle) {
                // Already in the bundle: its picture and texts fade back.
                for (QWidget *faded : std::initializer_list<QWidget *>{picture, foodName, priceLabel}) {
                    // Each widget gets its own effect, because Qt lets a graphics effect belong to
                    // one widget at a time. Fading the parts instead of the whole row leaves the
                    // box and its status chip at full strength.
                    auto *effect = new QGraphicsOpacityEffect(faded);
                    effect->setOpacity(0.6);
                    faded->setGraphicsEffect(effect);
                }
            }
            if (inBundle)
                line->addWidget(AppStatusChip::inactive(QStringLiteral("اضافه شده")));
            else
                line->addWidget(pickMark(chosen));
            row->column()->addLayout(line);
            // Foods already in the bundle get no tap handler, so they can't be chosen a second
            // time.
            if (!inBundle) {
                // The loop variable refers into the list's state, which may be replaced before the
                // tap comes. The row therefore keeps its own copy.
                const Food food = f;
                row->setOnTap([=] {
                    // A tap toggles the food and keeps the order of the others. With A, B and C
                    // chosen, tapping B twice gives A, C, B.
                    if (sel->has(food.id))
                        std::erase_if(sel->chosen, [&](const Food &x) { return x.id == food.id; });
                    else
                        sel->chosen.push_back(food);
                    later();
                });
            }
            list->addWidget(row);
        }
        // The empty view must wait for the last page: with a search that matches nothing so far,
        // the spinner stays and further pages are fetched until a match turns up or the pages run
        // out.
        if (state->hasMore || state->isLoadingMore) {
            // The list's last row: a small spinner that asks for the next page once it is built.
            auto *more = new AppSpinner(20);
            more->setObjectName(QStringLiteral("bundle_food_more"));
            list->addWidget(more, 0, Qt::AlignHCenter);
            // Built within reach of the view's end (a list too short to
            // scroll), it asks for the next page; further down, the scroll does.
            if (state->hasMore && !state->isLoadingMore)
                QTimer::singleShot(0, sheet, [loadNearEnd] { (*loadNearEnd)(); });
        } else if (shown == 0) {
            list->addWidget(new EmptyStateView(QStringLiteral("غذایی یافت نشد"),
                                               QStringLiteral("موردی با این مشخصات یافت نشد."), AppIcon::searchOff));
        }
        list->addStretch(1);
    };
    QObject::connect(search, &AppTextField::changed, sheet, [=](const QString &t) {
        sel->search = t.trimmed().toLower();
        clearSearch->setVisible(!sel->search.isEmpty());
        later();
    });
    // Text set through the controller, as by the clear mark, is followed here as well. If one edit
    // reaches both handlers they store the same search, and the queued flag folds their redraws
    // into one.
    QObject::connect(search->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
        sel->search = t.trimmed().toLower();
        clearSearch->setVisible(!sel->search.isEmpty());
        later();
    });
    QObject::connect(&catalogState->categories(), &StateBase::changed, sheet, later);
    QObject::connect(&catalogState->foods(QStringLiteral("all")), &StateBase::changed, sheet, later);
    catalogState->categories().ensureLoaded();
    // The sheet closes with a bare true; the foods themselves travel back through sel.
    confirm->setOnPressed([=] {
        if (!sel->chosen.empty()) sheet->closeWith(QVariant(true));
    });
    (*render)();
    // The first render runs before the sheet is returned, so it opens with its chips and a first
    // state of the list already in place.
    return sheet;
}

} // namespace

// Returns the chosen foods in the order chosen, or nullopt when the user leaves without
// confirming; the result is never an empty vector.
QCoro::Task<std::optional<std::vector<Food>>> BundleFoodSelectorSheet::show(QWidget *context, BundlesPageDeps deps,
                                                                            QStringList existingFoodIds) {
    auto sel = std::make_shared<FoodSelection>();
    catalog::CatalogState *catalogState = &deps.catalog;
    const std::function<QWidget *()> builder = [sel, catalogState, existingFoodIds] {
        return buildFoodSelector(sel, catalogState, existingFoodIds);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // Dismissing the sheet discards the picks: sel may still hold foods, but without a result they
    // are not returned.
    if (!result || sel->chosen.empty()) co_return std::nullopt;
    co_return sel->chosen;
}

} // namespace qiro::app
