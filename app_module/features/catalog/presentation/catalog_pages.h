#pragma once

// The menu and category screens: the menus list, the menu form (a sheet),
// the menu's detail with its categories, and the categories list.

#include "features/catalog/domain/catalog_models.h"
#include "shared/components/scaffold/paged_list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QHash>
#include <QMap>

#include <memory>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class AppButton;
class ExtendedFloatingButton;
class AppListCountHeader;
class EmptyStateView;
class AppReorderableList;
class AppSwitch;
class AppSwitchCard;
class AppTextField;
class AppTextController;
class BranchVenueContext;
class ImagePicker;
class InteractionTracker;
class IsOfflineState;
class ReorderDragStateNotifier;
class CacheInvalidationRegistry;
class ToastService;
class VendorContextController;
class VenuesFeature;
class SpeedDialOptionsNotifier;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::tables {
class TableGroupsRepository;
} // namespace qiro::app::tables

namespace qiro::app::catalog {

class CatalogModule;

// What the screens need besides the catalog: navigation, toasts, the
// signed-in user's rights, the venues (branches of the assignment sheets),
// the shell's header services and the clock of the reorder wait.
struct CatalogPageContext {
    CatalogModule &catalog;
    ToastService *toasts = nullptr;
    std::function<void(const QString &path)> go;
    VendorContextController *vendorContext = nullptr; // none: every right
    VenuesFeature *venues = nullptr;
    // The branches' table groups that show a menu; none: the assignment sheet offers none.
    tables::TableGroupsRepository *tableGroups = nullptr;
    // The app's cache invalidation, for the caches of other features a sheet changes.
    CacheInvalidationRegistry *invalidation = nullptr;
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    common::Clock *clock = nullptr;
    ImagePicker *imagePicker = nullptr;
    ReorderDragStateNotifier *dragState = nullptr;
    InteractionTracker *tracker = nullptr;
    // Whether the cloud is out of reach; none: always reached.
    IsOfflineState *offline = nullptr;
    // The shell's speed dial the list pages register their add actions with; none: no dial.
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // The header's venue and branch switch; none outside the shell.
    std::function<BranchVenueContext *()> branchSwitch;

