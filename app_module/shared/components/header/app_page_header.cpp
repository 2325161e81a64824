/*
 * Builds the block at the top of a page from stacked widgets: a title row with one leading
 * control, a pill-shaped search field, and rows for chips, tabs and a summary. AppPageHeader
 * imposes the safe area and side insets on the title row, then adds the rows the caller passed, or
 * shows custom content instead of all of them. The title row works out its leading control again
 * on resize, on show and when the router's location changes. The system's top inset is one shared
 * value that widgets read while they are constructed, so a host has to set it before it builds any
 * header.
 */
#include "shared/components/header/app_page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_back_button.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// Shared by every header and safe zone, and never negative, because setSystemTopInset() clamps it.
// Widgets copy it into fixed heights and margins when built, so a later change does not resize
// those that already exist.
int gTopInset = 0;

// Falls back to the plain surface colour when the theme leaves the container colour unset, so the
// field never gets an invalid brush colour.
QColor fieldFill(const ThemeData &t) {
    const QColor base =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    return withOpacity(base, t.isDark ? 0.35 : 0.45);
}

} // namespace

// ---- Top bar ----------------------------------------------------------------------

AppIconButton *headerSettingsButton(std::function<Router *()> router, std::function<void()> onSettings,
                                    QWidget *parent) {
    auto *button = new AppIconButton(AppIcon::settings, 22, 44, roles::onSurface, parent);
    button->setObjectName(QStringLiteral("app_page_header_settings"));
    button->setTooltip(QStringLiteral("تنظیمات"));
    // The button is also the connection's context, so the captured callbacks are released along
    // with it.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [router = std::move(router), onSettings = std::move(onSettings)] {
                         if (onSettings) {
                             onSettings();
                             return;
                         }
                         // The router is looked up at each click, not when the button is built, so
                         // a router that appears or goes away later is handled. Without one the
                         // click does nothing.
                         QPointer<Router> r(router ? router() : nullptr);
                         if (!r) return;
                         // The settings page's result is not needed here.
                         common::spawn(
                             [r]() -> QCoro::Task<void> {
                                 // Tested again inside the coroutine, because the QPointer turns
                                 // null if the router has been destroyed by the time this body
                                 // runs.
                                 if (r) co_await r->push(QStringLiteral("/settings"));
                             },
                             QStringLiteral("header settings"));
                     });
    return button;
}

