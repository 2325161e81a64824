/*
 * Asks where an image should come from and passes the outcome back as the result of a modal route.
 * A click on a source card starts a coroutine that waits for the picker, checks the file size and
 * pops the route with the file. A picker error, a cancelled pick or an oversized file leaves the
 * sheet open for another try. Removing the current image pops an empty file instead, which callers
 * must tell apart from no result.
 */
#include "shared/components/media/app_image_picker_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

ImageSourceCard::ImageSourceCard(QString title, QString subtitle, AppIcon icon, QWidget *parent)
    : QAbstractButton(parent), title_(std::move(title)), subtitle_(std::move(subtitle)), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    // The texts are painted by hand and not set as the button's text, so a screen reader needs the
    // title from here.
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void ImageSourceCard::enterEvent(QEnterEvent *) {
    hover_ = true;
    update();
}

void ImageSourceCard::leaveEvent(QEvent *) {
    hover_ = false;
    update();
}

void ImageSourceCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    p.setPen(QPen(border, 1));
    QColor fill = t.colors.surface;
    // darker() divides the brightness by factor/100, so 104 darkens slightly while 90 lightens.
    // Pressed and hovered cards therefore get lighter on a dark theme, and the pressed state wins
    // over hover.
    if (isDown())
        fill = fill.darker(t.isDark ? 90 : 104);
    else if (hover_)
        fill = fill.darker(t.isDark ? 95 : 102);
    p.setBrush(fill);
    // The app's card corners, as every other card.
    p.drawRoundedRect(r, AppRadius::lg, AppRadius::lg);
    const QColor muted = t.colors.onSurfaceVariant;
    // The icon takes 16 to 48, the title 60 to 84 and the subtitle 86 to 104. The fixed height set
    // in the constructor has to leave room for these.
    AppIcons::paint(p, icon_, QRectF(r.center().x() - 16, 16, 32, 32), muted, rtl);
    const QRectF inner = r.adjusted(12, 0, -12, 0);
    drawElidedText(p, QRectF(inner.left(), 16 + 32 + 12, inner.width(), 24), title_, AppTypography::font(16, 700),
                   t.colors.onSurface, Qt::AlignCenter, rtl);
    drawElidedText(p, QRectF(inner.left(), 16 + 32 + 12 + 24 + 2, inner.width(), 18), subtitle_,
                   AppTypography::font(12), muted, Qt::AlignCenter, rtl);
}

