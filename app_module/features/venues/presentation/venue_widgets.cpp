/*
 * Builds and paints the venue screens' reusable pieces: the venue card with its cover, the loading
 * skeletons, the out-of-stock options, the type tiles and the pending-deletion card. Constructors
 * copy what they need out of the Venue or value passed in, lay out child widgets and connect their
 * signals to callbacks; the data itself is not changed here, so the owner must act on a callback.
 * Custom-painted widgets look up their colours through AppTheme while painting, so a repaint is
 * enough to pick up another theme. VenueCard nests CardHeader, which stacks VenueCoverImage, the
 * status chip, the options button and NamePlate by hand, while the rest of the card uses ordinary
 * layouts. Type tiles and the restore button change in place after construction, the first through
 * setSelected and the second through a coroutine.
 */
#include "features/venues/presentation/venue_widgets.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_radio.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app {

// Content added to layout_ is kept inside the card padding, so it does not touch the rounded edge
// painted behind it. The fill is kept as a role, a function of the theme, rather than as a
// finished colour.
TintedBox::TintedBox(ColorRole fill, QWidget *parent) : QWidget(parent), fill_(std::move(fill)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(AppSpacing::card());
    layout_->setSpacing(AppSpacing::sm);
}

// Evaluates the role at paint time; caching the colour in the constructor would leave the old one
// after a theme change.
void TintedBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintRoundedPanel(p, rect(), 12, fill_(AppTheme::of(this)));
}

namespace {

// Linear blend per channel, where t is expected in 0 to 1 and is not clamped. With a red of 0.2 in
// a and 0.6 in b, t = 0.35 gives 0.2 + 0.4 * 0.35 = 0.34. The result is opaque, since the alpha of
// both inputs is ignored.
QColor mix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

ThemedLabel *label(const QString &text, const QFont &font, ColorRole color, QWidget *parent) {
    return new ThemedLabel(text, font, std::move(color), parent);
}

// The dark translucent name plate on the cover.
class NamePlate : public QWidget {
public:
    // Lays out the logo slot beside the name and the optional slug. The logo slot exists even
    // without a logo, because paintEvent takes the position of the circle from its geometry.
    NamePlate(const Venue &v, QWidget *parent) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::sm, AppSpacing::s, AppSpacing::m, AppSpacing::s);
        row->setSpacing(AppSpacing::sm);
        logo_ = new QWidget(this);
        logo_->setFixedSize(30, 30);
        // A missing or blank address creates no picture and leaves hasLogo_ false, which makes
        // paintEvent draw the storefront mark itself.
        if (v.logoUrl && !v.logoUrl->trimmed().isEmpty()) {
            auto *picture = new AppNetworkImage(logo_);
            picture->setObjectName(QStringLiteral("venueCardLogo"));
            // Keeps the picture from taking clicks, so they go on to the widgets beneath it.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->setCircle(true);
            picture->setPlaceholderIcon(AppIcon::storefront);
            picture->setGeometry(0, 0, 30, 30);
            picture->setUrl(QUrl(UrlUtils::getFullUrl(*v.logoUrl)));
            hasLogo_ = true;
        }
        row->addWidget(logo_);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = label(
            v.name, AppTypography::font(14, 700), [](const ThemeData &t) { return t.onMedia; }, this);
        name->setElide(true);
        name->setObjectName(QStringLiteral("venueCardName"));
        texts->addWidget(name);
        // Without a slug no second line is made, so the plate shrinks to the name's height;
        // CardHeader reads that height from the size hint.
        if (!v.slug.isEmpty()) {
            auto *slug = label(
                u'@' + v.slug, AppTypography::figures(11),
                [](const ThemeData &t) { return withOpacity(t.onMedia, 200 / 255.0); }, this);
            slug->setObjectName(QStringLiteral("venueCardSlug"));
            texts->addWidget(slug);
        }
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ThemeData &t = AppTheme::of(this);
        p.setBrush(withOpacity(t.mediaScrim, 120 / 255.0));
        p.drawRoundedRect(rect(), 12, 12);
        // The geometry of logo_ is in this widget's coordinates, so it can be used directly for
        // painting. Children are drawn after their parent, which puts a logo picture on top of
        // this circle.
        const QRectF circle = logo_->geometry();
        p.setBrush(withOpacity(t.onMedia, 230 / 255.0));
        p.drawEllipse(circle);
        // With a logo its picture covers the circle (and shows its own mark while it loads or fails).
        if (!hasLogo_)
            AppIcons::paint(p, AppIcon::storefront, circle.adjusted(6, 6, -6, -6), withOpacity(t.mediaScrim, 0.73));
    }