AppPageHeaderTopBar::AppPageHeaderTopBar(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("app_page_header_top_bar"));
    new WindowResizeWatch(this, [this] { updateLeading(); });
    // A page is built before the router's location names it, so whether it is
    // a hub is read again once the location has changed.
    if (!p_.location && p_.services && p_.services->router)
        connect(p_.services->router, &Router::locationChanged, this, [this] { updateLeading(); });
    // With an inset of 24, top is 32: the bar becomes 76 high and the row's top margin takes the
    // same 32, which leaves the controls their full 44.
    const int top = p_.applyTopSafeArea ? StatusBarSafeZone::systemTopInset() + 8 : 0;
    setFixedHeight(kHeight + top);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(p_.insets.left(), top, p_.insets.right(), 0);
    row->setSpacing(0);

    // Both leading controls are built up front and updateLeading() shows at most one of them, so a
    // change of width or route never has to rebuild the row.
    menu_ = new AppIconButton(AppIcon::menu, 22, 44, roles::onSurface, this);
    menu_->setObjectName(QStringLiteral("app_page_header_menu"));
    menu_->setTooltip(QStringLiteral("منو"));
    // An explicit menu type shows this button on narrow windows even without a callback; it then
    // appears disabled.
    menu_->setEnabled(bool(p_.onMenu));
    connect(menu_, &QAbstractButton::clicked, this, [this] {
        if (p_.onMenu) p_.onMenu();
    });
    // An empty fallback path is passed as nullopt, so the button is told there is no fallback
    // instead of being given an empty route.
    back_ = new AppBackButton(
        std::nullopt, p_.backFallbackPath.isEmpty() ? std::nullopt : std::optional<QString>(p_.backFallbackPath),
        AppBackButtonVariant::ghost, this);
    back_->setObjectName(QStringLiteral("app_page_header_back"));
    if (p_.services) {
        back_->setRouter(p_.services->router);
        // Works on a copy, so filling in the sidebar check below leaves the shared services object
        // unchanged.
        AppBackButtonShell shell = p_.services->backShell;
        if (!shell.hasDesktopSidebar) shell.hasDesktopSidebar = p_.services->hasDesktopSidebar;
        back_->setShell(std::move(shell));
    }
    // onBack wins over onDefaultBack, and with neither set the button keeps its own handling.
    // Unlike the button's constructor, onDefaultBack receives the fallback path as it is, possibly
    // empty.
    if (p_.onBack) {
        back_->setOnPressed(p_.onBack);
    } else if (p_.onDefaultBack) {
        back_->setOnPressed([this] { p_.onDefaultBack(p_.backFallbackPath); });
    }
    leadingGap_ = new QWidget(this);
    leadingGap_->setFixedWidth(8);
    row->addWidget(menu_);
    row->addWidget(back_);
    row->addWidget(leadingGap_);

    QFont titleFont = AppTypography::font(18, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    auto *title = new ThemedLabel(p_.title, titleFont, roles::onSurface, this);
    title->setObjectName(QStringLiteral("app_page_header_title"));
    title->setElide(true);
    // The stretch gives the title all the width the buttons leave, which pushes the actions to the
    // far end; a longer title is elided.
    row->addWidget(title, 1);

    // The caller's actions come first, then the theme toggle, then settings. They are appended to
    // a local copy, so p_.actions keeps just what the caller gave.
    QList<QWidget *> actions = p_.actions;
    if (p_.showThemeToggle) {
        const AppPageHeaderServices *s = p_.services;
        auto isDark = s && s->isDark ? s->isDark : std::function<bool()>([this] { return AppTheme::of(this).isDark; });
        // Without a setter the toggle gets a function that does nothing, since calling an empty
        // std::function would throw.
        auto setDark = s && s->setDark ? s->setDark : std::function<void(bool)>([](bool) {});
        toggle_ = new ThemeToggleButton(std::move(isDark), std::move(setDark), 44, this);
        toggle_->setObjectName(QStringLiteral("app_page_header_theme_toggle"));
        actions.append(toggle_);
    }
    if (p_.showSettingsAction) {
        QPointer<Router> router(p_.services ? p_.services->router : nullptr);
        settings_ = headerSettingsButton([router]() -> Router * { return router.data(); }, p_.onSettings, this);
        actions.append(settings_);
    }
    // With no actions at all the row is not created and actionsRow() stays null.
    if (!actions.isEmpty()) {
        actionsRow_ = new QWidget(this);
        actionsRow_->setObjectName(QStringLiteral("app_page_header_actions"));
        auto *al = new QHBoxLayout(actionsRow_);
        al->setContentsMargins(0, 0, 0, 0);
        al->setSpacing(0);
        // The first action ends up 12 from the title: 8 here plus the 4 placed before each action.
        row->addSpacing(8);
        for (QWidget *a : actions) {
            al->addSpacing(4);
            // The row becomes the parent of the caller's widgets and deletes them with itself, so
            // one action widget cannot serve two headers.
            a->setParent(actionsRow_);
            al->addWidget(a);
        }
        row->addWidget(actionsRow_);
    }
    updateLeading();
}

// An explicit location overrides the router, and its query and fragment are dropped. An empty
// result matches no hub, so the automatic type then shows the back button.
QString AppPageHeaderTopBar::currentPath() const {
    if (p_.location) return QiroHeaderRegistry::pathOf(*p_.location);
    if (p_.services && p_.services->router) return p_.services->router->currentPath().value_or(QString());
    return {}; // unreadable: a non-hub page
}

