/*
 * Builds the narrow layout's hub pages: a two-column grid of shortcut tiles under a page header,
 * with room for extra content below. One page class does the layout, the rights, the taps and the
 * move away from a wide window; the factory functions turn a static table of rows into its tiles
 * and paint glyphs onto the cards afterwards. Tiles, cards and rows are tied together by index, so
 * their order must agree. A missing navigation context counts as full access, and taps that would
 * navigate then do nothing. The operations hub also shows recent orders and sits behind a guard
 * for its context.
 */
#include "features/shell/presentation/hub_pages.h"

#include <QGridLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "features/shell/presentation/protected_shell.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// Width divided by height, so a larger value makes flatter tiles.
constexpr qreal kTileAspect = 1.22;
// The grid keeps a phone's proportions: wider, its two columns grew tiles far
// larger than the icon and title they hold.
constexpr int kHubMaxWidth = 520;
constexpr int kGridSpacing = 12;

QColor muted(const ThemeData &t) { return t.colors.onSurfaceVariant; }

// The grid's icons come from the navigation's glyph set.
void useGlyph(AppShortcutCard *card, NavGlyph glyph) {
    // Box and color arrive with each paint call, so only the glyph has to be captured.
    card->setIconPainter(
        [glyph](QPainter &p, const QRectF &box, const QColor &color) { paintNavGlyph(p, glyph, box, color); });
}

struct GlyphTile {
    HubTile tile;
    std::optional<NavGlyph> glyph;
};

// A muted navigation glyph.
class GlyphIcon : public QWidget {
public:
    GlyphIcon(NavGlyph glyph, int size, QWidget *parent) : QWidget(parent), glyph_(glyph) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintNavGlyph(p, glyph_, QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant.darker(100));
    }

private:
    NavGlyph glyph_;
};

// The card that replaces a list while the orders of today are not at hand.
QWidget *noOrdersCard(QWidget *parent) {
    // Uses the same object name as the card shown to a user without the right to view orders; the
    // two never appear together, since the operations hub adds one or the other.
    auto *card = new AppCard(parent, {16, 20, 16, 20});
    card->setObjectName(QStringLiteral("operationsRecentOrders"));
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::sm);
    col->addWidget(new GlyphIcon(NavGlyph::receiptLong, 36, card), 0, Qt::AlignHCenter);
    col->addWidget(
        new ThemedLabel(QStringLiteral("امروز هنوز سفارشی ثبت نشده است"), AppTypography::font(14, 600), muted, card), 0,
        Qt::AlignHCenter);
    return card;
}

QWidget *sectionTitle(const QString &text, QWidget *parent) {
    return new ThemedLabel(text, AppTypography::font(15, 700), muted, parent);
}

} // namespace

