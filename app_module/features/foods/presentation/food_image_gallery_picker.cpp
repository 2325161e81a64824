/*
 * Draws a food's images as one large preview, a row of actions and a strip of thumbnails, or as a
 * single card when there are none. setParams stores the caller's data and rebuild() recreates the
 * child widgets from it, so a change of index, upload progress or list shows only after another
 * setParams call. Clicks go out through the callbacks in Params and change nothing here. The
 * preview and the tiles each hold their own picture, which is taken from bytes, from the loader's
 * cache or from a load that ends later with a repaint.
 */
#include "features/foods/presentation/food_image_gallery_picker.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app {

namespace {

// An item's picture: its own bytes, else its address (thumbnail first when asked).
class ItemImage {
public:
    // The owner has to be the widget that contains this object: the load callback writes through
    // this, and the guard on the owner is the only sign that the object still exists.
    void set(const FoodGalleryItem &item, bool thumbnail, QWidget *owner) {
        image_ = QImage();
        // Local bytes win over both addresses, so an image that was just picked shows without any
        // network load.
        if (!item.bytes.isEmpty()) {
            image_.loadFromData(item.bytes);
            return;
        }
        // Each address stands in for the other. A tile takes the thumbnail and falls back to the
        // full address, while the preview takes the full address and falls back to the thumbnail.
        // With neither, the picture stays null and no load starts.
        QString url = thumbnail && !item.thumbnailUrl.isEmpty() ? item.thumbnailUrl : item.url;
        if (url.isEmpty()) url = item.thumbnailUrl;
        if (url.isEmpty()) return;
        const QUrl full(AppFoodImage::fullUrl(url));
        // A cached picture is taken at once, so the first paint already has it. That matters
        // because rebuild() makes new widgets each time, which would otherwise start blank.
        if (auto hit = NetworkImageLoader::shared().cached(full)) {
            image_ = *hit;
            return;
        }
        QPointer<QWidget> guard(owner);
        failed_ = false;
        // Runs whenever the load ends, outside any paint, so it has to ask for a repaint itself. A
        // null image counts as a failure, and that is what makes the preview draw its fallback
        // icon.
        NetworkImageLoader::shared().load(full, owner, [this, guard](const QImage &img) {
            if (!guard) return;
            image_ = img;
            failed_ = img.isNull();
            guard->update();
        });
    }
    // Crops to fill the rounded box.
    void paint(QPainter &p, const QRectF &box, qreal radius) const {
        // While loading or after a failure nothing is drawn, and the tint the caller painted
        // beforehand stays visible.
        if (image_.isNull()) return;
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        // The clip is undone by restore() at the end. Without the pair, the outline and badges
        // drawn next would be cut to this box as well.
        p.save();
        p.setClipPath(clip);
        // Expanding covers the box and lets the longer side overflow. A 400x200 picture in a
        // 100x100 box becomes 200x100, starts 50 to the left of the box, and the clip cuts 50 off
        // each side.
        const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, image_);
        p.restore();
    }
    bool failed() const { return failed_; }

private:
    QImage image_;
    bool failed_ = false;
};

// A circular button painted by hand for stepping through the pictures. The 20 px icon at offset 8
// is centered in the 36 px square.
class RoundChevron : public QAbstractButton {
public:
    RoundChevron(AppIcon icon, QWidget *parent) : QAbstractButton(parent), icon_(icon) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ThemeData &t = AppTheme::of(this);
        p.setBrush(withOpacity(t.mediaScrim, underMouse() ? 0.67 : 0.51));
        // Pulled in by one pixel on each side so the smoothed edge is not cut off by the widget's
        // border.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        AppIcons::paint(p, icon_, QRectF(8, 8, 20, 20), t.onMedia);
    }

private:
    AppIcon icon_;
};

