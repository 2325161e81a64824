/*
 * Draws the window's own caption bar and ties its buttons to the window manager. Clicks and drags
 * go out as calls to the manager, and the maximized state comes back through its signals, which
 * then update the button. Hover can come from Qt's enter and leave events or from reports passed
 * to handleNativeWindowCall(), and a button counts as hovered while either says so. The bar's
 * background and border fade from one theme to the next, with colours read afresh from the theme.
 * The platform given to the constructor decides which buttons exist and at which end they stand.
 */
#include "shared/components/title_bar/desktop_title_bar.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include "core/platform/window/window_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/vector_image_cache.h"
#include "shared/components/app_motion.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {

QColor iconColor(const ThemeData &t) { return t.colors.onSurfaceVariant; }

enum class Glyph { minimize, maximize, restore, close, plus };

// Strokes one glyph centred on c inside a box of the given size.
void paintGlyph(QPainter &p, Glyph g, const QPointF &c, qreal size, const QColor &color) {
    QPen pen(color, size <= 8 ? 1.2 : 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A size of 16 gives h = 6, a glyph 12 px across; a size of 8 gives h = 2, so 4 px across. The
    // size has to be above 4 for anything to be left.
    const qreal h = size / 2 - 2; // the glyph's half extent inside its box
    switch (g) {
    case Glyph::minimize: p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y())); break;
    case Glyph::maximize: p.drawRoundedRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h), 1.5, 1.5); break;
    case Glyph::restore: {
        // Two overlapping squares: the front one is 2 px smaller and sits at the lower left. Of
        // the back one, only the top and right edges are stroked, since the rest would run through
        // the front square.
        const qreal s = 2 * h - 2;
        p.drawRoundedRect(QRectF(c.x() - h, c.y() - h + 2, s, s), 1.2, 1.2);
        QPainterPath back;
        back.moveTo(c.x() - h + 2, c.y() - h);
        back.lineTo(c.x() + h, c.y() - h);
        back.lineTo(c.x() + h, c.y() + h - 2);
        p.drawPath(back);
        break;
    }
    case Glyph::close:
        p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
        p.drawLine(QPointF(c.x() + h, c.y() - h), QPointF(c.x() - h, c.y() + h));
        break;
    case Glyph::plus:
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
        break;
    }
}

