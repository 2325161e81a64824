#include "features/dashboard/presentation/dashboard_cards.h"

#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

namespace {

constexpr int kSlideHeight = 148;
constexpr qreal kRadius = 16;

// A rectangle of `outer` placed from its start edge (right in a right-to-left layout).
QRect fromStart(const QRect &outer, int offset, int width, int top, int height, bool rtl) {
    const int x = rtl ? outer.right() + 1 - offset - width : outer.left() + offset;
    return {x, top, width, height};
}

QFont fontOf(const ThemeData &t, int px, int weight) {
    QFont f = t.text.bodyMedium.font;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

void drawText(QPainter &p, const QRect &r, const QString &text, const QFont &font, const QColor &colour,
              Qt::Alignment align) {
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, int(align | Qt::AlignVCenter | Qt::AlignAbsolute), shown);
}

Qt::Alignment startOf(bool rtl) { return rtl ? Qt::AlignRight : Qt::AlignLeft; }
Qt::Alignment endOf(bool rtl) { return rtl ? Qt::AlignLeft : Qt::AlignRight; }

void pill(QPainter &p, const QRectF &r, const QColor &fill, const QColor &border = {}) {
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Segments of a bar by weight, from the start edge.
void paintBar(QPainter &p, const QRect &r, const QList<QPair<int, QColor>> &segments, bool rtl, const QColor &track) {
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, track);
    int total = 0;
    for (const auto &s : segments)
        total += s.first;
    if (total > 0) {
        qreal at = 0;
        for (const auto &s : segments) {
            const qreal w = r.width() * qreal(s.first) / total;
            const QRectF seg = rtl ? QRectF(r.right() + 1 - at - w, r.top(), w, r.height())
                                   : QRectF(r.left() + at, r.top(), w, r.height());
            p.fillRect(seg, s.second);
            at += w;
        }
    }
    p.restore();
}

int weightOf(double share) { return std::clamp(int(std::lround(share * 100)), 1, 100); }

} // namespace

void paintDashboardCard(QPainter &p, const QRectF &r, const ThemeData &t) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(t.colors.outlineVariant, t.isDark ? 0.45 : 0.6), 1));
    p.setBrush(t.isDark ? t.colors.surfaceContainerLow : t.colors.surface);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

QColor gradeColour(VitalGrade grade, const ThemeData &t) {
    const ThemeGradeColors &g = t.grades;
    switch (grade) {
    case VitalGrade::thriving: return g.thriving;
    case VitalGrade::good: return g.good;
    case VitalGrade::neutral: return g.neutral;
    case VitalGrade::warning: return g.warning;
    case VitalGrade::critical: break;
    }
    return g.critical;
}

QString dashboardMoney(const std::optional<double> &amount) {
    if (!amount) return QStringLiteral("نامعلوم");
    return MoneyFormatter::formatPrice(*amount);
}

QList<VitalSlide> buildVitalSlides(const DashboardSummary &s) {
    const auto slide = [](QString id, QString title, QString value, const VitalEvaluationResult &e, QString action,
                          QString route) {
        return VitalSlide{std::move(id), std::move(title), e.label,           std::move(value),
                          e.detail,      e.grade,          std::move(action), std::move(route)};
    };
    const std::optional<double> net = s.finance.netIncomeToday;
    QString stock;
    AppIcon stockIcon = AppIcon::checkCircleOutline;
    if (!s.inventory.known) {
        stock = QStringLiteral("نامعلوم");
        stockIcon = AppIcon::inventory;
    } else if (s.inventory.deficitItemsCount >= 1) {
        stock = common::toPersianDigits(s.inventory.deficitItemsCount) + QStringLiteral(" قلم کسری منفی");
        stockIcon = AppIcon::warningRounded;
    } else if (s.inventory.outOfStockItemsCount >= 1) {
        stock = common::toPersianDigits(s.inventory.outOfStockItemsCount) + QStringLiteral(" قلم ناموجود");
        stockIcon = AppIcon::minusCircle;
    } else {
        stock = QStringLiteral("بدون کسری — وضعیت مطلوب");
    }
    QList<VitalSlide> slides = {
        slide(QStringLiteral("vital_net_profit"), QStringLiteral("سود خالص امروز"),
              net ? dashboardMoney(net) + QStringLiteral(" تومان") : QStringLiteral("نامعلوم"),
              VitalGradingEngine::evaluateNetProfit(s.finance), QStringLiteral("جزئیات مالی"),
              QStringLiteral("/orders/analytics")),
        slide(QStringLiteral("vital_inventory_deficit"), QStringLiteral("کمبود در انبار"), stock,
              VitalGradingEngine::evaluateInventory(s.inventory), QStringLiteral("مدیریت انبار"),
              QStringLiteral("/inventory")),
        slide(QStringLiteral("vital_gross_sales"), QStringLiteral("فروش کل امروز"),
              dashboardMoney(s.finance.grossSalesToday) + QStringLiteral(" تومان"),
              VitalGradingEngine::evaluateSales(s.benchmarks, s.finance),
              QStringLiteral("مشاهده سفارش‌ها"), QStringLiteral("/orders/list")),
        slide(QStringLiteral("vital_orders_pace"), QStringLiteral("سفارش‌های امروز"),
              common::toPersianDigits(s.orders.totalOrdersToday) + QStringLiteral(" سفارش"),
              VitalGradingEngine::evaluateOrders(s.benchmarks, s.orders),
              QStringLiteral("فهرست سفارش‌ها"), QStringLiteral("/orders/list")),
    };
    // Savings, the stock's state, a point of sale, a long receipt.
    slides[0].icon = AppIcon::coin;
    slides[1].icon = stockIcon;
    slides[2].icon = AppIcon::payments;
    slides[3].icon = AppIcon::receiptLong;
    return slides;
}

// ---- carousel ----

namespace {

double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

QColor blend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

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
    timer_->onTimeout([this] { tick(); });
    glide_->onTimeout([this] { glideStep(); });
    startTimer();
}

TodayVitalCarousel::~TodayVitalCarousel() = default;

bool TodayVitalCarousel::isDesktop() const { return window()->width() >= 1024; }

void TodayVitalCarousel::setSummary(const std::optional<DashboardSummary> &summary, bool loading) {
    loading_ = loading && !summary;
    slides_ = summary ? buildVitalSlides(*summary) : QList<VitalSlide>{};
    glideCards_.clear();
    index_ = std::clamp(index_, 0, std::max(0, pageCount() - 1));
    pos_ = std::clamp(pos_, 0.0, double(std::max(0, pageCount() - 1)));
    setVisible(loading_ || !slides_.isEmpty());
    placeSkeleton();
    updateGeometry();
    update();
}