private:
    QWidget *logo_;
    bool hasLogo_ = false;
};

// The card's cover with the chip, the options button and the name plate on it.
class CardHeader : public QWidget {
public:
    // Takes over the options button that VenueCard created without a parent. There is no layout
    // because the pieces overlap; siblings stack in the order they are added, so the cover has to
    // be created first or it would hide the chip, the button and the plate.
    CardHeader(const Venue &v, AppIconButton *options, QWidget *parent) : QWidget(parent), options_(options) {
        setFixedHeight(125);
        // Prefers the medium-sized cover and falls back to the full one; when neither is set,
        // VenueCoverImage gets no address and paints its gradient.
        cover_ = new VenueCoverImage(v.primaryType(), v.coverMediumUrl ? v.coverMediumUrl : v.coverImageUrl, this);
        chip_ = v.isActive
                    ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, this)
                    : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral, AppIcon::none, this);
        chip_->setObjectName(QStringLiteral("venueCardStatus"));
        options_->setParent(this);
        plate_ = new NamePlate(v, this);
    }

protected:
    // Places everything by hand and mirrors it for right-to-left: the chip and the plate sit at
    // the leading edge, the options button at the trailing one. At width 300 in right-to-left, a
    // chip 50 wide starts at 300 - 10 - 50 = 240 and the button at 8.
    void resizeEvent(QResizeEvent *) override {
        cover_->setGeometry(rect());
        const QSize chip = chip_->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        chip_->setGeometry(rtl ? width() - 10 - chip.width() : 10, 10, chip.width(), chip.height());
        options_->setGeometry(rtl ? 8 : width() - 8 - 32, 8, 32, 32);
        // The plate is at least 160 wide but leaves 10 free on both sides. In a header 300 wide, a
        // hint of 120 gives 160 and a hint of 400 gives 280, where the name is elided. The outer
        // min wins, so a very narrow header can push the plate below 160.
        const int plateWidth = std::min(width() - 20, std::max(160, plate_->sizeHint().width()));
        const int plateHeight = plate_->sizeHint().height();
        plate_->setGeometry(rtl ? width() - 10 - plateWidth : 10, height() - 10 - plateHeight, plateWidth, plateHeight);
    }

private:
    VenueCoverImage *cover_;
    AppStatusChip *chip_;
    AppIconButton *options_;
    NamePlate *plate_;
};

