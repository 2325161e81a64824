/*
 * Lets a vendor choose a venue's cover, logo and default food picture, and uploads each one before
 * the form itself is saved. VenueMediaState holds the three pictures: pick() reads the chosen
 * file, shows it at once, uploads it and keeps the staged id, which writeTo() later puts into the
 * form's request. VenueMediaSection draws that state and starts pick() on a tap. The two meet in
 * the changed() signal, which is sent for progress as well and makes the section refresh its cover
 * picker and rebuild its two rows.
 */
#include "features/venues/presentation/venue_appearance_media.h"

#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// Each prefix ends in a colon and a space because pick() appends the error's detail to it. The
// switch has no default, so a compiler can warn when a new kind is left out.
QString errorPrefix(VenueMediaState::Kind kind) {
    switch (kind) {
    case VenueMediaState::Kind::cover: return QStringLiteral("خطا در بارگذاری تصویر کاور: ");
    case VenueMediaState::Kind::logo: return QStringLiteral("خطا در بارگذاری لوگو: ");
    case VenueMediaState::Kind::foodFallback:
        return QStringLiteral("خطا در بارگذاری تصویر پیش‌فرض غذا: ");
    }
    return {};
}

// The small logo circle or fallback square: the picture, else an icon; a
// dark layer with a ring while it uploads. A tap picks.
class Thumb : public QWidget {
public:
    // Copies the picture's upload state once and does not follow it; a newer state is shown by the
    // new Thumb that refresh() builds. Picked bytes win over a stored address, and bytes that do
    // not decode leave the image null, so the icon is drawn.
    Thumb(const VenueMediaState::Picture &p, bool round, AppIcon icon, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          round_(round),
          icon_(icon),
          uploading_(p.uploading),
          progress_(p.progress),
          onTap_(std::move(onTap)) {
        setFixedSize(56, 56);
        if (onTap_) setCursor(Qt::PointingHandCursor);
        if (p.bytes) {
            image_.loadFromData(*p.bytes);
        } else if (p.url) {
            const QUrl url(UrlUtils::getFullUrl(*p.url));
            // A cached picture is taken at once, so the rebuilding on each progress step does not
            // flash the icon first.
            if (auto hit = NetworkImageLoader::shared().cached(url)) {
                image_ = *hit;
            } else {
                // The load may finish after a rebuild has replaced this thumb, so the callback
                // checks a guarded pointer before it touches the image.
                QPointer<Thumb> self(this);
                NetworkImageLoader::shared().load(url, this, [self](const QImage &img) {
                    if (!self) return;
                    self->image_ = img;
                    self->update();
                });
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (round_)
            shape.addEllipse(r);
        else
            shape.addRoundedRect(r, 12, 12);
        p.fillPath(shape, t.colors.surfaceContainerHighest);
        if (!image_.isNull()) {
            p.save();
            p.setClipPath(shape);
            // Scaled to cover the square, then centred and cut by the clip: a 200 by 100 picture
            // becomes 112 by 56 and is drawn at x = -28, losing 28 pixels on each side.
            const QImage scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0), scaled);
            p.restore();
        } else {
            AppIcons::paint(p, icon_, QRectF(16, 16, 24, 24), t.colors.onSurfaceVariant);
        }
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.drawPath(shape);
        if (uploading_) {
            p.fillPath(shape, withOpacity(t.mediaScrim, 0.431));
            p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            const QRectF ring(18, 18, 20, 20);
            // Qt counts arcs in sixteenths of a degree, so 90 * 16 is the top, and a negative span
            // runs clockwise. A progress of 0.5 gives -2880, half the ring; 0 is drawn as a
            // quarter so that the ring shows from the start.
            p.drawArc(ring, 90 * 16, -int(360 * 16 * (progress_ > 0 ? progress_ : 0.25)));
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release outside the thumb, after dragging off it, does not count as a tap.
        if (onTap_ && rect().contains(e->pos())) onTap_();
    }

private:
    bool round_;
    AppIcon icon_;
    bool uploading_;
    double progress_;
    std::function<void()> onTap_;
    QImage image_;
};

} // namespace

// The context serves twice: as the QObject parent it owns this state, and as a widget it is where
// the sheet and the error toasts are shown.
VenueMediaState::VenueMediaState(VenueImageUploader upload, QWidget *context)
    : QObject(context), upload_(std::move(upload)), context_(context) {}

// Running pick() coroutines and their progress callbacks hold copies of this flag, and it tells
// them not to touch the destroyed state.
VenueMediaState::~VenueMediaState() { *alive_ = false; }

// Starts over from the stored pictures: picked bytes, staged ids and a pending removal are all
// dropped, so isDirty() is false afterwards.
void VenueMediaState::setExisting(std::optional<QString> cover, std::optional<QString> logo,
                                  std::optional<QString> foodFallback) {
    pictures_ = {};
    pictures_[index(Kind::cover)].url = std::move(cover);
    pictures_[index(Kind::logo)].url = std::move(logo);
    pictures_[index(Kind::foodFallback)].url = std::move(foodFallback);
    removeFoodFallback_ = false;
    emit changed();
}

bool VenueMediaState::isUploading() const {
    return std::any_of(pictures_.begin(), pictures_.end(), [](const Picture &p) { return p.uploading; });
}

// A stored address alone is no change; only a picked picture, a staged id or the removal of the
// food picture counts.
bool VenueMediaState::isDirty() const {
    return removeFoodFallback_ ||
           std::any_of(pictures_.begin(), pictures_.end(), [](const Picture &p) { return p.bytes || p.stagedId; });
}

// Adds a key only where there is something to send, and leaves the rest of the body alone. With
// just a new logo uploaded, the body gains logo_staged_upload_id and nothing else; a picture still
// uploading has no id yet and is left out.
void VenueMediaState::writeTo(common::json::Json &body) const {
    const auto staged = [&](Kind k, const char *key) {
        if (const auto &id = picture(k).stagedId) body[key] = id->toStdString();
    };
    staged(Kind::logo, "logo_staged_upload_id");
    staged(Kind::cover, "cover_staged_upload_id");
    staged(Kind::foodFallback, "food_fallback_staged_upload_id");
    if (removeFoodFallback_) body["remove_food_fallback"] = true;
}

// Runs from the sheet to the finished upload for one kind, and returns at once while that kind is
// uploading. It waits twice, for the sheet and for the upload, and the state may be destroyed
// during either, so each wait is followed by a check of alive before any member is used.
QCoro::Task<void> VenueMediaState::pick(Kind kind) {
    QWidget *context = context_;
    if (!context || picture(kind).uploading) co_return;
    // A copy in the coroutine's frame, because alive_ itself can no longer be read once the state
    // is gone.
    const auto alive = alive_;
    const std::optional<PickedImageFile> chosen =
        co_await AppImagePickerSheet::show(context, picture(kind).isPresent());
    if (!*alive || !chosen) co_return;
    Picture &p = pictures_[index(kind)];
    // An empty path clears the picture. For the food picture a flag is set too, since an empty
    // picture alone would add nothing in writeTo().
    if (chosen->path.isEmpty()) {
        p = Picture{};
        if (kind == Kind::foodFallback) removeFoodFallback_ = true;
        emit changed();
        co_return;
    }
    QFile file(chosen->path);
    // The picture has not been touched yet, so a file that cannot be opened leaves the earlier one
    // in place.
    if (!file.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا"), context_, errorPrefix(kind) + file.errorString());
        co_return;
    }
    p.bytes = file.readAll();
    p.url.reset();
    // The old id belongs to the earlier picture and must not be sent while the new one is
    // uploading.
    p.stagedId.reset();
    p.uploading = true;
    p.progress = 0;
    // A new picture overrides a removal chosen before it, so the request does not carry both.
    if (kind == Kind::foodFallback) removeFoodFallback_ = false;
    emit changed();
    std::exception_ptr failure;
    QString id;
    try {
        auto progress = [this, alive, kind](double fraction) {
            // The uploader may still report after the state is gone, so the flag is read before
            // any member.
            if (!*alive) return;
            pictures_[index(kind)].progress = fraction;
            emit changed();
        };
        // Named before the await (GCC 12 would destroy a temporary argument twice).
        QByteArray bytes = *p.bytes;
        std::function<void(double)> report = progress;
        QCoro::Task<QString> upload = upload_(std::move(bytes), std::move(report));
        id = co_await std::move(upload);
    } catch (...) {
        // Only stored here, because the alive check has to come before the toast and the picture
        // are touched.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // Looked up again, since setExisting() may have replaced the picture's content during the
    // upload.
    Picture &now = pictures_[index(kind)];
    now.uploading = false;
    if (failure) qWarning().noquote() << "[VenueMediaState] upload failed:" << userMessage(failure);
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), context_, errorPrefix(kind) + userMessage(failure));
    else
        now.stagedId = id;
    // Sent after success and failure alike, so the ring goes away and the row's button can be used
    // again.
    emit changed();
}

