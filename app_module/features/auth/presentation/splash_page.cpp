/*
 * Plays the opening animation and decides when the splash counts as completed. The ticker merely
 * asks for repaints; each paint turns the time since start_ into a Frame and draws from it, so no
 * animated value is carried from one paint to the next. Two coroutines sleep on the same clock
 * beside it: the first ends the intro, the second steps in later if completion is still
 * outstanding. Apart from that, a long press on the version label opens a sheet for developers.
 */
#include "features/auth/presentation/splash_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/device/app_device_info_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/app_ui_prewarmer.h"
#include "core/ui_presentation/vector_image_cache.h"
#include "features/auth/state/splash_completed.h"
#include "shared/components/app_logo.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"

#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace qiro::app {

namespace {

constexpr qreal kLogoWidth = 232;
const QString kSplashLogo = QStringLiteral("assets/branding/splash_logo.svg");

qreal clamp01(qreal v) { return std::clamp(v, 0.0, 1.0); }
// The part of [from, to] of the intro that has passed, 0..1.
qreal span(qreal t, qreal from, qreal to) { return clamp01((t - from) / (to - from)); }
qreal easeOut(qreal t) { return 1 - (1 - t) * (1 - t); }
qreal easeOutCubic(qreal t) { return 1 - std::pow(1 - t, 3); }
// The two halves meet at t = 0.5, where both give 0.5, so the curve has no jump.
qreal easeInOutQuad(qreal t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }
qreal easeInOutCubic(qreal t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
qreal easeInOutSine(qreal t) { return -(std::cos(std::numbers::pi * t) - 1) / 2; }
// Ease out with a slight overshoot.
qreal easeOutBack(qreal t) {
    // c3 = c1 + 1 pins the ends: at t = 0 the sum is 1 - 2.2 + 1.2 = 0, at t = 1 it is 1. In
    // between it peaks near 1.053 at about t = 0.64.
    const qreal c1 = 1.2, c3 = c1 + 1;
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}
// Forth and back over `period`, eased.
qreal swing(qint64 ms, int period) {
    // The phase runs 0..2 over a full round trip and its second half is mirrored. With a period of
    // 3200, 4800 ms gives phase 1.5, mirrored to 0.5, and the eased result is 0.5 on the way back.
    const qreal phase = qreal(ms % (2 * period)) / period;
    return easeInOutSine(phase <= 1 ? phase : 2 - phase);
}

// Blends the colour used on the white page (b = 0) into the one used on teal (b = 1), alpha
// included. b must stay within 0..1 so that the channels stay in the range setRgbF accepts; the
// callers pass bloom, which does.
QColor mix(QColor onWhite, QColor onTeal, qreal b) {
    const auto lerp = [b](qreal a, qreal c) { return a + (c - a) * b; };
    QColor out;
    out.setRgbF(lerp(onWhite.redF(), onTeal.redF()), lerp(onWhite.greenF(), onTeal.greenF()),
                lerp(onWhite.blueF(), onTeal.blueF()), lerp(onWhite.alphaF(), onTeal.alphaF()));
    return out;
}

// Takes 0xRRGGBB. QColor::fromRgb ignores the top byte and gives an opaque colour, so alpha has to
// be set afterwards.
QColor rgba(int rgb, qreal alpha) {
    QColor c = QColor::fromRgb(QRgb(rgb));
    c.setAlphaF(alpha);
    return c;
}

// Serves a renderer from the shared cache and reads the resource file on a miss. It returns null
// when the file cannot be opened or the cache refuses the data, so callers test the result and
// skip the drawing.
std::shared_ptr<QSvgRenderer> picture(const QString &asset) {
    const QString key = VectorImageCache::assetKey(asset);
    if (auto r = VectorImageCache::get(key)) return r;
    QFile f(QStringLiteral(":/qiro/app/") + asset);
    if (!f.open(QIODevice::ReadOnly) || !VectorImageCache::insert(key, f.readAll())) return nullptr;
    return VectorImageCache::get(key);
}

} // namespace

QString SplashPage::versionLabel(const QString &version) {
    return QStringLiteral("نسخه ") + MoneyFormatter::convertEnglishToPersianNumbers(version);
}

// Depends on nothing but the elapsed time, so the same moment gives the same frame. At 600 ms t is
// 0.4: the logo is 0.467 into its dip and stands at about 0.948, while bloom has fallen to about
// 0.39.
SplashPage::Frame SplashPage::frameAt(std::chrono::milliseconds elapsed) {
    // A negative time is treated as the start; otherwise the remainder in swing() could go
    // negative and leave the 0..2 phase range.
    const qint64 ms = std::max<qint64>(0, elapsed.count());
    const qreal t = clamp01(qreal(ms) / kIntroMs);
    Frame f;
    f.progress = t;
    f.logoFade = easeOut(span(t, 0, 0.17));
    if (t < 0.33)
        f.logoScale = 1;
    else if (t < 0.48)
        f.logoScale = 1 - 0.12 * easeInOutQuad(span(t, 0.33, 0.48));
    else if (t < 0.63)
        f.logoScale = 0.88 + 0.12 * easeOutBack(span(t, 0.48, 0.63));
    else
        f.logoScale = 1;
    // Runs from 1 down to 0, so later code can use it both as the circle's share of the full
    // radius and as the blend between the teal and white looks.
    f.bloom = 1 - easeInOutCubic(span(t, 0.13, 0.63));
    f.glowFade = easeOut(span(t, 0, 0.15));
    f.bottomFade = easeOutCubic(span(t, 0, 0.18));
    // The float and the pulse use ms, not the clamped t, so they go on moving after the intro has
    // reached its end. At 4800 ms drift is 0.5, which lifts the logo by 2.25 px and scales it by
    // 1.0075.
    const qreal drift = swing(ms, kFloatMs);
    f.floatOffset = -4.5 * drift;
    f.floatScale = 1 + 0.015 * drift;
    f.pulse = swing(ms, kPulseMs);
    return f;
}

namespace {

// The components the first screens open with, built once in either theme
// under the splash: a one-page sheet with a field and two buttons that do nothing.
QWidget *splashWarmupSheet(QWidget *parent, bool dark) {
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    auto *field = new AppTextField(nullptr, body);
    field->setHint(QStringLiteral("نام غذا را وارد کنید"));
    v->addWidget(field);
    auto *outlined = new AppButton(QStringLiteral("افزودن ۲"), AppButtonType::outline, AppIcon::add, body);
    QFont digits(QStringLiteral("Vazirmatn FD"));
    digits.setPixelSize(10);
    outlined->setLabelFont(digits);
    v->addWidget(outlined);
    v->addWidget(new AppButton(QStringLiteral("ثبت"), AppButtonType::primary, AppIcon::none, body));
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("منوی امروز");
    p.subtitle = QStringLiteral("۳ دسته و ۱۲ غذا");
    p.body = body;
    p.showFooter = false;
    p.hasUnsavedChanges = true;
    auto *sheet = new QiroBottomSheet(std::move(p), parent);
    sheet->setObjectName(QStringLiteral("splashWarmupSheet"));
    AppTheme::apply(sheet, AppTheme::forBrightness(dark));
    return sheet;
}

} // namespace

SplashPage::SplashPage(AuthPageContext context, QWidget *parent) : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("splashPage"));
    setAccessibleName(QStringLiteral("لوگوی قیرو"));
    version_ = versionLabel(AppDeviceInfoService::instance().appVersion);
    // Must come from the same clock that currentFrame() reads, or the elapsed time would mean
    // nothing.
    start_ = ctx_.clock.steadyNow();

    // About sixty frames a second while the page shows; the float never stops.
    ticker_ = ctx_.clock.createTimer();
    ticker_->onTimeout([this] { update(); });
    ticker_->start(16ms);

    // The warm-up runs once per process, after the first frame is up; its
    // small offstage tree stays under the animation.
    QPointer<SplashPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        AppUiPrewarmer::Hooks hooks;
        hooks.prewarmThemes = [] { AppTheme::prewarm(); };
        hooks.prewarmProviders = self->ctx_.prewarmProviders;
        hooks.sampleTree = [](QWidget *parent, bool dark) { return splashWarmupSheet(parent, dark); };
        AppUiPrewarmer::warmup(hooks);
        // The warm-up may hand back no tree. When it does return one, lower() puts it beneath its
        // sibling widgets.
        if (QWidget *tree = AppUiPrewarmer::buildOffstageUiTreeWarmup(self, hooks)) tree->lower();
    });

    longPress_ = ctx_.clock.createTimer();
    longPress_->onTimeout([this] { showDevUpdateModal(); });

    // The intro, then a safety net in case the intro never reports its end.
    SplashCompleted *splash = &ctx_.splash;
    // The coroutines get the clock and the splash state as pointers of their own, since the page
    // may be destroyed while they sleep. After waking they test self before they touch anything
    // that belongs to the page.
    common::Clock *clock = &ctx_.clock;
    common::spawn(
        [self, clock]() -> QCoro::Task<void> {
            co_await clock->sleep(std::chrono::milliseconds(kIntroMs));
            if (!self) co_return;
            self->complete();
        },
        QStringLiteral("splash intro"));
    common::spawn(
        [self, splash, clock]() -> QCoro::Task<void> {
            co_await clock->sleep(std::chrono::milliseconds(kSafetyMs));
            // In the usual run the intro has marked completion at 1500 ms, so this wakes at 2500
            // ms and returns here.
            if (!self || splash->isCompleted()) co_return;
            // A hold on the app stops this path just as it stops complete(). If the hold was on at
            // 1500 ms but is lifted by 2500 ms, completion is marked from here.
            if (self->ctx_.splashUpdate && self->ctx_.splashUpdate->blocksApp && self->ctx_.splashUpdate->blocksApp())
                co_return;
            qDebug().noquote() << "[SplashPage] Triggering safety fallback completion";
            splash->markCompleted();
        },
        QStringLiteral("splash safety"));
}