class SkeletonCard : public QWidget {
public:
    explicit SkeletonCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.setBrush(t.colors.surface);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline crisp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

// Without a usable address it returns before creating picture_, so the other methods must test
// that pointer; paintEvent then supplies the whole cover.
VenueCoverImage::VenueCoverImage(VenueType type, std::optional<QString> url, QWidget *parent)
    : QWidget(parent), type_(type), url_(std::move(url)) {
    setObjectName(QStringLiteral("venueCoverImage"));
    if (!url_ || url_->trimmed().isEmpty()) return;
    // The picture covers the band; while it loads or when it fails, the
    // stand-by below shows through its placeholder.
    picture_ = new AppNetworkImage(this);
    picture_->setObjectName(QStringLiteral("venueCoverPicture"));
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_->setRadius(CornerRadii::top(16));
    // Repeats the drawing of paintEvent inside the area the picture hands over, so the cover looks
    // alike with no address, while loading and after a failure. Change the icon's size or offset
    // in both places.
    picture_->setPlaceholderPainter([this](QPainter &p, const QRectF &area) {
        paintGradientFallback(p, area, AppTheme::of(this));
        QColor tint = AppTheme::of(this).colors.onSurface;
        tint.setAlphaF(0.35);
        AppIcons::paint(p, venue_type::icon(type_), QRectF(area.center().x() - 18, area.center().y() - 30, 36, 36),
                        tint);
    });
    picture_->setUrl(QUrl(UrlUtils::getFullUrl(*url_)));
    picture_->lower();
}

void VenueCoverImage::resizeEvent(QResizeEvent *) {
    if (picture_) picture_->setGeometry(rect());
}

// Shared by paintEvent and the picture's placeholder, so it works in the coordinates of area and
// not in those of the widget.
void VenueCoverImage::paintGradientFallback(QPainter &p, const QRectF &area, const ThemeData &t) {
    const QColor base =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    // The gradient runs from the bottom left to a point half a height above the top right corner,
    // so the pure brand colour lies outside the area. For 300 by 125 the axis is (300, -187.5),
    // and the top right corner falls at about 0.91 of it.
    QLinearGradient g(area.bottomLeft(), QPointF(area.left() + area.width(), area.top() - area.height() * 0.5));
    g.setColorAt(0.0, base);
    const QColor brand = t.colors.primary;
    g.setColorAt(0.35, mix(base, brand, 0.35));
    g.setColorAt(0.75, mix(base, brand, 0.75));
    g.setColorAt(1.0, brand);
    p.fillRect(area, g);
    // The clip, translation and rotation below are undone by the matching restore; without it, the
    // type icon that the callers draw next would come out shifted and tilted.
    p.save();
    p.setClipRect(area);
    QColor icon = t.colors.onSurface;
    icon.setAlphaF(0.12);
    // Moves the origin to the centre of the 130-pixel watermark, so that it turns about its own
    // middle. Its centre is 50 from the left, which puts its unrotated left edge 15 outside the
    // area, where the clip cuts it.
    p.translate(area.left() - 15 + 65, area.center().y());
    // The angle is a quarter radian, converted because QPainter wants degrees: about -14.3, which
    // is counter-clockwise.
    p.rotate(-0.25 * 180.0 / M_PI);
    AppIcons::paint(p, AppIcon::storefront, QRectF(-65, -65, 130, 130), icon);
    p.restore();
}

void VenueCoverImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    // The cover's corners follow the card: rounded at the top only.
    QPainterPath clip;
    // Extends the shape 20 below the widget so that the bottom corners, with their radius of 16,
    // begin to curve 4 pixels past the visible edge. The bottom therefore stays square where the
    // card's body joins it.
    clip.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 16, 16);
    p.setClipPath(clip);
    paintGradientFallback(p, rect(), t);
    QColor tint = t.colors.onSurface;
    tint.setAlphaF(0.35);
    // The 36-pixel icon starts 30 above the middle, so its centre is 12 above it. In a header 125
    // high it spans 32.5 to 68.5, clear of the lower part where the name plate sits.
    AppIcons::paint(p, venue_type::icon(type_), QRectF(width() / 2.0 - 18, height() / 2.0 - 30, 36, 36), tint);
}

ScaffoldBody::ScaffoldBody(QWidget *parent) : QWidget(parent) {}

void ScaffoldBody::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