// Takes over the params and builds everything once: title, grid, extra content, then the scaffold
// around them. Later changes touch only the cards' heights, the beacon and the visibility of the
// content; tiles are not added or removed.
ShortcutHubPage::ShortcutHubPage(HubPageContext context, Params params, QWidget *parent)
    : QWidget(parent), c_(std::move(context)), p_(std::move(params)) {
    setObjectName(p_.objectName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppSpacing::lg, AppSpacing::xs, AppSpacing::lg, AppSpacing::lg);
    column->setSpacing(AppSpacing::ml);
    QWidget *title = sectionTitle(p_.sectionTitle, content);
    if (!p_.sectionTutorialKey.isEmpty())
        title = new TutorialTarget(p_.sectionTutorialKey, title, c_.services.tutorials, {}, content);
    column->addWidget(title);
    gridHost_ = new QWidget(content);
    gridHost_->setObjectName(QStringLiteral("hubTileGrid"));
    auto *grid = new QGridLayout(gridHost_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kGridSpacing);
    for (int i = 0; i < p_.tiles.size(); ++i) {
        const HubTile &tile = p_.tiles[i];
        // A tile without a check is open to everyone. The answer fixes the card's look for the
        // life of the page, while handleTap() asks again, so a tap follows the rights of that
        // moment.
        const bool allowed = !tile.isAllowed || tile.isAllowed();
        // A locked tile gets no beacon, even when the factory asked for one.
        auto *card = new AppShortcutCard(tile.label, tile.icon, QString(), tile.beacon && allowed, !allowed);
        card->setObjectName(tile.objectName);
        cards_ << card;
        // Captures the index and not the loop's reference; the tap looks the tile up in the page's
        // own list.
        connect(card, &AppShortcutCard::tapped, this, [this, i] { handleTap(i); });
        QWidget *cell = card;
        // The grid holds the wrapper, but cards_ keeps the card itself, which is what tiles()
        // users and the height calculation need.
        if (!tile.tutorialKey.isEmpty()) cell = new TutorialTarget(tile.tutorialKey, card, c_.services.tutorials);
        // Fills row by row: tile 3 lands in row 1, column 1. Nine tiles make five rows, the last
        // with a single tile.
        grid->addWidget(cell, i / 2, i % 2);
    }
    column->addWidget(gridHost_);
    if (p_.extra) column->addWidget(p_.extra);
    column->addStretch(1);

    AppPageHeader::Params hp;
    hp.topBar.title = p_.title;
    hp.topBar.leadingType = AppPageHeaderLeadingType::none;
    hp.topBar.location = p_.routePath;
    hp.topBar.services = ProtectedShell::headerServices(c_.services.router);
    AppScrollablePageScaffold::Params sp;
    sp.header = new SliverAppPageHeader(std::move(hp));
    sp.child = new AppResponsiveContainer(content, kHubMaxWidth);
    sp.reserveBottomNavigation = true;
    // The scaffold may call the refresh when the page is already gone, so the pointer is tested
    // before each step. Nothing is awaited: the task ends as soon as the caches are marked stale
    // and the hub's own refresh has been started.
    QPointer<ShortcutHubPage> self(this);
    sp.onRefresh = [self]() -> QCoro::Task<void> {
        // The rights may have changed; lists reload when next read.
        if (self && self->c_.services.vendorContext) self->c_.services.vendorContext->invalidate();
        if (self && self->c_.services.branches) self->c_.services.branches->invalidate();
        if (self && self->p_.onRefresh) self->p_.onRefresh();
        co_return;
    };
    auto *scaffold = new AppScrollablePageScaffold(std::move(sp), this);
    outer->addWidget(scaffold);
    content_ = scaffold;
    // Gives the cards a first height; resize and show events repeat it with the real width.
    relayoutGrid();
}

// The window's width counts only when the page sits inside another window. A page that is its own
// window is judged by the side bar check alone, and without that check it is narrow.
bool ShortcutHubPage::isWide() const {
    const QWidget *w = window();
    if (w && w != this && w->width() >= kWide) return true;
    return c_.hasDesktopSidebar && c_.hasDesktopSidebar(this);
}

// Hides the hub at once when the window is wide and plans the move to the wide target. It runs on
// every resize, so the flag keeps a drag of the window edge from queuing many moves. An empty
// target only hides the content.
void ShortcutHubPage::checkWide() {
    const bool wide = isWide();
    if (content_) content_->setVisible(!wide);
    if (!wide || redirectScheduled_ || p_.wideTarget.isEmpty()) return;
    redirectScheduled_ = true;
    // After the frame: the wide layout has no hubs; their place is the target.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the test, so a later widening can plan a new move. Width and visibility
        // are read again because the window may have shrunk, or the page been left, since the
        // timer was set. With the page as the timer's context, nothing runs once it is destroyed.
        redirectScheduled_ = false;
        if (isWide() && isVisible() && c_.navigation) c_.navigation->go(p_.wideTarget);
    });
}

void ShortcutHubPage::relayoutGrid() {
    if (!gridHost_) return;
    // At a page width of 390 this gives 358, a cell of (358 - 12) / 2 = 173 and a height of 173 /
    // 1.22, cut to 141. A width of 1000 is capped at 520 and gives 488, 238 and 195. A very narrow
    // page uses 200, so the cell is 94; its height of 77 is raised to 90.
    const int width = std::max(200, std::min(this->width(), kHubMaxWidth) - 32);
    const int cell = (width - kGridSpacing) / 2;
    const int height = std::max(90, int(cell / kTileAspect));
    for (AppShortcutCard *card : std::as_const(cards_))
        card->setFixedHeight(height);
}