void SplashPage::complete() {
    // While a breaking release holds the app, its mandatory screen covers the
    // window and the user stays here.
    const SplashUpdateHooks *update = ctx_.splashUpdate;
    // The hooks pointer and the blocksApp function may both be unset; the test order keeps either
    // from being used then, and an absent hook counts as no hold.
    if (update && update->blocksApp && update->blocksApp()) return;
    ctx_.splash.markCompleted();
}

// Follows the text position in paintBottom() once its slide-in has ended, with 12 px added left
// and right and 6 px above and below. With a page 800 high and a 20 px font height the text spans
// 746 to 766 and this rectangle 740 to 772. The bottom margin of 34 appears in both methods, so
// change them together.
QRect SplashPage::versionRect() const {
    QFont font = AppTypography::font(12);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(version_) + 24;
    const int h = fm.height() + 12;
    const int top = height() - 34 - fm.height() - 6;
    return QRect((width() - w) / 2, top, w, h);
}

// Starts the long-press timer for a left press on the version label and nowhere else; moving off
// the label or releasing before it fires cancels it.
void SplashPage::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && versionRect().contains(e->position().toPoint()))
        longPress_->start(std::chrono::milliseconds(kLongPressMs), true);
    QWidget::mousePressEvent(e);
}

void SplashPage::mouseMoveEvent(QMouseEvent *e) {
    // Moving back onto the label does not restart the timer; that takes a new press.
    if (longPress_->isActive() && !versionRect().contains(e->position().toPoint())) longPress_->stop();
    QWidget::mouseMoveEvent(e);
}

