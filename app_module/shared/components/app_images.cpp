/*
 * Loads pictures by address and paints them clipped to a rounded or circular box, with a
 * placeholder where there is none. setUrl() moves the widget between its states, a finished load
 * reports back through a callback, and paintEvent() draws whatever the state calls for. The food
 * picture and the avatars turn their source into a full address, set shape and placeholder, and
 * call setUrl() last. Food pictures without an address of their own are also kept in a shared set,
 * so that they can be resolved again when the venues change.
 */
#include "shared/components/app_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/page_states.h"

namespace qiro::app {

namespace {
// While unset, resolveUrl() skips the venue step. Installing a provider does not refresh existing
// pictures; venueFallbacksChanged() does that.
VenueFallbackImageProvider gVenueFallback;
// The food pictures that fall back on their venue's, told when the venues change.
QSet<AppFoodImage *> gOnVenueFallback;
// When set, replaces UrlUtils for every address that passes through fullUrl(), those of the
// avatars included.
std::function<QString(const QString &)> gUrlResolver;
} // namespace

AppNetworkImage::AppNetworkImage(QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent), loader_(loader ? loader : &NetworkImageLoader::shared()) {}

// Takes 38 % of the shorter side, held within 16 to 48; a side that is infinite, NaN or not
// positive counts as 90. So 100 x 60 gives 22.8, 0 x 200 gives 34.2 and 200 x 200 stops at 48.
qreal AppNetworkImage::placeholderIconSize(qreal w, qreal h) {
    auto side = [](qreal v) { return (std::isinf(v) || std::isnan(v) || v <= 0) ? 90.0 : v; };
    return std::clamp(std::min(side(w), side(h)) * 0.38, 16.0, 48.0);
}

void AppNetworkImage::setState(State s) {
    if (state_ == s) return;
    state_ = s;
    // Skeleton and ring are created on first need, so either may be missing here.
    if (skeleton_) skeleton_->setVisible(s == State::loading);
    if (ring_) ring_->setVisible(s == State::loading);
    emit stateChanged(s);
    update();
}

void AppNetworkImage::setUrl(const QUrl &url) {
    // Stored before anything else, because the load callback compares its own address with this
    // one.
    url_ = url;
    image_ = QImage();
    if (url.isEmpty() || !url.isValid()) {
        setState(State::placeholder);
        return;
    }
    // A cached picture is used at once, so no loading state flashes up in between.
    if (auto img = loader_->cached(url)) {
        image_ = *img;
        setState(State::loaded);
        return;
    }
    // A positive ring side selects the ring over the skeleton, so it has to be set before the
    // address.
    if (ringSide_ > 0) {
        if (!ring_) {
            ring_ = new AppSpinner(ringSide_, 2, QColor(), this);
            ring_->setObjectName(QStringLiteral("image_loading_ring"));
            ring_->move((width() - ringSide_) / 2, (height() - ringSide_) / 2);
        }
        setState(State::loading);
        // setState() returns early if the widget is already loading, and a ring created just now
        // would then stay hidden without this call.
        ring_->show();
    } else {
        if (!skeleton_) {
            // Takes the shape and radius as they are at this moment, which is why the constructors
            // below set them before the address.
            skeleton_ = new AppSkeleton(-1, -1, circle_ ? SkeletonShape::circle : SkeletonShape::roundedRectangle,
                                        radius_, 0, this);
            skeleton_->setGeometry(rect());
        }
        setState(State::loading);
        skeleton_->show();
    }
    QPointer<AppNetworkImage> self(this);
    loader_->load(url, this, [self, url](const QImage &img) {
        // Guards against a late answer: if A is requested and then B, the result for A finds B in
        // url_ and is dropped. The widget may also be gone by then.
        if (!self || self->url_ != url) return;
        self->image_ = img;
        // A null image is how the loader's callback reports a failure.
        self->setState(img.isNull() ? State::failed : State::loaded);
    });
}

void AppNetworkImage::resizeEvent(QResizeEvent *) {
    // Neither child is in a layout, so the skeleton is stretched and the ring centred by hand.
    if (skeleton_) skeleton_->setGeometry(rect());
    if (ring_) ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}

void AppNetworkImage::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    QPainterPath clip;
    if (circle_)
        clip.addEllipse(r);
    else
        clip = radius_.path(r);
    // Applies to all drawing below, so a placeholder painter can fill the whole rectangle and
    // still get the right corners.
    p.setClipPath(clip);
    // Drawn in every state: it is the ground behind the loading ring and shows through transparent
    // parts of a picture.
    p.fillRect(r, withOpacity(t.colors.surfaceContainerHighest, 0.5));
    if (state_ == State::loaded && !image_.isNull()) {
        // Cover: scale to fill, crop the overflow around the centre.
        const QSizeF is = image_.size();
        // A 200 x 100 picture in a 50 x 50 box gets the larger factor, 0.5 and not 0.25. The
        // visible part is then 100 x 100 of the picture, starting at x = 50, y = 0.
        const qreal scale = std::max(r.width() / is.width(), r.height() / is.height());
        const QSizeF src(r.width() / scale, r.height() / scale);
        const QRectF source((is.width() - src.width()) / 2, (is.height() - src.height()) / 2, src.width(),
                            src.height());
        p.drawImage(r, image_, source);
        return;
    }
    // The skeleton or ring is a child widget and paints itself.
    if (state_ == State::loading) return;
    // Reached without an address and after a failed load alike. A custom painter replaces both the
    // gradient and the icon.
    if (placeholder_) {
        placeholder_(p, r);
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, withOpacity(t.colors.surfaceContainerHighest, 0.7));
    g.setColorAt(1, withOpacity(t.colors.surfaceContainerHighest, 0.3));
    p.fillRect(r, g);
    const qreal s = placeholderIconSize(r.width(), r.height());
    AppIcons::paint(p, icon_, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                    withOpacity(t.colors.onSurfaceVariant, 0.45));
}