// Appends a divider and a text button to the given layout and returns the button, which belongs to
// parent. Call it after the rest of the content, since it adds at the end. An empty action is
// accepted and makes the click do nothing.
AppButton *addCardFooterAction(QVBoxLayout *layout, const QString &text, AppIcon icon, const QString &objectName,
                               std::function<void()> action, QWidget *parent) {
    auto *divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border: none;"));
    layout->addWidget(divider);
    auto *button = new AppButton(text, AppButtonType::text, icon, parent);
    button->setObjectName(objectName);
    QObject::connect(button, &AppButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    // The trailing stretch takes up the spare width, so the button keeps its own size at the
    // leading edge.
    auto *row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
    return button;
}

// Makes a one-line pill whose glyph, text, background and border all derive from the single tint
// role. The digits argument picks the font only: the text is shown as passed, so callers convert
// numbers to Persian digits first.
QWidget *statChip(AppIcon icon, const QString &text, ColorRole tint, QWidget *parent, StatChipDigits digits) {
    class Chip : public QWidget {
    public:
        Chip(AppIcon icon, const QString &text, ColorRole tint, StatChipDigits digits, QWidget *parent)
            : QWidget(parent), icon_(icon), tint_(std::move(tint)) {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(AppSpacing::sm, AppSpacing::xxs, AppSpacing::m, AppSpacing::xxs);
            row->setSpacing(AppSpacing::xs);
            auto *glyph = new AppIconButton(icon, 14, 16, tint_, this);
            // The icon button serves only as a drawn glyph here, so it must not catch clicks meant
            // for what lies under the chip.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(glyph);
            auto *l = new ThemedLabel(
                text, digits == StatChipDigits::ascii ? AppTypography::font(12, 600) : AppTypography::figures(12, 600),
                tint_, this);
            l->setWordWrap(false); // a pill holds one line
            row->addWidget(l);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            const QColor c = tint_(AppTheme::of(this));
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The background and the border are the tint at 8 and 20 percent opacity, so the
            // surface behind shows through.
            QColor bg = c;
            bg.setAlphaF(0.08);
            QColor border = c;
            border.setAlphaF(0.2);
            p.setPen(QPen(border, 1));
            p.setBrush(bg);
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
        }

    private:
        AppIcon icon_;
        ColorRole tint_;
    };
    return new Chip(icon, text, std::move(tint), digits, parent);
}

// Shows the venue as it is at construction; the texts and counts are not refreshed here, so
// changed data needs a new card. Each of the callbacks may be empty.
VenueCard::VenueCard(const Venue &venue, std::function<void()> onTap, std::function<void()> onOptions,
                     std::function<void()> onManageBranches, QWidget *parent)
    : QWidget(parent), id_(venue.id) {
    setObjectName(QStringLiteral("venueCard_") + venue.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this);
    card->setTappable(true);
    connect(card, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    outer->addWidget(card);
    auto *column = new QWidget(card);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Created without a parent because CardHeader, which adopts it, does not exist yet. The card
    // keeps the pointer in options_ to connect the click.
    options_ = new AppIconButton(AppIcon::moreVert, 18, 32, [](const ThemeData &t) { return t.onMedia; });
    options_->setObjectName(QStringLiteral("venueCardOptions"));
    // A dark disc keeps the dots readable on any cover.
    options_->setFill([](const ThemeData &t) { return withOpacity(t.mediaScrim, 90 / 255.0); });
    connect(options_, &AppIconButton::clicked, this, [onOptions] {
        if (onOptions) onOptions();
    });
    v->addWidget(new CardHeader(venue, options_, column));

    auto *body = new QWidget(column);
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(AppSpacing::ml, AppSpacing::md, AppSpacing::ml, AppSpacing::sm);
    b->setSpacing(AppSpacing::m);
    if (venue.description && !venue.description->isEmpty()) {
        auto *d = label(
            *venue.description, AppTypography::font(13), [](const ThemeData &t) { return t.colors.onSurfaceVariant; },
            body);
        d->setElide(true);
        b->addWidget(d);
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    // Counts the active branches for the second chip: with three branches of which two are active,
    // the chips read 3 and 2. Both chips are shown even when their count is zero.
    int active = 0;
    for (const Branch &br : venue.branches)
        active += br.isActive ? 1 : 0;
    chips->addWidget(statChip(
        AppIcon::branch, common::toPersianDigits(QString::number(venue.branches.size())) + QStringLiteral(" شعبه"),
        [](const ThemeData &t) { return t.colors.primary; }, body));
    chips->addWidget(statChip(
        AppIcon::checkCircleOutline, common::toPersianDigits(QString::number(active)) + QStringLiteral(" شعبه فعال"),
        [](const ThemeData &t) { return ThemeContextX::successText(t); }, body));
    // Tests whether a count is present, not its value: an unknown count leaves the chip out, while
    // a known zero still shows one.
    if (venue.foodsCount)
        chips->addWidget(statChip(
            AppIcon::fastfood, common::toPersianDigits(QString::number(*venue.foodsCount)) + QStringLiteral(" غذا"),
            [](const ThemeData &t) { return t.colors.tertiary; }, body));
    chips->addStretch(1);
    b->addLayout(chips);
    // Pushes the footer to the bottom when the card is taller than its content, so footers line up
    // among cards of equal height. It works together with the stretch factor given to body below.
    b->addStretch(1);
    // Falls back to the card's own tap action when no separate branch action is given, so the
    // button still leads somewhere.
    manage_ = addCardFooterAction(b, QStringLiteral("مدیریت شعب"), AppIcon::arrowBack,
                                  QStringLiteral("venueCardManageBranches"),
                                  onManageBranches ? onManageBranches : onTap, body);
    v->addWidget(body, 1);
    card->setChild(column);
}

namespace {

// The placeholder of a venue or branch card: the cover band, a title bar, two
// pills, the divider and the footer button.
QWidget *cardSkeleton(qreal delay, QSize title, int firstPill, int secondPill, QWidget *parent) {
    // Mirrors the structure of VenueCard, with the same 125 cover height as CardHeader, so the
    // content moves little when the real card replaces it. The one delay goes to every block,
    // which keeps a card's blocks in step with each other.
    auto *card = new SkeletonCard(parent);
    auto *v = new QVBoxLayout(card);
    // Only the bottom has a margin: the cover band must reach the card's edges, and the inner
    // layout adds the side margins for the rest.
    v->setContentsMargins(0, 0, 0, AppSpacing::md);
    v->setSpacing(AppSpacing::m);
    auto *cover = new AppSkeleton(-1, 125, SkeletonShape::roundedRectangle, std::nullopt, delay, card);
    v->addWidget(cover);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(AppSpacing::insets(AppSpacing::ml, 0));
    inner->setSpacing(AppSpacing::m);
    inner->addWidget(
        new AppSkeleton(title.width(), title.height(), SkeletonShape::roundedRectangle, std::nullopt, delay, card));
    auto *pills = new QHBoxLayout;
    pills->addWidget(new AppSkeleton(firstPill, 22, SkeletonShape::roundedRectangle, std::nullopt, delay, card));
    pills->addWidget(new AppSkeleton(secondPill, 22, SkeletonShape::roundedRectangle, std::nullopt, delay, card));
    pills->addStretch(1);
    inner->addLayout(pills);
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border: none;"));
    inner->addWidget(divider);
    inner->addWidget(new AppSkeleton(90, 24, SkeletonShape::roundedRectangle, std::nullopt, delay, card));
    v->addLayout(inner);
    return card;
}

} // namespace

// Differs from the branch version only in the block sizes and in the object name.
QWidget *venueCardSkeleton(qreal delay, QWidget *parent) {
    QWidget *card = cardSkeleton(delay, QSize(160, 18), 70, 90, parent);
    card->setObjectName(QStringLiteral("venueCardSkeleton"));
    return card;
}

QWidget *branchCardSkeleton(qreal delay, QWidget *parent) {
    QWidget *card = cardSkeleton(delay, QSize(140, 16), 80, 60, parent);
    card->setObjectName(QStringLiteral("branchCardSkeleton"));
    return card;
}

namespace {

// One choice for showing unavailable food. The value is the plain ASCII key that is compared and
// reported, while title and description are UTF-8 text for display, hence the different
// conversions where they are read.
struct StockOption {
    const char *value;
    const char *title;
    const char *description;
    AppIcon icon;
};

// The array order is the order on screen. The first key is also the starting value in
// VenueFormPage, so renaming it here alone would leave that form with no option highlighted.
const StockOption kStockOptions[] = {
    {"show_with_price", "نمایش با قیمت (پیش‌فرض)",
     "غذا با برچسب ناموجود و نمایش قیمت در منو نشان داده می‌شود ولی قابل سفارش نیست.",
     AppIcon::priceCheck},
    {"show_without_price", "نمایش بدون قیمت",
     "غذا در منو با برچسب ناموجود نمایش داده می‌شود اما قیمت آن مخفی است.",
     AppIcon::moneyOff},
    {"hide", "مخفی کردن کامل",
     "غذای ناموجود به طور کامل از منوی مشتریان پنهان می‌شود.",
     AppIcon::visibilityOff},
};

} // namespace

// Builds one card per stock option and highlights the one equal to value; a value that matches
// none leaves all of them plain. A tap on a card only reports its key through onChanged, and the
// card colours set here do not follow it.
VenueConfigFormView::VenueConfigFormView(QString value, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("venueConfigFormView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    v->addWidget(label(
        QStringLiteral("نمایش اقلام ناموجود (Out of Stock)"), AppTypography::font(15, 700),
        [](const ThemeData &t) { return t.colors.onSurface; }, this));
    auto *intro = label(
        QStringLiteral("مشخص کنید هنگامی که وضعیت غذایی «ناموجود» است، در منوی دیجیتال مشتریان چگونه نشان داده شود:"),
        AppTypography::font(13), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
    intro->setWordWrap(true);
    v->addWidget(intro);
    for (const auto &o : kStockOptions) {
        const QString optionValue = QString::fromLatin1(o.value);
        const bool selected = optionValue == value;
        auto *card = new AppCard(this, QMargins(12, 10, 12, 10));
        card->setObjectName(QStringLiteral("stockOption_") + optionValue);
        if (selected) {
            // The brand teal is the same in both themes.
            const QColor brand = AppTheme::of(this).colors.primary;
            card->setBorderColor(brand);
            card->setBackgroundColor(withOpacity(brand, 0.08));
        }
        auto *row = new QWidget(card);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::m);
        // The button gets its parent when it is added to the row's layout. The selected flag is
        // captured by value, since the loop variable is gone by the time the role is evaluated.
        auto *icon = new AppIconButton(o.icon, 20, 28, [selected](const ThemeData &t) {
            return selected ? t.colors.primary : t.colors.onSurfaceVariant;
        });
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(label(
            QString::fromUtf8(o.title), AppTypography::font(14, 700),
            [selected](const ThemeData &t) { return selected ? t.colors.primary : t.colors.onSurface; }, row));
        auto *d = label(
            QString::fromUtf8(o.description), AppTypography::font(12),
            [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, row);
        d->setWordWrap(true);
        texts->addWidget(d);
        h->addLayout(texts, 1);
        auto *radio = new AppRadio(optionValue, value, row);
        h->addWidget(radio);
        card->setChild(row);
        // Both the card and its radio report the choice, so a click on either works. Without a
        // callback the view is read-only: the card is not made tappable and the radio is disabled.
        if (onChanged) {
            card->setTappable(true);
            connect(card, &AppCard::tapped, this, [onChanged, optionValue] { onChanged(optionValue); });
            radio->setOnChanged([onChanged](const QString &v) { onChanged(v); });
        } else {
            radio->setEnabled(false);
        }
        v->addWidget(card);
        // Remembers the card under its key for optionCard; the widget tree owns the card, and this
        // list only points to it.
        cards_ << qMakePair(optionValue, static_cast<QWidget *>(card));
    }
}

// Looks the card up by its key, such as hide, and returns null for a key that is not among the
// options.
QWidget *VenueConfigFormView::optionCard(const QString &value) const {
    for (const auto &[v, w] : cards_)
        if (v == value) return w;
    return nullptr;
}

// shown_ is the painted progress from 0 (plain) to 1 (selected). It starts at the end that fits
// selected, so a new tile appears in its final state without animating.
VenueTypeGridCard::VenueTypeGridCard(VenueType type, bool selected, bool enabled, std::function<void()> onTap,
                                     QWidget *parent)
    : QWidget(parent),
      type_(type),
      selected_(selected),
      shown_(selected ? 1.0 : 0.0),
      anim_(new QVariantAnimation(this)),
      onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("venueType_") + venue_type::code(type));
    setEnabled(enabled);
    setMinimumHeight(64);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    anim_->setDuration(200);
    anim_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shown_ = v.toReal();
        update();
    });
}

