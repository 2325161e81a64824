#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

#include "core/platform/media/image_picker.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

class AppButton;
class QiroBottomSheet;
class QiroModalRoute;

// A tappable card with a big icon, a title and a subtitle.
class ImageSourceCard : public QAbstractButton {
    Q_OBJECT
public:
    ImageSourceCard(QString title, QString subtitle, AppIcon icon, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {160, 16 + 32 + 12 + 24 + 2 + 18 + 16}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString title_, subtitle_;
    AppIcon icon_;
    bool hover_ = false;
};

// Asks where a new picture comes from (camera or gallery), refuses a file
// over the size limit with a warning, and can ask to remove the current
// picture: that answer is a file with an empty path.
class AppImagePickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxSizeBytes = 5 * 1024 * 1024;
    static constexpr int kMaxDimension = 1920;

    explicit AppImagePickerSheet(bool hasExistingImage = false, qint64 maxSizeBytes = kDefaultMaxSizeBytes,
                                 QWidget *parent = nullptr);

    static QCoro::Task<std::optional<PickedImageFile>> show(QWidget *context, bool hasExistingImage = false,
                                                            qint64 maxSizeBytes = kDefaultMaxSizeBytes);
    // Opens the sheet and returns its route (tests drive it).
    static QiroModalRoute *open(QWidget *context, bool hasExistingImage = false,
                                qint64 maxSizeBytes = kDefaultMaxSizeBytes);
    static std::optional<PickedImageFile> resultOf(const std::optional<QVariant> &routeResult);
    // The warning text for a limit, with whole megabytes in Western digits.
    static QString tooLargeMessage(qint64 maxSizeBytes);

    QiroBottomSheet *buildFrame();
    QCoro::Task<void> handleImagePicked(ImagePickSource source);

    ImageSourceCard *cameraCard() const { return camera_; }
    ImageSourceCard *galleryCard() const { return gallery_; }
    AppButton *removeButton() const { return remove_; }

private:
    bool hasExisting_;
    qint64 maxSize_;
    ImageSourceCard *camera_ = nullptr;
    ImageSourceCard *gallery_ = nullptr;
    AppButton *remove_ = nullptr;
};

} // namespace qiro::app