void TodayVitalCarousel::placeSkeleton() {
    if (!loading_) {
        if (skeleton_) skeleton_->hide();
        return;
    }
    if (skeleton_ && skeletonDesktop_ != isDesktop()) {
        skeleton_->hide();
        skeleton_->deleteLater();
        skeleton_ = nullptr;
    }
    if (!skeleton_) {
        skeletonDesktop_ = isDesktop();
        skeleton_ = new AppSkeletonGroup(this);
        skeleton_->setObjectName(QStringLiteral("todayVitalCarouselSkeleton"));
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
    index_ = ((page % pages) + pages) % pages;
    pos_ = index_;
    update();
}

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
        glide_->start(std::clamp(left, std::chrono::milliseconds(1), kGlideFrame), true);
    }
    update();
}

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
    if (pages > 0) glideTo((index_ + 1) % pages, kPageGlide);
}

void TodayVitalCarousel::previous() {
    const int pages = pageCount();
    if (pages > 0) glideTo((index_ + pages - 1) % pages, kPageGlide);
}

QSize TodayVitalCarousel::sizeHint() const {
    if (loading_) return {360, isDesktop() ? kSlideHeight + 13 : 168};
    return {360, kSlideHeight + (isDesktop() ? 38 : 17)};
}

void TodayVitalCarousel::startTimer() { timer_->start(std::chrono::seconds(5)); }

void TodayVitalCarousel::tick() {
    if (!isVisible() || paused_ || slides_.isEmpty()) return;
    if (pageCount() <= 1) return;
    next();
}

void TodayVitalCarousel::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Between the one-slide and two-slide layouts the page keeps its number, within range.
    const int last = std::max(0, pageCount() - 1);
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
    pressPos_ = pos_;
    lastMoveAt_ = clock_.steadyNow();
    velocity_ = 0;
}

void TodayVitalCarousel::mouseMoveEvent(QMouseEvent *e) {
    if (!pressed_ || slides_.isEmpty()) return;
    const QPointF at = e->position();
    const double dx = at.x() - pressAt_.x();
    if (!dragging_) {
        if (std::abs(dx) <= kDragSlop || std::abs(dx) < std::abs(at.y() - pressAt_.y())) return;
        dragging_ = true;
    }
    const double stride = pageStride();
    const double last = std::max(0, pageCount() - 1);
    pos_ = std::clamp(pressPos_ - dx * nextSide() / stride, 0.0, last);
    const auto now = clock_.steadyNow();
    const double seconds = std::chrono::duration<double>(now - lastMoveAt_).count();
    if (seconds > 0) velocity_ = -(at.x() - lastAt_.x()) * nextSide() / stride / seconds;
    lastAt_ = at;
    lastMoveAt_ = now;
    update();
}

void TodayVitalCarousel::mouseReleaseEvent(QMouseEvent *e) {
    if (dragging_) mouseMoveEvent(e); // where the pointer was let go counts
    pressed_ = false;
    paused_ = underMouse();
    if (!paused_) startTimer();
    if (dragging_) {
        dragging_ = false;
        const int pages = pageCount();
        const int from = std::clamp(int(std::lround(pressPos_)), 0, std::max(0, pages - 1));
        const double moved = pos_ - from;
        int target = int(std::lround(pos_));
        if (moved > kTurnShare || velocity_ > kFlingPagesPerSecond) target = std::max(target, from + 1);
        if (moved < -kTurnShare || velocity_ < -kFlingPagesPerSecond) target = std::min(target, from - 1);
        glideTo(std::clamp(target, 0, std::max(0, pages - 1)), kSettleGlide);
        return;
    }
    const QPoint at = e->position().toPoint();
    if (prevButton_.contains(at)) return previous();
    if (nextButton_.contains(at)) return next();
    for (int i = 0; i < dotRects_.size(); ++i)
        if (dotRects_[i].contains(at)) return glideTo(i, kPageGlide);
    for (int slot = 0; slot < (isDesktop() ? 2 : 1); ++slot) {
        const int i = isDesktop() ? index_ * 2 + slot : index_;
        if (i < slides_.size() && slideRect(slot).contains(at) && onTap_) return onTap_(slides_[i]);
    }
}

void TodayVitalCarousel::enterEvent(QEnterEvent *) {
    paused_ = true;
    timer_->stop();
}

void TodayVitalCarousel::leaveEvent(QEvent *) {
    if (pressed_) return; // a drag that leaves the strip still holds it
    paused_ = false;
    startTimer();
}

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
        const QColor fill(int(base.red() * (1 - a) + accent.red() * a),
                          int(base.green() * (1 - a) + accent.green() * a),
                          int(base.blue() * (1 - a) + accent.blue() * a));
        p.setPen(QPen(withOpacity(accent, 0.45), 1));
        p.setBrush(fill);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.shadow, 0.04));
        p.drawRoundedRect(QRectF(r).translated(0, 2), kRadius, kRadius);
        p.setBrush(accent);
    }
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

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
        for (int page = std::max(0, int(std::floor(pos))); page <= std::min(pages - 1, int(std::ceil(pos))); ++page)
            draw(page, int(std::lround((page - pos) * stride * nextSide())));
        p.restore();
    };
    if (isDesktop()) {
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
                    QPixmap picture(card.marginsAdded(bleed).size() * dpr);
                    picture.setDevicePixelRatio(dpr);
                    picture.fill(Qt::transparent);
                    QPainter pp(&picture);
                    pp.setRenderHint(QPainter::Antialiasing);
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
                const int w = int(std::lround(6 + 16 * near));
                const QRect dot = fromStart(row, int(at) + 4, w, top + 12, 5, rtl);
                pill(p, dot, blend(withOpacity(t.colors.outline, t.isDark ? 0.45 : 0.7), t.colors.primary, near));
                dotRects_ << dot.adjusted(-4, -12, 4, 11);
                at += w + 8;
            }
        }
        return;
    }
    // One slide a page; while between two, the frame's colour passes from one grade to the other.
    const int lower = int(std::floor(pos));
    const int upper = std::min(pages - 1, lower + 1);
    const QColor accent =
        blend(gradeColour(slides_[lower].grade, t), gradeColour(slides_[upper].grade, t), pos - lower);
    // One frame round the pages and their dots, in the current slide's colour.
    paintFrame(p, QRect(0, 0, width(), kSlideHeight + 17), accent, t);
    visiblePages(
        [&](int page, int dx) { paintSlide(p, slideRect(0).translated(dx, 0), slides_[page], accent, t, false); });
    const int dotsW = int(slides_.size() - 1) * 13 + 29;
    double at = (width() - dotsW) / 2.0;
    for (int i = 0; i < slides_.size(); ++i) {
        const double near = std::max(0.0, 1 - std::abs(i - pos));
        const int w = int(std::lround(6 + 16 * near));
        const QColor off = t.isDark ? withOpacity(t.colors.outline, 0.5) : withOpacity(t.colors.onPrimary, 0.38);
        const QColor on = t.isDark ? accent : t.colors.onPrimary;
        pill(p, fromStart(rect(), int(at) + 3, w, kSlideHeight + 2, 5, rtl), blend(off, on, near));
        at += w + 7;
    }
}

