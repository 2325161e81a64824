#pragma once

// Two ways to fill a catalog in one go: the setup wizard (a menu, its
// categories and their foods, sent as one bulk create) and the import of a
// photographed or written menu (parsed by the cloud, reviewed, committed).

#include "core/platform/media/image_picker.h"
#include "features/catalog/data/catalog_api.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "shared/components/qiro_bottom_sheet.h"

namespace qiro::common {
class Timer;
}
namespace qiro::app {
class AnimatedHorizontalStepper;
class AppTextField;
struct VenueChoice;
} // namespace qiro::app

namespace qiro::app::catalog {

class CatalogImportClient;

// One food of the wizard, as typed. A new draft shows its form (editing)
// until it is confirmed; then it shows as a summary card.
struct FoodDraft {
    QString name, price, description;
    bool editing = true;
};
// One new category of the wizard with its foods.
struct CategoryDraft {
    QString name, description;
    QList<FoodDraft> foods;
    bool editing = true;
};

// The wizard's checks and request, apart from its screens.
struct CatalogWizardModel {
    std::optional<QString> venueId;
    std::optional<QString> existingMenuId; // the chosen menu
    bool newMenu = false;                  // a new menu rather than the chosen one
    QString menuName, menuDescription;
    QList<CategoryDraft> newCategories;
    // Foods added to existing categories, in the order the categories got their first food.
    QList<QPair<QString, QList<FoodDraft>>> existingFoods;

    int totalNewFoods() const;
    bool hasUnsavedInput() const;
    // A typed price in toman (Persian digits and separators allowed); none
    // when it does not read as a number.
    static std::optional<double> readPrice(const QString &typed);
    // The check of one food's confirm button.
    static std::optional<QString> checkFood(const FoodDraft &food);
    // The first problem with a food at the submit, or none.
    static std::optional<QString> validateFood(const FoodDraft &food);
    static Json serializeFood(const FoodDraft &food);
    // Every check of the submit; the first failure's message.
    std::optional<QString> validate() const;
    // `shownCategories`: the existing categories offered now, in list order;
    // foods kept for a category the venue no longer shows are not sent.
    Json bulkBody(const QStringList &shownCategories) const;
    // An existing category's food list; none (or a new empty one) when it has none.
    QList<FoodDraft> *existingList(const QString &categoryId, bool create);
};

class CatalogSetupWizardPage : public QiroBottomSheet {
    Q_OBJECT
public:
    explicit CatalogSetupWizardPage(CatalogPageContext ctx, QWidget *parent = nullptr);
    ~CatalogSetupWizardPage() override;
    // Full screen, not dismissed by a tap outside; true after a successful submit.
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx);

    int step() const { return step_; }
    CatalogWizardModel &model() { return model_; }
    QString errorText() const { return error_; }
    // The category the foods step has open: "existing:" and an id, or "new:" and a draft's index.
    std::optional<QString> selectedCategoryKey() const { return selectedKey_; }
    // The vendor's menus and categories of the chosen venue (all without one).
    QList<Menu> filteredMenus() const;
    QList<Category> filteredCategories() const;
    void next();
    void back();
    QCoro::Task<void> submit();
    bool isSubmitting() const { return submitting_; }

