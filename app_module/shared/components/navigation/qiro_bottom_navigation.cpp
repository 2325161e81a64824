#include "shared/components/navigation/qiro_bottom_navigation.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/platform/haptics/haptic_feedback.h"
#include "core/state/reorder_drag_state_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_motion.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/navigation_context.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {

constexpr int kSideMargin = 16, kTopGap = 12, kBottomGap = 8, kInner = 4, kFadeBand = 48;

qreal bottomInset(const QWidget *w) { return AppViewInsetsSource::of(w).viewPadding.bottom(); }

// The band behind the bar that fades list content out under it.
class BottomNavFade : public QWidget {
public:
    explicit BottomNavFade(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("qiro_bottom_nav_fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor bg = AppTheme::of(this).scaffoldBackground;
        QLinearGradient g(0, 0, 0, height());
        QColor clear = bg;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(std::min(1.0, 48.0 / std::max(1, height())), withOpacity(bg, 0.85));
        g.setColorAt(1, bg);
        p.fillRect(rect(), g);
    }
};

class Capsule : public QWidget {
public:
    explicit Capsule(QiroBottomNavigation *bar) : QWidget(bar), bar_(bar) {
        setObjectName(QStringLiteral("qiro_bottom_nav_capsule"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        for (int i = 5; i > 0; --i) {
            QPainterPath s;
            s.addRoundedRect(r.adjusted(-i + 1, -i + 3, i - 1, i + 1), 32 + i, 32 + i);
            p.fillPath(s, withOpacity(t.colors.shadow, (t.isDark ? 14 : 6) / 255.0));
        }
        QPainterPath box;
        box.addRoundedRect(r, 32, 32);
        p.fillPath(box, t.colors.surface);
        p.setPen(QPen(withOpacity(t.colors.outlineVariant, t.isDark ? 0.5 : 0.7), 1));
        p.drawPath(box);
        QPainterPath pill;
        pill.addRoundedRect(bar_->pillRect(), 24, 24);
        p.fillPath(pill, t.colors.primary);
    }

private:
    QiroBottomNavigation *bar_;
};

} // namespace

// One hub tab: icon and label, the pending dot, the lock badge.
class BottomNavTabButton : public QWidget {
public:
    static constexpr int kSwitchMs = 180;

    BottomNavTabButton(QiroBottomNavigation *bar, int index)
        : QWidget(nullptr),
          bar_(bar),
          index_(index),
          iconSwitch_(new QVariantAnimation(this)),
          labelStyle_(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("qiro_bottom_nav_tab_%1").arg(index));
        iconSwitch_->setObjectName(QStringLiteral("qiro_bottom_nav_icon_switch"));
        labelStyle_->setObjectName(QStringLiteral("qiro_bottom_nav_label_style"));
        for (QVariantAnimation *a : {iconSwitch_, labelStyle_}) {
            a->setStartValue(0.0);
            a->setEndValue(1.0);
            connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            connect(a, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
        }
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocus::watch();
        setAccessibleName(QiroBottomNavigation::tabs()[index].label);
        setMinimumHeight(72);
    }
    // What the tab shows at rest for the bar's state now.
    struct Look {
        bool selected = false; // the icon group's key (with the label)
        bool filled = false;   // rounded glyph style
        QColor color;
        int weight = 400;
    };
    Look look() const {
        const ThemeData &t = AppTheme::of(this);
        const bool locked = bar_->isTabLocked(index_);
        const bool selected = bar_->selectedIndex() == index_;
        QColor c = t.colors.onSurfaceVariant;
        if (locked)
            c = withOpacity(t.colors.onSurfaceVariant, 0.45);
        else if (selected)
            c = Qt::white;
        else if (bar_->openMenuTab() == index_)
            c = t.colors.primary;
        return {selected, selected && !locked, c, selected && !locked ? 700 : 400};
    }
    static qreal progress(const QVariantAnimation *a) {
        return a->state() == QAbstractAnimation::Stopped ? 1.0 : a->currentValue().toReal();
    }
    // The incoming icon's scale: 0 .. 1 while the icon group swaps.
    qreal iconScale() const { return progress(iconSwitch_); }
    QColor labelColor() const { return lerpColor(labelFromColor_, look().color, progress(labelStyle_)); }
    int labelWeight() const { return lerpFontWeight(labelFromWeight_, look().weight, progress(labelStyle_)); }