// ---- orders status grid ----

namespace {

// A stage's colour from the theme; none means the plain one.
using StageTone = QColor (*)(const ThemeData &);
struct StageDef {
    const char *status;
    const char *label;
    StageTone tone;
    AppIcon icon;
};
const StageDef kStages[] = {
    {"pending", "در انتظار", [](const ThemeData &t) { return t.status.onWarningSoft; }, AppIcon::timer},
    {"preparing", "آماده‌سازی", [](const ThemeData &t) { return t.status.warning; }, AppIcon::ramenDining},
    {"ready", "آماده تحویل", [](const ThemeData &t) { return t.status.success; }, AppIcon::shoppingBag},
    {"delivered", "تحویل شده", nullptr, AppIcon::check},
};
const StageDef kChips[] = {
    {"confirmed", "تایید شده", nullptr, AppIcon::checkCircleOutline},
    {"cancelled", "لغو شده", [](const ThemeData &t) { return t.status.onDangerSoft; }, AppIcon::cancelCircle},
};

QColor stageColour(const StageDef &d, const ThemeData &t, bool chip) {
    if (d.tone) return d.tone(t);
    return chip ? t.colors.onSurfaceVariant : t.colors.primary;
}

} // namespace

TodayOrdersStatusGrid::TodayOrdersStatusGrid(DashboardOrdersSummary orders,
                                             std::function<void(const QString &)> onStatus, QWidget *parent)
    : QWidget(parent), orders_(std::move(orders)), onStatus_(std::move(onStatus)) {
    setObjectName(QStringLiteral("todayOrdersStatusGrid"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qint64 TodayOrdersStatusGrid::countOf(const QString &status) const {
    if (status == QLatin1String("pending")) return orders_.pending();
    if (status == QLatin1String("preparing")) return orders_.preparing();
    if (status == QLatin1String("ready")) return orders_.ready();
    if (status == QLatin1String("delivered")) return orders_.delivered();
    if (status == QLatin1String("confirmed")) return orders_.confirmed();
    if (status == QLatin1String("cancelled")) return orders_.cancelled();
    return 0;
}

QRect TodayOrdersStatusGrid::statusRect(const QString &status) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const int arrow = 14;
    const int w = (in.width() - 3 * arrow) / 4;
    for (int i = 0; i < 4; ++i)
        if (status == QLatin1String(kStages[i].status))
            return fromStart(in, i * (w + arrow), w, in.top() + 40, 84, rtl);
    const int cw = (in.width() - 8) / 2;
    for (int i = 0; i < 2; ++i)
        if (status == QLatin1String(kChips[i].status)) return fromStart(in, i * (cw + 8), cw, in.top() + 134, 40, rtl);
    return {};
}

QRect TodayOrdersStatusGrid::viewAllRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    return fromStart(in, in.width() - 96, 96, in.top(), 28, rtl);
}

void TodayOrdersStatusGrid::mouseMoveEvent(QMouseEvent *e) {
    bool active = viewAllRect().contains(e->position().toPoint());
    for (const auto *list : {&kStages[0], &kChips[0]}) {
        const int n = list == &kStages[0] ? 4 : 2;
        for (int i = 0; i < n; ++i)
            if (countOf(QLatin1String(list[i].status)) > 0 &&
                statusRect(QLatin1String(list[i].status)).contains(e->position().toPoint()))
                active = true;
    }
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TodayOrdersStatusGrid::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint at = e->position().toPoint();
    if (!onStatus_) return;
    if (viewAllRect().contains(at)) return onStatus_(QString());
    for (const StageDef &d : kStages)
        if (countOf(QLatin1String(d.status)) > 0 && statusRect(QLatin1String(d.status)).contains(at))
            return onStatus_(QLatin1String(d.status));
    for (const StageDef &d : kChips)
        if (countOf(QLatin1String(d.status)) > 0 && statusRect(QLatin1String(d.status)).contains(at))
            return onStatus_(QLatin1String(d.status));
}

void TodayOrdersStatusGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    // Header: icon, title, the day's total, the view-all link.
    AppIcons::paint(p, AppIcon::receiptLong, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    const QFont title = fontOf(t, 15, 700);
    const QString titleText = QStringLiteral("سفارش‌های امروز");
    const int titleW = QFontMetrics(title).horizontalAdvance(titleText) + 4;
    drawText(p, fromStart(in, 26, titleW, in.top(), 28, rtl), titleText, title, t.colors.onSurface, startOf(rtl));
    const QString total = common::toPersianDigits(orders_.totalOrdersToday) + QStringLiteral(" سفارش");
    const QFont pillFont = fontOf(t, 12, 700);
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(total) + 16;
    // The day's total, when it fits before the link.
    if (26 + titleW + 8 + pillW <= in.width() - viewAllRect().width() - 8) {
        const QRect totalPill = fromStart(in, 26 + titleW + 8, pillW, in.top() + 3, 22, rtl);
        pill(p, totalPill, withOpacity(t.colors.primary, 0.12));
        drawText(p, totalPill, total, pillFont, t.colors.primary, Qt::AlignHCenter);
    }
    const QRect all = viewAllRect();
    drawText(p, all.adjusted(rtl ? 16 : 0, 0, rtl ? 0 : -16, 0), QStringLiteral("مشاهده همه"), fontOf(t, 12, 700),
             t.colors.primary, endOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(all, 80, 16, all.center().y() - 8, 16, rtl), t.colors.primary,
                    rtl);
    // Pipeline.
    for (int i = 0; i < 4; ++i) {
        const StageDef &d = kStages[i];
        const QRect r = statusRect(QLatin1String(d.status));
        const qint64 count = countOf(QLatin1String(d.status));
        const QColor accent = stageColour(d, t, false);
        const bool on = count > 0;
        p.setPen(QPen(on ? withOpacity(accent, t.isDark ? 0.45 : 0.35)
                         : withOpacity(t.colors.outlineVariant, t.isDark ? 0.35 : 0.3),
                      1));
        p.setBrush(on ? withOpacity(accent, t.isDark ? 0.16 : 0.08) : t.colors.surfaceContainerLowest);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QColor ink = on ? accent : withOpacity(t.colors.onSurfaceVariant, 0.4);
        AppIcons::paint(p, d.icon, QRect(r.center().x() - 9, r.top() + 8, 18, 18), ink, rtl);
        drawText(p, QRect(r.left() + 2, r.top() + 30, r.width() - 4, 20), QString::fromUtf8(d.label),
                 fontOf(t, r.width() < 96 ? 10 : 12, on ? 700 : 500),
                 on ? t.colors.onSurface : withOpacity(t.colors.onSurfaceVariant, 0.6), Qt::AlignHCenter);
        drawText(p, QRect(r.left(), r.top() + 52, r.width(), 24), common::toPersianDigits(count), fontOf(t, 16, 800),
                 on ? accent : withOpacity(t.colors.onSurfaceVariant, 0.35), Qt::AlignHCenter);
        if (i < 3)
            AppIcons::paint(p, AppIcon::chevronEnd,
                            fromStart(QRect(rtl ? r.left() - 14 : r.right() + 1, r.top(), 14, r.height()), 2, 10,
                                      r.center().y() - 5, 10, false),
                            withOpacity(t.colors.outlineVariant, 0.5), rtl);
    }
    // Side statuses.
    for (const StageDef &d : kChips) {
        const QRect r = statusRect(QLatin1String(d.status));
        const qint64 count = countOf(QLatin1String(d.status));
        const QColor accent = stageColour(d, t, true);
        p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.4), 1));
        p.setBrush(t.colors.surfaceContainerLowest);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QColor ink = count > 0 ? accent : withOpacity(t.colors.onSurfaceVariant, 0.4);
        AppIcons::paint(p, d.icon, fromStart(r, 10, 18, r.center().y() - 9, 18, rtl), ink, rtl);
        drawText(p, fromStart(r, 34, r.width() - 80, r.top(), r.height(), rtl), QString::fromUtf8(d.label),
                 fontOf(t, 12, 600), t.colors.onSurface, startOf(rtl));
        drawText(p, fromStart(r, r.width() - 46, 36, r.top(), r.height(), rtl), common::toPersianDigits(count),
                 fontOf(t, 14, 800), count > 0 ? accent : t.colors.onSurfaceVariant, endOf(rtl));
    }
}

