/*
 * Builds the waiter's floor view: a scrolling column of search, filter chips and a table grid,
 * with sheets, a speed dial and a toast floating above it. The search and the chips write a filter
 * into the floor state, whose changed signal runs showFloor, and that redraws chips, grid and
 * placeholders from the state. refreshFloor is the one way the page rereads the floor, whether a
 * timer or the waiter asks. Sheets live in at most two layers, a scrim with its panel on top and
 * one pair kept underneath, and floating widgets are positioned by hand on resize.
 */
#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include <QScrollBar>
#include <algorithm>
#include <chrono>

namespace qiro::app::waiter {

namespace {

// The dimmed floor behind a sheet.
class WaiterScrim : public QWidget {
public:
    explicit WaiterScrim(QWidget *parent) : QWidget(parent) {}
    // May be left empty. The handler that showLayer installs can retire this very scrim, which
    // works because the scrim is removed with deleteLater: the object outlives the press that
    // asked for its removal. A plain delete there would destroy the widget while its own event
    // handler is still running.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.45));
    }
    // A tap on the dimmed floor beside the sheet dismisses it.
    void mousePressEvent(QMouseEvent *event) override {
        // Accepted so that the press stops here; an ignored one would travel on to the page behind
        // the sheet.
        event->accept();
        if (onTap) onTap();
    }
};

// The colours are written into the style sheet when the chip is made, so an existing chip does not
// follow a later theme change. rebuildChips replaces the chips instead of restyling them.
QPushButton *floorChip(const QString &text, const QString &name, bool selected, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    const ThemeData &t = AppTheme::of(parent);
    const QColor on = t.colors.primary;
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;"
                                    "background:%2;color:%3;}"
                                    "QPushButton:checked{background:%4;color:%5;border-color:%4;}")
                         .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                              on.name(), t.colors.onPrimary.name()));
    return b;
}

} // namespace

// The switch has no default, so a compiler with switch warnings on points here when a status is
// added without an icon. A value outside the listed ones falls through to AppIcon::none.
AppIcon waiterStatusIcon(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::available: return AppIcon::checkCircleOutline;
    case WaiterTableStatus::occupied: return AppIcon::restaurant;
    case WaiterTableStatus::billRequested: return AppIcon::receiptLong;
    case WaiterTableStatus::needsCleaning: return AppIcon::cleaning;
    case WaiterTableStatus::reserved: return AppIcon::bookmark;
    }
    return AppIcon::none;
}

// Draws at twice the logical size and marks the pixmap with that ratio, so it stays sharp on dense
// screens: size 40 gives 80 by 80 pixels while the drawing below still counts from 0 to 40. With a
// tile, the background takes the same colour at alpha 36 of 255 with a corner radius of 10, and
// the glyph sits in a box of 22.4 at an inset of 8.8. Without one, the glyph gets the full square.
QPixmap waiterTableGlyph(int size, const QColor &colour, bool tile) {
    const qreal dpr = 2.0;
    QPixmap glyph(QSize(size, size) * dpr);
    glyph.setDevicePixelRatio(dpr);
    glyph.fill(Qt::transparent);
    QPainter gp(&glyph);
    gp.setRenderHint(QPainter::Antialiasing);
    if (tile) {
        QColor tint = colour;
        tint.setAlpha(36);
        gp.setPen(Qt::NoPen);
        gp.setBrush(tint);
        gp.drawRoundedRect(QRectF(0, 0, size, size), size / 4.0, size / 4.0);
    }
    const qreal inset = tile ? size * 0.22 : 0;
    paintNavGlyph(gp, NavGlyph::tableRestaurant, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), colour);
    // The painter is ended before the pixmap is handed out, since a pixmap should not be copied
    // while a painter is still active on it.
    gp.end();
    return glyph;
}

// Has to run inside the sheet's own paint event, the place where Qt lets a QPainter draw on a
// widget. The half-pixel inset puts the 1 px border on whole pixels. The shape reaches 12 px past
// the bottom edge, so the bottom line and most of the lower curve are clipped: the sheet looks
// round at the top and square at the bottom.
void paintWaiterSheet(QWidget *sheet) {
    const ThemeData &t = AppTheme::of(sheet);
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(sheet->rect()).adjusted(0.5, 0.5, -0.5, 12), 16, 16);
}

// Unlike floorChip, it converts the digits of its text itself, so callers can pass plain numbers,
// and it has a look for the disabled state. The colours are those of the theme at the moment of
// creation.
QPushButton *waiterChip(const QString &text, const QString &name, bool selected, QWidget *parent) {
    auto *b = new QPushButton(common::toPersianDigits(text), parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    const ThemeData &t = AppTheme::of(parent);
    // A pill: the radius is half the fixed height, a one-digit chip is round.
    b->setFixedHeight(30);
    b->setMinimumWidth(30);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:15px;padding:0px 11px;"
                                    "background:%2;color:%3;}"
                                    "QPushButton:checked{background:%4;color:%5;border-color:%4;}"
                                    "QPushButton:disabled{color:%1;}")
                         .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                              t.colors.primary.name(), t.colors.onPrimary.name()));
    return b;
}