    void sync() {
        const Look now = look();
        if (!known_) {
            known_ = true;
            last_ = now;
            labelFromColor_ = now.color;
            labelFromWeight_ = now.weight;
        } else {
            if (now.selected != last_.selected) {
                // The old group scales out while the new one scales in.
                outgoing_ = last_;
                iconSwitch_->stop();
                iconSwitch_->setDuration(bar_->motionMs(kSwitchMs));
                iconSwitch_->start();
            }
            if (now.color != last_.color || now.weight != last_.weight) {
                labelFromColor_ = lerpColor(labelFromColor_, last_.color, progress(labelStyle_));
                labelFromWeight_ = lerpFontWeight(labelFromWeight_, last_.weight, progress(labelStyle_));
                labelStyle_->stop();
                labelStyle_->setDuration(bar_->motionMs(kSwitchMs));
                labelStyle_->start();
            }
            last_ = now;
        }
        const bool dot = index_ == 0 && bar_->showsPendingDot();
        const bool selected = now.selected;
        if (dot && (!dot_ || dotSelected_ != selected)) {
            delete dot_;
            const ThemeData &t = AppTheme::of(bar_);
            dot_ = new AppBeaconDot(7, t.status.danger, true, selected ? t.colors.primary : t.colors.surface, this);
            dot_->setObjectName(QStringLiteral("qiro_bottom_nav_pending_dot"));
            dotSelected_ = selected;
            dot_->show();
        } else if (!dot && dot_) {
            delete dot_;
            dot_ = nullptr;
        }
        placeDot();
        update();
    }
    QWidget *dot() const { return dot_; }

protected:
    QRectF iconRect() const {
        const qreal column = 26 + 3 + 14;
        const qreal scale = std::min(1.0, height() / column);
        const qreal top = (height() - column * scale) / 2;
        return QRectF(width() / 2.0 - 13 * scale, top, 26 * scale, 26 * scale);
    }
    void placeDot() {
        if (!dot_) return;
        const QRectF ir = iconRect();
        dot_->move(int(ir.right() - 6), int(ir.top() - 3));
    }
    void resizeEvent(QResizeEvent *) override { placeDot(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool locked = bar_->isTabLocked(index_);
        const Look now = look();
        const bool selected = now.selected;
        const QColor c = now.color;
        const BottomNavTab &tab = QiroBottomNavigation::tabs()[index_];
        const QRectF ir = iconRect();
        const auto scaled = [&ir](qreal k) {
            const QSizeF size = ir.size() * k;
            return QRectF(ir.center() - QPointF(size.width() / 2, size.height() / 2), size);
        };
        const qreal in = iconScale();
        if (in < 1.0) paintNavGlyph(p, tab.icon, scaled(1.0 - in), outgoing_.color, outgoing_.filled);
        if (in > 0.0) paintNavGlyph(p, tab.icon, scaled(in), c, now.filled);
        if (locked) {
            const QRectF badge(ir.right() - 8, ir.bottom() - 8, 13, 13);
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.surface);
            p.drawEllipse(badge);
            paintNavGlyph(p, NavGlyph::lock, badge.adjusted(1, 1, -1, -1), c);
        }
        p.setFont(AppTypography::font(12 * ir.height() / 26, labelWeight()));
        p.setPen(labelColor());
        p.drawText(QRectF(0, ir.bottom() + 3, width(), 16), Qt::AlignHCenter | Qt::AlignTop, tab.label);
        if (hasFocus() && keyboardFocus_) {
            p.setPen(QPen(selected ? t.colors.onPrimary : t.colors.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(10, 8, -10, -8), 18, 18);
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) bar_->pressDown(index_);
    }
    // The ring marks a tab reached from the keyboard, not one that took the
    // focus because the side bar gave way to this bar.
    void focusInEvent(QFocusEvent *e) override {
        keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
        QWidget::focusInEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        if (rect().contains(e->position().toPoint()))
            bar_->pressUp(index_);
        else
            bar_->pressCancel();
    }
    void keyPressEvent(QKeyEvent *e) override {
        switch (e->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: bar_->handleItemTap(index_); return;
        case Qt::Key_Menu: bar_->longPress(index_); return;
        case Qt::Key_F10:
            if (e->modifiers() & Qt::ShiftModifier) return bar_->longPress(index_);
            break;
        case Qt::Key_Escape:
            if (bar_->openMenuTab()) return bar_->dismissOverlay();
            break;
        default: break;
        }
        QWidget::keyPressEvent(e);
    }

private:
    QiroBottomNavigation *bar_;
    int index_;
    QVariantAnimation *iconSwitch_;
    QVariantAnimation *labelStyle_;
    bool known_ = false;
    bool keyboardFocus_ = false;
    Look last_, outgoing_;
    QColor labelFromColor_;
    int labelFromWeight_ = 400;
    QPointer<AppBeaconDot> dot_;
    bool dotSelected_ = false;
};

// ---- Tables -----------------------------------------------------------------------

const QList<BottomNavTab> &QiroBottomNavigation::tabs() {
    static const QList<BottomNavTab> t = {
        {QStringLiteral("عملیات"),
         NavGlyph::receiptLong,
         QStringLiteral("bottom_nav_operations"),
         {QStringLiteral("orders"), QStringLiteral("branches")}},
        {QStringLiteral("منو"), NavGlyph::restaurantMenu, QStringLiteral("bottom_nav_menu"), {QStringLiteral("menus")}},
        {QStringLiteral("داشبورد"), NavGlyph::dashboard, QStringLiteral("bottom_nav_dashboard"), {}},
        {QStringLiteral("مکان‌ها"),
         NavGlyph::storefront,
         QStringLiteral("bottom_nav_locations"),
         {QStringLiteral("venues"), QStringLiteral("branches"), QStringLiteral("tables"), QStringLiteral("qr_codes"),
          QStringLiteral("displays")}},
    };
    return t;
}

const QList<BottomNavShortcutItem> &QiroBottomNavigation::shortcutsFor(int tab) {
    const auto s = [](const char *label, NavGlyph icon, const char *route, const char *module) {
        BottomNavShortcutItem i{QString::fromUtf8(label), icon, QString::fromLatin1(route), std::nullopt, false};
        if (module) i.permissionModule = QString::fromLatin1(module);
        return i;
    };
    static const QList<QList<BottomNavShortcutItem>> table = {
        {s("سفارش‌ها", NavGlyph::receiptLong, "/orders/list", "orders"),
         s("انبار و موجودی", NavGlyph::warehouse, "/inventory", "branches"),
         s("تحلیل موجودی انبار", NavGlyph::analytics, "/inventory/analytics", "branches"),
         s("درآمد و سفارش‌ها", NavGlyph::monetization, "/orders/analytics", "branches"),
         s("تراکنش‌های انبار", NavGlyph::history, "/inventory/transactions", "branches"),
         s("سرویس چاپ", NavGlyph::print, "/printers", nullptr)},
        {s("غذاها", NavGlyph::fastfood, "/foods", "menus"),
         s("دسته‌بندی‌ها", NavGlyph::category, "/categories", "menus"),
         s("منوها", NavGlyph::menuBook, "/menus", "menus"),
         s("پکیج‌ها", NavGlyph::inventory, "/bundles", "menus"),
         s("برچسب‌های غذایی", NavGlyph::label, "/dietary-tags", "menus"),
         s("گزینه‌های انتخابی", NavGlyph::layers, "/modifier-groups", "menus"),
         s("پروموشن‌ها", NavGlyph::localOffer, "/promotions", "menus")},
        {},
        {s("مجموعه‌ها", NavGlyph::restaurant, "/venues", "venues"),
         s("شعبه‌ها", NavGlyph::locationOn, "/branches", "branches"),
         s("میزها و بخش‌ها", NavGlyph::tableRestaurant, "/tables", "tables"),
         s("کدهای QR", NavGlyph::qrCode, "/qr-codes", "qr_codes"),
         s("نمایشگرها", NavGlyph::tv, "/displays", "displays")},
    };
    static const QList<BottomNavShortcutItem> none;
    return tab >= 0 && tab < table.size() ? table[tab] : none;
}

double QiroBottomNavigation::bottomContentPadding(const QWidget *context) {
    return QiroBottomNavigationMetrics::bottomContentPadding(AppBreakpoints::windowWidth(context),
                                                             bottomInset(context));
}

double QiroBottomNavigation::scrollableBottomPadding(const QWidget *context, bool hasFab) {
    return QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(context),
                                                                bottomInset(context), hasFab);
}

int QiroBottomNavigation::activeShortcut(const QList<BottomNavShortcutItem> &items, const QString &path) {
    if (path.isEmpty()) return -1;
    const auto matches = [&path](const QString &route) {
        return path == route || path.startsWith(route + QLatin1Char('/'));
    };
    int best = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (!matches(items[i].route)) continue;
        if (best < 0 || items[i].route.size() > items[best].route.size()) best = i;
    }
    return best;
}

// ---- Bar --------------------------------------------------------------------------

QiroBottomNavigation::QiroBottomNavigation(Services services, int currentIndex, std::function<void(int)> onTap,
                                           QWidget *parent)
    : QWidget(parent),
      s_(std::move(services)),
      onTap_(std::move(onTap)),
      selected_(currentIndex),
      given_(currentIndex),
      pill_(new QVariantAnimation(this)),
      slide_(new QVariantAnimation(this)),
      menuAnim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("qiro_bottom_navigation"));
    setAttribute(Qt::WA_TranslucentBackground);
    capsule_ = new Capsule(this);
    auto *row = new QHBoxLayout(capsule_);
    row->setContentsMargins(kInner, kInner, kInner, kInner);
    row->setSpacing(0);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *tab = new BottomNavTabButton(this, i);
        tabs_ << tab;
        row->addWidget(new TutorialTarget(tabs()[i].tutorialKey, tab, s_.tutorials, s_.tutorialsEnabled, capsule_), 1);
    }

    pill_->setDuration(200);
    pill_->setEasingCurve(QEasingCurve::OutCubic);
    pill_->setStartValue(qreal(selected_));
    pill_->setEndValue(qreal(selected_));
    connect(pill_, &QVariantAnimation::valueChanged, capsule_, qOverload<>(&QWidget::update));
    slide_->setDuration(250);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    slide_->setStartValue(0.0);
    slide_->setEndValue(0.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { resizeEvent(nullptr); });
    menuAnim_->setDuration(250);
    menuAnim_->setStartValue(0.0);
    menuAnim_->setEndValue(1.0);
    connect(menuAnim_, &QVariantAnimation::valueChanged, this, [this] {
        if (menu_) menu_->update();
    });
    connect(menuAnim_, &QVariantAnimation::finished, this, [this] {
        if (menuAnim_->direction() != QAbstractAnimation::Backward || pendingGeneration_ != generation_) return;
        pendingGeneration_ = -1;
        removeOverlay();
        if (auto then = std::exchange(pendingDismissed_, {})) then();
    });

    pressTimer_.setSingleShot(true);
    pressTimer_.setInterval(kLongPressMs);
    connect(&pressTimer_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        showShortcutOverlay(pressedTab_);
    });

    connect(&s_.navigation, &NavigationContext::changed, this, [this] { refresh(); });
    if (s_.reorderDrag) connect(s_.reorderDrag, &StateBase::changed, this, [this] { refresh(); });
    refresh();
}