    bool canView() const;
    bool canManage() const;
    bool isOffline() const;
    std::optional<QString> selectedVenueId() const;
    std::optional<QString> selectedBranchId() const;
};

// The page's top bar (title, the shell's back control) with the page's own
// actions beside it; a list page also gets the catalog's section menu.
QWidget *catalogPageHeader(const CatalogPageContext &ctx, const QString &title, const QString &route,
                           QList<QWidget *> actions = {}, bool listPage = false);

// The fixed texts of these screens, in one place.
namespace texts {
inline const QString kMenusTitle = QStringLiteral("منوها");
inline const QString kAddMenu = QStringLiteral("افزودن منو");
inline const QString kNewMenu = QStringLiteral("منوی جدید");
inline const QString kEditMenu = QStringLiteral("ویرایش منو");
inline const QString kMenuName = QStringLiteral("نام منو");
inline const QString kDescription = QStringLiteral("توضیحات");
inline const QString kActive = QStringLiteral("فعال");
inline const QString kSave = QStringLiteral("ثبت");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kNameRequired = QStringLiteral("نام منو الزامی است");
inline const QString kCreateMenuFailed = QStringLiteral("خطا در ایجاد منو: ");
inline const QString kMenuDetail = QStringLiteral("جزئیات منو");
inline const QString kMenuCategories = QStringLiteral("دسته‌بندی‌های منو");
inline const QString kNoMenuCategories = QStringLiteral(
    "هنوز هیچ دسته‌بندی‌ای به این منو اختصاص داده نشده است.");
inline const QString kLoading = QStringLiteral("در حال بارگذاری...");
inline const QString kRetry = QStringLiteral("تلاش مجدد");
inline const QString kCategoriesUnreached = QStringLiteral(
    "دسته‌بندی‌ها دریافت نشد و نسخه‌ای از آن‌ها روی این دستگاه نیست. اتصال را بررسی کنید و دوباره تلاش کنید.");
inline const QString kCategoriesTitle = QStringLiteral("دسته‌بندی‌ها");
inline const QString kNoMenus = QStringLiteral("هنوز منویی ندارید");
inline const QString kNoCategories = QStringLiteral("هنوز دسته‌بندی‌ای ندارید");
inline const QString kOrder = QStringLiteral("ترتیب: ");
inline const QString kInactive = QStringLiteral("غیرفعال");
} // namespace texts

class MenusListPage : public QWidget {
    Q_OBJECT
public:
    explicit MenusListPage(CatalogPageContext context, QWidget *parent = nullptr);
    // Opens the menu form in create mode and creates the menu it returns.
    void addMenu();
    void setSearchQuery(const QString &query);
    void setStatusFilter(std::optional<bool> active);
    // The menus that pass the search, the status and the selected branch.
    QList<Menu> shownMenus() const;
    // The card's options, as the overlay hands them back.
    QCoro::Task<void> runOption(Menu menu, int option);
    // The setup wizard and the import of a menu's picture; the list reloads after either.
    QCoro::Task<void> openWizard();
    QCoro::Task<void> openImport();
    // Opens the menu form for this menu; the list reloads after a save.
    QCoro::Task<void> editMenu(QString menuId);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    bool passesFilters(const Menu &menu) const;
    QWidget *newMenuCard(const Menu &menu);
    // The count line, and the cards' height for the columns the width gives.
    void fitCards();
    void renderBranchRow();
    CatalogPageContext ctx_;
    PagedListPage *list_ = nullptr;
    AppListCountHeader *count_ = nullptr;
    QVBoxLayout *branchRow_ = nullptr;
    QString query_;
    std::optional<bool> status_;
    QWidget *filterButton_ = nullptr;
};

// The menu form (the body of a sheet): venue, name, description, the
// branches that serve the menu and the active switch. Create mode closes
// with the payload (a JSON text) and writes nothing; edit mode saves and
// closes with true, or deletes (asked first) and closes with true.
class MenuFormPage : public QWidget {
    Q_OBJECT
public:
    MenuFormPage(CatalogPageContext context, std::optional<QString> menuId, QWidget *parent = nullptr);
    ~MenuFormPage() override;
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx,
                                                     std::optional<QString> menuId);
    bool isFormDirty() const;
    // The body of a save: "name", "venue_id" (when set), "description", "is_active", "branch_ids".
    Json payload() const;
    AppTextField *nameField() const { return name_; }
    AppButton *saveButton() const { return save_; }
    QWidget *footer() const { return footer_; }
    QWidget *headerChip() const { return chipBox_; }
    std::optional<QString> venueId() const { return venueId_; }
    const QStringList &selectedBranchIds() const { return branchIds_; }
    void setVenueId(const QString &venueId);
    void setSelectedBranchIds(const QStringList &ids);
    bool isLoading() const { return loading_; }
    bool choicesLoaded() const { return choicesLoaded_; }
    QString errorText() const { return error_; }
    QCoro::Task<void> save();
    QCoro::Task<void> load();
    QCoro::Task<void> remove();

signals:
    void changed();

private:
    struct Choices;
    QCoro::Task<void> loadChoices();
    void applyDefaults();
    void refresh();
    void refreshFields();
    void setFieldErrors(const QMap<QString, QString> &errors);
    std::optional<QString> fieldError(const char *key) const;
    CatalogPageContext ctx_;
    std::optional<QString> menuId_;
    std::unique_ptr<Choices> choices_;
    QWidget *skeleton_ = nullptr;
    QWidget *errorBox_ = nullptr;
    QWidget *form_ = nullptr;
    // Handed to the sheet, which may free them first.
    QPointer<QWidget> footer_;
    QPointer<QWidget> chipBox_;
    QWidget *venueField_ = nullptr;
    QWidget *branchField_ = nullptr;
    AppTextField *name_ = nullptr;
    AppTextField *description_ = nullptr;
    AppSwitchCard *active_ = nullptr;
    AppButton *save_ = nullptr;
    QWidget *danger_ = nullptr;
    std::optional<QString> venueId_;
    QStringList branchIds_;
    QMap<QString, QString> fieldErrors_;
    int categoriesCount_ = 0, foodsCount_ = 0;
    bool loading_ = false, saving_ = false, choicesLoaded_ = false;
    QString error_;
    // The snapshot the dirty test compares with.
    QString initialName_, initialDescription_;
    bool initialActive_ = true;
    std::optional<QString> initialVenueId_;
    QStringList initialBranchIds_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Why a menu that still holds categories or foods cannot be deleted.
QCoro::Task<void> showMenuDeleteBlockedDialog(QWidget *context, int categoriesCount, int foodsCount,
                                              QString displayName);

class MenuDetailPage : public QWidget {
    Q_OBJECT
public:
    MenuDetailPage(CatalogPageContext context, QString menuId, QWidget *parent = nullptr);
    QCoro::Task<void> loadData();
    // Offers the first page of categories and attaches the chosen one.
    QCoro::Task<void> attachCategory();

signals:
    void loaded();

private:
    void render();
    void renderCategories();
    CatalogPageContext ctx_;
    QString menuId_;
    QVBoxLayout *body_;
    QWidget *actions_ = nullptr;
    QPointer<ExtendedFloatingButton> attach_;
    std::optional<Menu> menu_;
    QString error_;
    bool loading_ = true;
    int reloads_ = 0;
};

class CategoriesListPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesListPage(CatalogPageContext context, QWidget *parent = nullptr);
    ~CategoriesListPage() override;

