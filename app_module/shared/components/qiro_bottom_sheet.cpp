#include "shared/components/qiro_bottom_sheet.h"

#include <algorithm>
#include <optional>

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/async/spawn.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

constexpr int kHandleTop = 8, kHandleH = 5, kHandleBottom = 4;

} // namespace

// The line under the header: fades in while the body is scrolled and out
// otherwise (200 ms, ease-in-out).
class SheetHeaderDivider : public QWidget {
public:
    explicit SheetHeaderDivider(QWidget *p) : QWidget(p), anim_(new QVariantAnimation(this)) {
        setFixedHeight(1);
        anim_->setDuration(200);
        anim_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            opacity_ = v.toDouble();
            update();
        });
    }
    qreal opacity() const { return opacity_; }
    qreal targetOpacity() const { return target_; }
    QVariantAnimation *animation() const { return anim_; }
    void setShown(bool shown) {
        const qreal to = shown ? 1.0 : 0.0;
        if (to == target_) return;
        target_ = to;
        anim_->stop();
        anim_->setStartValue(opacity_);
        anim_->setEndValue(to);
        anim_->start();
    }
    void paintEvent(QPaintEvent *) override {
        if (opacity_ <= 0) return;
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setOpacity(opacity_);
        p.fillRect(rect(), withOpacity(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 0.6));
    }

private:
    QVariantAnimation *anim_;
    qreal opacity_ = 0, target_ = 0;
};

namespace {

int heightOf(QWidget *w, int width);

// The padded, decorated footer: surface, and a top edge with a soft shadow
// while there is content below.
class FooterBox : public QWidget {
public:
    FooterBox(QWidget *footer, std::function<bool()> below, QWidget *parent)
        : QWidget(parent), footer_(footer), below_(std::move(below)) {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(kSide, kEnds, kSide, kEnds);
        footer->setParent(this);
        footer->show();
        l->addWidget(footer);
        if (auto *row = qobject_cast<QBoxLayout *>(footer->layout()))
            if (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft)
                row_ = {row, row->direction()};
    }
    // Lays the footer out for a box `width` wide. On tablet and desktop widths
    // the footer keeps to 320 at the end side, but never narrower than its
    // buttons need; a row of buttons that does not fit even the whole width
    // stands as a column, so no label is ever cut.
    void fit(int width) {
        const int room = std::max(0, width - 2 * kSide);
        const int needed = rowWidth();
        if (row_.layout) {
            const auto dir = needed > room ? QBoxLayout::TopToBottom : row_.direction;
            if (row_.layout->direction() != dir) {
                row_.layout->setDirection(dir);
                // The sizes measured for the other arrangement go at once.
                row_.layout->activate();
                layout()->invalidate();
            }
        }
        auto *l = static_cast<QHBoxLayout *>(layout());
        if (AppBreakpoints::isTabletOrDesktop(this)) {
            // Placed by its alignment the footer would take only its size hint,
            // which shares among equal buttons cut the longer label of.
            const int target = std::clamp(needed, kDesktopFooterWidth, std::max(kDesktopFooterWidth, room));
            footer_->setMaximumWidth(target);
            footer_->setMinimumWidth(std::min(target, room));
            l->setAlignment(footer_, Qt::AlignTrailing);
        } else {
            footer_->setMinimumWidth(0);
            footer_->setMaximumWidth(QWIDGETSIZE_MAX);
            l->setAlignment(footer_, Qt::Alignment());
        }
    }
    void resizeEvent(QResizeEvent *) override { fit(width()); }
    // The height at `width`, with the buttons as fit() arranges them there.
    int heightFor(int width) const {
        if (!row_.layout) return heightOf(const_cast<FooterBox *>(this), width);
        const bool column = rowWidth() > std::max(0, width - 2 * kSide);
        const QMargins m = row_.layout->contentsMargins();
        int h = 0;
        int shown = 0;
        for (int i = 0; i < row_.layout->count(); ++i) {
            QLayoutItem *item = row_.layout->itemAt(i);
            if (item->isEmpty()) continue;
            const int ih = item->sizeHint().height();
            h = column ? h + ih : std::max(h, ih);
            ++shown;
        }
        if (column) h += std::max(0, shown - 1) * std::max(0, row_.layout->spacing());
        return h + m.top() + m.bottom() + 2 * kEnds;
    }
    // Called when the footer's own layout changed its size (a footer that
    // stacks its buttons itself when narrow), so the slot takes the new height.
    std::function<void()> onLayoutChanged;
    bool event(QEvent *e) override {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::LayoutRequest && onLayoutChanged) onLayoutChanged();
        return handled;
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        // The sheet's own surface shows through, so its rounded corners stay.
        if (below_()) {
            QLinearGradient g(0, 0, 0, 6);
            g.setColorAt(0, withOpacity(Qt::black, 0.05));
            g.setColorAt(1, Qt::transparent);
            p.fillRect(QRect(0, 1, width(), 6), g);
            p.fillRect(QRect(0, 0, width(), 1), withOpacity(t.dividerColor, 0.5));
        }
    }

private:
    static constexpr int kSide = 16, kEnds = 12, kDesktopFooterWidth = 320;
    // The width the footer's row of buttons asks for side by side.
    int rowWidth() const {
        if (row_.layout) return rowNeed(row_.layout);
        // A row of buttons inside the footer's column (above a note, say).
        int w = footer_->sizeHint().width();
        if (auto *column = footer_->layout()) {
            const QMargins m = column->contentsMargins();
            for (int i = 0; i < column->count(); ++i) {
                auto *row = qobject_cast<QBoxLayout *>(column->itemAt(i)->layout());
                if (row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft))
                    w = std::max(w, rowNeed(row) + m.left() + m.right());
            }
        }
        return w;
    }
    static int rowNeed(QBoxLayout *row) {
        const QMargins m = row->contentsMargins();
        int w = m.left() + m.right();
        int shown = 0;
        int widest = 0;
        bool equalShares = true;
        std::optional<int> share;
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            if (item->isEmpty()) continue;
            w += item->sizeHint().width();
            widest = std::max(widest, item->sizeHint().width());
            const int stretch = row->stretch(i);
            if (stretch <= 0 || (share && *share != stretch)) equalShares = false;
            share = stretch;
            ++shown;
        }
        // Buttons that share the row equally each need the widest one's room.
        if (equalShares && shown > 1) w = m.left() + m.right() + shown * widest;
        return w + std::max(0, shown - 1) * std::max(0, row->spacing());
    }
    struct Row {
        QBoxLayout *layout = nullptr;
        QBoxLayout::Direction direction = QBoxLayout::LeftToRight;
    };
    QWidget *footer_;
    std::function<bool()> below_;
    Row row_;
};