// Pure decision without widget state. For the automatic type, a hub such as "/orders" gives menu
// on a narrow window with a menu callback and none on a wide one, while "/foods" gives back at any
// width. For the menu type, a wide window replaces the menu with back, except on a hub, where
// nothing is shown.
AppPageHeaderTopBar::Leading AppPageHeaderTopBar::leadingFor(AppPageHeaderLeadingType type, bool wide, bool hub,
                                                             bool hasOnMenu) {
    switch (type) {
    case AppPageHeaderLeadingType::none:
    case AppPageHeaderLeadingType::custom: return Leading::none;
    case AppPageHeaderLeadingType::back: return Leading::back;
    case AppPageHeaderLeadingType::menu:
        if (wide) return hub ? Leading::none : Leading::back;
        return Leading::menu;
    case AppPageHeaderLeadingType::automatic:
        if (!hub) return Leading::back;
        return (!hasOnMenu || wide) ? Leading::none : Leading::menu;
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum.
    return Leading::none;
}

void AppPageHeaderTopBar::updateLeading() {
    bool wide = AppBreakpoints::windowWidth(this) >= AppBreakpoints::shellWide;
    // A visible sidebar counts as wide even below the breakpoint, since the navigation is then
    // already on screen.
    if (!wide && p_.services && p_.services->hasDesktopSidebar) wide = p_.services->hasDesktopSidebar(this);
    leading_ = leadingFor(p_.leadingType, wide, QiroHeaderRegistry::isHubPath(currentPath()), bool(p_.onMenu));
    menu_->setVisible(leading_ == Leading::menu);
    back_->setVisible(leading_ == Leading::back);
    // The gap goes away with the control, so a title without one starts right at the inset.
    leadingGap_->setVisible(leading_ != Leading::none);
}

// The constructor may run before the bar sits in its final window, so the width and sidebar checks
// are repeated once it is shown.
void AppPageHeaderTopBar::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    updateLeading();
}

// ---- Search bar -------------------------------------------------------------------

AppPageHeaderSearchBar::AppPageHeaderSearchBar(Params params, QWidget *parent)
    : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("app_page_header_search_bar"));
    setFixedHeight(p_.height + p_.insets.top() + p_.insets.bottom());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(p_.insets);
    row->setSpacing(0);

    pill_ = new QWidget(this);
    pill_->setObjectName(QStringLiteral("app_page_header_search_pill"));
    // The pill draws no background of its own; paintEvent() of the search bar paints the rounded
    // shape from this widget's geometry.
    pill_->setAttribute(Qt::WA_TranslucentBackground);
    auto *pl = new QHBoxLayout(pill_);
    pl->setContentsMargins(AppSpacing::md, 0, 0, 0);
    pl->setSpacing(0);
    auto *icon = new AppIconView(
        AppIcon::search, 20, [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.75); }, pill_);
    pl->addWidget(icon);
    pl->addSpacing(4);

    // The caller's field is reparented into the pill, which will delete it. Its text stays the
    // caller's business: initialValue is not applied here, and owned_ stays false so that
    // setInitialValue() leaves it alone too.
    if (p_.controller) {
        field_ = p_.controller;
        field_->setParent(pill_);
    } else {
        field_ = new QLineEdit(pill_);
        field_->setText(p_.initialValue.value_or(QString()));
        owned_ = true;
    }
    field_->setObjectName(QStringLiteral("app_page_header_search_field"));
    field_->setFrame(false);
    field_->setPlaceholderText(p_.hintText);
    field_->setFont(AppTypography::font(13));
    field_->setTextMargins(4, 0, 4, 0);
    field_->installEventFilter(this);
    bareField();
    field_->setMinimumHeight(p_.height - 2);
    pl->addWidget(field_, 1);
    // textEdited fires only for user edits, so onChanged is not called when code sets the text.
    // textChanged, connected below, fires for both and keeps the clear button right in either
    // case.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        syncClear();
        if (p_.onChanged) p_.onChanged(text);
    });
    connect(field_, &QLineEdit::textChanged, this, [this] { syncClear(); });

    // Stands in for the clear button as end padding while the field is empty.
    clearGap_ = new QWidget(pill_);
    clearGap_->setFixedWidth(8);
    pl->addWidget(clearGap_);
    auto *clear = new AppIconButton(AppIcon::close, 18, 36, roles::onSurfaceVariant, pill_);
    clear->setObjectName(QStringLiteral("app_page_header_search_clear"));
    clear->setTooltip(QStringLiteral("پاک کردن"));
    connect(clear, &QAbstractButton::clicked, this, [this] { this->clear(); });
    clear_ = clear;
    pl->addWidget(clear_);
    row->addWidget(pill_, 1);

    // Both the flag and the callback are required, which is why the button's lambda can call
    // onFilterPressed without testing it.
    if (p_.showFilterButton && p_.onFilterPressed) {
        row->addSpacing(8);
        // The app's one filter button, as a pill beside the search pill.
        auto *f = new AppFilterButton([this] { p_.onFilterPressed(); }, this);
        f->setObjectName(QStringLiteral("app_page_header_filter"));
        f->setBorderRadius(999);
        f->setActive(p_.isFilterActive, p_.activeFilterCount);
        filter_ = f;
        row->addWidget(filter_);
    }
    syncClear();
}

