/*
 * Builds the support desk's sheets: a form for a new ticket, the conversation of a ticket, its
 * information, and the question asked before closing it. The sheets are shown and removed through
 * a SupportSheetHost, so a sheet asks the host to close it and does not delete itself. A sent form
 * closes and opens the conversation; the conversation opens the information sheet, whose close
 * button leads back through askToClose() to the question. The conversation sheet redraws from its
 * TicketConversation whenever that reports a change, while AttachmentPicker keeps the pictures
 * picked for a ticket or a reply. Network work runs in spawned coroutines that may outlive their
 * widget, so they hold a QPointer and test it after a wait before touching the widget.
 */
#include "features/support/presentation/support_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/resumable_uploader.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/domain/lookup_items.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::support {

namespace {

// The tile after the thumbnails: a plus over "افزودن" (the icon alone in the
// reply dock's small tile), a spinner while a picture uploads.
class SupAddSlot : public QAbstractButton {
public:
    // Built anew by AttachmentPicker::rebuild() when the upload state changes, so both flags stay
    // fixed for the tile's life and need no setters.
    SupAddSlot(bool uploading, bool compact, int size, QWidget *parent)
        : QAbstractButton(parent), uploading_(uploading), compact_(compact) {
        setFixedSize(size, size);
        // A disabled button emits no clicked(), so a second picture cannot be started from this
        // tile while one uploads.
        setEnabled(!uploading);
        setCursor(uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(QStringLiteral("افزودن تصویر"));
        if (uploading) {
            auto *spinner = new AppSpinner(18, this);
            // Centres the 18 px spinner by hand, as the tile has no layout: at 31 in an 80 px
            // tile, at 13 in a 44 px one.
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
        // The inset leaves room for the 1.2 px pen, which is drawn half outside the rectangle and
        // would otherwise be cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        // While uploading the spinner child fills the middle, so just the dashed frame is drawn.
        if (uploading_) return;
        const int icon = compact_ ? 20 : 24;
        const QFontMetrics fm(font());
        const int textHeight = compact_ ? 0 : fm.height();
        // Centres the icon and its text as one block. In the compact 44 px tile the text counts
        // for nothing: (44 - 20) / 2 puts the icon at 12.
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

// A picture from an attachment's bytes (base64 in the record) or its address.
class SupThumb : public QWidget {
public:
    // Bytes win over the address: a picture just picked is drawn from memory, and the address is
    // read only when there are no bytes. An empty base64 field decodes to empty bytes, so a record
    // with an address alone ends up in the second branch.
    SupThumb(const QByteArray &bytes, const QString &url, int size, QWidget *parent) : QWidget(parent) {
        setFixedSize(size, size);
        if (!bytes.isEmpty()) {
            image_.loadFromData(bytes);
            // Bytes that do not decode leave a null image; the flag then picks the "no photo"
            // glyph over the neutral placeholder in paintEvent().
            failed_ = image_.isNull();
        } else if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")) ||
                   url.startsWith(u'/')) {
            // A path on the API host is made absolute against it.
            QPointer<SupThumb> self(this);
            NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(url)), this, [self](const QImage &img) {
                // The answer can come after the thread was rebuilt and this tile deleted; the
                // QPointer is null by then.
                if (!self) return;
                self->image_ = img;
                // A null image is how a failed load shows up here, and it is drawn like
                // undecodable bytes.
                self->failed_ = img.isNull();
                self->update();
            });
        }
        // With neither bytes nor a usable address the tile shows the picture placeholder.
    }
    bool hasPicture() const { return !image_.isNull(); }
    // An empty function turns tapping off again and gives back the arrow cursor.
    void setOnTap(std::function<void()> tap) {
        onTap_ = std::move(tap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release counts as a tap when it is still inside the tile, so pressing and then
        // dragging off the picture cancels it.
        if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
        QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        p.fillRect(rect(), t.colors.surfaceContainerHighest);
        if (!image_.isNull()) {
            // Scales until the tile is covered and centres the overflow, which the rounded clip
            // cuts away. A 400x200 picture in an 80 px tile becomes 160x80 and is drawn from x =
            // (80 - 160) / 2 = -40, losing 40 px at either side.
            const QImage scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        } else {
            // A drawn glyph: the text font has no warning sign and showed an empty box.
            const double g = std::min(width(), height()) * 0.4;
            // The glyph takes 40% of the shorter side: 32 px in an 80 px tile, drawn from 24 on
            // both axes.
            AppIcons::paint(p, failed_ ? AppIcon::noPhotography : AppIcon::image,
                            QRectF((width() - g) / 2, (height() - g) / 2, g, g), t.colors.onSurfaceVariant, true);
        }
    }

private:
    QImage image_;
    bool failed_ = false;
    std::function<void()> onTap_;
};

// A message's picture, whole, zoomed with the wheel and panned by dragging.
class SupImagePreview : public QWidget {
public:
    // The sheet keeps no list of pictures; it loads the one address given. The host must outlive
    // the sheet, because the close button keeps a pointer to it.
    SupImagePreview(const QString &url, SupportSheetHost &host, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("support_image_preview"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::all(AppSpacing::md));
        v->setSpacing(AppSpacing::sm);
        auto *head = new QHBoxLayout;
        head->addStretch(1);
        auto *close = new AppIconButton(AppIcon::close, 28, 40, {}, this);
        close->setObjectName(QStringLiteral("support_image_preview_close"));
        close->setTooltip(QStringLiteral("بستن"));
        // The lambda below outlives this constructor, so it captures a plain pointer to the host
        // by value.
        SupportSheetHost *h = &host;
        connect(close, &QAbstractButton::clicked, this, [h, this] { h->closeSheet(this); });
        head->addWidget(close);
        v->addLayout(head);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setAlignment(Qt::AlignCenter);
        scroll_->setMinimumHeight(320);
        picture_ = new QLabel(scroll_);
        picture_->setObjectName(QStringLiteral("support_image_preview_picture"));
        picture_->setAlignment(Qt::AlignCenter);
        scroll_->setWidget(picture_);
        // Wheel and drag are caught on the viewport before the scroll area handles them. The label
        // ignores mouse events, so those over the picture reach the viewport too, in its
        // coordinates.
        scroll_->viewport()->installEventFilter(this);
        v->addWidget(scroll_, 1);
        QPointer<SupImagePreview> self(this);
        NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(url)), this, [self](const QImage &img) {
            if (!self) return;
            self->image_ = img;
            self->fit();
        });
        // Gives the label a glyph and a size before the picture has arrived; the load's callback
        // calls fit() again.
        fit();
    }

protected:
    // Turns wheel turns into zoom and a held button into panning. The handled events return true,
    // which keeps the scroll area from also scrolling on them.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::Wheel && !image_.isNull()) {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            // The two factors undo each other: 1.0 goes to 1.25 and back to 1.0. The range runs
            // from the whole picture at 1 to five times that. Seven steps in give about 4.77 and
            // the eighth is held at 5, so one step out from there lands on 4.0.
            zoom_ = std::clamp(zoom_ * (dy > 0 ? 1.25 : 0.8), 1.0, 5.0);
            fit();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // The press is where panning starts; later moves are measured from this point.
            drag_ = static_cast<QMouseEvent *>(event)->position().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove && drag_) {
            const QPoint now = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QPoint by = now - *drag_;
            // The bars move against the pointer so that the picture follows it: dragging 10 px to
            // the right lowers the value by 10. The bars clamp the value at their ends.
            scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - by.x());
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - by.y());
            // Moves are applied step by step, so the next one must be measured from here and not
            // from the press.
            drag_ = now;
            return true;
        }
        // Without the reset, a later move would go on panning from the old point.
        if (event->type() == QEvent::MouseButtonRelease) drag_.reset();
        return QWidget::eventFilter(watched, event);
    }
    // The size of the picture depends on the viewport, so it is worked out again; the zoom factor
    // is kept.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        fit();
    }

