/*
 * Shows a section's page list as an overlay that slides in on narrow windows, and provides the
 * menu buttons that open it. showAppFloatingSidebar refuses or presents an AppFloatingSidebarPage
 * and then waits for its route's result. The page is driven by one animation, run forwards to open
 * and backwards to close, and the route is closed when the backward run finishes. File-level state
 * allows one sidebar at a time and lets closeAppFloatingSidebar reach the page without a pointer
 * to it. The section functions at the end turn fixed tables of pages into entries that close the
 * sidebar and navigate.
 */
#include "shared/components/navigation/app_floating_sidebar.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_logo.h"
#include "shared/components/app_motion.h"
#include "shared/components/navigation/navigation_context.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// True from the moment the page is presented until the route's result arrives, so it also covers
// the closing slide.
bool gOpen = false;
// Turns null by itself when the page is destroyed, so a late close request finds nothing to act
// on.
QPointer<AppFloatingSidebarPage> gPage;

class SidebarEntry : public QAbstractButton {
public:
    SidebarEntry(SidebarItem item, QWidget *parent) : QAbstractButton(parent), item_(std::move(item)) {
        setObjectName(QStringLiteral("app_floating_sidebar_entry"));
        setAccessibleName(item_.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        KeyboardFocus::watch();
        setCheckable(false);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // An entry without a callback is still drawn and clickable but does nothing.
            if (item_.onTap) item_.onTap();
        });
    }
    const SidebarItem &item() const { return item_; }
    QSize sizeHint() const override { return {200, 48}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The focus ring is for keyboard users: focusInEvent records how focus arrived, so a mouse
        // click leaves no ring.
        if (hasFocus() && keyboardFocus_) {
            p.setPen(QPen(t.colors.primary, 1.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        if (item_.isActive) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(rtl ? width() - 4 : 0, 8, 4, height() - 16), 2, 2);
            p.fillPath(bar, t.colors.primary);
        }
        // Icon and text mirror around the row. At 200 wide, left to right puts the icon at 16 to
        // 40 and the text at 52 to 188; right to left puts the icon at 160 to 184 and the text at
        // 12 to 148.
        const QRectF icon(rtl ? width() - 4 - 12 - 24 : 4 + 12, (height() - 24) / 2.0, 24, 24);
        paintNavGlyph(p, item_.icon, icon, item_.isActive ? t.colors.primary : t.colors.onSurfaceVariant);
        p.setFont(item_.isActive ? AppTypography::font(16, 700) : AppTypography::font(15, 400));
        p.setPen(t.colors.onSurface);
        const QRectF text = rtl ? QRectF(12, 0, icon.left() - 12 - 12, height())
                                : QRectF(icon.right() + 12, 0, width() - icon.right() - 24, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), item_.label);
    }
    void focusInEvent(QFocusEvent *e) override {
        keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
        QAbstractButton::focusInEvent(e);
    }

private:
    SidebarItem item_;
    bool keyboardFocus_ = false;
};

class SidebarPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(box, t.colors.surface);
    }
};

} // namespace