// Order matters: the tap is recorded first, so refused taps are counted too, then the right is
// checked, and only then does the tile act.
void ShortcutHubPage::handleTap(int index) {
    if (index < 0 || index >= p_.tiles.size()) return;
    const HubTile &tile = p_.tiles[index];
    const bool allowed = !tile.isAllowed || tile.isAllowed();
    // The operations hub records its shortcut taps; the other hubs record none.
    if (c_.services.tracker && p_.routePath == QLatin1String("/orders")) {
        // The place-order tile has an empty path, so it is recorded under a name of its own.
        const QString id = tile.onAllowedTap ? QStringLiteral("place_order") : tile.path;
        c_.services.tracker->trackClick(
            id, QStringLiteral("operations_shortcut"),
            common::json::Json{{"title", tile.section.toStdString()}, {"allowed", allowed}});
    }
    if (!allowed) {
        // A tile that leads to a page uses the common warning. A tile with an action gets its own
        // wording, with the section's name in place of %1.
        QString message = NavigationContext::accessWarningText(tile.section);
        if (tile.onAllowedTap)
            message =
                QStringLiteral(
                    "شما دسترسی لازم برای بخش «%1» را ندارید. برای فعال‌سازی دسترسی با مدیر مجموعه "
                    "تماس بگیرید.")
                    .arg(tile.section);
        if (c_.navigation) c_.navigation->showAccessWarning(this, message);
        return;
    }
    // The action goes before the path: the place-order tile has no path to go to.
    if (tile.onAllowedTap) {
        tile.onAllowedTap(this);
        return;
    }
    if (c_.navigation) c_.navigation->go(tile.path);
}

void ShortcutHubPage::resizeEvent(QResizeEvent *) {
    relayoutGrid();
    // A hidden hub, such as one waiting in the pager, must not plan a move. showEvent() makes the
    // check up for it.
    if (isVisible()) checkWide();
}

void ShortcutHubPage::showEvent(QShowEvent *) {
    relayoutGrid();
    checkWide();
    // The view is reported once per page object. In a wide window the flag stays unset, so the
    // first narrow showing still counts.
    if (!viewed_ && !isWide()) {
        viewed_ = true;
        // After the first frame; a hub built in the pager while another hub's
        // route is current asks for no tutorial.
        QTimer::singleShot(0, this, [this] {
            if (c_.services.tracker && p_.routePath == QLatin1String("/orders"))
                c_.services.tracker->trackView(p_.routePath, QStringLiteral("page"),
                                               common::json::Json{{"title", "operations_hub"}});
            // A neighbour in the pager can get a show event while another hub is the current
            // route; the path comparison filters it out.
            if (c_.services.tutorials && c_.navigation && c_.navigation->currentPath() == p_.routePath)
                c_.services.tutorials->reportPageView(p_.routePath, this);
        });
    }
}

void ShortcutHubPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Paints the whole area, so a hub whose content is hidden shows plain background until the
    // move happens.
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