// The state is stored even when there is no filter button; qobject_cast on null yields null, and
// only isFilterActive() reflects the change.
void AppPageHeaderSearchBar::setFilterActive(bool active, int count) {
    p_.isFilterActive = active;
    p_.activeFilterCount = count;
    if (auto *f = qobject_cast<AppFilterButton *>(filter_)) f->setActive(active, count);
}

// The app re-styles every stock input when it is polished or the theme
// flips; the field inside the pill puts its bare look back each time.
void AppPageHeaderSearchBar::bareField() {
    // Setting the sheet or palette below sends the field change events, which eventFilter() routes
    // back here. The flag stops that recursion.
    if (restyling_) return;
    const ThemeData &t = AppTheme::of(this);
    const QString sheet = QStringLiteral("QLineEdit{background:transparent;border:none;padding:0px;margin:0px;"
                                         "color:%1;selection-background-color:%2;selection-color:%3;}")
                              .arg(t.colors.onSurface.name(QColor::HexArgb), t.colors.primary.name(QColor::HexArgb),
                                   t.colors.onPrimary.name(QColor::HexArgb));
    restyling_ = true;
    // Sheet and palette are written only when they differ, which spares the field a needless
    // restyle on each event.
    if (field_->styleSheet() != sheet) field_->setStyleSheet(sheet);
    QPalette pal = field_->palette();
    const QColor hint = withOpacity(t.colors.onSurfaceVariant, 0.6);
    if (pal.color(QPalette::PlaceholderText) != hint) {
        pal.setColor(QPalette::PlaceholderText, hint);
        field_->setPalette(pal);
    }
    restyling_ = false;
}