QWidget *column(const QList<QWidget *> &children, QWidget *parent) {
    auto *host = new QWidget(parent);
    auto *l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (QWidget *c : children) {
        c->setParent(host);
        c->show();
        l->addWidget(c);
    }
    return host;
}

int heightOf(QWidget *w, int width) {
    if (!w) return 0;
    if (w->hasHeightForWidth()) return w->heightForWidth(width);
    if (w->layout() && w->layout()->hasHeightForWidth()) return w->layout()->totalHeightForWidth(width);
    return w->sizeHint().height();
}

} // namespace

// The footer's slot. Its height animates (220 ms, ease-in-out cubic) with the
// footer anchored at its top, so hiding a page's footer collapses the slot.
class SheetFooterArea : public QWidget {
public:
    SheetFooterArea(QWidget *footer, std::function<bool()> below, bool shown, QWidget *parent)
        : QWidget(parent),
          box_(new FooterBox(footer, std::move(below), this)),
          anim_(new QVariantAnimation(this)),
          shown_(shown) {
        box_->setVisible(shown);
        box_->onLayoutChanged = [this] {
            if (anim_->state() == QAbstractAnimation::Running || !shown_ || width() <= 0) return;
            const int h = natural(width());
            if (h == height_) return;
            box_->setGeometry(0, 0, width(), h);
            applyHeight(h);
        };
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        anim_->setDuration(220);
        anim_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyHeight(v.toInt()); });
        box_->fit(width() > 0 ? width() : 480);
        applyHeight(shown ? natural(width() > 0 ? width() : 480) : 0);
    }
    // The footer's height at width `w`, its buttons arranged for that width.
    int natural(int w) const { return box_->heightFor(w); }
    int current(int w) const {
        return anim_->state() == QAbstractAnimation::Running ? height_ : (shown_ ? natural(w) : 0);
    }
    QVariantAnimation *animation() const { return anim_; }
    bool shown() const { return shown_; }
    void setShown(bool shown) {
        if (shown == shown_) return;
        shown_ = shown;
        const int from = height_;
        box_->setVisible(shown);
        anim_->stop();
        anim_->setStartValue(from);
        anim_->setEndValue(shown ? natural(width()) : 0);
        anim_->start();
    }
    QSize sizeHint() const override { return {box_->sizeHint().width(), height_}; }
    QSize minimumSizeHint() const override { return {0, height_}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        box_->fit(width());
        box_->setGeometry(0, 0, width(), natural(width()));
        if (anim_->state() != QAbstractAnimation::Running) applyHeight(shown_ ? natural(width()) : 0);
    }

private:
    void applyHeight(int h) {
        if (h == height_) return;
        height_ = h;
        setFixedHeight(h);
    }
    FooterBox *box_;
    QVariantAnimation *anim_;
    bool shown_;
    int height_ = -1;
};

namespace {

// Tells the sheet when the body inside its scroll area asks for a new layout.
class SheetBodyGrowthWatch : public QObject {
public:
    SheetBodyGrowthWatch(QObject *parent, std::function<void()> onLayout)
        : QObject(parent), onLayout_(std::move(onLayout)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest && onLayout_) onLayout_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onLayout_;
};

} // namespace

// ---- SheetScreenContent -----------------------------------------------------