QiroBottomNavigation::~QiroBottomNavigation() {
    pressTimer_.stop();
    if (menu_) delete menu_.data();
    if (fade_) fade_->deleteLater();
}

QSize QiroBottomNavigation::sizeHint() const {
    return {360, int(kTopGap + kCapsuleHeight + kBottomGap + bottomInset(this))};
}

int QiroBottomNavigation::motionMs(int ms) const {
    if (s_.snapAnimations && s_.snapAnimations(this)) return 0;
    return appMotionDuration(this, ms);
}

qreal QiroBottomNavigation::tabIconScale(int index) const {
    auto *tab = static_cast<BottomNavTabButton *>(tabWidget(index));
    return tab ? tab->iconScale() : 0.0;
}

QColor QiroBottomNavigation::tabLabelColor(int index) const {
    auto *tab = static_cast<BottomNavTabButton *>(tabWidget(index));
    return tab ? tab->labelColor() : QColor();
}

int QiroBottomNavigation::tabLabelWeight(int index) const {
    auto *tab = static_cast<BottomNavTabButton *>(tabWidget(index));
    return tab ? tab->labelWeight() : 0;
}

QWidget *QiroBottomNavigation::tabWidget(int index) const {
    return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr;
}

QiroBottomNavShortcutMenu *QiroBottomNavigation::shortcutMenu() const { return menu_; }