// Animates from the progress now on screen, not from the opposite end, so a quick second change
// does not jump. Deselecting at 0.6 runs from 0.6 to 0 over the same 200 ms. Setting the current
// state again does nothing.
void VenueTypeGridCard::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // Must come before start, which has no effect on an animation that is still running.
    anim_->stop();
    anim_->setStartValue(shown_);
    anim_->setEndValue(selected ? 1.0 : 0.0);
    anim_->start();
}

// Everything that differs between the two states is blended by k, so intermediate frames need no
// separate code. The border grows from 1 to 1.6 wide, and the 1-pixel inset leaves room for its
// outer half.
void VenueTypeGridCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal k = shown_;
    QColor tint = t.colors.primary;
    tint.setAlphaF(0.08);
    p.setBrush(lerpColor(t.colors.surface, tint, k));
    p.setPen(QPen(lerpColor(t.colors.outlineVariant, t.colors.primary, k), 1 + 0.6 * k));
    p.drawRoundedRect(r, 12, 12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? r.right() - 36 : r.left() + 12, r.center().y() - 12, 24, 24);
    AppIcons::paint(p, venue_type::icon(type_), icon, lerpColor(t.colors.onSurfaceVariant, t.colors.primary, k));
    const QRectF check(rtl ? r.left() + 10 : r.right() - 28, r.center().y() - 9, 18, 18);
    // The filled check grows out of the empty circle.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(lerpColor(t.colors.outline, t.colors.primary, k), 1.4));
    p.drawEllipse(check);
    if (k > 0) {
        // The inset shrinks from 9, half the 18-pixel circle, to 0 as k grows. At k = 0.5 it is
        // 4.5 on each side, which leaves a disc 9 wide.
        const QRectF filled = check.adjusted(9 * (1 - k), 9 * (1 - k), -9 * (1 - k), -9 * (1 - k));
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawEllipse(filled);
        QColor mark = t.colors.onPrimary;
        mark.setAlphaF(k);
        AppIcons::paint(p, AppIcon::check, check.adjusted(3, 3, -3, -3), mark);
    }
    // Reserves 44 on the icon's side (12 margin, 24 icon, 8 gap) and 36 on the check's side (10,
    // 18, 8), swapped for right-to-left. Moving either mark means changing these numbers too.
    QRectF text = r.adjusted(rtl ? 36 : 44, 4, rtl ? -44 : -36, -4);
    p.setPen(isEnabled() ? t.colors.onSurface : t.colors.onSurfaceVariant);
    p.setFont(AppTypography::font(13, k >= 0.5 ? 700 : 500));
    // The label may wrap onto a second line, so it is elided at twice the text width: 100
    // available allows about 200 of text.
    const QString shown = p.fontMetrics().elidedText(venue_type::label(type_), Qt::ElideRight, int(text.width()) * 2);
    // AlignAbsolute stops Qt from mirroring left and right again in a right-to-left layout, as the
    // side has already been chosen here.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap,
               shown);
}