SheetScreenContent::SheetScreenContent(const QiroBottomSheetScreen &s, bool showBack, bool fullScreen,
                                       bool sheetShowFooter, QiroBottomSheet *sheet)
    : QWidget(sheet), screen_(s) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const bool desktop = AppBreakpoints::isDesktop(sheet);
    if (!s.hideHeader) {
        header_ = new QWidget(this);
        auto *row = new QHBoxLayout(header_);
        row->setContentsMargins(AppSpacing::lg, desktop ? AppSpacing::xxl : AppSpacing::sm, AppSpacing::lg,
                                AppSpacing::sm);
        row->setSpacing(0);
        if (s.leading) {
            s.leading->setParent(header_);
            s.leading->show();
            row->addWidget(s.leading);
            row->addSpacing(8);
        } else if (showBack) {
            auto *b = new AppIconButton(AppIcon::arrowBack, 22, 36, roles::onSurface, header_);
            b->setObjectName(QStringLiteral("qiro_bottom_sheet_back"));
            b->setAccessibleName(QStringLiteral("بازگشت"));
            connect(b, &QAbstractButton::clicked, sheet, [sheet] { sheet->popScreen(); });
            back_ = b;
            row->addWidget(b);
            row->addSpacing(8);
        }
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::xxs);
        auto *title = new ThemedLabel(s.title, AppTypography::font(16, 700), roles::onSurface, header_);
        title->setElide(true);
        title->setObjectName(QStringLiteral("qiro_bottom_sheet_title"));
        col->addWidget(title);
        if (!s.subtitle.isEmpty()) {
            auto *sub = new ThemedLabel(s.subtitle, AppTypography::font(11), roles::onSurfaceVariant, header_);
            sub->setWordWrap(true); // a long subtitle wraps rather than losing its end
            sub->setObjectName(QStringLiteral("qiro_bottom_sheet_subtitle"));
            col->addWidget(sub);
        }
        row->addLayout(col, 1);
        if (s.trailing) {
            row->addSpacing(8);
            s.trailing->setParent(header_);
            s.trailing->show();
            row->addWidget(s.trailing);
        } else if (!s.actions.isEmpty()) {
            row->addSpacing(8);
            for (QWidget *a : s.actions) {
                a->setParent(header_);
                a->show();
                row->addWidget(a);
            }
        }
        row->addSpacing(8);
        auto *close = new AppIconButton(AppIcon::close, 22, 36, roles::onSurfaceVariant, header_);
        close->setObjectName(QStringLiteral("qiro_bottom_sheet_close"));
        close->setAccessibleName(QStringLiteral("بستن"));
        connect(close, &QAbstractButton::clicked, sheet, [sheet] { sheet->requestClose(); });
        close_ = close;
        row->addWidget(close);
        l->addWidget(header_);
        if (s.headerBottom) {
            s.headerBottom->setParent(this);
            s.headerBottom->show();
            l->addWidget(s.headerBottom);
        }
        divider_ = new SheetHeaderDivider(this);
        l->addWidget(divider_);
    }
    QMargins pad = s.contentPadding;
    if (s.hideHeader && desktop && pad == kSheetDefaultPadding) pad.setTop(24);
    QWidget *inner = s.body ? s.body : column(s.children, this);
    if (s.disableScroll || qobject_cast<QAbstractScrollArea *>(inner)) {
        bodyHost_ = new QWidget(this);
        auto *bl = new QVBoxLayout(bodyHost_);
        bl->setContentsMargins(pad);
        inner->setParent(bodyHost_);
        inner->show();
        bl->addWidget(inner);
        l->addWidget(bodyHost_, fullScreen ? 1 : 0);
        // A page without a scroll view of its own listens to the scroll view
        // inside it (a body that is one, or any one below).
        QAbstractScrollArea *area = qobject_cast<QAbstractScrollArea *>(inner);
        if (!area) area = inner->findChild<QAbstractScrollArea *>();
        if (area) {
            watched_ = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFlags(); });
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFlags(); });
        }
    } else {
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A short body is not held at the scroll area's own minimum, which
        // would push the footer out of the frame.
        scroll_->setMinimumHeight(1);
        scroll_->viewport()->setAutoFillBackground(false);
        bodyHost_ = new QWidget;
        bodyHost_->setAutoFillBackground(false);
        auto *bl = new QVBoxLayout(bodyHost_);
        bl->setContentsMargins(pad);
        inner->setParent(bodyHost_);
        inner->show();
        bl->addWidget(inner);
        bl->addStretch(0);
        scroll_->setWidget(bodyHost_);
        bodyHost_->setAutoFillBackground(false); // setWidget turns it on
        // The page's controller, else the sheet's (screenAt), else one of its own.
        if (s.scrollController)
            s.scrollController->attach(scroll_);
        else
            new QiroScrollController(scroll_);
        connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFlags(); });
        connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFlags(); });
        l->addWidget(scroll_, 1);
    }
    QWidget *footer = s.footer ? s.footer : s.bottomActions;
    if (!footer && s.showFooter) footer = nullptr; // the sheet-wide footer is folded into the screen record
    if (footer && sheetShowFooter) {
        footerArea_ = new SheetFooterArea(
            footer, [this] { return screen_.hasContentBelow.value_or(contentBelow_); }, s.showFooter, this);
        l->addWidget(footerArea_);
    }
}

void SheetScreenContent::updateFlags() {
    QScrollBar *bar = nullptr;
    if (scroll_)
        bar = scroll_->verticalScrollBar();
    else if (watched_)
        bar = watched_->verticalScrollBar();
    if (!bar) return;
    const bool scrolled = bar->value() > 0.5;
    const bool below = std::max(0, bar->maximum() - bar->value()) > 0.5;
    if (scrolled == scrolled_ && below == contentBelow_) return;
    scrolled_ = scrolled;
    contentBelow_ = below;
    if (divider_) divider_->setShown(scrolled_);
    if (footerArea_) footerArea_->update();
}