AppFloatingSidebarPage::AppFloatingSidebarPage(QList<SidebarItem> items, QString title, QWidget *parent)
    : QWidget(parent), anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("app_floating_sidebar"));
    panel_ = new SidebarPanel(this);
    panel_->setObjectName(QStringLiteral("app_floating_sidebar_panel"));
    auto *col = new QVBoxLayout(panel_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *header = new QWidget(panel_);
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(AppSpacing::lg, 16 + 8, AppSpacing::lg, AppSpacing::lg);
    hl->setSpacing(0);
    hl->addWidget(new AppLogo(48, Qt::AlignCenter, header));
    hl->addSpacing(8 + 12);
    auto *t = new ThemedLabel(title, AppTypography::font(20, 700), roles::onSurface, header);
    t->setObjectName(QStringLiteral("app_floating_sidebar_title"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    hl->addWidget(t);
    // The header must stay the first item of this column, because relayout() measures it through
    // itemAt(0). The divider's single pixel is the + 1 added there.
    col->addWidget(header);
    auto *divider = new QWidget(panel_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,60);"));
    col->addWidget(divider);

    list_ = new QScrollArea(panel_);
    list_->setObjectName(QStringLiteral("app_floating_sidebar_list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    new QiroScrollController(list_);
    auto *host = new QWidget;
    auto *ll = new QVBoxLayout(host);
    ll->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    ll->setSpacing(AppSpacing::xs);
    for (SidebarItem &item : items) {
        // items is this constructor's own copy, so each entry can take its item over, callback
        // included. The scroll area owns the entries through host; entries_ only refers to them,
        // in list order.
        auto *e = new SidebarEntry(std::move(item), host);
        entries_ << e;
        ll->addWidget(e);
    }
    ll->addStretch(1);
    list_->setWidget(host);
    host->setAutoFillBackground(false);
    col->addWidget(list_, 1);

    auto *close = new AppIconButton(AppIcon::close, 22, 40, roles::onSurface, this);
    close->setObjectName(QStringLiteral("app_floating_sidebar_close"));
    close->setTooltip(QStringLiteral("بستن"));
    close->setFill([](const ThemeData &t) { return t.colors.surface; });
    connect(close, &QAbstractButton::clicked, this, [this] { dismiss(); });
    close_ = close;

    for (QWidget *w : {panel_, close_}) {
        // Each widget owns its effect. Starting at zero keeps the panel and the button unseen
        // until the first animation step sets their real opacity.
        auto *fade = new QGraphicsOpacityEffect(w);
        fade->setOpacity(0);
        w->setGraphicsEffect(fade);
    }
    anim_->setDuration(appMotionDuration(nullptr, kDurationMs));
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    // Connected after the panel, list and close button exist, since relayout() uses all three and
    // starting the animation can already report a value.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this] { relayout(); });
    anim_->start();
}

// Linear in time, as no easing curve is set on the animation. The slide and the fade each apply
// their own curve to it.
qreal AppFloatingSidebarPage::progress() const { return anim_->currentValue().toReal(); }

qreal AppFloatingSidebarPage::contentOpacity() const {
    // The toolkit's ease-out.
    static const QEasingCurve easeOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return easeOut.valueForProgress(std::clamp(progress(), 0.0, 1.0));
}

void AppFloatingSidebarPage::dismiss(QVariant result) {
    // The first call wins: a second one, such as a click outside during the closing slide, neither
    // restarts the animation nor replaces the result.
    if (closing_) return;
    closing_ = true;
    QPointer<AppFloatingSidebarPage> self(this);
    // Connected here and not in the constructor, so the end of the opening run does not close the
    // route. It comes before the restart so that a run which ends at once is still noticed.
    connect(anim_, &QVariantAnimation::finished, this, [self, result] {
        if (!self) return;
        if (ModalRoute *route = ModalRoute::of(self)) route->close(result);
    });
    // Starting backwards from a stopped state jumps to the end of the animation, so the position
    // is saved and restored. A sidebar dismissed 120 ms into opening slides back from there
    // instead of first jumping to fully open.
    const int at = anim_->currentTime();
    anim_->stop();
    anim_->setDirection(QAbstractAnimation::Backward);
    anim_->start();
    anim_->setCurrentTime(at);
}

void AppFloatingSidebarPage::relayout() {
    const qreal a = progress();
    // The slide covers most of its way early: at half progress the ease is 1 - 0.5³ = 0.875, so
    // the panel is int(0.125 * 280) = 35 pixels from its place.
    const qreal ease = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(a);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The panel grows with its list until the window's height less margins.
    const int listHeight = list_->widget() ? list_->widget()->sizeHint().height() : 0;
    const int headerHeight = panel_->layout()->itemAt(0)->widget()->sizeHint().height() + 1;
    // Content 500 high gets a 500 high panel in a 600 high window; in a 400 high window the panel
    // stops at 376 and the list scrolls.
    const int h = std::min(height() - 24, headerHeight + listHeight);
    const int dx = int((1 - ease) * kPanelWidth);
    // Right to left in an 800 wide window, x is 800 - 12 - 280 = 508. The panel moves from 788 to
    // 508, and the close button ends at 460, 8 pixels beside it.
    const int x = rtl ? width() - 12 - kPanelWidth : 0;
    panel_->setGeometry(x + dx, 12, kPanelWidth, h);
    close_->setGeometry(rtl ? x - 8 - 40 + dx : x + kPanelWidth + 8 + dx, 12, 40, 40);
    // Panel and close button fade in with the backdrop; at full opacity the
    // effect is switched off so the list paints directly.
    const qreal fade = contentOpacity();
    for (QWidget *w : {panel_, close_}) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect())) {
            effect->setOpacity(fade);
            effect->setEnabled(fade < 1.0);
        }
    }
    update();
}

void AppFloatingSidebarPage::resizeEvent(QResizeEvent *) { relayout(); }

void AppFloatingSidebarPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.5 * contentOpacity()));
}

void AppFloatingSidebarPage::mouseReleaseEvent(QMouseEvent *e) {
    // Releases on bare parts of the panel are passed up to the page by default, hence the test:
    // only those outside the panel dismiss it.
    if (!panel_->geometry().contains(e->position().toPoint())) dismiss();
}