// The returned scroll owns the content through setWidget, so deleting the scroll deletes the
// content too. The content is resized with the viewport and scrolls once it needs more height. The
// name matters for sheets, because the layer code finds their scroll again by it.
QScrollArea *waiterScroll(QWidget *content, QWidget *parent, const QString &name) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns the content's background fill on, which squares off the
    // corners a sheet rounds itself.
    content->setAutoFillBackground(false);
    return scroll;
}

// Widgets are built first, then the grid and the state are wired, and showFloor runs only near the
// end, because it and its helpers use the chips, the notice, the skeleton, the error view and the
// grid without checking that they exist. That first drawing shows what the state already holds;
// the read spawned last brings the current floor.
WaiterFloorPage::WaiterFloorPage(WaiterPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("waiter_floor_page"));
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    // The floor's column is centred and at most 1440 wide on a wide window.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("waiter_floor_column"));
    column->setMaximumWidth(1440);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    v->setSpacing(AppSpacing::m);
    // The header, the search and the chips scroll with the floor: the page scrolls as one.
    auto *top = new QVBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(AppSpacing::m);

    auto *header = new QHBoxLayout;
    auto *back = new AppBackButton(std::nullopt, QStringLiteral("/dashboard"), AppBackButtonVariant::ghost, this);
    back->setObjectName(QStringLiteral("waiter_exit"));
    back->setOnPressed([this] { common::spawn(handleExitRequest(), QStringLiteral("waiter exit")); });
    // The title's tile: the table glyph in the brand green.
    auto *badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("waiter_title_icon"));
    badge->setFixedSize(40, 40);
    followThemeOf(badge,
                  [badge](const ThemeData &t) { badge->setPixmap(waiterTableGlyph(40, t.status.active, true)); });
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("نمای سالن‌دار"), this);
    title->setObjectName(QStringLiteral("waiter_title"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    auto *subtitle = new QLabel(QStringLiteral("سفارش‌گیری و وضعیت میزها"), this);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // The branch: a chip that leads to the branch choice when there is one to make.
    branchChip_ = new QPushButton(this);
    branchChip_->setObjectName(QStringLiteral("waiter_branch_chip"));
    connect(branchChip_, &QPushButton::clicked, this, [this] {
        // The chip stays enabled even when there is nothing to choose, with only its cursor, focus
        // and border changed, so a click still arrives here and the flag from showBranchChip
        // decides whether it leads anywhere.
        if (!branchChipLeads_) return;
        if (Router *router = d_.app.router()) router->go(QStringLiteral("/waiter/select-branch"));
    });
    auto *refresh = new AppIconButton(AppIcon::refresh, 22, 40, {}, this);
    refresh->setObjectName(QStringLiteral("waiter_refresh"));
    refresh->setTooltip(QStringLiteral("بروزرسانی داده‌های سالن"));
    refresh->setOnPressed([this] { common::spawn(refreshFloor(false), QStringLiteral("waiter refresh")); });
    header->addWidget(back);
    header->addWidget(badge);
    header->addLayout(titles, 1);
    top->addLayout(header);
    // The branch and the refresh on a row of their own, which wraps when narrow.
    auto *tools = new QWidget(this);
    auto *toolsRow = new FlowLayout(tools, AppSpacing::sm);
    toolsRow->addWidget(branchChip_);
    toolsRow->addWidget(refresh);
    top->addWidget(tools);

    // A worker whose hub is out of reach says so: its orders wait here.
    hubNotice_ = new QLabel(this);
    hubNotice_->setObjectName(QStringLiteral("waiter_hub_notice"));
    hubNotice_->setWordWrap(true);
    styleSheetFromTheme(hubNotice_, [](const ThemeData &t) {
        return QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:8px;}")
            .arg(t.status.warningSoft.name(), t.status.onWarningSoft.name());
    });
    hubNotice_->hide();
    // Its link opens the LAN devices page, where the hub is found and joined.
    hubNotice_->setTextFormat(Qt::RichText);
    hubNotice_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target text is ignored, so whatever link the notice carries opens the same page.
    // QLabel reports the click here instead of opening it because external links are off by
    // default.
    connect(hubNotice_, &QLabel::linkActivated, this, [this](const QString &) {
        if (Router *router = d_.app.router()) router->go(QStringLiteral("/settings/lan-devices"));
    });
    top->addWidget(hubNotice_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("waiter_search"));
    search_->setPlaceholderText(QStringLiteral("جستجوی شماره میز یا نام مهمان..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(AppIcons::icon(AppIcon::search, 18, AppTheme::of(this).colors.onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    // The stored filter text goes in before textChanged is connected, so restoring it is not sent
    // back to the state as if the waiter had typed it.
    search_->setText(d_.state.filter().search);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { d_.state.setSearch(text); });
    top->addWidget(search_);

    auto *chipsScroll = new ChipRow(QStringLiteral("waiter_chips_scroll"), 0, this);
    chips_ = chipsScroll->content();
    chipsLayout_ = chipsScroll->row();
    top->addWidget(chipsScroll);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("waiter_floor_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Made without a parent because setWidget below takes it over. The widgets in the top layout
    // were created with the page as parent; they move under this content when their layout is
    // added to it.
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 92);
    cv->setSpacing(AppSpacing::m);
    cv->addLayout(top);
    // Guards the callbacks handed to other widgets: once the page is gone the pointer reads null
    // and they do nothing.
    const QPointer<WaiterFloorPage> page(this);
    errorView_ = new AppErrorState(
        QStringLiteral("خطا در بارگذاری سالن"), QString(),
        [page] {
            if (page) common::spawn(page->refreshFloor(false), QStringLiteral("waiter floor"));
        },
        content);
    errorView_->setObjectName(QStringLiteral("waiter_floor_error"));
    errorView_->hide();
    stateLabel_ = new EmptyStateView(QStringLiteral("میزی با این فیلتر یافت نشد"),
                                     QStringLiteral("فیلترهای بخش یا وضعیت را تغییر دهید یا میز جدید تعریف کنید."),
                                     AppIcon::grid, QString(), {}, content);
    stateLabel_->setObjectName(QStringLiteral("waiter_floor_empty"));
    stateLabel_->hide();
    grid_ = new WaiterFloorGrid(content);
    skeleton_ = new WaiterTablesSkeleton(content);
    skeleton_->hide();
    cv->addWidget(skeleton_);
    cv->addWidget(errorView_);
    cv->addWidget(stateLabel_);
    cv->addWidget(grid_);
    cv->addStretch(1);
    scroll_->setWidget(content);
    // A pull past the top (or F5) reads the floor again, past the caches.
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { return refreshFloor(false); }, this);
    pull_->setObjectName(QStringLiteral("waiter_floor_refresh"));
    pull_->setChild(scroll_);
    v->addWidget(pull_, 1);

    // The waiter's actions wait behind one round button at the start corner,
    // so the floor's last row stays in reach (the content keeps 92 px free).
    QList<SpeedDialOption> actions;
    SpeedDialOption order;
    order.icon = NavGlyph::shoppingCart;
    order.label = QStringLiteral("ثبت سفارش جدید");
    order.onTap = [page] {
        if (!page) return;
        page->d_.app.interactionTracker().trackClick(QStringLiteral("waiter_speed_dial_order"),
                                                     QStringLiteral("action"));
        page->openOrder({});
    };
    SpeedDialOption clean;
    clean.icon = NavGlyph::cleaningServices;
    clean.label = QStringLiteral("نظافت همه میزهای آماده");
    clean.onTap = [page] {
        if (page) page->cleanVisibleTables();
    };
    SpeedDialOption reload;
    reload.icon = NavGlyph::refresh;
    reload.label = QStringLiteral("بروزرسانی وضعیت سالن");
    reload.onTap = [page] {
        if (page) common::spawn(page->refreshFloor(false), QStringLiteral("waiter floor"));
    };
    actions << order << clean << reload;
    dial_ = new SpeedDialFab(NavGlyph::add, actions, this);
    dial_->setObjectName(QStringLiteral("waiter_speed_dial"));
    placeDial();

    toast_ = new QLabel(this);
    toast_->setObjectName(QStringLiteral("waiter_toast"));
    toast_->setWordWrap(true);
    toast_->hide();
    toastTimer_ = d_.app.clock().createTimer();
    toastTimer_->onTimeout([this] { toast_->hide(); });

    grid_->onTap = [this](const WaiterTableSession &e) {
        d_.app.interactionTracker().trackClick(
            e.table.id, e.isJoinedCluster ? QStringLiteral("table_cluster") : QStringLiteral("table"),
            Json::object(
                {{"action", e.isJoinedCluster ? "open_waiter_cluster_session" : "open_waiter_table_session"}}));
        openSession(e.table.id);
    };
    grid_->onDrop = [this](const WaiterTableSession &source, const WaiterTableSession &target) {
        if (target.isJoinedCluster)
            d_.app.interactionTracker().trackAction(
                QStringLiteral("drop_table_to_join_cluster"), target.table.id, QStringLiteral("table_cluster"),
                Json::object({{"source_table_id", source.table.id.toStdString()},
                              {"target_cluster_id", target.table.id.toStdString()}}));
        else
            d_.app.interactionTracker().trackAction(QStringLiteral("drop_table_to_join"), target.table.id,
                                                    QStringLiteral("table"),
                                                    Json::object({{"source_table_id", source.table.id.toStdString()},
                                                                  {"target_table_id", target.table.id.toStdString()}}));
        // The grid reports the dragged table first and the one it was dropped on second, while
        // openJoin takes them the other way round. Both have the same type, so a swap would
        // compile without complaint.
        openJoin(target, source);
    };
    grid_->onQuickAction = [this](const WaiterTableSession &e) {
        common::spawn(quickAction(e), QStringLiteral("waiter quick action"));
    };
    grid_->onLongPress = [this](const WaiterTableSession &e) { openQuickOptions(e.table.id); };
    grid_->onAddToCluster = [this](const WaiterTableSession &cluster) { openAddTablePicker(cluster); };
    grid_->onUnjoin = [this](const WaiterTableSession &cluster, const JoinedTableInfo &table) {
        common::spawn(askUnjoin(cluster, table), QStringLiteral("waiter unjoin"));
    };

    connect(&d_.state, &WaiterFloorState::changed, this, [this] { showFloor(); });
    tick_ = d_.app.clock().createTimer();
    tick_->onTimeout([this] { clockTick(); });
    // This tick only refreshes what changes with time on the page; the slower timer below is the
    // one that reads the floor.
    tick_->start(std::chrono::seconds(10));
    // Every 25 s the floor is read again quietly.
    quiet_ = d_.app.clock().createTimer();
    quiet_->onTimeout([this] { common::spawn(refreshFloor(true), QStringLiteral("waiter floor")); });
    quiet_->start(std::chrono::seconds(25));
    showFloor();
    // Until a branch is known the view is recorded under the id "unknown" instead of an empty one.
    d_.app.interactionTracker().trackView(d_.state.branchId().isEmpty() ? QStringLiteral("unknown")
                                                                        : d_.state.branchId(),
                                          QStringLiteral("branch"), Json::object({{"screen", "waiter_mode_page"}}));
    // Quiet, so opening the page does not throw away the cached tables that other screens use.
    common::spawn(refreshFloor(true), QStringLiteral("waiter floor"));
}