// ---- pending banner ----

TodayPendingOrdersBanner::TodayPendingOrdersBanner(qint64 pending, bool wide, std::function<void()> onReview,
                                                   QWidget *parent)
    : QWidget(parent), pending_(pending), wide_(wide) {
    setObjectName(QStringLiteral("todayPendingOrdersBanner"));
    if (pending_ < 1) {
        setFixedSize(0, 0);
        return;
    }
    setFixedHeight(wide ? 128 : 138);
    button_ = new AppButton(QStringLiteral("مشاهده و بررسی سفارش‌ها"), AppButtonType::primary,
                            AppIcon::none, this);
    button_->setObjectName(QStringLiteral("pendingOrdersReview"));
    button_->setTrailingIcon(AppIcon::chevronEnd);
    button_->setOnPressed(std::move(onReview));
}

void TodayPendingOrdersBanner::resizeEvent(QResizeEvent *) {
    if (!button_) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const int w = wide_ ? std::min(280, in.width()) : in.width();
    button_->setGeometry(fromStart(in, 0, w, in.bottom() - 43, 44, rtl));
}

void TodayPendingOrdersBanner::paintEvent(QPaintEvent *) {
    if (pending_ < 1) return;
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor amber = t.status.onWarningSoft;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(amber, 0.4), 1));
    p.setBrush(withOpacity(amber, t.isDark ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    AppIcons::paint(p, AppIcon::bellRinging, fromStart(in, 0, 22, in.top() + 2, 22, rtl), amber, rtl);
    const QFont title = fontOf(t, 15, 700);
    const QString titleText = QStringLiteral("سفارش‌های در انتظار تایید");
    const int titleW = std::min(QFontMetrics(title).horizontalAdvance(titleText) + 4, in.width() - 110);
    drawText(p, fromStart(in, 30, titleW, in.top(), 26, rtl), titleText, title, t.colors.onSurface, startOf(rtl));
    const QString count = common::toPersianDigits(pending_) + QStringLiteral(" جدید");
    const QFont pf = fontOf(t, 12, 700);
    const QRect pr =
        fromStart(in, 30 + titleW + 8, QFontMetrics(pf).horizontalAdvance(count) + 16, in.top() + 2, 22, rtl);
    pill(p, pr, amber);
    drawText(p, pr, count, pf, t.isDark ? t.colors.onInverseSurface : t.colors.onPrimary, Qt::AlignHCenter);
    drawText(
        p, QRect(in.left(), in.top() + 30, in.width(), 22),
        QStringLiteral(
            "جهت جلوگیری از تاخیر و آغاز آماده‌سازی، سفارش‌ها را بررسی کنید."),
        fontOf(t, 12, 400), t.colors.onSurfaceVariant, startOf(rtl));
}

// ---- finance ----

TodayFinanceCard::TodayFinanceCard(DashboardFinanceSummary finance, bool wide, QWidget *parent)
    : QWidget(parent), f_(std::move(finance)), wide_(wide) {
    setObjectName(QStringLiteral("todayFinanceCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize TodayFinanceCard::sizeHint() const {
    const int bar = f_.grossSalesToday > 0 && f_.inventoryCostToday ? 20 : 0;
    const int rows = wide_ ? 2 : 3;
    return {360, 14 + 28 + bar + 12 + rows * 60 + (rows - 1) * 6 + 14};
}

QStringList TodayFinanceCard::figureTexts() const {
    return {dashboardMoney(f_.grossSalesToday), dashboardMoney(f_.inventoryCostToday),
            dashboardMoney(f_.averageOrderValue), dashboardMoney(f_.estimatedGrossProfitToday),
            dashboardMoney(f_.netIncomeToday)};
}

QString TodayFinanceCard::marginText() const {
    if (f_.grossSalesToday <= 0 || !f_.profitMarginPercentage) return {};
    return persianWhole(*f_.profitMarginPercentage) + QStringLiteral("٪ حاشیه سود");
}

void TodayFinanceCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const bool known = f_.estimatedGrossProfitToday.has_value();
    const bool profitable = known && *f_.estimatedGrossProfitToday >= 0;
    const QColor profit = !known ? t.colors.onSurfaceVariant : profitable ? t.status.success : t.status.onDangerSoft;
    AppIcons::paint(p, AppIcon::payments, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    const QString margin = marginText();
    const int marginW = margin.isEmpty() ? 0 : QFontMetrics(fontOf(t, 12, 700)).horizontalAdvance(margin) + 42;
    drawText(p, fromStart(in, 26, in.width() - 26 - marginW, in.top(), 28, rtl), QStringLiteral("خلاصه مالی امروز"),
             fontOf(t, 15, 700), t.colors.onSurface, startOf(rtl));
    if (!margin.isEmpty()) {
        const QFont pf = fontOf(t, 12, 700);
        const int w = QFontMetrics(pf).horizontalAdvance(margin) + 34;
        const QRect pr = fromStart(in, in.width() - w, w, in.top() + 2, 24, rtl);
        pill(p, pr, withOpacity(profit, t.isDark ? 0.2 : 0.12));
        AppIcons::paint(p, profitable ? AppIcon::trendingUp : AppIcon::trendingDown,
                        fromStart(pr, 8, 16, pr.top() + 4, 16, rtl), profit, rtl);
        drawText(p, fromStart(pr, 26, w - 30, pr.top(), pr.height(), rtl), margin, pf, profit, startOf(rtl));
    }
    int top = in.top() + 28;
    if (f_.grossSalesToday > 0 && f_.inventoryCostToday && f_.estimatedGrossProfitToday) {
        const double base = f_.grossSalesToday;
        const double costShare = std::clamp(*f_.inventoryCostToday / base, 0.0, 1.0);
        const double profitShare = std::clamp(*f_.estimatedGrossProfitToday / base, 0.0, 1.0);
        QList<QPair<int, QColor>> segments;
        if (costShare > 0.01) segments << qMakePair(weightOf(costShare), t.status.warning);
        if (profitShare > 0.01) segments << qMakePair(weightOf(profitShare), profit);
        top += 12;
        paintBar(p, QRect(in.left(), top, in.width(), 8), segments, rtl, withOpacity(t.colors.outlineVariant, 0.3));
        top += 8;
    }
    // The figures stay at the bottom when the card is stretched.
    const int rows = wide_ ? 2 : 3;
    top = std::max(top + 12, in.bottom() + 1 - (rows * 60 + (rows - 1) * 6));
    struct Tile {
        QString label;
        std::optional<double> value;
        QColor ink, dot;
        bool emphasis;
    };
    const QColor cost = t.status.onWarningSoft;
    const Tile tiles[] = {
        {QStringLiteral("فروش کل امروز"), f_.grossSalesToday, t.colors.primary, t.colors.primary, false},
        {QStringLiteral("هزینه مواد مصرفی"), f_.inventoryCostToday, cost, t.status.warning, false},
        {QStringLiteral("میانگین هر سفارش"), f_.averageOrderValue, t.colors.onSurface, t.colors.outline, false},
        {QStringLiteral("سود ناخالص تقریبی"), f_.estimatedGrossProfitToday, profit, profit, false},
        {QStringLiteral("سود خالص"), f_.netIncomeToday, profit, profit, true},
    };
    // Wide: three, then two; narrow: two, two, then the average alone.
    const QList<QList<int>> layout =
        wide_ ? QList<QList<int>>{{0, 1, 2}, {3, 4}} : QList<QList<int>>{{0, 1}, {3, 4}, {2}};
    for (const QList<int> &row : layout) {
        const int n = int(row.size());
        const int w = (in.width() - (n - 1) * 8) / n;
        for (int c = 0; c < n; ++c) {
            const Tile &tile = tiles[row[c]];
            const QRect r = fromStart(in, c * (w + 8), w, top, 60, rtl);
            p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.45), 1));
            p.setBrush(t.colors.surfaceContainerLowest);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(tile.dot);
            p.drawEllipse(fromStart(r, 10, 6, r.top() + 15, 6, rtl));
            drawText(p, fromStart(r, 22, r.width() - 30, r.top() + 6, 22, rtl), tile.label, fontOf(t, 12, 400),
                     t.colors.onSurfaceVariant, startOf(rtl));
            // The value and its unit shrink together to fit the tile; they never wrap or lose digits.
            const QString value = dashboardMoney(tile.value);
            const QString unit = tile.value ? QStringLiteral("تومان") : QString();
            const int room = r.width() - 20;
            qreal scale = 1.0;
            QFont vf, uf;
            int vw = 0, uw = 0;
            for (;; scale -= 0.05) {
                vf = fontOf(t, int(std::lround((tile.emphasis ? 16 : 14) * scale)), tile.emphasis ? 800 : 700);
                uf = fontOf(t, int(std::lround(11 * scale)), 400);
                vw = QFontMetrics(vf).horizontalAdvance(value);
                uw = unit.isEmpty() ? 0 : QFontMetrics(uf).horizontalAdvance(unit) + 3;
                if (vw + uw <= room || scale <= 0.5) break;
            }
            drawText(p, fromStart(r, 10, std::min(vw + 2, room), r.top() + 30, 24, rtl), value, vf,
                     tile.value ? tile.ink : t.colors.onSurfaceVariant, startOf(rtl));
            if (!unit.isEmpty())
                drawText(
                    p, fromStart(r, 10 + std::min(vw + 2, room) + 3, std::max(0, room - vw - 2), r.top() + 31, 24, rtl),
                    unit, uf, withOpacity(t.colors.onSurfaceVariant, 0.7), startOf(rtl));
        }
        top += 66;
    }
}