private:
    // Draws image_ at the current zoom_ and sizes the label, which sets how far the scroll bars
    // can go. Called for a new picture, a zoom step and a resize.
    void fit() {
        if (image_.isNull()) {
            // Loading, or a picture that could not be read: the broken-picture glyph.
            QPixmap glyph(48, 48);
            glyph.fill(Qt::transparent);
            QPainter p(&glyph);
            AppIcons::paint(p, AppIcon::noPhotography, QRectF(0, 0, 48, 48), AppTheme::of(this).colors.onSurfaceVariant,
                            true);
            // The painter has to finish with the pixmap before the label takes it.
            p.end();
            picture_->setPixmap(glyph);
            // A label as large as the viewport lets its centre alignment put the glyph in the
            // middle.
            picture_->resize(scroll_->viewport()->size());
            return;
        }
        // Zoom enlarges the box the picture must fit in. With a 400x320 viewport, a 1000x500
        // picture is shown at 400x200 for zoom 1 and at 800x400 for zoom 2.
        const QSize room = scroll_->viewport()->size() * zoom_;
        // Scaled from the full image_ and not from the pixmap on show, so repeated zooming does
        // not blur it.
        const QPixmap shown = QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture_->setPixmap(shown);
        // The label is at least as large as the viewport, which keeps a small picture centred. In
        // the example above zoom 1 gives a 400x320 label with nothing to pan; zoom 2 gives
        // 800x400, which leaves 400 px to pan across and 80 px down.
        picture_->resize(shown.size().expandedTo(scroll_->viewport()->size()));
    }

    QScrollArea *scroll_ = nullptr;
    QLabel *picture_ = nullptr;
    QImage image_;
    // 1.0 shows the whole picture within the viewport; the wheel keeps it between 1 and 5.
    double zoom_ = 1.0;
    // The last pointer position in viewport coordinates, held just while a button is down; empty
    // means no drag is under way.
    std::optional<QPoint> drag_;
};

QLabel *supCaption(const QString &text, QWidget *parent) {
    return new SupLabel(text, parent, SupLabel::Tone::normal, 13, true);
}

// An error line that starts empty and hidden, so it takes no room in the layout. The form fills in
// the text and shows it on a failed check, then hides it as soon as the field above is edited.
QLabel *supFieldError(const QString &name, QWidget *parent) {
    auto *l = new SupLabel({}, parent, SupLabel::Tone::danger, 12);
    l->setObjectName(name);
    l->hide();
    return l;
}

// The sheet's frame: the header's texts (`texts`, for the sheet's title over
// its subtitle), its actions at the side, and the content below.
QVBoxLayout *supSheetFrame(QWidget *sheet, QVBoxLayout **texts, QHBoxLayout **actionsOut = nullptr) {
    // Giving the layout the sheet as parent installs it there. `texts` is written without a test
    // and must not be null; `actionsOut` may be left out by a sheet with nothing beside its title.
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    v->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    *texts = new QVBoxLayout;
    (*texts)->setSpacing(AppSpacing::xxs);
    // The texts take the spare width, which pushes the actions to the far side of the header.
    head->addLayout(*texts, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppSpacing::s);
    head->addLayout(actions);
    v->addLayout(head);
    if (actionsOut) *actionsOut = actions;
    return v;
}

} // namespace

// ---- pictures ----

AttachmentPicker::AttachmentPicker(AppServices &app, QString entityId, bool compact, QWidget *parent)
    : QWidget(parent), app_(app), entityId_(std::move(entityId)), compact_(compact) {
    // The full form, used for a new ticket, has a caption and a counter; the compact one in the
    // reply dock has neither, which is why rebuild() tests counter_ first.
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
    // Needs row_ and, in the full form, counter_ to exist, so it comes last.
    rebuild();
}

// Drops the picked pictures and tells the owning sheet. A caller that still has to send them must
// take payloads() first, as sendReply() does.
void AttachmentPicker::clear() {
    pending_.clear();
    rebuild();
    emit changed();
}

// Turns the kept records, which also carry the bytes for the thumbnail, into what is sent with a
// ticket or reply. The order is the order of picking; with no pictures the list is empty.
QList<Json> AttachmentPicker::payloads() const {
    QList<Json> out;
    for (const Json &p : pending_)
        out << attachmentPayload(p);
    return out;
}

