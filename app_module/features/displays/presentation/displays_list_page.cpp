/*
 * Shows the vendor's displays as a searchable, filtered list of cards and carries out what is
 * asked of them, from pairing to deletion. query_ holds the search text, status and branch; a
 * change to it goes to the list in deps_.state, and the list page's synced signal then queues a
 * render of the chips and empty views. Work that waits on a sheet or on the state runs in spawned
 * coroutines that hold the page by QPointer, because it can be destroyed during a wait. Without
 * the right to view, the constructor stops at a refusal view and builds nothing else.
 */
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/displays/presentation/display_ui.h"
#include "features/displays/presentation/tv_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::displays {

// Read from the context at each call and not stored, so the card menu, which asks again when
// pressed, follows a change of rights.
bool DisplaysPageDeps::canView() const { return context.state().canView(QStringLiteral("displays")); }
bool DisplaysPageDeps::canManage() const { return context.state().canManage(QStringLiteral("displays")); }
QDateTime DisplaysPageDeps::now() const { return clock ? clock->now() : QDateTime::currentDateTime(); }
// An absent id, no source of branches and an id not in the list all give an empty name. The card
// then shows its no-branch warning and the filter chip a general label.
QString DisplaysPageDeps::branchName(const std::optional<QString> &id) const {
    if (!id || !branches) return {};
    for (const DisplayBranch &b : branches())
        if (b.id == *id) return b.name;
    return {};
}
std::optional<QString> DisplaysPageDeps::sessionBranch() const {
    const auto &s = context.state();
    if (s.isBranchBound()) return s.sessionBranchId;
    return std::nullopt;
}

namespace {

// The round TV mark of a card, coloured by the display's state.
class DisplayStatusMark : public QWidget {
public:
    DisplayStatusMark(QString state, QWidget *parent = nullptr) : QWidget(parent), state_(std::move(state)) {
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill, border, icon;
        if (state_ == QLatin1String("online")) {
            fill = t.status.successSoft;
            // 89 of 255 is an alpha of about 0.35, so the edge shows as a faint line of the
            // state's colour.
            border = withOpacity(t.status.active, 89 / 255.0);
            icon = t.status.success;
        } else if (state_ == QLatin1String("disabled")) {
            fill = t.status.dangerSoft;
            border = withOpacity(t.status.danger, 89 / 255.0);
            icon = t.status.onDangerSoft;
        } else {
            fill = t.colors.surfaceContainerHighest;
            border = t.colors.outlineVariant;
            border.setAlphaF(0.5);
            icon = t.colors.onSurfaceVariant;
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The 45 px circle starts at half a pixel, so its 1 px outline stays within the 46 px
        // widget.
        p.drawEllipse(QRectF(0.5, 0.5, 45, 45));
        // A screen on its stand.
        p.setPen(QPen(icon, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(12, 14, 22, 14), 2, 2);
        p.drawLine(QPointF(18, 32), QPointF(28, 32));
    }

private:
    QString state_;
};

// A small tag of the card: an icon (or the palette's dot) before a label.
class DisplayCardTag : public QWidget {
public:
    // The kind decides the mark, the font and the side: a device tag uses a fixed-width font and
    // reads from the left on every page, while the other two follow the page's direction.
    enum class Kind { icon, palette, device };
    DisplayCardTag(Kind kind, QString text, AppIcon icon = AppIcon::none, QColor dot = {}, QColor ring = {},
                   QWidget *parent = nullptr)
        : QWidget(parent), kind_(kind), text_(std::move(text)), icon_(icon), dot_(dot), ring_(ring) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    // Takes effect in a right-to-left page only and for the icon kind alone. Set it before the tag
    // is painted, as it asks for no repaint.
    void setMirrorIcon(bool mirror) { mirrorIcon_ = mirror; }
    QColor dot() const { return dot_; }
    QColor ring() const { return ring_; }
    QFont textFont() const {
        if (kind_ != Kind::device) return AppTypography::font(11, 500);
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(11);
        return f;
    }
    QSize sizeHint() const override {
        // 10 margin, 14 mark, 6 gap and 10 margin add 40 to the text, and paintEvent takes the
        // same 40 off: a text of 60 gives a tag 100 wide.
        return {10 + 14 + 6 + QFontMetrics(textFont()).horizontalAdvance(text_) + 10, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.5), 1));
        p.setBrush(withOpacity(t.colors.surfaceContainerHighest, 0.7));
        p.drawRoundedRect(box, 8, 8);
        // The mark leads in reading order: the device id reads left to right.
        const bool fromLeft = kind_ == Kind::device || layoutDirection() == Qt::LeftToRight;
        const QRectF mark(fromLeft ? 10 : width() - 24, (height() - 14) / 2.0, 14, 14);
        const QColor muted = t.colors.onSurfaceVariant;
        if (kind_ == Kind::palette) {
            const QRectF d(mark.center() - QPointF(5, 5), QSizeF(10, 10));
            p.setPen(QPen(ring_, 1.5));
            p.setBrush(dot_);
            p.drawEllipse(d);
        } else if (kind_ == Kind::device) {
            // A screen beside a phone.
            p.setPen(QPen(muted, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(mark.left(), mark.top() + 2, 9, 7), 1, 1);
            p.drawLine(QPointF(mark.left() + 2, mark.top() + 11.5), QPointF(mark.left() + 7, mark.top() + 11.5));
            p.drawRoundedRect(QRectF(mark.left() + 10, mark.top() + 4, 4, 8), 1, 1);
        } else if (icon_ != AppIcon::none) {
            AppIcons::paint(p, icon_, mark, muted, !fromLeft && mirrorIcon_);
        }
        p.setPen(muted);
        p.setFont(textFont());
        const QRectF textBox = fromLeft ? QRectF(30, 0, width() - 40, height()) : QRectF(10, 0, width() - 40, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (fromLeft ? Qt::AlignLeft : Qt::AlignRight), text_);
    }

private:
    Kind kind_;
    QString text_;
    AppIcon icon_;
    QColor dot_, ring_;
    bool mirrorIcon_ = false;
};

// The incomplete-setup notice: amber box, info mark, the text and the link.
class DisplaySetupNotice : public QWidget {
public:
    explicit DisplaySetupNotice(QWidget *parent = nullptr) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
        row->setSpacing(AppSpacing::sm);
        auto *info = new QWidget;
        info->setFixedSize(16, 16);
        // The mark is a bare widget, so the notice paints it through eventFilter and needs no
        // class for it.
        info->installEventFilter(this);
        info_ = info;
        row->addWidget(info);
        text_ = displayLabel(
            QStringLiteral(
                "راه‌اندازی کامل نشده است؛ لطفاً شعبه نمایشگر را مشخص کنید."),
            AppTypography::font(12), [](const ThemeData &t) { return amberText(t); });
        text_->setWordWrap(false);
        text_->setElide(true);
        row->addWidget(text_, 1);
    }
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }
    static QColor amberText(const ThemeData &t) { return t.status.onWarningSoft; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // Returning true ends the paint event here. The colour is taken from the notice at each
        // paint, so the mark follows a theme change with the text.
        if (o == info_ && e->type() == QEvent::Paint) {
            QPainter p(info_);
            p.setRenderHint(QPainter::Antialiasing);
            AppIcons::paint(p, AppIcon::infoOutline, QRectF(0, 0, 16, 16), amberText(AppTheme::of(this)));
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(t.status.warning, 89 / 255.0), 1));
        p.setBrush(t.status.warningSoft);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QWidget *info_ = nullptr;
    ThemedLabel *text_ = nullptr;
};