// ---- stock ----

TodayInventoryQuickCard::TodayInventoryQuickCard(DashboardInventorySummary inventory, std::function<void()> onManage,
                                                 QWidget *parent)
    : QWidget(parent), inv_(std::move(inventory)), onManage_(std::move(onManage)) {
    setObjectName(QStringLiteral("todayInventoryQuickCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QStringList TodayInventoryQuickCard::figureTexts() const {
    if (!inv_.known) return {QStringLiteral("نامعلوم")};
    return {common::toPersianDigits(inv_.inStockItemsCount), common::toPersianDigits(inv_.outOfStockItemsCount),
            common::toPersianDigits(inv_.deficitItemsCount), dashboardMoney(inv_.totalInventoryValue)};
}

QRect TodayInventoryQuickCard::manageRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    return fromStart(in, in.width() - 100, 100, in.top(), 28, rtl);
}

void TodayInventoryQuickCard::mouseReleaseEvent(QMouseEvent *e) {
    if (manageRect().contains(e->position().toPoint()) && onManage_) onManage_();
}

void TodayInventoryQuickCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    AppIcons::paint(p, AppIcon::inventory, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    drawText(p, fromStart(in, 26, in.width() - 130, in.top(), 28, rtl), QStringLiteral("موجودی انبار"),
             fontOf(t, 15, 700), t.colors.onSurface, startOf(rtl));
    const QRect link = manageRect();
    drawText(p, link.adjusted(rtl ? 16 : 0, 0, rtl ? 0 : -16, 0), QStringLiteral("مدیریت انبار"), fontOf(t, 12, 700),
             t.colors.primary, endOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(link, 84, 16, link.center().y() - 8, 16, rtl), t.colors.primary,
                    rtl);
    if (!inv_.known) {
        // Built without the cloud: no stock figure is known here.
        drawText(p, QRect(in.left(), in.top() + 44, in.width(), 24), QStringLiteral("نامعلوم"), fontOf(t, 16, 800),
                 t.colors.onSurfaceVariant, startOf(rtl));
        drawText(p, QRect(in.left(), in.top() + 72, in.width(), 22),
                 QStringLiteral("آمار انبار بدون اتصال در دسترس نیست"), fontOf(t, 12, 400), t.colors.onSurfaceVariant,
                 startOf(rtl));
        return;
    }
    struct Cls {
        QString label;
        qint64 count;
        QColor colour;
        bool highlight;
    };
    const Cls classes[] = {
        {QStringLiteral("موجود"), inv_.inStockItemsCount, t.status.success, false},
        {QStringLiteral("ناموجود"), inv_.outOfStockItemsCount, t.status.onWarningSoft, false},
        {QStringLiteral("کسری منفی"), inv_.deficitItemsCount, t.status.onDangerSoft, inv_.deficitItemsCount > 0},
    };
    const qint64 total = inv_.inStockItemsCount + inv_.outOfStockItemsCount + inv_.deficitItemsCount;
    int top = in.top() + 28;
    if (total >= 1) {
        QList<QPair<int, QColor>> segments;
        for (const Cls &c : classes) {
            const double share = std::clamp(double(c.count) / double(total), 0.0, 1.0);
            if (share > 0.001) segments << qMakePair(weightOf(share), c.colour);
        }
        top += 12;
        paintBar(p, QRect(in.left(), top, in.width(), 8), segments, rtl, withOpacity(t.colors.outlineVariant, 0.3));
        top += 8;
    }
    top += 12;
    const int w = (in.width() - 16) / 3;
    for (int i = 0; i < 3; ++i) {
        const Cls &c = classes[i];
        const QRect r = fromStart(in, i * (w + 8), w, top, 56, rtl);
        p.setPen(QPen(c.highlight ? withOpacity(c.colour, t.isDark ? 0.45 : 0.4)
                                  : withOpacity(t.colors.outlineVariant, t.isDark ? 0.45 : 0.35),
                      1));
        p.setBrush(c.highlight ? withOpacity(c.colour, t.isDark ? 0.2 : 0.08) : t.colors.surfaceContainerLowest);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QFont lf = fontOf(t, 12, c.highlight ? 700 : 600);
        const int lw = QFontMetrics(lf).horizontalAdvance(c.label);
        const QRect lr(r.center().x() - (lw + 11) / 2, r.top() + 6, lw + 11, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(c.colour);
        p.drawEllipse(fromStart(lr, 0, 6, lr.center().y() - 3, 6, rtl));
        drawText(p, fromStart(lr, 11, lw + 2, lr.top(), lr.height(), rtl), c.label, lf,
                 c.highlight ? c.colour : t.colors.onSurfaceVariant, startOf(rtl));
        drawText(p, QRect(r.left(), r.top() + 28, r.width(), 24), common::toPersianDigits(c.count), fontOf(t, 16, 800),
                 c.highlight ? c.colour : t.colors.onSurface, Qt::AlignHCenter);
    }
    // Footer at the bottom: the stock value, and today's consumption when there was any.
    const QRect foot(in.left(), std::max(top + 64, in.bottom() - 35), in.width(), 36);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.outlineVariant, 0.18));
    p.drawRoundedRect(foot, 10, 10);
    const int half = inv_.todayConsumptionValue > 0 ? foot.width() / 2 : foot.width();
    // Icon, caption and figure in bold, then the smaller dimmed unit; the whole half shrinks to fit.
    const auto figure = [&](const QRect &r, AppIcon icon, const QString &caption, double amount) {
        const QString money = caption + dashboardMoney(amount);
        const QString unit = QStringLiteral("تومان");
        const int room = std::max(0, r.width() - 22);
        qreal scale = 1.0;
        QFont mf, uf;
        int mw = 0, uw = 0;
        for (;; scale -= 0.05) {
            mf = fontOf(t, int(std::lround(12 * scale)), 700);
            uf = fontOf(t, int(std::lround(11 * scale)), 400);
            mw = QFontMetrics(mf).horizontalAdvance(money);
            uw = QFontMetrics(uf).horizontalAdvance(unit) + 3;
            if (mw + uw <= room || scale <= 0.6) break;
        }
        AppIcons::paint(p, icon, fromStart(r, 0, 16, r.center().y() - 8, 16, rtl), t.colors.onSurfaceVariant, rtl);
        drawText(p, fromStart(r, 22, std::min(mw + 2, room), r.top(), r.height(), rtl), money, mf, t.colors.onSurface,
                 startOf(rtl));
        drawText(p, fromStart(r, 22 + std::min(mw + 2, room) + 3, std::max(0, room - mw - 5), r.top(), r.height(), rtl),
                 unit, uf, withOpacity(t.colors.onSurfaceVariant, 0.7), startOf(rtl));
    };
    figure(fromStart(foot, 10, half - 14, foot.top(), foot.height(), rtl), AppIcon::payments,
           QStringLiteral("ارزش موجودی: "), inv_.totalInventoryValue);
    if (inv_.todayConsumptionValue > 0)
        figure(fromStart(foot, half, half - 10, foot.top(), foot.height(), rtl), AppIcon::dinnerDining,
               QStringLiteral("مصرف: "), inv_.todayConsumptionValue);
}