VenueMediaSection::VenueMediaSection(VenueMediaState &state, VenueType coverType, bool enabled, QWidget *parent)
    : QWidget(parent), state_(state), coverType_(coverType), enabled_(enabled) {
    setObjectName(QStringLiteral("venueMediaSection"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    cover_ = new AppCoverImagePicker({}, this);
    cover_->setObjectName(QStringLiteral("venueCoverPicker"));
    v->addWidget(cover_);
    logoRow_ = new QWidget(this);
    logoRow_->setObjectName(QStringLiteral("venueLogoRow"));
    fallbackRow_ = new QWidget(this);
    fallbackRow_->setObjectName(QStringLiteral("venueFoodFallbackRow"));
    // The rows get their layouts once, here; refresh() empties and refills them and relies on
    // their being QHBoxLayouts.
    for (QWidget *row : {logoRow_, fallbackRow_}) {
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::md);
        v->addWidget(row);
    }
    connect(&state_, &VenueMediaState::changed, this, [this] { refresh(); });
    refresh();
}

// Brings the section in line with the state. The cover picker is kept and given new parameters,
// while the contents of the logo and food rows are built anew.
void VenueMediaSection::refresh() {
    using Kind = VenueMediaState::Kind;
    VenueMediaState *state = &state_;
    // Gives an empty function when the section is disabled, which leaves the thumb without a hand
    // cursor or a reaction. The other lambda holds the state and not the section, as pick() runs
    // on the state.
    const auto tapFor = [this, state](Kind k) -> std::function<void()> {
        if (!enabled_) return {};
        return [state, k] { common::spawn(state->pick(k), QStringLiteral("venue picture")); };
    };
    const auto &cover = state_.picture(Kind::cover);
    AppCoverImagePicker::Params cp;
    cp.onTap = tapFor(Kind::cover);
    // At most one of the two sources is set: pick() drops the address when it stores bytes, and
    // setExisting() drops the bytes.
    cp.pickedBytes = cover.bytes;
    cp.storedImagePath = cover.url;
    cp.placeholderAsset = venue_type::placeholderAssetPath(coverType_, AppTheme::of(this).isDark);
    cp.isUploading = cover.uploading;
    cp.uploadProgress = cover.progress;
    cp.label = QStringLiteral("افزودن کاور مجموعه");
    cover_->setParams(cp);

    const auto fillRow = [&](QWidget *row, Kind k, bool round, AppIcon icon, const QString &title, const QString &hint,
                             const QString &change, const QString &choose) {
        auto *h = static_cast<QHBoxLayout *>(row->layout());
        clearLayout(h);
        const auto &p = state_.picture(k);
        h->addWidget(new Thumb(p, round, icon, tapFor(k), row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        texts->addWidget(new ThemedLabel(
            title, AppTypography::font(14, 700), [](const ThemeData &t) { return t.colors.onSurface; }, row));
        auto *sub = new ThemedLabel(
            hint, AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, row);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        // Under the texts, so a phone-wide form keeps them on one or two lines.
        auto *button = new AppButton(p.isPresent() ? change : choose, AppButtonType::outline, AppIcon::none, row);
        button->setHeight(36);
        button->setLabelFont(AppTypography::font(12, 600));
        // The thumb keeps its tap during an upload, but pick() then returns at once.
        button->setEnabled(enabled_ && !p.uploading);
        // An empty function is not connected, because calling it on a click would throw.
        if (auto tap = tapFor(k)) connect(button, &AppButton::clicked, row, tap);
        texts->addSpacing(4);
        texts->addWidget(button, 0, Qt::AlignLeading);
        h->addLayout(texts, 1);
    };
    fillRow(logoRow_, Kind::logo, true, AppIcon::camera, QStringLiteral("لوگوی مجموعه (کوچک)"),
            QStringLiteral("تصویر مربع جهت نمایش در نشان و آواتار"), QStringLiteral("تغییر لوگو"),
            QStringLiteral("انتخاب لوگو"));
    fillRow(fallbackRow_, Kind::foodFallback, false, AppIcon::menuBook,
            QStringLiteral("تصویر پیش‌فرض غذاها"),
            QStringLiteral("برای غذاهایی که تصویر ندارند نمایش داده می‌شود"),
            QStringLiteral("تغییر تصویر"), QStringLiteral("انتخاب تصویر"));
}

} // namespace qiro::app