// The notice's "تنظیم": bold, underlined, in the notice's amber.
class DisplayNoticeLink : public ThemedLabel {
public:
    explicit DisplayNoticeLink(std::function<void()> onTap)
        : ThemedLabel(QStringLiteral("تنظیم"), linkFont(), [](const ThemeData &t) { return t.status.onWarningSoft; }),
          onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setWordWrap(false);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The event stays accepted because the base handler is not called, so the release does not
        // climb to the card and open its details too.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    static QFont linkFont() {
        QFont f = AppTypography::font(12, 700);
        f.setUnderline(true);
        return f;
    }
    std::function<void()> onTap_;
};

// The branch line: a storefront and the branch, or a warning when there is none.
QWidget *displayBranchLine(const QString &branch) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::xs);
    // An id without a known name arrives here as an empty text too, so this covers a branch that
    // cannot be found as well as none set.
    const bool none = branch.isEmpty();
    auto *mark =
        new AppIconView(none ? AppIcon::warningRounded : AppIcon::storefront, 14,
                        none ? AppIconView::ColorRole(roles::error) : AppIconView::ColorRole(roles::onSurfaceVariant));
    row->addWidget(mark);
    auto *text =
        displayLabel(none ? QStringLiteral("بدون انتساب شعبه") : branch, AppTypography::font(12),
                     none ? ThemedLabel::ColorRole(roles::error) : ThemedLabel::ColorRole(roles::onSurfaceVariant));
    text->setWordWrap(false);
    text->setElide(true);
    row->addWidget(text, 1);
    return w;
}

