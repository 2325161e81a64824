#pragma once

// The displays' pages and sheets: the list with its cards, a display's page
// (device, TV design, menus and metrics), pairing by code or QR, the setup,
// renaming, the background, the menu assignment and the hidden items.

#include "features/displays/state/display_appearance_draft.h"
#include "features/displays/state/displays_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class QLineEdit;

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class FabVisibilityNotifier;
}

namespace qiro::app {
class AppButton;
class PagedListPage;
class AppSelectableChip;
class AppTextField;
class BranchSelectorField;
class EntityMetricSource;
class ImagePicker;
class SpeedDialOptionsNotifier;
class SpeedDialRegistrar;
class VendorContextController;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::displays {

class TvThemePreview;

struct DisplayBranch {
    QString id;
    QString name;
    QString venueId;
    QString venueName;
};

struct DisplayBranchMenu {
    QString id;
    QString name;
    bool isActive = true;
};

// What the displays' pages and sheets are built from.
struct DisplaysPageDeps {
    DisplaysState &state;
    VendorContextController &context;
    common::Clock *clock = nullptr;
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // The shell's floating button, hidden while a card's options are open.
    FabVisibilityNotifier *fab = nullptr;
    ImagePicker *imagePicker = nullptr;
    EntityMetricSource *metrics = nullptr;
    // The vendor's branches (empty while they load), and a call when they arrive.
    std::function<QList<DisplayBranch>()> branches;
    std::function<void(QWidget *context, std::function<void()>)> onBranchesChanged;
    // While the branches first load; their failure's text (none when they loaded); a reload.
    std::function<bool()> branchesLoading;
    std::function<std::optional<QString>()> branchesError;
    std::function<void()> refreshBranches;
    // A branch's menus, and its menu tree (category objects with their "foods").
    std::function<QCoro::Task<QList<DisplayBranchMenu>>(QString branchId)> branchMenus;
    std::function<QCoro::Task<std::vector<Json>>(QString branchId)> menuTree;
    // Sends picked bytes in chunks; gives the staged upload id (empty: none) and reports progress.
    std::function<QCoro::Task<QString>(QByteArray bytes, std::function<void(double)> progress)> uploadChunked;

    bool canView() const;
    bool canManage() const;
    QDateTime now() const;
    QString branchName(const std::optional<QString> &id) const;
    // The session's own branch, when it is bound to one.
    std::optional<QString> sessionBranch() const;
};

// One category of the branch's menu with every food under any of its copies.
struct DisplayMenuCategory {
    QString id;
    QString name;
    QList<QPair<QString, QString>> foods; // id, name
    int foodsInMenu = 0;                  // the length of its "foods" list
};
// The categories of a flat menu tree, once each in the order first met; a
// category that several menus share lists the foods of its first copy.
QList<DisplayMenuCategory> mergeMenuCategories(const std::vector<Json> &tree);

class DisplaysListPage : public QWidget {
    Q_OBJECT
public:
    explicit DisplaysListPage(DisplaysPageDeps deps, QWidget *parent = nullptr);
    ~DisplaysListPage() override;

    DisplaysListQuery query() const { return query_; }
    void setStatusFilter(std::optional<QString> status);
    void setBranchFilter(std::optional<QString> branch);
    void setSearchText(const QString &text);
    QCoro::Task<void> refresh();
    void openPairing();
    void openDetails(const QString &id);
    void runOption(const DigitalDisplay &display, const QString &option);
    // The sheet of branches to narrow the list to ("all" or a branch id; none when dismissed).
    QCoro::Task<void> openBranchFilter();

signals:
    void rendered();

protected:
    void changeEvent(QEvent *e) override;

private:
    // The chips and the empty view for the filter in force; with `rows`
    // every card is built again (branch names or colours changed).
    void render(bool rows = false);
    void rebuildChips();
    // The search bar again when its filter button comes, goes or changes its marker.
    void syncSearchBar();
    void scheduleRender();
    // A display's card; the options overlay's copy has no setup link and no taps.
    QWidget *card(const DigitalDisplay &display, bool interactive = true);

    DisplaysPageDeps deps_;
    DisplaysListQuery query_;
    // The branches the cards were built with: a reload that brings the same ones builds none.
    QStringList shownBranches_;
    QVBoxLayout *outer_ = nullptr;
    QWidget *chips_ = nullptr;
    // The status chips and the value each stands for; built once, chosen per render.
    QList<QPair<AppSelectableChip *, std::optional<QString>>> statusChips_;
    QString branchChipLabel_; // the branch chip's, empty without one
    QLineEdit *search_ = nullptr;
    QVBoxLayout *searchHost_ = nullptr;
    QWidget *searchBar_ = nullptr;
    int searchBarShape_ = -1;
    PagedListPage *list_ = nullptr;
    QWidget *emptyFiltered_ = nullptr;
    QWidget *emptyNone_ = nullptr;
    SpeedDialRegistrar *dial_ = nullptr;
    bool queued_ = false;
};

// A display's page. In a sheet `close` closes the sheet with the result.
class DisplayDetailPage : public QWidget {
    Q_OBJECT
public:
    DisplayDetailPage(DisplaysPageDeps deps, QString id, std::function<void(bool deleted)> close,
                      QWidget *parent = nullptr);
    ~DisplayDetailPage() override;

