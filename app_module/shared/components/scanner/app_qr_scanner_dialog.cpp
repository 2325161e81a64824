#include "shared/components/scanner/app_qr_scanner_dialog.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QVariantAnimation>

#include "common/async/spawn.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr int kHeaderH = 38 + 2 * 12, kHintH = 20 + 12 + 16, kSquareMargin = 12;

// A 38 px circle at 10 % white with a 20 px icon; no splash, a click cursor.
class ScannerCircleButton : public QAbstractButton {
public:
    ScannerCircleButton(AppIcon icon, QColor color, const QString &tooltip, QWidget *parent)
        : QAbstractButton(parent), icon_(icon), color_(color) {
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    void setIconAndColor(AppIcon icon, QColor color) {
        icon_ = icon;
        color_ = color;
        update();
    }
    AppIcon icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppTheme::of(this).onMedia, 0.1));
        p.drawEllipse(QRectF(rect()));
        AppIcons::paint(p, icon_, QRectF(9, 9, 20, 20), color_, layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    QColor color_;
};

class PaintedText : public QWidget {
public:
    PaintedText(QString text, QFont font, QColor color, QWidget *parent)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        drawElidedText(p, QRectF(rect()), text_, font_, color_, Qt::AlignCenter, layoutDirection() == Qt::RightToLeft);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};
} // namespace

// ---- Camera view --------------------------------------------------------------

