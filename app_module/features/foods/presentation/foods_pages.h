#pragma once

#include "common/json/json.h"
#include "core/state/paged_list.h"
#include "features/foods/presentation/foods_filter_bottom_sheet.h"
#include "shared/components/search_select.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AiCategorisationPoll;
struct FoodCardData;
class AppButton;
class AppListCountHeader;
struct AppPageHeaderServices;
class AppTextField;
class EntityMetricSource;
class FabVisibilityNotifier;
class FoodsBackend;
class FoodSectionsBackend;
class RecipeDraftAssistant;
struct SearchSelectItem;
class FoodFormState;
class ImagePicker;
class InteractionTracker;
class IsOfflineState;
class PagedListPage;
class QiroBottomSheet;
class AppReorderableList;
class ReorderDragStateNotifier;
class SpeedDialOptionsNotifier;
class UndoDeleteManager;
class VendorContextController;

// A record of the cloud's JSON as a row of a paged list: its id, and the record.
struct JsonListRecord {
    QString id;
    common::json::Json json;
    friend bool operator==(const JsonListRecord &, const JsonListRecord &) = default;
};

// One branch of the vendor, as the food form's screens offer it.
struct FoodBranchChoice {
    QString id;
    QString name;
    QString venueId;
};

// A venue of the vendor with its branches.
struct FoodVenueChoice {
    QString id;
    QString name;
    QList<FoodBranchChoice> branches;
};
// What the food form offers of the venues: the venue select's choices, and
// every venue with its branches, in venue order (the per-branch screen).
struct FoodVenueLists {
    QList<FoodVenueChoice> selectable;
    QList<FoodVenueChoice> withBranches;
};

// A saved food's picture to enhance, and the enhanced picture the form takes back.
struct FoodImageEnhanceRequest {
    QString foodId;
    QString foodName;
    QByteArray bytes;
    std::optional<QString> stagedUploadId;
    std::optional<QString> url;
};
struct EnhancedFoodImage {
    QString url;
    QString stagedUploadId;
    bool asMainImage = true; // else added at the gallery's end
};
using FoodImageEnhancer =
    std::function<QCoro::Task<std::optional<EnhancedFoodImage>>(QWidget *context, FoodImageEnhanceRequest request)>;

// What the food and dietary tag pages are given by the composition root.
struct FoodsPageDeps {
    FoodsBackend &backend;
    VendorContextController &context;
    ImagePicker &imagePicker;
    InteractionTracker *tracker = nullptr;
    // The shell's header services and the page's location: its back control asks the shell first.
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    // Deletes from the list offer undo through it; none deletes at once.
    UndoDeleteManager *undo = nullptr;
    ReorderDragStateNotifier *dragState = nullptr;
    // The form's unavailability and inventory screens; without them those screens are left out.
    FoodSectionsBackend *sections = nullptr;
    RecipeDraftAssistant *recipeAssistant = nullptr;
    // The vendor's branches, for the availability scope and the prices of new ingredients.
    std::function<QList<FoodBranchChoice>()> branches;
    // The catalog's category form for a new category: true once it created one; none: the quick-create sheet.
    std::function<QCoro::Task<bool>(QWidget *)> openCategoryForm;
    // The catalog's category quick-create sheet (search text, venue): the created category, or none.
    std::function<QCoro::Task<std::optional<SearchSelectItem>>(QWidget *, std::optional<QString>,
                                                               std::optional<QString>)>
        quickCreateCategory;
    // The modifier library's groups (id, name) a food may offer; none: the form lists only the food's own.
    // The modifier library's groups (the cloud's records, with items and child groups).
    std::function<QCoro::Task<std::vector<common::json::Json>>()> modifierGroupChoices;
    // "Now" of the availability presets; none: the system clock.
    const common::Clock *clock = nullptr;
    // The timers of the list's wait for the AI's categories; none: the system clock.
    common::Clock *timerClock = nullptr;
    // A card under the list's header while all foods are listed; none: no card.
    std::function<QWidget *()> listBanner;
    // The AI enhancement of a saved food's picture; none: the form offers none.
    FoodImageEnhancer enhanceImage;
    // The shell's speed dial the list pages register their actions with; none: no dial.
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // The catalog's AI menu import sheet: true when it created something; none: not offered.
    std::function<QCoro::Task<bool>(QWidget *)> openCatalogImport;
    // The vendor's venues and their branches (the form's venue select and per-branch
    // screen); throws when they cannot be read; none: neither is offered.
    std::function<QCoro::Task<FoodVenueLists>()> venues;
    // Reads the vendor's venues list again (the foods list's full refresh); none: nothing to read.
    std::function<QCoro::Task<void>()> refreshVenues;
    // Where the form's statistics screen reads a food's figures; none: the screen is not offered.
    EntityMetricSource *metrics = nullptr;
    // Whether the app is offline: a food that could not be read says so then; none: always online.
    IsOfflineState *offline = nullptr;
    // The shell's floating button, hidden while a card's options are open; none: left alone.
    FabVisibilityNotifier *fab = nullptr;
    // A delete chosen inside the food form (id, trimmed name), scheduled with undo by the page
    // that opened it so its list holds the food out; none: scheduled over no list.
    std::function<void(const QString &, const QString &)> scheduleFoodDelete;
    // The write of a saved form's result map ("create"/"update") by the page that opened the
    // form. It tells its own failures and throws them, so the form stays open with the input;
    // a change kept for the sync returns. None: the foods list's write, over every food.
    using SaveFood = std::function<QCoro::Task<void>(common::json::Json result)>;
    SaveFood saveFood;
};