// The surface of a list card. A release acts only inside its bounds, so dragging off cancels, and
// a child that accepts the release, such as the notice's link, keeps it from arriving here.
class DisplayTapCard : public AppCard {
public:
    explicit DisplayTapCard(std::function<void()> onTap)
        : AppCard(nullptr, QMargins(14, 12, 14, 12)), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The ids are the words runOption compares with; an entry added here does nothing until runOption
// handles its id. Without the right to manage, details is the only entry.
QList<QiroOverlayOption> displayCardOptions(const DigitalDisplay &d, bool manage, const QDateTime &now) {
    const bool disabled = d.effectiveConnectionStatus(now) == QLatin1String("disabled");
    QList<QiroOverlayOption> out{{QStringLiteral("details"), AppIcon::visibility, QStringLiteral("مشاهده جزئیات")}};
    if (!manage) return out;
    out << QiroOverlayOption{QStringLiteral("rename"), AppIcon::edit, QStringLiteral("ویرایش نام")}
        << QiroOverlayOption{QStringLiteral("setup"), AppIcon::settingsTune, QStringLiteral("تنظیمات شعبه")}
        << QiroOverlayOption{QStringLiteral("toggleStatus"), disabled ? AppIcon::play : AppIcon::pause,
                             disabled ? QStringLiteral("فعال‌سازی")
                                      : QStringLiteral("غیرفعال‌سازی")}
        << QiroOverlayOption{QStringLiteral("regenerateToken"), AppIcon::linkOff, QStringLiteral("تولید مجدد توکن")}
        << QiroOverlayOption{QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف نمایشگر"), true};
    return out;
}

} // namespace

DisplaysListPage::DisplaysListPage(DisplaysPageDeps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("displays_list_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, AppSpacing::md, 0, 0);
    outer_->setSpacing(AppSpacing::sm);
    // Nothing below is built in this case, which is why changeEvent and render, both of which can
    // still be called, test list_ first.
    if (!deps_.canView()) {
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")));
        return;
    }
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("مدیریت نمایشگرها");
    // Narrow: the menu opens the locations section's sidebar; wide: back.
    top.leadingType = AppPageHeaderLeadingType::menu;
    if (Router *router = deps_.headerServices ? deps_.headerServices->router : nullptr) {
        top.onMenu = [this, go = router->goThrough()] {
            common::spawn(showLocationSidebar(this, QStringLiteral("/displays"), go),
                          QStringLiteral("locations sidebar"));
        };
    }
    top.services = deps_.headerServices;
    top.location = deps_.location;
    outer_->addWidget(new AppPageHeaderTopBar(std::move(top)));
    // Made once and handed to every search bar built later, so the typed text outlives a change of
    // bar.
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("displays_search"));
    searchHost_ = new QVBoxLayout;
    searchHost_->setContentsMargins(0, 0, 0, 0);
    outer_->addLayout(searchHost_);
    // Needs search_ and searchHost_, both made above. It is called again from rebuildChips, when
    // the branches or the branch filter may have changed.
    syncSearchBar();
    // The filter chips scroll sideways on a narrow window.
    auto *chipScroll = new ChipRow({}, 16);
    chips_ = chipScroll->content();
    chips_->setObjectName(QStringLiteral("displays_filter_chips"));
    outer_->addWidget(chipScroll);
    // Both empty views sit in one host that the list shows as its empty content; render makes
    // exactly one of them visible, by whether a filter is set.
    auto *emptyHost = new QWidget;
    emptyHost->setObjectName(QStringLiteral("displays_empty"));
    auto *emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyFiltered_ = new EmptyStateView(
        QStringLiteral("موردی یافت نشد"), QStringLiteral("با فیلترها و کلمه جستجوی فعلی هیچ نمایشگری پیدا نشد."),
        AppIcon::search, QStringLiteral("پاک‌سازی فیلترها"), [this] {
            if (search_) search_->clear();
            // Resets the status and the branch along with the search, so the query sent next asks
            // for the whole list.
            query_ = {};
            common::spawn(deps_.state.list().setQuery(query_), QStringLiteral("displays clear"));
        });
    const bool manage = deps_.canManage();
    emptyNone_ = new EmptyStateView(
        QStringLiteral("هیچ نمایشگری یافت نشد"),
        QStringLiteral(
            "نرم‌افزار Qiro TV را روی تلویزیون هوشمند یا اندروید باکس خود اجرا کرده و با دکمه زیر "
            "آن را متصل کنید."),
        AppIcon::tv, manage ? QStringLiteral("اتصال نمایشگر جدید") : QString(),
        manage ? std::function<void()>([this] { openPairing(); }) : std::function<void()>());
    emptyColumn->addWidget(emptyFiltered_);
    emptyColumn->addWidget(emptyNone_);
    // The list's own margins already hold the sides.
    QWidget *loading = displayCardSkeletons(4, 0);
    loading->layout()->setContentsMargins(0, AppSpacing::xs, 0, 0);
    loading->setObjectName(QStringLiteral("displays_loading"));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("displays");
    lp.loadingView = loading;
    lp.errorTitle = QStringLiteral("خطا در دریافت نمایشگرها");
    lp.emptyContent = emptyHost;
    lp.moreLabel = QStringLiteral("نمایش بیشتر");
    lp.spacing = 10;
    lp.margins = QMargins(16, 8, 16, 96);
    // A pull reloads the branches too, so the filter and card branch names follow.
    lp.refresh = [self = QPointer<DisplaysListPage>(this)]() -> QCoro::Task<void> {
        if (self) co_await self->refresh();
    };
    // The callbacks turn a row into a card and tell whether two rows are alike. The comparison
    // covers the display's own JSON; the branch name on a card comes from deps_, so a branch
    // renamed there goes unseen here and is handled by the branch watch below.
    PagedListPage::Rows<DigitalDisplay> rows;
    rows.create = [this](const DigitalDisplay &d) { return card(d); };
    rows.same = [](const DigitalDisplay &a, const DigitalDisplay &b) { return a.toJson() == b.toJson(); };
    list_ = new PagedListPage(std::move(lp), deps_.state.list(), std::move(rows));
    outer_->addWidget(list_, 1);
    // Only queues a render: synced can come several times in one turn, and as a result of render
    // itself when it calls sync(true).
    connect(list_, &PagedListPage::synced, this, [this] { scheduleRender(); });
    if (deps_.canManage() && deps_.speedDial) {
        SpeedDialOption pair;
        pair.icon = NavGlyph::tv;
        pair.label = QStringLiteral("اتصال نمایشگر جدید");
        pair.onTap = [this] { openPairing(); };
        dial_ = SpeedDialRegistrar::options(*deps_.speedDial, {pair}, std::nullopt, this);
        dial_->setObjectName(QStringLiteral("displays_speed_dial"));
    }
    // The list lives in deps_.state, not in the page, so it may still hold the query and rows of
    // an earlier visit. When it was started with the default query it is only invalidated;
    // otherwise a default query is sent.
    DisplaysList &list = deps_.state.list();
    // One text per branch, its fields split by a line break so that "ab" + "c" and "a" + "bc" stay
    // apart. Comparing the lists notices a changed name, venue or order.
    const auto branchesNow = [this] {
        QStringList out;
        if (deps_.branches)
            for (const DisplayBranch &b : deps_.branches())
                out << b.id + u'\n' + b.name + u'\n' + b.venueId + u'\n' + b.venueName;
        return out;
    };
    shownBranches_ = branchesNow();
    if (deps_.onBranchesChanged)
        deps_.onBranchesChanged(this, [this, branchesNow] {
            // The cards name their branch: built again only when a branch's name changed.
            QStringList now = branchesNow();
            const bool changed = now != shownBranches_;
            shownBranches_ = std::move(now);
            render(changed);
        });
    // The view is recorded once the page has been shown, and only while it still exists.
    QTimer::singleShot(0, this, [this] {
        if (deps_.state.tracker())
            deps_.state.tracker()->trackView(QStringLiteral("displays_list_page"), QStringLiteral("displays"));
    });
    // The page starts from the whole list, whatever was filtered before.
    if (!(list.query() == DisplaysListQuery{}) || !list.wasStarted())
        common::spawn(list.setQuery(DisplaysListQuery{}), QStringLiteral("displays list"));
    else
        list.invalidate();
    render();
}

DisplaysListPage::~DisplaysListPage() = default;

// Gathers the calls made in one turn of the event loop into a single render. The timer has the
// page as its context, so it is dropped if the page is destroyed first.
void DisplaysListPage::scheduleRender() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before render, so a request that render causes is queued for the next turn
        // instead of being lost.
        queued_ = false;
        render();
    });
}

void DisplaysListPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A palette change can arrive before list_ is made, and in the refusal view list_ is not made
    // at all.
    if (e->type() == QEvent::PaletteChange && list_) render(true);
}

void DisplaysListPage::setStatusFilter(std::optional<QString> status) {
    // A tap on the chosen chip again ends here, so neither a click is recorded nor a query sent.
    if (query_.connectionStatus == status) return;
    if (deps_.state.tracker())
        deps_.state.tracker()->trackClick(status.value_or(QStringLiteral("all")),
                                          QStringLiteral("displays_status_filter"));
    query_.connectionStatus = status;
    common::spawn(deps_.state.list().setQuery(query_), QStringLiteral("displays filter"));
}

// Only the query changes here; the chip and the search bar follow from the render that the synced
// signal queues. Nullopt lifts the filter.
void DisplaysListPage::setBranchFilter(std::optional<QString> branch) {
    query_.branchId = branch;
    common::spawn(deps_.state.list().setQuery(query_), QStringLiteral("displays branch"));
}

void DisplaysListPage::setSearchText(const QString &text) {
    // Typing in the field calls this as well, so setText runs only for a text that differs;
    // otherwise it would move the cursor to the end at each key.
    if (search_ && search_->text() != text) search_->setText(text);
    // The field keeps its spaces while the query drops those at the ends: " tv 1 " searches for
    // "tv 1".
    query_.search = text.trimmed();
    common::spawn(deps_.state.list().setQuery(query_), QStringLiteral("displays search"));
}

QCoro::Task<void> DisplaysListPage::refresh() {
    QPointer<DisplaysListPage> self(this);
    // Started and not waited for; new names reach the cards through the onBranchesChanged handler.
    if (deps_.refreshBranches) deps_.refreshBranches();
    DisplaysList &list = deps_.state.list();
    co_await list.refresh();
    if (self) self->render();
}

