#include "features/inventory/presentation/ingredients_list_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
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
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

class IngredientTapCard : public AppCard {
public:
    explicit IngredientTapCard(std::function<void()> onTap) : AppCard(nullptr), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

IngredientsListPage::IngredientsListPage(InventoryPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("ingredients_list_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 12, 0, 0);
    outer_->setSpacing(8);
    if (!deps_.canView()) {
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("مواد اولیه")));
        return;
    }
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("مواد اولیه");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.services = deps_.headerServices;
    top.location = deps_.location;
    top.actions << catalog::catalogSidebarButton(QStringLiteral("/ingredients"), deps_.headerServices);
    if (deps_.canManage()) {
        // An icon: the title keeps its room on a phone's width.
        auto *add = new AppIconButton(AppIcon::add, 22, 40, [](const ThemeData &t) { return t.colors.onPrimary; });
        add->setFill([](const ThemeData &t) { return t.colors.primary; });
        add->setObjectName(QStringLiteral("ingredients_add"));
        add->setTooltip(QStringLiteral("ماده اولیه جدید"));
        add->setOnPressed([this] { openForm(std::nullopt); });
        top.actions << add;
    }
    outer_->addWidget(new AppPageHeaderTopBar(std::move(top)));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("ingredients_search"));
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.hintText = QStringLiteral("جستجوی ماده اولیه...");
    sp.onChanged = [this](const QString &t) { setSearchText(t); };
    sp.onClear = [this] { setSearchText(QString()); };
    auto *searchBar = new AppPageHeaderSearchBar(std::move(sp));
    IngredientsList &list = deps_.state.ingredients();

    count_ = invLabel(QString(), AppTypography::figures(12), roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("ingredients_count"));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("ingredients");
    lp.above = {searchBar};
    lp.rowsHeader = count_;
    lp.loadingView = ingredientsSkeleton(width() >= 900);
    lp.errorTitle = QStringLiteral("خطا در بارگذاری مواد اولیه:");
    lp.emptyIcon = AppIcon::eco;
    if (deps_.canManage()) {
        lp.emptyActionLabel = QStringLiteral("افزودن ماده اولیه");
        lp.onEmptyAction = [this] { openForm(std::nullopt); };
    }
    lp.moreLabel = QStringLiteral("نمایش بیشتر");
    PagedListPage::Rows<Ingredient> rows;
    rows.create = [this](const Ingredient &i) { return newCard(i); };
    rows.same = [](const Ingredient &a, const Ingredient &b) { return a.toWireJson() == b.toWireJson(); };
    list_ = new PagedListPage(std::move(lp), list, std::move(rows));
    list_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("ingredients_refresh"));
    outer_->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] {
        showSearch();
        emit rendered();
    });
    // The page starts from the whole list, whatever another screen searched.
    if (!list.query().isEmpty() || !list.wasStarted())
        common::spawn(list.setQuery(QString()), QStringLiteral("ingredients list"));
    else
        list.invalidate();
    showSearch();
}

void IngredientsListPage::setSearchText(const QString &text) {
    if (search_->text() != text) search_->setText(text);
    common::spawn(deps_.state.ingredients().setQuery(text.trimmed()), QStringLiteral("ingredients search"));
}

void IngredientsListPage::openForm(const std::optional<QString> &ingredientId, int screen) {
    QPointer<IngredientsListPage> self(this);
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
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        list_->sync(true);
    });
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
    if (AppButton *add = list_->emptyView()->actionButton()) add->setVisible(!searched);
    const ListCount count = list.count();
    QString countText = common::toPersianDigits(QString::number(count.value)) + QStringLiteral(" ماده اولیه");
    if (count.atLeast) countText = QStringLiteral("دست‌کم ") + countText;
    count_->setText(countText);
}

QWidget *IngredientsListPage::newCard(const Ingredient &i) {
    auto *card = new IngredientTapCard([this, id = i.id] { openForm(id); });
    card->setObjectName(QStringLiteral("ingredient_card_") + i.id);
    auto *h = new QHBoxLayout;
    card->contentLayout()->addLayout(h);
    h->setContentsMargins(14, 10, 14, 10);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    auto *name = invLabel(i.name, AppTypography::font(14, 600));
    name->setWordWrap(false);
    v->addWidget(name);
    QString sub = i.displayUnit();
    if (i.unitPrice)
        sub += QStringLiteral("، ") + moneyText(*i.unitPrice) + QStringLiteral(" برای هر ") + i.displayUnit();
    v->addWidget(invLabel(sub, AppTypography::figures(12), roles::onSurfaceVariant));
    h->addLayout(v, 1);
    if (i.isInfinite) h->addWidget(new AppStatusChip(QStringLiteral("نامحدود"), AppStatusChipType::info));
    if (i.branchInventories && !i.branchInventories->empty())
        h->addWidget(new AppStatusChip(common::toPersianDigits(QString::number(i.branchInventories->size())) +
                                           QStringLiteral(" شعبه"),
                                       AppStatusChipType::neutral));
    if (deps_.canManage()) {
        auto *more = new AppIconButton(AppIcon::moreVert, 20, 36, roles::onSurfaceVariant);
        more->setObjectName(QStringLiteral("ingredient_card_options_") + i.id);
        more->setTooltip(QStringLiteral("گزینه‌ها"));
        more->setOnPressed(
            [this, card, i] { common::spawn(showOptions(card, i), QStringLiteral("ingredient options")); });
        h->addWidget(more);
    }
    return card;
}

QCoro::Task<void> IngredientsListPage::showOptions(QWidget *card, Ingredient ingredient) {
    QPointer<IngredientsListPage> self(this);
    IngredientCardData data;
    data.name = ingredient.name;
    data.description = ingredient.description.value_or(QString());
    data.displayUnit = ingredient.displayUnit();
    const std::optional<IngredientCardOption> choice = co_await showIngredientCardOptionsOverlay(this, card, data);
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
    if (!sure || !self) co_return;
    deps_.mutations.deleteIngredientWithUndo(window(), ingredient.id, ingredient.name);
}

} // namespace qiro::app::inventory