// ---- launchpad ----

DashboardCatalogLaunchpadCard::DashboardCatalogLaunchpadCard(std::function<void()> onAdd,
                                                             std::function<void()> onImport, bool mayManage, bool wide,
                                                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboardCatalogLaunchpad"));
    if (wide) setMaximumWidth(560);
    add_ = new AppButton(QStringLiteral("افزودن کاتالوگ"), AppButtonType::primary, AppIcon::add, this);
    add_->setObjectName(QStringLiteral("launchpadAddCatalog"));
    add_->setOnPressed(mayManage ? std::move(onAdd) : std::function<void()>());
    if (onImport) {
        import_ =
            new AppButton(QStringLiteral("وارد کردن منو با هوش مصنوعی"), AppButtonType::ai, AppIcon::sparkle, this);
        import_->setObjectName(QStringLiteral("launchpadImportMenu"));
        import_->setOnPressed(mayManage ? std::move(onImport) : std::function<void()>());
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppSpacing::lg, 96, AppSpacing::lg, AppSpacing::lg);
    column->setSpacing(AppSpacing::sm);
    if (wide) {
        // Natural widths side by side; one under the other when they do not fit (resizeEvent).
        buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
        buttons_->setSpacing(AppSpacing::sm);
        buttons_->addWidget(add_, 0, Qt::AlignLeading);
        if (import_) buttons_->addWidget(import_, 0, Qt::AlignLeading);
        buttons_->addStretch(1);
        column->addLayout(buttons_);
    } else {
        column->addWidget(add_);
        if (import_) column->addWidget(import_);
    }
}