// Rebuilds the row from pending_ and uploading_, the two values it depends on, so it has to be
// called after either changes. The row is one wide drop zone, or a tile per picture followed by
// the add tile while there is room.
void AttachmentPicker::rebuild() {
    clearLayout(row_);
    if (counter_) {
        // Two pictures read "(۲/۳)". The limit is written into this text and does not come from
        // kMaxImages, so the two must be changed together.
        counter_->setText(QStringLiteral("(") + common::toPersianDigits(pending_.size()) + QStringLiteral("/۳)"));
        // At the limit the counter takes the warning colour; the empty sheet string puts the
        // normal colour back once a picture is removed.
        static_cast<SupLabel *>(counter_)->setStyleSheet(
            pending_.size() >= kMaxImages ? QStringLiteral("color:%1").arg(AppTheme::of(counter_).status.warning.name())
                                          : QString());
    }
    const int tile = compact_ ? 44 : 80;
    // With nothing picked, the full form shows one wide button in place of tiles. The early return
    // skips the add tile, and while the first picture uploads this button carries the progress
    // text.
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
        // Undoes the toBase64() of pickAndUpload(). Base64 is plain ASCII, so going through
        // Latin-1 loses nothing.
        const QByteArray bytes = QByteArray::fromBase64(lenient::textOr(p, "bytes").toLatin1());
        cv->addWidget(new SupThumb(bytes, lenient::textOr(p, "url"), tile, cell));
        const QString name = lenient::textOr(p, "name");
        // Created empty first, because its own font is needed to measure how much of the name fits
        // in the tile. The cut is made in the middle, so both the start of the name and its
        // extension stay readable.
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
        // The button is not in the cell's layout: it is placed by hand over the thumbnail's
        // corner, and raised because the thumbnail is a sibling it must lie above.
        remove->move(4, 4);
        remove->raise();
        connect(remove, &QAbstractButton::clicked, this, [this, i] {
            // The index belongs to the row as it was built. The rebuild comes later, so a second
            // click on the same button can find a shorter list: with two pictures, clicking twice
            // on index 1 removes one and then finds a size of 1.
            if (i < pending_.size()) pending_.removeAt(i);
            // Queued because the rebuild clears the row that holds this very button, whose click
            // is still being delivered.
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
    // At the limit the add tile goes away; removing a picture brings it back at the next rebuild.
    if (pending_.size() < kMaxImages) {
        auto *add = new SupAddSlot(uploading_, compact_, tile, this);
        add->setObjectName(QStringLiteral("support_attachments_add"));
        connect(add, &QAbstractButton::clicked, this,
                [this] { common::spawn(pickAndUpload(), QStringLiteral("support picture")); });
        row_->addWidget(add);
    }
    // Keeps the tiles together at the start of the row, so they are not spread over its width.
    row_->addStretch(1);
}

// Lets the user pick a picture, checks its size, uploads it and then adds it to pending_. A
// picture is in the list only once its upload has given an id, so payloads() never holds a
// half-sent one. Cancelling, a file that is too large and a reported error all run on to the reset
// at the end.
QCoro::Task<void> AttachmentPicker::pickAndUpload() {
    // The limit is checked here as well as by leaving out the add tile, so the rule does not
    // depend on which button started the pick.
    if (pending_.size() >= kMaxImages) {
        app_.toastService().showError(
            this, QStringLiteral("محدودیت پیوست"),
            QStringLiteral("حداکثر می‌توانید ۳ تصویر پیوست کنید."));
        co_return;
    }
    QPointer<AttachmentPicker> self(this);
    // Taken as a local reference, so that after a wait the services can be reached without reading
    // a member of a widget that may be gone.
    AppServices &app = app_;
    try {
        ImagePickRequest request;
        std::optional<PickedImageFile> picked = co_await app.imagePicker().pickImage(this, request);
        // The picker may stay open for long, and the sheet can be closed meanwhile.
        if (!self) co_return;
        // An empty result or an empty path means there is nothing to upload.
        if (picked && !picked->path.isEmpty()) {
            QFile file(picked->path);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
            // Checked before the upload starts, so a file over the limit costs no traffic. A file
            // of exactly kMaxBytes is let through.
            if (bytes.size() > kMaxBytes) {
                app.toastService().showError(this, QStringLiteral("حجم بیش از حد مجاز"),
                                             QStringLiteral("حداکثر حجم مجاز برای تصویر ۵ مگابایت است."));
            } else {
                // The flag is set first, because both calls after it read it: rebuild() shows the
                // progress and changed() makes the sheet disable its send button.
                uploading_ = true;
                rebuild();
                emit changed();
                // The uploader lives in the coroutine's frame, so it lasts through the wait below.
                ResumableUploader uploader(app.cloud().apiClient(), 524288, kMaxBytes);
                const std::optional<QString> id = co_await uploader.uploadBytes(bytes);
                if (!self) co_return;
                // An upload that ends without an id adds nothing; the row goes back to how it was.
                if (id) {
                    const QString name = QFileInfo(picked->path).fileName();
                    // The staged id refers to the uploaded file. The bytes are kept beside it so
                    // that the thumbnail can be drawn without fetching the picture again.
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
        // An abandoned wait is not an upload error, so it is passed on with no message to the
        // user. The same rule holds for the other coroutines here.
        throw;
    } catch (const AppError &e) {
        // The toast is anchored to this widget, so it can be shown only while the widget exists.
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
    // Reached after success, a cancelled pick and a reported error alike. The flag is cleared
    // before the two calls, since both read it, and changed() lets the sheet enable its button
    // again.
    if (!self) co_return;
    uploading_ = false;
    rebuild();
    emit changed();
}

// ---- new ticket ----

NewTicketSheet::NewTicketSheet(SupportSheetDeps deps, QWidget *parent) : compact::LayerSheet(parent), d_(deps) {
    // Builds the form from top to bottom. The fields are read when the ticket is sent, except for
    // category and urgency, which are followed in category_ and priority_ as the user chooses.
    setObjectName(QStringLiteral("support_new_ticket_sheet"));
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts);
    addHeader(
        texts, objectName(), QStringLiteral("ثبت تیکت پشتیبانی جدید"),
        QStringLiteral(
            "تیم پشتیبانی قیرو در سریع‌ترین زمان ممکن پاسخگوی شماست"));
    v->addWidget(supCaption(QStringLiteral("دپارتمان / موضوع درخواست"), this));
    categoryField_ = new AppSelectInputField(this);
    categoryField_->setObjectName(QStringLiteral("support_new_category"));
    categoryField_->setPlaceholder(QStringLiteral("انتخاب دپارتمان مرتبط..."));
    categoryField_->setTitle(QStringLiteral("انتخاب واحد پشتیبانی"));
    categoryField_->setSearchHint(QStringLiteral("جستجو در دپارتمان‌ها..."));
    categoryField_->setShowSearch(true);
    QList<SearchSelectItem> categories;
    for (TicketCategory c : allCategories()) {
        if (c == TicketCategory::billing) continue; // not offered here
        // The picker deals in strings, so the enum travels as its number: written here and in
        // setCategory(), and turned back in the handler below. The three must agree on this form.
        categories << SearchSelectItem{.value = QString::number(static_cast<int>(c)),
                                       .label = categoryLabel(c),
                                       .subtitle = categoryDescription(c),
                                       .icon = supportCategoryIcon(c)};
    }
    categoryField_->setItems(categories);
    categoryField_->setValue(QString::number(static_cast<int>(category_)));
    categoryField_->setOnChanged([this](const std::optional<QString> &value) {
        // Clearing the choice keeps the category there was.
        if (value)
            category_ = static_cast<TicketCategory>(value->toInt());
        else
            categoryField_->setValue(QString::number(static_cast<int>(category_)));
    });
    v->addWidget(categoryField_);
    v->addWidget(supCaption(QStringLiteral("عنوان تیکت"), this));
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("support_new_subject"));
    subject_->setPlaceholderText(QStringLiteral("خلاصه مشکل یا درخواست (مثال: قطع شدن چاپگر فیش)"));
    v->addWidget(subject_);
    subjectError_ = supFieldError(QStringLiteral("support_new_subject_error"), this);
    // An error goes away as soon as the user starts to mend the field; nothing is checked again
    // until the next submit.
    connect(subject_, &QLineEdit::textChanged, this, [this] { subjectError_->hide(); });
    v->addWidget(subjectError_);
    // The branch choice only when the vendor has more than one branch.
    const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
    // The pointer is null when the lookup has no value. Then, as with a single branch, no picker
    // is made, and submit() allows for that by testing branch_.
    if (branches && branches->size() > 1) {
        v->addWidget(supCaption(QStringLiteral("شعبه مرتبط (اختیاری)"), this));
        // The app's own picker, like the department above it; none chosen is every branch.
        branch_ = new AppSelectInputField(this);
        branch_->setObjectName(QStringLiteral("support_new_branch"));
        branch_->setPlaceholder(QStringLiteral("همه شعب / عمومی"));
        branch_->setTitle(QStringLiteral("انتخاب شعبه"));
        branch_->setSearchHint(QStringLiteral("جستجوی شعبه..."));
        branch_->setShowClear(true);
        // The choice is read when the ticket is sent; the field only has to take it.
        branch_->setOnChanged([](const std::optional<QString> &) {});
        QList<SearchSelectItem> items;
        for (const BranchLookupItem &b : *branches)
            items << SearchSelectItem{.value = b.id, .label = b.name, .icon = AppIcon::store};
        branch_->setItems(items);
        v->addWidget(branch_);
    }
    v->addWidget(supCaption(QStringLiteral("شرح پیام یا مشکل"), this));
    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("support_new_message"));
    message_->setPlaceholderText(
        QStringLiteral("جزئیات پیام، اقدامات انجام شده و متن خطای نمایش داده شده را شرح دهید..."));
    // Room for four lines of text plus 16 px for the frame and margins: with a line spacing of 20
    // px the field is 96 px high.
    message_->setFixedHeight(message_->fontMetrics().lineSpacing() * 4 + 16);
    v->addWidget(message_);
    messageError_ = supFieldError(QStringLiteral("support_new_message_error"), this);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] { messageError_->hide(); });
    v->addWidget(messageError_);
    v->addWidget(supCaption(QStringLiteral("سطح فوریت تیکت:"), this));
    auto *urgency = new QHBoxLayout;
    struct Row {
        TicketPriority p;
        QColor colour;
        AppIcon icon;
    };
    for (const Row &r : {Row{TicketPriority::normal, kSupportAccent, AppIcon::clock},
                         Row{TicketPriority::high, AppTheme::of(this).status.warning, AppIcon::errorOutline},
                         Row{TicketPriority::urgent, AppTheme::of(this).status.danger, AppIcon::timer}}) {
        auto *b = new SupChip(priorityLabel(r.p), this, r.colour, r.icon);
        // setPriority() finds the chosen chip by this suffix, so the name must go on ending in the
        // priority's wire form.
        b->setObjectName(QStringLiteral("support_new_priority_") + priorityWire(r.p));
        // A copy for the click handler, as `r` refers to an element of a temporary list that is
        // gone after the loop.
        const TicketPriority p = r.p;
        connect(b, &QPushButton::clicked, this, [this, p] { setPriority(p); });
        urgency->addWidget(b, 1);
        urgency_ << b;
    }
    v->addLayout(urgency);
    urgentNote_ =
        new SupLabel(QStringLiteral("اولویت خیلی فوری مختص شرایطی است که صندوق یا سامانه ثبت سفارش متوقف است."), this,
                     SupLabel::Tone::danger, 12);
    urgentNote_->setObjectName(QStringLiteral("support_new_urgent_note"));
    static_cast<QLabel *>(urgentNote_)->setWordWrap(true);
    v->addWidget(urgentNote_);
    attachments_ = new AttachmentPicker(d_.app, QStringLiteral("new"), false, this);
    // The picker reports both the start and the end of an upload, so the submit button is blocked
    // for just that time.
    connect(attachments_, &AttachmentPicker::changed, this, [this] { updateBusy(); });
    v->addWidget(attachments_);
    auto *footer = new QHBoxLayout;
    cancelButton_ = supButton(QStringLiteral("انصراف"), QStringLiteral("support_new_cancel"), this);
    submitButton_ = supButton(QStringLiteral("ثبت و ارسال تیکت"), QStringLiteral("support_new_submit"), this,
                              AppButtonType::primary);
    // The stretch factors give the submit button two thirds of the row's spare width and cancel
    // one third.
    footer->addWidget(cancelButton_, 1);
    footer->addWidget(submitButton_, 2);
    v->addLayout(footer);
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { d_.host.closeSheet(this); });
    connect(submitButton_, &QAbstractButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("support new ticket")); });
    // Sets the first choice through the same path as a click, so chips, note and priority_ agree
    // from the start. It needs the chips and the note, which exist by now.
    setPriority(TicketPriority::normal);
}

