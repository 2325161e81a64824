#pragma once

// The sheet that uploads one custom icon (creating a pack on the way when
// needed), and the checks a picked icon file goes through.

#include "features/catalog/presentation/catalog_pages.h"

#include <QByteArray>

namespace qiro::app {
class QiroBottomSheet;
class AppSelectInputField;
} // namespace qiro::app

namespace qiro::app::catalog {

class IconFileBox;

namespace icon_texts {
inline const QString kUploadTitle = QStringLiteral("بارگذاری آیکون جدید");
inline const QString kTooLarge = QStringLiteral("حجم فایل باید کمتر از ۲ مگابایت باشد.");
inline const QString kBadType = QStringLiteral(
    "فرمت فایل پشتیبانی نمی‌شود. فقط فایل SVG، PNG، JPG یا WEBP انتخاب کنید.");
inline const QString kBadContent = QStringLiteral(
    "محتوای فایل با فرمت آن هم‌خوانی ندارد یا فایل خراب است.");
inline const QString kPickFailed = QStringLiteral("خطا در انتخاب فایل: ");
inline const QString kNameMissing = QStringLiteral("لطفاً نام آیکون را وارد کنید.");
inline const QString kFileMissing = QStringLiteral("لطفاً یک فایل آیکون (SVG یا تصویر) انتخاب کنید.");
inline const QString kUploadFailed = QStringLiteral("خطا در بارگذاری آیکون: ");
inline const QString kDefaultPackName = QStringLiteral("بسته اختصاصی من");
} // namespace icon_texts

// A picked icon file, checked.
struct PickedIconFile {
    QByteArray bytes;
    QString fileName;
    QString extension; // lower case
};

// What the checks say of a picked file: the file, or the message to show.
struct IconFileCheck {
    std::optional<PickedIconFile> file;
    QString error;
    static constexpr qint64 kMaxBytes = 2097152; // 2 MiB; exactly that is accepted
    // Size first (a larger file is not read), then the type by its extension,
    // then whether the content is that type.
    static IconFileCheck check(const QString &fileName, const QByteArray &bytes);
    static IconFileCheck checkPath(const QString &path);
    // The base name an empty name field takes: the name without ".<ext>".
    static QString baseName(const QString &fileName, const QString &extension);
    // "1.5 کیلوبایت، PNG" (in Persian digits).
    static QString sizeLine(qint64 bytes, const QString &extension);
};

class UploadIconBottomSheet : public QObject {
    Q_OBJECT
public:
    UploadIconBottomSheet(CatalogPageContext ctx, std::optional<QString> packId, QObject *parent = nullptr);
    ~UploadIconBottomSheet() override;

    // Completes with the uploaded icon, or none when the sheet was dismissed.
    static QCoro::Task<std::optional<IconItem>> show(QWidget *context, CatalogPageContext ctx,
                                                     std::optional<QString> packId = std::nullopt);

    QiroBottomSheet *sheet() const { return sheet_; }
    QCoro::Task<void> pickFile();
    QCoro::Task<void> submit();
    QString errorText() const { return error_; }
    bool isNewPackMode() const { return newPackMode_; }
    std::optional<QString> selectedPackId() const { return packId_; }
    const std::optional<PickedIconFile> &pickedFile() const { return file_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderDestination();
    void setError(const QString &error);

    CatalogPageContext ctx_;
    QiroBottomSheet *sheet_ = nullptr;
    QWidget *errorBox_ = nullptr;
    QWidget *destination_ = nullptr;
    AppTextField *name_ = nullptr;
    AppTextField *newPackName_ = nullptr;
    AppSelectInputField *packs_ = nullptr;
    IconFileBox *fileBox_ = nullptr;
    AppButton *submit_ = nullptr;
    std::optional<QString> packId_;
    bool newPackMode_ = false;
    bool newPackForced_ = false;
    std::optional<PickedIconFile> file_;
    bool submitting_ = false;
    QString error_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::catalog
