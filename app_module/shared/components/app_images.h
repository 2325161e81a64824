#pragma once

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/app_radius.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

class AppSkeleton;
class NetworkImageLoader;

// A picture from the network, covering its box, with a shimmer while it
// loads and a placeholder when there is none or it fails.
class AppNetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class State { placeholder, loading, loaded, failed };

    explicit AppNetworkImage(QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    void setUrl(const QUrl &url);
    QUrl url() const { return url_; }
    void setRadius(CornerRadii r) {
        radius_ = r;
        update();
    }
    void setPlaceholderIcon(AppIcon icon) {
        icon_ = icon;
        update();
    }
    void setCircle(bool c) {
        circle_ = c;
        update();
    }
    // A custom placeholder painter (initials of an avatar, for example).
    void setPlaceholderPainter(std::function<void(QPainter &, const QRectF &)> painter) {
        placeholder_ = std::move(painter);
        update();
    }

    // While the picture loads, a spinning ring of this side stands centred in
    // place of the shimmer (0: the shimmer).
    void setLoadingRing(int side) { ringSide_ = side; }

    State state() const { return state_; }
    QImage image() const { return image_; }
    // The placeholder icon's size for a box: 0.38 x the smaller side (an
    // unbounded side counts as 90), kept within 16..48.
    static qreal placeholderIconSize(qreal width, qreal height);

signals:
    void stateChanged(State state);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void setState(State s);
    NetworkImageLoader *loader_;
    QUrl url_;
    QImage image_;
    State state_ = State::placeholder;
    CornerRadii radius_;
    AppIcon icon_ = AppIcon::image;
    bool circle_ = false;
    AppSkeleton *skeleton_ = nullptr;
    QWidget *ring_ = nullptr;
    int ringSide_ = 0;
    std::function<void(QPainter &, const QRectF &)> placeholder_;
};

// What a food picture is chosen from; the catalog fills it from its records.
struct FoodImageSource {
    std::optional<QString> thumbnailUrl, imageUrl;         // given directly
    std::optional<QString> foodThumbnailUrl, foodImageUrl; // the food's own
    std::optional<QString> foodFallbackThumbnailUrl, foodFallbackImageUrl;
    QString venueId; // the given venue, else the food's
    friend bool operator==(const FoodImageSource &, const FoodImageSource &) = default;
};

// Resolves a venue's fallback food picture (filled by the venues feature).
using VenueFallbackImageProvider = std::function<std::optional<QString>(const QString &venueId)>;

class AppFoodImage : public AppNetworkImage {
public:
    AppFoodImage(const FoodImageSource &source, int width, int height, CornerRadii radius,
                 AppIcon placeholder = AppIcon::fastfood, QWidget *parent = nullptr);
    ~AppFoodImage() override;

    // The chosen address (made absolute), or empty for the placeholder.
    static QString resolveUrl(const FoodImageSource &s, const VenueFallbackImageProvider &venueFallback);
    static void setVenueFallbackProvider(VenueFallbackImageProvider p);
    // The venues' pictures changed (the venue list loaded): pictures without an
    // address of their own choose again.
    static void venueFallbacksChanged();
    // Makes a relative media path absolute against the media host.
    static void setUrlResolver(std::function<QString(const QString &)> r);
    static QString fullUrl(const QString &path);

private:
    FoodImageSource source_;
};

enum class AvatarShape { circle, rectangle };

// Optional overrides of an avatar's look (none: the defaults by size/theme).
struct AvatarStyle {
    std::optional<qreal> borderRadius;
    std::optional<QColor> backgroundColor, foregroundColor; // ingredient: foreground = icon colour
    std::optional<qreal> iconSize, letterSize;
};

// A person's picture, or the first letter of the name (or an icon).
class AppUserAvatar : public AppNetworkImage {
public:
    AppUserAvatar(const QString &imageUrl, const QString &name, int size, AvatarShape shape = AvatarShape::circle,
                  AppIcon fallbackIcon = AppIcon::person, QWidget *parent = nullptr);
    AppUserAvatar(const QString &imageUrl, const QString &name, int size, AvatarShape shape, AppIcon fallbackIcon,
                  const AvatarStyle &style, QWidget *parent = nullptr);
    // The first user-perceived character of the trimmed name, or empty.
    static QString firstLetter(const QString &name);
    static qreal cornerRadiusFor(int size); // 8 up to 32, 12 up to 48, else 16
    static qreal iconSizeFor(int size);     // 0.52 x size within 14..40
    static qreal letterSizeFor(int size);   // 0.4 x size within 12..32
};

// An ingredient's picture or its fallback icon on a rounded square.
class AppIngredientAvatar : public AppNetworkImage {
public:
    AppIngredientAvatar(std::optional<QString> thumbnailUrl, std::optional<QString> imageUrl, int size,
                        AppIcon fallbackIcon = AppIcon::inventory, std::optional<qreal> radius = std::nullopt,
                        QWidget *parent = nullptr);
    AppIngredientAvatar(std::optional<QString> thumbnailUrl, std::optional<QString> imageUrl, int size,
                        AppIcon fallbackIcon, const AvatarStyle &style, QWidget *parent = nullptr);
    static qreal iconSizeFor(int size); // 0.5 x size within 16..32
};

} // namespace qiro::app
