#include "core/platform/media/image_picker.h"

#include <QCamera>
#include <QDir>
#include <QFileDialog>
#include <QImageCapture>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#include <QCoro/QCoroSignal>

#include <memory>

namespace qiro::app {

namespace {
ImagePicker *gCurrent = nullptr;

QString tempImagePath(const QString &suffix) {
    QDir dir(QDir::tempPath() + QStringLiteral("/qiro-images"));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
}
} // namespace

ImagePicker &ImagePicker::current() {
    static DesktopImagePicker desktop;
    return gCurrent ? *gCurrent : desktop;
}

void ImagePicker::setCurrent(ImagePicker *picker) { gCurrent = picker; }

QString fitImageWithin(const QString &path, int maxWidth, int maxHeight) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || (size.width() <= maxWidth && size.height() <= maxHeight)) return path;
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return path;
    const QImage scaled = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool alpha = scaled.hasAlphaChannel();
    const QString out = tempImagePath(alpha ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    if (!scaled.save(out, alpha ? "PNG" : "JPG", alpha ? -1 : 90)) return path;
    return out;
}

QWidget *DesktopImagePicker::createFileChooser(const QString &startFolder, const QString &nameFilter) {
    auto *chooser = new QFileDialog(nullptr, QStringLiteral("انتخاب تصویر"), startFolder);
    chooser->setObjectName(QStringLiteral("image_file_chooser"));
    // A plain widget inside the app's own modal host, never a window of its own.
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setNameFilter(nameFilter.isEmpty() ? QStringLiteral("تصاویر (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")
                                                : nameFilter);
    QObject::connect(chooser, &QFileDialog::fileSelected, chooser,
                     [chooser](const QString &file) { chooser->setProperty("modalResult", file); });
    return chooser;
}

QCoro::Task<std::optional<PickedImageFile>> DesktopImagePicker::pickImage(QWidget *context, ImagePickRequest request) {
    // A PC without a camera takes the photo as a file (a phone's picture copied over).
    if (request.source == ImagePickSource::camera && !QMediaDevices::videoInputs().isEmpty())
        co_return co_await captureFromCamera(request);
    co_return co_await pickFromGallery(context, request);
}

QCoro::Task<std::optional<PickedImageFile>> DesktopImagePicker::pickFromGallery(QWidget *context,
                                                                                ImagePickRequest request) {
    if (!presenter_ || !context) throw ImagePickerError(QStringLiteral("انتخاب فایل در این صفحه ممکن نیست"));
    QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    QWidget *chooser = createFileChooser(start, request.nameFilter);
    const auto result = co_await presenter_(context, chooser);
    if (!result || result->toString().isEmpty()) co_return std::nullopt;
    co_return PickedImageFile{fitImageWithin(result->toString(), request.maxWidth, request.maxHeight)};
}

QCoro::Task<std::optional<PickedImageFile>> DesktopImagePicker::captureFromCamera(ImagePickRequest request) {
    if (QMediaDevices::videoInputs().isEmpty())
        throw ImagePickerError(QStringLiteral("دوربینی برای ثبت تصویر پیدا نشد"));
    auto session = std::make_unique<QMediaCaptureSession>();
    auto camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    auto capture = std::make_unique<QImageCapture>();
    session->setCamera(camera.get());
    session->setImageCapture(capture.get());
    camera->start();
    if (!capture->isReadyForCapture()) {
        const auto ready =
            co_await qCoro(capture.get(), &QImageCapture::readyForCaptureChanged, std::chrono::seconds(10));
        if (!ready || !capture->isReadyForCapture()) throw ImagePickerError(QStringLiteral("دوربین آماده نشد"));
    }
    const QString file = tempImagePath(QStringLiteral(".jpg"));
    bool failed = false;
    QObject::connect(capture.get(), &QImageCapture::errorOccurred, capture.get(), [&failed] { failed = true; });
    capture->captureToFile(file);
    const auto saved = co_await qCoro(capture.get(), &QImageCapture::imageSaved, std::chrono::seconds(10));
    camera->stop();
    if (failed || !saved) throw ImagePickerError(QStringLiteral("ثبت تصویر با دوربین انجام نشد"));
    co_return PickedImageFile{fitImageWithin(std::get<1>(*saved), request.maxWidth, request.maxHeight)};
}

QCoro::Task<std::optional<PickedImageFile>> FakeImagePicker::pickImage(QWidget *, ImagePickRequest request) {
    requests << request;
    if (failWith) throw ImagePickerError(*failWith);
    if (answers.isEmpty()) co_return std::nullopt;
    auto answer = answers.takeFirst();
    if (answer && !answer->path.isEmpty())
        answer->path = fitImageWithin(answer->path, request.maxWidth, request.maxHeight);
    co_return answer;
}

} // namespace qiro::app
