/*
 * Shows a searchable, paged list of ingredients and leads from a card to its form, its options or
 * its deletion. The constructor hands the ingredients list of the inventory state to a paged view,
 * which calls back for cards and signals a sync, after which the count, the empty texts and the
 * card heights are set again. Search text goes the other way, from the field into the list's
 * query. The form, the options and the deletion run as coroutines that hold a QPointer to the
 * page, since it may be gone when they resume.
 */
#include "features/inventory/presentation/ingredients_list_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// What the shared ingredient card and its options preview show.
IngredientCardData cardData(const Ingredient &i) {
    // An absent description becomes an empty string, and the venue name is left at its default
    // when the ingredient has no venue.
    IngredientCardData d;
    d.name = i.name;
    d.description = i.description.value_or(QString());
    d.displayUnit = i.displayUnit();
    if (i.venue) d.venueName = i.venue->name;
    d.unitPrice = i.unitPrice;
    d.unlimitedStock = i.isInfinite;
    d.isActive = i.isActive;
    d.thumbnailUrl = i.thumbnailUrl;
    d.imageUrl = i.imageUrl;
    return d;
}

// Two columns from 900 px, as the placeholder lays its cards out.
bool twoColumns(int width) { return width >= 900; }

} // namespace

IngredientsListPage::IngredientsListPage(InventoryPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("ingredients_list_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, AppSpacing::md, 0, 0);
    outer_->setSpacing(AppSpacing::sm);
    // This early return leaves list_, count_ and search_ null while the page can still receive
    // resize and palette events, which is why changeEvent and fitCards test list_ first.
    if (!deps_.canView()) {
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("مواد اولیه و انبار")));
        return;
    }
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("مواد اولیه");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.services = deps_.headerServices;
    top.location = deps_.location;
    top.actions << catalog::catalogSidebarButton(QStringLiteral("/ingredients"), deps_.headerServices);
    outer_->addWidget(new AppPageHeaderTopBar(std::move(top)));
    if (deps_.canManage() && deps_.speedDial) {
        SpeedDialOption add;
        add.icon = NavGlyph::grain;
        add.label = QStringLiteral("ماده اولیه جدید");
        // The shell keeps the options a moment after the page has gone.
        const QPointer<IngredientsListPage> self(this);
        add.onTap = [self] {
            if (self) self->openForm(std::nullopt);
        };
        auto *dial = SpeedDialRegistrar::options(*deps_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("ingredients_speed_dial"));
    }
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("ingredients_search"));
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.hintText = QStringLiteral("جستجوی ماده اولیه...");
    sp.onChanged = [this](const QString &t) { setSearchText(t); };
    sp.onClear = [this] { setSearchText(QString()); };
    auto *searchBar = new AppPageHeaderSearchBar(std::move(sp));
    // The list is held by the inventory state and not by the page, so it can arrive already
    // started. A started list without a query is invalidated further down, and any other gets an
    // empty query.
    IngredientsList &list = deps_.state.ingredients();

    count_ = invLabel(QString(), AppTypography::figures(12), roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("ingredients_count"));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("ingredients");
    lp.above = {searchBar};
    lp.rowsHeader = count_;
    lp.loadingView = ingredientsSkeleton(width() >= 900);
    lp.errorTitle = QStringLiteral("خطا در بارگذاری مواد اولیه:");
    lp.emptyIcon = AppIcon::inventory;
    if (deps_.canManage()) {
        lp.emptyActionLabel = QStringLiteral("افزودن ماده اولیه");
        lp.onEmptyAction = [this] { openForm(std::nullopt); };
    }
    lp.moreLabel = QStringLiteral("نمایش بیشتر");
    // fitCards uses the same twoColumns test for the card heights, so the limit must stay in one
    // place: 900 px gives two columns, 899 px gives one.
    lp.columnsFor = [](int width) { return twoColumns(width) ? 2 : 1; };
    lp.columnSpacing = 12;
    PagedListPage::Rows<Ingredient> rows;
    rows.create = [this](const Ingredient &i) { return newCard(i); };
    // Equality is judged on the wire JSON, so a field that toWireJson leaves out cannot make two
    // versions of an ingredient count as different.
    rows.same = [](const Ingredient &a, const Ingredient &b) { return a.toWireJson() == b.toWireJson(); };
    list_ = new PagedListPage(std::move(lp), list, std::move(rows));
    list_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("ingredients_refresh"));
    outer_->addWidget(list_, 1);
    // A sync can bring new cards that have no height rule yet, so fitCards runs after it. The
    // rendered signal goes out last, when the count and the heights are in place.
    connect(list_, &PagedListPage::synced, this, [this] {
        showSearch();
        fitCards();
        emit rendered();
    });
    // The page starts from the whole list, whatever another screen searched.
    if (!list.query().isEmpty() || !list.wasStarted())
        common::spawn(list.setQuery(QString()), QStringLiteral("ingredients list"));
    else
        list.invalidate();
    // Sets the count and the empty texts now, without waiting for the first sync.
    showSearch();
}

void IngredientsListPage::setSearchText(const QString &text) {
    // setText moves the cursor of a QLineEdit to the end, so it runs only when the text differs.
    // While the user types, the field already holds the text and the cursor stays where it is.
    if (search_->text() != text) search_->setText(text);
    // The query is trimmed while the field keeps what was typed, so a trailing space between two
    // words does not change the search.
    common::spawn(deps_.state.ingredients().setQuery(text.trimmed()), QStringLiteral("ingredients search"));
}