// Sets the category from code. Both the member and the field are written here, so they agree
// whether or not the field reports the change.
void NewTicketSheet::setCategory(TicketCategory c) {
    category_ = c;
    categoryField_->setValue(QString::number(static_cast<int>(c)));
}

// Keeps the chips exclusive: the one whose name ends in the chosen wire form is checked and the
// rest are cleared. Clicking the chosen chip again runs through here too, so it stays checked.
void NewTicketSheet::setPriority(TicketPriority p) {
    priority_ = p;
    for (QPushButton *b : urgency_)
        b->setChecked(b->objectName().endsWith(priorityWire(p)));
    urgentNote_->setVisible(p == TicketPriority::urgent);
}

// Has to be called after submitting_ or the upload state changes. An upload blocks sending but not
// cancelling; a ticket on its way blocks both, so the form stays open until the answer arrives.
void NewTicketSheet::updateBusy() {
    submitButton_->setEnabled(!submitting_ && !attachments_->isUploading());
    cancelButton_->setEnabled(!submitting_);
}

// Checks the form, creates the ticket, then replaces this sheet with the new ticket's
// conversation. On an error the form stays as it was typed, ready for another try.
QCoro::Task<void> NewTicketSheet::submit() {
    // Repeats the rule of updateBusy(), so that a call that does not come from the button cannot
    // send the ticket twice either.
    if (submitting_ || attachments_->isUploading()) co_return;
    const QString subject = subject_->text().trimmed();
    const QString message = message_->toPlainText().trimmed();
    // Both fields are checked before returning, so a form with neither filled in shows both errors
    // at once. Text of spaces alone counts as empty, because it was trimmed.
    subjectError_->setText(QStringLiteral("لطفا عنوان تیکت را وارد کنید."));
    subjectError_->setVisible(subject.isEmpty());
    messageError_->setText(QStringLiteral("لطفا شرح پیام خود را بنویسید."));
    messageError_->setVisible(message.isEmpty());
    if (subject.isEmpty() || message.isEmpty()) co_return;
    // Set before the first wait, so a second click finds the form already busy.
    submitting_ = true;
    updateBusy();
    NewTicket t;
    t.subject = subject;
    t.message = message;
    t.categoryKey = categoryKey(category_);
    t.priorityKey = priorityWire(priority_);
    t.attachments = attachments_->payloads();
    // With no picker, no choice or an empty value, branchId is left unset, which stands for every
    // branch.
    if (branch_ && branch_->value() && !branch_->value()->isEmpty()) t.branchId = *branch_->value();
    QPointer<NewTicketSheet> self(this);
    // A copy in the coroutine's frame: the state, services and host are still needed when the
    // sheet itself has closed.
    SupportSheetDeps deps = d_;
    try {
        const SupportTicket created = co_await deps.state.repository().createTicket(t);
        // Recorded before the test of `self`, since the ticket exists whether or not the sheet is
        // still open.
        deps.app.interactionTracker().trackAction(QStringLiteral("create_support_ticket"), created.id,
                                                  QStringLiteral("support"));
        if (!self) co_return;
        // Spawned and not awaited, so the conversation opens without waiting for the list.
        common::spawn(deps.state.refreshList(), QStringLiteral("support list after a new ticket"));
        // From here on only `deps` and `created` are used, both held by the coroutine, because the
        // host may remove this sheet.
        deps.host.closeSheet(this);
        openTicketConversation(deps, created);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (!self) co_return;
        // Cleared only on an error; after success the sheet closes, so it has no need to become
        // usable again.
        submitting_ = false;
        updateBusy();
        deps.app.toastService().showError(
            this, QStringLiteral("خطا در ثبت تیکت"),
            QStringLiteral("امکان ثبت تیکت پشتیبانی وجود ندارد. لطفا اتصال اینترنت خود را بررسی کنید."));
    }
}

// ---- conversation ----

namespace {

// The conversation's bottom bars ease their changes over 200 ms: `w` fades to
// `shown` (it keeps its place while it fades out, so the thread does not jump).
constexpr int kSupBarEaseMs = 200;
// `from` sets the opacity to begin with; without it the fade goes on from the present one.
// `dropAtEnd` removes the effect when the fade is done. The widget stays in the layout throughout,
// as only its opacity changes.
void supEaseOpacity(QWidget *w, bool shown, std::optional<qreal> from = std::nullopt, bool dropAtEnd = false) {
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(from.value_or(shown ? 1.0 : 0.0));
        w->setGraphicsEffect(effect);
        // The first call without `from` has nothing to fade from, so it just sets the state. The
        // conversation sheet uses this to start its divider line invisible.
        if (!from) return;
    }
    if (auto *running =
            w->findChild<QVariantAnimation *>(QStringLiteral("support_bar_ease"), Qt::FindDirectChildrenOnly))
        running->stop(); // deletes itself
    if (from) effect->setOpacity(*from);
    const qreal target = shown ? 1.0 : 0.0;
    auto *ease = new QVariantAnimation(w);
    ease->setObjectName(QStringLiteral("support_bar_ease"));
    ease->setDuration(appMotionDuration(w, kSupBarEaseMs));
    ease->setEasingCurve(QEasingCurve::InOutCubic);
    // Starting at the present opacity keeps a reversal smooth: a fade-in stopped at 0.4 fades out
    // from 0.4 and does not jump to 1.
    ease->setStartValue(effect->opacity());
    ease->setEndValue(target);
    // The effect is the receiver, so this connection ends with it when setGraphicsEffect(nullptr)
    // deletes it.
    QObject::connect(ease, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    // A bar with a text field inside goes back to plain drawing once it is in.
    if (dropAtEnd) QObject::connect(ease, &QVariantAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    // The animation deletes itself when it ends or is stopped, so no pointer to it is kept; a
    // running one is found again by its object name.
    ease->start(QAbstractAnimation::DeleteWhenStopped);
}

// The support agent's small round mark beside a support message.
class SupAgentAvatar : public QWidget {
public:
    // The 12 px figure sits in the 20 px disc with 4 px around it; the numbers in paintEvent()
    // depend on this fixed size.
    explicit SupAgentAvatar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("support_agent_avatar"));
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kSupportAccent);
        p.drawEllipse(QRectF(rect()));
        AppIcons::paint(p, AppIcon::person, QRectF(4, 4, 12, 12), Qt::white, true);
    }
};

