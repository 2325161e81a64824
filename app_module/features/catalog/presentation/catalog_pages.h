#pragma once

// The menu and category screens: the menus list, the menu form (a sheet),
// the menu's detail with its categories, and the categories list.

#include "features/catalog/domain/catalog_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppSwitch;
class AppTextField;
class AppTextController;
class ToastService;
} // namespace qiro::app

namespace qiro::app::catalog {

class CatalogModule;

// What the screens need besides the catalog: navigation and toasts.
struct CatalogPageContext {
    CatalogModule &catalog;
    ToastService *toasts = nullptr;
    std::function<void(const QString &path)> go;
};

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

private:
    void render();
    CatalogPageContext ctx_;
    QVBoxLayout *list_;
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

private:
    QCoro::Task<void> loadData();
    void render();
    CatalogPageContext ctx_;
    QString menuId_;
    QVBoxLayout *body_;
    std::optional<Menu> menu_;
    QString error_;
    bool loading_ = true;
};

class CategoriesListPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesListPage(CatalogPageContext context, QWidget *parent = nullptr);

private:
    void render();
    CatalogPageContext ctx_;
    QVBoxLayout *list_;
};

} // namespace qiro::app::catalog