ScannerCameraView::ScannerCameraView(BarcodeScanner *scanner, QVariantAnimation *laser, QWidget *parent)
    : QWidget(parent), scanner_(scanner), laser_(laser) {
    setObjectName(QStringLiteral("qr_scanner_camera"));
    connect(scanner, &BarcodeScanner::frameChanged, this, qOverload<>(&QWidget::update));
    connect(scanner, &BarcodeScanner::stateChanged, this, qOverload<>(&QWidget::update));
    connect(laser, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool ScannerCameraView::showsError() const {
    return scanner_ && scanner_->state() == BarcodeScanner::State::unavailable;
}

void ScannerCameraView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, 16, 16);
    p.setClipPath(clip);
    const ThemeData &theme = AppTheme::of(this);
    p.fillRect(r, theme.mediaScrim);
    if (showsError()) {
        // Error panel: the scrim at 87 % with the crossed-out camera and two lines.
        p.fillRect(r, withOpacity(theme.mediaScrim, 0.87));
        const qreal cy = r.center().y();
        AppIcons::paint(p, AppIcon::noPhotography, QRectF(r.center().x() - 22, cy - 70, 44, 44), theme.onMedia, true);
        const QRectF inner = r.adjusted(16, 0, -16, 0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        drawElidedText(p, QRectF(inner.left(), cy - 14, inner.width(), 22),
                       QStringLiteral("دسترسی به دوربین برقرار نشد"), AppTypography::font(14, 700), theme.onMedia,
                       Qt::AlignCenter, rtl);
        p.setFont(AppTypography::font(13));
        p.setPen(withOpacity(theme.onMedia, 0.7));
        QTextOption wrap(Qt::AlignHCenter | Qt::AlignTop);
        wrap.setWrapMode(QTextOption::WordWrap);
        wrap.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(QRectF(inner.left(), cy + 14, inner.width(), 48),
                   QStringLiteral("لطفا دسترسی دوربین را در تنظیمات دستگاه فعال کنید."), wrap);
        return;
    }
    if (scanner_) {
        const QImage frame = scanner_->lastFrame();
        if (!frame.isNull()) {
            // Cover: scale to fill, crop the overflow around the centre.
            const QSizeF s = QSizeF(frame.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
            p.drawImage(target, frame);
        }
    }
    // Corner brackets, inset 12: two 26 px strokes at each corner.
    const QRectF b = r.adjusted(12, 12, -12, -12);
    const QColor accent = theme.colors.primary;
    p.setPen(QPen(accent, 3.5, Qt::SolidLine, Qt::RoundCap));
    const qreal L = 26;
    p.drawLine(b.topLeft(), b.topLeft() + QPointF(L, 0));
    p.drawLine(b.topLeft(), b.topLeft() + QPointF(0, L));
    p.drawLine(b.topRight(), b.topRight() + QPointF(-L, 0));
    p.drawLine(b.topRight(), b.topRight() + QPointF(0, L));
    p.drawLine(b.bottomLeft(), b.bottomLeft() + QPointF(L, 0));
    p.drawLine(b.bottomLeft(), b.bottomLeft() + QPointF(0, -L));
    p.drawLine(b.bottomRight(), b.bottomRight() + QPointF(-L, 0));
    p.drawLine(b.bottomRight(), b.bottomRight() + QPointF(0, -L));
    // The laser: a soft band and a bright line sweeping between 12 % and 88 %.
    const qreal t = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(laser_->currentValue().toReal());
    const qreal y = laserCentre(t, r.height());
    QLinearGradient glow(0, y - 11, 0, y + 11);
    glow.setColorAt(0, withOpacity(accent, 0));
    glow.setColorAt(0.5, withOpacity(accent, 0.12));
    glow.setColorAt(1, withOpacity(accent, 0));
    p.fillRect(QRectF(0, y - 11, r.width(), 22), glow);
    QLinearGradient line(0, 0, r.width(), 0);
    const qreal stops[] = {0, 0.18, 0.42, 0.5, 0.58, 0.82, 1.0};
    const qreal alphas[] = {0, 0.15, 0.65, 0.85, 0.65, 0.15, 0};
    for (int i = 0; i < 7; ++i)
        line.setColorAt(stops[i], withOpacity(accent, alphas[i]));
    QPainterPath lp;
    lp.addRoundedRect(QRectF(0, y - 1, r.width(), 2), 1.5, 1.5);
    p.fillPath(lp, line);
}

// ---- Dialog -------------------------------------------------------------------

AppQrScannerDialog::AppQrScannerDialog(QString title, QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      scanner_(BarcodeScanner::create()),
      laser_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("app_qr_scanner_dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Back and forth over 1400 ms each way, eased in and out.
    laser_->setDuration(2800);
    laser_->setStartValue(0.0);
    laser_->setKeyValueAt(0.5, 1.0);
    laser_->setEndValue(0.0);
    laser_->setEasingCurve(QEasingCurve::Linear);
    laser_->setLoopCount(-1);
    connect(scanner_.get(), &BarcodeScanner::detected, this, &AppQrScannerDialog::onDetect);

    auto *close = new ScannerCircleButton(AppIcon::close, Qt::white, QStringLiteral("بستن"), this);
    close->setObjectName(QStringLiteral("qr_scanner_close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (auto *r = QiroModalRoute::of(this)) r->pop();
    });
    close_ = close;
    auto *torch = new ScannerCircleButton(AppIcon::flashOff, Qt::white, QStringLiteral("فلاش"), this);
    torch->setObjectName(QStringLiteral("qr_scanner_torch"));
    connect(torch, &QAbstractButton::clicked, this, [this] { common::spawn(toggleTorch(), QStringLiteral("torch")); });
    torch_ = torch;
    titleLabel_ = new PaintedText(title_, AppTypography::font(16, 700), Qt::white, this);
    hintLabel_ = new PaintedText(kHint, AppTypography::font(14, 500), withOpacity(Qt::white, 0.85), this);
    camera_ = new ScannerCameraView(scanner_.get(), laser_, this);
    laser_->start();
}

AppQrScannerDialog::~AppQrScannerDialog() {
    laser_->stop();
    if (scanner_) scanner_->stop();
}

void AppQrScannerDialog::showEvent(QShowEvent *) {
    // The camera runs from the first showing until the dialog goes away.
    if (started_) return;
    started_ = true;
    scanner_->start();
}

void AppQrScannerDialog::onDetect(const BarcodeCapture &capture) {
    if (handled_ || capture.barcodes.isEmpty()) return;
    const auto &first = capture.barcodes.first().rawValue;
    if (!first) return;
    const QString text = first->trimmed();
    if (text.isEmpty()) return;
    handled_ = true;
    HapticFeedback::current().mediumImpact();
    if (auto *r = QiroModalRoute::of(this)) r->pop(text);
}

QCoro::Task<void> AppQrScannerDialog::toggleTorch() {
    QPointer<AppQrScannerDialog> self(this);
    try {
        co_await scanner_->toggleTorch();
    } catch (const std::exception &error) {
        // Torch failures change nothing on screen.
        qDebug("[AppQrScannerDialog] torch: %s", error.what());
        co_return;
    }
    if (!self) co_return;
    // The mark follows the call's completion, not the light's real state.
    torchOn_ = !torchOn_;
    static_cast<ScannerCircleButton *>(torch_)->setIconAndColor(torchOn_ ? AppIcon::flashOn : AppIcon::flashOff,
                                                                torchOn_ ? AppTheme::of(this).status.warning
                                                                         : AppTheme::of(this).onMedia);
}

int AppQrScannerDialog::squareSide(int width, int height) const {
    return std::max(0, std::min(width - 2 * kSquareMargin, height - kHeaderH - kHintH));
}

int AppQrScannerDialog::heightForWidth(int w) const {
    const QWidget *win = window();
    const int winH = win && win != this ? win->height() : 800;
    const int limit = std::min(maxCardHeight(winH), winH - 48);
    const int natural = kHeaderH + (w - 2 * kSquareMargin) + kHintH;
    return std::min(natural, limit);
}

QSize AppQrScannerDialog::sizeHint() const { return {480, heightForWidth(480)}; }

void AppQrScannerDialog::resizeEvent(QResizeEvent *) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int w = width();
    // Header: close at the start (the right in right-to-left), torch at the end.
    close_->move(rtl ? w - 12 - 38 : 12, 12);
    torch_->move(rtl ? 12 : w - 12 - 38, 12);
    titleLabel_->setGeometry(12 + 38 + 8, 12, std::max(0, w - 2 * (12 + 38 + 8)), 38);
    const int side = squareSide(w, height());
    camera_->setGeometry((w - side) / 2, kHeaderH, side, side);
    hintLabel_->setGeometry(12, kHeaderH + side + 12, std::max(0, w - 24), 20);
}

void AppQrScannerDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, 24, 24);
    const ThemeData &t = AppTheme::of(this);
    p.fillPath(card, t.mediaSurface);
    p.setPen(QPen(withOpacity(t.onMedia, 0.15), 1));
    p.drawPath(card);
}

QiroModalRoute *AppQrScannerDialog::open(QWidget *context, AppQrScannerDialog *dialog) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete dialog;
        return nullptr;
    }
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.barrier = withOpacity(AppTheme::of(window).colors.scrim, 0.75);
    o.isDismissible = true;
    o.dialogMargin = 16;
    o.dialogMaxWidth = 480 + 32;
    o.dialogMaxHeightFactor = 1.0;
    return new QiroModalRoute(window, dialog, o);
}

QCoro::Task<std::optional<QString>> AppQrScannerDialog::show(QWidget *context, QString title) {
    QiroModalRoute *route = open(context, new AppQrScannerDialog(std::move(title)));
    if (!route) co_return std::nullopt;
    const auto r = co_await route->result();
    if (!r || r->toString().isEmpty()) co_return std::nullopt;
    co_return r->toString();
}

} // namespace qiro::app
