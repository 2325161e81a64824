#pragma once

// The bundle screens: the list with its filter sheet, the form with its food
// selector and price preview, and the banner into the list.

#include "features/bundles/state/bundle_form_state.h"
#include "features/bundles/state/bundles_state.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

struct AppPageHeaderServices;
class AppReorderableList;
class AppSelectableChip;
class PagedListPage;
class EntityMetricSource;
class FabVisibilityNotifier;
class InteractionTracker;
class IsOfflineState;
class QiroRefreshIndicator;
class ReorderDragStateNotifier;
class SpeedDialOptionsNotifier;
class UndoDeleteManager;
class VendorContextController;
namespace catalog {
class CatalogState;
}

struct BundleVenueChoice {
    QString id;
    QString name;
};

// What the form's picture gallery shows, and what a tap on it asks for
// (an absent callback hides its control: a gallery only to look at).
struct BundleGalleryParams {
    std::vector<BundleGalleryItem> items;
    int currentIndex = 0;
    int mainIndex = 0;
    std::function<void(int)> onCurrentIndexChanged;
    std::function<void(int)> onSetMain;
    std::function<void(int)> onRemove;
    std::function<void()> onAdd;
};

// What the bundle pages are given by the bundles module.
struct BundlesPageDeps {
    BundlesListNotifier &list;
    BundleFilterNotifier &filter;
    BundleMutations &mutations;
    VendorContextController &context;
    // The catalog's shared lists: menus, categories, dietary tags and foods.
    catalog::CatalogState &catalog;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    ReorderDragStateNotifier *dragState = nullptr;
    // The shell's speed dial, where the list offers a new bundle, and its button's
    // visibility, stepped aside while a card's menu is open (none: no dial).
    SpeedDialOptionsNotifier *speedDial = nullptr;
    FabVisibilityNotifier *fab = nullptr;
    // The vendor's venues (for the filter sheet's venue section).
    std::function<QList<BundleVenueChoice>()> venues;
    // Opens a path of the app (the banner's "/bundles").
    std::function<void(const QString &)> navigate;
    // Whether the app is offline (none: always online).
    IsOfflineState *offline = nullptr;
    // The form's pictures: a gallery widget, what it shows, and the upload of a
    // picked picture (the staged upload id; throws when it failed).
    std::function<QWidget *()> newGallery;
    std::function<void(QWidget *, BundleGalleryParams)> showGallery;
    std::function<QCoro::Task<QString>(QByteArray, std::function<void(double)>)> uploadImage;
    // The figures of the form's statistics screen (none: the screen says there are none).
    EntityMetricSource *metrics = nullptr;
};

// The vendor's bundles as reorderable cards, with search, status chips, the
// filter sheet and each card's options.
class BundlesListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReorderDelayMs = 1500;

    explicit BundlesListPage(BundlesPageDeps deps, QWidget *parent = nullptr);
    ~BundlesListPage() override;

    // The bundles on screen: the list (or the order just dragged), narrowed by the status chip and search.
    const QList<Bundle> &shownBundles() const { return shown_; }
    bool reorderEnabled() const;
    AppReorderableList *reorderList() const { return reorderList_; }
    QiroRefreshIndicator *refreshIndicator() const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> openForm(std::optional<QString> bundleId);
    QCoro::Task<void> handleCardOption(Bundle bundle, BundleCardOption option);
    QCoro::Task<void> openCardOptions(QString bundleId, QWidget *card);
    // A drop of the shown list (the new index counts the dragged card in its old place).
    void onReorder(int oldIndex, int newIndex);
    void onStatusChipSelected(const QString &status);
    void setSearchText(const QString &text);
    // The next page of the cloud's list (the list nears its end).
    void loadMore();
    // Runs once, after the page is first shown (a route's form opens over the shown list).
    void runOnFirstShow(std::function<void()> action) { onFirstShow_ = std::move(action); }

protected:
    void showEvent(QShowEvent *e) override;

signals:
    void rendered();
    void reorderSaved();

private:
    void render();
    QList<Bundle> listedOf(const QList<Bundle> &items) const;
    void showCards(const QList<Bundle> &listed);
    void showStates();
    bool canManage() const;
    bool isOffline() const;
    QCoro::Task<void> saveOrder(QList<Bundle> moved, int generation);

    BundlesPageDeps deps_;
    std::optional<QList<Bundle>> localOrder_;
    QList<Bundle> shown_;
    std::unique_ptr<common::Timer> reorderTimer_;
    int reorderGeneration_ = 0;
    QWidget *chips_ = nullptr;
    QWidget *chipsOffline_ = nullptr;
    QWidget *chipsSkeleton_ = nullptr;
    QHash<QString, AppSelectableChip *> statusChips_;
    QLabel *count_ = nullptr;
    PagedListPage *list_ = nullptr;
    AppReorderableList *reorderList_ = nullptr;
    std::function<void()> onFirstShow_;
};

// The status and venue filter of the bundle list; writes the filter on apply or clear only.
class BundleFilterBottomSheet {
public:
    static QCoro::Task<void> show(QWidget *context, BundlesPageDeps deps);
};

// The bundle form in a sheet; completes with true after a save or a delete.
class BundleFormPage {
public:
    static QCoro::Task<std::optional<bool>> show(QWidget *context, BundlesPageDeps deps,
                                                 std::optional<QString> bundleId);
};

// The foods of the catalog to add to a bundle; none when closed without choosing.
class BundleFoodSelectorSheet {
public:
    static QCoro::Task<std::optional<std::vector<catalog::Food>>> show(QWidget *context, BundlesPageDeps deps,
                                                                       QStringList existingFoodIds);
};

// Before and after the discount, and what the customer saves.
class BundlePricePreviewCard : public QWidget {
public:
    BundlePricePreviewCard(const BundleFigures &figures, int itemCount, QWidget *parent = nullptr);
    // " (20٪)": the saving rounded to a whole percent, halves up.
    static QString savingsPercentText(double percentage);
};

// The shortcut into the bundle list that the foods list shows under its header.
class BundleGoldenBannerCard : public QWidget {
    Q_OBJECT
public:
    BundleGoldenBannerCard(VendorContextController &context, InteractionTracker *tracker,
                           std::function<void(const QString &)> navigate, QWidget *parent = nullptr);

    // 480 wide where the window has room; a narrower window gives it its width.
    QSize sizeHint() const override {
        return maximumWidth() == 0 ? QSize(0, 0) : QSize(maximumWidth() == 480 ? 480 : 4096, 56);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // At most 480 wide on tablet and desktop widths, the parent's width below them.
    void fitWidthToWindow();

    InteractionTracker *tracker_;
    std::function<void(const QString &)> navigate_;
    bool allowed_ = false; // the view right of the menus or the bundles
    QPointer<QWidget> watchedWindow_;
};

} // namespace qiro::app