WaiterFloorPage::~WaiterFloorPage() = default;

// Gives an empty string when the current id is not in the branch list, for instance while the list
// has not arrived. showBranchChip then puts a general text in its place.
QString WaiterFloorPage::branchName() const {
    const QString id = d_.state.branchId();
    for (const BranchLookupItem &b : d_.state.branches())
        if (b.id == id) return b.name;
    return QString();
}

void WaiterFloorPage::showBranchChip() {
    const std::vector<BranchLookupItem> branches = d_.state.branches();
    // No branch at all: no chip.
    branchChip_->setVisible(!branches.empty());
    // The chip leads to the choice only if there are several branches and the user is not bound to
    // one. Three branches and an unbound user give a name with the switch sign and a coloured
    // border; the same three with a bound user, or a single branch, give a plain label that takes
    // no keyboard focus.
    branchChipLeads_ = branches.size() > 1 && !d_.app.vendorContext().state().isBranchBound();
    const QString name = branchName();
    const ThemeData &t = AppTheme::of(this);
    branchChip_->setIcon(AppIcons::icon(AppIcon::storefront, 16, t.colors.primary));
    branchChip_->setText(branchChipLeads_
                             ? (name.isEmpty() ? QStringLiteral("انتخاب شعبه") : name) + QStringLiteral("  ⇄")
                             : (name.isEmpty() ? QStringLiteral("شعبه جاری") : name));
    branchChip_->setCursor(branchChipLeads_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    branchChip_->setFocusPolicy(branchChipLeads_ ? Qt::StrongFocus : Qt::NoFocus);
    branchChip_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;"
                                              "background:%2;color:%3;}")
                                   .arg(branchChipLeads_ ? t.colors.primary.name() : t.colors.outlineVariant.name(),
                                        t.colors.surface.name(), t.colors.onSurface.name()));
}

