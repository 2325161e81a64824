/*
 * Draws a fixed-size picture tile in three layers: the box paints the background and border, a
 * network image child shows the stored picture, and an overlay child on top paints what changes
 * with state. The setters only record state, switch the network image on or off and ask the
 * overlay to repaint, so the overlay reads the box's fields afresh at paint time. Clicks pass
 * through both children to the box, which calls the tap callback when it is editable and no upload
 * is running.
 */
#pragma once

#include "features/inventory/presentation/inventory_sheets.h"

#include "core/theme/app_radius.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/entity_metric_views.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qiro::app::inventory {

// The picture box: the picked picture, else the stored one, else an add-photo
// mark; an edit badge, and a veil with the upload's progress while it runs.
class IngredientPictureBox : public QWidget {
public:
    explicit IngredientPictureBox(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("ingredient_form_picture"));
        setFixedSize(104, 104);
        net_ = new AppNetworkImage(this);
        net_->setRadius(AppRadius::mdBorder);
        // The one-pixel inset keeps the border painted by the box visible around the image.
        net_->setGeometry(1, 1, 102, 102);
        net_->hide();
        net_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Created after the network image, so it stacks above it; swapping the two would hide the
        // veil and badge behind a stored picture.
        overlay_ = new Overlay(this);
        overlay_->setGeometry(rect());
    }
    void setUrl(const std::optional<QString> &url) {
        const std::optional<QString> full = UrlUtils::getFullUrl(url);
        hasUrl_ = full && !full->isEmpty();
        if (hasUrl_) net_->setUrl(QUrl(*full));
        // A picked image wins over the stored one, so a URL arriving later is remembered but stays
        // hidden until the pick is removed.
        net_->setVisible(hasUrl_ && picked_.isNull());
        overlay_->update();
    }
    // Passing a null image drops the pick and brings the stored picture back if there is one.
    void setPicked(const QImage &image) {
        picked_ = image;
        net_->setVisible(hasUrl_ && picked_.isNull());
        overlay_->update();
    }
    void clear() {
        picked_ = QImage();
        hasUrl_ = false;
        net_->hide();
        overlay_->update();
    }
    bool hasPicture() const { return !picked_.isNull() || hasUrl_; }
    // Progress is a fraction from 0 to 1. Leaving it out resets it to 0, so ending an upload also
    // clears the old value.
    void setUploading(bool on, double progress = 0) {
        uploading_ = on;
        progress_ = progress;
        overlay_->update();
        updateCursor();
    }
    bool isUploading() const { return uploading_; }
    void setEditable(bool editable) {
        editable_ = editable;
        updateCursor();
        overlay_->update();
    }
    // May be left empty; a click is then ignored.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the border
        // crisp and inside the widget.
        const QPainterPath path = AppRadius::mdBorder.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(path, t.colors.surfaceContainerHigh);
        p.setPen(QPen(t.dividerColor, 1));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && editable_ && !uploading_ && onTap) onTap();
    }

private:
    class Overlay : public QWidget {
    public:
        explicit Overlay(IngredientPictureBox *box) : QWidget(box), box_(box) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            const ThemeData &t = AppTheme::of(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
            const QPainterPath clip = AppRadius::mdBorder.path(inner);
            if (!box_->picked_.isNull()) {
                p.save();
                p.setClipPath(clip);
                // Scales to cover the 102 by 102 inner area without distortion: a 400 by 200
                // picture becomes 204 by 102, is drawn from x = -50, and the clip cuts off both
                // sides equally.
                const QImage scaled = box_->picked_.scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                                           Qt::SmoothTransformation);
                p.drawImage(
                    QPointF(inner.center().x() - scaled.width() / 2.0, inner.center().y() - scaled.height() / 2.0),
                    scaled);
                p.restore();
            } else if (!box_->hasUrl_) {
                const QColor muted = t.colors.onSurfaceVariant;
                AppIcons::paint(p, AppIcon::addPhoto, QRectF(width() / 2.0 - 15, 26, 30, 30), muted);
                p.setPen(muted);
                p.setFont(AppTypography::font(12, 500));
                p.drawText(QRectF(0, 60, width(), 20), Qt::AlignCenter, QStringLiteral("تصویر"));
            }
            if (box_->uploading_) {
                p.fillPath(clip, withOpacity(t.mediaScrim, 0.451));
                const QRectF ring(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
                QPen pen(t.onMedia, 3);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                // Determinate once the upload reports progress; a quarter arc before.
                const double share = box_->progress_ > 0 ? std::min(1.0, box_->progress_) : 0.25;
                // Qt counts arc angles in sixteenths of a degree, with negative spans running
                // clockwise. The arc starts at twelve o'clock; a progress of 0.5 gives a span of
                // -2880, half a turn.
                p.drawArc(ring, 90 * 16, -int(share * 360 * 16));
            } else if (box_->editable_ && box_->hasPicture()) {
                const QRectF badge(width() - 30, height() - 30, 24, 24);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(t.mediaScrim, 0.627));
                p.drawEllipse(badge);
                AppIcons::paint(p, AppIcon::edit, badge.adjusted(5, 5, -5, -5), t.onMedia);
            }
        }

    private:
        // The box is also the Qt parent, so it owns this overlay.
        IngredientPictureBox *box_;
    };

    void updateCursor() { setCursor(editable_ && !uploading_ ? Qt::PointingHandCursor : Qt::ArrowCursor); }

    AppNetworkImage *net_;
    Overlay *overlay_;
    QImage picked_;
    bool hasUrl_ = false;
    bool uploading_ = false;
    bool editable_ = false;
    double progress_ = 0;
};

} // namespace qiro::app::inventory