bool AppPageHeaderSearchBar::eventFilter(QObject *watched, QEvent *event) {
    // The filter only observes: every event still goes on to the base class and reaches the field.
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::Show: bareField(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Exactly one of the clear button and the gap is visible at a time.
void AppPageHeaderSearchBar::syncClear() {
    const bool empty = field_->text().isEmpty();
    clear_->setVisible(!empty);
    clearGap_->setVisible(empty);
}

// Clearing the field in code emits textChanged but not textEdited, so onChanged has to be called
// by hand. onClear runs first, and both run even if the field was already empty.
void AppPageHeaderSearchBar::clear() {
    field_->clear();
    if (p_.onClear) p_.onClear();
    if (p_.onChanged) p_.onChanged(QString());
}

void AppPageHeaderSearchBar::setInitialValue(const QString &value) {
    p_.initialValue = value;
    if (owned_ && field_->text() != value) field_->setText(value);
}

void AppPageHeaderSearchBar::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the one-pixel outline inside the pill. A pill 44 high
    // gives a rectangle of 43 and a corner radius of 21.5.
    const QRectF r = QRectF(pill_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(t.colors.outlineVariant, t.isDark ? 0.25 : 0.4), 1));
    p.setBrush(fieldFill(t));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// ---- Rows -------------------------------------------------------------------------

AppPageHeaderChips::AppPageHeaderChips(QWidget *child, int height, QMargins insets, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_page_header_chips"));
    setFixedHeight(height + insets.top() + insets.bottom());
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(insets);
    // A null child is allowed and leaves an empty row of the same height.
    if (child) l->addWidget(child, 1);
}

AppPageHeaderTabs::AppPageHeaderTabs(QWidget *tabBar, int maxWidth, int height, QMargins insets, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("app_page_header_tabs"));
    setFixedHeight(height + insets.top() + insets.bottom());
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(insets);
    if (tabBar) {
        tabBar->setMaximumWidth(maxWidth);
        tabBar->setFixedHeight(height);
        l->addWidget(tabBar, 1, Qt::AlignVCenter);
    }
    // Takes up the width beyond maxWidth, so the tab bar stays at the start of the line instead of
    // being centred.
    l->addStretch(0);
}

// Unlike the chip and tab rows, this one sets no fixed height and follows its strip.
AppPageHeaderSummary::AppPageHeaderSummary(QWidget *strip, QMargins insets, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_page_header_summary"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(insets);
    if (strip) l->addWidget(strip, 1);
}

// ---- Header -----------------------------------------------------------------------

AppPageHeader::AppPageHeader(Params params, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_page_header"));
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    // Custom content replaces everything else: topBar() and searchBar() stay null, gaps() stays
    // empty, and any rows passed along are neither adopted nor laid out.
    if (params.customContent) {
        col->setContentsMargins(0, StatusBarSafeZone::systemTopInset() + AppSpacing::sm, 0, 0);
        custom_ = params.customContent;
        custom_->setParent(this);
        col->addWidget(custom_);
        return;
    }
    col->setContentsMargins(0, 0, 0, 0);
    auto bar = std::move(params.topBar);
    // These two settings overwrite whatever the caller put in the top bar's params.
    bar.applyTopSafeArea = true;
    bar.insets = QMargins(params.horizontalInset, 0, params.horizontalInset, 0);
    topBar_ = new AppPageHeaderTopBar(std::move(bar), this);
    col->addWidget(topBar_);
    // An absent row adds no gap either. Search plus summary gives gaps of 8, 4 and 8, the last
    // being the space at the bottom.
    const auto addRow = [&](QWidget *w, int gap) {
        if (!w) return;
        gaps_ << gap;
        col->addSpacing(gap);
        w->setParent(this);
        col->addWidget(w);
    };
    search_ = params.searchBar;
    addRow(params.searchBar, 8);
    addRow(params.chips, 8);
    addRow(params.tabs, 8);
    addRow(params.summary, 4);
    gaps_ << 8;
    col->addSpacing(8);
}

SliverAppPageHeader::SliverAppPageHeader(Params params, QWidget *parent)
    : AppPageHeader(sliver(std::move(params)), parent) {
    setObjectName(QStringLiteral("sliver_app_page_header"));
}

AppPageHeader::Params SliverAppPageHeader::sliver(Params p) {
    p.topBar.showThemeToggle = false;
    // Affects the top bar only; the other rows keep the insets they were constructed with.
    p.horizontalInset = 16;
    return p;
}

// ---- Status bar safe zone ---------------------------------------------------------

StatusBarSafeZone::StatusBarSafeZone(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_bar_safe_zone"));
    // Lets clicks pass through the strip to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(systemTopInset());
    setVisible(systemTopInset() > 0);
}

int StatusBarSafeZone::systemTopInset() { return gTopInset; }
void StatusBarSafeZone::setSystemTopInset(int inset) { gTopInset = std::max(0, inset); }

void StatusBarSafeZone::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