// Writes a food form's result through the catalog: the food with its groups and tags (the
// list of `categoryId`, "all" or a category, changes at once), then its branches' settings and
// its recipe, whose failures leave the food saved. Throws what the food's own write threw,
// the notice of a change kept for the sync too. `host`: where a follow-up failure is told.
QCoro::Task<void> writeFoodFormResult(FoodsPageDeps deps, QPointer<QWidget> host, QString categoryId,
                                      std::optional<QString> foodId, common::json::Json result);

// The foods list's write of a form's result: a failure is told over `host` ("خطا در ایجاد غذا"
// or "خطا در ویرایش غذا") and thrown; a change kept for the sync says nothing.
FoodsPageDeps::SaveFood foodsListSave(const FoodsPageDeps &deps, QWidget *host, QString categoryId,
                                      std::optional<QString> foodId);

// A food's delete with undo for a page that shows no list of foods: the food stays
// readable until the undo time ends, then the delete reaches the cloud.
void scheduleFoodDeleteWithUndo(const FoodsPageDeps &deps, QWidget *context, const QString &categoryId,
                                const QString &foodId, const QString &name);

// The page's top bar: its title and back control, with the page's own actions beside it.
// `sectionRoute`: a catalog list page's route, which adds the catalog's section menu.
QWidget *foodsPageHeader(const FoodsPageDeps &deps, const QString &title, QWidget *action,
                         const QString &sectionRoute = {});

// The foods of the vendor, all or one category's, with search, and the food form.
class FoodsListPage : public QWidget {
    Q_OBJECT
public:
    explicit FoodsListPage(FoodsPageDeps deps, QWidget *parent = nullptr);
    ~FoodsListPage() override;

    QCoro::Task<void> refresh();
    // The page's full refresh: the catalog's caches and the pictures dropped, then the foods,
    // the categories' chips and the venues read again together.
    QCoro::Task<void> refreshAll();
    // Opens the form for a new food (no id) or an existing one; applies its result.
    QCoro::Task<void> openFoodForm(std::optional<QString> foodId, int initialScreen = 0);
    void setSearchQuery(const QString &query);
    void selectCategory(const QString &categoryId);
    void setFilter(FoodsFilterState filter);
    const FoodsFilterState &filter() const { return filter_; }
    QCoro::Task<void> openFilterSheet();
    QCoro::Task<void> openAddCategory();
    QCoro::Task<void> openCatalogImport();
    int shownCount() const { return int(shown_.size()); }
    const std::vector<common::json::Json> &shownFoods() const { return shown_; }
    std::vector<common::json::Json> loadedFoods() const;
    AppReorderableList *reorderList() const { return reorderList_; }
    // Whether the shown cards can be dragged (the manage right, no search, no filter).
    bool dragEnabled() const { return dragEnabled_; }
    const QString &selectedCategory() const { return selectedCategory_; }
    // The wait for foods the AI is still sorting into categories.
    AiCategorisationPoll *aiPoll() const { return aiPoll_; }

    // A drag of the shown list (indexes as the list reports them: the new
    // index counts the dragged item in its old place).
    void onReorder(const QString &categoryId, int oldIndex, int newIndex);
    QCoro::Task<void> openCardOptions(QString foodId, QWidget *card);
    QCoro::Task<void> setAvailability(QString foodId, QString status);
    // `name`: the name to show on the undo toast; empty: the listed food's.
    void deleteWithUndo(const QString &foodId, const QString &name = {});

    // What a food's card shows of a listed food (its menus through its categories).
    static FoodCardData cardDataOf(const common::json::Json &food);
    // "13 غذا", or "2 از 13 غذا" while searching.
    static QString foodsCountText(int shown, int total, bool filtering);