void SplashPage::mouseReleaseEvent(QMouseEvent *e) {
    longPress_->stop();
    QWidget::mouseReleaseEvent(e);
}

void SplashPage::showDevUpdateModal() {
    // Developers only: a production run ignores the long press.
    const SplashUpdateHooks *update = ctx_.splashUpdate;
    if (!ctx_.development || !update) return;
    // The sheet is opened on the window rather than on this page, so it does not depend on the
    // page staying in place. The pointer turns null if the window itself goes away.
    QPointer<QWidget> context(window());
    // A copy, so that the button actions keep working without reaching back through ctx_ after the
    // page is gone.
    const SplashUpdateHooks hooks = *update;
    std::function<QWidget *()> builder = [hooks, context]() -> QWidget * {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(AppSpacing::md);
        auto *title =
            new QLabel(QStringLiteral("آزمایشگاه توسعه: شبیه‌سازی بروزرسانی"), body);
        title->setObjectName(QStringLiteral("splashDevUpdateTitle"));
        title->setFont(AppTypography::font(16, 700));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        v->addWidget(title);
        QiroBottomSheet::Params p;
        p.hideHeader = true;
        p.showFooter = false;
        p.body = body;
        // The sheet is created before the buttons because each button needs a pointer to it; they
        // still land in the sheet, since they are added to the layout of the body it was given.
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("splashDevUpdateSheet"));
        // Each button closes the sheet first, then acts.
        const auto add = [&](const QString &label, AppButtonType type, const QString &name,
                             std::function<void()> action) {
            auto *b = new AppButton(label, type, AppIcon::none, body);
            b->setObjectName(name);
            b->setFullWidth(true);
            // The action may run when the sheet no longer exists, so it is held weakly and tested
            // before closing.
            QPointer<QiroBottomSheet> guard(sheet);
            b->setOnPressed([guard, action] {
                if (guard) guard->closeWith(std::nullopt);
                // An unset hook leaves a button that just closes the sheet.
                if (action) action();
            });
            v->addWidget(b);
        };
        add(QStringLiteral("پیش‌نمایش بروزرسانی اختیاری (باتم‌شیت)"),
            AppButtonType::primary, QStringLiteral("splashDevUpdateOptional"), hooks.previewOptional);
        // This hook needs the window as its argument, so it is wrapped, and the wrapper checks
        // again that the hook is set and the window still exists.
        add(QStringLiteral("پیش‌نمایش بروزرسانی الزامی (اسپلش)"), AppButtonType::outline,
            QStringLiteral("splashDevUpdateMandatory"), [hooks, context] {
                if (hooks.previewMandatory && context) hooks.previewMandatory(context);
            });
        add(QStringLiteral("بازنشانی وضعیت بروزرسانی"), AppButtonType::text, QStringLiteral("splashDevUpdateReset"),
            hooks.reset);
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isScrollControlled = false;
    common::spawn(
        [context, builder, options]() -> QCoro::Task<void> {
            if (!context) co_return;
            co_await QiroBottomSheet::show(context, builder, options);
        },
        QStringLiteral("splash developer sheet"));
}