// Acts when the button is released inside the tile, so dragging off it cancels. It does not select
// the tile itself: the owner decides and then calls setSelected.
void VenueTypeGridCard::mouseReleaseEvent(QMouseEvent *e) {
    if (isEnabled() && rect().contains(e->pos()) && onTap_) onTap_();
}

// Counts down to 259200 seconds, three days, after scheduledAt and words the rest in the largest
// fitting unit. Scheduled 20 hours ago, 187200 seconds are left, which is 2.17 days and shows as
// 2. Without a time it gives the general queue text.
QString PendingDeletionCard::remainingText(const std::optional<QDateTime> &scheduledAt, const QDateTime &now) {
    if (!scheduledAt) return QStringLiteral("در صف حذف دائم (مهلت ۳ روز)");
    // Goes negative once the deadline has passed, which the next test treats like zero: deletion
    // is under way.
    const qint64 left = now.secsTo(scheduledAt->addSecs(259200));
    if (left < 1) return QStringLiteral("در حال حذف دائم...");
    // Days are rounded to the nearest, so 36 hours show as 2 days and 35 hours as 1. Below a day,
    // the hours and minutes are cut down instead: 7199 seconds read as 1 hour.
    if (left >= 24 * 3600)
        return common::toPersianDigits(QString::number(std::lround(left / 86400.0))) +
               QStringLiteral(" روز باقیمانده تا حذف دائم");
    if (left >= 3600)
        return common::toPersianDigits(QString::number(left / 3600)) + QStringLiteral(" ساعت باقیمانده تا حذف دائم");
    if (left >= 60)
        return common::toPersianDigits(QString::number(left / 60)) + QStringLiteral(" دقیقه باقیمانده تا حذف دائم");
    return QStringLiteral("کمتر از ۱ دقیقه باقیمانده تا حذف دائم");
}