QList<DashboardCatalogLaunchpadCard::RoadMapItem> DashboardCatalogLaunchpadCard::roadMap(int width) const {
    const QFontMetrics fm(fontOf(AppTheme::of(this), 12, 600));
    const QString steps[] = {QStringLiteral("منو"), QStringLiteral("دسته‌بندی"), QStringLiteral("غذا")};
    QList<RoadMapItem> items;
    int at = 0, line = 0;
    const auto place = [&](int w, bool chevron) {
        if (at > 0 && at + w > width) {
            at = 0;
            ++line;
        }
        items.push_back({at, line, w, chevron});
        at += w + 4;
    };
    for (int i = 0; i < 3; ++i) {
        place(fm.horizontalAdvance(steps[i]) + 39, false);
        if (i < 2) place(14, true);
    }
    return items;
}

void DashboardCatalogLaunchpadCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Each further line of the road map pushes the buttons down by one.
    const QList<RoadMapItem> items = roadMap(width() - 32);
    const int lines = items.isEmpty() ? 1 : items.last().line + 1;
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->setContentsMargins(AppSpacing::lg, 96 + (lines - 1) * 32, AppSpacing::lg, AppSpacing::lg);
    if (!buttons_ || !import_) return;
    const int need = add_->sizeHint().width() + 8 + import_->sizeHint().width();
    buttons_->setDirection(need <= width() - 32 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void DashboardCatalogLaunchpadCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(16, 16, -16, -16);
    AppIcons::paint(p, AppIcon::menuBook, fromStart(in, 0, 22, in.top() + 2, 22, rtl), t.colors.primary, rtl);
    drawText(p, fromStart(in, 30, in.width() - 30, in.top(), 26, rtl), QStringLiteral("کاتالوگ منوی خود را بسازید"),
             fontOf(t, 16, 700), t.colors.onSurface, startOf(rtl));
    // The road map: menu, category, food.
    const QString steps[] = {QStringLiteral("منو"), QStringLiteral("دسته‌بندی"), QStringLiteral("غذا")};
    const AppIcon stepIcons[] = {AppIcon::menuBook, AppIcon::category, AppIcon::fastfood};
    const QFont sf = fontOf(t, 12, 600);
    const QList<RoadMapItem> items = roadMap(in.width());
    for (int i = 0; i < 3; ++i) {
        const RoadMapItem &item = items[i * 2];
        const int w = item.width;
        const QRect chip = fromStart(in, item.x, w, in.top() + 38 + item.line * 32, 28, rtl);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.surfaceContainerHighest, 0.45));
        p.drawRoundedRect(chip, 8, 8);
        AppIcons::paint(p, stepIcons[i], fromStart(chip, 10, 15, chip.center().y() - 7, 15, rtl),
                        t.colors.onSurfaceVariant, rtl);
        drawText(p, fromStart(chip, 29, w - 39, chip.top(), chip.height(), rtl), steps[i], sf,
                 t.colors.onSurfaceVariant, startOf(rtl));
        if (i < 2) {
            const RoadMapItem &chevron = items[i * 2 + 1];
            AppIcons::paint(p, AppIcon::chevronEnd,
                            fromStart(in, chevron.x, 14, in.top() + 45 + chevron.line * 32, 14, rtl),
                            t.colors.onSurfaceVariant, rtl);
        }
    }
}

// ---- feedback ----

namespace {

// The banner's picture, drawn here: a speech bubble with a light bulb of
// ideas over it, a smaller bubble with a bug for fault reports, and a few
// sparks. Drawn in a 220 x 138 box, scaled to cover its side of the card and anchored at
// the middle of its left edge.
void paintFeedbackArt(QPainter &p, bool dark) {
    const ThemeData &t = AppTheme::forBrightness(dark);
    const QColor green = t.colors.primary;
    const QColor wash = dark ? t.colors.surfaceContainerHigh : withOpacity(green, 0.12);
    const QColor bubble = t.art.bubble;
    const QColor line = t.art.bubbleLine;
    const QColor ink = t.art.ink;
    p.fillRect(QRectF(0, 0, 220, 138), wash);
    // Soft rings behind everything.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(green, dark ? 0.16 : 0.14));
    p.drawEllipse(QPointF(92, 70), 64, 64);
    p.setBrush(withOpacity(green, dark ? 0.10 : 0.09));
    p.drawEllipse(QPointF(92, 70), 86, 86);
    // The large bubble with three lines of text.
    QPainterPath big;
    big.addRoundedRect(QRectF(34, 44, 104, 62), 14, 14);
    QPainterPath tail;
    tail.moveTo(52, 104);
    tail.lineTo(46, 120);
    tail.lineTo(70, 104);
    tail.closeSubpath();
    big = big.united(tail);
    p.setBrush(withOpacity(Qt::black, dark ? 0.25 : 0.06));
    p.drawPath(big.translated(0, 3));
    p.setBrush(bubble);
    p.drawPath(big);
    p.setBrush(line);
    p.drawRoundedRect(QRectF(48, 60, 76, 7), 3.5, 3.5);
    p.drawRoundedRect(QRectF(48, 74, 60, 7), 3.5, 3.5);
    p.setBrush(green);
    p.drawRoundedRect(QRectF(48, 88, 38, 7), 3.5, 3.5);
    // The light bulb over the bubble's corner, with its rays.
    const QPointF bulb(132, 34);
    p.setPen(QPen(withOpacity(t.art.bulbGlow, 0.9), 2.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double a = qDegreesToRadians(-160.0 + i * 35.0);
        p.drawLine(bulb + QPointF(std::cos(a) * 20, std::sin(a) * 20),
                   bulb + QPointF(std::cos(a) * 27, std::sin(a) * 27));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t.art.bulbLight);
    p.drawEllipse(bulb, 14, 14);
    p.setBrush(t.art.bulbGlow);
    p.drawRoundedRect(QRectF(bulb.x() - 7, bulb.y() + 11, 14, 6), 2, 2);
    p.setBrush(t.art.bulbBase);
    p.drawRoundedRect(QRectF(bulb.x() - 6, bulb.y() + 17, 12, 6), 2.5, 2.5);
    p.setPen(QPen(withOpacity(t.onMedia, 200 / 255.0), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(bulb.x() - 8, bulb.y() - 8, 12, 12), 100 * 16, 70 * 16);
    // The small bubble with a bug.
    QPainterPath small;
    small.addRoundedRect(QRectF(150, 74, 50, 40), 12, 12);
    QPainterPath smallTail;
    smallTail.moveTo(186, 112);
    smallTail.lineTo(194, 124);
    smallTail.lineTo(176, 112);
    smallTail.closeSubpath();
    small = small.united(smallTail);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(small);
    const QPointF bug(175, 94);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        for (int leg = -1; leg <= 1; ++leg)
            p.drawLine(bug + QPointF(side * 5, leg * 4), bug + QPointF(side * 11, leg * 5 - 1));
        p.drawLine(bug + QPointF(side * 2, -8), bug + QPointF(side * 5, -13));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(bug + QPointF(0, 1), 6, 8);
    p.drawEllipse(bug + QPointF(0, -7), 4, 3.5);
    p.setBrush(green);
    p.drawRect(QRectF(bug.x() - 0.6, bug.y() - 4, 1.2, 12));
    // Sparks.
    const auto spark = [&p](QPointF c, qreal r, const QColor &colour) {
        QPainterPath path;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c, QPointF(c.x() + r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + r));
        path.quadTo(c, QPointF(c.x() - r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - r));
        p.setBrush(colour);
        p.drawPath(path);
    };
    p.setPen(Qt::NoPen);
    spark(QPointF(24, 30), 6, withOpacity(green, 0.8));
    spark(QPointF(196, 40), 5, withOpacity(t.art.bulbGlow, 0.9));
    spark(QPointF(120, 124), 4, withOpacity(ink, 0.5));
}

} // namespace

QImage feedbackBannerPicture(const QSize &size, bool dark, bool rightToLeft) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Cover the picture side, anchored at the middle of its left edge.
    const qreal scale = std::max(size.width() / 220.0, size.height() / 138.0);
    p.translate(0, (size.height() - 138 * scale) / 2);
    p.scale(scale, scale);
    paintFeedbackArt(p, dark);
    p.resetTransform();
    // Opaque over 82 % from the side away from the text, fading out next to it.
    QLinearGradient mask(rightToLeft ? QPointF(0, 0) : QPointF(size.width(), 0),
                         rightToLeft ? QPointF(size.width(), 0) : QPointF(0, 0));
    mask.setColorAt(0, Qt::black);
    mask.setColorAt(0.82, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(image.rect(), mask);
    return image;
}

DashboardFeedbackCard::DashboardFeedbackCard(bool wide, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), wide_(wide), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("dashboardFeedbackCard"));
    setFixedHeight(wide ? 138 : 124);
    if (wide) setMaximumWidth(560);
    setCursor(Qt::PointingHandCursor);
}