    void selectMenu(const QString &menuId);
    void setSearchQuery(const QString &query);
    void setStatusFilter(std::optional<bool> active);
    QList<Category> shownCategories() const;
    // A drag in the shown list (indices of the shown list); saved after a 1500 ms pause.
    void onReorder(int oldIndex, int newIndex);
    QCoro::Task<void> addCategory();
    QCoro::Task<void> editCategory(QString categoryId);
    QCoro::Task<void> runOption(Category category, int option);
    QString selectedMenu() const { return menu_; }

    static constexpr std::chrono::milliseconds kReorderWait{1500};

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PagedListPage::Rows<Category> rowsOf();
    void renderChips();
    // The chosen menu's list, or every category.
    PagedList<Category> &shownList() const;
    QList<Category> sourceItems() const;
    // The items the search and the status filter keep, in their order.
    QList<Category> listedOf(const QList<Category> &items) const;
    void showCards(const QList<Category> &listed);
    // The count and which empty view stands, after each change the list showed.
    void showStates();
    QCoro::Task<void> saveOrder(QString menuKey, int generation);
    CatalogPageContext ctx_;
    QString menu_ = QStringLiteral("all");
    QString query_;
    std::optional<bool> status_;
    QHash<QString, QList<Category>> localOrders_;
    QHash<QString, common::Timer *> timers_;
    QHash<QString, int> generations_;
    QList<Category> shown_; // the cards' categories
    QWidget *chips_ = nullptr;
    QWidget *chipRow_ = nullptr;
    QWidget *menusOffline_ = nullptr; // in the chips' place while no menu could be read
    QWidget *filterButton_ = nullptr;
    AppListCountHeader *count_ = nullptr;
    EmptyStateView *noneYet_ = nullptr;
    EmptyStateView *noMatch_ = nullptr;
    AppReorderableList *reorderList_ = nullptr;
    PagedListPage *list_ = nullptr;
};

} // namespace qiro::app::catalog