// One message of the thread, in one of three looks: a centred notice from the system, the vendor's
// own message with its delivery state, or a reply from support with an avatar and the sender's
// name. It is not updated in place; the conversation sheet makes new bubbles when the thread
// changes. Both callbacks may be empty.
class SupBubble : public QWidget {
public:
    SupBubble(const SupportMessage &m, std::function<void()> retry, std::function<void(QString)> openImage,
              QWidget *parent)
        : QWidget(parent), m_(m) {
        setObjectName(QStringLiteral("support_message_") + m.id);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        v->setSpacing(AppSpacing::xs);
        // A system notice is its text alone: no sender, time, delivery mark or pictures, hence the
        // early return.
        if (m.isSystem()) {
            auto *t = new SupLabel(m.message, this, SupLabel::Tone::muted, 11);
            t->setAlignment(Qt::AlignCenter);
            v->addWidget(t);
            return;
        }
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::s);
        if (!m.isVendor()) head->addWidget(new SupAgentAvatar(this));
        head->addWidget(m.isVendor() ? new SupLabel(QStringLiteral("شما"), this, SupLabel::Tone::accent, 11, true)
                                     : new SupLabel(m.senderName, this, SupLabel::Tone::normal, 11, true));
        head->addWidget(
            new SupLabel(AppDateFormatter::formatTime(QVariant(m.createdAt)), this, SupLabel::Tone::muted, 9));
        head->addStretch(1);
        // Delivery is shown on the vendor's own messages. A failed one gets a button that sends it
        // again, the others a mark for sending, sent or read.
        if (m.isVendor()) {
            if (m.delivery == DeliveryStatus::failed) {
                auto *retryButton = new AppIconButton(
                    AppIcon::errorOutline, 14, 22, [](const ThemeData &t) { return t.colors.error; }, this);
                retryButton->setObjectName(QStringLiteral("support_retry_") + m.id);
                retryButton->setTooltip(QStringLiteral("خطا در ارسال. برای تلاش مجدد ضربه بزنید."));
                // The callback is copied into the handler, because the parameter is gone when the
                // button is clicked.
                connect(retryButton, &QAbstractButton::clicked, this, [retry] {
                    if (retry) retry();
                });
                head->addWidget(retryButton);
            } else {
                // Drawn glyphs: the text font has no clock or tick and showed empty boxes.
                const bool sending = m.delivery == DeliveryStatus::sending;
                // Sending comes first: a message on its way shows the clock even if it has a read
                // time. After that a read time gives two green ticks, and no read time one grey
                // tick.
                const bool read = !sending && m.readAt.has_value();
                const AppIconView::ColorRole grey = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
                const AppIconView::ColorRole green = [](const ThemeData &) { return kSupportAccent; };
                auto *mark = new QWidget(this);
                mark->setObjectName(QStringLiteral("support_mark_") + m.id);
                mark->setToolTip(sending ? QStringLiteral("در حال ارسال...")
                                 : read  ? QStringLiteral("خوانده شده")
                                         : QStringLiteral("ارسال شده"));
                mark->setAccessibleName(mark->toolTip());
                if (sending) {
                    mark->setFixedSize(13, 13);
                    new AppIconView(AppIcon::clock, 13, grey, mark);
                } else if (read) {
                    // Two ticks, the second a little ahead of the first.
                    mark->setFixedSize(19, 14);
                    // The second 14 px tick starts 5 px further on, which makes the 19 px width
                    // set above.
                    new AppIconView(AppIcon::check, 14, green, mark);
                    (new AppIconView(AppIcon::check, 14, green, mark))->move(5, 0);
                } else {
                    mark->setFixedSize(14, 14);
                    new AppIconView(AppIcon::check, 14, grey, mark);
                }
                // Lets the pointer through to `mark`, which carries the tooltip, and not to the
                // icons lying on it.
                for (QWidget *w : mark->findChildren<QWidget *>())
                    w->setAttribute(Qt::WA_TransparentForMouseEvents);
                head->addWidget(mark);
            }
        }
        v->addLayout(head);
        auto *text = new SupLabel(m.message, this, SupLabel::Tone::normal, 12);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(text);
        QList<QString> urls;
        // An attachment without an address gets no tile, and if none has one the row of pictures
        // is left out.
        for (const Json &a : m.attachments)
            if (!lenient::textOr(a, "url").isEmpty()) urls << lenient::textOr(a, "url");
        if (!urls.isEmpty()) {
            auto *pics = new QHBoxLayout;
            pics->setSpacing(AppSpacing::xs);
            for (const QString &u : urls) {
                // Empty bytes make SupThumb load the picture from its address.
                auto *thumb = new SupThumb({}, u, 80, this);
                thumb->setObjectName(QStringLiteral("support_message_picture"));
                // The address is copied, as `urls` ends with the constructor while the tap comes
                // later.
                if (openImage) thumb->setOnTap([openImage, u] { openImage(u); });
                pics->addWidget(thumb);
            }
            pics->addStretch(1);
            v->addLayout(pics);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.surfaceContainerLowest;
        QColor line = t.dividerColor;
        if (m_.isSystem()) {
            fill = t.colors.surfaceContainerHigh;
        } else if (m_.isVendor()) {
            // Fill and outline share one colour at different strengths: the accent, or the danger
            // colour for a message that failed. The fill is stronger in the dark theme, 0.25
            // against 0.12 for a normal message.
            const QColor c = m_.delivery == DeliveryStatus::failed ? t.status.danger : kSupportAccent;
            fill = c;
            fill.setAlphaF(m_.delivery == DeliveryStatus::failed ? (t.isDark ? 0.20 : 0.08) : (t.isDark ? 0.25 : 0.12));
            line = c;
            line.setAlphaF(m_.delivery == DeliveryStatus::failed ? 0.5 : 0.35);
        }
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // Half a pixel inwards puts the 1 px outline on whole pixels and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A system notice has fully round ends: a 30 px high bubble has a 29 px rectangle and so a
        // radius of 14.5. The others have 12 px corners.
        p.drawRoundedRect(r, m_.isSystem() ? r.height() / 2 : 12, m_.isSystem() ? r.height() / 2 : 12);
    }

private:
    // A copy for paintEvent(), so the bubble does not depend on the conversation's list, which may
    // change while it is on screen.
    SupportMessage m_;
};

} // namespace

// Builds the fixed parts once and leaves what depends on the ticket to rebuild(). conv_ is looked
// up with opened_.id, as `ticket` has been moved from; opened_ must therefore stay declared before
// conv_ in the class, since members are initialised in that order.
TicketConversationSheet::TicketConversationSheet(SupportSheetDeps deps, SupportTicket ticket, QWidget *parent)
    : compact::LayerSheet(parent), d_(deps), opened_(std::move(ticket)), conv_(deps.state.conversation(opened_.id)) {
    setObjectName(QStringLiteral("support_conversation_sheet"));
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts, &actions);
    addHeader(texts, objectName(), opened_.subject, categoryLabel(opened_.category));
    // An empty holder in the header: rebuild() replaces the status pill inside it without
    // disturbing the buttons next to it.
    statusBox_ = new QWidget(this);
    auto *sb = new QHBoxLayout(statusBox_);
    sb->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(statusBox_);
    auto *info = new AppIconButton(AppIcon::infoOutline, 20, 36, {}, this);
    info->setObjectName(QStringLiteral("support_conversation_info"));
    info->setTooltip(QStringLiteral("اطلاعات تیکت"));
    actions->addWidget(info);
    auto *close = new AppIconButton(AppIcon::close, 20, 36, {}, this);
    close->setObjectName(QStringLiteral("support_conversation_close"));
    close->setTooltip(QStringLiteral("بستن"));
    actions->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, [this] { d_.host.closeSheet(this); });
    connect(info, &QAbstractButton::clicked, this, [this] {
        QPointer<TicketConversationSheet> self(this);
        // The information sheet gets the ticket as it is now, and a way back to askToClose(). That
        // call is guarded because the information sheet could still be open when this one is gone.
        d_.host.presentSheet(new TicketInfoSheet(d_, shownTicket(), [self](std::function<void()> done) {
            if (self) self->askToClose(std::move(done));
        }));
    });
    admin_ = new QWidget(this);
    v->addWidget(admin_);
    meta_ = new QWidget(this);
    v->addWidget(meta_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("support_conversation_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumHeight(220);
    thread_ = new QWidget(scroll_);
    thread_->setObjectName(QStringLiteral("support_conversation_thread"));
    // Installs itself on thread_ through its parent; rebuild() fetches it back with layout() and
    // counts on its being a QVBoxLayout.
    new QVBoxLayout(thread_);
    scroll_->setWidget(thread_);
    v->addWidget(scroll_, 1);
    // A rule over the bottom bar while part of the thread lies below the view.
    moreBelow_ = new SupPanel(this, 0, [](const ThemeData &t) { return qMakePair(t.dividerColor, QColor()); });
    moreBelow_->setObjectName(QStringLiteral("support_conversation_more_below"));
    moreBelow_->setFixedHeight(1);
    // This first call sets the line invisible with no fade, in step with moreBelowShown_ being
    // unset at the start.
    supEaseOpacity(moreBelow_, false);
    v->addWidget(moreBelow_);
    // Decides whether the line is needed. With a maximum of 500 and a value of 420, 80 px lie
    // below and the line shows; at 500 it fades out.
    const auto followScroll = [this] {
        const QScrollBar *bar = scroll_->verticalScrollBar();
        const bool below = bar->maximum() - bar->value() > 0;
        // Scrolling reports many values, but a fade starts only when the answer changes.
        if (below != moreBelowShown_) {
            moreBelowShown_ = below;
            supEaseOpacity(moreBelow_, below);
        }
    };
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, followScroll);
    // The range changes when messages are added or the sheet is resized, which can put part of the
    // thread below the view without any scrolling.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, followScroll);
    closedBar_ = new SupPanel(this, 12);
    closedBar_->setObjectName(QStringLiteral("support_conversation_closed"));
    auto *cb = new QHBoxLayout(closedBar_);
    cb->addWidget(new AppIconView(
        AppIcon::lock, 16, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, closedBar_));
    cb->addWidget(new SupLabel(QStringLiteral("این تیکت حل شده و بسته است."), closedBar_, SupLabel::Tone::muted, 12));
    cb->addStretch(1);
    auto *again = supButton(QStringLiteral("ارسال پیام جدید"), QStringLiteral("support_conversation_new_message"),
                            closedBar_, AppButtonType::secondary, 34);
    cb->addWidget(again);
    v->addWidget(closedBar_);
    dock_ = new QWidget(this);
    dock_->setObjectName(QStringLiteral("support_reply_dock"));
    auto *dv = new QVBoxLayout(dock_);
    dv->setContentsMargins(0, 0, 0, 0);
    attachments_ = new AttachmentPicker(d_.app, opened_.id, true, dock_);
    dv->addWidget(attachments_);
    auto *row = new QHBoxLayout;
    reply_ = new QPlainTextEdit(dock_);
    reply_->setObjectName(QStringLiteral("support_reply_text"));
    reply_->setPlaceholderText(QStringLiteral("پاسخ خود را بنویسید..."));
    reply_->setFixedHeight(reply_->fontMetrics().lineSpacing() * 2 + 18);
    row->addWidget(reply_, 1);
    send_ = supButton(QStringLiteral("ارسال"), QStringLiteral("support_reply_send"), dock_, AppButtonType::primary, 40);
    row->addWidget(send_);
    dv->addLayout(row);
    v->addWidget(dock_);
    connect(again, &QAbstractButton::clicked, this,
            [this] { reply_->setPlainText(QStringLiteral("درخواست بازگشایی تیکت: ")); });
    connect(send_, &QAbstractButton::clicked, this,
            [this] { common::spawn(sendReply(), QStringLiteral("support reply")); });
    // Sending waits for an upload to end; otherwise the reply would leave without the picture,
    // which joins the list only when its upload is done.
    connect(attachments_, &AttachmentPicker::changed, this,
            [this] { send_->setEnabled(!attachments_->isUploading()); });
    // A load, a new message or a changed delivery state reaches the screen through this one
    // signal.
    connect(&conv_, &TicketConversation::changed, this, [this] { rebuild(); });
    // The team's answers arrive while the sheet is open.
    poll_ = d_.app.clock().createTimer();
    QPointer<TicketConversation> conv(&conv_);
    connect(poll_.get(), &common::Timer::timeout, this, [conv] {
        if (conv) common::spawn(conv->refresh(true), QStringLiteral("support conversation poll"));
    });
    // Asks for news every ten seconds. The timer belongs to the sheet, so the polling ends with
    // it.
    poll_->start(std::chrono::seconds(10));
    d_.app.interactionTracker().trackView(opened_.id, QStringLiteral("support_ticket"));
    // Draws the sheet at once from the ticket that was passed in, before the request below has an
    // answer.
    rebuild();
    // A conversation that already has its messages shows them and is just refreshed; otherwise the
    // first load runs, with the spinner on show.
    if (conv_.phase() == LoadPhase::data)
        common::spawn(conv_.refresh(true), QStringLiteral("support conversation"));
    else
        common::spawn(conv_.load(), QStringLiteral("support conversation"));
}

