/*
 * Draws the card that turns customers' online ordering on or off, and keeps the switch locked
 * until the venue's readiness says it is eligible. Readiness is shared state: the card watches it
 * and rebuilds when it changes. While the venue isn't eligible, a panel names the first missing
 * step, and a tap on the card or the panel opens the set-up. When the set-up returns, readiness is
 * invalidated, which leads back to a rebuild with the next step or an unlocked switch. The switch
 * value itself is kept in p_ and passed on through p_.onChanged.
 */
#include "features/venues/presentation/ordering_intake_switch.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app {

namespace {

QColor warningText(const ThemeData &t) { return t.status.onWarningSoft; }

struct Step {
    QString chip, title, text, action;
};

// Step 3 is the default case, so the function returns texts for whatever number it is given. The
// numbers are those of nextStep().
Step stepTexts(int step) {
    switch (step) {
    case 1:
        return {QStringLiteral("گام ۱ از ۳، دامنه اختصاصی"), QStringLiteral("اتصال دامنه اختصاصی"),
                QStringLiteral("دامنه برند خود را برای ثبت سفارش متصل کنید."), QStringLiteral("تنظیم دامنه")};
    case 2:
        return {QStringLiteral("گام ۲ از ۳، نماد اینماد"), QStringLiteral("ثبت نماد اعتماد اینماد"),
                QStringLiteral("اینماد را برای دریافت درگاه بانکی فعال کنید."), QStringLiteral("تنظیم اینماد")};
    default:
        return {QStringLiteral("گام ۳ از ۳، درگاه پرداخت"), QStringLiteral("اتصال درگاه آنلاین"),
                QStringLiteral("درگاه بانکی را برای تسویه سفارش متصل کنید."), QStringLiteral("اتصال درگاه")};
    }
}

// The step's picture, the dark theme's own on a dark theme.
QString stepPicture(int step, bool dark) {
    // The order follows the step numbers, and the clamp keeps the index inside the array: step 2
    // on a dark theme gives step_02_enamad_dark.png, and a step of 7 would use the third picture.
    static const char *const names[] = {"step_01_domain", "step_02_enamad", "step_03_gateway"};
    return QStringLiteral(":/qiro/app/assets/images/onboarding/%1%2.png")
        .arg(QLatin1String(names[std::clamp(step, 1, 3) - 1]), dark ? QStringLiteral("_dark") : QString());
}

// The panel that names the next step; a tap opens the set-up sheet.
class PrerequisitesPanel : public QWidget {
public:
    PrerequisitesPanel(int step, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), step_(step), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("orderingPrerequisites"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(136);
        const Step s = stepTexts(step);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::s);
        auto *chip = new ThemedLabel(QStringLiteral("● ") + s.chip, AppTypography::font(11, 600), warningText, this);
        chip->setObjectName(QStringLiteral("orderingStepChip"));
        col->addWidget(chip);
        col->addWidget(new ThemedLabel(s.title, AppTypography::font(14, 700), roles::onSurface, this));
        auto *text = new ThemedLabel(s.text, AppTypography::font(12), roles::onSurfaceVariant, this);
        text->setWordWrap(true);
        col->addWidget(text);
        col->addWidget(
            new ThemedLabel(s.action + QStringLiteral(" ›"), AppTypography::font(12, 600), roles::primary, this));
        col->addStretch(1);
        // The empty stretch of 38 leaves room for the picture, which paintEvent() draws over 0.38
        // of the width, so the two shares must change together. In a right-to-left layout that
        // room is on the left, where the picture is drawn.
        row->addLayout(col, 62);
        row->addStretch(38);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, t.colors.surfaceContainerLow);
        // The step's picture sits at the left, covering its part, and fades
        // out over its last 15 % towards the text.
        const QRectF art(0, 0, width() * 0.38, height());
        const QImage picture(stepPicture(step_, t.isDark));
        // Without a picture, or with no room for one, the plain background is enough. This also
        // keeps the scale below from dividing by zero.
        if (picture.isNull() || art.isEmpty()) return;
        const qreal dpr = devicePixelRatioF();
        // The picture gets a transparent layer of its own, because the fade would otherwise also
        // erase the background already painted. At a pixel ratio of 2, a 152 by 136 area becomes a
        // 304 by 272 image, while painting on it still uses logical units.
        QImage layer((art.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::SmoothPixmapTransform);
            // The larger ratio makes the picture cover the area. A 300 by 300 picture in 152 by
            // 136 is scaled by 152/300 to 152 by 152 and starts at y = -8, so 8 units are cut at
            // the top and at the bottom. A wider picture loses its right side, as x starts at 0.
            const qreal scale = std::max(art.width() / picture.width(), art.height() / picture.height());
            const QSizeF drawn = QSizeF(picture.size()) * scale;
            lp.drawImage(QRectF(QPointF(0, (art.height() - drawn.height()) / 2), drawn), picture);
            // DestinationIn keeps what is drawn and multiplies it by the alpha of the fill, so the
            // black has no effect on the colours. With a width of 152 the picture is solid up to
            // about 129 and gone at 152.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, art.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(0.85, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            lp.fillRect(QRectF(QPointF(0, 0), art.size()), fade);
        }
        // The picture is a rectangle; the clip gives it the panel's rounded corners.
        p.setClipPath(path);
        p.drawImage(art.topLeft(), layer);
    }
    // The event stays accepted because it isn't passed to the base class, so the release doesn't
    // travel on to the card, whose own handler would open the set-up a second time.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    int step_;
    std::function<void()> onTap_;
};

} // namespace