// Falls back to the empty-state view whenever the error view is not visible, even if the empty
// view is hidden as well. Qt's isVisible is also false while the page itself is not shown, so the
// error view is returned only on a page that is on screen.
QWidget *WaiterFloorPage::contentState() const {
    return errorView_->isVisible() ? static_cast<QWidget *>(errorView_) : stateLabel_;
}

// The callback is optional; with none set, or when it returns nothing, the notice is hidden. The
// text is escaped because the label renders rich text: a "<" in the notice would otherwise be read
// as markup and could swallow the link that follows. It runs on each clock tick as well as from
// showFloor, so the notice can appear or go away without a new reading of the floor.
void WaiterFloorPage::showHubNotice() {
    const std::optional<QString> notice = d_.ordering.hubNotice ? d_.ordering.hubNotice() : std::nullopt;
    if (notice)
        hubNotice_->setText(notice->toHtmlEscaped() + QStringLiteral(" <a href=\"connect\">") +
                            QStringLiteral("اتصال به هاب") + QStringLiteral("</a>"));
    hubNotice_->setVisible(notice.has_value());
}

void WaiterFloorPage::clockTick() {
    showHubNotice();
    grid_->tick(d_.app.clock().now());
}

// Loud refreshes (button, pull, speed dial, retry, cleaning) invalidate the cached tables before
// reading, while the timer and the first load pass quiet and skip that. The page can be destroyed
// while the read is awaited, so after it only the guarded pointer is touched. If the read throws,
// floorShown is not emitted and the exception goes to whoever runs the task.
QCoro::Task<void> WaiterFloorPage::refreshFloor(bool quiet) {
    QPointer<WaiterFloorPage> self(this);
    WaiterFloorState *state = &d_.state;
    if (!quiet) {
        // The app's tables invalidation: the cached tables, sections and
        // seatings go, every tables list reloads; the floor is read below.
        state->setInvalidationMuted(true);
        // The mute brackets just this call, with no await in between, so it cannot stay on across
        // a suspension. The reading is left to the refresh below instead of being started by the
        // invalidation as well.
        AppCacheInvalidationWidgetRef(d_.app.cloud().cacheInvalidation()).invalidateTables();
        state->setInvalidationMuted(false);
    }
    co_await state->refresh();
    if (self) emit floorShown();
}

