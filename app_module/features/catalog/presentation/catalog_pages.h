#pragma once

// The menu and category screens: the menus list, the menu form (a sheet),
// the menu's detail with its categories, and the categories list.

#include "features/catalog/domain/catalog_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QHash>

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
class AppReorderableList;
class AppSwitch;
class AppTextField;
class AppTextController;
class ImagePicker;
class InteractionTracker;
class ReorderDragStateNotifier;
class ToastService;
class VendorContextController;
class VenuesFeature;
struct AppPageHeaderServices;
} // namespace qiro::app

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
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    common::Clock *clock = nullptr;
    ImagePicker *imagePicker = nullptr;
    ReorderDragStateNotifier *dragState = nullptr;
    InteractionTracker *tracker = nullptr;

    bool canView() const;
    bool canManage() const;
    std::optional<QString> selectedVenueId() const;
    std::optional<QString> selectedBranchId() const;
};

// The page's top bar (title, the shell's back control, the catalog menu) with
// the page's own actions beside it.
QWidget *catalogPageHeader(const CatalogPageContext &ctx, const QString &title, const QString &route,
                           QList<QWidget *> actions = {});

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
inline const QString kMenuCategories = QStringLiteral("دسته\u200cبندی\u200cهای منو");
inline const QString kNoMenuCategories =
    QStringLiteral("هنوز هیچ دسته\u200cبندی\u200cای به این منو اختصاص داده نشده است.");
inline const QString kLoading = QStringLiteral("در حال بارگذاری...");
inline const QString kRetry = QStringLiteral("تلاش مجدد");
inline const QString kCategoriesTitle = QStringLiteral("دسته\u200cبندی\u200cها");
inline const QString kNoMenus = QStringLiteral("هنوز منویی ندارید");
inline const QString kNoCategories = QStringLiteral("هنوز دسته\u200cبندی\u200cای ندارید");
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

private:
    void render();
    CatalogPageContext ctx_;
    QVBoxLayout *list_;
    QString query_;
    std::optional<bool> status_;
    QWidget *filterButton_ = nullptr;
};

// Create mode: closes with the payload (a JSON text); edit mode: saves and closes with true.
class MenuFormPage : public QWidget {
    Q_OBJECT
public:
    MenuFormPage(CatalogPageContext context, std::optional<QString> menuId, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx,
                                                     std::optional<QString> menuId);
    bool isFormDirty() const;
    AppTextField *nameField() const { return name_; }
    AppButton *saveButton() const { return save_; }
    QCoro::Task<void> save();

private:
    void updateSave();
    QCoro::Task<void> load();
    CatalogPageContext ctx_;
    std::optional<QString> menuId_;
    AppTextController *nameText_;
    AppTextController *descriptionText_;
    AppTextField *name_;
    AppTextField *description_;
    AppSwitch *active_;
    AppButton *save_;
    QString initialName_, initialDescription_;
    bool initialActive_ = true;
    bool saving_ = false;
};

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

private:
    void render();
    void renderChips();
    QList<Category> sourceItems() const;
    QCoro::Task<void> saveOrder(QString menuKey, int generation);
    CatalogPageContext ctx_;
    QString menu_ = QStringLiteral("all");
    QString query_;
    std::optional<bool> status_;
    QHash<QString, QList<Category>> localOrders_;
    QHash<QString, common::Timer *> timers_;
    QHash<QString, int> generations_;
    QWidget *chips_ = nullptr;
    QWidget *filterButton_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    AppReorderableList *list_ = nullptr;
};

} // namespace qiro::app::catalog