// The remaining time is worded once from the now passed in; no timer here refreshes it, so a later
// figure needs a new card.
PendingDeletionCard::PendingDeletionCard(const Venue &venue, QDateTime now,
                                         std::function<QCoro::Task<void>()> onRestore, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pendingDeletion_") + venue.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this, QMargins(14, 12, 14, 12));
    outer->addWidget(card);
    auto *row = new QWidget(card);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::m);
    auto *icon = new AppIconButton(AppIcon::storefront, 22, 36, [](const ThemeData &t) { return t.colors.primary; });
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *name = label(
        venue.name, AppTypography::font(14, 700), [](const ThemeData &t) { return t.colors.onSurface; }, row);
    name->setElide(true);
    texts->addWidget(name);
    auto *left = label(
        remainingText(venue.deletionScheduledAt, now), AppTypography::figures(12),
        [](const ThemeData &t) { return t.colors.error; }, row);
    left->setObjectName(QStringLiteral("pendingDeletionRemaining"));
    texts->addWidget(left);
    h->addLayout(texts, 1);
    restore_ = new AppButton(QStringLiteral("بازیابی"), AppButtonType::outline, AppIcon::undo, row);
    restore_->setObjectName(QStringLiteral("pendingDeletionRestore"));
    h->addWidget(restore_);
    card->setChild(row);
    connect(restore_, &AppButton::clicked, this, [this, onRestore] {
        // The action shows its own failure; the card only leaves its busy state.
        common::spawn(
            [](QPointer<PendingDeletionCard> self, std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> {
                // The card and the action arrive as parameters because those are copied into the
                // coroutine's frame; captures would belong to the lambda object, which may be gone
                // when the coroutine resumes.
                self->restore_->setLabelAnimated(QStringLiteral("در حال بازیابی"));
                self->restore_->setLoading(true);
                // Blocks a second click from starting another restore while this one is running.
                self->restore_->setEnabled(false);
                bool failed = false;
                try {
                    // The card may be destroyed during this wait, for example when its list is
                    // rebuilt, so self has to be tested again before it is used.
                    co_await run();
                } catch (...) {
                    failed = true;
                }
                // Only a failure brings the button back for another try. After success it stays
                // busy and disabled, so the owner is expected to remove or replace the card.
                if (failed && self) {
                    self->restore_->setLabelAnimated(QStringLiteral("بازیابی"));
                    self->restore_->setLoading(false);
                    self->restore_->setEnabled(true);
                }
            }(this, onRestore),
            QStringLiteral("restore venue"));
    });
}

} // namespace qiro::app