// Throws the whole row away and builds it again from the state: sections, a divider, then
// statuses. The chips are not in a button group; which one looks checked comes from the filter
// alone, so the filter remains the single source of truth.
void WaiterFloorPage::rebuildChips() {
    clearLayout(chipsLayout_);
    WaiterFloorState &s = d_.state;
    const WaiterFloorMetrics m = s.metrics();
    const WaiterFloorFilter &f = s.filter();
    auto *all = floorChip(
        common::toPersianDigits(QStringLiteral("همه بخش‌ها (") + QString::number(m.totalCount) + u')'),
        QStringLiteral("waiter_section_all"), f.section == kWaiterAllSections, chips_);
    connect(all, &QPushButton::clicked, this, [this] { d_.state.setSection(kWaiterAllSections); });
    chipsLayout_->addWidget(all);
    for (const TableGroupModel &g : s.groups()) {
        auto *chip = floorChip(g.name, QStringLiteral("waiter_section_") + g.id, f.section == g.id, chips_);
        // Copied into the handler because g refers to an element of the group list, which may be
        // gone by the time the chip is clicked.
        const QString id = g.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { d_.state.setSection(id); });
        chipsLayout_->addWidget(chip);
    }
    auto *divider = new QFrame(chips_);
    divider->setFrameShape(QFrame::VLine);
    chipsLayout_->addWidget(divider);
    auto *anyStatus = floorChip(QStringLiteral("همه وضعیت‌ها"), QStringLiteral("waiter_status_all"),
                                !f.status.has_value(), chips_);
    connect(anyStatus, &QPushButton::clicked, this, [this] { d_.state.setStatus(std::nullopt); });
    chipsLayout_->addWidget(anyStatus);
    for (WaiterTableStatus st :
         {WaiterTableStatus::available, WaiterTableStatus::occupied, WaiterTableStatus::billRequested,
          WaiterTableStatus::needsCleaning, WaiterTableStatus::reserved}) {
        auto *chip = floorChip(common::toPersianDigits(waiterStatusLabel(st) + QStringLiteral(" (") +
                                                       QString::number(m.countOf(st)) + u')'),
                               QStringLiteral("waiter_status_") + tables::waiterStatusText(st), f.status == st, chips_);
        // A second press on the active status clears it. With occupied selected, pressing occupied
        // sets no status, which means all of them, while pressing reserved switches straight to
        // reserved. Section chips have no such toggle; the "all" chip resets them.
        connect(chip, &QPushButton::clicked, this, [this, st] {
            d_.state.setStatus(d_.state.filter().status == st ? std::nullopt : std::optional<WaiterTableStatus>(st));
        });
        chipsLayout_->addWidget(chip);
    }
    chipsLayout_->addStretch(1);
}