void IngredientsListPage::openForm(const std::optional<QString> &ingredientId, int screen) {
    QPointer<IngredientsListPage> self(this);
    // The id and the deps are copied into the closure, because the caller's reference may end when
    // openForm returns while the form stays open. The page is tested before the form opens and
    // again after it closes.
    const std::function<QCoro::Task<void>()> run = [self, ingredientId, screen, deps = deps_]() -> QCoro::Task<void> {
        if (!self) co_return;
        co_await showIngredientForm(self, deps, ingredientId, screen);
        // Saved or not, the list reloads.
        if (self) co_await self->deps_.state.ingredients().refresh();
    };
    common::spawn(run, QStringLiteral("ingredient form"));
}

void IngredientsListPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A theme switch builds the cards again in the new colours.
    if (e->type() != QEvent::PaletteChange || queued_ || !list_) return;
    // Several palette events can come in a row; the flag folds those that arrive before the timer
    // fires into one rebuild. The zero timer waits for the event loop, and with the page as its
    // context it does not fire after the page is destroyed.
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync, so a palette change that arrives during the rebuild can queue
        // another one.
        queued_ = false;
        list_->sync(true);
    });
}

void IngredientsListPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // A resize can cross the column limit, which changes the height rule for cards that already
    // exist.
    fitCards();
}

void IngredientsListPage::fitCards() {
    if (!list_) return;
    const bool grid = twoColumns(list_->width());
    for (IngredientCard *card : list_->findChildren<IngredientCard *>()) {
        if (grid) {
            card->setFixedHeight(110);
        } else {
            // setFixedHeight sets the minimum and the maximum together, so both are reset here;
            // with one of them left, a card would stay bound to 110 px after the grid turned into
            // a single column.
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
}

void IngredientsListPage::showSearch() {
    IngredientsList &list = deps_.state.ingredients();
    const bool searched = !list.query().isEmpty();
    list_->emptyView()->setTexts(searched
                                     ? QStringLiteral("موردی یافت نشد")
                                     : QStringLiteral("هنوز ماده اولیه‌ای تعریف نشده است"),
                                 searched ? QStringLiteral("با عبارت دیگری جستجو کنید.")
                                          : QStringLiteral("برای ثبت مواد اولیه و اتصال به فرمول غذاها، روی دکمه "
                                                           "افزودن کلیک کنید."));
    // An empty search result does not mean that there are no ingredients, so the add button is
    // hidden until the query is empty again.
    if (AppButton *add = list_->emptyView()->actionButton()) add->setVisible(!searched);
    // A value of 20 with atLeast set reads as "at least 20 ingredients"; without the flag the
    // label gives the plain figure.
    const ListCount count = list.count();
    // Latin digits, as the count header always reads.
    QString countText = QString::number(count.value) + QStringLiteral(" ماده اولیه");
    // Only loaded pages counted and more follow: without this the figure would understate the list.
    if (count.atLeast) countText = QStringLiteral("دست‌کم ") + countText;
    count_->setText(countText);
}

QWidget *IngredientsListPage::newCard(const Ingredient &i) {
    const bool manage = deps_.canManage();
    auto *card = new IngredientCard(cardData(i), manage);
    card->setObjectName(QStringLiteral("ingredient_card_") + i.id);
    // Without the right to manage, a card neither opens nor offers options.
    if (!manage) {
        card->card()->setTappable(false);
        return card;
    }
    // The id is copied into the handler, because the reference to the ingredient need not last
    // until the tap.
    connect(card, &EntityCardFrame::tapped, this, [this, id = i.id] { openForm(id); });
    if (AppIconButton *more = card->optionsButton())
        more->setObjectName(QStringLiteral("ingredient_card_options_") + i.id);
    connect(card, &EntityCardFrame::optionsTapped, this,
            [this, card, i] { common::spawn(showOptions(card, i), QStringLiteral("ingredient options")); });
    return card;
}

// The ingredient is taken by value: a coroutine keeps its parameters in its frame, whereas a
// reference could dangle once the overlay suspends it. The card pointer is used before that
// suspension and not after it.
QCoro::Task<void> IngredientsListPage::showOptions(QWidget *card, Ingredient ingredient) {
    QPointer<IngredientsListPage> self(this);
    const std::optional<IngredientCardOption> choice =
        co_await showIngredientCardOptionsOverlay(this, card, cardData(ingredient));
    if (!self || !choice) co_return;
    switch (*choice) {
    case IngredientCardOption::edit: openForm(ingredient.id, 0); break;
    case IngredientCardOption::insights: openForm(ingredient.id, 1); break;
    case IngredientCardOption::delete_: co_await deleteIngredient(ingredient); break;
    }
}

QCoro::Task<void> IngredientsListPage::deleteIngredient(Ingredient ingredient) {
    QPointer<IngredientsListPage> self(this);
    const bool sure = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"),
        QStringLiteral("آیا از حذف ماده اولیه «") + ingredient.name +
            QStringLiteral("» اطمینان دارید؟ اگر این ماده در فرمول غذایی استفاده شده باشد، ممکن است با خطا مواجه "
                           "شوید."),
        QStringLiteral("حذف ماده اولیه"), QStringLiteral("انصراف"), true);
    // If the page has gone while the question was open, even a yes deletes nothing, since the
    // mutations and the window are reached through the page.
    if (!sure || !self) co_return;
    deps_.mutations.deleteIngredientWithUndo(window(), ingredient.id, ingredient.name);
}

} // namespace qiro::app::inventory