void DisplaysListPage::openPairing() {
    QPointer<DisplaysListPage> self(this);
    // The coroutine works with its own copy of deps, so nothing after a wait needs to read it
    // through a page that may be gone.
    DisplaysPageDeps deps = deps_;
    const std::function<QCoro::Task<void>()> run = [self, deps]() -> QCoro::Task<void> {
        if (!self) co_return;
        const std::optional<DigitalDisplay> paired = co_await showPairDisplay(self, deps);
        if (!paired || !self) co_return;
        // Spawned rather than awaited, so the list reloads while the setup sheet or the toast is
        // already on its way.
        common::spawn(self->refresh(), QStringLiteral("displays refresh"));
        // A display paired without complete setup goes straight on to the setup sheet, opened with
        // the branch it may already have; the list is loaded a second time only if that sheet
        // reports a change.
        if (paired->setupStatus == QLatin1String("incomplete")) {
            const std::optional<QString> branch =
                paired->configuration ? paired->configuration->branchId : std::optional<QString>();
            const bool done = co_await showDisplaySetup(self, deps, paired->id, branch);
            if (done && self) co_await self->refresh();
        } else {
            QiroToast::showSuccess(self,
                                   QStringLiteral("پخش منو بر روی «") + paired->name + QStringLiteral("» آغاز گردید."),
                                   QStringLiteral("نمایشگر با موفقیت متصل شد"));
        }
    };
    common::spawn(run, QStringLiteral("display pairing"));
}

void DisplaysListPage::openDetails(const QString &id) {
    QPointer<DisplaysListPage> self(this);
    DisplaysPageDeps deps = deps_;
    const std::function<QCoro::Task<void>()> run = [self, deps, id]() -> QCoro::Task<void> {
        if (!self) co_return;
        // True means the display was deleted in its sheet, so the list is loaded again; any other
        // way of closing leaves it as it is.
        const bool changed = co_await showDisplayDetail(self, deps, id);
        if (changed && self) co_await self->refresh();
    };
    common::spawn(run, QStringLiteral("display details"));
}

// Carries out one entry of displayCardOptions on the display as the card knew it; the copy is not
// refreshed while a sheet is open. An id that matches no entry does nothing.
void DisplaysListPage::runOption(const DigitalDisplay &display, const QString &option) {
    QPointer<DisplaysListPage> self(this);
    DisplaysPageDeps deps = deps_;
    const DisplaysListQuery query = query_;
    if (option == QLatin1String("details")) return openDetails(display.id);
    const std::function<QCoro::Task<void>()> run = [self, deps, display, option]() -> QCoro::Task<void> {
        if (!self) co_return;
        // deps holds the state by reference, so the copy in this lambda works on the same state as
        // the page and does not keep it alive.
        DisplaysState &state = deps.state;
        const QString name = display.name;
        if (option == QLatin1String("rename")) {
            const bool changed = co_await showDisplayRename(self, deps, display.id, name);
            if (changed && self) co_await self->refresh();
        } else if (option == QLatin1String("setup")) {
            const std::optional<QString> branch =
                display.configuration ? display.configuration->branchId : std::optional<QString>();
            const bool changed = co_await showDisplaySetup(self, deps, display.id, branch);
            if (changed && self) co_await self->refresh();
        } else if (option == QLatin1String("toggleStatus")) {
            // Worked out at the moment of the choice, and used three ways: for the texts, for the
            // danger look of the prompt and, below, as the new enabled value.
            const bool disabled = display.effectiveConnectionStatus(deps.now()) == QLatin1String("disabled");
            const QString confirm =
                disabled ? QStringLiteral("فعال‌سازی") : QStringLiteral("غیرفعال‌سازی");
            const QString message =
                disabled
                    ? QStringLiteral("آیا مایل به فعال‌سازی مجدد «") + name +
                          QStringLiteral("» هستید؟")
                    : QStringLiteral("با غیرفعال‌سازی «") + name +
                          QStringLiteral(
                              "»، پخش منو روی این نمایشگر متوقف خواهد شد. آیا ادامه می‌دهید؟");
            const QString title = disabled ? QStringLiteral("فعال‌سازی نمایشگر")
                                           : QStringLiteral("غیرفعال‌سازی نمایشگر");
            const QString cancel = QStringLiteral("انصراف");
            const bool danger = !disabled;
            const bool sure = co_await QiroConfirmBottomSheet::show(self, confirm, message, title, cancel, danger);
            // The page is checked before the change too: if it went away while the prompt was
            // open, nothing is sent.
            if (!sure || !self) co_return;
            try {
                const QString id = display.id;
                // `disabled` is the state before the change, so passing it as the new enabled flag
                // flips it: a disabled display gets true.
                co_await state.setDisplayEnabled(id, disabled);
                if (state.tracker())
                    state.tracker()->trackAction(disabled ? QStringLiteral("enable") : QStringLiteral("disable"), id,
                                                 QStringLiteral("displays"));
                if (self) co_await self->refresh();
            } catch (const common::WaitAbandoned &) {
                // Caught ahead of the general handler, which would otherwise show a toast for a
                // wait that was merely dropped.
                throw;
            } catch (...) {
                if (self) QiroToast::showError(QStringLiteral("خطا"), self, userMessage(std::current_exception()));
            }
        } else if (option == QLatin1String("regenerateToken")) {
            const QString confirm = QStringLiteral("قطع و تولید مجدد");
            const QString message =
                QStringLiteral("با تولید مجدد توکن «") + name +
                QStringLiteral(
                    "»، اتصال نمایشگر قطع می‌شود و باید مجدداً روی تلویزیون کد را دریافت و وارد کنید. آیا "
                    "ادامه می‌دهید؟");
            const QString title = QStringLiteral("قطع و تولید مجدد توکن");
            const QString cancel = QStringLiteral("انصراف");
            const bool sure = co_await QiroConfirmBottomSheet::show(self, confirm, message, title, cancel, true);
            if (!sure || !self) co_return;
            try {
                const QString id = display.id;
                co_await state.regenerateToken(id);
                if (state.tracker())
                    state.tracker()->trackAction(QStringLiteral("regenerate_token"), id, QStringLiteral("displays"));
                if (self) co_await self->refresh();
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                if (self)
                    QiroToast::showError(QStringLiteral("خطا در ابطال توکن"), self,
                                         userMessage(std::current_exception()));
            }
        } else if (option == QLatin1String("delete")) {
            const QString confirm = QStringLiteral("حذف دائم");
            const QString message = QStringLiteral("آیا از حذف دائم «") + name + QStringLiteral("» اطمینان دارید؟");
            const QString title = QStringLiteral("حذف دائم نمایشگر");
            const QString cancel = QStringLiteral("انصراف");
            const bool sure = co_await QiroConfirmBottomSheet::show(self, confirm, message, title, cancel, true);
            if (!sure || !self) co_return;
            // The deletion is handed over whole: nothing here waits for it, reloads the list or
            // shows a failure. The top-level window is passed instead of the page, along with the
            // display's copy.
            state.deleteDisplayWithUndo(self->window(), name, display.id, display);
        }
    };
    Q_UNUSED(query);
    common::spawn(run, QStringLiteral("display option"));
}