TicketConversationSheet::~TicketConversationSheet() = default;

// The loaded ticket wins, as it may be newer; until there is one, the ticket the sheet was opened
// with fills the header and banners.
SupportTicket TicketConversationSheet::shownTicket() const { return conv_.detail() ? conv_.detail()->ticket : opened_; }

// Redraws what depends on the ticket or its messages. It runs in the constructor and again on each
// change, so it must clear what an earlier run left; the reply text and picked pictures lie
// outside it and are kept.
void TicketConversationSheet::rebuild() {
    const SupportTicket t = shownTicket();
    setHeaderTexts(t.subject, categoryLabel(t.category));
    for (QWidget *w : statusBox_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // deleteLater() acts only when control is back in the event loop, so the old pill is
        // hidden now and does not show beside the new one.
        w->hide();
        w->deleteLater();
    }
    auto *pill = new SupPill(statusLabel(t.status), statusColour(t.status, AppTheme::of(this)), statusBox_);
    pill->setObjectName(QStringLiteral("support_conversation_status"));
    statusBox_->layout()->addWidget(pill);
    // A child made inside a widget already on screen stays hidden until it is shown.
    pill->show();
    // Agent and metadata banners.
    delete admin_->layout();
    // Deleting the layout leaves its widgets in place, so they are removed here. Direct children
    // are enough, since what is inside them goes with them.
    for (QWidget *w : admin_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    // Possible because the old layout was deleted above; Qt does not install a second layout on a
    // widget that has one.
    auto *al = new QHBoxLayout(admin_);
    al->setContentsMargins(0, 0, 0, 0);
    if (t.assignedAdmin) {
        // An agent whose name is blank is shown under the support desk's name.
        const QString name = t.assignedAdmin->name.trimmed();
        al->addWidget(new SupLabel(QStringLiteral("● ") + (name.isEmpty() ? QStringLiteral("پشتیبانی قیرو") : name),
                                   admin_, SupLabel::Tone::normal, 12, true));
        al->addWidget(new SupLabel(QStringLiteral("● پاسخگوی تیکت"), admin_, SupLabel::Tone::accent, 11));
        al->addStretch(1);
    }
    // Without an assigned agent the banner would be an empty strip, so it is hidden.
    admin_->setVisible(t.assignedAdmin.has_value());
    delete meta_->layout();
    for (QWidget *w : meta_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *ml = new QVBoxLayout(meta_);
    ml->setContentsMargins(0, 0, 0, 0);
    auto *metaPanel = new SupPanel(meta_, 12);
    metaPanel->setObjectName(QStringLiteral("support_conversation_meta"));
    auto *mp = new QVBoxLayout(metaPanel);
    mp->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
    auto *line = new QHBoxLayout;
    line->setSpacing(AppSpacing::s);
    line->addWidget(new AppIconView(
        supportCategoryIcon(t.category), 16, [](const ThemeData &) { return kSupportAccent; }, metaPanel));
    line->addWidget(new SupLabel(QStringLiteral("دسته: ") + categoryLabel(t.category), metaPanel,
                                 SupLabel::Tone::normal, 12, true));
    line->addStretch(1);
    line->addWidget(new SupLabel(QStringLiteral("ثبت: ") + AppDateFormatter::formatDateTime(QVariant(t.createdAt)),
                                 metaPanel, SupLabel::Tone::muted, 11));
    mp->addLayout(line);
    if (t.branchName && !t.branchName->isEmpty())
        mp->addWidget(new SupLabel(QStringLiteral("شعبه: ") + *t.branchName, metaPanel, SupLabel::Tone::muted, 11));
    ml->addWidget(metaPanel);
    // The thread.
    auto *tl = static_cast<QVBoxLayout *>(thread_->layout());
    // The whole thread is made again on each change; the scroll area and its bar stay, as they are
    // outside this layout.
    clearLayout(tl);
    if (conv_.phase() == LoadPhase::data && conv_.detail()) {
        for (const SupportMessage &m : conv_.detail()->messages) {
            // Stays empty unless the message failed, the one state in which the bubble has a
            // button for it.
            std::function<void()> retry;
            if (m.delivery == DeliveryStatus::failed) {
                QPointer<TicketConversationSheet> self(this);
                // `m` refers into the conversation's list, so the handler keeps the id and looks
                // the message up by it later.
                const QString id = m.id;
                retry = [self, id] {
                    if (self) common::spawn(self->retryMessage(id), QStringLiteral("support retry"));
                };
            }
            // The opener captures the host and not this sheet, and makes a new preview for each
            // tap.
            SupportSheetHost *host = &d_.host;
            auto *bubble = new SupBubble(
                m, retry, [host](const QString &url) { host->presentSheet(new SupImagePreview(url, *host)); }, thread_);
            // A bubble takes up to 78% of the sheet and may reach 240 px on a narrow one: 600 px
            // gives 468, while 300 px would give 234 and so gets 240.
            bubble->setMaximumWidth(std::max(240, int(width() * 0.78)));
            auto *row = new QHBoxLayout;
            // Vendor messages at the right edge, support's at the left, whatever the direction.
            const bool right = m.isVendor();
            // A row starts at the right in a right-to-left layout, so the bubble goes first when
            // its side is the side the row starts on: vendor in right-to-left, support in
            // left-to-right. In the other two cases the stretch goes first and pushes it across.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            if (m.isSystem()) {
                row->addStretch(1);
                row->addWidget(bubble);
                row->addStretch(1);
            } else if (right == rtl) {
                row->addWidget(bubble);
                row->addStretch(1);
            } else {
                row->addStretch(1);
                row->addWidget(bubble);
            }
            // A widget around the row makes a message one item of the thread, with stretch and
            // bubble inside it.
            auto *holder = new QWidget(thread_);
            holder->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            tl->addWidget(holder);
        }
    } else if (conv_.phase() == LoadPhase::error) {
        auto *error =
            new SupLabel(QStringLiteral("خطا در بارگذاری پیام‌های تیکت پشتیبانی."),
                         thread_, SupLabel::Tone::danger, 13);
        error->setObjectName(QStringLiteral("support_conversation_error"));
        tl->addWidget(error);
        auto *again = supButton(QStringLiteral("تلاش مجدد"), QStringLiteral("support_conversation_retry"), thread_,
                                AppButtonType::secondary);
        QPointer<TicketConversation> conv(&conv_);
        connect(again, &QAbstractButton::clicked, thread_, [conv] {
            if (conv) common::spawn(conv->refresh(false), QStringLiteral("support conversation again"));
        });
        tl->addWidget(again);
    } else {
        // Stands for the remaining cases: a load under way, or a data phase that has no detail.
        auto *loading = new AppSpinner(28, thread_);
        loading->setObjectName(QStringLiteral("support_conversation_loading"));
        tl->addWidget(loading, 0, Qt::AlignCenter);
    }
    // Takes the spare height, so a short thread stays at the top and its bubbles are not
    // stretched.
    tl->addStretch(1);
    // A closed ticket shows the notice bar and an open one the reply dock, so exactly one of the
    // two is visible. The change is detected before the bars are switched below, as it compares
    // with what is on show. It uses isVisibleTo(), which also answers while the sheet itself is
    // not yet on screen.
    const bool closed = t.status == TicketStatus::closed;
    // A change of bar (closed or reopened) fades the new one in.
    const bool swapped = barsShown_ && closedBar_->isVisibleTo(this) != closed;
    closedBar_->setVisible(closed);
    dock_->setVisible(!closed);
    // Until the first run has set the bars there is no change to speak of, so opening the sheet
    // shows no fade.
    barsShown_ = true;
    if (swapped) {
        // Starts from zero and drops the effect at the end, because the dock holds a text field.
        supEaseOpacity(closed ? closedBar_ : dock_, true, 0.0, true);
    }
}

// Empties the dock at once and hands the reply to the conversation under a local id, so the user
// can go on writing while it is sent. On an error the user is told to retry from the message's own
// icon.
QCoro::Task<void> TicketConversationSheet::sendReply() {
    const QString text = reply_->toPlainText().trimmed();
    // Pictures without text are a valid reply; with neither there is nothing to send.
    if (text.isEmpty() && attachments_->pending().isEmpty()) co_return;
    // Taken before the picker is cleared below, which would leave the list empty.
    const QList<Json> payloads = attachments_->payloads();
    // Microseconds since the epoch, never the same twice in one run.
    static qint64 lastLocalId = 0;
    qint64 micros = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    // The clock gives milliseconds, so two replies in the same one would get equal ids. If both
    // read 5000 the second becomes 5001. The static value is shared by the sheets of this run, so
    // the ids differ between them too.
    if (micros <= lastLocalId) micros = lastLocalId + 1;
    lastLocalId = micros;
    const QString localId = QStringLiteral("temp-") + QString::number(micros);
    reply_->clear();
    attachments_->clear();
    QPointer<TicketConversationSheet> self(this);
    // After the new bubble is laid out: a short glide to the end (250 ms, ease-out).
    QTimer::singleShot(0, this, [self] {
        // Runs when control is back in the event loop, not here, so the sheet may be gone by then.
        if (!self) return;
        QScrollBar *bar = self->scroll_->verticalScrollBar();
        auto *glide = new QVariantAnimation(bar);
        glide->setDuration(250);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        // The glide begins where the user is now and aims for the end as it stands at this moment.
        // The animation is a child of the bar, so it cannot outlive the bar it moves.
        glide->setStartValue(bar->value());
        glide->setEndValue(bar->maximum());
        QObject::connect(glide, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant &v) { bar->setValue(v.toInt()); });
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    });
    d_.app.interactionTracker().trackAction(QStringLiteral("reply_support_ticket"), opened_.id,
                                            QStringLiteral("support"));
    AppServices &app = d_.app;
    QPointer<TicketConversation> conv(&conv_);
    try {
        // Nothing of the sheet is used after this wait unless `self` still stands.
        co_await conv_.sendOptimisticReply(payloads, localId, text);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (self)
            app.toastService().showError(
                this, QStringLiteral("خطا در ارسال پیام"),
                QStringLiteral("ارسال پیام با خطا مواجه شد. برای تلاش مجدد روی آیکون خطا ضربه بزنید."));
    }
}