int SheetScreenContent::preferredHeight(int w) const {
    int h = 0;
    if (header_) h += heightOf(header_, w);
    if (screen_.headerBottom) h += heightOf(screen_.headerBottom, w);
    if (divider_) h += 1;
    if (scroll_) {
        h += heightOf(bodyHost_, w) + 2;
    } else if (bodyHost_) {
        h += heightOf(bodyHost_, w);
    }
    if (footerArea_) h += footerArea_->current(w);
    return h;
}

QWidget *SheetScreenContent::footerArea() const { return footerArea_; }

QWidget *SheetScreenContent::divider() const { return divider_; }

qreal SheetScreenContent::dividerOpacity() const { return divider_ ? divider_->opacity() : 0; }

QVariantAnimation *SheetScreenContent::footerAnimation() const {
    return footerArea_ ? footerArea_->animation() : nullptr;
}

void SheetScreenContent::setFooterShown(bool shown) {
    screen_.showFooter = shown;
    if (footerArea_) footerArea_->setShown(shown);
}

// ---- QiroBottomSheet ------------------------------------------------------------

namespace {
// The 36 x 5 pill above the page on narrow, non-full-screen sheets.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *p) : QWidget(p) {
        setObjectName(QStringLiteral("qiro_bottom_sheet_drag_handle"));
        setFixedSize(36, kHandleH);
        setAttribute(Qt::WA_TransparentForMouseEvents); // the route's drag strip takes the press
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppTheme::of(this).colors.onSurfaceVariant, 0.4));
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    }
};
} // namespace

QiroBottomSheet::Params QiroBottomSheet::titled(QString title, QString subtitle, bool fullScreen) {
    Params p;
    p.title = std::move(title);
    p.subtitle = std::move(subtitle);
    p.isFullScreen = fullScreen;
    return p;
}

namespace {

template <typename Box>
QWidget *newPart(int spacing) {
    auto *part = new QWidget;
    auto *layout = new Box(part);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) layout->setSpacing(spacing);
    return part;
}

} // namespace

QWidget *QiroBottomSheet::newColumn(int spacing) { return newPart<QVBoxLayout>(spacing); }

QWidget *QiroBottomSheet::newRow(int spacing) { return newPart<QHBoxLayout>(spacing); }

QiroBottomSheet::QiroBottomSheet(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("qiro_bottom_sheet"));
    handle_ = new DragHandle(this);
    shapeAnim_ = new QVariantAnimation(this);
    shapeAnim_->setDuration(200);
    shapeAnim_->setStartValue(0.0);
    shapeAnim_->setEndValue(1.0);
    connect(shapeAnim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    shapeTo_ = shapeFrom_ = targetCornerRadii();
    const int n = pageCount();
    const int start = n > 0 ? std::clamp(p_.currentScreenIndex, 0, n - 1) : 0;
    history_ = {p_.currentScreenIndex};
    shown_ = start;
    adoptScreenWidgets();
    sizeAnim_ = new QVariantAnimation(this);
    sizeAnim_->setDuration(300);
    sizeAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(sizeAnim_, &QVariantAnimation::valueChanged, this, [this] {
        layoutPage();
        relayoutRoute();
    });
    // The last frame of a size change is laid out while the animation still
    // runs, with the page at its target height; once it stops the page takes
    // the frame's height, or a page taller than the frame hides its footer.
    connect(sizeAnim_, &QVariantAnimation::finished, this, [this] {
        layoutPage();
        relayoutRoute();
    });
    connect(AppViewInsetsSource::hub(), &AppViewInsetsHub::changed, this, [this] { insetsChanged(); });
    rebuildPage();
}

QiroBottomSheet::~QiroBottomSheet() = default;

void QiroBottomSheet::adoptScreenWidgets() {
    // Keep every page's own widgets owned by the sheet until shown.
    for (auto &s : p_.screens) {
        for (QWidget *w : {s.leading, s.trailing, s.headerBottom, s.body, s.footer, s.bottomActions})
            if (w) {
                w->setParent(this);
                w->hide();
            }
        for (QWidget *w : s.children + s.actions) {
            w->setParent(this);
            w->hide();
        }
    }
}

int QiroBottomSheet::pageCount() const { return int(p_.screens.size()); }

QiroBottomSheetScreen QiroBottomSheet::screenAt(int index) const {
    if (p_.screens.empty()) {
        QiroBottomSheetScreen s;
        s.title = p_.title;
        s.subtitle = p_.subtitle;
        s.leading = p_.leading;
        s.trailing = p_.trailing;
        s.actions = p_.actions;
        s.headerBottom = p_.headerBottom;
        s.children = p_.children;
        s.body = p_.body;
        s.footer = p_.footer ? p_.footer : p_.bottomActions;
        s.showFooter = p_.showFooter;
        s.hideHeader = p_.hideHeader;
        s.disableScroll = p_.disableScroll;
        s.scrollController = p_.scrollController;
        s.contentPadding = p_.contentPadding;
        return s;
    }
    QiroBottomSheetScreen s = p_.screens[size_t(std::clamp(index, 0, pageCount() - 1))];
    if (!s.scrollController) s.scrollController = p_.scrollController;
    if (!s.footer && !s.bottomActions && s.showFooter) s.footer = p_.footer ? p_.footer : p_.bottomActions;
    return s;
}

