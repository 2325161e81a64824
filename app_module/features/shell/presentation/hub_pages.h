#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/shell/presentation/shell_services.h"
#include "shared/widgets/app_icons.h"

class QGridLayout;

namespace qiro::app {

class AppShortcutCard;

// One tile of a hub: where it leads, the right it needs and the name the
// access warning uses.
struct HubTile {
    QString label;
    AppIcon icon = AppIcon::none;
    QString path;
    QString section;     // the name in the access warning
    QString tutorialKey; // empty: none
    QString objectName;
    std::function<bool()> isAllowed;
    bool beacon = false;
    // Replaces going to `path` (the place-order tile opens a sheet).
    std::function<void(QWidget *context)> onAllowedTap;
};

// What a hub page uses: the shell's services, the shared navigation context
// and whether the shell shows its desktop side bar for a widget.
struct HubPageContext {
    ShellServices services;
    ShellNavigationContext *navigation = nullptr;
    std::function<bool(const QWidget *)> hasDesktopSidebar;
};

// A hub: header, a bold section title and a two-column grid of shortcut
// tiles. On a window 900 wide or more it shows nothing and moves on.
class ShortcutHubPage : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString objectName;
        QString routePath;
        QString title;
        QString sectionTitle;
        QString sectionTutorialKey;
        QString wideTarget; // where a wide window goes instead
        QList<HubTile> tiles;
        QWidget *extra = nullptr; // below the grid (the operations hub's latest orders)
        // Also run by pull to refresh (the operations hub reloads its latest orders).
        std::function<void()> onRefresh;
    };

    ShortcutHubPage(HubPageContext context, Params params, QWidget *parent = nullptr);

    // Runs a tile's tap: tracked, then its page or the access warning.
    void handleTap(int tile);
    QList<AppShortcutCard *> tiles() const { return cards_; }
    const QList<HubTile> &tileDefinitions() const { return p_.tiles; }
    QString routePath() const { return p_.routePath; }
    bool showsContent() const { return content_ != nullptr; }

    static constexpr int kWide = 900;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool isWide() const;
    void checkWide();
    void relayoutGrid();

    HubPageContext c_;
    Params p_;
    QPointer<QWidget> content_;
    QWidget *gridHost_ = nullptr;
    QList<AppShortcutCard *> cards_;
    bool redirectScheduled_ = false;
    bool viewed_ = false;
};

// The catalog hub ("/catalog"): nine tiles, all behind the view right of "menus".
ShortcutHubPage *createCatalogHubPage(HubPageContext context, QWidget *parent = nullptr);
// The locations hub ("/locations"): five tiles, each with its own right.
ShortcutHubPage *createLocationsHubPage(HubPageContext context, QWidget *parent = nullptr);
// The operations hub ("/orders") inside its venue and branch guard.
QWidget *createOperationsHub(HubPageContext context, QWidget *parent = nullptr);
ShortcutHubPage *createOperationsHubPage(HubPageContext context, QWidget *parent = nullptr);
// The operations hub's loading view: its header over three placeholder cards.
QWidget *createOperationsLoadingPage(QWidget *parent = nullptr);
// Opens order taking: the orders feature's screen once the app sets it
// (setPlaceOrderOpener), else a sheet that stands for it.
void showPlaceOrderSheet(QWidget *context);
void setPlaceOrderOpener(std::function<void(QWidget *context)> opener);

} // namespace qiro::app