AppImagePickerSheet::AppImagePickerSheet(bool hasExistingImage, qint64 maxSizeBytes, QWidget *parent)
    : QWidget(parent), hasExisting_(hasExistingImage), maxSize_(maxSizeBytes) {
    setObjectName(QStringLiteral("app_image_picker_sheet"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, AppSpacing::sm, 0, AppSpacing::xs);
    l->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    // Reading order puts the camera first: on the right in right-to-left.
    camera_ = new ImageSourceCard(QStringLiteral("دوربین"), QStringLiteral("ثبت تصویر جدید"), AppIcon::camera);
    camera_->setObjectName(QStringLiteral("image_source_camera"));
    gallery_ = new ImageSourceCard(QStringLiteral("گالری"), QStringLiteral("انتخاب از آلبوم"), AppIcon::photoLibrary);
    gallery_->setObjectName(QStringLiteral("image_source_gallery"));
    row->addWidget(camera_, 1);
    row->addWidget(gallery_, 1);
    l->addLayout(row);
    l->addSpacing(8);
    // The click handler cannot wait for the picker, so the task is handed to spawn() and the click
    // returns.
    connect(camera_, &QAbstractButton::clicked, this,
            [this] { common::spawn(handleImagePicked(ImagePickSource::camera), QStringLiteral("image picker")); });
    connect(gallery_, &QAbstractButton::clicked, this,
            [this] { common::spawn(handleImagePicked(ImagePickSource::gallery), QStringLiteral("image picker")); });
    if (hasExisting_) {
        l->addSpacing(12);
        remove_ = new AppButton(QStringLiteral("حذف تصویر فعلی"), AppButtonType::danger, AppIcon::deleteOutline);
        remove_->setObjectName(QStringLiteral("image_remove"));
        remove_->setFullWidth(true);
        // The empty file is a real result: resultOf() returns it as a value, whereas a route
        // without a result gives nullopt.
        connect(remove_, &QAbstractButton::clicked, this, [this] {
            if (auto *r = QiroModalRoute::of(this)) r->pop(QVariant::fromValue(PickedImageFile{}));
        });
        l->addWidget(remove_);
    }
}

QString AppImagePickerSheet::tooLargeMessage(qint64 maxSizeBytes) {
    // Counted in units of 1048576 bytes without decimals, so a limit of 5242880 is shown as 5.
    const QString mb = QString::number(double(maxSizeBytes) / 1048576.0, 'f', 0);
    return QStringLiteral(
               "حجم تصویر انتخاب‌شده بیش از %1 مگابایت است. لطفاً تصویر کم‌حجم‌تری "
               "انتخاب "
               "کنید.")
        .arg(mb);
}

QCoro::Task<void> AppImagePickerSheet::handleImagePicked(ImagePickSource source) {
    // The sheet may be destroyed while the picker is open. After the wait its state is reached
    // through this pointer, which is null by then, and not through `this`.
    QPointer<AppImagePickerSheet> self(this);
    ImagePickRequest request;
    request.source = source;
    request.maxWidth = kMaxDimension;
    request.maxHeight = kMaxDimension;
    std::optional<PickedImageFile> file;
    // A picker failure arrives as an exception and is turned into a toast, if the sheet still
    // exists. Other exception types are not caught here and end up in the task.
    try {
        file = co_await ImagePicker::current().pickImage(this, request);
    } catch (const ImagePickerError &error) {
        if (self) QiroToast::showError(error.message(), self);
        co_return;
    }
    if (!self || !file) co_return; // cancelled: the sheet stays open
    // A file of exactly the maximum size is accepted.
    if (file->length() > self->maxSize_) {
        QiroToast::showWarning(tooLargeMessage(self->maxSize_), QStringLiteral("حجم بیش از حد مجاز"), self);
        co_return;
    }
    // The route is looked up after the wait, and nothing is popped when the sheet is not inside
    // one.
    if (auto *r = QiroModalRoute::of(self)) r->pop(QVariant::fromValue(*file));
}

// Puts the sheet itself into a titled frame, so it must have been created with new. Both callers
// below do that and keep no pointer of their own beyond the call.
QiroBottomSheet *AppImagePickerSheet::buildFrame() {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("انتخاب تصویر");
    p.subtitle = QStringLiteral("لطفاً منبع تصویر را انتخاب کنید");
    p.children = {this};
    return new QiroBottomSheet(std::move(p));
}

// Returns the route without waiting; the caller passes the route's result to resultOf() itself.
// show() is the form that waits.
QiroModalRoute *AppImagePickerSheet::open(QWidget *context, bool hasExistingImage, qint64 maxSizeBytes) {
    auto *sheet = new AppImagePickerSheet(hasExistingImage, maxSizeBytes);
    return QiroBottomSheet::present(context, sheet->buildFrame());
}

// No result, or one of another type, gives nullopt. An empty file passes through as a value, so
// callers have to check for it to notice a removal.
std::optional<PickedImageFile> AppImagePickerSheet::resultOf(const std::optional<QVariant> &routeResult) {
    if (!routeResult || !routeResult->canConvert<PickedImageFile>()) return std::nullopt;
    return routeResult->value<PickedImageFile>();
}

QCoro::Task<std::optional<PickedImageFile>> AppImagePickerSheet::show(QWidget *context, bool hasExistingImage,
                                                                      qint64 maxSizeBytes) {
    // The sheet is created when the builder runs, so its arguments are captured by value.
    // `context` is not used after the wait, when it may already be gone.
    auto builder = [hasExistingImage, maxSizeBytes]() -> QWidget * {
        return (new AppImagePickerSheet(hasExistingImage, maxSizeBytes))->buildFrame();
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return resultOf(result);
}

} // namespace qiro::app
