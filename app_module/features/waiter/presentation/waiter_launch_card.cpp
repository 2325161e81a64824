#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app::waiter {

WaiterLaunchCard::WaiterLaunchCard(AppServices &app, WaiterFloorState &state, bool banner, QWidget *parent)
    : QFrame(parent), app_(app), state_(state), banner_(banner) {
    setObjectName(QStringLiteral("waiter_launch_card"));
    setCursor(Qt::PointingHandCursor);
    setLayoutDirection(Qt::RightToLeft);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::md));
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("نمای سالن‌دار"), this);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    busy_ = new QLabel(this);
    busy_->setObjectName(QStringLiteral("waiter_launch_busy"));
    // The table glyph before the title; the compact card's is larger.
    auto *glyph = new QLabel(this);
    glyph->setObjectName(QStringLiteral("waiter_launch_icon"));
    followThemeOf(glyph, [glyph, banner = banner_](const ThemeData &t) {
        glyph->setPixmap(waiterTableGlyph(banner ? 22 : 30, t.status.active, !banner));
    });
    row->addWidget(glyph);
    row->addWidget(title);
    row->addWidget(busy_);
    row->addStretch(1);
    v->addLayout(row);
    line_ = new QLabel(this);
    line_->setObjectName(QStringLiteral("waiter_launch_line"));
    v->addWidget(line_);
    if (banner_) {
        auto *enter = new QLabel(QStringLiteral("ورود به سالن ←"), this);
        enter->setObjectName(QStringLiteral("waiter_launch_enter"));
        styleSheetFromTheme(enter, [](const ThemeData &t) {
            return QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;padding:4px 12px;}")
                // The dark theme's green is light: dark words read on it.
                .arg(t.status.active.name(), (t.isDark ? t.scaffoldBackground : t.colors.onPrimary).name());
        });
        v->addWidget(enter, 0, Qt::AlignRight);
    }
    if (!banner_) {
        // The compact card ends in a chevron toward the floor.
        auto *chevron = new QLabel(QStringLiteral("›"), this); // mirrored in the right-to-left row
        chevron->setObjectName(QStringLiteral("waiter_launch_chevron"));
        QFont cf = chevron->font();
        cf.setPixelSize(22);
        chevron->setFont(cf);
        row->addWidget(chevron);
    }
    applySize();
    connect(&state_, &WaiterFloorState::changed, this, [this] { refresh(); });
    setVisible(app_.vendorContext().state().canAccessWaiterMode());
    // The counts' dots and pill carry the theme's colours: a switch writes them again.
    followThemeOf(this, [this](const ThemeData &) { refresh(); });
    // The counts need the floor: it loads wherever the card shows.
    if (app_.vendorContext().state().canAccessWaiterMode() && !state_.hasValue() && !state_.isLoading())
        common::spawn(state_.refresh(), QStringLiteral("waiter launch card"));
}

void WaiterLaunchCard::applySize() {
    // From a 600 px window the card keeps to its width and the banner is taller;
    // below it the card takes the line.
    // Not yet in a window: the wide limits until it is shown in one.
    const QWidget *top = window();
    const bool wide = !top || top == this || top->width() >= 600;
    setMaximumWidth(wide ? (banner_ ? 560 : 480) : QWIDGETSIZE_MAX);
    setFixedHeight(banner_ ? (wide ? 138 : 124) : 84);
    // The banner's text keeps to its 62 %; the picture takes the rest.
    if (banner_ && layout()) {
        const int picture = pictureRect().width();
        if (layoutDirection() == Qt::RightToLeft)
            layout()->setContentsMargins(picture + 8, AppSpacing::md, AppSpacing::lg, AppSpacing::md);
        else
            layout()->setContentsMargins(AppSpacing::lg, AppSpacing::md, picture + 8, AppSpacing::md);
    }
}

QRect WaiterLaunchCard::pictureRect() const {
    if (!banner_) return {};
    const int w = int(width() * 0.38);
    // The far side from where the text starts.
    return layoutDirection() == Qt::RightToLeft ? QRect(0, 0, w, height()) : QRect(width() - w, 0, w, height());
}

QImage WaiterLaunchCard::bannerPicture(bool dark) {
    return QImage(dark ? QStringLiteral(":/qiro/app/assets/images/waiter_banner_dark.png")
                       : QStringLiteral(":/qiro/app/assets/images/waiter_banner_light.png"));
}

void WaiterLaunchCard::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    applySize();
}

void WaiterLaunchCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    applySize();
}

void WaiterLaunchCard::refresh() {
    const WaiterFloorMetrics m = state_.metrics();
    busy_->setVisible(m.totalCount > 0);
    busy_->setText(
        MoneyFormatter::convertEnglishToPersianNumbers(QString::number(m.occupiedCount) + QStringLiteral(" مشغول")));
    const ThemeData &t = AppTheme::of(this);
    const QString free = t.status.active.name();
    busy_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:9px;padding:2px 8px;}")
                             .arg(withOpacity(t.status.active, 0.15).name(QColor::HexArgb), free));
    // A teal dot before the free tables, an amber one before the busy ones.
    line_->setTextFormat(m.totalCount == 0 ? Qt::PlainText : Qt::RichText);
    line_->setText(
        m.totalCount == 0
            ? QStringLiteral("ثبت سریع سفارش حضوری و مدیریت میزها")
            : QStringLiteral("<span style='color:%1'>●</span> ").arg(free) + common::toPersianDigits(m.availableCount) +
                  QStringLiteral(" میز آزاد &nbsp; <span style='color:%1'>●</span> ").arg(t.status.warning.name()) +
                  common::toPersianDigits(m.occupiedCount) + QStringLiteral(" میز فعال"));
}

void WaiterLaunchCard::launch() {
    app_.interactionTracker().trackClick(
        QStringLiteral("waiter_mode"), QStringLiteral("navigation"),
        Json::object({{"source", banner_ ? "dashboard_hero_banner" : "table_management_banner"}}));
    const QString target =
        state_.branches().size() < 2 ? QStringLiteral("/waiter") : QStringLiteral("/waiter/select-branch");
    if (Router *router = app_.router()) router->go(target);
}

void WaiterLaunchCard::mousePressEvent(QMouseEvent *event) {
    // Taken, so the release that launches comes back here.
    event->accept();
}

void WaiterLaunchCard::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint())) launch();
}

void WaiterLaunchCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.primarySoft);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QRect part = pictureRect();
    if (part.isEmpty()) return;
    // A picture that cannot be loaded leaves its part empty.
    const QImage picture = bannerPicture(t.isDark);
    if (picture.isNull()) return;
    const qreal dpr = devicePixelRatioF();
    QImage layer(part.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // Covers its part, anchored at its centre-left.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(part.size()), Qt::KeepAspectRatioByExpanding);
        lp.drawImage(QRectF(QPointF(0, (part.height() - scaled.height()) / 2), scaled), picture);
        // Fully shown up to 82 % of its width, gone at the edge by the text.
        const bool textOnRight = layoutDirection() == Qt::RightToLeft;
        QLinearGradient fade(textOnRight ? QPointF(0, 0) : QPointF(part.width(), 0),
                             textOnRight ? QPointF(part.width(), 0) : QPointF(0, 0));
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(0.82, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(QRectF(QPointF(0, 0), QSizeF(part.size())), fade);
    }
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
    p.setClipPath(card);
    p.drawImage(part.topLeft(), layer);
}

} // namespace qiro::app::waiter