bool QiroBottomNavigation::isTabLocked(int index) const {
    const QStringList &mods = tabs()[index].lockModules;
    if (mods.isEmpty()) return false;
    for (const QString &m : mods)
        if (s_.navigation.canView(m)) return false;
    return true;
}

bool QiroBottomNavigation::showsPendingDot() const { return !isTabLocked(0) && s_.navigation.pendingOrdersCount() > 0; }

void QiroBottomNavigation::setCurrentIndex(int index) {
    if (index == given_) return; // the bar keeps what it highlighted on its own tap
    given_ = index;
    selected_ = index;
    refresh();
}

QRectF QiroBottomNavigation::pillRect() const {
    const QRectF inner = QRectF(capsule_->rect()).adjusted(kInner, kInner, -kInner, -kInner);
    const qreal quarter = inner.width() / 4;
    const qreal i = pill_->currentValue().toReal();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal align = rtl ? 1 - 2 * i / 3 : -1 + 2 * i / 3; // -1 left edge, 1 right edge
    const qreal x = inner.left() + (align + 1) / 2 * (inner.width() - quarter);
    return QRectF(x, inner.top(), quarter, inner.height()).adjusted(8, 6, -8, -6);
}

void QiroBottomNavigation::refresh() {
    const bool drag = s_.reorderDrag && s_.reorderDrag->value();
    if (drag != hiddenByDrag_) {
        hiddenByDrag_ = drag;
        setAttribute(Qt::WA_TransparentForMouseEvents, drag);
        slide_->stop();
        slide_->setStartValue(slide_->currentValue().isValid() ? slide_->currentValue() : QVariant(0.0));
        slide_->setEndValue(drag ? 1.3 : 0.0);
        slide_->start();
    }
    const qreal target = selected_;
    if (pill_->endValue().toReal() != target) {
        pill_->stop();
        pill_->setStartValue(pill_->currentValue());
        pill_->setEndValue(target);
        pill_->setDuration(motionMs(200));
        pill_->start();
    }
    for (QWidget *t : std::as_const(tabs_))
        static_cast<BottomNavTabButton *>(t)->sync();
    capsule_->update();
}