bool QiroBottomSheet::isWide() const { return AppBreakpoints::isDesktop(AppBreakpoints::windowWidth(this)); }

bool QiroBottomSheet::isEffectiveFullScreen() const { return p_.isFullScreen && !isWide(); }

void QiroBottomSheet::handBackWidgets() {
    // Every widget the sheet was given that the old page holds comes back to
    // the sheet before that page goes.
    QList<QWidget *> all{p_.leading, p_.trailing, p_.headerBottom, p_.body, p_.footer, p_.bottomActions};
    all += p_.children + p_.actions;
    for (const auto &s : p_.screens) {
        all += {s.leading, s.trailing, s.headerBottom, s.body, s.footer, s.bottomActions};
        all += s.children + s.actions;
    }
    for (QWidget *w : all)
        if (w && content_->isAncestorOf(w)) {
            w->setParent(this);
            w->hide();
        }
}

void QiroBottomSheet::rebuildPage() {
    if (content_) {
        handBackWidgets();
        content_->deleteLater();
        content_->hide();
    }
    buildShownPage();
}

void QiroBottomSheet::dropShownPage() {
    if (!content_) return;
    handBackWidgets();
    if (isVisible()) {
        content_->deleteLater();
        content_->hide();
    } else {
        delete content_;
    }
    content_ = nullptr;
}

void QiroBottomSheet::replacePart(QWidget *&slot, QWidget *w) {
    if (slot == w) return;
    dropShownPage();
    if (slot) {
        slot->setParent(this);
        slot->hide();
    }
    slot = w;
    if (w) {
        w->setParent(this);
        w->hide();
    }
    buildShownPage();
}

void QiroBottomSheet::setBody(QWidget *body) { replacePart(p_.body, body); }
void QiroBottomSheet::setFooter(QWidget *footer) { replacePart(p_.footer, footer); }
void QiroBottomSheet::setTrailing(QWidget *trailing) { replacePart(p_.trailing, trailing); }
void QiroBottomSheet::setHeaderBottom(QWidget *headerBottom) { replacePart(p_.headerBottom, headerBottom); }

void QiroBottomSheet::setActions(const QList<QWidget *> &actions) {
    if (actions == p_.actions) return;
    dropShownPage();
    for (QWidget *w : p_.actions + actions) {
        w->setParent(this);
        w->hide();
    }
    p_.actions = actions;
    buildShownPage();
}

void QiroBottomSheet::setScreens(std::vector<QiroBottomSheetScreen> screens, int current) {
    dropShownPage();
    p_.screens = std::move(screens);
    adoptScreenWidgets();
    const int n = pageCount();
    p_.currentScreenIndex = n > 0 ? std::clamp(current, 0, n - 1) : 0;
    history_ = {p_.currentScreenIndex};
    shown_ = p_.currentScreenIndex;
    buildShownPage();
}

void QiroBottomSheet::buildShownPage() {
    const int n = pageCount();
    shown_ = n > 0 ? std::clamp(history_.isEmpty() ? 0 : history_.last(), 0, n - 1) : 0;
    content_ = new SheetScreenContent(screenAt(shown_), n > 0 && history_.size() >= 2, isEffectiveFullScreen(),
                                      p_.showFooter, this);
    // A body that grows inside its scroll area tells nobody above it (a tab
    // showing a longer section stayed at the short height): the sheet listens itself.
    if (QScrollArea *scroll = content_->scrollArea(); scroll && scroll->widget()) {
        QPointer<QiroBottomSheet> self(this);
        scroll->widget()->installEventFilter(new SheetBodyGrowthWatch(scroll->widget(), [self] {
            if (self) self->contentChanged();
        }));
    }
    content_->show();
    contentChanged();
    updateGeometry();
}

void QiroBottomSheet::setScreenShowFooter(int index, bool show) {
    if (index < 0 || index >= pageCount()) return;
    auto hasArea = [this](const QiroBottomSheetScreen &s) { return p_.showFooter && (s.footer || s.bottomActions); };
    const bool before = hasArea(screenAt(index));
    p_.screens[size_t(index)].showFooter = show;
    if (index != shown_ || !content_) return;
    if (before && hasArea(screenAt(index)))
        content_->setFooterShown(show);
    else
        rebuildPage(); // the footer slot itself comes or goes
}

void QiroBottomSheet::setScreenTitle(int index, const QString &title, const QString &subtitle) {
    if (index < 0 || index >= pageCount()) return;
    auto &screen = p_.screens[size_t(index)];
    if (screen.title == title && screen.subtitle == subtitle) return;
    const bool subtitleChanged = screen.subtitle != subtitle;
    screen.title = title;
    screen.subtitle = subtitle;
    if (index != shown_ || !content_) return;
    // A title that follows a field's text changes on every key: the shown
    // label takes it, so the field being typed in keeps its focus.
    auto *shownTitle = content_->findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title"));
    if (shownTitle && !subtitleChanged) {
        shownTitle->setText(title);
        return;
    }
    rebuildPage();
}