// Sends a failed message again under its id. The id is taken by value: the coroutine keeps its own
// copy, as the bubble that started it may be replaced during the wait.
QCoro::Task<void> TicketConversationSheet::retryMessage(QString id) {
    QPointer<TicketConversationSheet> self(this);
    AppServices &app = d_.app;
    try {
        co_await conv_.retryReply(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (self)
            app.toastService().showError(
                this, QStringLiteral("خطا در ارسال مجدد"),
                QStringLiteral("تلاش مجدد با خطا مواجه شد. لطفا اتصال اینترنت خود را بررسی کنید."));
    }
}

// Puts the question on top of the sheets already open. `done` is run after the user decides to go
// on talking or after the ticket was closed, but not when closing it failed.
void TicketConversationSheet::askToClose(std::function<void()> done) {
    d_.host.presentSheet(new CloseTicketQuestion(d_, conv_, std::move(done)));
}

// ---- information ----

TicketInfoSheet::TicketInfoSheet(SupportSheetDeps deps, SupportTicket t,
                                 std::function<void(std::function<void()>)> closeFlow, QWidget *parent)
    : compact::LayerSheet(parent) {
    // Shows the ticket as it was when the sheet was opened; the rows are built once and do not
    // follow later changes. A closed ticket ends in a note, an open one in the button that starts
    // `closeFlow`.
    setObjectName(QStringLiteral("support_info_sheet"));
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts, &actions);
    addHeader(texts, objectName(), QStringLiteral("اطلاعات تیکت"));
    auto *closeSheet = new AppIconButton(AppIcon::close, 20, 36, {}, this);
    closeSheet->setObjectName(QStringLiteral("support_info_dismiss"));
    closeSheet->setTooltip(QStringLiteral("بستن"));
    actions->addWidget(closeSheet);
    // `deps` ends with the constructor, so the handlers keep a pointer to the host it refers to.
    SupportSheetHost *host = &deps.host;
    connect(closeSheet, &QAbstractButton::clicked, this, [host, this] { host->closeSheet(this); });
    auto *number = new SupPanel(this, 12);
    auto *nl = new QHBoxLayout(number);
    auto *nv = new QVBoxLayout;
    nv->addWidget(new SupLabel(QStringLiteral("شماره تیکت"), number, SupLabel::Tone::muted, 11));
    auto *numberText = new SupLabel(t.ticketNumber, number, SupLabel::Tone::normal, 13, true);
    numberText->setObjectName(QStringLiteral("support_info_number"));
    QFont mono = numberText->font();
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    numberText->setFont(mono);
    // Keeps the parts of the number in their written order inside a right-to-left sheet.
    numberText->setLayoutDirection(Qt::LeftToRight);
    numberText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nv->addWidget(numberText);
    nl->addLayout(nv, 1);
    auto *copy = new AppIconButton(
        AppIcon::copy, 18, 32, [](const ThemeData &) { return kSupportAccent; }, number);
    copy->setObjectName(QStringLiteral("support_info_copy"));
    copy->setTooltip(QStringLiteral("کپی شماره تیکت"));
    const QString ticketNumber = t.ticketNumber;
    connect(copy, &QAbstractButton::clicked, this, [ticketNumber, this] {
        QApplication::clipboard()->setText(ticketNumber);
        QiroToast::showSuccess(this, ticketNumber, QStringLiteral("شماره تیکت کپی شد"));
    });
    nl->addWidget(copy);
    v->addWidget(number);
    const AppIconView::ColorRole grey = [](const ThemeData &th) { return th.colors.onSurfaceVariant; };
    bool firstRow = true;
    // Adds one line of icon, label and value, with a divider before it unless it is the first.
    // With `custom` given, that widget takes the value's place and `value` and `name` are not
    // used. firstRow is captured by reference, so this helper must not be kept beyond the
    // constructor.
    const auto row = [this, v, grey, &firstRow](AppIcon icon, const QString &label, const QString &value,
                                                const QString &name, QWidget *custom = nullptr) {
        if (!firstRow) {
            auto *line =
                new SupPanel(this, 0, [](const ThemeData &th) { return qMakePair(th.dividerColor, QColor()); });
            line->setObjectName(QStringLiteral("support_info_divider"));
            line->setFixedHeight(1);
            v->addWidget(line);
        }
        firstRow = false;
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::s);
        r->addWidget(new AppIconView(icon, 16, grey, this));
        r->addWidget(new SupLabel(label, this, SupLabel::Tone::muted, 12));
        r->addStretch(1);
        if (custom) {
            r->addWidget(custom);
        } else {
            auto *val = new SupLabel(value, this, SupLabel::Tone::normal, 11, true);
            val->setObjectName(name);
            r->addWidget(val);
        }
        v->addLayout(r);
    };
    row(AppIcon::edit, QStringLiteral("موضوع"), t.subject, QStringLiteral("support_info_subject"));
    row(AppIcon::infoOutline, QStringLiteral("وضعیت"), {}, {},
        new SupPill(statusLabel(t.status), statusColour(t.status, AppTheme::of(this)), this));
    row(supportCategoryIcon(t.category), QStringLiteral("دسته‌بندی"), categoryLabel(t.category),
        QStringLiteral("support_info_category"));
    // A ticket tied to no branch, or to one with an empty name, is shown as concerning every
    // branch.
    row(AppIcon::storefront, QStringLiteral("شعبه"),
        t.branchName && !t.branchName->isEmpty() ? *t.branchName : QStringLiteral("همه شعب"),
        QStringLiteral("support_info_branch"));
    row(AppIcon::warningRounded, QStringLiteral("اولویت"), priorityLabel(t.priority),
        QStringLiteral("support_info_priority"));
    row(AppIcon::calendar, QStringLiteral("زمان ایجاد"), AppDateFormatter::formatDateTime(QVariant(t.createdAt)),
        QStringLiteral("support_info_created"));
    if (t.lastMessageAt)
        row(AppIcon::clock, QStringLiteral("آخرین پیام"), AppDateFormatter::formatDateTime(QVariant(*t.lastMessageAt)),
            QStringLiteral("support_info_last"));
    if (t.assignedAdmin) {
        auto *agent = new QWidget(this);
        auto *al = new QHBoxLayout(agent);
        al->setContentsMargins(0, 0, 0, 0);
        al->setSpacing(AppSpacing::s);
        // Made without a parent; the layout gives it to `agent` when it is added.
        al->addWidget(new AppUserAvatar(t.assignedAdmin->avatarUrl.value_or(QString()), t.assignedAdmin->name, 20));
        auto *agentName = new SupLabel(t.assignedAdmin->name, agent, SupLabel::Tone::normal, 11, true);
        agentName->setObjectName(QStringLiteral("support_info_admin"));
        al->addWidget(agentName);
        row(AppIcon::person, QStringLiteral("کارشناس پاسخگو"), {}, {}, agent);
    }
    if (t.status == TicketStatus::closed) {
        auto *note = new SupLabel(
            QStringLiteral(
                "این تیکت بسته شده است. با ارسال پیام جدید بازگشایی می‌شود."),
            this, SupLabel::Tone::muted, 12);
        note->setObjectName(QStringLiteral("support_info_closed_note"));
        note->setWordWrap(true);
        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(AppSpacing::s);
        noteRow->addWidget(new AppIconView(AppIcon::lock, 16, grey, this), 0, Qt::AlignTop);
        noteRow->addWidget(note, 1);
        v->addLayout(noteRow);
    } else {
        auto *closeTicket =
            new AppButton(QStringLiteral("بستن تیکت"), AppButtonType::outline, AppIcon::checkCircleOutline, this);
        closeTicket->setObjectName(QStringLiteral("support_info_close_ticket"));
        closeTicket->setHeight(38);
        closeTicket->setCursor(Qt::PointingHandCursor);
        QPointer<TicketInfoSheet> self(this);
        // The way back: closeFlow opens the question, and the inner function, passed along as
        // `done`, closes this sheet once the question is settled. The guard covers a sheet that
        // was dismissed in between.
        connect(closeTicket, &QAbstractButton::clicked, this, [closeFlow, self, host] {
            closeFlow([self, host] {
                if (self) host->closeSheet(self);
            });
        });
        v->addWidget(closeTicket);
    }
}