// ---- AppFoodImage ----------------------------------------------------------

void AppFoodImage::setVenueFallbackProvider(VenueFallbackImageProvider p) { gVenueFallback = std::move(p); }
void AppFoodImage::setUrlResolver(std::function<QString(const QString &)> r) { gUrlResolver = std::move(r); }
QString AppFoodImage::fullUrl(const QString &path) {
    return gUrlResolver ? gUrlResolver(path) : UrlUtils::getFullUrl(path);
}

QString AppFoodImage::resolveUrl(const FoodImageSource &s, const VenueFallbackImageProvider &venueFallback) {
    // The first address that is set decides; an empty one ends the search.
    for (const auto *candidate : {&s.thumbnailUrl, &s.imageUrl, &s.foodThumbnailUrl, &s.foodImageUrl}) {
        // With thumbnailUrl unset and imageUrl set but empty, the two food addresses are not tried
        // and the search moves on to the venue's picture.
        if (candidate->has_value()) {
            if (!(*candidate)->isEmpty()) return fullUrl(**candidate);
            break;
        }
    }
    // An empty venue id asks for the selected (else the first) venue's picture.
    if (venueFallback)
        if (auto v = venueFallback(s.venueId); v && !v->isEmpty()) return fullUrl(*v);
    // Last resort, where an empty address just passes the turn to the next one, unlike in the loop
    // above.
    if (s.foodFallbackThumbnailUrl && !s.foodFallbackThumbnailUrl->isEmpty())
        return fullUrl(*s.foodFallbackThumbnailUrl);
    if (s.foodFallbackImageUrl && !s.foodFallbackImageUrl->isEmpty()) return fullUrl(*s.foodFallbackImageUrl);
    // An empty result becomes an empty QUrl, which setUrl() shows as the placeholder.
    return {};
}

AppFoodImage::AppFoodImage(const FoodImageSource &source, int width, int height, CornerRadii radius,
                           AppIcon placeholder, QWidget *parent)
    : AppNetworkImage(parent) {
    setFixedSize(width, height);
    setRadius(radius);
    setPlaceholderIcon(placeholder);
    source_ = source;
    // Repeats the choice made in resolveUrl(), so the order of the candidates and the stop at the
    // first one set have to stay the same in both places.
    bool own = false;
    for (const auto *candidate :
         {&source.thumbnailUrl, &source.imageUrl, &source.foodThumbnailUrl, &source.foodImageUrl}) {
        if (candidate->has_value()) {
            own = !(*candidate)->isEmpty();
            break;
        }
    }
    // Registered even if no venue picture is found now, since one may turn up later.
    if (!own) gOnVenueFallback.insert(this);
    setUrl(QUrl(resolveUrl(source, gVenueFallback)));
}

// The set holds raw pointers that venueFallbacksChanged() follows, so a picture has to leave it
// before it dies.
AppFoodImage::~AppFoodImage() { gOnVenueFallback.remove(this); }

void AppFoodImage::venueFallbacksChanged() {
    // Listeners of stateChanged() run inside setUrl(), so they must not create or delete
    // registered pictures while the set is being walked.
    for (AppFoodImage *image : std::as_const(gOnVenueFallback)) {
        const QUrl next(resolveUrl(image->source_, gVenueFallback));
        // An unchanged address is skipped, which avoids a needless reload.
        if (next != image->url()) image->setUrl(next);
    }
}

// ---- Avatars -------------------------------------------------------------------