void QiroBottomSheet::renameScreen(int index, const QString &title, const QString &subtitle) {
    if (index < 0 || index >= pageCount()) return;
    auto &screen = p_.screens[size_t(index)];
    if (screen.title == title && screen.subtitle == subtitle) return;
    const bool hadSubtitle = !screen.subtitle.isEmpty();
    screen.title = title;
    screen.subtitle = subtitle;
    if (index != shown_ || !content_) return;
    auto *titleLabel = content_->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title"));
    auto *subtitleLabel = content_->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_subtitle"));
    // A subtitle that comes or goes changes the header's rows: build the page again.
    if (!titleLabel || hadSubtitle != !subtitle.isEmpty() || (!subtitle.isEmpty() && !subtitleLabel)) {
        rebuildPage();
        return;
    }
    titleLabel->setText(title);
    if (subtitleLabel) subtitleLabel->setText(subtitle);
}

void QiroBottomSheet::setCurrentScreenIndex(int index) {
    if (pageCount() == 0) return;
    if (history_.isEmpty())
        history_.append(index);
    else if (history_.last() == index)
        return;
    else if (history_.size() >= 2 && history_[history_.size() - 2] == index)
        history_.removeLast();
    else
        history_.append(index);
    p_.currentScreenIndex = index;
    showHistoryTop();
}