// Defined here because the header only forward-declares common::Timer, and destroying the
// unique_ptr members needs the complete type.
SplashPage::~SplashPage() = default;

SplashPage::Frame SplashPage::currentFrame() const {
    return frameAt(std::chrono::duration_cast<std::chrono::milliseconds>(ctx_.clock.steadyNow() - start_));
}

// The order is the stacking: white page, teal circle, ring on its edge, glow, logo, and the loader
// with the version on top. The ring is drawn only while the circle is shrinking, not while it
// covers the page or after it has vanished.
void SplashPage::paintEvent(QPaintEvent *) {
    const Frame f = currentFrame();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the page's diagonal: a circle of that radius covers the page.
    const qreal radius = std::hypot(width(), height()) / 2;
    p.fillRect(rect(), Qt::white);
    if (f.bloom > 0) paintTeal(p, f.bloom * radius);
    if (f.bloom > 0 && f.bloom < 1) paintWave(p, f.bloom);
    // The product ties the glow to the teal: it fades in with glowFade and disappears as bloom
    // reaches 0.
    if (f.glowFade * f.bloom > 0) paintGlow(p, f.glowFade * f.bloom, f.pulse);
    paintLogo(p, f, radius);
    if (f.bottomFade > 0) paintBottom(p, f);
}