ShortcutHubPage *createCatalogHubPage(HubPageContext context, QWidget *parent) {
    // Taken out before the context is moved into the page below. The tiles' checks keep this raw
    // pointer, so the navigation context must outlive the page.
    ShellNavigationContext *nav = context.navigation;
    const auto menus = [nav] { return !nav || nav->canView(QStringLiteral("menus")); };
    struct Row {
        const char *label;
        NavGlyph glyph;
        AppIcon icon;
        const char *path;
        const char *section;
        const char *key;
    };
    static const Row rows[] = {
        {"غذاها", NavGlyph::fastfood, AppIcon::fastfood, "/foods", "غذاها", "catalog_tile_foods"},
        {"دسته‌ها", NavGlyph::category, AppIcon::category, "/categories", "دسته‌بندی‌ها",
         "catalog_tile_categories"},
        {"منوها", NavGlyph::menuBook, AppIcon::menuBook, "/menus", "منوها", ""},
        {"پکیج‌ها", NavGlyph::inventory, AppIcon::inventory, "/bundles",
         "پکیج‌های تخفیفی (Bundles)", ""},
        {"برچسب‌ها", NavGlyph::label, AppIcon::tag, "/dietary-tags", "برچسب‌های غذایی", ""},
        {"افزودنی‌ها", NavGlyph::layers, AppIcon::grid, "/modifier-groups",
         "گزینه‌های انتخابی", "catalog_tile_modifiers"},
        {"تخفیف‌ها", NavGlyph::localOffer, AppIcon::tag, "/promotions", "پروموشن‌ها", ""},
        {"مواد اولیه", NavGlyph::inventory, AppIcon::eco, "/ingredients", "مواد اولیه و انبارداری", ""},
        {"آیکون‌ها", NavGlyph::add, AppIcon::image, "/catalog/icon-packs", "بسته‌های آیکون", ""},
    };
    ShortcutHubPage::Params p;
    p.objectName = QStringLiteral("catalogHubPage");
    p.routePath = QStringLiteral("/catalog");
    p.title = QStringLiteral("کاتالوگ و منو");
    p.sectionTitle = QStringLiteral("مدیریت آیتم‌ها و ساختار منو");
    p.wideTarget = QStringLiteral("/dashboard");
    // Runs parallel to the tiles, one entry per row; an empty entry means that the card keeps its
    // AppIcon.
    QList<std::optional<NavGlyph>> glyphs;
    for (const Row &r : rows) {
        HubTile t;
        t.label = QString::fromUtf8(r.label);
        t.icon = r.icon;
        t.path = QString::fromUtf8(r.path);
        t.section = QString::fromUtf8(r.section);
        t.tutorialKey = QString::fromUtf8(r.key);
        t.objectName = QStringLiteral("catalogTile:") + t.path;
        // All tiles of this hub hang on the one right to view "menus", so they are open or locked
        // together.
        t.isAllowed = menus;
        p.tiles << t;
        // Ingredients and icon packs keep the general icon set (grain, collection).
        glyphs << ((t.path == QLatin1String("/ingredients") || t.path == QLatin1String("/catalog/icon-packs"))
                       ? std::nullopt
                       : std::optional<NavGlyph>(r.glyph));
    }
    auto *page = new ShortcutHubPage(std::move(context), std::move(p), parent);
    // The cards exist only once the page is built, which is why the glyphs come in a second pass.
    for (int i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i]) useGlyph(page->tiles()[i], *glyphs[i]);
    }
    return page;
}

ShortcutHubPage *createLocationsHubPage(HubPageContext context, QWidget *parent) {
    ShellNavigationContext *nav = context.navigation;
    struct Row {
        const char *label;
        NavGlyph glyph;
        const char *path;
        const char *module;
        const char *section;
        const char *key;
    };
    static const Row rows[] = {
        {"مجموعه‌ها", NavGlyph::storefront, "/venues", "venues", "مجموعه‌ها",
         "locations_tile_venues"},
        {"شعبه‌ها", NavGlyph::locationOn, "/branches", "branches", "شعبه‌ها", ""},
        {"میزها", NavGlyph::tableRestaurant, "/tables", "tables", "میزها و بخش‌ها", ""},
        {"کدهای QR", NavGlyph::qrCode, "/qr-codes", "qr_codes", "کدهای QR", "locations_tile_qr_codes"},
        {"نمایشگرها", NavGlyph::tv, "/displays", "displays", "نمایشگرها", ""},
    };
    ShortcutHubPage::Params p;
    p.objectName = QStringLiteral("locationsHubPage");
    p.routePath = QStringLiteral("/locations");
    p.title = QStringLiteral("مکان‌ها");
    p.sectionTitle = QStringLiteral("مدیریت مکان‌ها و تجهیزات");
    p.wideTarget = QStringLiteral("/dashboard");
    for (const Row &r : rows) {
        // No icon is set here: the glyph loop after the page's construction gives every card of
        // this hub its picture.
        HubTile t;
        t.label = QString::fromUtf8(r.label);
        t.path = QString::fromUtf8(r.path);
        t.section = QString::fromUtf8(r.section);
        t.tutorialKey = QString::fromUtf8(r.key);
        t.objectName = QStringLiteral("locationsTile:") + t.path;
        const QString module = QString::fromLatin1(r.module);
        // Each tile checks its own module. The string is captured by value because the loop's
        // variable is gone by the time of a tap.
        t.isAllowed = [nav, module] { return !nav || nav->canView(module); };
        p.tiles << t;
    }
    auto *page = new ShortcutHubPage(std::move(context), std::move(p), parent);
    // The bound equals the number of rows and must change with the table: too small leaves cards
    // without a glyph, too large reads past its end.
    for (int i = 0; i < 5; ++i)
        useGlyph(page->tiles()[i], rows[i].glyph);
    return page;
}