    // Makes the next page of cards (the list nears its end).
    void showMoreCards();
    int cardCount() const;

    static constexpr int kReorderDelayMs = 1500;
    static constexpr int kCardsPerPage = 12;
    static constexpr int kToggleAvailability = 100;

signals:
    void loaded();
    void reorderSent(const QString &categoryId);
    void availabilityChanged(const QString &foodId);

private:
    bool canManage() const;
    QCoro::Task<void> readCategories();
    // The chip row's offline notice: offline while no category is known.
    void showChipsOffline();
    void renderChips();
    bool narrowed() const;
    // The loaded foods that pass the search and the filter, in the order shown.
    QList<JsonListRecord> listedFoods(const QList<JsonListRecord> &all) const;
    void showCount();
    void showCards(const QList<JsonListRecord> &listed);
    QCoro::Task<void> aiPollTick();
    AiCategorisationPoll *aiPoll_ = nullptr;
    bool aiPolling_ = false; // a poll's own read is under way
    std::map<QString, int> reorderVersions_;
    std::map<QString, QTimer *> reorderTimers_;
    AppReorderableList *reorderList_ = nullptr;
    int shownLimit_ = kCardsPerPage;
    bool dragEnabled_ = false;

    FoodsPageDeps deps_;
    QString selectedCategory_ = QStringLiteral("all");
    QString search_;
    FoodsFilterState filter_;
    QWidget *filterButton_ = nullptr;
    // One list for the page's life; its query is the selected category.
    std::unique_ptr<PagedList<JsonListRecord>> foods_;
    // A category's order from a drag until its send has ended.
    QHash<QString, QStringList> pendingOrders_;
    std::vector<common::json::Json> categories_;
    std::vector<common::json::Json> shown_;
    QWidget *chips_ = nullptr;
    QScrollArea *chipScroll_ = nullptr;
    QWidget *chipsOffline_ = nullptr;
    bool categoriesOffline_ = false; // offline with no category known: the row's notice shows
    QLabel *count_ = nullptr;
    PagedListPage *list_ = nullptr;
    AppTextField *searchField_ = nullptr;
    QWidget *banner_ = nullptr;
};

// The vendor's dietary tags, searched and filtered by status over the loaded
// tags, with the tag form, activate or deactivate, and delete with undo.
class DietaryTagsListPage : public QWidget {
    Q_OBJECT
public:
    explicit DietaryTagsListPage(FoodsPageDeps deps, QWidget *parent = nullptr);
    ~DietaryTagsListPage() override;
    QCoro::Task<void> refresh();
    QCoro::Task<void> openTagForm(std::optional<QString> tagId);
    QCoro::Task<void> openCardOptions(QString tagId, QWidget *card);
    QCoro::Task<void> toggleTagStatus(QString tagId);
    QCoro::Task<void> confirmDeleteTag(QString tagId);
    QCoro::Task<void> openFilterSheet();
    int tagCount() const;
    void setSearchQuery(const QString &query);
    // None: every tag; true: active ones; false: inactive ones.
    void setStatusFilter(std::optional<bool> active);
    std::optional<bool> statusFilter() const { return status_; }
    // The loaded tags that pass the search and the status filter, in loaded order.
    std::vector<common::json::Json> visibleTags() const;
    // Whether a tag passes: its name, description or slug holds the query, any case.
    static bool tagMatches(const common::json::Json &tag, const QString &query, std::optional<bool> status);
    PagedListPage *listPage() const { return list_; }

signals:
    void loaded();
    void statusToggled(const QString &tagId);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    bool canManage() const;
    void scheduleDelete(const QString &tagId, const QString &name);
    void showEmptyTexts();
    void fitCards();
    std::optional<common::json::Json> tagOf(const QString &id) const;
    FoodsPageDeps deps_;
    std::unique_ptr<PagedList<JsonListRecord>> tags_;
    QString query_;
    std::optional<bool> status_;
    QWidget *filterButton_ = nullptr;
    PagedListPage *list_ = nullptr;
    AppListCountHeader *count_ = nullptr;
    int columns_ = 0;
};

// Create or edit one dietary tag; saves itself and closes with true.
class DietaryTagFormPage {
public:
    // `scheduleDelete`: the list's delete with undo (the tag leaves the list at
    // once, the cloud's delete follows the undo time); none: the form deletes at once.
    using ScheduleDelete = std::function<void(const QString &tagId, const QString &name)>;
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, FoodsPageDeps deps, std::optional<QString> tagId,
                                                     ScheduleDelete scheduleDelete = {});
    static const QList<QPair<QString, QString>> &presetColors();
};

} // namespace qiro::app