void QiroBottomNavigation::resizeEvent(QResizeEvent *) {
    const qreal inset = bottomInset(this);
    const qreal offset = slide_->currentValue().toReal() * height();
    capsule_->setGeometry(kSideMargin, int(height() - inset - kBottomGap - kCapsuleHeight + offset),
                          width() - 2 * kSideMargin, kCapsuleHeight);
    placeFade();
}

bool QiroBottomNavigation::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::ParentChange: placeFade(); break;
    case QEvent::Hide:
        if (fade_) fade_->hide();
        break;
    default: break;
    }
    return QWidget::event(e);
}

void QiroBottomNavigation::placeFade() {
    QWidget *host = parentWidget();
    if (!host) return;
    if (!fade_ || fade_->parentWidget() != host) {
        if (fade_) fade_->deleteLater();
        fade_ = new BottomNavFade(host);
    }
    const int top = y() + kTopGap - kFadeBand;
    fade_->setGeometry(0, top, host->width(), host->height() - top);
    fade_->setVisible(isVisible());
    fade_->stackUnder(this);
}

void QiroBottomNavigation::paintEvent(QPaintEvent *) {}

// ---- Presses ----------------------------------------------------------------------

void QiroBottomNavigation::pressDown(int index) {
    longPressed_ = false;
    pressTimer_.stop();
    pressedTab_ = index;
    if (!shortcutsFor(index).isEmpty()) pressTimer_.start();
}

void QiroBottomNavigation::pressUp(int index) {
    pressTimer_.stop();
    if (!longPressed_) handleItemTap(index);
}

void QiroBottomNavigation::pressCancel() { pressTimer_.stop(); }

void QiroBottomNavigation::longPress(int index) {
    longPressed_ = true;
    pressTimer_.stop();
    showShortcutOverlay(index);
}

void QiroBottomNavigation::handleItemTap(int index) {
    if (isTabLocked(index)) {
        s_.navigation.showAccessWarning(this, NavigationContext::accessWarningText(tabs()[index].label));
        return;
    }
    HapticFeedback::current().selectionClick();
    if (index != selected_) {
        selected_ = index;
        refresh();
    }
    if (!menu_) {
        if (onTap_) onTap_(index);
        return;
    }
    QPointer<QiroBottomNavigation> self(this);
    dismissOverlay([self, index] {
        if (self && self->onTap_) self->onTap_(index);
    });
}

// ---- Shortcut menu operations -----------------------------------------------------

