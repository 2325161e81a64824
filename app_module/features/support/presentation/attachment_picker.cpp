#include "features/support/presentation/support_sheet_common.h"
#include "features/support/presentation/support_sheets.h"

#include "common/async/abandoned.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/resumable_uploader.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::support {

namespace {

// The tile after the thumbnails: a plus over "افزودن" (the icon alone in the
// reply dock's small tile), a spinner while a picture uploads.
class SupAddSlot : public QAbstractButton {
public:
    SupAddSlot(bool uploading, bool compact, int size, QWidget *parent)
        : QAbstractButton(parent), uploading_(uploading), compact_(compact) {
        setFixedSize(size, size);
        setEnabled(!uploading);
        setCursor(uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(QStringLiteral("افزودن تصویر"));
        if (uploading) {
            auto *spinner = new AppSpinner(18, this);
            spinner->move((size - 18) / 2, (size - 18) / 2);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const QColor accent(0x5E, 0xBB, 0x9D);
        QPen pen(t.colors.outlineVariant, 1.2, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        if (uploading_) return;
        const int icon = compact_ ? 20 : 24;
        const QFontMetrics fm(font());
        const int textHeight = compact_ ? 0 : fm.height();
        const int top = (height() - icon - (compact_ ? 0 : AppSpacing::xxs + textHeight)) / 2;
        AppIcons::paint(p, AppIcon::add, QRectF((width() - icon) / 2.0, top, icon, icon), accent);
        if (compact_) return;
        p.setPen(accent);
        p.drawText(QRect(0, top + icon + AppSpacing::xxs, width(), textHeight), Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral("افزودن"));
    }

private:
    bool uploading_, compact_;
};

} // namespace

AttachmentPicker::AttachmentPicker(AppServices &app, QString entityId, bool compact, QWidget *parent)
    : QWidget(parent), app_(app), entityId_(std::move(entityId)), compact_(compact) {
    setObjectName(QStringLiteral("support_attachments"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    if (!compact_) {
        auto *head = new QHBoxLayout;
        head->addWidget(supCaption(QStringLiteral("تصاویر و اسکرین‌شات پیوست"), this));
        counter_ = new SupLabel({}, this, SupLabel::Tone::muted, 11, true);
        counter_->setObjectName(QStringLiteral("support_attachments_counter"));
        head->addWidget(counter_);
        head->addStretch(1);
        v->addLayout(head);
    }
    row_ = new QHBoxLayout;
    row_->setSpacing(AppSpacing::sm);
    v->addLayout(row_);
    rebuild();
}

void AttachmentPicker::clear() {
    pending_.clear();
    rebuild();
    emit changed();
}

QList<Json> AttachmentPicker::payloads() const {
    QList<Json> out;
    for (const Json &p : pending_)
        out << attachmentPayload(p);
    return out;
}

void AttachmentPicker::rebuild() {
    clearLayout(row_);
    if (counter_) {
        counter_->setText(QStringLiteral("(") + common::toPersianDigits(pending_.size()) + QStringLiteral("/۳)"));
        static_cast<SupLabel *>(counter_)->setStyleSheet(
            pending_.size() >= kMaxImages ? QStringLiteral("color:%1").arg(AppTheme::of(counter_).status.warning.name())
                                          : QString());
    }
    const int tile = compact_ ? 44 : 80;
    if (pending_.isEmpty() && !compact_) {
        auto *drop = new QPushButton(this);
        drop->setObjectName(QStringLiteral("support_attachments_dropzone"));
        drop->setText(
            uploading_
                ? QStringLiteral("در حال بارگذاری تصویر...")
                : QStringLiteral(
                      "برای افزودن تصویر خطا یا فیش کلیک کنید\nحداکثر ۳ تصویر • فرمت‌های JPG و PNG"));
        drop->setMinimumHeight(72);
        drop->setEnabled(!uploading_);
        drop->setCursor(Qt::PointingHandCursor);
        connect(drop, &QPushButton::clicked, this,
                [this] { common::spawn(pickAndUpload(), QStringLiteral("support picture")); });
        row_->addWidget(drop, 1);
        return;
    }
    for (int i = 0; i < pending_.size(); ++i) {
        const Json &p = pending_[i];
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("support_attachment_%1").arg(i));
        auto *cv = new QVBoxLayout(cell);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(AppSpacing::xxs);
        const QByteArray bytes = QByteArray::fromBase64(lenient::textOr(p, "bytes").toLatin1());
        cv->addWidget(new SupThumb(bytes, lenient::textOr(p, "url"), tile, cell));
        const QString name = lenient::textOr(p, "name");
        auto *caption = new SupLabel({}, cell, SupLabel::Tone::muted, 9);
        caption->setText(
            caption->fontMetrics().elidedText(name.isEmpty() ? QStringLiteral("تصویر") : name, Qt::ElideMiddle, tile));
        caption->setAlignment(Qt::AlignCenter);
        cv->addWidget(caption);
        auto *remove = new AppIconButton(
            AppIcon::close, 14, 22, [](const ThemeData &t) { return t.colors.onError; }, cell);
        remove->setFill([](const ThemeData &t) { return t.colors.error; });
        remove->setTooltip(QStringLiteral("حذف تصویر"));
        remove->setObjectName(QStringLiteral("support_attachment_remove_%1").arg(i));
        remove->move(4, 4);
        remove->raise();
        connect(remove, &QAbstractButton::clicked, this, [this, i] {
            if (i < pending_.size()) pending_.removeAt(i);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rebuild();
                    emit changed();
                },
                Qt::QueuedConnection);
        });
        row_->addWidget(cell);
    }
    if (pending_.size() < kMaxImages) {
        auto *add = new SupAddSlot(uploading_, compact_, tile, this);
        add->setObjectName(QStringLiteral("support_attachments_add"));
        connect(add, &QAbstractButton::clicked, this,
                [this] { common::spawn(pickAndUpload(), QStringLiteral("support picture")); });
        row_->addWidget(add);
    }
    row_->addStretch(1);
}

QCoro::Task<void> AttachmentPicker::pickAndUpload() {
    if (pending_.size() >= kMaxImages) {
        app_.toastService().showError(
            this, QStringLiteral("محدودیت پیوست"),
            QStringLiteral("حداکثر می‌توانید ۳ تصویر پیوست کنید."));
        co_return;
    }
    QPointer<AttachmentPicker> self(this);
    AppServices &app = app_;
    try {
        ImagePickRequest request;
        std::optional<PickedImageFile> picked = co_await app.imagePicker().pickImage(this, request);
        if (!self) co_return;
        if (picked && !picked->path.isEmpty()) {
            QFile file(picked->path);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
            if (bytes.size() > kMaxBytes) {
                app.toastService().showError(this, QStringLiteral("حجم بیش از حد مجاز"),
                                             QStringLiteral("حداکثر حجم مجاز برای تصویر ۵ مگابایت است."));
            } else {
                uploading_ = true;
                rebuild();
                emit changed();
                ResumableUploader uploader(app.cloud().apiClient(), 524288, kMaxBytes);
                const std::optional<QString> id = co_await uploader.uploadBytes(bytes);
                if (!self) co_return;
                if (id) {
                    const QString name = QFileInfo(picked->path).fileName();
                    pending_ << Json::object({{"staged_upload_id", id->toStdString()},
                                              {"bytes", bytes.toBase64().toStdString()},
                                              {"name", name.toStdString()},
                                              {"size", bytes.size()},
                                              {"mime_type", "image/jpeg"}});
                    app.interactionTracker().trackAction(
                        QStringLiteral("ticket_attachment_upload"), entityId_, QStringLiteral("support_ticket"),
                        Json::object({{"file_name", name.toStdString()}, {"size", bytes.size()}}));
                }
            }
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        if (self)
            app.toastService().showError(this, QStringLiteral("خطا در بارگذاری تصویر"),
                                         e.message().isEmpty()
                                             ? QStringLiteral("آپلود فایل با خطا مواجه شد. لطفا مجدد تلاش کنید.")
                                             : e.message());
    } catch (...) {
        if (self)
            app.toastService().showError(this, QStringLiteral("خطا در بارگذاری تصویر"),
                                         QStringLiteral("آپلود فایل با خطا مواجه شد. لطفا مجدد تلاش کنید."));
    }
    if (!self) co_return;
    uploading_ = false;
    rebuild();
    emit changed();
}

} // namespace qiro::app::support