QString AppUserAvatar::firstLetter(const QString &name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return {};
    // Cuts at a grapheme boundary, so a letter with combining marks or a surrogate pair stays
    // whole, where taking one QChar could split it.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = f.toNextBoundary();
    return t.left(end > 0 ? end : 1);
}

// The limits belong to the smaller step: 32 gives 8, 48 gives 12 and 49 gives 16.
qreal AppUserAvatar::cornerRadiusFor(int size) { return size <= 32 ? 8 : size <= 48 ? 12 : 16; }
// 40 gives 20.8, while 20 would give 10.4 and is raised to 14.
qreal AppUserAvatar::iconSizeFor(int size) { return std::clamp(size * 0.52, 14.0, 40.0); }
// 40 gives 16, while 100 would give 40 and is held at 32.
qreal AppUserAvatar::letterSizeFor(int size) { return std::clamp(size * 0.4, 12.0, 32.0); }

AppUserAvatar::AppUserAvatar(const QString &imageUrl, const QString &name, int size, AvatarShape shape,
                             AppIcon fallbackIcon, QWidget *parent)
    : AppUserAvatar(imageUrl, name, size, shape, fallbackIcon, AvatarStyle{}, parent) {}

AppUserAvatar::AppUserAvatar(const QString &imageUrl, const QString &name, int size, AvatarShape shape,
                             AppIcon fallbackIcon, const AvatarStyle &style, QWidget *parent)
    : AppNetworkImage(parent) {
    setFixedSize(size, size);
    setCircle(shape == AvatarShape::circle);
    setRadius(CornerRadii::all(style.borderRadius.value_or(cornerRadiusFor(size))));
    const QString letter = firstLetter(name);
    // Letter and style are captured by value, but the theme is looked up on each paint, so default
    // colours follow a theme change. A letter takes precedence over the icon.
    setPlaceholderPainter([this, letter, size, fallbackIcon, style](QPainter &p, const QRectF &r) {
        const ThemeData &t = AppTheme::of(this);
        p.fillRect(r, style.backgroundColor.value_or(t.colors.surfaceContainerHighest));
        if (!letter.isEmpty()) {
            p.setFont(AppTypography::font(style.letterSize.value_or(letterSizeFor(size)), 800));
            p.setPen(style.foregroundColor.value_or(t.colors.onSurface));
            p.drawText(r, Qt::AlignCenter, letter);
        } else {
            const qreal s = style.iconSize.value_or(iconSizeFor(size));
            AppIcons::paint(p, fallbackIcon, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                            style.foregroundColor.value_or(t.colors.onSurfaceVariant));
        }
    });
    // An address of blanks counts as none and leads to the placeholder.
    const QString url = imageUrl.trimmed();
    setUrl(url.isEmpty() ? QUrl() : QUrl(AppFoodImage::fullUrl(url)));
}

qreal AppIngredientAvatar::iconSizeFor(int size) { return std::clamp(size * 0.5, 16.0, 32.0); }

// Passes on a style in which only the corner radius may be set, so colours and icon size take
// their defaults.
AppIngredientAvatar::AppIngredientAvatar(std::optional<QString> thumb, std::optional<QString> image, int size,
                                         AppIcon fallbackIcon, std::optional<qreal> radius, QWidget *parent)
    : AppIngredientAvatar(std::move(thumb), std::move(image), size, fallbackIcon, AvatarStyle{radius, {}, {}, {}, {}},
                          parent) {}

AppIngredientAvatar::AppIngredientAvatar(std::optional<QString> thumb, std::optional<QString> image, int size,
                                         AppIcon fallbackIcon, const AvatarStyle &style, QWidget *parent)
    : AppNetworkImage(parent) {
    setFixedSize(size, size);
    setRadius(CornerRadii::all(style.borderRadius.value_or(AppUserAvatar::cornerRadiusFor(size))));
    setPlaceholderPainter([this, size, fallbackIcon, style](QPainter &p, const QRectF &r) {
        const ThemeData &t = AppTheme::of(this);
        p.fillRect(
            r, style.backgroundColor.value_or(withOpacity(t.colors.surfaceContainerHighest, t.isDark ? 0.35 : 0.65)));
        const qreal s = style.iconSize.value_or(iconSizeFor(size));
        AppIcons::paint(p, fallbackIcon, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                        style.foregroundColor.value_or(withOpacity(t.colors.onSurfaceVariant, 0.85)));
    });
    // While the bytes arrive: a ring of 0.4 of the side over the box's own fill.
    setLoadingRing(qRound(size * 0.4));
    // A thumbnail that is set decides even when it is empty; the image is used only if the
    // thumbnail is unset.
    const QString chosen = thumb ? *thumb : image.value_or(QString());
    setUrl(chosen.isEmpty() ? QUrl() : QUrl(AppFoodImage::fullUrl(chosen)));
}

} // namespace qiro::app