namespace {
// The one slot shared by setPlaceOrderOpener() and showPlaceOrderSheet(). As a static local it is
// created at first use, whichever of the two comes first.
std::function<void(QWidget *)> &placeOrderOpener() {
    static std::function<void(QWidget *)> opener;
    return opener;
}
} // namespace

// Replaces the former opener; an empty function brings the placeholder sheet back.
void setPlaceOrderOpener(std::function<void(QWidget *context)> opener) { placeOrderOpener() = std::move(opener); }

void showPlaceOrderSheet(QWidget *context) {
    // An installed opener takes over completely; the rest is the fallback.
    if (placeOrderOpener()) return placeOrderOpener()(context);
    QiroBottomSheetShowOptions o;
    o.isFullScreen = true;
    // The widget and the options are passed as arguments and not captured. Arguments are copied
    // into the coroutine's frame, whereas the captures would die with this temporary lambda at the
    // end of the statement, while the sheet is still open.
    common::spawn(
        [](QWidget *ctx, QiroBottomSheetShowOptions options) -> QCoro::Task<void> {
            const std::function<QWidget *()> builder = [] {
                return new PlaceholderWorkspacePage(
                    QStringLiteral("ثبت سفارش"),
                    QStringLiteral("این بخش به‌زودی فعال می‌شود."));
            };
            co_await QiroBottomSheet::show(ctx, builder, options);
        }(context, o),
        QStringLiteral("place order sheet"));
}