// Asks before closing a ticket. Declining closes the question and runs `done`; confirming closes
// the ticket first and does the same only if that worked.
CloseTicketQuestion::CloseTicketQuestion(SupportSheetDeps deps, TicketConversation &conversation,
                                         std::function<void()> done, QWidget *parent)
    : compact::LayerSheet(parent) {
    setObjectName(QStringLiteral("support_close_question"));
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts);
    addHeader(texts, objectName(), QStringLiteral("بستن تیکت پشتیبانی"),
              QStringLiteral("آیا مشکل شما حل شده و مایل به بستن این تیکت هستید؟ در صورت نیاز "
                             "می‌توانید مجدداً پیام ارسال کنید."));
    auto *row = new QHBoxLayout;
    auto *keep = supButton(QStringLiteral("ادامه گفتگو"), QStringLiteral("support_close_cancel"), this);
    auto *ok =
        supButton(QStringLiteral("بستن تیکت"), QStringLiteral("support_close_confirm"), this, AppButtonType::primary);
    row->addWidget(keep, 1);
    row->addWidget(ok, 1);
    v->addLayout(row);
    // Pointers are taken here because the handlers outlive `deps`. The conversation is held by a
    // QPointer, so the handler can tell when it no longer exists.
    SupportSheetHost *host = &deps.host;
    AppServices *app = &deps.app;
    QPointer<TicketConversation> conv(&conversation);
    connect(keep, &QAbstractButton::clicked, this, [host, this, done] {
        host->closeSheet(this);
        if (done) done();
    });
    connect(ok, &QAbstractButton::clicked, this, [host, app, conv, ok, keep, this, done] {
        // Both buttons are off during the request, so it cannot be sent twice or declined halfway.
        ok->setEnabled(false);
        keep->setEnabled(false);
        QPointer<CloseTicketQuestion> self(this);
        common::spawn(
            [host, app, conv, self, done]() -> QCoro::Task<void> {
                if (!conv) co_return;
                // Read before the wait, because the conversation may be gone by the time the
                // action is recorded.
                const QString id = conv->ticketId();
                bool closed = false;
                try {
                    co_await conv->close();
                    // Reached only if close() did not throw; the error handler below leaves the
                    // flag false.
                    closed = true;
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                }
                // If the question was removed during the request, neither the tracking nor `done`
                // runs.
                if (!self) co_return;
                if (!closed) {
                    // Stays open for another try.
                    for (auto *b : self->findChildren<QAbstractButton *>())
                        b->setEnabled(true);
                    co_return;
                }
                app->interactionTracker().trackAction(QStringLiteral("close_support_ticket"), id,
                                                      QStringLiteral("support"));
                // The question goes first and then, through `done`, the information sheet beneath
                // it, which brings the conversation back on top.
                host->closeSheet(self);
                if (done) done();
            },
            QStringLiteral("support close ticket"));
    });
}

// The sheet is made without a parent and handed to the host. Both the ticket list and a freshly
// sent form can use this, as the ticket is copied into the sheet.
void openTicketConversation(SupportSheetDeps deps, const SupportTicket &ticket) {
    deps.host.presentSheet(new TicketConversationSheet(deps, ticket));
}

} // namespace qiro::app::support
