/*
 * Lays out a sign-in style page: a header row with optional back and theme buttons above a
 * scrolling column of logo, title, subtitle and a card holding the form. The constructor builds
 * the widgets once, and relayout() then positions them on each resize and whenever the view insets
 * change. It sets wide_ first, because the inner box's margins, height and placement all read it.
 * In a wide frame the header lives inside the scrolling box; in a narrow one it stays fixed above
 * the scroll area.
 */
#include "shared/components/auth_page_frame.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_logo.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
// Widest the column may grow, without its side margins.
constexpr int kMaxColumn = 480;

// Height the widget needs at this width. Wrapped labels make the column taller as it narrows, so a
// plain sizeHint() is only the last resort; null counts as 0.
int heightOf(const QWidget *w, int width) {
    if (!w) return 0;
    if (w->hasHeightForWidth()) return w->heightForWidth(width);
    if (w->layout() && w->layout()->hasHeightForWidth()) return w->layout()->totalHeightForWidth(width);
    return w->sizeHint().height();
}
} // namespace

// The scrolling box: at least as tall as the view, it places the column
// (centred when wide, a little above the centre when narrow).
class AuthFrameInner : public QWidget {
public:
    explicit AuthFrameInner(AuthPageFrame *frame) : QWidget(nullptr), frame_(frame) {
        // The box has no layout, so QScrollArea looks at this size policy flag to decide whether
        // to ask heightForWidth(); the override alone would not be consulted.
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const auto m = margins();
        return m.top() + natural(w - m.left() - m.right()) + m.bottom();
    }
    QSize sizeHint() const override { return {kMaxColumn + 48, heightForWidth(kMaxColumn + 48)}; }

    QMargins margins() const {
        return frame_->wide_ ? QMargins(24, 24, 24, frame_->bottomSpace())
                             : QMargins(24, 16, 24, frame_->bottomSpace());
    }
    // 8% of the window height, kept within 16 to 64: a 600 px window gives 48, a 1000 px one gives
    // 64 instead of 80.
    int gap() const { return std::clamp(int(AppBreakpoints::windowHeight(frame_) * 0.08), 16, 64); }
    // Column height without margins. The header and gap count only when wide, and must match what
    // place() stacks, or the scroll range would be off.
    int natural(int avail) const {
        const int col = std::clamp(avail, 0, kMaxColumn);
        int h = heightOf(frame_->content_, col);
        if (frame_->wide_) h += frame_->headerHeight(col) + gap();
        return h;
    }
    void place() {
        const QMargins m = margins();
        const int avail = std::max(0, width() - m.left() - m.right());
        const int col = std::min(avail, kMaxColumn);
        // Centres the column: at width 800, avail is 752 and col 480, so x is 24 + 136 = 160.
        const int x = m.left() + (avail - col) / 2;
        const int free = std::max(0, height() - m.top() - m.bottom() - natural(avail));
        int y = m.top();
        if (frame_->wide_) {
            y += free / 2;
            const int hh = frame_->headerHeight(col);
            frame_->header_->setGeometry(x, y, col, hh);
            y += hh + gap();
        } else {
            // With 200 px free the column starts 85 px down rather than 100.
            y += int(free * (1 - 0.15) / 2); // vertical alignment -0.15
        }
        frame_->content_->setGeometry(x, y, col, heightOf(frame_->content_, col));
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // The column's size needs changed, for instance through a longer label. With no layout
        // here to react, the box places its children itself and has the scroll area recompute its
        // range.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
            if (frame_->scroll_) QCoreApplication::postEvent(frame_->scroll_, new QEvent(QEvent::LayoutRequest));
        }
        return QWidget::event(e);
    }

private:
    AuthPageFrame *frame_;
};

