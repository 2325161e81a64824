#pragma once

// The category form (a sheet of three screens), the quick-create sheet of the
// food form's category picker, and the page of one category with its foods.

#include "features/catalog/presentation/catalog_pages.h"

#include <QMap>

class QHBoxLayout;

namespace qiro::app {
struct SearchSelectItem;
class AppSwitchCard;
class AppDangerZoneSection;
class QiroBottomSheet;
class EntityMetricSource;
} // namespace qiro::app

namespace qiro::app::catalog {

namespace texts {
inline const QString kCategoryNameLabel = QStringLiteral("نام دسته‌بندی *");
inline const QString kCategoryNameRequired = QStringLiteral("نام دسته‌بندی الزامی است");
inline const QString kAddCategory = QStringLiteral("افزودن دسته‌بندی");
inline const QString kEditCategory = QStringLiteral("ویرایش دسته‌بندی");
inline const QString kCategoryDetail = QStringLiteral("جزئیات دسته‌بندی");
inline const QString kDeleteCategory = QStringLiteral("حذف دسته‌بندی");
inline const QString kCreateCategoryFailed = QStringLiteral("خطا در ایجاد دسته‌بندی");
inline const QString kNoEditRight = QStringLiteral("شما دسترسی ویرایش ندارید");
} // namespace texts

// Create mode: closes with the body map (a JSON text) and writes nothing;
// edit mode: updates the category, then its branch overrides, and closes with true.
class CategoryFormPage : public QObject {
    Q_OBJECT
public:
    CategoryFormPage(CatalogPageContext ctx, std::optional<QString> categoryId,
                     std::optional<QString> initialMenuId = std::nullopt, QObject *parent = nullptr);
    ~CategoryFormPage() override;

    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx,
                                                     std::optional<QString> categoryId,
                                                     std::optional<QString> initialMenuId = std::nullopt);

    QiroBottomSheet *sheet() const { return sheet_; }
    bool isEditing() const { return categoryId_.has_value(); }
    bool isFormDirty() const;
    Json payload() const;
    const QStringList &selectedMenuIds() const { return menuIds_; }
    const QMap<QString, Json> &branchOverrides() const { return overrides_; }
    const std::optional<IconItem> &selectedIcon() const { return icon_; }
    void setSelectedIcon(std::optional<IconItem> icon);
    QCoro::Task<void> save();
    // A branch tile's report: {"is_available"} (with "sort_order" when the tile had one).
    void setBranchOverride(const QString &branchId, Json body);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadChoices();
    QCoro::Task<void> pickMenus();
    QCoro::Task<void> pickIcon();
    void renderIcon();
    QCoro::Task<void> confirmDelete();
    void markDirty();
    // The titles follow the typed name; the header's chip follows the switch.
    void syncHeader();
    void renderMenus();
    void renderBranches();
    void renderVenue();

    CatalogPageContext ctx_;
    std::optional<QString> categoryId_;
    QiroBottomSheet *sheet_ = nullptr;
    // Fields.
    AppTextField *name_ = nullptr;
    AppTextField *description_ = nullptr;
    AppSwitchCard *active_ = nullptr;
    QWidget *menusBox_ = nullptr;
    QWidget *branchesBox_ = nullptr;
    QWidget *venueBox_ = nullptr;
    QWidget *iconBox_ = nullptr;
    QList<AppButton *> saves_;
    AppDangerZoneSection *danger_ = nullptr;
    QWidget *statusChip_ = nullptr; // edit mode: active or not, beside the title
    // Values.
    int sortOrder_ = 0;
    QStringList menuIds_;
    std::optional<QString> venueId_;
    std::optional<QString> iconId_;
    std::optional<IconItem> icon_;
    QMap<QString, Json> overrides_;
    QStringList overrideOrder_;       // branch ids in the order their tiles were first changed
    QWidget *fields_ = nullptr;       // the essential screen's rows
    QWidget *formSkeleton_ = nullptr; // stands in for them while the category loads
    QWidget *essentialFooter_ = nullptr;
    bool branchesFailed_ = false;
    QList<Menu> menus_;
    std::optional<QString> menusError_;
    bool menusLoaded_ = false;
    QList<QPair<QString, QString>> branches_; // id, name
    QList<QPair<QString, QString>> venues_;   // id, name
    bool branchesLoaded_ = false;
    bool loading_ = false;
    bool saving_ = false;
    QMap<QString, QString> fieldErrors_;
    // The snapshot the dirty test compares with.
    QString initialName_, initialDescription_;
    bool initialActive_ = true;
    QStringList initialMenuIds_;
    std::optional<QString> initialVenueId_, initialIconId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The statistics screen's source, made when the screen is first opened.
    std::unique_ptr<EntityMetricSource> metrics_;
};

// A small sheet that creates a category by name; completes with the new
// category as a picker item, none when cancelled.
class CategoryQuickCreateSheet {
public:
    static QCoro::Task<std::optional<SearchSelectItem>>
    show(QWidget *context, CatalogPageContext ctx, std::optional<QString> initialName, std::optional<QString> venueId);
};

class CategoryDetailPage : public QWidget {
    Q_OBJECT
public:
    CategoryDetailPage(CatalogPageContext context, QString categoryId, QWidget *parent = nullptr);
    ~CategoryDetailPage() override;
    QCoro::Task<void> loadData();
    QCoro::Task<void> attachFood();
    QCoro::Task<void> edit();
    bool isLoading() const { return loading_; }
    QString errorText() const { return error_; }

signals:
    void loaded();

private:
    void render();
    CatalogPageContext ctx_;
    QString categoryId_;
    QVBoxLayout *body_;
    QWidget *header_ = nullptr;
    QPointer<ExtendedFloatingButton> attach_;
    std::unique_ptr<EntityMetricSource> metrics_; // the analytics card's reads
    QPointer<QWidget> metric_;                    // built once, kept over the page's renders
    std::optional<Category> category_;
    std::vector<Food> foods_;
    QString error_;
    bool loading_ = true;
};

} // namespace qiro::app::catalog