// Brings the chips in line with query_. The chips are kept as long as the branch chip's label is
// the same, and built anew when it appears, changes or goes.
void DisplaysListPage::rebuildChips() {
    QString branchLabel;
    if (query_.branchId) {
        QString name = deps_.branchName(query_.branchId);
        // A branch whose name cannot be found still gets a chip, so its filter can be lifted; once
        // the name turns up the label differs and the chips are rebuilt.
        if (name.isEmpty()) name = QStringLiteral("شعبه منتخب");
        branchLabel = QStringLiteral("شعبه: ") + name + QStringLiteral(" ✕");
    }
    // Done before the early return below, as the bar can change while the chips do not, for
    // instance when a second branch is added.
    syncSearchBar();
    // The same chips again: only which one is chosen changes.
    if (!statusChips_.isEmpty() && branchLabel == branchChipLabel_) {
        for (const auto &[chip, value] : std::as_const(statusChips_))
            chip->setSelected(query_.connectionStatus == value);
        return;
    }
    clearLayout(chips_->layout());
    // Emptied together with the layout, since its pointers would otherwise lead to chips that have
    // been cleared away.
    statusChips_.clear();
    branchChipLabel_ = branchLabel;
    auto *row = static_cast<QHBoxLayout *>(chips_->layout());
    row->setSpacing(AppSpacing::s);
    // `value` is captured by copy because the chip's handler runs long after this call. For the
    // first chip it is nullopt, which equals an unset status and marks it chosen.
    const auto chip = [&](const QString &label, std::optional<QString> value, const char *name) {
        auto *c = new AppSelectableChip(label, query_.connectionStatus == value);
        c->setObjectName(QString::fromLatin1(name));
        c->setOnSelected([this, value](bool) { setStatusFilter(value); });
        row->addWidget(c);
        statusChips_.append({c, value});
    };
    chip(QStringLiteral("همه"), std::nullopt, "displays_status_all");
    chip(QStringLiteral("آنلاین"), QStringLiteral("online"), "displays_status_online");
    chip(QStringLiteral("آفلاین"), QStringLiteral("offline"), "displays_status_offline");
    chip(QStringLiteral("غیرفعال"), QStringLiteral("disabled"), "displays_status_disabled");
    // The chip stands for the active filter, so a tap on it lifts the filter. It stays out of
    // statusChips_, which holds only chips that set a status.
    if (!branchLabel.isEmpty()) {
        auto *c = new AppSelectableChip(branchLabel, true);
        c->setObjectName(QStringLiteral("displays_branch_chip"));
        c->setOnSelected([this](bool) { setBranchFilter(std::nullopt); });
        row->addWidget(c);
    }
    row->addStretch();
    // A fixed minimum keeps the chips at their full width, so the row scrolls instead of squeezing
    // them. With a spacing of 8, chips of 60 and 70 give 32 + 68 + 78 = 178.
    int width = 32;
    for (AppSelectableChip *c : chips_->findChildren<AppSelectableChip *>()) {
        if (c->isHidden()) continue; // an earlier row's, going away
        c->setMinimumWidth(c->sizeHint().width());
        width += c->sizeHint().width() + row->spacing();
    }
    chips_->setMinimumWidth(width);
}