AuthPageFrame::AuthPageFrame(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("auth_page_frame"));

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("auth_page_header"));
    auto *row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Decided once, at construction; a later change in canPop() does not add or remove the button.
    if (showsBack()) {
        back_ = new AppBackButton(QStringLiteral("بازگشت"), p_.fallbackPath.value_or(QStringLiteral("/signin")),
                                  AppBackButtonVariant::ghost, header_);
        back_->setRouter(p_.router);
        row->addWidget(back_);
    }
    row->addStretch(1);
    if (p_.theme) {
        toggle_ = new ThemeToggleButton(p_.theme->isDark, p_.theme->setDark, 40, header_);
        row->addWidget(toggle_);
    }

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("auth_page_content"));
    auto *col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    logo_ = new AppLogo(56, Qt::AlignCenter, content_);
    col->addWidget(logo_);
    col->addSpacing(8);
    auto *title = new ThemedLabel(p_.title, AppTypography::font(24, 700), roles::onSurface, content_);
    title->setObjectName(QStringLiteral("auth_page_title"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);
    auto *subtitle = new ThemedLabel(p_.subtitle, AppTypography::font(14), roles::onSurfaceVariant, content_);
    subtitle->setObjectName(QStringLiteral("auth_page_subtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);
    col->addSpacing(24);
    auto *card = new AppCard(content_, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("auth_page_card"));
    if (p_.form) card->setChild(p_.form);
    col->addWidget(card);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left unfilled, like the inner box, so the background drawn in paintEvent() shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    inner_ = new AuthFrameInner(this);
    content_->setParent(inner_);
    scroll_->setWidget(inner_);
    // Has to follow setWidget(), which turns the box's background filling on.
    inner_->setAutoFillBackground(false);

    connect(AppViewInsetsSource::hub(), &AppViewInsetsHub::changed, this, [this] { relayout(); });
    relayout();
}

bool AuthPageFrame::canPop() const {
    if (p_.navigatorCanPop && p_.navigatorCanPop()) return true;
    return p_.router && p_.router->canPop();
}

// An explicit showBack wins, even when false; otherwise a fallback path or something to pop is
// enough.
bool AuthPageFrame::showsBack() const {
    if (p_.showBack) return *p_.showBack;
    return p_.fallbackPath.has_value() || canPop();
}

// An open keyboard replaces the bottom padding instead of adding to it: a 300 px keyboard gives
// 324, a 34 px padding without one gives 58.
int AuthPageFrame::bottomSpace() const {
    const AppViewInsetsData d = AppViewInsetsSource::of(this);
    const qreal space = d.keyboardOpen() ? d.keyboardHeight() : d.padding.bottom();
    return qRound(space) + 24;
}

bool AuthPageFrame::headerRowShown() const { return header_->isVisibleTo(this); }

int AuthPageFrame::headerHeight(int width) const {
    if (!back_ && !toggle_) return 0;
    return heightOf(header_, width);
}

void AuthPageFrame::resizeEvent(QResizeEvent *) { relayout(); }

void AuthPageFrame::relayout() {
    wide_ = width() >= 600;
    const int safeTop = qRound(AppViewInsetsSource::of(this).padding.top());
    int scrollTop = safeTop;
    if (wide_) {
        // The header row scrolls with the column.
        if (header_->parentWidget() != inner_) header_->setParent(inner_);
        // setParent() hides a widget, so it must be shown again after the move.
        header_->show();
    } else {
        if (header_->parentWidget() != this) header_->setParent(this);
        const bool shown = back_ || toggle_;
        header_->setVisible(shown);
        if (shown) {
            const int hh = headerHeight(width() - 48);
            header_->setGeometry(24, safeTop + 16, std::max(0, width() - 48), hh);
            // With safeTop 24 and a 40 px header, the header sits at y 40 and scrolling starts at
            // 88.
            scrollTop = safeTop + 16 + hh + 8;
        }
    }
    scroll_->setGeometry(0, scrollTop, width(), std::max(0, height() - scrollTop));
    inner_->updateGeometry();
    // Called directly because an inset change can alter the margins while the box keeps its size,
    // in which case no resize event would come.
    inner_->place();
    // The scroll range follows the box's new height.
    QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
}

void AuthPageFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
