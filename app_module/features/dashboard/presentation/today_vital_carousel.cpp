/*
 * Shows the dashboard's key figures as a strip of slides, two to a page in a wide window and one
 * otherwise. index_ is the page the strip is on or heading for, while pos_ is the fractional page
 * position that is painted; glides and drags move pos_ and settle it on a whole page. timer_ turns
 * pages while the pointer is away, and glide_ drives the frames of one turn. setSummary() supplies
 * the slides or a loading skeleton. paintEvent() also records where the buttons and dots lie, and
 * clicks and tooltips are tested against those rectangles.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "common/async/clock.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

namespace {

// The two halves meet at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
// Fast at first, then slowing: t = 0.5 has already covered 0.875 of the way.
double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

// Mixes each channel in a straight line, alpha included, so a faint colour can grow into a solid
// one. A t of 0 gives a and 1 gives b.
QColor blend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// glideStep() compares a glide's duration with this value to choose the easing curve, so
// kSettleGlide must stay different from it.
constexpr auto kPageGlide = std::chrono::milliseconds(400);
constexpr auto kSettleGlide = std::chrono::milliseconds(300);
constexpr auto kGlideFrame = std::chrono::milliseconds(16);
// A drag starts past this many pixels; a release past this share of a page, or this fast, turns the page.
constexpr int kDragSlop = 8;
constexpr double kTurnShare = 0.2;
constexpr double kFlingPagesPerSecond = 1.5;

} // namespace

TodayVitalCarousel::TodayVitalCarousel(common::Clock &clock, std::function<void(const VitalSlide &)> onTap,
                                       QWidget *parent)
    : QWidget(parent),
      clock_(clock),
      onTap_(std::move(onTap)),
      timer_(clock.createTimer()),
      glide_(clock.createTimer()) {
    setObjectName(QStringLiteral("todayVitalCarousel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The callbacks capture this, so the timers must not outlive the widget.
    timer_->onTimeout([this] { tick(); });
    glide_->onTimeout([this] { glideStep(); });
    startTimer();
}

TodayVitalCarousel::~TodayVitalCarousel() = default;

// Goes by the whole window's width, not the strip's, so the page count can change although the
// slides stay the same.
bool TodayVitalCarousel::isDesktop() const { return window()->width() >= 1024; }

// Takes new figures and keeps the reader's page where it still exists. Loading counts only while
// there is no summary, so a refresh with figures at hand leaves the slides up. With neither
// loading nor slides the widget hides itself.
void TodayVitalCarousel::setSummary(const std::optional<DashboardSummary> &summary, bool loading) {
    const bool wasLoading = loading_;
    QList<VitalSlide> slides = summary ? buildVitalSlides(*summary) : QList<VitalSlide>{};
    loading_ = loading && !summary;
    // A reading of the figures that leaves every slide as it was neither
    // paints nor lays out again.
    const bool shown = loading_ || !slides.isEmpty();
    // isHidden() differing from shown means the visibility is already right. isVisible() would not
    // do, as it is also false while a parent is hidden.
    if (loading_ == wasLoading && slides == slides_ && isHidden() != shown) return;
    slides_ = std::move(slides);
    // The pictures are keyed by slide index and would show the old values.
    glideCards_.clear();
    // Fewer slides can mean fewer pages: on page 2 of a desktop strip, going from five slides to
    // two leaves one page, so both values drop to 0.
    index_ = std::clamp(index_, 0, std::max(0, pageCount() - 1));
    pos_ = std::clamp(pos_, 0.0, double(std::max(0, pageCount() - 1)));
    setVisible(shown);
    placeSkeleton();
    // The size asked for depends on the loading state alone: new values in
    // the same slides need no layout pass of the page.
    if (loading_ != wasLoading) updateGeometry();
    update();
}

// Brings the skeleton in line with the loading state and window width. Once built it is hidden
// rather than deleted, and it is rebuilt only when the one-card and two-card layouts swap. Both
// setSummary() and resizeEvent() call it, since either can change what it depends on.
void TodayVitalCarousel::placeSkeleton() {
    if (!loading_) {
        if (skeleton_) skeleton_->hide();
        return;
    }
    if (skeleton_ && skeletonDesktop_ != isDesktop()) {
        skeleton_->hide();
        // Deletion waits for the event loop because this can run inside a resize event; hiding
        // first takes the old blocks off the screen at once.
        skeleton_->deleteLater();
        skeleton_ = nullptr;
    }
    if (!skeleton_) {
        skeletonDesktop_ = isDesktop();
        skeleton_ = new AppSkeletonGroup(this);
        skeleton_->setObjectName(QStringLiteral("todayVitalCarouselSkeleton"));
        // A width of -1 leaves the width to the layout, while the height is fixed in any case.
        const auto block = [this](int w, int h, qreal radius) {
            auto *b = new AppSkeleton(w, h, SkeletonShape::roundedRectangle, CornerRadii::all(radius), 0, skeleton_);
            b->setFixedHeight(h);
            if (w > 0) b->setFixedWidth(w);
            return b;
        };
        auto *col = new QVBoxLayout(skeleton_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        if (skeletonDesktop_) {
            auto *cards = new QHBoxLayout;
            cards->setSpacing(AppSpacing::md);
            cards->addWidget(block(-1, kSlideHeight, kRadius), 1);
            cards->addWidget(block(-1, kSlideHeight, kRadius), 1);
            col->addLayout(cards);
            // This 8 and the 5 px dots make up the 13 that sizeHint() adds to kSlideHeight while
            // loading on the desktop.
            col->addSpacing(8);
            auto *dots = new QHBoxLayout;
            dots->setSpacing(AppSpacing::s);
            dots->addStretch(1);
            dots->addWidget(block(22, 5, 2.5));
            dots->addWidget(block(6, 5, 2.5));
            dots->addStretch(1);
            col->addLayout(dots);
        } else {
            col->addWidget(block(-1, 168, kRadius));
        }
        col->addStretch(1);
    }
    skeleton_->setGeometry(rect());
    skeleton_->show();
}

int TodayVitalCarousel::pageCount() const {
    if (slides_.isEmpty()) return 0;
    // Rounds up, so five slides make three desktop pages and the last one holds a single card.
    return isDesktop() ? int((slides_.size() + 1) / 2) : int(slides_.size());
}

int TodayVitalCarousel::pageStride() const {
    // Desktop pages are 12 px wider than the strip, so neighbours stand 12 px apart.
    return std::max(1, isDesktop() ? width() + 12 : width());
}

void TodayVitalCarousel::goToPage(int page) {
    const int pages = pageCount();
    if (pages == 0) return;
    glide_->stop();
    // The % operator keeps the sign of a negative number, so the sum is needed to wrap backwards:
    // with three pages, -1 becomes (-1 + 3) % 3 = 2.
    index_ = ((page % pages) + pages) % pages;
    pos_ = index_;
    update();
}

// Starts a glide from wherever pos_ stands, so a new target in the middle of a turn causes no
// jump. index_ takes the target at once and pos_ follows. The page is not wrapped or clamped here;
// callers must pass one in range.
void TodayVitalCarousel::glideTo(int page, std::chrono::milliseconds duration) {
    glideCards_.clear();
    index_ = page;
    glideFrom_ = pos_;
    glideStart_ = clock_.steadyNow();
    glideFor_ = duration;
    if (std::abs(pos_ - page) < 1e-6) {
        pos_ = page;
        glide_->stop();
        update();
        return;
    }
    glide_->start(kGlideFrame, true);
}

// Progress comes from the clock and not from a count of frames, so a late frame skips ahead
// instead of lengthening the glide. Going from page 1 to 2, 100 ms into 400 gives t = 0.25, eased
// 0.0625 and pos_ = 1.0625.
void TodayVitalCarousel::glideStep() {
    const double t = std::clamp(std::chrono::duration<double, std::milli>(clock_.steadyNow() - glideStart_).count() /
                                    double(glideFor_.count()),
                                0.0, 1.0);
    // Turned by the timer or a button: ease in and out; let go after a drag: ease out.
    const double eased = glideFor_ == kPageGlide ? easeInOutCubic(t) : easeOutCubic(t);
    pos_ = glideFrom_ + (index_ - glideFrom_) * eased;
    if (t >= 1) {
        pos_ = index_;
        glideCards_.clear();
    } else {
        // The last frame lands exactly on the end.
        const auto left =
            glideFor_ - std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steadyNow() - glideStart_);
        // With 8 ms left the next frame comes after 8 instead of 16. The lower bound of 1 covers
        // the second clock reading having already reached the end.
        glide_->start(std::clamp(left, std::chrono::milliseconds(1), kGlideFrame), true);
    }
    update();
}

// Uses the rectangles of the last paint. They are empty on phones and with a single page, so no
// tip appears there.
QString TodayVitalCarousel::toolTipAt(QPoint at) const {
    if (prevButton_.contains(at)) return QStringLiteral("صفحه قبل");
    if (nextButton_.contains(at)) return QStringLiteral("صفحه بعد");
    return {};
}

bool TodayVitalCarousel::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void TodayVitalCarousel::next() {
    const int pages = pageCount();
    // Wraps from the last page to the first by gliding back through the pages between: with four
    // pages, pos_ runs from 3 down to 0.
    if (pages > 0) glideTo((index_ + 1) % pages, kPageGlide);
}

void TodayVitalCarousel::previous() {
    const int pages = pageCount();
    // Adding pages before subtracting 1 keeps the number from going negative on page 0.
    if (pages > 0) glideTo((index_ + pages - 1) % pages, kPageGlide);
}

// These heights must agree with what is drawn. On the desktop the button row starts 8 below the
// cards and is 28 high, which fits in 38; on phones the 17 is the part of the frame that holds the
// dots.
QSize TodayVitalCarousel::sizeHint() const {
    if (loading_) return {360, isDesktop() ? kSlideHeight + 13 : 168};
    return {360, kSlideHeight + (isDesktop() ? 38 : 17)};
}

void TodayVitalCarousel::startTimer() { timer_->start(std::chrono::seconds(5)); }

void TodayVitalCarousel::tick() {
    // The timer keeps running while the strip is hidden or empty, and such ticks simply pass.
    if (!isVisible() || paused_ || slides_.isEmpty()) return;
    if (pageCount() <= 1) return;
    next();
}

void TodayVitalCarousel::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Between the one-slide and two-slide layouts the page keeps its number, within range.
    const int last = std::max(0, pageCount() - 1);
    // The page number is kept, not the slide: page 4 of five phone slides becomes page 2, the last
    // of three desktop pages.
    if (index_ > last || pos_ > last) goToPage(std::min(index_, last));
    placeSkeleton();
}

void TodayVitalCarousel::mousePressEvent(QMouseEvent *e) {
    paused_ = true;
    timer_->stop();
    // A press catches the pages where they stand, also in the middle of a glide.
    glide_->stop();
    pressed_ = true;
    dragging_ = false;
    pressAt_ = lastAt_ = e->position();
    // Drag distances are measured from this fractional position, so pages caught in the middle of
    // a glide do not jump under the pointer.
    pressPos_ = pos_;
    lastMoveAt_ = clock_.steadyNow();
    velocity_ = 0;
}

void TodayVitalCarousel::mouseMoveEvent(QMouseEvent *e) {
    if (!pressed_ || slides_.isEmpty()) return;
    const QPointF at = e->position();
    const double dx = at.x() - pressAt_.x();
    if (!dragging_) {
        // Until the pointer has gone more than 8 px and at least as far sideways as up or down,
        // the press still counts as a click.
        if (std::abs(dx) <= kDragSlop || std::abs(dx) < std::abs(at.y() - pressAt_.y())) return;
        dragging_ = true;
    }
    const double stride = pageStride();
    const double last = std::max(0, pageCount() - 1);
    // nextSide() is also the factor paintEvent() places pages with, so the cards keep up with the
    // pointer. With a stride of 400 and a factor of 1, moving -100 px adds 0.25 of a page. The
    // clamp stops the strip at both ends.
    pos_ = std::clamp(pressPos_ - dx * nextSide() / stride, 0.0, last);
    const auto now = clock_.steadyNow();
    const double seconds = std::chrono::duration<double>(now - lastMoveAt_).count();
    // Speed in pages per second: 10 px towards the next page in 16 ms at a stride of 400 is about
    // 1.56, just over the fling limit. Two events at the same clock reading would divide by zero,
    // so the earlier speed stands.
    if (seconds > 0) velocity_ = -(at.x() - lastAt_.x()) * nextSide() / stride / seconds;
    lastAt_ = at;
    lastMoveAt_ = now;
    update();
}

void TodayVitalCarousel::mouseReleaseEvent(QMouseEvent *e) {
    if (dragging_) mouseMoveEvent(e); // where the pointer was let go counts
    pressed_ = false;
    // A pointer still over the strip keeps the pause that enterEvent() would have set; otherwise
    // automatic turning resumes here.
    paused_ = underMouse();
    if (!paused_) startTimer();
    if (dragging_) {
        dragging_ = false;
        const int pages = pageCount();
        const int from = std::clamp(int(std::lround(pressPos_)), 0, std::max(0, pages - 1));
        const double moved = pos_ - from;
        int target = int(std::lround(pos_));
        // From page 1, a release at 1.25 rounds to 1 but has moved more than 0.2, so the target
        // becomes 2. At 1.15 it falls back to 1 unless flung. max() keeps a longer drag's farther
        // page.
        if (moved > kTurnShare || velocity_ > kFlingPagesPerSecond) target = std::max(target, from + 1);
        if (moved < -kTurnShare || velocity_ < -kFlingPagesPerSecond) target = std::min(target, from - 1);
        // Unlike next() and previous(), a drag does not wrap, and glideTo() needs a page in range.
        glideTo(std::clamp(target, 0, std::max(0, pages - 1)), kSettleGlide);
        return;
    }
    const QPoint at = e->position().toPoint();
    if (prevButton_.contains(at)) return previous();
    if (nextButton_.contains(at)) return next();
    for (int i = 0; i < dotRects_.size(); ++i)
        if (dotRects_[i].contains(at)) return glideTo(i, kPageGlide);
    for (int slot = 0; slot < (isDesktop() ? 2 : 1); ++slot) {
        // Desktop page 2, slot 1 is slide 5. With an odd number of slides the last page's second
        // slot has none, so the index is checked before use.
        const int i = isDesktop() ? index_ * 2 + slot : index_;
        if (i < slides_.size() && slideRect(slot).contains(at) && onTap_) return onTap_(slides_[i]);
    }
}

void TodayVitalCarousel::enterEvent(QEnterEvent *) {
    paused_ = true;
    timer_->stop();
}

// While a press is held, mouseReleaseEvent() decides whether to resume the timer.
void TodayVitalCarousel::leaveEvent(QEvent *) {
    if (pressed_) return; // a drag that leaves the strip still holds it
    paused_ = false;
    startTimer();
}

// Gives the place of a slot with its page at rest; paintEvent() shifts it by the page's offset. On
// the desktop a width of 812 makes cards of 400, the second starting at 412.
QRect TodayVitalCarousel::slideRect(int slot) const {
    if (!isDesktop()) return {0, 0, width(), kSlideHeight};
    const int w = (width() - 12) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return fromStart(rect(), slot * (w + 12), w, 0, kSlideHeight, rtl);
}

void TodayVitalCarousel::paintFrame(QPainter &p, const QRect &r, const QColor &accent, const ThemeData &t) const {
    // Frame: the accent itself in the light theme, a tint of it in the dark.
    if (t.isDark) {
        const QColor base = t.colors.surface;
        const qreal a = 0.16;
        // An opaque mix of 84 % surface and 16 % accent: channels 20 and 230 give 16.8 + 36.8, cut
        // to 53.
        const QColor fill(int(base.red() * (1 - a) + accent.red() * a),
                          int(base.green() * (1 - a) + accent.green() * a),
                          int(base.blue() * (1 - a) + accent.blue() * a));
        p.setPen(QPen(withOpacity(accent, 0.45), 1));
        p.setBrush(fill);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.shadow, 0.04));
        // The shadow is the same shape 2 px lower and has to be painted before the fill that
        // covers most of it.
        p.drawRoundedRect(QRectF(r).translated(0, 2), kRadius, kRadius);
        p.setBrush(accent);
    }
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// Draws one slide into r, which may lie on the widget or in a cached picture. With framed false
// the caller must already have painted the background, as the phone layout does with one frame for
// all its pages.
void TodayVitalCarousel::paintSlide(QPainter &p, const QRect &r, const VitalSlide &s, const QColor &accent,
                                    const ThemeData &t, bool framed) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool dark = t.isDark;
    if (framed) paintFrame(p, r, accent, t);
    // On the light theme the slide is filled with its grade's colour and its text stands in white.
    const QColor onFill = t.colors.onPrimary;
    const QColor onColour = dark ? t.colors.onSurface : onFill;
    const QColor iconColour = dark ? accent : onFill;
    const QColor detailColour = dark ? t.colors.onSurfaceVariant : withOpacity(onFill, 0.9);
    const QRect in = r.adjusted(12, 12, -12, -12);
    // Row 1: icon, title, status chip at the end.
    AppIcons::paint(p, s.icon, fromStart(in, 0, 20, in.top() + 2, 20, rtl), iconColour, rtl);
    const QFont chipFont = fontOf(t, 12, 700);
    // The 27 px beyond the text hold the dot, which runs from 8 to 14, the gap up to the text at
    // 19, and the space after it.
    const int chipW = QFontMetrics(chipFont).horizontalAdvance(s.statusLabel) + 16 + 11;
    const QRect chip = fromStart(in, in.width() - chipW, chipW, in.top(), 24, rtl);
    pill(p, chip, dark ? withOpacity(accent, 0.18) : withOpacity(onFill, 0.22),
         dark ? withOpacity(accent, 0.45) : withOpacity(onFill, 0.35));
    const QColor chipInk = dark ? accent : onFill;
    p.setPen(Qt::NoPen);
    p.setBrush(chipInk);
    const QRect dot = fromStart(chip, 8, 6, chip.center().y() - 2, 6, rtl);
    p.drawEllipse(dot);
    drawText(p, fromStart(chip, 19, chip.width() - 24, chip.top(), chip.height(), rtl), s.statusLabel, chipFont,
             chipInk, startOf(rtl));
    drawText(p, fromStart(in, 26, in.width() - 26 - chipW - 4, in.top(), 24, rtl), s.title, fontOf(t, 14, 700),
             onColour, startOf(rtl));
    // Row 2: the value.
    QFont valueFont = fontOf(t, 22, 800);
    valueFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    drawText(p, QRect(in.left(), in.top() + 38, in.width(), 40), s.value, valueFont, onColour, startOf(rtl));
    // Row 3: detail, then the link at the end.
    const QFont linkFont = fontOf(t, 12, 700);
    // The 20 px are the 16 px chevron and 4 px of space.
    const int linkW = QFontMetrics(linkFont).horizontalAdvance(s.actionLabel) + 20;
    const QRect row3(in.left(), in.bottom() - 22, in.width(), 22);
    drawText(p, fromStart(row3, 0, row3.width() - linkW - 4, row3.top(), row3.height(), rtl), s.detail,
             fontOf(t, 12, 400), detailColour, startOf(rtl));
    const QRect link = fromStart(row3, row3.width() - linkW, linkW, row3.top(), row3.height(), rtl);
    drawText(p, link.adjusted(rtl ? 16 : 0, 0, rtl ? 0 : -16, 0), s.actionLabel, linkFont, chipInk, startOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(link, linkW - 16, 16, link.center().y() - 8, 16, rtl), chipInk,
                    rtl);
}

void TodayVitalCarousel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Cleared before the early returns, so a click cannot hit buttons or dots that are no longer
    // drawn.
    prevButton_ = nextButton_ = {};
    dotRects_.clear();
    if (loading_) return; // the shimmering blocks stand in (placeSkeleton)
    if (slides_.isEmpty() || width() <= 0) return;
    const int pages = pageCount();
    const double pos = std::clamp(pos_, 0.0, double(pages - 1));
    const int stride = pageStride();
    // The pages within one page of where the strip stands, shifted by the drag or glide.
    const auto visiblePages = [&](const std::function<void(int page, int dx)> &draw) {
        p.save();
        p.setClipRect(rect());
        // At rest floor and ceil agree and one page is drawn. At pos 1.25 with a stride of 812,
        // pages 1 and 2 are drawn, shifted by -203 and 609 px times nextSide().
        for (int page = std::max(0, int(std::floor(pos))); page <= std::min(pages - 1, int(std::ceil(pos))); ++page)
            draw(page, int(std::lround((page - pos) * stride * nextSide())));
        p.restore();
    };
    if (isDesktop()) {
        // During a glide the cards only move, so each is painted once into a picture and then
        // copied. At rest or in a drag they are painted directly and the pictures are dropped.
        const bool gliding = glide_->isActive();
        if (!gliding) glideCards_.clear();
        visiblePages([&](int page, int dx) {
            for (int slot = 0; slot < 2; ++slot) {
                const int i = page * 2 + slot;
                if (i >= slides_.size()) continue;
                const QRect card = slideRect(slot).translated(dx, 0);
                if (!gliding) {
                    paintSlide(p, card, slides_[i], gradeColour(slides_[i].grade, t), t);
                    continue;
                }
                // Room for the frame's shadow below the card.
                const QMargins bleed(2, 2, 2, 4);
                auto cached = glideCards_.find(i);
                if (cached == glideCards_.end()) {
                    const qreal dpr = devicePixelRatioF();
                    // The size is in device pixels: a 100 by 50 card grows to 104 by 56 with its
                    // bleed and takes 208 by 112 at a ratio of 2. Setting the ratio lets the
                    // painting go on in logical units.
                    QPixmap picture(card.marginsAdded(bleed).size() * dpr);
                    picture.setDevicePixelRatio(dpr);
                    picture.fill(Qt::transparent);
                    QPainter pp(&picture);
                    pp.setRenderHint(QPainter::Antialiasing);
                    // A painter on a pixmap does not take over the widget's direction, so it is
                    // passed on by hand.
                    pp.setLayoutDirection(p.layoutDirection());
                    paintSlide(pp, QRect(QPoint(bleed.left(), bleed.top()), card.size()), slides_[i],
                               gradeColour(slides_[i].grade, t), t);
                    pp.end();
                    cached = glideCards_.insert(i, picture);
                }
                p.drawPixmap(card.topLeft() - QPoint(bleed.left(), bleed.top()), *cached);
            }
        });
        if (pages > 1) {
            // Previous, a dot per page, next; centred under the cards.
            const int dotsW = pages * 14 + 10;
            const int rowW = 28 + 4 + dotsW + 4 + 28;
            const int top = kSlideHeight + 8;
            const QRect row((width() - rowW) / 2, top, rowW, 28);
            prevButton_ = fromStart(row, 0, 28, top, 28, rtl);
            nextButton_ = fromStart(row, rowW - 28, 28, top, 28, rtl);
            AppIcons::paint(p, AppIcon::chevronStart, prevButton_.adjusted(4, 4, -4, -4), t.colors.onSurfaceVariant,
                            rtl);
            AppIcons::paint(p, AppIcon::chevronEnd, nextButton_.adjusted(4, 4, -4, -4), t.colors.onSurfaceVariant, rtl);
            double at = 32 + 4;
            for (int i = 0; i < pages; ++i) {
                const double near = std::max(0.0, 1 - std::abs(i - pos));
                // Dots are 6 px wide and the current one 22. At pos 1.25 dots 1 and 2 are 18 and
                // 10 wide; the sum stays 28, so the row keeps its length as pages turn.
                const int w = int(std::lround(6 + 16 * near));
                const QRect dot = fromStart(row, int(at) + 4, w, top + 12, 5, rtl);
                pill(p, dot, blend(withOpacity(t.colors.outline, t.isDark ? 0.45 : 0.7), t.colors.primary, near));
                // The click area is widened to the full 28 px of the row and by 4 px at either
                // end, where it meets the next dot's area.
                dotRects_ << dot.adjusted(-4, -12, 4, 11);
                at += w + 8;
            }
        }
        return;
    }
    // One slide a page; while between two, the frame's colour passes from one grade to the other.
    const int lower = int(std::floor(pos));
    // On the last page upper equals lower, so the blend stays within the list and gives that
    // slide's own colour.
    const int upper = std::min(pages - 1, lower + 1);
    const QColor accent =
        blend(gradeColour(slides_[lower].grade, t), gradeColour(slides_[upper].grade, t), pos - lower);
    // One frame round the pages and their dots, in the current slide's colour.
    paintFrame(p, QRect(0, 0, width(), kSlideHeight + 17), accent, t);
    visiblePages(
        [&](int page, int dx) { paintSlide(p, slideRect(0).translated(dx, 0), slides_[page], accent, t, false); });
    // A plain dot takes 6 + 7 = 13 px and the current one 22 + 7 = 29, so three slides need 55.
    // These dots are not added to dotRects_ and do not react to clicks.
    const int dotsW = int(slides_.size() - 1) * 13 + 29;
    double at = (width() - dotsW) / 2.0;
    for (int i = 0; i < slides_.size(); ++i) {
        const double near = std::max(0.0, 1 - std::abs(i - pos));
        const int w = int(std::lround(6 + 16 * near));
        // In the light theme the dots stand on the accent-coloured frame, so they use onPrimary to
        // remain visible.
        const QColor off = t.isDark ? withOpacity(t.colors.outline, 0.5) : withOpacity(t.colors.onPrimary, 0.38);
        const QColor on = t.isDark ? accent : t.colors.onPrimary;
        pill(p, fromStart(rect(), int(at) + 3, w, kSlideHeight + 2, 5, rtl), blend(off, on, near));
        at += w + 7;
    }
}

} // namespace qiro::app::dashboard