void DashboardFeedbackCard::mousePressEvent(QMouseEvent *) {
    pressed_ = true;
    update();
}

void DashboardFeedbackCard::mouseReleaseEvent(QMouseEvent *e) {
    pressed_ = false;
    update();
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void DashboardFeedbackCard::enterEvent(QEnterEvent *) {
    hovered_ = true;
    update();
}

void DashboardFeedbackCard::leaveEvent(QEvent *) {
    hovered_ = pressed_ = false;
    update();
}

void DashboardFeedbackCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor green = t.colors.primary;
    QPainterPath frame;
    // A soft shadow 2 px under the card.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), kRadius, kRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.shadow, t.isDark ? 0.16 : 0.05));
    p.drawPath(frame.translated(0, 2));
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.setBrush(t.scaffoldBackground);
    p.drawPath(frame);
    // The picture side, faded towards the text.
    const int textW = width() * 6 / 10;
    const QRect pic = fromStart(rect(), textW, width() - textW, 0, height(), rtl);
    p.save();
    p.setClipPath(frame);
    p.drawImage(pic.topLeft(), feedbackBannerPicture(pic.size(), t.isDark, rtl));
    p.restore();
    const QRect text = fromStart(rect(), 16, textW - 24, 16, height() - 32, rtl);
    QFont hf = fontOf(t, wide_ ? 14 : 13, 800);
    p.setFont(hf);
    p.setPen(t.colors.onSurface);
    const QString headline =
        wide_ ? QStringLiteral("ایده، پیشنهاد یا گزارش باگ؟") : QStringLiteral("ایده، پیشنهاد\nیا گزارش باگ؟");
    p.drawText(QRect(text.left(), text.top(), text.width(), text.height() - 36),
               int(startOf(rtl) | Qt::AlignTop | Qt::TextWordWrap | Qt::AlignAbsolute), headline);
    const QFont pf = fontOf(t, 11, 700);
    const QString label = QStringLiteral("ثبت نظر یا گزارش");
    const int pw = std::min(QFontMetrics(pf).horizontalAdvance(label) + 40, text.width());
    const QRect pr = fromStart(text, 0, pw, text.bottom() - 27, 28, rtl);
    pill(p, QRectF(pr).translated(0, 2), withOpacity(green, 0.25)); // its faint green shadow
    pill(p, pr, green);
    drawText(p, fromStart(pr, 12, pw - 32, pr.top(), pr.height(), rtl), label, pf, Qt::white, startOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(pr, pw - 22, 14, pr.center().y() - 7, 14, rtl), Qt::white, rtl);
    // The green wash of a press (10 %) or of the pointer over it (5 %).
    if (pressed_ || hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(green, pressed_ ? 0.10 : 0.05));
        p.drawPath(frame);
    }
}

// ---- skeleton ----

DashboardAnalyticsSkeleton::DashboardAnalyticsSkeleton(bool wide, QWidget *parent) : AppSkeletonGroup(parent) {
    setObjectName(QStringLiteral("dashboardAnalyticsSkeleton"));
    const auto block = [this](qreal h, qreal w = -1, qreal radius = kRadius) {
        auto *b = new AppSkeleton(w, h, SkeletonShape::roundedRectangle, CornerRadii::all(radius), 0, this);
        b->setFixedHeight(int(h));
        if (w > 0) b->setFixedWidth(int(w));
        return b;
    };
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto pair = [&](qreal h, int spacing, qreal radius) {
        auto *row = new QHBoxLayout;
        row->setSpacing(spacing);
        row->addWidget(block(h, -1, radius), 1);
        row->addWidget(block(h, -1, radius), 1);
        return row;
    };
    if (wide) {
        col->addWidget(block(80));
        col->addSpacing(12);
        col->addWidget(block(140));
        col->addSpacing(12);
        col->addLayout(pair(240, 12, kRadius));
        return;
    }
    col->addWidget(block(90));
    col->addSpacing(12);
    auto *bars = new QHBoxLayout;
    bars->addWidget(block(18, 120, 6));
    bars->addStretch(1);
    bars->addWidget(block(18, 60, 6));
    col->addLayout(bars);
    col->addSpacing(4);
    for (int r = 0; r < 2; ++r) {
        if (r > 0) col->addSpacing(4);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        for (int c = 0; c < 3; ++c)
            row->addWidget(block(60, -1, 10), 1);
        col->addLayout(row);
    }
    col->addSpacing(12);
    col->addWidget(block(240));
    col->addSpacing(12);
    col->addWidget(block(120));
}

} // namespace qiro::app::dashboard