// Chooses between the skeleton, the error, the empty message and the grid, in that order. The
// first two apply only while the state has no floor at all: once one was read, a running or failed
// refresh leaves the last known tables on screen. An empty branch id counts as loading while the
// branch list is on its way, so the empty message does not flash up before a branch is known.
void WaiterFloorPage::showFloor() {
    WaiterFloorState &s = d_.state;
    showHubNotice();
    showBranchChip();
    rebuildChips();
    std::vector<WaiterTableSession> shown = s.filtered();
    // No floor yet and one on its way, or a branch still to come with the branch list.
    const bool loading =
        !s.hasValue() && (s.isLoading() || (s.branchId().isEmpty() && d_.app.branchesLookup().isLoading()));
    skeleton_->setVisible(loading);
    errorView_->hide();
    if (loading) {
        stateLabel_->hide();
        // The grid is emptied here and in the error case, so tables from an earlier floor do not
        // stay beside the skeleton or the message.
        grid_->setEntries({}, d_.app.clock().now());
        return;
    }
    if (!s.hasValue() && !s.error().isEmpty()) {
        errorView_->setMessage(QStringLiteral("خطا در بارگذاری میزها و وضعیت سالن: ") + s.error());
        errorView_->show();
        stateLabel_->hide();
        grid_->setEntries({}, d_.app.clock().now());
        return;
    }
    if (shown.empty()) {
        stateLabel_->show();
    } else {
        stateLabel_->hide();
    }
    // Comes after the emptiness check because the move leaves the list unusable for it. An empty
    // list is passed on too, which clears the tables the filter has just excluded.
    grid_->setEntries(std::move(shown), d_.app.clock().now());
}

// Lists the tables that can still be added to a cluster. It reads the whole floor, not the
// filtered one, so an active section or search does not hide candidates. With T1 joined to T2, and
// T5 a child of T4, a floor of T1 to T5 yields T3 and T4: T1 and T2 are excluded by id, T5 because
// it already belongs to a cluster, and T4 stays although it heads one.
std::vector<WaiterTableSession> WaiterFloorPage::joinCandidates(const WaiterTableSession &cluster) const {
    QStringList excluded{cluster.table.id};
    excluded << cluster.joinedTableIds;
    for (const JoinedTableInfo &j : cluster.joinedTables)
        excluded << j.id;
    std::vector<WaiterTableSession> out;
    for (const WaiterTableSession &e : d_.state.floor())
        if (!excluded.contains(e.table.id) && !e.isJoinedChild) out.push_back(e);
    return out;
}

// Works on the filtered list, so the section, status and search in force limit which tables are
// released. With a status filter other than needs-cleaning it finds none and only shows the toast.
void WaiterFloorPage::cleanVisibleTables() {
    std::vector<QString> ids;
    for (const WaiterTableSession &e : d_.state.filtered())
        if (e.status == WaiterTableStatus::needsCleaning) ids.push_back(e.table.id);
    if (ids.empty()) {
        toast(QStringLiteral("نظافت میزها"), QStringLiteral("هیچ میزی در وضعیت نیاز به نظافت نیست."));
        return;
    }
    // Every release starts at once, none awaited, their outcomes left to the
    // floor's next reading; the tables are invalidated straight away.
    tables::TablesRepository *repo = &d_.state.source().tables();
    // The repository and the id are passed as arguments, not captured. The lambda object is a
    // temporary that dies at the end of this statement, while a coroutine keeps copies of its
    // parameters in its frame; captures would dangle after the first suspension. The tasks do not
    // touch the page, so they can outlast it, but they do need the repository to stay alive.
    for (const QString &id : ids)
        common::spawn(
            [](tables::TablesRepository *repo, QString id) -> QCoro::Task<void> {
                try {
                    co_await repo->releaseTable(id);
                } catch (const common::WaitAbandoned &) {
                    // An abandoned wait has to pass through, or the catch-all below would swallow
                    // it and let the coroutine end as if it had finished normally. Other failures
                    // are swallowed per table, so one refused release does not affect the rest.
                    throw;
                } catch (...) {
                }
            }(repo, id),
            QStringLiteral("waiter clean table"));
    common::spawn(refreshFloor(false), QStringLiteral("waiter clean tables"));
}

// Shared by the back button and the Escape and Back keys. Each call undoes one step: with one
// sheet over another, the first closes the upper, the second the lower, and the third asks about
// leaving.
QCoro::Task<void> WaiterFloorPage::handleExitRequest() {
    // An open sheet closes first (an order with lines asks before it goes);
    // leaving is asked about once.
    if (panel_) {
        dismissPanel();
        co_return;
    }
    if (exitDialogOpen_) co_return;
    QPointer<WaiterFloorPage> self(this);
    // Set before the await, so a second key press while the question is open returns early instead
    // of stacking another one.
    exitDialogOpen_ = true;
    bool leave = false;
    std::exception_ptr failure;
    try {
        leave = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("خروج به داشبورد"),
            QStringLiteral(
                "آیا می‌خواهید از نمای سالن‌دار خارج شده و به داشبورد بازگردید؟"),
            QStringLiteral("خروج از نمای سالن‌دار"), QStringLiteral("انصراف"), true);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Kept and rethrown later so that the flag is cleared first. Thrown from here, it would
        // leave the flag set, and further requests to leave would be ignored for as long as the
        // page lives.
        failure = std::current_exception();
    }
    // The page may have been destroyed while the question was open; from here on members are used,
    // so this check has to come first.
    if (!self) co_return;
    exitDialogOpen_ = false;
    if (failure) std::rethrow_exception(failure);
    if (leave) exitToDashboard();
}

