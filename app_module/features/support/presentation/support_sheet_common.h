#pragma once

// What the support sheets share: an attachment's thumbnail, the caption and the
// sheet's frame.

#include "features/support/presentation/support_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/app_images.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/url_utils.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace qiro::app::support {

// A picture from an attachment's bytes (base64 in the record) or its address.
class SupThumb : public QWidget {
public:
    SupThumb(const QByteArray &bytes, const QString &url, int size, QWidget *parent) : QWidget(parent) {
        setFixedSize(size, size);
        if (!bytes.isEmpty()) {
            image_.loadFromData(bytes);
            failed_ = image_.isNull();
        } else if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")) ||
                   url.startsWith(u'/')) {
            // A path on the API host is made absolute against it.
            QPointer<SupThumb> self(this);
            NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(url)), this, [self](const QImage &img) {
                if (!self) return;
                self->image_ = img;
                self->failed_ = img.isNull();
                self->update();
            });
        }
        // With neither bytes nor a usable address the tile shows the picture placeholder.
    }
    bool hasPicture() const { return !image_.isNull(); }
    void setOnTap(std::function<void()> tap) {
        onTap_ = std::move(tap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
        QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        p.fillRect(rect(), t.colors.surfaceContainerHighest);
        if (!image_.isNull()) {
            const QImage scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        } else {
            // A drawn glyph: the text font has no warning sign and showed an empty box.
            const double g = std::min(width(), height()) * 0.4;
            AppIcons::paint(p, failed_ ? AppIcon::noPhotography : AppIcon::image,
                            QRectF((width() - g) / 2, (height() - g) / 2, g, g), t.colors.onSurfaceVariant, true);
        }
    }

private:
    QImage image_;
    bool failed_ = false;
    std::function<void()> onTap_;
};

inline QLabel *supCaption(const QString &text, QWidget *parent) {
    return new SupLabel(text, parent, SupLabel::Tone::normal, 13, true);
}

// The sheet's frame: the header's texts (`texts`, for the sheet's title over
// its subtitle), its actions at the side, and the content below.
inline QVBoxLayout *supSheetFrame(QWidget *sheet, QVBoxLayout **texts, QHBoxLayout **actionsOut = nullptr) {
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    v->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    *texts = new QVBoxLayout;
    (*texts)->setSpacing(AppSpacing::xxs);
    head->addLayout(*texts, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppSpacing::s);
    head->addLayout(actions);
    v->addLayout(head);
    if (actionsOut) *actionsOut = actions;
    return v;
}

} // namespace qiro::app::support