void DisplaysListPage::syncSearchBar() {
    // A single branch leaves nothing to choose, so the filter button appears from two on.
    const bool show = deps_.branches && deps_.branches().size() > 1;
    // Two bits sum up what the bar depends on: several branches add 1, a chosen branch 2, so both
    // give 3. Moving from one branch to another stays at 3 and keeps the bar.
    const int shape = (show ? 1 : 0) + (query_.branchId ? 2 : 0);
    if (shape == searchBarShape_) return;
    searchBarShape_ = shape;
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.hintText = QStringLiteral("جستجوی نام یا شناسه نمایشگر...");
    sp.onChanged = [this](const QString &t) { setSearchText(t); };
    sp.onClear = [this] { setSearchText(QString()); };
    sp.showFilterButton = show;
    sp.isFilterActive = query_.branchId.has_value();
    sp.activeFilterCount = query_.branchId ? 1 : 0;
    sp.onFilterPressed = [this] { common::spawn(openBranchFilter(), QStringLiteral("displays branch filter")); };
    // Read before the new bar is built around the same field, as moving the field can cost it the
    // focus; it is given back at the end.
    const bool focused = search_->hasFocus();
    auto *bar = new AppPageHeaderSearchBar(std::move(sp));
    bar->setObjectName(QStringLiteral("displays_search_bar"));
    if (searchBar_) {
        // Hidden at once so that two bars are not seen together, and deleted later because one of
        // its own handlers may still be running.
        searchBar_->hide();
        searchBar_->deleteLater();
    }
    searchBar_ = bar;
    searchHost_->addWidget(bar);
    if (focused) search_->setFocus();
}

namespace {
// One row of the branch filter sheet: its mark, the name and a green check on the current choice.
class BranchFilterRow : public QAbstractButton {
public:
    BranchFilterRow(QString text, AppIcon icon, bool current) : icon_(icon), current_(current) {
        setText(std::move(text));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), withOpacity(t.colors.onSurface, 0.04));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF lead(rtl ? width() - 12 - 20 : 12, 14, 20, 20);
        AppIcons::paint(p, icon_, lead, t.colors.onSurfaceVariant, rtl);
        if (current_)
            AppIcons::paint(p, AppIcon::checkCircleFilled, QRectF(rtl ? 12 : width() - 32, 14, 20, 20), t.status.active,
                            rtl);
        p.setPen(t.colors.onSurface);
        p.setFont(AppTypography::font(14, current_ ? 700 : 500));
        // 44 is a 12 margin, the 20 mark and a 12 gap, kept free on both sides with or without a
        // check, so the names line up.
        const QRectF box(44, 0, width() - 88, height());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    }

private:
    AppIcon icon_;
    bool current_;
};
} // namespace

QCoro::Task<void> DisplaysListPage::openBranchFilter() {
    QPointer<DisplaysListPage> self(this);
    const QList<DisplayBranch> branches = deps_.branches ? deps_.branches() : QList<DisplayBranch>{};
    const std::optional<QString> current = query_.branchId;
    const std::function<QWidget *()> builder = [branches, current]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("فیلتر بر اساس شعبه");
        p.subtitle = QStringLiteral("نمایشگرهای مربوط به یک شعبه خاص را انتخاب کنید.");
        p.body = body;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("displays_branch_filter_sheet"));
        QPointer<QiroBottomSheet> guard(sheet);
        // `add` may capture by reference because it is used only while the builder runs. The click
        // handler runs later, so it takes its own copies of the guard and the value.
        const auto add = [&](const QString &value, const QString &text, AppIcon icon, bool isCurrent) {
            auto *row = new BranchFilterRow(text, icon, isCurrent);
            row->setObjectName(QStringLiteral("displays_branch_filter_") + value);
            QObject::connect(row, &QAbstractButton::clicked, row, [guard, value] {
                if (guard) guard->closeWith(QVariant(value));
            });
            col->addWidget(row);
        };
        // "all" stands for no filter and is turned back into nullopt after the sheet closes, so no
        // branch may have it as its id.
        add(QStringLiteral("all"), QStringLiteral("همه شعبه‌ها"), AppIcon::storefront, !current);
        col->addWidget(displayDivider());
        for (const DisplayBranch &b : branches)
            add(b.id, b.name, AppIcon::store, current == b.id);
        return sheet;
    };
    QWidget *context = this;
    const std::optional<QVariant> chosen = co_await QiroBottomSheet::show(context, builder);
    // A dismissed sheet gives no value and leaves the filter as it was, unlike the "all" row,
    // which lifts it.
    if (!self || !chosen) co_return;
    const QString value = chosen->toString();
    if (deps_.state.tracker()) deps_.state.tracker()->trackClick(value, QStringLiteral("displays_branch_filter"));
    setBranchFilter(value == QLatin1String("all") ? std::nullopt : std::optional<QString>(value));
}