QCoro::Task<QVariant> showAppFloatingSidebar(QWidget *context, QList<SidebarItem> items, QString title,
                                             std::function<bool(const QWidget *)> hasDesktopSidebar) {
    // The null test has to come first because the later conditions use context. Each refusal
    // completes with an invalid QVariant, which looks the same to the caller as a sidebar closed
    // without a result.
    if (!context || AppBreakpoints::windowWidth(context) >= AppBreakpoints::shellWide ||
        (hasDesktopSidebar && hasDesktopSidebar(context)) || gOpen) {
        co_return QVariant();
    }
    ModalHost *host = ModalHost::of(context);
    if (!host) co_return QVariant();
    // Set only after a host is found; set earlier, a missing host would leave the flag on and
    // block later calls.
    gOpen = true;
    auto *page = new AppFloatingSidebarPage(std::move(items), std::move(title));
    // The page is built without a parent, so it is given the caller's direction, which relayout()
    // and the entries use for mirroring.
    page->setLayoutDirection(context->layoutDirection());
    gPage = page;
    ModalOptions options;
    options.name = QStringLiteral("floating_sidebar");
    options.barrier = false; // the page dims the window itself
    options.barrierColor = Qt::transparent;
    ModalRoute *route = host->present(NavigatorRoute::Kind::Overlay, page, options);
    QVariant result;
    try {
        result = co_await route->result();
    } catch (...) {
        // Cleared on the failure path too, or no sidebar could open again after an exception.
        // After the wait, context is not used, so it may be gone by then.
        gOpen = false;
        throw;
    }
    gOpen = false;
    co_return result;
}

