/*
 * Draws the tray's pop-up panel and turns clicks on it into messages for the main window. The view
 * reads its first values from the arguments, then takes updates through its hub handler, and each
 * update rebuilds the header and rows from the stored fields. A clicked row calls handleAction,
 * which hides the panel and then sends the method to the main window. Escape, a blur and the hub's
 * hide message end in the same hideWindow. Rows and header paint themselves and mirror their
 * layout by hand for right-to-left.
 */
#include "features/desktop/presentation/desktop_tray_popup_view.h"

#include "common/text/persian_digits.h"
#include "core/platform/tray/inter_window_hub.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/widgets/app_icons.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app {

namespace {

const QString kFamily = QStringLiteral("Vazirmatn");

QFont panelFont(qreal pixelSize, int weight = QFont::Normal) {
    QFont f(kFamily);
    // Pixel sizes are whole numbers in Qt, so the header's 11.5 becomes 12.
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

void paintBell(QPainter &p, const QRectF &box, const QColor &color) {
    // A ringing bell on a 24 grid.
    p.save();
    p.translate(box.topLeft());
    // From here on 24 units span the box, pen widths included: in an 18 pixel box the factor is
    // 0.75 and the 1.6 pen draws 1.2 wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPainterPath bell;
    bell.moveTo(6, 17);
    bell.lineTo(6, 11);
    bell.cubicTo(6, 7.7, 8.7, 5, 12, 5);
    bell.cubicTo(15.3, 5, 18, 7.7, 18, 11);
    bell.lineTo(18, 17);
    bell.lineTo(19.5, 18.5);
    bell.lineTo(4.5, 18.5);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(bell);
    p.drawEllipse(QPointF(12, 20.5), 1.8, 1.8);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // left wave runs from 110 to 180 degrees and the right one from 0 to 70, so they mirror each
    // other.
    p.drawArc(QRectF(1.5, 4, 6, 10), 110 * 16, 70 * 16);
    p.drawArc(QRectF(16.5, 4, 6, 10), 0, 70 * 16);
    p.restore();
}

void paintPower(QPainter &p, const QRectF &box, const QColor &color) {
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Starts at 120 degrees and sweeps 300, ending at 420, which is 60. That leaves a 60 degree
    // gap at the top for the upright stroke.
    p.drawArc(QRectF(5, 5.5, 14, 14), 120 * 16, 300 * 16);
    p.drawLine(QPointF(12, 3.5), QPointF(12, 11.5));
    p.restore();
}

// One clickable row of the panel: icon, label, an optional badge, and a
// lighter background under the pointer (100 ms).
class PopupRow : public QWidget {
public:
    PopupRow(const TrayPopupPalette &palette, IconPainter icon, QString label, QColor color, QString badge, bool banner,
             std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          palette_(palette),
          icon_(std::move(icon)),
          label_(std::move(label)),
          color_(std::move(color)),
          badge_(std::move(badge)),
          banner_(banner),
          onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt deliver the HoverEnter and HoverLeave events that event() relies on.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(banner ? 40 : 36);
        // The words are painted rather than held by child labels; the properties let code outside
        // the class read them.
        setProperty("label", label_);
        setProperty("badge", badge_);
        hover_.setDuration(100);
        hover_.setStartValue(0.0);
        hover_.setEndValue(1.0);
        connect(&hover_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    bool isHovered() const { return hovered_; }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            hovered_ = e->type() == QEvent::HoverEnter;
            // Turning a running animation round keeps its current value: a pointer that leaves
            // after 40 ms fades back from 0.4 instead of jumping to 1. A stopped one is started in
            // the new direction.
            hover_.setDirection(hovered_ ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
            if (hover_.state() != QAbstractAnimation::Running) hover_.start();
        }
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release outside the row does nothing, so dragging off cancels the click. The callback
        // comes last because it can lead to a rebuild that retires this row.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
        // The animation's value counts only while it runs; at rest the hover flag gives the exact
        // end, 0 or 1.
        const qreal t =
            hover_.state() == QAbstractAnimation::Running ? hover_.currentValue().toReal() : (hovered_ ? 1.0 : 0.0);
        if (banner_) {
            QColor fill = palette_.warning;
            // A banner is tinted even without the pointer, from 0.12 up to 0.20 under it; a plain
            // row has no background at rest.
            fill.setAlphaF(0.12 + 0.08 * t);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 8, 8);
        } else if (t > 0) {
            QColor fill = palette_.hover;
            fill.setAlphaF(t);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 8, 8);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal iconSize = 18;
        const qreal iconX = rtl ? r.right() - 10 - iconSize : r.left() + 10;
        icon_(p, QRectF(iconX, r.center().y() - iconSize / 2, iconSize, iconSize), color_);
        // Start and end follow the reading direction, so in right-to-left the end is the left edge
        // and shrinking the text space moves it right. In a banner 300 wide, r spans 6 to 294, the
        // icon starts at 266 and the text at 256; the end is 16, and the chevron moves it to 36.
        qreal textStart = rtl ? iconX - 10 : iconX + iconSize + 10;
        qreal textEnd = rtl ? r.left() + 10 : r.right() - 10;
        if (banner_) {
            // A chevron at the far end.
            const qreal c = 14;
            const QRectF chevron(rtl ? textEnd : textEnd - c, r.center().y() - c / 2, c, c);
            AppIcons::paint(p, AppIcon::chevronEnd, chevron, color_, rtl);
            textEnd += rtl ? c + 6 : -(c + 6);
        }
        if (!badge_.isEmpty()) {
            p.setFont(panelFont(11, QFont::DemiBold));
            // Seven pixels of padding on either side of the badge's words. The font is set first
            // because the metrics come from the painter's current font.
            const qreal w = p.fontMetrics().horizontalAdvance(badge_) + 14;
            const QRectF pill(rtl ? textEnd : textEnd - w, r.center().y() - 10, w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(palette_.warning);
            p.drawRoundedRect(pill, 10, 10);
            p.setPen(palette_.onWarning);
            p.drawText(pill, Qt::AlignCenter, badge_);
            textEnd += rtl ? w + 8 : -(w + 8);
        }
        // Set again before measuring: after a badge the painter still holds the smaller font, and
        // the label would be shortened to the wrong width.
        p.setFont(panelFont(13, banner_ ? QFont::DemiBold : QFont::Medium));
        // In a plain row the colour given is for the icon and the label keeps the text colour.
        // Banners and rows in the danger colour paint both alike.
        p.setPen(banner_ || color_ == palette_.danger ? color_ : palette_.text);
        // The smaller of the two ends is the left edge in either direction, which keeps the width
        // from going negative.
        const QRectF textBox(std::min(textStart, textEnd), r.top(), std::abs(textStart - textEnd), r.height());
        const QString text = p.fontMetrics().elidedText(label_, Qt::ElideRight, int(textBox.width()));
        p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
    }

private:
    TrayPopupPalette palette_;
    IconPainter icon_;
    QString label_;
    QColor color_;
    QString badge_;
    bool banner_;
    std::function<void()> onTap_;
    // Where the hover is heading; hover_ holds how far the fade has come.
    bool hovered_ = false;
    QVariantAnimation hover_;
};

// The panel's top strip: store mark at the reading start, status pill at the far end, and the
// restaurant and branch names in the space between. It holds copies of its values, so a status
// change needs a new header.
class PopupHeader : public QWidget {
public:
    PopupHeader(const TrayPopupPalette &palette, QString name, QString branch, bool online, QWidget *parent)
        : QWidget(parent), palette_(palette), name_(std::move(name)), branch_(std::move(branch)), online_(online) {
        setFixedHeight(56);
        setProperty("restaurantName", name_);
        setProperty("branchName", branch_);
        setProperty("statusText", statusText());
    }
    QString statusText() const { return online_ ? QStringLiteral("آنلاین") : QStringLiteral("آفلاین"); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF r = QRectF(rect()).adjusted(14, 10, -14, -10);
        const qreal badge = 38;
        const QRectF badgeBox(rtl ? r.right() - badge : r.left(), r.center().y() - badge / 2, badge, badge);
        QColor badgeFill = palette_.warning;
        badgeFill.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(badgeFill);
        p.drawRoundedRect(badgeBox, 10, 10);
        AppIcons::paint(p, AppIcon::store, badgeBox.adjusted(9, 9, -9, -9), palette_.warning, rtl);

        // The status pill at the far end.
        const QString status = statusText();
        const QColor tone = online_ ? palette_.online : palette_.danger;
        p.setFont(panelFont(11, QFont::DemiBold));
        // The 26 covers 18 on the dot's side, 6 on the other and 2 to spare, matching the insets
        // of pillText below.
        const qreal pillW = p.fontMetrics().horizontalAdvance(status) + 26;
        const QRectF pill(rtl ? r.left() : r.right() - pillW, r.center().y() - 11, pillW, 22);
        QColor pillFill = tone;
        pillFill.setAlphaF(0.14);
        p.setBrush(pillFill);
        p.drawRoundedRect(pill, 11, 11);
        const qreal dotX = rtl ? pill.right() - 11 : pill.left() + 11;
        p.setBrush(tone);
        p.drawEllipse(QPointF(dotX, pill.center().y()), 3.5, 3.5);
        p.setPen(tone);
        const QRectF pillText = rtl ? pill.adjusted(6, 0, -18, 0) : pill.adjusted(18, 0, -6, 0);
        p.drawText(pillText, Qt::AlignCenter, status);

        // The names get what the pill leaves, so a longer status word shortens them; text that
        // doesn't fit is elided.
        const qreal textStart = rtl ? badgeBox.left() - 10 : badgeBox.right() + 10;
        const qreal textEnd = rtl ? pill.right() + 8 : pill.left() - 8;
        const QRectF box(std::min(textStart, textEnd), r.top(), std::abs(textStart - textEnd), r.height());
        const auto align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(panelFont(14, QFont::Bold));
        p.setPen(palette_.text);
        // The strip is 56 high less 10 above and below, so box is 36: the name takes the upper 20
        // and the branch the lower 16.
        p.drawText(QRectF(box.left(), box.top(), box.width(), box.height() / 2 + 2), align,
                   p.fontMetrics().elidedText(name_, Qt::ElideRight, int(box.width())));
        p.setFont(panelFont(11.5));
        p.setPen(palette_.muted);
        p.drawText(QRectF(box.left(), box.center().y() + 2, box.width(), box.height() / 2 - 2), align,
                   p.fontMetrics().elidedText(branch_, Qt::ElideRight, int(box.width())));
    }

private:
    TrayPopupPalette palette_;
    QString name_;
    QString branch_;
    bool online_;
};

QWidget *divider(const TrayPopupPalette &palette, QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain widget doesn't paint its palette's window colour by itself; without this the line
    // would not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, palette.border);
    line->setPalette(pal);
    return line;
}

// Treats a missing key and a null value alike, so a sender may leave a field out or send it empty
// of value.
QString readText(const QVariant &value, const QString &fallback) {
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

} // namespace

TrayPopupPalette TrayPopupPalette::forTheme(bool dark) {
    const ThemeData &t = AppTheme::forBrightness(dark);
    const auto &c = t.colors;
    // Near-black words on the amber pill read on either theme's amber.
    return {c.surface,        c.outlineVariant,           c.onSurface,    c.onSurfaceVariant, c.surfaceContainerHigh,
            t.status.warning, withOpacity(c.scrim, 0.88), t.hues.emerald, t.status.danger};
}

DesktopTrayPopupView::DesktopTrayPopupView(qint64 windowId, const QVariantMap &arguments, InterWindowHub *hub,
                                           std::function<bool()> hideWindow, QWidget *parent)
    : QWidget(parent), windowId_(windowId), hub_(hub), hideWindow_(std::move(hideWindow)) {
    setObjectName(QStringLiteral("tray_popup_view"));
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    restaurantName_ = readText(arguments.value(QStringLiteral("restaurantName")), QStringLiteral("قیرو"));
    branchName_ = readText(arguments.value(QStringLiteral("branchName")), QString());
    const QVariant online = arguments.value(QStringLiteral("isOnline"));
    // An app that doesn't say counts as online, and below as having no pending orders.
    isOnline_ = online.isValid() && !online.isNull() ? online.toBool() : true;
    const QVariant pending = arguments.value(QStringLiteral("pendingOrdersCount"));
    pending_ = pending.isValid() && !pending.isNull() ? pending.toInt() : 0;
    // The panel wears the app's theme; dark when the app did not say.
    const QVariant dark = arguments.value(QStringLiteral("isDark"));
    palette_ = TrayPopupPalette::forTheme(dark.isValid() && !dark.isNull() ? dark.toBool() : true);
    if (hub_) {
        // The handler stays with the hub, so it holds a guarded pointer and not this. It answers
        // an empty value to any method, known or not.
        QPointer<DesktopTrayPopupView> self(this);
        hub_->setHandler(windowId_, [self](const QString &method, const QVariant &args, qint64) -> QVariant {
            if (method == QLatin1String("update_status")) {
                // Dropped when the view is gone.
                if (self) self->applyStatus(args.typeId() == QMetaType::QVariantMap ? args.toMap() : QVariantMap());
            } else if (method == QLatin1String("hide")) {
                if (self) self->hideWindow();
            }
            return {};
        });
    }
    // The layout has to exist before rebuild, which adds the content to it. The margin of 1 keeps
    // the content off the border that paintEvent draws.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    rebuild();
    // Key presses go to the focused widget, so Escape needs this to reach keyPressEvent.
    setFocus();
}

DesktopTrayPopupView::~DesktopTrayPopupView() {
    if (hub_) hub_->removeHandler(windowId_);
}

// Merges a partial status: a map with just pendingOrdersCount 3 changes the count and keeps the
// names, the online flag and the theme. A key left out doesn't return to its default.
void DesktopTrayPopupView::applyStatus(const QVariantMap &status) {
    const auto take = [&status](const char *key) -> std::optional<QVariant> {
        const QVariant v = status.value(QLatin1String(key));
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return v;
    };
    if (auto v = take("restaurantName")) restaurantName_ = v->toString();
    if (auto v = take("branchName")) branchName_ = v->toString();
    if (auto v = take("isOnline")) isOnline_ = v->toBool();
    if (auto v = take("pendingOrdersCount")) pending_ = v->toInt();
    if (auto v = take("isDark")) palette_ = TrayPopupPalette::forTheme(v->toBool());
    rebuild();
}

// Replaces the whole content instead of updating it, because the header and rows hold their own
// copies of texts and palette. The fields must therefore be set before the call.
void DesktopTrayPopupView::rebuild() {
    if (content_) {
        // Later: a row of the old content may be handling the click that led here.
        layout()->removeWidget(content_);
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("tray_popup_content"));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, AppSpacing::xs);
    column->setSpacing(0);

    auto *header =
        new PopupHeader(palette_, restaurantName_, branchName_.isEmpty() ? QStringLiteral("شعبه اصلی") : branchName_,
                        isOnline_, content_);
    header->setObjectName(QStringLiteral("tray_popup_header"));
    column->addWidget(header);
    column->addWidget(divider(palette_, content_));
    column->addSpacing(4);

    const QVariantMap ordersRoute{{QStringLiteral("route"), QStringLiteral("/orders/list")}};
    // With 3 pending orders both this banner and the badge on the orders row appear, and both lead
    // to the same route. With 0 neither does.
    if (pending_ > 0) {
        auto *banner = new PopupRow(
            palette_, paintBell, common::toPersianDigits(pending_) + QStringLiteral(" سفارش جدید در انتظار بررسی"),
            palette_.warning, QString(), true,
            [this, ordersRoute] { handleAction(QStringLiteral("navigate"), ordersRoute); }, content_);
        banner->setObjectName(QStringLiteral("tray_popup_pending_banner"));
        column->addWidget(banner);
        column->addSpacing(4);
        column->addWidget(divider(palette_, content_));
        column->addSpacing(4);
    }
    // Binds a glyph into the painter signature a row expects, so the row needs to know nothing
    // about where its icon comes from.
    const auto nav = [](NavGlyph glyph) {
        return [glyph](QPainter &p, const QRectF &box, const QColor &color) { paintNavGlyph(p, glyph, box, color); };
    };
    auto *openMain = new PopupRow(
        palette_, nav(NavGlyph::dashboard), QStringLiteral("باز کردن پنل اصلی قیرو"), palette_.muted, QString(), false,
        [this] { handleAction(QStringLiteral("focus_main")); }, content_);
    openMain->setObjectName(QStringLiteral("tray_popup_open_main"));
    auto *orders = new PopupRow(
        palette_, nav(NavGlyph::receiptLong), QStringLiteral("مشاهده سفارش‌های زنده"),
        palette_.muted, pending_ >= 1 ? common::toPersianDigits(pending_) + QStringLiteral(" جدید") : QString(), false,
        [this, ordersRoute] { handleAction(QStringLiteral("navigate"), ordersRoute); }, content_);
    orders->setObjectName(QStringLiteral("tray_popup_orders"));
    auto *settings = new PopupRow(
        palette_,
        [](QPainter &p, const QRectF &box, const QColor &color) { AppIcons::paint(p, AppIcon::settings, box, color); },
        QStringLiteral("تنظیمات و اعلان‌ها"), palette_.muted, QString(), false,
        [this] {
            handleAction(QStringLiteral("navigate"),
                         QVariantMap{{QStringLiteral("route"), QStringLiteral("/settings")}});
        },
        content_);
    settings->setObjectName(QStringLiteral("tray_popup_settings"));
    column->addWidget(openMain);
    column->addWidget(orders);
    column->addWidget(settings);
    column->addSpacing(4);
    column->addWidget(divider(palette_, content_));
    column->addSpacing(4);
    // The danger colour tints the label as well as the icon here, through the colour test in the
    // row's paintEvent.
    auto *exit = new PopupRow(
        palette_, paintPower, QStringLiteral("خروج کامل از برنامه"), palette_.danger, QString(), false,
        [this] { handleAction(QStringLiteral("exit_app")); }, content_);
    exit->setObjectName(QStringLiteral("tray_popup_exit"));
    column->addWidget(exit);
    column->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addWidget(content_);
    update();
}

// The callback hides the window and tells whether it had been showing; without a callback the
// answer counts as yes. The main window hears of the change only after a yes, so repeated calls
// from blur, Escape or an action stay quiet.
void DesktopTrayPopupView::hideWindow() {
    // Said once per opening: a blur on the way to an action hides nothing twice.
    const bool wasShown = hideWindow_ ? hideWindow_() : true;
    if (!hub_ || !wasShown) return;
    try {
        hub_->invoke(InterWindowHub::kMainWindowId, QStringLiteral("popup_visibility_changed"), false, windowId_);
    } catch (...) {
        // Nobody needs to hear it.
    }
}

void DesktopTrayPopupView::onWindowBlur() { hideWindow(); }

void DesktopTrayPopupView::handleAction(const QString &method, const QVariantMap &arguments) {
    // Hidden before the message goes out, so the main window learns that the panel closed before
    // it gets the action. Without a hub the click just closes the panel.
    hideWindow();
    if (!hub_) return;
    if (method == QLatin1String("exit_app")) {
        // Not awaited: the main window ends the process.
        hub_->post(InterWindowHub::kMainWindowId, method, arguments, windowId_,
                   QStringLiteral("[TrayPopupWindow] IPC error invoking exit_app: "));
        return;
    }
    // A standard exception ends as a debug line; the panel is already hidden by then, so the click
    // shows no error.
    try {
        hub_->invoke(InterWindowHub::kMainWindowId, method, arguments, windowId_);
    } catch (const std::exception &e) {
        qDebug().noquote()
            << QStringLiteral("[TrayPopupWindow] IPC error invoking %1: %2").arg(method, QString::fromUtf8(e.what()));
    }
}

void DesktopTrayPopupView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        hideWindow();
        // Accepted, so the key press doesn't travel on to a parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesktopTrayPopupView::paintEvent(QPaintEvent *) {
    // The card: rounded, with a thin border, filling the window.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette_.border, 1));
    p.setBrush(palette_.background);
    // A 1 pixel pen is centred on its path, so the half pixel inset puts the border fully inside
    // the widget. The corners outside the curve stay clear through the translucent background set
    // in the constructor.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace qiro::app