    const std::optional<DigitalDisplay> &display() const { return display_; }
    DisplayAppearanceDraft *draft() const { return draft_; }
    int selectedTab() const { return tab_; }
    void selectTab(int tab);
    bool isBusy() const { return busy_; }
    // Reloads the display. With unsaved design edits it asks first; kept
    // edits stay in the draft over the reloaded display.
    QCoro::Task<void> reload();
    QCoro::Task<void> saveAppearance();
    void discardAppearance();
    QCoro::Task<void> toggleEnabled();
    QCoro::Task<void> regenerateToken();
    QCoro::Task<void> deleteDisplay();
    QCoro::Task<void> rename();
    // Asks before leaving with unsaved design edits; true when the page may go.
    QCoro::Task<bool> confirmLeave();

signals:
    void rendered();
    void dirtyChanged(bool dirty);

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *scrollHost_ = nullptr;
    QCoro::Task<void> load(bool keepDraft);
    void render();
    void scheduleRender();
    QWidget *deviceTab();
    QWidget *appearanceTab(bool editable);
    QWidget *menusTab();
    QWidget *metricsTab();
    void setBusy(bool busy);

    DisplaysPageDeps deps_;
    QString id_;
    std::function<void(bool)> close_;
    std::optional<DigitalDisplay> display_;
    DisplayAppearanceDraft *draft_ = nullptr;
    std::optional<QString> error_;
    bool loading_ = true;
    bool busy_ = false;
    bool advancedOpen_ = false;
    int tab_ = 0;
    bool queued_ = false;
    QVBoxLayout *outer_ = nullptr;
    QWidget *header_ = nullptr;
    QWidget *previewSlot_ = nullptr;
    // Kept across redraws, so a change of the draft glides rather than rebuilds.
    QPointer<TvThemePreview> preview_;
    QScrollArea *scroll_ = nullptr;
    QWidget *footerRule_ = nullptr;
    QWidget *footer_ = nullptr;
    // The preview's slot grows and shrinks as the design tab opens and closes.
    QVariantAnimation *previewMotion_ = nullptr;
    bool previewShown_ = false;
    void animatePreview(bool show);
};

// The pair page's body (in a sheet, or at "/displays/pair").
class PairDisplayPage : public QWidget {
    Q_OBJECT
public:
    PairDisplayPage(DisplaysPageDeps deps, std::function<void(std::optional<DigitalDisplay>)> done,
                    QWidget *parent = nullptr);
    bool isFormDirty() const;
    QCoro::Task<void> scan();
    QCoro::Task<void> submit();
    AppButton *confirmButton() const { return confirm_; }
    QWidget *footer() const { return footer_; }

private:
    void updateEnabled();
    DisplaysPageDeps deps_;
    std::function<void(std::optional<DigitalDisplay>)> done_;
    AppTextField *code_ = nullptr;
    AppTextField *name_ = nullptr;
    std::optional<QString> branchId_;
    AppButton *confirm_ = nullptr;
    AppButton *scan_ = nullptr;
    BranchSelectorField *branchField_ = nullptr;
    QWidget *footer_ = nullptr;
    bool submitting_ = false;
};

// The setup page's body: the branch, then the menu mode and menus. It starts
// from the display's own configuration.
class DisplaySetupPage : public QWidget {
    Q_OBJECT
public:
    DisplaySetupPage(DisplaysPageDeps deps, QString id, std::optional<QString> branchId, std::function<void(bool)> done,
                     QWidget *parent = nullptr);
    int step() const { return step_; }
    bool singleStep() const;
    QString menuMode() const { return mode_; }
    QStringList selectedMenus() const { return selected_; }
    void setBranch(const QString &id);
    void setMode(const QString &mode);
    void toggleMenu(const QString &id);
    void goToStep(int step);
    QCoro::Task<void> submit();

signals:
    void rendered();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> loadMenus();
    void render();
    DisplaysPageDeps deps_;
    QString id_;
    std::function<void(bool)> done_;
    std::optional<QString> branchId_;
    std::optional<QString> venueId_;
    QString mode_ = QStringLiteral("automatic");
    QStringList selected_;
    int step_ = 1;
    bool submitting_ = false;
    bool started_ = false;
    std::optional<QList<DisplayBranchMenu>> menus_;
    std::optional<QString> menusError_;
    QVBoxLayout *layout_ = nullptr;
};

// Sheets; each completes when it closes (true: something was saved).
QCoro::Task<bool> showDisplayDetail(QWidget *context, DisplaysPageDeps deps, QString id);
QCoro::Task<std::optional<DigitalDisplay>> showPairDisplay(QWidget *context, DisplaysPageDeps deps);
QCoro::Task<bool> showDisplaySetup(QWidget *context, DisplaysPageDeps deps, QString id,
                                   std::optional<QString> branchId);
QCoro::Task<bool> showDisplayRename(QWidget *context, DisplaysPageDeps deps, QString id, QString currentName);
QCoro::Task<bool> showDisplayMenuAssignment(QWidget *context, DisplaysPageDeps deps, QString branchId, QString id,
                                            QString menuMode, QStringList selected);
QCoro::Task<bool> showDisplayOverrides(QWidget *context, DisplaysPageDeps deps, std::optional<QString> branchId,
                                       QString id, QStringList hiddenCategories, QStringList hiddenFoods);
QCoro::Task<void> showDisplayBackground(QWidget *context, DisplaysPageDeps deps, QString id,
                                        QPointer<DisplayAppearanceDraft> draft, bool editable);

} // namespace qiro::app::displays