    void addCategory();
    void confirmCategory(int index);
    void editCategory(int index);
    void removeCategory(int index);
    void selectFoodCategory(const QString &key);
    void addFood(const QString &key);
    void confirmFood(const QString &key, int index);
    void editFood(const QString &key, int index);
    void removeFood(const QString &key, int index);

private:
    void rebuild();
    void buildMenuStep(QVBoxLayout *col);
    void buildCategoriesStep(QVBoxLayout *col);
    void buildFoodsStep(QVBoxLayout *col);
    QList<VenueChoice> venueChoices() const;
    void chooseVenue(const QString &venueId);
    QList<FoodDraft> *foodsOf(const QString &key, bool create);
    // Whether the foods of a category may all be removed (the last food of a
    // lone new category stays).
    bool mayEmpty(const QString &key) const;
    bool categoryRemovable() const;
    void addFoodList(QVBoxLayout *col, const QString &key);
    QWidget *foodCard(const QString &key, int index, bool removable);
    AppTextField *input(const QString &name, const QString &label, const QString &hint, QString *target);
    CatalogPageContext ctx_;
    CatalogWizardModel model_;
    int step_ = 0;
    int drawnStep_ = 0; // the step the body last showed
    bool submitting_ = false;
    bool firstDraftAdded_ = false;
    std::optional<QString> selectedKey_;
    QString error_;
    QList<Menu> menus_;
    QList<Category> categories_;
    // The request of the last failed submit: pressed again with the same
    // drafts, it goes out with the same key.
    std::optional<BulkCatalogRequest> pending_;
    QWidget *body_;
    QWidget *footer_;
    AnimatedHorizontalStepper *stepper_ = nullptr;
    AppButton *backButton_ = nullptr;
    AppButton *nextButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The import of a menu picture or file: pick (camera or file), parse (the
// cloud may finish in the background), review and edit, commit.
class CatalogImportPage : public QiroBottomSheet {
    Q_OBJECT
public:
    struct StagedFood {
        QString name;
        std::optional<QString> description;
        Json price = 0;
        QStringList dietaryTags;
    };
    struct StagedCategory {
        QString name;
        std::optional<QString> description;
        QList<StagedFood> foods;
    };

    explicit CatalogImportPage(CatalogPageContext ctx, QWidget *parent = nullptr);
    ~CatalogImportPage() override;
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx);

    bool isChecking() const { return checking_; }
    bool isProcessing() const { return processing_; }
    bool isCommitting() const { return committing_; }
    const QList<StagedCategory> &staged() const { return staged_; }
    std::optional<QString> operationId() const { return operationId_; }
    std::optional<QString> sessionId() const { return sessionId_; }
    // The venue the import is for: the page's choice, else the context's.
    std::optional<QString> venueId() const;
    QList<VenueChoice> venueChoices() const;
    void setVenueId(const QString &venueId);
    QCoro::Task<void> pickAndParse(ImagePickSource source = ImagePickSource::gallery);
    // Asks first; the operation id stays across failed attempts.
    QCoro::Task<void> commit(bool askFirst = true);
    // Asks first (as a danger question); cancels the cloud's session.
    QCoro::Task<void> discard(bool askFirst = true);
    void removeCategory(int category);
    void removeFood(int category, int food);
    // The food editor's sheet (not awaited by the page).
    QCoro::Task<void> editFood(int category, int food);
    // What the editor's save writes: a name and description trimmed, and a
    // price of the typed digits only (the old price when none, or when the
    // price field still holds the text it opened with).
    static void applyFoodEdit(StagedFood &food, const QString &name, const QString &price, const QString &description,
                              const QString &shownPrice = QString());
    // The price as the editor's field opens with it: the number in Persian digits.
    static QString priceText(const Json &price);
    static QList<StagedCategory> readResult(const Json &result);

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QCoro::Task<void> checkActiveSession();
    QCoro::Task<void> poll();
    void startPolling();
    void stopPolling();
    void rebuild();
    QWidget *venueSelector();
    int stagedFoodCount() const;
    CatalogPageContext ctx_;
    std::unique_ptr<CatalogImportClient> client_;
    bool checking_ = true, processing_ = false, committing_ = false;
    QList<StagedCategory> staged_;
    QString fileName_;
    QByteArray fileBytes_;
    std::optional<QString> sessionId_, operationId_;
    std::optional<QString> pageVenueId_;
    // Below 600 px the restart sits over the draft: beside the title it cut the title short.
    bool narrow_ = false;
    common::Timer *pollTimer_ = nullptr;
    QWidget *body_;
    QWidget *footer_;
    QWidget *header_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::catalog