void QiroBottomNavigation::showShortcutOverlay(int index) {
    const QList<BottomNavShortcutItem> &base = shortcutsFor(index);
    if (base.isEmpty()) return;
    HapticFeedback::current().mediumImpact();
    QList<BottomNavShortcutItem> items;
    for (const auto &item : base)
        items << item.copyWith(item.permissionModule && !s_.navigation.canView(*item.permissionModule));

    QWidget *win = window();
    const qreal W = win->width(), H = win->height(), inset = bottomInset(this);
    QRectF bar(16, H - inset - 88, W - 32, 80);
    QRectF anchor(bar.left() + index * bar.width() / 4, bar.top(), bar.width() / 4, bar.height());
    if (capsule_->isVisible() && capsule_->width() > 0)
        bar = QRectF(capsule_->mapTo(win, QPoint(0, 0)), capsule_->size());
    if (QWidget *tab = tabWidget(index); tab && tab->isVisible() && tab->width() > 0)
        anchor = QRectF(tab->mapTo(win, QPoint(0, 0)), tab->size());

    ++generation_;
    menuTab_ = index;
    refresh();
    const QString path = s_.navigation.currentPath();
    if (!menu_) {
        QPointer<QiroBottomNavigation> self(this);
        menu_ = new QiroBottomNavShortcutMenu(
            win, menuAnim_,
            [self](const BottomNavShortcutItem &item) {
                if (!self) return;
                self->dismissOverlay([self, item] {
                    if (!self) return;
                    if (item.isLocked)
                        self->s_.navigation.showAccessWarning(self, NavigationContext::accessWarningText(item.label));
                    else
                        self->s_.navigation.go(item.route);
                });
            },
            [self] {
                if (self) self->dismissOverlay();
            });
        menu_->setContent(bar, anchor, items, path);
        menu_->show();
        menu_->raise();
        menu_->setFocus();
        menuAnim_->stop();
        menuAnim_->setDirection(QAbstractAnimation::Forward);
        menuAnim_->setCurrentTime(0);
        menuAnim_->start();
        return;
    }
    menu_->setContent(bar, anchor, items, path);
    pendingGeneration_ = -1; // a close in progress is dropped
    pendingDismissed_ = {};
    const bool forward = menuAnim_->direction() == QAbstractAnimation::Forward;
    const bool done =
        forward && menuAnim_->state() != QAbstractAnimation::Running && menuAnim_->currentValue().toReal() >= 1.0;
    if ((forward && menuAnim_->state() == QAbstractAnimation::Running) || done) return;
    const int at = menuAnim_->currentTime();
    menuAnim_->stop();
    menuAnim_->setDirection(QAbstractAnimation::Forward);
    menuAnim_->start();
    menuAnim_->setCurrentTime(at);
}

void QiroBottomNavigation::dismissOverlay(std::function<void()> onDismissed) {
    if (!menu_) {
        if (onDismissed) onDismissed();
        return;
    }
    ++generation_;
    pendingGeneration_ = generation_;
    pendingDismissed_ = std::move(onDismissed);
    const int at = menuAnim_->state() == QAbstractAnimation::Running || menuAnim_->currentValue().toReal() > 0
                       ? menuAnim_->currentTime()
                       : 0;
    menuAnim_->stop();
    menuAnim_->setDirection(QAbstractAnimation::Backward);
    menuAnim_->start();
    menuAnim_->setCurrentTime(at);
}

void QiroBottomNavigation::removeOverlay() {
    if (menu_) {
        menu_->hide();
        menu_->deleteLater();
        menu_ = nullptr;
    }
    if (menuTab_) {
        menuTab_.reset();
        refresh();
    }
}

// ---- Menu view --------------------------------------------------------------------

namespace {
constexpr qreal kRow = 44, kRowGap = 4, kPad = 4, kCaretW = 16, kCaretH = 9;
}

QiroBottomNavShortcutMenu::QiroBottomNavShortcutMenu(QWidget *window, QVariantAnimation *animation,
                                                     std::function<void(const BottomNavShortcutItem &)> onSelected,
                                                     std::function<void()> onDismiss)
    : QWidget(window),
      animation_(animation),
      move_(new QVariantAnimation(this)),
      swap_(new QVariantAnimation(this)),
      onSelected_(std::move(onSelected)),
      onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("qiro_bottom_nav_shortcut_menu"));
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    window->installEventFilter(this);
    swap_->setObjectName(QStringLiteral("qiro_bottom_nav_menu_swap"));
    swap_->setStartValue(0.0);
    swap_->setEndValue(1.0);
    connect(swap_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(swap_, &QVariantAnimation::finished, this, [this] {
        oldItems_.clear();
        update();
    });
    move_->setDuration(280);
    move_->setEasingCurve(QEasingCurve::OutCubic);
    connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        x_ = v.toReal();
        update();
    });
}

std::pair<qreal, qreal> QiroBottomNavShortcutMenu::panelGeometry(qreal x, qreal W) {
    qreal left = x - kPanelWidth / 2.0;
    left = W < 254 ? 12 : std::clamp(left, 12.0, W - 242);
    const qreal caret = std::clamp(x - left, 24.0, qreal(kPanelWidth - 24));
    return {left, caret};
}