OnlineOrderingIntakeSwitchCard::OnlineOrderingIntakeSwitchCard(VenuePageContext ctx, Params params, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), p_(std::move(params)) {
    setObjectName(QStringLiteral("onlineOrderingIntakeSwitchCard"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    // With no single venue there is no readiness to watch, and the card stays locked. For a real
    // venue the watch comes before ensureLoaded() so that the loaded result triggers a rebuild.
    if (!p_.venueId.isEmpty() && p_.venueId != QLatin1String("all")) {
        auto &state = ctx_.venues.readiness(p_.venueId);
        state.watch(
            this, [this] { rebuild(); }, false);
        state.ensureLoaded();
    }
    rebuild();
}

// The first missing requirement wins: with an active domain but no eNamad the result is 2,
// whatever the state of the gateway. A venue that has both and still isn't eligible gets 3, and 0
// means nothing is left to do.
int OnlineOrderingIntakeSwitchCard::nextStep(const OnlineOrderingEligibility &r) {
    if (r.isEligible) return 0;
    if (!r.hasActiveDomain) return 1;
    if (!r.hasActiveEnamad) return 2;
    return 3;
}

OnlineOrderingEligibility OnlineOrderingIntakeSwitchCard::readiness() const {
    // An empty venue, "all", or a readiness still loading: not ready.
    if (p_.venueId.isEmpty() || p_.venueId == QLatin1String("all")) return {};
    if (const auto *v = ctx_.venues.readiness(p_.venueId).valueOrNull()) return *v;
    return {};
}

bool OnlineOrderingIntakeSwitchCard::isEligible() const { return readiness().isEligible; }

// Eligibility comes first, so a venue that isn't ready reads as inactive even when p_.value is
// true.
QString OnlineOrderingIntakeSwitchCard::statusText() const {
    if (!isEligible()) return QStringLiteral("غیرفعال (نیازمند دامنه اختصاصی فعال،\nاینماد و درگاه پرداخت مجموعه)");
    return p_.value ? QStringLiteral("فعال و در دسترس مشتریان") : QStringLiteral("غیرفعال");
}

void OnlineOrderingIntakeSwitchCard::rebuild() {
    clearLayout(layout());
    switch_ = nullptr;
    prerequisites_ = nullptr;
    const bool eligible = isEligible();
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xs);
    texts->addWidget(new ThemedLabel(QStringLiteral("سفارش‌گیری آنلاین مشتری"),
                                     AppTypography::font(14, 700), roles::onSurface, this));
    auto *status = new ThemedLabel(
        statusText(), AppTypography::font(12),
        eligible ? ThemedLabel::ColorRole(roles::onSurfaceVariant) : ThemedLabel::ColorRole(warningText), this);
    status->setObjectName(QStringLiteral("orderingStatusLine"));
    status->setWordWrap(true);
    texts->addWidget(status);
    row->addLayout(texts, 1);
    // A stored "on" shows as off while the venue isn't eligible, but p_.value isn't changed, so it
    // shows again once readiness allows it.
    switch_ = new AppSwitch(eligible && p_.value, this);
    switch_->setObjectName(QStringLiteral("orderingIntakeSwitch"));
    switch_->setEnabled(eligible && p_.enabled && !p_.isSaving);
    switch_->setOnChanged([this](bool on) {
        // The conditions are read again at the moment of the change, since readiness may differ
        // from what it was when the switch was built.
        if (!isEligible() || !p_.enabled || p_.isSaving) return;
        // The value is set before the callback and the rebuild, so the status line and the new
        // switch show it at once.
        p_.value = on;
        if (p_.onChanged) p_.onChanged(on);
        rebuild();
    });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    // The hand cursor matches mouseReleaseEvent(): the card as a whole reacts to a click only
    // while it is locked.
    setCursor(eligible ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (!eligible) {
        auto *divider = new QWidget(this);
        divider->setFixedHeight(1);
        layout()->addWidget(divider);
        prerequisites_ = new PrerequisitesPanel(
            nextStep(readiness()),
            [this] { common::spawn(openDomainGatewaySheet(), QStringLiteral("domain gateway set-up")); }, this);
        layout()->addWidget(prerequisites_);
    }
    // The border colour depends on eligibility and is chosen in paintEvent(), so new child widgets
    // alone wouldn't refresh it.
    update();
}

QCoro::Task<void> OnlineOrderingIntakeSwitchCard::openDomainGatewaySheet() {
    const auto alive = alive_;
    const QString venue = p_.venueId;
    if (ctx_.openDomainGateway) {
        // The function is copied into the coroutine so that it stays alive while it runs, even if
        // the card and its ctx_ are destroyed during the wait.
        const auto open = ctx_.openDomainGateway;
        co_await open(this, venue, p_.venueName.value_or(QStringLiteral("مجموعه")));
    } else {
        QiroToast::showInfo(QStringLiteral("تنظیم دامنه و درگاه"), this,
                            QStringLiteral("این بخش به‌زودی فعال می‌شود."));
    }
    if (!*alive) co_return;
    // The set-up may have changed any of the three: read them again.
    if (!venue.isEmpty() && venue != QLatin1String("all")) ctx_.venues.readiness(venue).invalidate();
}

void OnlineOrderingIntakeSwitchCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, t.colors.surface);
    QColor border = t.dividerColor;
    // Only a light theme marks a locked card, with the error colour at a quarter of its strength;
    // a dark theme keeps the divider colour.
    if (!isEligible() && !t.isDark) {
        border = t.colors.error;
        border.setAlphaF(0.25);
    }
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void OnlineOrderingIntakeSwitchCard::mouseReleaseEvent(QMouseEvent *e) {
    // Once the venue is eligible the switch is the only control, and clicks elsewhere on the card
    // do nothing.
    if (isEligible() || e->button() != Qt::LeftButton) return;
    // The tracker is optional. The click is recorded before the set-up opens, so it counts
    // whatever the user does there.
    if (ctx_.tracker)
        ctx_.tracker->trackClick(p_.venueId, QStringLiteral("branch_online_ordering_toggle"),
                                 Json{{"action", "open_domain_gateway_setup"}});
    common::spawn(openDomainGatewaySheet(), QStringLiteral("domain gateway set-up"));
}

} // namespace qiro::app