// Builds one display's card: for the list when interactive, otherwise as the copy that the options
// overlay shows. The copy gets no setup link and lets the mouse pass through.
QWidget *DisplaysListPage::card(const DigitalDisplay &d, bool interactive) {
    const QDateTime now = deps_.now();
    const QString status = d.effectiveConnectionStatus(now);
    auto *card = new DisplayTapCard([this, id = d.id, interactive] {
        if (!interactive) return;
        if (deps_.state.tracker()) deps_.state.tracker()->trackClick(id, QStringLiteral("display_card"));
        openDetails(id);
    });
    if (interactive) {
        card->setObjectName(QStringLiteral("display_card_") + d.id);
    } else {
        // The copy over the pressed card lets a tap through to the overlay, which closes.
        card->setObjectName(QStringLiteral("display_card_copy_") + d.id);
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::sm);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    top->addWidget(new DisplayStatusMark(d.isOnline(now) ? QStringLiteral("online") : status));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    auto *name = displayLabel(d.name, AppTypography::font(14, 700));
    name->setWordWrap(false);
    name->setElide(true);
    names->addWidget(name);
    // Without a configuration the tags below show the default layout and theme. The branch is not
    // taken from the default, so such a display gets the no-branch warning.
    const DisplayConfiguration config = d.configurationOrDefault();
    const QString branch = deps_.branchName(d.configuration ? config.branchId : std::nullopt);
    auto *branchLine = displayBranchLine(branch);
    branchLine->setObjectName(QStringLiteral("display_branch_") + d.id);
    names->addWidget(branchLine);
    top->addLayout(names, 1);
    auto *chip = displayConnectionChip(status, true);
    chip->setObjectName(QStringLiteral("display_status_") + d.id);
    top->addWidget(chip);
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 36);
    more->setObjectName(QStringLiteral("display_more_") + d.id);
    more->setTooltip(QStringLiteral("عملیات بیشتر"));
    // Keeps a copy of the display as the card was built, but works out the options on each press,
    // so the rights and the time are current.
    more->setOnPressed([this, d, card] {
        QPointer<DisplaysListPage> self(this);
        // The list can rebuild its cards while the overlay is open, so the card is watched as well
        // as the page.
        QPointer<QWidget> pressed(card);
        const QList<QiroOverlayOption> options = displayCardOptions(d, deps_.canManage(), deps_.now());
        QPointer<FabVisibilityNotifier> fab(deps_.fab);
        const std::function<QCoro::Task<void>()> run = [self, pressed, options, d, fab]() -> QCoro::Task<void> {
            if (!pressed || !self) co_return;
            // The floating button is hidden while the overlay is open; both ways out of the try
            // below show it again.
            if (fab) fab->set(false);
            std::optional<QVariant> chosen;
            try {
                QWidget *copy = self->card(d, false);
                QWidget *page = self;
                QWidget *over = pressed;
                chosen = co_await showCardOptionsOverlay(page, over, options, copy);
            } catch (...) {
                if (fab) fab->set(true);
                throw;
            }
            if (fab) fab->set(true);
            // A choice is dropped when its card has been replaced, since d may no longer match
            // what is shown.
            if (chosen && self && pressed) self->runOption(d, chosen->toString());
        };
        common::spawn(run, QStringLiteral("display options"));
    });
    top->addWidget(more);
    col->addLayout(top);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(AppSpacing::s);
    const TvLayoutInfo &layout = tvLayoutInfo(tvLayoutFromString(config.layout));
    const TvPaletteInfo &palette = tvPaletteInfo(tvPaletteFromString(config.theme));
    auto *layoutTag = new DisplayCardTag(DisplayCardTag::Kind::icon, layout.label, layout.icon);
    layoutTag->setMirrorIcon(layout.value == TvLayout::classicShowcase);
    layoutTag->setObjectName(QStringLiteral("display_layout_tag_") + d.id);
    tags->addWidget(layoutTag);
    auto *paletteTag = new DisplayCardTag(DisplayCardTag::Kind::palette, palette.label, AppIcon::none, palette.accent,
                                          palette.background);
    paletteTag->setObjectName(QStringLiteral("display_palette_tag_") + d.id);
    tags->addWidget(paletteTag);
    tags->addStretch();
    col->addLayout(tags);
    if (d.setupStatus == QLatin1String("incomplete")) {
        auto *notice = new DisplaySetupNotice;
        notice->setObjectName(QStringLiteral("display_setup_notice_") + d.id);
        if (interactive) {
            auto *link = new DisplayNoticeLink([this, d] { runOption(d, QStringLiteral("setup")); });
            link->setObjectName(QStringLiteral("display_setup_link_") + d.id);
            notice->row()->addWidget(link);
        }
        col->addWidget(notice);
    }
    QWidget *divider = displayDivider();
    divider->setObjectName(QStringLiteral("display_card_divider"));
    col->addWidget(divider);
    auto *device = new DisplayCardTag(DisplayCardTag::Kind::device, d.deviceIdentifier);
    device->setObjectName(QStringLiteral("display_device_") + d.id);
    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(device);
    deviceRow->addStretch();
    col->addLayout(deviceRow);
    if (!interactive)
        for (QWidget *child : card->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

void DisplaysListPage::render(bool rows) {
    if (!list_) return;
    rebuildChips();
    const bool filtered = query_.hasFilter();
    emptyFiltered_->setVisible(filtered);
    emptyNone_->setVisible(!filtered);
    // With `rows` the cards are built again through sync(true), and rendered() is sent not from
    // here but from the render that synced queues. That follow-up must leave `rows` off, or the
    // two would call each other without end.
    if (rows) {
        list_->sync(true);
        return; // synced() asks for the rest
    }
    emit rendered();
}

} // namespace qiro::app::displays