ShortcutHubPage *createOperationsHubPage(HubPageContext context, QWidget *parent) {
    ShellNavigationContext *navigation = context.navigation;
    // Makes a tile's check from a module and the kind of right. The right is asked when the check
    // runs, so a change after the page was built is seen at the next tap.
    const auto can = [navigation](const char *module, bool manage) {
        const QString m = QString::fromLatin1(module);
        return [navigation, m, manage] {
            return !navigation || (manage ? navigation->canManage(m) : navigation->canView(m));
        };
    };
    struct Row {
        const char *label;
        NavGlyph glyph;
        const char *path;
        const char *section;
        const char *key;
        const char *module; // empty: every role
        bool manage;
    };
    static const Row rows[] = {
        {"سفارش‌ها", NavGlyph::receiptLong, "/orders/list", "سفارش‌ها", "operations_tile_orders",
         "orders", false},
        {"ثبت سفارش", NavGlyph::add, "", "ثبت سفارش", "", "orders", true},
        {"انبار", NavGlyph::warehouse, "/inventory", "انبار و موجودی", "operations_tile_inventory", "branches", false},
        {"تحلیل موجودی انبار", NavGlyph::analytics, "/inventory/analytics", "تحلیل موجودی انبار",
         "operations_tile_inventory_analytics", "branches", false},
        {"درآمد و سفارش‌ها", NavGlyph::monetization, "/orders/analytics",
         "درآمد و سفارش‌ها", "", "branches", false},
        {"تراکنش‌ها", NavGlyph::history, "/inventory/transactions", "تراکنش‌های انبار",
         "operations_tile_inventory_transactions", "branches", false},
        {"چاپگرها", NavGlyph::print, "/printers", "سرویس چاپ", "operations_tile_printers", "", false},
        {"پیک و ارسال", NavGlyph::deliveryDining, "/delivery-management", "پیک و ارسال", "operations_tile_delivery",
         "branches", false},
    };
    ShortcutHubPage::Params p;
    p.objectName = QStringLiteral("operationsHubPage");
    p.routePath = QStringLiteral("/orders");
    p.title = QStringLiteral("عملیات");
    p.sectionTitle = QStringLiteral("مدیریت سفارش‌ها و فرآیندهای عملیاتی");
    p.sectionTutorialKey = QStringLiteral("orders_hub_header");
    p.wideTarget = QStringLiteral("/orders/list");
    // The beacon's starting value; the connection at the end of this function keeps it current.
    const int pending = context.navigation ? context.navigation->pendingOrdersCount() : 0;
    for (const Row &r : rows) {
        HubTile t;
        t.label = QString::fromUtf8(r.label);
        t.path = QString::fromUtf8(r.path);
        t.section = QString::fromUtf8(r.section);
        t.tutorialKey = QString::fromUtf8(r.key);
        // An empty path marks the place-order tile. It decides the object name here and the sheet
        // as the tap's action below.
        t.objectName = t.path.isEmpty() ? QStringLiteral("operations_tile_place_order")
                                        : QStringLiteral("operationsTile:") + t.path;
        // The printers row has an empty module, so its check stays unset and the tile is open to
        // every role.
        if (*r.module) t.isAllowed = can(r.module, r.manage);
        if (t.path.isEmpty()) t.onAllowedTap = showPlaceOrderSheet;
        t.beacon = t.path == QLatin1String("/orders/list") && pending > 0;
        p.tiles << t;
    }

    // Today's latest orders: the heading with "مشاهده همه" and the list.
    auto *recent = new QWidget;
    // The container has no parent yet; it gets one when the page's constructor adds it to its
    // column as the extra content.
    auto *col = new QVBoxLayout(recent);
    col->setContentsMargins(0, AppSpacing::sm, 0, 0);
    col->setSpacing(AppSpacing::m);
    auto *row = new QHBoxLayout;
    row->addWidget(new ThemedLabel(
        QStringLiteral("آخرین سفارش‌های امروز"), AppTypography::font(15, 700),
        [](const ThemeData &t) { return t.colors.onSurface; }, recent));
    row->addStretch(1);
    // Read once while the page is built: it decides whether the link exists and which of the three
    // contents follows. A right granted later shows up only in a newly built hub.
    const bool viewOrders = !navigation || navigation->canView(QStringLiteral("orders"));
    ShellNavigationContext *nav = context.navigation;
    // Copied out because the link's handler runs long after the context has been moved into the
    // page.
    InteractionTracker *tracker = context.services.tracker;
    if (viewOrders) {
        // The chevron points on, to the left of a right-to-left line, as the dashboard's links do.
        auto *all = new ThemedLabel(
            QStringLiteral("مشاهده همه ‹"), AppTypography::font(13, 600),
            [](const ThemeData &t) { return t.colors.primary; }, recent);
        all->setObjectName(QStringLiteral("operationsViewAll"));
        all->setCursor(Qt::PointingHandCursor);
        auto *link = new AppCard(recent);
        link->setBackgroundColor(Qt::transparent);
        link->setBorderColor(Qt::transparent);
        link->setChild(all);
        link->setTappable(true);
        QObject::connect(link, &AppCard::tapped, recent, [nav, tracker] {
            if (tracker)
                tracker->trackClick(QStringLiteral("/orders/list"), QStringLiteral("navigation"),
                                    common::json::Json{{"source", "operations_hub_view_all"}});
            if (nav) nav->go(QStringLiteral("/orders/list"));
        });
        row->addWidget(link);
    }
    col->addLayout(row);
    // Three cases: the feature's list when the user may view orders and a builder was lent, the
    // empty card when none was lent, and a notice when the right is missing.
    if (viewOrders && context.services.recentOrders) {
        col->addWidget(context.services.recentOrders(recent));
    } else if (viewOrders) {
        col->addWidget(noOrdersCard(recent));
    } else {
        auto *card = new AppCard(recent, {16, 20, 16, 20});
        card->setObjectName(QStringLiteral("operationsRecentOrders"));
        card->contentLayout()->addWidget(
            new ThemedLabel(QStringLiteral("شما دسترسی مشاهده سفارش‌ها را ندارید."),
                            AppTypography::font(14), muted, card),
            0, Qt::AlignHCenter);
        col->addWidget(card);
    }
    p.extra = recent;
    QPointer<QWidget> latest(recent);
    p.onRefresh = [latest] {
        if (!latest) return;
        // The list is found by object name at refresh time, so this code needs no knowledge of its
        // type. The view must carry this name and have an invokable "reload"; with the empty card
        // or the notice nothing is found and nothing happens.
        if (QWidget *view = latest->findChild<QWidget *>(QStringLiteral("operationsRecentOrdersView")))
            QMetaObject::invokeMethod(view, "reload");
    };

    auto *page = new ShortcutHubPage(std::move(context), std::move(p), parent);
    // An order placed from here keeps the user on the hub.
    page->setProperty(kPlacedOrderStaysProperty, true);
    // As in the locations hub, the bound has to equal the number of rows.
    for (int i = 0; i < 8; ++i)
        useGlyph(page->tiles()[i], rows[i].glyph);
    // The orders tile's dot follows today's pending orders.
    if (nav) {
        // Found by its path and not by a fixed index, so the rows may be reordered. The pointer
        // turns null if the card is deleted.
        QPointer<AppShortcutCard> ordersTile;
        for (int i = 0; i < 8; ++i)
            if (QLatin1String(rows[i].path) == QLatin1String("/orders/list")) ordersTile = page->tiles()[i];
        // The page is the connection's context, so the handler is dropped with the page even
        // though the navigation context lives on.
        QObject::connect(nav, &NavigationContext::changed, page, [nav, ordersTile] {
            if (ordersTile) ordersTile->setBeacon(nav->pendingOrdersCount() > 0);
        });
    }
    return page;
}

