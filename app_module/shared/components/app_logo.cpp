/*
 * Paints the theme's logo through a parsed renderer kept in a cache, so layout and painting share
 * one copy. picture() fetches that renderer or loads it on a miss; sizeHint() takes the
 * proportions from it, and paintEvent() fits it into the resulting box, aligned and then scaled.
 * The asset is chosen again at each paint, so a theme change needs only a repaint.
 */
#include "shared/components/app_logo.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "core/theme/app_theme.h"
#include "core/ui_presentation/vector_image_cache.h"

namespace qiro::app {

namespace {
// The parsed picture, shared with the prewarmed cache.
std::shared_ptr<QSvgRenderer> picture(const QString &asset) {
    const QString key = VectorImageCache::assetKey(asset);
    if (auto r = VectorImageCache::get(key)) return r;
    QFile f(QStringLiteral(":/qiro/app/") + asset);
    // A file that can't be opened or that the cache refuses gives null; sizeHint() then uses its
    // built-in proportions and paintEvent() draws nothing.
    if (!f.open(QIODevice::ReadOnly) || !VectorImageCache::insert(key, f.readAll())) return nullptr;
    return VectorImageCache::get(key);
}
} // namespace

AppLogo::AppLogo(qreal height, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), height_(height), alignment_(alignment) {
    setObjectName(QStringLiteral("app_logo"));
    setAccessibleName(QStringLiteral("لوگوی برنامه"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString AppLogo::assetPath(bool dark) {
    return dark ? QStringLiteral("assets/branding/full-logo-dark.svg")
                : QStringLiteral("assets/branding/full-logo.svg");
}

QString AppLogo::currentAsset() const { return assetPath(AppTheme::of(this).isDark); }

QSize AppLogo::sizeHint() const {
    // The light picture sets the size in both themes, so a theme switch can't shift the layout.
    // Without it, a height of 56 gives a width of 176.
    qreal aspect = 176.0 / 56.0;
    if (auto r = picture(assetPath(false)); r && r->defaultSize().height() > 0)
        aspect = qreal(r->defaultSize().width()) / r->defaultSize().height();
    return {qRound(height_ * aspect), qRound(height_)};
}

void AppLogo::setScale(qreal scale) {
    if (qFuzzyCompare(scale_, scale)) return;
    scale_ = scale;
    update();
}

void AppLogo::paintEvent(QPaintEvent *) {
    auto r = picture(currentAsset());
    if (!r) return;
    const QSize s = sizeHint();
    QRectF box(QPointF(0, 0), QSizeF(s));
    // Horizontal placement by the alignment (centre unless asked otherwise).
    if (alignment_ & Qt::AlignLeft)
        box.moveLeft(0);
    else if (alignment_ & Qt::AlignRight)
        box.moveRight(width());
    else
        box.moveLeft((width() - s.width()) / 2.0);
    box.moveTop((height() - s.height()) / 2.0);
    if (scale_ != 1) {
        const QPointF centre = box.center();
        box.setSize(box.size() * scale_);
        box.moveCenter(centre);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, box);
}

} // namespace qiro::app