namespace {

// Hidden on wide windows, where the shell's side navigation lists the section.
class FloatingSidebarButton : public AppIconButton {
public:
    // Without a header the button follows its own showing.
    FloatingSidebarButton(std::function<void(QWidget *)> open, QWidget *header)
        : AppIconButton(AppIcon::menu, 22, 40, roles::onSurface, header), header_(header ? header : this) {
        setObjectName(QStringLiteral("floating_sidebar_button"));
        setTooltip(QStringLiteral("منو"));
        // The button passes itself to open, as the widget from which the sidebar finds its window
        // and direction.
        setOnPressed([this, open = std::move(open)] { open(this); });
        header_->installEventFilter(this);
        follow();
        // A header already on screen sends no further Show event now, so the button is placed at
        // once. Otherwise the first Show does it.
        if (header_->isVisible()) place();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // The window is looked up again before placing, since the header may have been put into
        // another one since the last look. The filter returns false throughout, so header and
        // window still handle their events.
        if (o == header_ && e->type() == QEvent::Show) follow();
        if ((o == header_ && e->type() == QEvent::Show) || (o == window_ && e->type() == QEvent::Resize)) place();
        return false;
    }

private:
    // The same limit as in showAppFloatingSidebar: at shellWide and above the button hides and the
    // sidebar refuses to open.
    void place() { setVisible(AppBreakpoints::windowWidth(header_) < AppBreakpoints::shellWide); }
    // Keeps window_ on the window the header now sits in, so that its resizes reach eventFilter. A
    // header without a parent counts as its own window until it is placed in one.
    void follow() {
        QWidget *win = header_->window();
        if (win == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = win;
        if (win && win != header_) win->installEventFilter(this);
    }
    // The button's parent as built, or the button itself when no header was given.
    QWidget *header_;
    QPointer<QWidget> window_;
};

using ShowSection = QCoro::Task<void> (*)(QWidget *, QString, SidebarGo);

QWidget *sectionSidebarButton(ShowSection show, QString currentPath, std::function<Router *()> router,
                              QWidget *header) {
    return new FloatingSidebarButton(
        [show, currentPath, router](QWidget *at) {
            // The router is fetched at each press, so the button can be built before one exists.
            // currentPath, however, is fixed when the button is built; later navigation does not
            // change which entry it marks.
            Router *r = router ? router() : nullptr;
            if (!r) return;
            const SidebarGo go = r->goThrough();
            common::spawn(show(at, currentPath, go), QStringLiteral("section sidebar"));
        },
        header);
}

} // namespace

QWidget *floatingSidebarButton(std::function<void(QWidget *at)> open, QWidget *header) {
    return new FloatingSidebarButton(std::move(open), header);
}

QWidget *locationSidebarButton(QString currentPath, std::function<Router *()> router, QWidget *header) {
    return sectionSidebarButton(&showLocationSidebar, std::move(currentPath), std::move(router), header);
}

QWidget *operationSidebarButton(QString currentPath, std::function<Router *()> router, QWidget *header) {
    // The typed pointer selects the overload taking a SidebarGo; showLocationSidebar has a single
    // form.
    const ShowSection show = &showOperationSidebar;
    return sectionSidebarButton(show, std::move(currentPath), std::move(router), header);
}

void closeAppFloatingSidebar(QVariant result) {
    // Only starts the closing slide. The route, and with it whoever awaits the result, follows
    // when the slide ends.
    if (gPage) gPage->dismiss(std::move(result));
}

// Stays true during the closing slide, so a sidebar requested in that time is refused.
bool isAppFloatingSidebarOpen() { return gOpen; }

namespace {

// Labels are read as UTF-8 and paths as Latin-1, so a path here must stay within Latin-1.
struct SectionRow {
    NavGlyph icon;
    const char *label;
    const char *path;
    // Another path on which the entry is the current one, or none.
    const char *alsoActiveOn;
};

// A section's entries: each closes the sidebar, then goes to its page unless
// that page is the current one.
template <std::size_t N>
QList<SidebarItem> sectionItems(const SectionRow (&rows)[N], const QString &currentPath, const SidebarGo &go) {
    QList<SidebarItem> out;
    for (const SectionRow &r : rows) {
        const QString path = QString::fromLatin1(r.path);
        // Whole paths are compared, not prefixes: "/orders/analytics" does not mark the
        // "/orders/list" entry. On "/orders" that entry is marked through alsoActiveOn, yet a tap
        // still navigates, because the callback compares with path alone.
        const bool active = currentPath == path || (r.alsoActiveOn && currentPath == QLatin1String(r.alsoActiveOn));
        out.append({r.icon, QString::fromUtf8(r.label),
                    [go, path, currentPath] {
                        // Closing only begins here, so navigation happens while the panel is still
                        // sliding out. The callback holds copies of go and both paths, as it
                        // outlives this function's arguments.
                        closeAppFloatingSidebar();
                        if (go && path != currentPath) go(path);
                    },
                    active});
    }
    return out;
}

SidebarGo goThrough(NavigationContext &navigation) {
    // The returned function may outlive the navigation context; it then does nothing.
    QPointer<NavigationContext> nav(&navigation);
    return [nav](const QString &path) {
        if (nav) nav->go(path);
    };
}

} // namespace

QList<SidebarItem> operationSidebarItems(const QString &currentPath, const SidebarGo &go) {
    static const SectionRow rows[] = {
        {NavGlyph::receiptLong, "سفارش‌ها", "/orders/list", "/orders"},
        {NavGlyph::warehouse, "انبار و موجودی", "/inventory", nullptr},
        {NavGlyph::analytics, "تحلیل موجودی انبار", "/inventory/analytics", nullptr},
        {NavGlyph::monetization, "درآمد و سفارش‌ها", "/orders/analytics", nullptr},
        {NavGlyph::history, "تراکنش‌های انبار", "/inventory/transactions", nullptr},
        {NavGlyph::print, "سرویس چاپ", "/printers", nullptr},
    };
    return sectionItems(rows, currentPath, go);
}

QList<SidebarItem> operationSidebarItems(const QString &currentPath, NavigationContext &navigation) {
    return operationSidebarItems(currentPath, goThrough(navigation));
}

QCoro::Task<void> showOperationSidebar(QWidget *context, QString currentPath, SidebarGo go) {
    QList<SidebarItem> items = operationSidebarItems(currentPath, go);
    const QString title = QStringLiteral("عملیات");
    // Completes when the sidebar has closed, or right away if it was refused. The result is
    // dropped, as the entries navigate by themselves.
    co_await showAppFloatingSidebar(context, std::move(items), title);
}

QCoro::Task<void> showOperationSidebar(QWidget *context, const QString &currentPath, NavigationContext &navigation) {
    // Both references are turned into local values before the first suspension, so the caller's
    // string and navigation object need not last as long as the sidebar is open.
    const SidebarGo go = goThrough(navigation);
    const QString path = currentPath;
    co_await showOperationSidebar(context, path, go);
}

QList<SidebarItem> locationSidebarItems(const QString &currentPath, const SidebarGo &go) {
    // "/table-groups" has no entry of its own, so the "/tables" entry is marked there and a tap on
    // it leads to "/tables".
    static const SectionRow rows[] = {
        {NavGlyph::storefront, "مجموعه‌ها", "/venues", nullptr},
        {NavGlyph::locationOn, "شعبه‌ها", "/branches", nullptr},
        {NavGlyph::tableRestaurant, "میزها و بخش‌ها", "/tables", "/table-groups"},
        {NavGlyph::qrCode, "مدیریت کدهای QR", "/qr-codes", nullptr},
        {NavGlyph::tv, "نمایشگرهای دیجیتال", "/displays", nullptr},
    };
    return sectionItems(rows, currentPath, go);
}

QCoro::Task<void> showLocationSidebar(QWidget *context, QString currentPath, SidebarGo go) {
    QList<SidebarItem> items = locationSidebarItems(currentPath, go);
    const QString title = QStringLiteral("مدیریت شعب، QR و نمایشگرها");
    co_await showAppFloatingSidebar(context, std::move(items), title);
}

} // namespace qiro::app
