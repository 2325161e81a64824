#pragma once

// "/promotions": the vendor's promotions, searched and filtered by the cloud
// a page at a time, with the add, edit, switch, codes, figures and delete
// flows. The list and its filter outlive the page.

#include "features/promotions/presentation/promotion_sheets.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace qiro::app {
class AppPageHeaderSearchBar;
class AppSelectableChip;
class ChipRow;
class PagedListPage;
class SpeedDialRegistrar;
namespace compact {
class SheetLayer;
}
} // namespace qiro::app

namespace qiro::app::promotions {

class PromotionsListPage : public QWidget {
    Q_OBJECT
public:
    explicit PromotionsListPage(PromotionSheetDeps deps, QWidget *parent = nullptr);
    ~PromotionsListPage() override;

    PromotionSheet *sheet() const;
    QList<Promotion> shownPromotions() const;
    void openAdd();
    void openEdit(const Promotion &promotion);
    void openCodes(const Promotion &promotion);
    void openAnalytics(const Promotion &promotion);
    void openFilters();
    void showOptions(const Promotion &promotion);
    void askDelete(const Promotion &promotion);
    void toggleActive(const Promotion &promotion);
    bool closeSheet();
    QCoro::Task<void> refresh();
    AppPageHeaderSearchBar *searchBar() const { return searchBar_; }

signals:
    void listRebuilt();
    void sheetClosed(bool saved);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The window, not the page beside the menu, is 900 wide or more.
    bool wide() const;
    void fitCell(QWidget *card) const;
    void rebuildHeader();
    // Shows the page for the user's rights; the list's rows keep their own pace.
    void applyRights();
    QWidget *newCard(const Promotion &promotion);
    bool canManage() const;
    // The add dial, registered while the user may manage promotions.
    void syncDial(bool shown);

    PromotionSheetDeps d_;
    QWidget *title_ = nullptr;
    QLineEdit *searchBox_ = nullptr;
    AppPageHeaderSearchBar *searchBar_ = nullptr;
    ChipRow *chips_ = nullptr;
    QList<QPair<QString, AppSelectableChip *>> chipButtons_;
    QPointer<SpeedDialRegistrar> dial_;
    QLabel *count_ = nullptr;
    PagedListPage *list_ = nullptr;
    QWidget *unauthorized_ = nullptr;
    compact::SheetLayer *layer_ = nullptr; // sheets, menus and questions over the page
    bool managing_ = false;
    bool wideCells_ = false;
};

// In the page's place while the venue context loads: the header and the cards to come.
class PromotionsLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit PromotionsLoadingPage(QWidget *parent = nullptr);
};

} // namespace qiro::app::promotions