// The gradient is laid out on the page, not on the circle, so a shrinking radius uncovers the
// white beneath without squeezing the colours.
void SplashPage::paintTeal(QPainter &p, qreal radius) {
    p.save();
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).center(), radius, radius);
    p.setClipPath(circle);
    // The brand mark's own gradient, the same in both themes.
    QLinearGradient teal(QPointF(width() * 0.4, 0), QPointF(width() * 0.6, height()));
    teal.setColorAt(0, QColor(0x22, 0xCB, 0xAF));
    teal.setColorAt(0.5, QColor(0x15, 0xB3, 0x9D));
    teal.setColorAt(1, QColor(0x0E, 0x94, 0x83));
    p.fillRect(rect(), teal);
    // Two soft discs past the top-left and bottom-right corners.
    const auto disc = [&p](QPointF centre, qreal across) {
        QRadialGradient g(centre, across / 2);
        g.setColorAt(0, rgba(0xFFFFFF, 0.16));
        g.setColorAt(1, rgba(0xFFFFFF, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, across / 2, across / 2);
    };
    // The radius is 120 around (40, 40), so the disc runs 80 px beyond the top and left edges; the
    // second, with radius 130 set 50 px in, also runs 80 px beyond its edges.
    disc(QPointF(40, 40), 240);
    disc(QPointF(width() - 50, height() - 50), 260);
    p.restore();
}

// The argument is bloom, which falls over time, so the ring starts faint at the page's corners and
// gains strength as it closes in: at 0.5 fade is 0.75. The radius formula equals the teal
// circle's, which keeps the ring on its edge.
void SplashPage::paintWave(QPainter &p, qreal progress) {
    const qreal fade = clamp01(1 - progress * progress);
    if (fade <= 0.01) return;
    const QPointF centre = QRectF(rect()).center();
    const qreal r = progress * std::hypot(width(), height()) / 2;
    p.save();
    p.setBrush(Qt::NoBrush);
    // A soft ring (layers stand in for the blur), then a sharp one over it.
    for (int i = 4; i >= 0; --i) {
        // Goes from the widest and faintest stroke to the narrowest and strongest: i = 4 is 36 px
        // wide at alpha 0.082, i = 0 is 12 px at 0.3, both times fade. The overlap makes the
        // middle densest.
        p.setPen(QPen(rgba(0x22CBAF, 0.45 * fade / (i + 1.5)), 12 + i * 6));
        p.drawEllipse(centre, r, r);
    }
    p.setPen(QPen(rgba(0x6EE7B7, 0.85 * fade), 3));
    p.drawEllipse(centre, r, r);
    p.restore();
}

void SplashPage::paintGlow(QPainter &p, qreal opacity, qreal pulse) {
    constexpr qreal size = 200;
    // The pulse moves size and strength together: scale goes from 0.92 to 1.1 and i from 0.16 to
    // 0.28, which takes the outer radius from 202.4 to 242 px.
    const qreal scale = 0.92 + (1.1 - 0.92) * pulse;
    const qreal i = 0.16 + (0.28 - 0.16) * pulse;
    const QPointF centre = QRectF(rect()).center();
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    const qreal outer = 2.2 * size * scale / 2;
    QRadialGradient g1(centre, outer);
    g1.setColorAt(0, rgba(0xFFFFFF, 0.7 * i));
    g1.setColorAt(0.55, rgba(0xC0EFE1, 0.35 * i));
    // Ends fully transparent at the ellipse's rim, so no hard edge shows.
    g1.setColorAt(1, rgba(0xFFFFFF, 0));
    p.setBrush(g1);
    p.drawEllipse(centre, outer, outer);
    const qreal inner = 1.3 * size * scale / 2;
    QRadialGradient g2(centre, inner);
    g2.setColorAt(0, rgba(0x6EE7B7, 0.6 * i));
    g2.setColorAt(0.45, rgba(0xFFFFFF, 0.4 * i));
    g2.setColorAt(1, rgba(0xFFFFFF, 0));
    p.setBrush(g2);
    p.drawEllipse(centre, inner, inner);
    p.restore();
}