// Stands in while the guard resolves its context: the hub's title above three cards of grey
// shapes. It reads no data, so it can be built before a branch is known.
QWidget *createOperationsLoadingPage(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("operationsLoadingPage"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::lg);
    col->setSpacing(AppSpacing::md);
    col->addWidget(new ThemedLabel(
        QStringLiteral("عملیات"), AppTypography::font(22, 700), [](const ThemeData &t) { return t.colors.onSurface; },
        page));
    for (int i = 0; i < 3; ++i) {
        auto *card = new AppCard(page, {16, 14, 16, 14});
        auto *c = card->contentLayout();
        c->setSpacing(AppSpacing::sm);
        auto *pills = new QHBoxLayout;
        pills->addWidget(new AppSkeleton(72, 22, SkeletonShape::pill));
        pills->addWidget(new AppSkeleton(56, 22, SkeletonShape::pill));
        pills->addStretch(1);
        pills->addWidget(new AppSkeleton(64, 22, SkeletonShape::pill));
        c->addLayout(pills);
        c->addWidget(new AppSkeleton(140, 14));
        c->addWidget(new AppSkeleton(-1, 14));
        auto *ends = new QHBoxLayout;
        ends->addWidget(new AppSkeleton(80, 16));
        ends->addStretch(1);
        ends->addWidget(new AppSkeleton(60, 16));
        c->addLayout(ends);
        col->addWidget(card);
    }
    col->addStretch(1);
    return page;
}

QWidget *createOperationsHub(HubPageContext context, QWidget *parent) {
    // The context is copied for the hub because its services are used again in this same call, and
    // the order in which arguments are evaluated is not fixed; moving it could leave the source
    // and the tracker empty. The hub and the loading page are both built up front, before the
    // guard has decided which to show.
    return guardedPage({.child = createOperationsHubPage(context),
                        .loading = createOperationsLoadingPage(),
                        .name = QStringLiteral("operationsHubGuard"),
                        .requiresBranch = true},
                       new ShellRequiredContextSource(context.services), context.services.tracker, parent);
}

} // namespace qiro::app