// One caption button: hover from the mouse or from the runner's report,
// keyboard focus shown as a ring, Space or Enter presses it.
class TitleBarButton : public QAbstractButton {
public:
    // Starting with equal end values makes the hover amount read 0 until the first hover.
    TitleBarButton(const QString &name, const QString &label, bool danger, QWidget *parent)
        : QAbstractButton(parent), danger_(danger), hoverAnim_(new QVariantAnimation(this)) {
        setObjectName(name);
        hoverAnim_->setObjectName(QStringLiteral("desktop_title_bar_button_hover"));
        hoverAnim_->setStartValue(0.0);
        hoverAnim_->setEndValue(0.0);
        connect(hoverAnim_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        setAccessibleName(label);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        // Focus is taken by tabbing, not by clicking, so a mouse click leaves the focus where it
        // was.
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocus::watch();
        setFixedSize(DesktopTitleBar::kButtonWidth, DesktopTitleBar::kHeight);
    }
    void setGlyph(Glyph g, qreal size) {
        glyph_ = g;
        size_ = size;
        update();
    }
    Glyph glyph() const { return glyph_; }
    qreal glyphSize() const { return size_; }
    // Kept apart from the local hover, so that a leave event cannot cancel a hover that is still
    // being reported from outside, or the other way round.
    void setExternalHover(bool on) {
        if (external_ == on) return;
        external_ = on;
        followHover();
    }
    bool isHovered() const { return local_ || external_; }
    // 0 at rest .. 1 hovered; the hover colours fade in and out over 100 ms.
    qreal hoverAmount() const { return isDown() ? 1.0 : hoverAnim_->currentValue().toReal(); }
    QColor shownBackground() const {
        const ThemeData &t = AppTheme::of(this);
        // The close button's red is the desktop's own, the same in both themes.
        const QColor full = danger_ ? QColor(0xE81123) : withOpacity(t.colors.onSurface, t.isDark ? 0.08 : 0.05);
        // Scales the full colour's own opacity by the hover amount. In a dark theme a plain button
        // halfway through the fade has 0.08 * 0.5 = 0.04. The close button's colour is opaque, so
        // there the amount itself becomes the opacity.
        return withOpacity(full, full.alphaF() * hoverAmount());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal amount = hoverAmount();
        // At rest nothing is filled, and the bar's own surface shows through, also while it is
        // fading between themes.
        if (amount > 0) p.fillRect(rect(), shownBackground());
        if (hasFocus() && keyboardFocus_) {
            p.setPen(QPen(t.colors.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
        }
        // The close icon turns white in step with the red behind it, so it stays readable during
        // the fade.
        const QColor c = danger_ ? lerpColor(iconColor(t), Qt::white, amount) : iconColor(t);
        paintGlyph(p, glyph_, QRectF(rect()).center(), size_, c);
    }
    void enterEvent(QEnterEvent *) override {
        local_ = true;
        followHover();
    }
    void leaveEvent(QEvent *) override {
        local_ = false;
        followHover();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Shows the button pressed for a moment and then emits clicked(). Other keys, Space
            // among them, are left to QAbstractButton.
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    // The ring marks keyboard focus only, not the window's first focus.
    void focusInEvent(QFocusEvent *e) override {
        // Stored before the base class handles the event, so the repaint that follows the focus
        // change already knows whether to draw the ring.
        keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
        QAbstractButton::focusInEvent(e);
    }

private:
    // Starts a fade towards the state that the two hover flags now give. Called after either flag
    // changes.
    void followHover() {
        const qreal target = isHovered() ? 1.0 : 0.0;
        // A fade already heading for the target is left to finish; restarting it would stretch it
        // out.
        if (hoverAnim_->endValue().toReal() == target && hoverAnim_->state() == QAbstractAnimation::Running) return;
        // Read before the end points change, because setting them recalculates the current value.
        // If the mouse leaves at 0.4, the way back runs from 0.4 to 0 without a jump.
        const qreal from = hoverAnim_->currentValue().toReal();
        hoverAnim_->stop();
        hoverAnim_->setStartValue(from);
        hoverAnim_->setEndValue(target);
        hoverAnim_->setDuration(appMotionDuration(this, 100));
        hoverAnim_->start();
        update();
    }

    bool keyboardFocus_ = false;
    bool danger_;
    QVariantAnimation *hoverAnim_;
    // Set by enter and leave events; external_ below is set by setExternalHover().
    bool local_ = false;
    bool external_ = false;
    Glyph glyph_ = Glyph::minimize;
    qreal size_ = 16;
};

// A macOS window circle; its glyph shows while the mouse is over it.
class TrafficLight : public QAbstractButton {
public:
    // These are not TitleBarButton objects, so the casts in syncButtons() pass over them: their
    // glyph stays the same when the window is maximized, and outside hover reports do not reach
    // them.
    TrafficLight(const QString &name, const QString &label, QColor color, Glyph glyph, QWidget *parent)
        : QAbstractButton(parent), color_(color), glyph_(glyph) {
        setObjectName(name);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(rect()));
        // The desktop's own dark mark on its coloured buttons, in both themes.
        if (hover_ || hasFocus()) paintGlyph(p, glyph_, QRectF(rect()).center(), 8, QColor(0, 0, 0, 153));
    }
    void enterEvent(QEnterEvent *) override {
        hover_ = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        hover_ = false;
        update();
    }

private:
    QColor color_;
    Glyph glyph_;
    bool hover_ = false;
};

// The product logo, or the storefront glyph until the picture is there.
class TitleLogo : public QWidget {
public:
    explicit TitleLogo(QWidget *parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::of(this).isDark;
        const QString asset = dark ? QStringLiteral("assets/branding/icon-logo-dark.svg")
                                   : QStringLiteral("assets/branding/icon-logo.svg");
        // The two themes use different pictures and therefore different cache keys, so switching
        // back and forth does not parse either one again while it stays cached.
        const QString key = VectorImageCache::assetKey(asset);
        auto renderer = VectorImageCache::get(key);
        if (!renderer) {
            QFile f(QStringLiteral(":/qiro/app/") + asset);
            // The picture is read on the first paint that misses the cache. If opening or parsing
            // fails, the storefront glyph is drawn and the next paint tries again.
            if (f.open(QIODevice::ReadOnly) && VectorImageCache::insert(key, f.readAll()))
                renderer = VectorImageCache::get(key);
        }
        if (renderer && renderer->isValid()) {
            renderer->render(&p, QRectF(rect()));
            return;
        }
        AppIcons::paint(p, AppIcon::storefront, QRectF(rect()), AppTheme::of(this).colors.primary, false);
    }
};

// Dragging moves the window; a double-click maximizes or restores it.
class DragArea : public QWidget {
public:
    // Both callbacks are called without a check and must not be empty.
    DragArea(std::function<void()> onDrag, std::function<void()> onDoubleClick, QWidget *parent)
        : QWidget(parent), onDrag_(std::move(onDrag)), onDoubleClick_(std::move(onDoubleClick)) {
        setObjectName(QStringLiteral("desktop_title_bar_drag_area"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(DesktopTitleBar::kHeight);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // Calls out on the press itself and does not follow later moves. The second press of a
        // double-click arrives as mouseDoubleClickEvent(), so it does not start another drag.
        if (e->button() == Qt::LeftButton) onDrag_();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) onDoubleClick_();
    }

private:
    std::function<void()> onDrag_, onDoubleClick_;
};

// One line of text that shortens with an ellipsis when the bar is narrow. The colour is a function
// of the theme, evaluated at each paint, so a new theme needs no update here.
class PlainText : public QWidget {
public:
    PlainText(QString text, int weight, ColorRole color, QWidget *parent)
        : QWidget(parent), text_(std::move(text)), weight_(weight), color_(std::move(color)) {
        setFixedHeight(DesktopTitleBar::kHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(0);
    }
    // A minimum width of 0 lets the layout squeeze the text below its size hint instead of forcing
    // the window wider.
    QSize minimumSizeHint() const override { return {0, DesktopTitleBar::kHeight}; }
    void setText(const QString &t) {
        text_ = t;
        // The size hint depends on the text, so the layout has to be told to measure again;
        // update() alone would repaint in the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return {QFontMetrics(AppTypography::font(11, weight_)).horizontalAdvance(text_) + 1, DesktopTitleBar::kHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The bar reads left to right: the bullet stands between the title and a Persian workspace name.
        p.setLayoutDirection(Qt::LeftToRight);
        p.setFont(AppTypography::font(11, weight_));
        p.setPen(color_(AppTheme::of(this)));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    int weight_;
    ColorRole color_;
};

// "  Shop " becomes a bullet, two spaces and "Shop". A name that is empty or just blanks gives an
// empty string, which setWorkspaceName() uses to hide the text.
QString workspaceText(const QString &name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QString() : QStringLiteral("•  ") + trimmed;
}

} // namespace

// Decided when compiling. The constructor takes the platform as an argument, so a bar can be built
// in another platform's layout.
DesktopTitleBar::Platform DesktopTitleBar::currentPlatform() {
#if defined(Q_OS_MACOS)
    return Platform::macDesktop;
#elif defined(Q_OS_WIN)
    return Platform::windowsDesktop;
#elif defined(Q_OS_LINUX)
    return Platform::linuxDesktop;
#else
    return Platform::other;
#endif
}

DesktopTitleBar::DesktopTitleBar(WindowManager &windowManager, QString title, QString workspaceName, Platform platform,
                                 QWidget *parent)
    : QWidget(parent), wm_(windowManager), platform_(platform), surface_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("desktop_title_bar"));
    surface_->setObjectName(QStringLiteral("desktop_title_bar_surface"));
    // The animation carries just a progress from 0 to 1. The colours it blends are kept in
    // separate members, which lets followTheme() replace them without touching these end values.
    surface_->setStartValue(0.0);
    surface_->setEndValue(1.0);
    connect(surface_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setLayoutDirection(Qt::LeftToRight); // window buttons stay at the right end in the right-to-left app
    // On other platforms the bar takes no space and gets no children or connections.
    // setWorkspaceName() and syncButtons() test the pointers they use for this reason.
    if (platform_ == Platform::other) {
        setFixedHeight(0);
        hide();
        return;
    }
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The circles come first in the row, at the left end, in the order close, minimize, maximize.
    if (platform_ == Platform::macDesktop) {
        // The window buttons keep the desktop's own red, amber and green in both themes.
        row->addSpacing(8);
        auto *close = new TrafficLight(QStringLiteral("desktop_title_bar_close"), QStringLiteral("بستن"),
                                       QColor(0xFF5F56), Glyph::close, this);
        auto *min = new TrafficLight(QStringLiteral("desktop_title_bar_minimize"), QStringLiteral("کوچک کردن"),
                                     QColor(0xFFBD2E), Glyph::minimize, this);
        auto *zoom = new TrafficLight(QStringLiteral("desktop_title_bar_maximize"), QStringLiteral("بزرگ کردن"),
                                      QColor(0x27C93F), Glyph::plus, this);
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(close), static_cast<QAbstractButton *>(min),
                                   static_cast<QAbstractButton *>(zoom)}) {
            row->addWidget(b, 0, Qt::AlignVCenter);
            row->addSpacing(8);
        }
        close_ = close;
        minimize_ = min;
        maximize_ = zoom;
    }

    row->addSpacing(8);
    row->addWidget(new TitleLogo(this), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(new PlainText(
        std::move(title), 600, [](const ThemeData &t) { return t.colors.onSurface; }, this));
    auto *ws = new PlainText(
        QString(), 400, [](const ThemeData &t) { return t.inputHint; }, this);
    ws->setObjectName(QStringLiteral("desktop_title_bar_workspace"));
    workspace_ = ws;
    row->addSpacing(4);
    row->addWidget(ws);
    row->addSpacing(8);
    // Works through workspace_, so it has to come after that pointer is set.
    setWorkspaceName(workspaceName);

    drag_ = new DragArea([this] { wm_.startDragging(); }, [this] { toggleMaximize(); }, this);
    // The only item with a stretch factor: it takes the free width and so pushes the buttons added
    // after it to the right end.
    row->addWidget(drag_, 1);

    if (platform_ != Platform::macDesktop) {
        auto *min =
            new TitleBarButton(QStringLiteral("desktop_title_bar_minimize"), QStringLiteral("کوچک کردن"), false, this);
        auto *max =
            new TitleBarButton(QStringLiteral("desktop_title_bar_maximize"), QStringLiteral("بزرگ کردن"), false, this);
        auto *close = new TitleBarButton(QStringLiteral("desktop_title_bar_close"), QStringLiteral("بستن"), true, this);
        // The maximize button gets no glyph here, because its glyph depends on the window's state;
        // syncButtons() sets it at the end of the constructor.
        min->setGlyph(Glyph::minimize, 16);
        close->setGlyph(Glyph::close, 16);
        row->addWidget(min);
        row->addWidget(max);
        row->addWidget(close);
        minimize_ = min;
        maximize_ = max;
        close_ = close;
    }
    // From here on both layouts are wired alike, through the three pointers that either branch has
    // filled.
    connect(minimize_, &QAbstractButton::clicked, this, [this] {
        if (wm_.isMinimized())
            wm_.restore();
        else
            wm_.minimize();
    });
    connect(maximize_, &QAbstractButton::clicked, this, [this] { toggleMaximize(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { wm_.close(); });

    // The shown state follows the manager's signals and not the click, so it is also right when
    // the window is maximized in some other way.
    connect(&wm_, &WindowManager::maximized, this, [this] { setMaximized(true); });
    connect(&wm_, &WindowManager::unmaximized, this, [this] { setMaximized(false); });
    // Assigned directly, since setMaximized() returns early when nothing changes and would then
    // leave the first glyph unset.
    maximized_ = wm_.isMaximized();
    syncButtons();
}

DesktopTitleBar::~DesktopTitleBar() = default;

// Takes the height from the widget, so the hint is 0 high on platforms where the bar is collapsed.
QSize DesktopTitleBar::sizeHint() const { return {QWidget::sizeHint().width(), height()}; }

void DesktopTitleBar::setWorkspaceName(const QString &name) {
    // The static cast relies on the constructor storing a PlainText here. With another widget type
    // this would have to change.
    if (auto *ws = static_cast<PlainText *>(workspace_)) {
        const QString text = workspaceText(name);
        ws->setText(text);
        ws->setVisible(!text.isEmpty());
    }
}

// Asks the manager for the change and leaves maximized_ alone; the flag turns when the manager's
// signal arrives.
void DesktopTitleBar::toggleMaximize() {
    if (maximized_)
        wm_.unmaximize();
    else
        wm_.maximize();
}

void DesktopTitleBar::setMaximized(bool on) {
    if (on == maximized_) return;
    maximized_ = on;
    syncButtons();
}

// Brings the buttons in line with maximized_ and hovered_. It can be called again at no harm,
// since it sets states instead of toggling them.
void DesktopTitleBar::syncButtons() {
    if (auto *max = dynamic_cast<TitleBarButton *>(maximize_)) {
        // The two-square glyph is drawn smaller: 13 gives 9 px across, and 15 gives 11 for the
        // single square.
        max->setGlyph(maximized_ ? Glyph::restore : Glyph::maximize, maximized_ ? 13 : 15);
        max->setToolTip(maximized_ ? QStringLiteral("بازگردانی") : QStringLiteral("بزرگ کردن"));
        // The accessible name follows the tooltip, so a screen reader also announces what the
        // button would do now.
        max->setAccessibleName(max->toolTip());
    }
    for (QAbstractButton *b : {minimize_, maximize_, close_}) {
        if (auto *tb = dynamic_cast<TitleBarButton *>(b)) {
            // These names are compared with the reported button, so they must stay equal to the
            // strings the reports use. "none" equals none of them and clears the hover on all
            // three.
            const QString which = b == minimize_   ? QStringLiteral("minimize")
                                  : b == maximize_ ? QStringLiteral("maximize")
                                                   : QStringLiteral("close");
            tb->setExternalHover(hovered_ == which);
        }
    }
}

// Takes hover reports from the native side and ignores other methods. A missing or empty button
// counts as "none". For the reports "close", "close" and "", the first lights the close button,
// the second changes nothing and the third clears it.
void DesktopTitleBar::handleNativeWindowCall(const QString &method, const QVariantMap &arguments) {
    if (method != QLatin1String("onHoverChanged")) return;
    QString button = arguments.value(QStringLiteral("button")).toString();
    if (button.isEmpty()) button = QStringLiteral("none");
    if (button == hovered_) return;
    hovered_ = button;
    // Counts accepted changes; repeated reports have returned above.
    ++rebuilds_;
    syncButtons();
}

// Clearing the flag makes the next followTheme(), from a palette change or a paint, set the
// colours without a fade.
bool DesktopTitleBar::event(QEvent *e) {
    // Placed under another window: take that theme's colours as they are.
    if (e->type() == QEvent::ParentChange) surfaceKnown_ = false;
    return QWidget::event(e);
}

void DesktopTitleBar::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The palette change serves as the sign of a new theme; the colours themselves come from
    // AppTheme.
    if (e->type() == QEvent::PaletteChange) followTheme();
}

// Has three outcomes: the first time it adopts the theme's colours at once, with unchanged colours
// it does nothing, and otherwise it starts a fade.
void DesktopTitleBar::followTheme() {
    const ThemeData &t = AppTheme::of(this);
    QColor border = t.colors.outlineVariant;
    border.setAlphaF(0.5);
    if (!surfaceKnown_) {
        surfaceKnown_ = true;
        // With both ends equal, the blend gives this colour at any progress, so a fade still
        // running does not show.
        fromBackground_ = toBackground_ = t.scaffoldBackground;
        fromBorder_ = toBorder_ = border;
        return update();
    }
    // Palette changes can arrive without a change in these two colours. Compared with the targets,
    // not the shown colours, so a running fade is not restarted.
    if (t.scaffoldBackground == toBackground_ && border == toBorder_) return;
    // A switch in the middle of a fade starts from the colours shown now.
    fromBackground_ = shownBackground();
    // Both shown colours must be read before the targets are replaced and before stop(): they are
    // blended from the old targets, and a stopped animation counts as finished.
    fromBorder_ = shownBorder();
    toBackground_ = t.scaffoldBackground;
    toBorder_ = border;
    surface_->stop();
    surface_->setDuration(appMotionDuration(this, kSurfaceMs));
    surface_->start();
    update();
}

// A stopped animation reads as 1, so the target colours show before the first fade as well, when
// the raw value would still be 0. At 0.25 the bar shows a quarter of the way to the new colours.
qreal DesktopTitleBar::surfaceProgress() const {
    return surface_->state() == QAbstractAnimation::Stopped ? 1.0 : surface_->currentValue().toReal();
}

QColor DesktopTitleBar::shownBackground() const { return lerpColor(fromBackground_, toBackground_, surfaceProgress()); }

QColor DesktopTitleBar::shownBorder() const { return lerpColor(fromBorder_, toBorder_, surfaceProgress()); }

// Gives 0 for a null pointer and for the macOS circles, which have no hover fade.
qreal DesktopTitleBar::buttonHoverAmount(QAbstractButton *button) {
    auto *b = dynamic_cast<TitleBarButton *>(button);
    return b ? b->hoverAmount() : 0.0;
}

void DesktopTitleBar::paintEvent(QPaintEvent *) {
    // The first paint may come before any palette change, and the colours have to be known by
    // then.
    if (!surfaceKnown_) followTheme();
    QPainter p(this);
    p.fillRect(rect(), shownBackground());
    // Drawn after the background because it is half transparent and has to blend with it.
    p.fillRect(QRectF(0, height() - 0.8, width(), 0.8), shownBorder());
}

} // namespace qiro::app