void SplashPage::paintLogo(QPainter &p, const Frame &f, qreal radius) {
    if (f.logoFade <= 0) return;
    // Leaves 44 px free on either side: a page 300 wide gets a logo of 212, a page of 320 or more
    // the full 232. The local width hides QWidget::width(), hence this->width().
    const qreal width = std::min(kLogoWidth, this->width() - 88.0);
    if (width <= 0) return;
    const qreal height = width * 56 / 176;
    const QPointF centre = QRectF(rect()).center() + QPointF(0, f.floatOffset);
    const QRectF box(centre - QPointF(width / 2, height / 2), QSizeF(width, height));
    p.save();
    p.setOpacity(f.logoFade);
    // Moving the origin to the logo's centre and back makes the scaling work around that centre;
    // without it the logo would drift as it shrinks.
    p.translate(centre);
    p.scale(f.logoScale * f.floatScale, f.logoScale * f.floatScale);
    p.translate(-centre);
    // The coloured logo is drawn whole, then the white one is drawn into the same box but clipped
    // to the circle, so the two change over along the circle's edge.
    if (auto r = picture(AppLogo::assetPath(false))) r->render(&p, box);
    if (f.bloom > 0) {
        // Inside the teal circle the logo shows white.
        QPainterPath circle;
        circle.addEllipse(centre, f.bloom * radius, f.bloom * radius);
        p.setClipPath(circle);
        if (auto r = picture(kSplashLogo)) r->render(&p, box);
    }
    p.restore();
}

void SplashPage::paintBottom(QPainter &p, const Frame &f) {
    const qreal b = f.bloom;
    QFont font = AppTypography::font(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    const QFontMetricsF fm(font);
    const qreal blockHeight = 2 + 14 + fm.height();
    // The block is the 2 px line, a 14 px gap and the text. It starts 10 px low and rises into
    // place as it fades in; at bottomFade 0.5 it is still 5 px low.
    const qreal top = height() - 34 - blockHeight + (1 - f.bottomFade) * 10;
    p.save();
    p.setOpacity(f.bottomFade);
    const QRectF track(width() / 2.0 - 44, top, 88, 2);
    p.setPen(Qt::NoPen);
    // Dark tones on white give way to white tones on teal, so the line and the text stay visible
    // on either background.
    p.setBrush(mix(rgba(0x0F172A, 0.078), rgba(0xFFFFFF, 0.18), b));
    p.drawRoundedRect(track, 1, 1);
    p.setBrush(mix(rgba(0x5EBB9D, 1), rgba(0xFFFFFF, 1), b));
    // The filled part grows from the line's start.
    const qreal filled = 88 * clamp01(f.progress);
    // In a right-to-left layout the line fills from its right end: at 750 ms the bar is 44 px long
    // and covers the right half of the track.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.drawRoundedRect(QRectF(rtl ? track.right() - filled : track.left(), top, filled, 2), 1, 1);
    p.setFont(font);
    p.setPen(mix(rgba(0x64748B, 0.54), rgba(0xFFFFFF, 0.7), b));
    p.drawText(QRectF(0, top + 2 + 14, width(), fm.height()), Qt::AlignCenter, version_);
    p.restore();
}

} // namespace qiro::app