void QiroBottomNavShortcutMenu::setContent(QRectF navBarRect, QRectF anchorRect, QList<BottomNavShortcutItem> items,
                                           QString currentPath) {
    const qreal x = anchorRect.center().x();
    if (x_ < 0) {
        x_ = x; // the first position without animation
    } else if (x != anchor_.center().x()) {
        move_->stop();
        move_->setStartValue(x_);
        move_->setEndValue(x);
        move_->start();
    }
    const auto routes = [](const QList<BottomNavShortcutItem> &list) {
        QStringList out;
        for (const auto &i : list)
            out << i.route;
        return out.join(QLatin1Char(','));
    };
    if (!items_.isEmpty() && routes(items_) != routes(items)) {
        // Another tab's rows: the old ones fade out, then the new ones in,
        // while the panel takes the new height.
        fromHeight_ = panelHeight();
        oldItems_ = items_;
        oldActive_ = active_;
        swap_->stop();
        if (QWidget *owner = parentWidget()) swap_->setDuration(appMotionDuration(owner, kSwapMs));
        swap_->start();
    }
    bar_ = navBarRect;
    anchor_ = anchorRect;
    items_ = std::move(items);
    active_ = QiroBottomNavigation::activeShortcut(items_, currentPath);
    if (active_ >= 0 && items_[active_].isLocked) active_ = -1;
    focused_ = -1;
    updateMask();
    update();
}

void QiroBottomNavShortcutMenu::updateMask() {
    QPainterPath hole;
    hole.addRoundedRect(bar_, 32, 32);
    setMask(QRegion(rect()).subtracted(QRegion(hole.toFillPolygon().toPolygon())));
}

qreal QiroBottomNavShortcutMenu::heightFor(qsizetype rows) {
    return kPad * 2 + rows * kRow + std::max<qsizetype>(0, rows - 1) * kRowGap;
}

qreal QiroBottomNavShortcutMenu::swapProgress() const {
    return swap_->state() == QAbstractAnimation::Stopped ? 1.0 : swap_->currentValue().toReal();
}

qreal QiroBottomNavShortcutMenu::panelHeight() const {
    const qreal to = heightFor(items_.size());
    const qreal v = swapProgress();
    if (v >= 1.0) return to;
    return fromHeight_ + (to - fromHeight_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
}

std::pair<qreal, qreal> QiroBottomNavShortcutMenu::rowOpacities() const {
    const qreal v = swapProgress();
    if (v >= 1.0) return {0.0, 1.0};
    if (v < 0.5) return {1.0 - QEasingCurve(QEasingCurve::InQuad).valueForProgress(v * 2), 0.0};
    return {0.0, QEasingCurve(QEasingCurve::OutQuad).valueForProgress((v - 0.5) * 2)};
}

QRectF QiroBottomNavShortcutMenu::panelRect() const {
    const qreal h = panelHeight();
    const auto [left, caret] = panelGeometry(x_, width());
    Q_UNUSED(caret);
    const qreal bottom = bar_.top() - 4 - kCaretH;
    return QRectF(left, bottom - h, kPanelWidth, h);
}

QList<QRectF> QiroBottomNavShortcutMenu::rowRects() const { return rowRectsFor(items_.size()); }

QList<QRectF> QiroBottomNavShortcutMenu::rowRectsFor(qsizetype count) const {
    QList<QRectF> out;
    const QRectF panel = panelRect();
    for (int i = 0; i < count; ++i)
        out << QRectF(panel.left() + kPad, panel.top() + kPad + i * (kRow + kRowGap), panel.width() - 2 * kPad, kRow);
    return out;
}

void QiroBottomNavShortcutMenu::choose(int row) {
    if (row < 0 || row >= items_.size()) return;
    if (onSelected_) onSelected_(items_[row]);
}

void QiroBottomNavShortcutMenu::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const qreal a = animation_->currentValue().toReal();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(t.colors.scrim, (int(255 * 0.45 * a)) / 255.0));

    const QRectF panel = panelRect();
    const auto [left, caretX] = panelGeometry(x_, width());
    const qreal ease = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(a);
    p.save();
    p.setOpacity(a);
    p.translate(0, (1 - ease) * 0.15 * (panel.height() + kCaretH));
    const QColor fill = t.isDark ? t.colors.surfaceContainerHigh : t.colors.surface;
    const QColor border = withOpacity(t.colors.outlineVariant, 0.6);
    for (int i = 6; i > 0; --i) {
        QPainterPath s;
        s.addRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), 20 + i, 20 + i);
        p.fillPath(s, withOpacity(t.colors.shadow, 0.0275));
    }
    QPainterPath box;
    box.addRoundedRect(panel, 20, 20);
    p.fillPath(box, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(box);
    // The caret: filled in the panel colour, only its slanted sides stroked.
    const qreal cx = left + caretX, top = panel.bottom() - 0.5;
    QPainterPath caret;
    caret.moveTo(cx - kCaretW / 2, top);
    caret.lineTo(cx, top + kCaretH);
    caret.lineTo(cx + kCaretW / 2, top);
    caret.closeSubpath();
    p.fillPath(caret, fill);
    QPainterPath sides;
    sides.moveTo(cx - kCaretW / 2, top + 0.5);
    sides.lineTo(cx, top + kCaretH);
    sides.lineTo(cx + kCaretW / 2, top + 0.5);
    p.drawPath(sides);

    // Rows stack from the panel's top; while the rows swap, the old list
    // fades out before the new one fades in.
    const auto [oldAlpha, newAlpha] = rowOpacities();
    p.setClipPath(box); // rows of a longer list stay inside the shrinking panel
    if (oldAlpha > 0) paintRows(p, oldItems_, oldActive_, a, oldAlpha);
    if (newAlpha > 0) paintRows(p, items_, active_, a, newAlpha);
    p.restore();
}