// The large picture with its badge, upload overlay and the two chevrons.
class GalleryPreview : public QWidget {
public:
    GalleryPreview(const FoodGalleryItem &item, bool isPrimary, bool chevrons, std::function<void()> onPrevious,
                   std::function<void()> onNext, QWidget *parent = nullptr)
        : QWidget(parent), item_(item), primary_(isPrimary) {
        setObjectName(QStringLiteral("food_gallery_preview"));
        setMinimumHeight(160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Asks for the full picture, not the thumbnail, since it is drawn up to 340 px wide.
        image_.set(item, false, this);
        if (chevrons) {
            // Right to left: the right edge goes back, the left edge goes on.
            previous_ = new RoundChevron(AppIcon::chevronStart, this);
            previous_->setObjectName(QStringLiteral("food_gallery_previous"));
            QObject::connect(previous_, &QAbstractButton::clicked, this, [onPrevious] { onPrevious(); });
            next_ = new RoundChevron(AppIcon::chevronEnd, this);
            next_->setObjectName(QStringLiteral("food_gallery_next"));
            QObject::connect(next_, &QAbstractButton::clicked, this, [onNext] { onNext(); });
        }
        // An upload that has not reported a figure yet spins without one.
        if (item.isUploading && item.uploadProgress <= 0) {
            // Chosen once at construction from the copied item. When the upload first reports
            // progress, a new preview has to be built for the spinner to give way to the arc drawn
            // in paintEvent.
            spinner_ = new AppSpinner(28, 3, Qt::white, this);
            spinner_->setObjectName(QStringLiteral("food_gallery_upload_spinner"));
        }
        setAccessibleName(item.isUploading ? QStringLiteral("در حال بارگذاری...")
                                           : (primary_ ? QStringLiteral("تصویر اصلی") : QStringLiteral("گالری")));
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the preview square between its limits: width 100 gives height 160, 250 gives 250, and
    // 600 gives 340.
    int heightForWidth(int w) const override { return std::clamp(w, 160, FoodImageGalleryPicker::kMaxPreviewHeight); }
    QSize sizeHint() const override { return {FoodImageGalleryPicker::kMaxPreviewHeight, heightForWidth(340)}; }

protected:
    QRectF box() const {
        // The largest square that fits, centered across and aligned to the top. At 500x340 the
        // side is 340 and the square starts at x = 80. The half pixel taken off each edge keeps
        // the one-pixel outline inside the widget and sharp.
        const qreal side =
            std::min<qreal>({qreal(width()), qreal(height()), FoodImageGalleryPicker::kMaxPreviewHeight});
        return QRectF((width() - side) / 2.0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
    }
    void resizeEvent(QResizeEvent *) override {
        const QRectF b = box();
        // The offsets are half the child's size: 18 for the 36 px chevrons, 14 for the 28 px
        // spinner. The spinner sits 24 above the center, not 14, to leave room for the text below
        // it. Any of the three may be null, depending on what the constructor was given.
        if (previous_) previous_->move(int(b.right()) - previous_->width() - 8, int(b.center().y()) - 18);
        if (next_) next_->move(int(b.left()) + 8, int(b.center().y()) - 18);
        if (spinner_) spinner_->move(int(b.center().x()) - 14, int(b.center().y()) - 24);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painted from back to front: tint, picture, failure icon, upload veil, outline, badge.
        // The veil covers the picture but not the badge, which therefore stays readable during an
        // upload.
        const QRectF b = box();
        QPainterPath frame;
        frame.addRoundedRect(b, 16, 16);
        p.fillPath(frame, withOpacity(t.colors.primary, t.isDark ? 0.10 : 0.05));
        image_.paint(p, b, 16);
        if (image_.failed())
            AppIcons::paint(p, AppIcon::noPhotography, QRectF(b.center() - QPointF(20, 20), QSizeF(40, 40)),
                            t.colors.onSurfaceVariant);
        if (item_.isUploading) {
            p.fillPath(frame, withOpacity(t.mediaScrim, 0.537));
            // Must match the spinner's place in resizeEvent, because the text is laid out below
            // this rectangle whether the spinner or the arc is shown.
            const QRectF ring(b.center().x() - 14, b.center().y() - 24, 28, 28);
            if (!spinner_) {
                p.setPen(QPen(withOpacity(t.onMedia, 0.27), 3));
                p.drawEllipse(ring);
                p.setPen(QPen(t.onMedia, 3, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, from three o'clock and
                // counterclockwise. So 90 * 16 starts at the top and the minus sign runs it
                // clockwise: progress 0.25 spans -1440, a quarter turn.
                p.drawArc(ring, 90 * 16, -int(360 * 16 * item_.uploadProgress));
            }
            p.setPen(Qt::white);
            p.setFont(AppTypography::font(13, 600));
            p.drawText(QRectF(b.left(), ring.bottom() + 8, b.width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                       QStringLiteral("در حال بارگذاری..."));
        }
        p.setPen(t.colors.outlineVariant);
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);

        // The badge at the top-right corner.
        const QString text = primary_ ? QStringLiteral("تصویر اصلی") : QStringLiteral("گالری");
        const QFont font = AppTypography::font(11, 700);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        // The 36 px beyond the text are 8 on the left and 26 on the right for the star, with 2 to
        // spare. Text 50 wide makes a badge of 86. It is measured with the same font it is drawn
        // in, so changing only one of them would cut the text.
        const QRectF pill(b.right() - 10 - (textWidth + 36), b.top() + 10, textWidth + 36, 26);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 13, 13);
        p.fillPath(pillPath, primary_ ? t.status.warning : withOpacity(t.mediaScrim, 0.698));
        AppIcons::paint(p, AppIcon::star, QRectF(pill.right() - 22, pill.top() + 6, 14, 14),
                        primary_ ? t.onMedia : t.status.warning);
        p.setPen(t.onMedia);
        p.setFont(font);
        p.drawText(pill.adjusted(8, 0, -26, 0), Qt::AlignCenter, text);
    }

private:
    FoodGalleryItem item_;
    bool primary_;
    ItemImage image_;
    RoundChevron *previous_ = nullptr;
    RoundChevron *next_ = nullptr;
    AppSpinner *spinner_ = nullptr;
};

// One square of the strip, either a picture or, when built with a null item, the add tile.
class ThumbTile : public QAbstractButton {
public:
    // The item is read only during construction and the pointer is not kept, so it may point into
    // a list that is replaced later.
    ThumbTile(const FoodGalleryItem *item, bool shown, bool primary, QWidget *parent = nullptr)
        : QAbstractButton(parent), shown_(shown), primary_(primary), add_(item == nullptr) {
        setFixedSize(FoodImageGalleryPicker::kThumbSize, FoodImageGalleryPicker::kThumbSize);
        setCursor(Qt::PointingHandCursor);
        if (item) image_.set(*item, true, this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal border = shown_ ? 2.5 : 1.0;
        // A pen is centered on its path, so half its width would fall outside the tile. Insetting
        // by that half, 1.25 for the 2.5 px border of the shown tile, keeps the whole stroke
        // visible.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        if (add_) {
            p.fillPath(path, withOpacity(t.colors.primary, t.isDark ? 0.14 : 0.07));
            p.setPen(QPen(withOpacity(t.colors.primary, 0.5), 1, Qt::DashLine));
            p.drawPath(path);
            AppIcons::paint(p, AppIcon::addPhoto, QRectF(width() / 2.0 - 10, 8, 20, 20), t.colors.primary);
            p.setPen(t.colors.primary);
            p.setFont(AppTypography::font(10, 600));
            p.drawText(QRectF(0, 30, width(), 20), Qt::AlignCenter, QStringLiteral("افزودن"));
            // The add tile has no picture, selection border or star, so it ends here.
            return;
        }
        p.fillPath(path, withOpacity(t.colors.primary, t.isDark ? 0.10 : 0.05));
        image_.paint(p, box, 10);
        p.setPen(QPen(shown_ ? t.colors.primary : t.dividerColor, border));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (primary_) {
            // On a 56 px tile the badge runs from x = 37 to 53, leaving 3 px to the top and right
            // edges.
            const QRectF dot(width() - 19, 3, 16, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(t.status.warning);
            p.drawEllipse(dot);
            AppIcons::paint(p, AppIcon::star, dot.adjusted(3, 3, -3, -3), t.onMedia);
        }
    }

private:
    bool shown_, primary_, add_;
    ItemImage image_;
};

// The card shown while there are no images.
class EmptyGalleryCard : public QAbstractButton {
public:
    // An empty title selects the food wording. Without canAdd the card is disabled, so it still
    // explains the empty state but takes no clicks.
    EmptyGalleryCard(bool canAdd, QString title, QWidget *parent = nullptr)
        : QAbstractButton(parent),
          title_(title.isEmpty() ? QStringLiteral("افزودن تصاویر غذا (گالری)") : std::move(title)) {
        setObjectName(QStringLiteral("food_gallery_empty"));
        setFixedHeight(FoodImageGalleryPicker::kEmptyStateHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setEnabled(canAdd);
        setAccessibleName(title_);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        p.fillPath(path, withOpacity(t.colors.primary, t.isDark ? 0.10 : 0.05));
        p.setPen(QPen(withOpacity(t.colors.primary, 0.35), 1));
        p.drawPath(path);
        AppIcons::paint(p, AppIcon::addPhoto, QRectF(width() / 2.0 - 16, 16, 32, 32), t.colors.primary);
        p.setPen(t.colors.onSurface);
        p.setFont(AppTypography::font(14, 700));
        p.drawText(QRectF(8, 54, width() - 16, 24), Qt::AlignCenter, title_);
        p.setPen(t.colors.onSurfaceVariant);
        p.setFont(AppTypography::font(11, 400));
        p.drawText(
            QRectF(8, 80, width() - 16, 22), Qt::AlignCenter | Qt::TextWordWrap,
            QStringLiteral(
                "می‌توانید چند تصویر آپلود کرده و تصویر اصلی را مشخص کنید"));
    }

private:
    QString title_;
};

} // namespace

FoodImageGalleryPicker::FoodImageGalleryPicker(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("food_image_gallery_picker"));
    // Sheets are hosted above the root view: the reading order is set here, not inherited.
    setLayoutDirection(Qt::RightToLeft);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(AppSpacing::m);
    // Builds the empty card from the default Params, so the picker has content before the first
    // setParams.
    rebuild();
}

// Brings a stale index back into range: 5 of 3 gives 2 and -1 gives 0. An empty list gives 0 as
// well, which is not a valid index, so callers have to check the count first.
int FoodImageGalleryPicker::shownIndex(int currentIndex, int count) {
    if (count <= 0) return 0;
    return std::clamp(currentIndex, 0, count - 1);
}

void FoodImageGalleryPicker::setParams(Params params) {
    params_ = std::move(params);
    rebuild();
}

void FoodImageGalleryPicker::rebuild() {
    clearLayout(column_);
    const int count = int(params_.items.size());
    // The list must be known to hold something before shownIndex is used to index it, so the empty
    // card returns early.
    if (count == 0) {
        auto *empty = new EmptyGalleryCard(bool(params_.onAdd), params_.emptyTitle);
        // Callbacks are copied into the handlers here and below, so that they do not read params_,
        // which setParams replaces.
        const auto onAdd = params_.onAdd;
        QObject::connect(empty, &QAbstractButton::clicked, this, [onAdd] {
            if (onAdd) onAdd();
        });
        column_->addWidget(empty);
        return;
    }
    const int shown = shownIndex(params_.currentIndex, count);
    const FoodGalleryItem &item = params_.items[shown];
    // Compared with the clamped index, while primaryIndex itself is not clamped: a value outside
    // the list marks no picture as primary.
    const bool isPrimary = shown == params_.primaryIndex;
    const auto go = params_.onCurrentIndexChanged;
    auto *preview = new GalleryPreview(
        item, isPrimary, count >= 2,
        [go, shown, count] {
            // Both directions wrap around. With three pictures, back from 0 goes to 2 and forward
            // from 2 goes to 0. The chevrons exist only from two pictures up.
            if (go) go(shown == 0 ? count - 1 : shown - 1);
        },
        [go, shown, count] {
            if (go) go(shown == count - 1 ? 0 : shown + 1);
        });
    column_->addWidget(preview);

    if (params_.onSetPrimary || params_.onDelete || params_.onAiEnhance) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        if (params_.onSetPrimary) {
            auto *primary =
                new AppButton(isPrimary ? QStringLiteral("تصویر اصلی") : QStringLiteral("انتخاب تصویر اصلی"),
                              AppButtonType::outline, AppIcon::star);
            primary->setObjectName(QStringLiteral("food_gallery_set_primary"));
            primary->setHeight(38);
            if (isPrimary) {
                primary->setEnabled(false); // already the main image: nothing to choose
            } else {
                const auto onSet = params_.onSetPrimary;
                primary->setOnPressed([onSet, shown] { onSet(shown); });
            }
            row->addWidget(primary, 1);
        }
        // A picture still uploading gets no enhance button, though it can be made primary or
        // deleted.
        if (params_.onAiEnhance && !item.isUploading) {
            auto *ai = new AppButton(QStringLiteral("بهبود هوشمند"), AppButtonType::ai, AppIcon::sparkle);
            ai->setObjectName(QStringLiteral("food_gallery_ai_enhance"));
            ai->setHeight(38);
            const auto onAi = params_.onAiEnhance;
            ai->setOnPressed([onAi, shown] { onAi(shown); });
            row->addWidget(ai, 1);
        }
        if (params_.onDelete) {
            auto *remove = new AppButton(QString(), AppButtonType::dangerOutline, AppIcon::deleteOutline);
            remove->setObjectName(QStringLiteral("food_gallery_delete"));
            remove->setAccessibleName(QStringLiteral("حذف تصویر"));
            remove->setToolTip(QStringLiteral("حذف تصویر"));
            remove->setHeight(38);
            remove->setFixedWidth(38);
            const auto onDelete = params_.onDelete;
            remove->setOnPressed([onDelete, shown] { onDelete(shown); });
            row->addWidget(remove);
        }
        column_->addLayout(row);
    }

    auto *strip = new QWidget;
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 1, 0, 1);
    stripRow->setSpacing(AppSpacing::sm);
    for (int i = 0; i < count; ++i) {
        auto *tile = new ThumbTile(&params_.items[i], i == shown, i == params_.primaryIndex);
        tile->setObjectName(QStringLiteral("food_gallery_thumb_%1").arg(i));
        tile->setAccessibleName(QStringLiteral("تصویر %1").arg(i + 1));
        // Captures the index by value, since the loop variable moves on. A click only reports it,
        // and the highlight moves once the caller sends new params.
        QObject::connect(tile, &QAbstractButton::clicked, this, [go, i] {
            if (go) go(i);
        });
        stripRow->addWidget(tile);
    }
    if (params_.onAdd) {
        auto *add = new ThumbTile(nullptr, false, false);
        add->setObjectName(QStringLiteral("food_gallery_add"));
        add->setAccessibleName(QStringLiteral("افزودن"));
        const auto onAdd = params_.onAdd;
        QObject::connect(add, &QAbstractButton::clicked, this, [onAdd] { onAdd(); });
        stripRow->addWidget(add);
    }
    stripRow->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("food_gallery_strip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The resizable scroll area would otherwise shrink the strip to the viewport. With its natural
    // width as the minimum, a long strip overflows and scrolls, while a short one still stretches.
    strip->setMinimumWidth(strip->sizeHint().width());
    scroll->setWidget(strip);
    // Thumbnail height, the strip's two 1 px margins and room for the scroll bar. The bar's height
    // is reserved even when hidden, so the form does not shift when it appears.
    scroll->setFixedHeight(kThumbSize + 2 + scroll->horizontalScrollBar()->sizeHint().height());
    column_->addWidget(scroll);
}

} // namespace qiro::app
