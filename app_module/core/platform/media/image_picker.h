#pragma once

#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace qiro::app {

enum class ImagePickSource { camera, gallery };

// A picked picture on disk. An empty path is how the image picker sheet
// says "remove the current image".
struct PickedImageFile {
    QString path;
    qint64 length() const { return QFileInfo(path).size(); }
};

struct ImagePickRequest {
    ImagePickSource source = ImagePickSource::gallery;
    int maxWidth = 1920;
    int maxHeight = 1920;
    // The chooser's file filter; empty: the usual picture types.
    QString nameFilter;
};

// The source cannot be used (no camera, no window to show the chooser in);
// the message is the user-facing text.
class ImagePickerError : public std::runtime_error {
public:
    explicit ImagePickerError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Picks one picture from the camera or the gallery, scaled down to fit the
// request's size. Completes with none when the user cancelled.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget *context, ImagePickRequest request) = 0;

    static ImagePicker &current(); // the desktop picker without a modal host unless set
    static void setCurrent(ImagePicker *picker);
};

// A copy of the picture scaled down to fit maxWidth x maxHeight (in the temp
// folder); the path itself when it already fits or cannot be read as a picture.
QString fitImageWithin(const QString &path, int maxWidth, int maxHeight);

// Shows a widget modally in the app's window and completes when it closes:
// with the content's "modalResult" property when the content hid itself,
// with none when the user dismissed it. No nested event loop.
using ModalContentPresenter = std::function<QCoro::Task<std::optional<QVariant>>(QWidget *context, QWidget *content)>;

// The desktop: the gallery is a file chooser shown through the presenter;
// the camera takes one still from the default video input.
class DesktopImagePicker : public ImagePicker {
public:
    explicit DesktopImagePicker(ModalContentPresenter presenter = {}) : presenter_(std::move(presenter)) {}
    QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget *context, ImagePickRequest request) override;

    // The chooser widget the gallery shows (exposed for tests).
    static QWidget *createFileChooser(const QString &startFolder, const QString &nameFilter = {});

private:
    QCoro::Task<std::optional<PickedImageFile>> pickFromGallery(QWidget *context, ImagePickRequest request);
    QCoro::Task<std::optional<PickedImageFile>> captureFromCamera(ImagePickRequest request);
    ModalContentPresenter presenter_;
};

// Answers from a queue, for tests; records what it was asked.
class FakeImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget *context, ImagePickRequest request) override;
    QList<std::optional<PickedImageFile>> answers; // taken from the front; none when empty
    QList<ImagePickRequest> requests;
    std::optional<QString> failWith; // throws ImagePickerError with this text
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::PickedImageFile)