void QiroBottomSheet::showHistoryTop() {
    const int n = pageCount();
    if (n == 0 || history_.isEmpty()) return;
    const int target = std::clamp(history_.last(), 0, n - 1);
    const bool forward = target >= shown_;
    if (target == shown_ || !isVisible()) {
        rebuildPage();
        return;
    }
    // Fade the old page out (150 ms), switch, then fade the new one in while it
    // slides 5 % of its width: from the left for a forward step in a
    // right-to-left layout, from the right for a backward one.
    // A change while another runs stops it first; the fade-out starts from
    // the page's opacity as it stands.
    qreal from = 1.0;
    if (auto *running = qobject_cast<QGraphicsOpacityEffect *>(content_->graphicsEffect())) from = running->opacity();
    if (transition_) transition_->stop(); // deletes itself when stopped
    auto *fade = new QVariantAnimation(this);
    transition_ = fade;
    fade->setDuration(std::max(1, int(150 * from)));
    fade->setStartValue(from);
    fade->setEndValue(0.0);
    auto *effect = new QGraphicsOpacityEffect(content_);
    effect->setOpacity(from);
    content_->setGraphicsEffect(effect);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    QPointer<QiroBottomSheet> self(this);
    connect(fade, &QVariantAnimation::finished, this, [this, forward] {
        rebuildPage();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal dir = (forward != rtl) ? 1.0 : -1.0;
        auto *in = new QVariantAnimation(this);
        transition_ = in;
        in->setDuration(150);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        auto *eff = new QGraphicsOpacityEffect(content_);
        eff->setOpacity(0);
        content_->setGraphicsEffect(eff);
        QPointer<SheetScreenContent> page(content_);
        connect(in, &QVariantAnimation::valueChanged, this, [this, page, eff, dir](const QVariant &v) {
            if (!page) return;
            const qreal t = v.toDouble();
            eff->setOpacity(t);
            layoutPage();
            page->move(page->x() + int(dir * 0.05 * width() * (1 - easeOutCubic(t))), page->y());
        });
        connect(in, &QVariantAnimation::finished, this, [this, page] {
            if (!page) return;
            page->setGraphicsEffect(nullptr);
            layoutPage();
        });
        in->start(QAbstractAnimation::DeleteWhenStopped);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool QiroBottomSheet::popScreen() {
    if (history_.size() < 2) return false;
    if (!p_.onScreenChanged) {
        // No parent answers the proposal: the sheet steps back itself (it used
        // to shorten the history only, leaving the page with no back arrow).
        setCurrentScreenIndex(history_[history_.size() - 2]);
        return true;
    }
    history_.removeLast();
    const int back = history_.last();
    QPointer<QiroBottomSheet> self(this);
    if (p_.onScreenChanged) p_.onScreenChanged(back);
    if (!self) return true;
    // The back step shows the earlier page itself: a parent that only listens
    // (or none) must not leave the later page on screen without its back arrow.
    if (!history_.isEmpty() && history_.last() == back) {
        p_.currentScreenIndex = back;
        showHistoryTop();
    }
    return true;
}

void QiroBottomSheet::setSubtitle(const QString &subtitle) {
    if (p_.subtitle == subtitle) return;
    const bool hadOne = !p_.subtitle.isEmpty();
    p_.subtitle = subtitle;
    if (!content_ || !p_.screens.empty()) return;
    auto *shown = content_->findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_subtitle"));
    if (shown && hadOne && !subtitle.isEmpty())
        shown->setText(subtitle);
    else
        rebuildPage(); // the subtitle's line itself comes or goes
}

void QiroBottomSheet::setTitle(const QString &title) {
    if (p_.title == title) return;
    p_.title = title;
    if (!content_ || !p_.screens.empty()) return;
    if (auto *shown = content_->findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title")))
        shown->setText(title);
    else
        rebuildPage();
}

bool QiroBottomSheet::canPop() const {
    return !(p_.hasUnsavedChanges || (pageCount() > 0 && history_.size() >= 2) || p_.onCloseRequested);
}

void QiroBottomSheet::handlePop(std::optional<QVariant> result) {
    QPointer<QiroBottomSheet> self(this);
    // Deferred so it never runs inside the route's own pop processing.
    QTimer::singleShot(0, this, [self, result] {
        if (self) common::spawn(self->runPopHandling(result), QStringLiteral("[QiroBottomSheet] pop"));
    });
}

QCoro::Task<void> QiroBottomSheet::runPopHandling(std::optional<QVariant> result) {
    QPointer<QiroBottomSheet> self(this);
    if (pageCount() > 0 && history_.size() >= 2) {
        popScreen();
        co_return;
    }
    if (p_.onCloseRequested) {
        const bool ok = co_await p_.onCloseRequested();
        if (!ok || !self) co_return;
        if (self->p_.onDiscard) self->p_.onDiscard();
    } else if (p_.hasUnsavedChanges) {
        const bool yes = co_await confirmFormDiscard(this, p_.discardMessage, p_.discardTitle);
        if (!yes || !self) co_return;
        if (self->p_.onDiscard) self->p_.onDiscard();
        if (!self) co_return;
    }
    self->closeWith(result);
}

void QiroBottomSheet::requestClose() { common::spawn(runClose(), QStringLiteral("[QiroBottomSheet] close")); }

QCoro::Task<void> QiroBottomSheet::runClose() {
    QPointer<QiroBottomSheet> self(this);
    if (p_.onCloseRequested) {
        const bool ok = co_await p_.onCloseRequested();
        if (!ok || !self) co_return;
        if (self->p_.onDiscard) self->p_.onDiscard();
    } else if (p_.hasUnsavedChanges) {
        const bool yes = co_await confirmFormDiscard(this, p_.discardMessage, p_.discardTitle);
        if (!yes || !self) co_return;
        if (self->p_.onDiscard) self->p_.onDiscard();
        if (!self) co_return;
    }
    self->closeWith(std::nullopt);
}

void QiroBottomSheet::closeWith(std::optional<QVariant> result) {
    if (auto *r = QiroModalRoute::of(this)) r->pop(std::move(result));
}

int QiroBottomSheet::handleHeight() const { return showsDragHandle() ? kHandleTop + kHandleH + kHandleBottom : 0; }

int QiroBottomSheet::keyboardInset() const {
    // A route covering this one owns the keyboard.
    if (auto *r = QiroModalRoute::of(this); r && QiroModalRoute::top(r->parentWidget()) != r) return 0;
    return std::max(0, qRound(AppViewInsetsSource::of(this).keyboardHeight()));
}

int QiroBottomSheet::topInset() const {
    if (!isEffectiveFullScreen()) return 0;
    const AppViewInsetsData d = AppViewInsetsSource::of(this);
    const qreal ratio = d.devicePixelRatio > 0 ? d.devicePixelRatio : 1;
    qreal top = d.physicalViewPadding.top() / ratio;
    if (!(top > 0)) top = d.viewPadding.top();
    if (!(top > 0)) top = d.padding.top();
    return std::max(0, qRound(top));
}

int QiroBottomSheet::bottomInset() const {
    if (keyboardInset() > 0) return 0;
    const AppViewInsetsData d = AppViewInsetsSource::of(this);
    qreal bottom = d.padding.bottom();
    if (!(bottom > 0)) bottom = d.viewPadding.bottom();
    return std::max(0, qRound(bottom));
}

int QiroBottomSheet::pageTargetHeight(int w) const { return content_ ? content_->preferredHeight(w) : 0; }

int QiroBottomSheet::pageShownHeight(int w) const {
    if (sizeAnim_ && sizeAnim_->state() == QAbstractAnimation::Running) return sizeAnim_->currentValue().toInt();
    return pageTargetHeight(w);
}

int QiroBottomSheet::heightForWidth(int w) const {
    const QWidget *win = window();
    const bool inWindow = win && win != this;
    int column;
    if (isEffectiveFullScreen() && inWindow) {
        column = win->height();
    } else {
        column = handleHeight() + topInset() + pageShownHeight(w) + bottomInset();
        if (inWindow) column = std::min(column, int(win->height() * 0.9));
    }
    // The keyboard's height is added below the frame, so it rides above it.
    int h = column + keyboardInset();
    if (inWindow) h = std::min(h, win->height());
    return h;
}

QSize QiroBottomSheet::sizeHint() const { return {480, heightForWidth(480)}; }

void QiroBottomSheet::resizeEvent(QResizeEvent *) {
    updateShape();
    layoutPage();
}

void QiroBottomSheet::showEvent(QShowEvent *) {
    // The route may be known only now; its stack decides the keyboard inset.
    if (auto *r = QiroModalRoute::of(this); r && r != watchedRoute_) {
        if (watchedRoute_) disconnect(watchedRoute_, nullptr, this, nullptr);
        watchedRoute_ = r;
        connect(r, &QiroModalRoute::stackChanged, this, [this] { insetsChanged(); });
    }
}

bool QiroBottomSheet::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) contentChanged();
    return QWidget::event(e);
}

void QiroBottomSheet::contentChanged() {
    const int w = width() > 0 ? width() : 480;
    const int target = pageTargetHeight(w);
    const bool animating = sizeAnim_->state() == QAbstractAnimation::Running;
    if (w == lastWidth_ && lastTarget_ >= 0 && target != (animating ? sizeAnim_->endValue().toInt() : lastTarget_)) {
        // Before the first frame the sheet takes its final size at once.
        if (firstFrame_ && !isEffectiveFullScreen()) {
            const int from = animating ? sizeAnim_->currentValue().toInt() : lastTarget_;
            sizeAnim_->stop();
            sizeAnim_->setStartValue(from);
            sizeAnim_->setEndValue(target);
            sizeAnim_->start();
        } else {
            sizeAnim_->stop();
        }
    } else if (w != lastWidth_) {
        sizeAnim_->stop();
    }
    lastTarget_ = target;
    lastWidth_ = w;
    layoutPage();
    relayoutRoute();
}

void QiroBottomSheet::insetsChanged() {
    updateShape();
    layoutPage();
    update();
    updateGeometry();
    relayoutRoute();
}

void QiroBottomSheet::relayoutRoute() {
    if (auto *r = QiroModalRoute::of(this)) r->relayout();
}

void QiroBottomSheet::layoutPage() {
    if (!content_) return;
    const int top = handleHeight() + topInset();
    const int bottom = keyboardInset() + bottomInset();
    const int avail = std::max(0, height() - top - bottom);
    int pageH = avail;
    if (sizeAnim_->state() == QAbstractAnimation::Running && !isEffectiveFullScreen()) {
        // Anchored at the top: the page keeps its final height while the frame
        // around it grows or shrinks.
        int maxPage = avail;
        if (const QWidget *win = window(); win && win != this)
            maxPage = std::max(0, std::min(int(win->height() * 0.9) - handleHeight() - bottomInset(),
                                           win->height() - keyboardInset() - handleHeight() - bottomInset()));
        pageH = std::min(pageTargetHeight(width()), maxPage);
    }
    content_->setGeometry(0, top, width(), pageH);
}

CornerRadii QiroBottomSheet::targetCornerRadii() const {
    return isEffectiveFullScreen() ? CornerRadii::all(0) : isWide() ? CornerRadii::all(16) : CornerRadii::top(16);
}

CornerRadii QiroBottomSheet::cornerRadii() const {
    if (shapeAnim_->state() != QAbstractAnimation::Running) return shapeTo_;
    const qreal t = shapeAnim_->currentValue().toDouble();
    auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return {mix(shapeFrom_.topLeft, shapeTo_.topLeft), mix(shapeFrom_.topRight, shapeTo_.topRight),
            mix(shapeFrom_.bottomRight, shapeTo_.bottomRight), mix(shapeFrom_.bottomLeft, shapeTo_.bottomLeft)};
}

void QiroBottomSheet::updateShape() {
    const CornerRadii target = targetCornerRadii();
    handle_->setVisible(showsDragHandle());
    handle_->move((width() - handle_->width()) / 2, kHandleTop);
    if (target == shapeTo_) return;
    // A change of shape (the window crossing 1024, full screen) eases over
    // 200 ms once the sheet is on screen; before that it takes the shape at once.
    shapeFrom_ = cornerRadii();
    shapeTo_ = target;
    shapeAnim_->stop();
    if (firstFrame_) shapeAnim_->start();
    update();
}

void QiroBottomSheet::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    // Full screen has square corners: no anti-aliasing needed at the edges.
    p.setRenderHint(QPainter::Antialiasing, !isEffectiveFullScreen());
    // The strip under the frame that the keyboard covers stays transparent.
    const QRectF r(0, 0, width(), std::max(0, height() - keyboardInset()));
    p.fillPath(cornerRadii().path(r), t.colors.surface);
    if (!firstFrame_) QTimer::singleShot(0, this, [this] { firstFrame_ = true; });
}

QiroModalRoute *QiroBottomSheet::present(QWidget *context, QWidget *content, QiroBottomSheetShowOptions o) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    QiroModalOptions m;
    m.isDismissible = o.isDismissible;
    const double w = window->width();
    if (AppBreakpoints::isDesktop(w)) {
        m.presentation = QiroModalPresentation::dialog;
        m.dialogMaxWidth = o.dialogMaxWidth.value_or(o.isFullScreen ? 760 : 560);
        m.dialogMaxHeightFactor = 0.92;
        m.dialogMargin = 16;
        // Content that is not a sheet frame draws no corners of its own.
        m.clipDialog = !(qobject_cast<QiroBottomSheet *>(content) || content->findChild<QiroBottomSheet *>());
    } else {
        m.presentation = QiroModalPresentation::sheet;
        m.isFullScreen = o.isFullScreen;
        if (o.isFullScreen) m.barrier = Qt::transparent;
        m.enableDrag = o.enableDrag.value_or(!o.isFullScreen);
        // The frame limits itself to 0.9 of the window and adds the keyboard below.
        if (qobject_cast<QiroBottomSheet *>(content) || content->findChild<QiroBottomSheet *>())
            m.sheetMaxHeightFactor = 1.0;
        // Without scroll control the content gets the route's default share of
        // the window (9/16); full screen always takes the height it needs.
        if (!o.isScrollControlled && !o.isFullScreen) m.sheetMaxHeightFactor = 9.0 / 16.0;
    }
    return new QiroModalRoute(window, content, m);
}

QCoro::Task<std::optional<QVariant>> QiroBottomSheet::show(QWidget *context, std::function<QWidget *()> builder,
                                                           QiroBottomSheetShowOptions options) {
    QiroModalRoute *route = present(context, builder(), options);
    if (!route) co_return std::nullopt;
    co_return co_await route->result();
}

} // namespace qiro::app