// Arrives here only when the focused child has not used the key itself. The event is accepted at
// once, though the exit runs as a task, so a parent does not act on the same press.
void WaiterFloorPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        common::spawn(handleExitRequest(), QStringLiteral("waiter exit"));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WaiterFloorPage::exitToDashboard() {
    d_.app.interactionTracker().trackClick(QStringLiteral("dashboard"), QStringLiteral("navigation"),
                                           Json::object({{"action", "exit_waiter_mode"}}));
    if (Router *router = d_.app.router()) router->go(QStringLiteral("/dashboard"));
}

// Replaces whatever is open, both layers included, and does not ask about unsaved content, not
// even an order with lines. presentPanelOver is the variant that keeps the current sheet.
QFrame *WaiterFloorPage::presentPanel(QFrame *panel) {
    closePanel();
    return showLayer(panel);
}

// Only one sheet is kept below. If B is open over A and C is presented, A is deleted, B moves
// underneath and C goes on top; dismissing C brings back B, and after B nothing is left. With no
// sheet open it behaves like a plain presentation.
QFrame *WaiterFloorPage::presentPanelOver(QFrame *panel) {
    // The sheet below keeps its unsaved edits and comes back when this one is dismissed.
    if (underScrim_) {
        underScrim_->hide();
        underScrim_->deleteLater();
    }
    underScrim_ = scrim_;
    underPanel_ = panel_;
    scrim_ = nullptr;
    panel_ = nullptr;
    return showLayer(panel);
}

// An order sheet with lines in its cart is only asked to close, and the layers stay as they are,
// so callers cannot assume the sheet is gone afterwards. In the other cases the top layer is
// removed and the one below, if any, takes its place.
void WaiterFloorPage::dismissPanel() {
    if (!panel_) return;
    if (auto *order = qobject_cast<WaiterOrderSheet *>(panel_.data()); order && !order->cart().empty()) {
        order->requestClose();
        return;
    }
    if (scrim_) {
        // Hidden first because deleteLater acts only when the event loop runs again; until then
        // the old layer would still be on screen.
        scrim_->hide();
        scrim_->deleteLater();
    }
    scrim_ = underScrim_;
    // The panel lives inside its scrim, so it is brought back only if that scrim still exists.
    panel_ = underScrim_ ? underPanel_ : nullptr;
    underScrim_ = nullptr;
    underPanel_ = nullptr;
    if (scrim_ && panel_) placePanel();
}

// Puts the panel in a scroll inside a new scrim, which then owns both: deleting the scrim is
// enough to remove a sheet. A tap counts only if this scrim is still the top one, so a layer that
// was covered or is waiting for deletion cannot dismiss another sheet.
QFrame *WaiterFloorPage::showLayer(QFrame *panel) {
    auto *scrim = new WaiterScrim(this);
    QPointer<WaiterFloorPage> self(this);
    QPointer<QWidget> own(scrim);
    scrim->onTap = [self, own] {
        if (self && own && self->scrim_ == own) self->dismissPanel();
    };
    scrim->setObjectName(QStringLiteral("waiter_scrim"));
    markPageLayer(scrim);
    scrim_ = scrim;
    panel->setLayoutDirection(Qt::RightToLeft);
    waiterScroll(panel, scrim, QStringLiteral("waiter_panel_scroll"));
    // Set before placePanel, which skips the top layer while either of its two pointers is null.
    panel_ = panel;
    placePanel();
    return panel;
}

// Drops both layers without restoring the lower one. The widgets live on until the event loop
// deletes them, but the pointers are cleared at once, so code that runs next already sees no open
// sheet.
void WaiterFloorPage::closePanel() {
    if (panel_) panel_->hide();
    for (QPointer<QWidget> *layer : {&scrim_, &underScrim_})
        if (*layer) {
            (*layer)->hide();
            (*layer)->deleteLater();
        }
    scrim_ = nullptr;
    panel_ = nullptr;
    underScrim_ = nullptr;
    underPanel_ = nullptr;
}

