/*
 * Shows a cover picture with an optional "add" label and an upload layer, all painted by hand. New
 * parameters decide whether the picture must be loaded again and whether the spinner runs. One
 * precedence rule over those parameters picks the source, and both the loader and the label follow
 * it. A network picture may arrive later, in which case it is stored and a repaint is requested.
 */
#include "shared/components/media/app_cover_image_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppCoverImagePicker::AppCoverImagePicker(Params params, QWidget *parent)
    : QWidget(parent), spin_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("app_cover_image_picker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    // Each animation step repaints the widget, and the loop count of -1 never ends by itself, so
    // setParams() has to stop it.
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setParams(std::move(params));
}

void AppCoverImagePicker::setParams(Params params) {
    // Compared before p_ is overwritten below. The null test also makes the constructor's first
    // call load, and lets a later call try again after a picture failed to load.
    const bool sourceChanged = params.pickedBytes != p_.pickedBytes || params.storedImagePath != p_.storedImagePath ||
                               params.placeholderAsset != p_.placeholderAsset || image_.isNull();
    p_ = std::move(params);
    // maxHeight caps the height: the defaults give 135, while a height of 200 would give 150.
    setFixedHeight(std::min(p_.height, p_.maxHeight));
    setCursor(p_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The spinner is for uploads without known progress; once progress is above 0 the arc shows
    // it. start() on a running animation does nothing, so repeated calls do not make it jump.
    if (p_.isUploading && p_.uploadProgress <= 0)
        spin_->start();
    else
        spin_->stop();
    if (sourceChanged) loadImage();
    update();
}

// A freshly picked picture wins over the stored one, and that over the placeholder. Empty bytes or
// an empty path count as absent.
AppCoverImagePicker::Background AppCoverImagePicker::background() const {
    if (p_.pickedBytes && !p_.pickedBytes->isEmpty()) return Background::picked;
    if (p_.storedImagePath && !p_.storedImagePath->isEmpty()) return Background::stored;
    if (p_.placeholderAsset && !p_.placeholderAsset->isEmpty()) return Background::placeholder;
    return Background::none;
}

// Depends on the chosen source and not on a loaded image, so a stored picture that is still
// loading, or failed to, shows no label.
bool AppCoverImagePicker::showsLabel() const {
    const Background b = background();
    return b != Background::picked && b != Background::stored;
}

bool AppCoverImagePicker::labelOnPlate() const { return background() == Background::placeholder; }

QString AppCoverImagePicker::storedUrl() const {
    return p_.storedImagePath ? UrlUtils::getFullUrl(*p_.storedImagePath) : QString();
}

void AppCoverImagePicker::loadImage() {
    // Cleared first, so the former picture does not stay visible while the new one loads or if it
    // cannot be decoded.
    image_ = QImage();
    switch (background()) {
    case Background::picked: image_.loadFromData(*p_.pickedBytes); break;
    case Background::stored: {
        const QUrl url(storedUrl());
        // An address without a scheme is opened as a plain file path; only addresses with another
        // scheme go to the network loader.
        if (url.isLocalFile() || url.scheme().isEmpty()) {
            image_.load(url.isLocalFile() ? url.toLocalFile() : storedUrl());
            break;
        }
        // A cached picture is set right here, so the next paint already has it.
        if (auto hit = NetworkImageLoader::shared().cached(url)) {
            image_ = *hit;
            break;
        }
        const QString wanted = storedUrl();
        NetworkImageLoader::shared().load(url, this, [this, wanted](const QImage &img) {
            if (storedUrl() != wanted) return; // a newer picture was set meanwhile
            image_ = img;
            update();
        });
        break;
    }
    case Background::placeholder: image_.load(*p_.placeholderAsset); break;
    case Background::none: break;
    }
}

QSize AppCoverImagePicker::sizeHint() const { return {320, std::min(p_.height, p_.maxHeight)}; }

void AppCoverImagePicker::mouseReleaseEvent(QMouseEvent *e) {
    // A press that is dragged off the widget before release does not count as a tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && p_.onTap) p_.onTap();
}

void AppCoverImagePicker::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The half-pixel inset puts the 1 px border on pixel centres, which keeps it sharp and inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 16, 16);
    const QColor highest =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    p.fillPath(shape, withOpacity(highest, 0.6));
    if (!image_.isNull()) {
        p.save();
        p.setClipPath(shape);
        // Scales to cover and centres the picture. In a 319 x 134 area a 400 x 400 picture becomes
        // 319 x 319, and the clip cuts 92.5 px off the top and the bottom.
        const QSizeF s = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
                    image_);
        p.restore();
    }
    const QColor border = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    if (showsLabel()) {
        const QFont f = AppTypography::font(11, 600);
        const qreal tw = std::min<qreal>(textWidth(p_.label, f), r.width() - 48);
        // The height of 64 is padding 8, icon 26, gap 4, text 18 and padding 8. The width is at
        // least the icon's 26 plus 28 for the sides, so a 60 px label gives 88. The offsets used
        // below repeat these numbers and must change with them.
        const QSizeF box(std::max<qreal>(tw, 26) + 28, 8 + 26 + 4 + 18 + 8);
        const QRectF plate(r.center().x() - box.width() / 2, r.center().y() - box.height() / 2, box.width(),
                           box.height());
        const bool onPlate = labelOnPlate();
        // The dark plate keeps the label readable over a placeholder picture. On the bare surface
        // the theme's own colours are used.
        if (onPlate) {
            p.setPen(QPen(withOpacity(Qt::white, 0.25), 1));
            p.setBrush(withOpacity(Qt::black, 0.65));
            p.drawRoundedRect(plate, 12, 12);
        }
        const QColor iconColor = onPlate ? t.onMedia : t.colors.primary;
        const QColor textColor = onPlate ? t.onMedia : t.colors.onSurfaceVariant;
        AppIcons::paint(p, AppIcon::addPhoto, QRectF(plate.center().x() - 13, plate.top() + 8, 26, 26), iconColor, rtl);
        drawElidedText(p, QRectF(plate.left() + 14, plate.top() + 8 + 26 + 4, plate.width() - 28, 18), p_.label, f,
                       textColor, Qt::AlignCenter, rtl);
    }

    if (p_.isUploading) {
        p.fillPath(shape, withOpacity(Qt::black, 0.45));
        // The arcs are inset by 1.5, half the pen width, so that the stroke stays within the 26 px
        // ring.
        const QRectF ring(r.center().x() - 13, r.center().y() - 13, 26, 26);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, and a negative span runs clockwise. Progress
        // 0.25 gives -1440, a quarter turn from twelve o'clock. Without progress, a fixed 270
        // degree arc turns clockwise as its start angle falls.
        if (p_.uploadProgress > 0)
            p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16,
                      -int(std::clamp(p_.uploadProgress, 0.0, 1.0) * 360 * 16));
        else
            p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), int(-spin_->currentValue().toDouble() * 16), 270 * 16);
    }
}

} // namespace qiro::app