void QiroBottomNavShortcutMenu::paintRows(QPainter &p, const QList<BottomNavShortcutItem> &items, int activeRow,
                                          qreal a, qreal alpha) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const ThemeData &t = AppTheme::of(this);
    const QList<QRectF> rows = rowRectsFor(items.size());
    for (int i = 0; i < rows.size(); ++i) {
        const BottomNavShortcutItem &item = items[i];
        const qreal local = std::clamp((a - 0.05 * i) / std::max(0.01, 1.0 - 0.05 * i), 0.0, 1.0);
        p.save();
        p.setOpacity(alpha * a * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(local));
        p.translate(0, (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(local)) * 0.3 * kRow);
        const QRectF r = rows[i];
        const bool active = i == activeRow;
        QColor iconC = t.colors.onSurfaceVariant, textC = t.colors.onSurface;
        if (item.isLocked) {
            iconC = textC = withOpacity(t.colors.onSurfaceVariant, 0.5);
        } else if (active) {
            const QColor pc = t.colors.primaryContainer.isValid() ? t.colors.primaryContainer : t.colors.primary;
            QPainterPath bg;
            bg.addRoundedRect(r, 12, 12);
            p.fillPath(bg, withOpacity(pc, t.isDark ? 0.5 : 0.7));
            iconC = textC = t.colors.primary;
        }
        if (&items == &items_ && i == focused_ && hasFocus()) {
            p.setPen(QPen(t.colors.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 12, 12);
        }
        const QRectF icon(rtl ? r.right() - 12 - 20 : r.left() + 12, r.center().y() - 10, 20, 20);
        paintNavGlyph(p, item.icon, icon, iconC);
        const qreal trail = 12 + 14 + 8;
        const QRectF text = rtl ? QRectF(r.left() + trail, r.top(), icon.left() - 8 - r.left() - trail, r.height())
                                : QRectF(icon.right() + 8, r.top(), r.right() - trail - icon.right() - 8, r.height());
        p.setFont(AppTypography::font(14, active && !item.isLocked ? 700 : 500));
        p.setPen(textC);
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(p.font()).elidedText(item.label, Qt::ElideRight, int(text.width())));
        const qreal endX = rtl ? r.left() + 12 : r.right() - 12;
        if (item.isLocked) {
            paintNavGlyph(p, NavGlyph::lock, QRectF(rtl ? endX : endX - 14, r.center().y() - 7, 14, 14), iconC);
        } else if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.primary);
            p.drawEllipse(QPointF(rtl ? endX + 3 : endX - 3, r.center().y()), 3, 3);
        }
        p.restore();
    }
}

void QiroBottomNavShortcutMenu::mousePressEvent(QMouseEvent *e) { e->accept(); }

void QiroBottomNavShortcutMenu::mouseReleaseEvent(QMouseEvent *e) {
    const QList<QRectF> rows = rowRects();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].contains(e->position())) return choose(i);
    if (panelRect().contains(e->position())) return;
    if (onDismiss_) onDismiss_();
}

void QiroBottomNavShortcutMenu::keyPressEvent(QKeyEvent *e) {
    const int n = int(items_.size());
    switch (e->key()) {
    case Qt::Key_Escape:
        if (onDismiss_) onDismiss_();
        return;
    case Qt::Key_Up:
    case Qt::Key_Backtab: focused_ = focused_ <= 0 ? n - 1 : focused_ - 1; break;
    case Qt::Key_Down:
    case Qt::Key_Tab: focused_ = (focused_ + 1) % std::max(1, n); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return choose(focused_);
    default: QWidget::keyPressEvent(e); return;
    }
    update();
}

bool QiroBottomNavShortcutMenu::eventFilter(QObject *o, QEvent *e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        updateMask();
    }
    return QWidget::eventFilter(o, e);
}

} // namespace qiro::app