// For a sheet whose content has changed while open: it is measured again and keeps its scroll
// position. The position is set twice because a scroll bar clamps to its current range. At 400,
// with the range still ending at 250, the first call lands on 250, and the later one reaches 400
// once the new size allows it.
void WaiterFloorPage::relayoutPanel() {
    if (!scrim_ || !panel_) return;
    auto *scroll = scrim_->findChild<QScrollArea *>(QStringLiteral("waiter_panel_scroll"));
    const int at = scroll ? scroll->verticalScrollBar()->value() : 0;
    placePanel();
    if (!scroll) return;
    scroll->verticalScrollBar()->setValue(at);
    // The new body's size settles on the next pass of the event loop.
    QPointer<QScrollArea> keep(scroll);
    QTimer::singleShot(0, scroll, [keep, at] {
        if (keep) keep->verticalScrollBar()->setValue(at);
    });
}

// The lower layer goes first because placeLayer raises what it places; in the other order it would
// end up covering the top sheet.
void WaiterFloorPage::placePanel() {
    if (underScrim_ && underPanel_) placeLayer(underScrim_, underPanel_);
    if (scrim_ && panel_) placeLayer(scrim_, panel_);
}

void WaiterFloorPage::placeLayer(QWidget *scrim, QFrame *panel) {
    scrim->setGeometry(rect());
    // The name has to match the one given in showLayer, since the scroll is looked up by it here
    // and in relayoutPanel.
    auto *scroll = scrim->findChild<QScrollArea *>(QStringLiteral("waiter_panel_scroll"));
    // The order sheet takes the whole page; the other sheets are cards.
    if (qobject_cast<WaiterOrderSheet *>(panel)) {
        scroll->setGeometry(rect());
        scrim->show();
        scrim->raise();
        return;
    }
    // The width is capped at 560, or 620 from 1024 upwards. A 1200 px page gives 620 and an 800 px
    // page 560, while a 400 px phone gives the full 400.
    const int w = std::min(width() >= 1024 ? 620 : 560, width() - (width() < 600 ? 0 : 24));
    panel->adjustSize();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the width just
    // chosen; the plain size hint serves only a panel without a layout.
    const int wanted = panel->layout() ? panel->layout()->totalHeightForWidth(w) : panel->sizeHint().height();
    // Below 600 wide the sheet rises from the bottom edge and takes most of
    // the height; wider it is a centred card as tall as its content.
    const bool narrow = width() < 600;
    // On an 800 px high page a narrow sheet is 744 high and starts at 56. On a wide page, content
    // wanting 500 gives a card of 504 at y 148, and content wanting 1000 is cut to 760 at y 20 and
    // scrolls.
    const int h = narrow ? height() - 56 : std::min(std::max(200, wanted + 4), height() - 40);
    const int y = narrow ? height() - h : std::max(20, (height() - h) / 2);
    scroll->setGeometry((width() - w) / 2, y, w, h);
    scrim->show();
    scrim->raise();
}

void WaiterFloorPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme redraws them.
    if (event->type() == QEvent::PaletteChange) rebuildChips();
}

// The dial is in no layout, so its place is worked out from the page size here and again on each
// resize. In the right-to-left layout its right edge ends 16 px from the page's, for example at
// 984 on a page 1000 wide.
void WaiterFloorPage::placeDial() {
    if (!dial_) return;
    const int size = SpeedDialFab::kSize;
    // The start corner: the right one in the right-to-left layout.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 16 - size : 16;
    dial_->setGeometry(x, height() - 16 - size, size, size);
    dial_->raise();
}

// The layouts move the floor itself; sheets, dial and toast float outside them and are placed
// again here. A hidden toast is skipped because toast() sets its geometry each time it shows one.
void WaiterFloorPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placePanel();
    placeDial();
    if (toast_->isVisible()) toast_->setGeometry(16, height() - 120, width() - 32, 60);
}

// One label serves all messages, so a new one replaces the text, colours and position of the last.
// On a 400 by 800 page it sits at 16, 680 and measures 368 by 60. The theme colours are read at
// each call, so the next toast follows a changed theme.
void WaiterFloorPage::toast(const QString &title, const QString &message, bool error) {
    // Table names and numbers come as the floor stores them: shown in Persian digits.
    toast_->setText(common::toPersianDigits(title + u'\n' + message));
    toast_->setProperty("error", error);
    const ThemeData &t = AppTheme::of(this);
    toast_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:8px;}")
                              .arg(error ? t.status.danger.name() : t.colors.inverseSurface.name(),
                                   error ? t.colors.onError.name() : t.colors.onInverseSurface.name()));
    toast_->setGeometry(16, height() - 120, width() - 32, 60);
    toast_->show();
    toast_->raise();
    // Gone after a moment, so it never stands over later screens.
    toastTimer_->start(error ? kErrorToastShown : kToastShown, true);
}

} // namespace qiro::app::waiter
