/*
 * Builds the form for a custom photo template and uploads what it holds. Edits to the fields and
 * choices end in refresh(), which brings the chips, the button and the enclosing sheet's unsaved
 * mark in line with the members. Saving goes through submit(), which validates and locks the form,
 * and then runSubmit(), which awaits the upload. The created template leaves through the bottom
 * sheet's close value, which show() turns back into a typed result. Picking and uploading can
 * outlast the widget, so both coroutines keep a copy of the shared alive flag and test it before
 * touching members again.
 */
#include "features/assistant/presentation/upload_custom_template_sheet.h"
#include "features/assistant/data/ai_chat_models.h"
#include "features/assistant/presentation/ai_enhance_parts.h"
#include "features/assistant/presentation/ai_image_templates.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <numbers>

namespace qiro::app::assistant {

using namespace enhance_parts;

namespace {

// The 16:9 picture box: the picked photo filling it, or the invitation.
class TemplateImageArea : public QAbstractButton {
public:
    explicit TemplateImageArea(QWidget *parent) : QAbstractButton(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }
    void setImage(const QImage &img) {
        image_ = img;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the box at 16:9 whatever width the layout gives: 480 wide makes 270 high.
    int heightForWidth(int w) const override { return qRound(w * 9.0 / 16.0); }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one pixel inset leaves room for the outer half of the 1.2 wide border, which the
        // widget's edge would otherwise cut.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(r, 16, 16);
        p.fillPath(clip, t.colors.surfaceContainer);
        if (!image_.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Scales the photo to cover the box and lets the clip cut the rest. In a 480 by 270
            // widget the inner box is 478 by 268, so a square photo becomes 478 by 478 and loses
            // about 105 pixels at the top and at the bottom.
            const QSize fill = image_.size().scaled(r.size().toSize(), Qt::KeepAspectRatioByExpanding);
            const QRect target(
                QPoint(int(r.center().x() - fill.width() / 2.0), int(r.center().y() - fill.height() / 2.0)), fill);
            p.drawImage(target, image_);
            p.restore();
            // The change pill at the bottom-right corner.
            const QString label = QStringLiteral("تغییر تصویر");
            QFont f = AppTypography::font(11, 700);
            p.setFont(f);
            // The 40 extra pixels hold the icon and the margins: the text area drops 8 on the left
            // and 28 on the right, which leaves the label 4 pixels to spare.
            const int w = QFontMetrics(f).horizontalAdvance(label) + 40;
            const QRectF pill(r.right() - w - 10, r.bottom() - 38, w, 28);
            QPainterPath pp;
            pp.addRoundedRect(pill, 14, 14);
            p.fillPath(pp, photoScrim(this, 0.59));
            AppIcons::paint(p, AppIcon::refresh, QRectF(pill.right() - 26, pill.top() + 6, 16, 16), Qt::white);
            p.setPen(Qt::white);
            p.drawText(pill.adjusted(8, 0, -28, 0), Qt::AlignCenter, label);
        } else {
            const QRectF icon(r.center().x() - 20, r.center().y() - 36, 40, 40);
            AppIcons::paint(p, AppIcon::cloudUpload, icon, t.colors.primary);
            p.setPen(t.colors.onSurfaceVariant);
            p.setFont(AppTypography::font(13, 600));
            p.drawText(QRectF(r.left(), r.center().y() + 10, r.width(), 24), Qt::AlignCenter,
                       QStringLiteral("انتخاب تصویر پس‌زمینه قالب"));
        }
        // Drawn last so that the border lies over the photo's edge.
        p.setPen(QPen(t.colors.outlineVariant, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 16, 16);
    }

private:
    QImage image_;
};

} // namespace

UploadCustomTemplateSheet::UploadCustomTemplateSheet(UploadCustomTemplateDeps deps, QWidget *parent)
    : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("ai_upload_template_sheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::ml);

    auto *area = new TemplateImageArea(this);
    area->setObjectName(QStringLiteral("ai_upload_image"));
    // The lock is tested here because refresh() changes only the cursor of the picture box and
    // does not disable it.
    connect(area, &QAbstractButton::clicked, this, [this] {
        if (!submitting_) common::spawn(pickImage(), QStringLiteral("ai_upload.pick"));
    });
    imageArea_ = area;
    col->addWidget(area);

    auto caption = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setFont(AppTypography::font(13, 700));
        return l;
    };
    col->addWidget(caption(QStringLiteral("عنوان قالب *")));
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("ai_upload_title"));
    title_->setPlaceholderText(QStringLiteral("مثلاً: میز چوبی اختصاصی شعبه مرکزی"));
    col->addWidget(title_);

    col->addWidget(caption(QStringLiteral("دسته‌بندی قالب:")));
    auto *catScroll = new QScrollArea(this);
    catScroll->setFrameShape(QFrame::NoFrame);
    catScroll->setWidgetResizable(true);
    catScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setFixedHeight(48);
    auto *catRow = new QWidget(catScroll);
    auto *catLayout = new QHBoxLayout(catRow);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(AppSpacing::sm);
    for (const AiTemplateCategoryDef &c : aiTemplateCategories()) {
        // "all" is no category a template can be saved under; setCategory() refuses it as well.
        if (c.key == u"all") continue;
        auto *chip = new AppSelectableChip(c.label, c.key == category_, catRow);
        chip->setIcon(categoryIcon(c.key));
        // The name is more than a label for lookups: refresh() compares it with the chosen
        // category to find the selected chip, so both places must build it the same way.
        chip->setObjectName(QStringLiteral("ai_upload_category_") + c.key);
        // The key is copied into the closure, since the handler runs long after the loop variable
        // is gone.
        chip->setOnSelected([this, key = c.key](bool) { setCategory(key); });
        categoryChips_.append(chip);
        catLayout->addWidget(chip);
    }
    catLayout->addStretch(1);
    // Chips keep their whole labels; the row scrolls instead of squeezing.
    catRow->setMinimumWidth(catRow->sizeHint().width());
    catRow->setAutoFillBackground(false);
    catScroll->viewport()->setAutoFillBackground(false);
    catScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                            "{ background: transparent; }"));
    catScroll->setWidget(catRow);
    col->addWidget(catScroll);

    auto *ratioRow = new QHBoxLayout;
    ratioRow->setSpacing(AppSpacing::sm);
    ratioRow->addWidget(caption(QStringLiteral("نسبت تصویر:")));
    for (const QString ratio : {QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("4:3")}) {
        // The ratio is also the chip's label, and refresh() selects by comparing that label with
        // aspectRatio_. A translated or decorated label would break the selection.
        auto *chip = new AppSelectableChip(ratio, ratio == aspectRatio_, this);
        chip->setObjectName(QStringLiteral("ai_upload_ratio_") + ratio);
        chip->setOnSelected([this, ratio](bool) { setAspectRatio(ratio); });
        ratioChips_.append(chip);
        ratioRow->addWidget(chip);
    }
    ratioRow->addStretch(1);
    col->addLayout(ratioRow);

    col->addWidget(caption(QStringLiteral("راهنمای محیطی برای هوش مصنوعی (اختیاری)")));
    hint_ = new QTextEdit(this);
    hint_->setObjectName(QStringLiteral("ai_upload_hint"));
    hint_->setAcceptRichText(false);
    hint_->setPlaceholderText(QStringLiteral("مثلاً: نور گرم زرد از سمت چپ، میز صنوبر طبیعی با بافت برجسته"));
    // Room for two lines of text plus 18 pixels for the frame and margins.
    hint_->setFixedHeight(QFontMetrics(hint_->font()).lineSpacing() * 2 + 18);
    col->addWidget(hint_);

    // refresh() also uses the save button, which is created further down. That holds because
    // nothing in the constructor edits these fields after they are connected.
    connect(title_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(hint_, &QTextEdit::textChanged, this, [this] { refresh(); });

    // The sheet's footer bar takes the save button over; until then it stays out of sight.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("ai_upload_footer"));
    footer_->hide();
    auto *footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    save_ = new AppButton(QStringLiteral("ذخیره قالب"), AppButtonType::primary, AppIcon::check, footer_);
    save_->setObjectName(QStringLiteral("ai_upload_save"));
    connect(save_, &QAbstractButton::clicked, this, [this] { submit(); });
    footerRow->addWidget(save_);

    if (deps_.tracker) {
        QPointer<InteractionTracker> tracker(deps_.tracker);
        // Reports the view once control is back in the event loop. The sheet is the timer's
        // context, so destroying it first cancels the call, and the QPointer covers a tracker that
        // has gone by then.
        QTimer::singleShot(0, this, [tracker] {
            if (tracker) tracker->trackView(QStringLiteral("new"), QStringLiteral("custom_ai_image_template_sheet"));
        });
    }
}

// The flag outlives the widget through the copies held by suspended coroutines, which read false
// when they resume and leave without using members.
UploadCustomTemplateSheet::~UploadCustomTemplateSheet() { *alive_ = false; }

// Compares the form with its starting state, so "plates" and "1:1" must match the initial values
// of the members. The title is not trimmed here: a single space already counts as a change, though
// submit() would reject it as empty.
bool UploadCustomTemplateSheet::isDirty() const {
    return !title_->text().isEmpty() || !hint_->toPlainText().isEmpty() || imageBytes_.has_value() ||
           category_ != u"plates" || aspectRatio_ != u"1:1";
}

void UploadCustomTemplateSheet::setCategory(const QString &key) {
    // The choice is frozen during an upload, so the form keeps showing what is being sent.
    if (submitting_ || key == u"all") return;
    category_ = key;
    refresh();
}

void UploadCustomTemplateSheet::setAspectRatio(const QString &ratio) {
    if (submitting_) return;
    aspectRatio_ = ratio;
    refresh();
}

void UploadCustomTemplateSheet::refresh() {
    for (AppSelectableChip *chip : categoryChips_)
        chip->setSelected(chip->objectName() == QStringLiteral("ai_upload_category_") + category_);
    for (AppSelectableChip *chip : ratioChips_)
        chip->setSelected(chip->label() == aspectRatio_);
    title_->setEnabled(!submitting_);
    hint_->setEnabled(!submitting_);
    imageArea_->setCursor(submitting_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The property remembers which label is showing, so the animated change runs only when the
    // busy state flips and not on each keystroke. Unset, it reads as false, which matches the
    // label given at construction.
    if (save_->property("busyLabel").toBool() != submitting_) {
        save_->setProperty("busyLabel", submitting_);
        save_->setLabelAnimated(submitting_ ? QStringLiteral("در حال بارگذاری...") : QStringLiteral("ذخیره قالب"));
    }
    save_->setLoading(submitting_);
    save_->setEnabled(!submitting_);
    // The form may also stand outside a bottom sheet, and then there is no unsaved mark to set.
    if (auto *sheet = enclosingSheet(this)) sheet->setHasUnsavedChanges(isDirty());
}

QCoro::Task<void> UploadCustomTemplateSheet::pickImage() {
    // Copied into the coroutine's frame before the wait, because alive_ itself is destroyed with
    // the widget.
    const std::shared_ptr<bool> alive = alive_;
    QWidget *context = this;
    const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(context);
    // The flag has to be tested first: after the picker closes, this may no longer exist. A
    // cancelled pick keeps the image chosen before.
    if (!*alive || !picked || picked->path.isEmpty()) co_return;
    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly)) co_return;
    // The file's own bytes are kept for the upload; the decoded QImage serves only as the preview.
    imageBytes_ = file.readAll();
    imageName_ = QFileInfo(picked->path).fileName();
    // The cast is sound because the constructor stores only a TemplateImageArea here. The member
    // has the base type since that class is local to this source file.
    static_cast<TemplateImageArea *>(imageArea_)->setImage(QImage::fromData(*imageBytes_));
    refresh();
}

void UploadCustomTemplateSheet::submit() {
    // Stops a second call from starting another upload while one is running.
    if (submitting_) return;
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        QiroToast::showError(QStringLiteral("عنوان قالب الزامی است"), this,
                             QStringLiteral("لطفاً عنوانی برای قالب وارد نمایید."));
        return;
    }
    if (!imageBytes_) {
        QiroToast::showError(
            QStringLiteral("تصویر پس‌زمینه الزامی است"), this,
            QStringLiteral("لطفاً تصویر پس‌زمینه قالب را انتخاب نمایید."));
        return;
    }
    // Set before the coroutine starts, so the form is already locked when the upload begins and a
    // failure can unlock it afterwards.
    submitting_ = true;
    refresh();
    common::spawn(runSubmit(title), QStringLiteral("ai_upload.submit"));
}

QCoro::Task<void> UploadCustomTemplateSheet::runSubmit(QString title) {
    const std::shared_ptr<bool> alive = alive_;
    // All that the upload and the tracking need is taken into locals before the wait, since the
    // sheet may be closed and destroyed meanwhile. This also fixes the values sent.
    AiImageTemplates &templates = deps_.templates;
    InteractionTracker *tracker = deps_.tracker;
    const QString ratio = aspectRatio_, category = category_;
    const QString fileName = imageName_.value_or(QStringLiteral("custom_template.jpg"));
    const std::optional<QByteArray> bytes = imageBytes_;
    const QString hint = hint_->toPlainText().trimmed();
    std::optional<AiImageTemplate> created;
    try {
        created = co_await templates.addCustomTemplate(ratio, category, fileName, bytes, hint, title);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    // Tracked before the alive test on purpose of order: the template exists even if the sheet was
    // closed in the meantime, and only locals are used here.
    if (created && tracker)
        tracker->trackAction(QStringLiteral("create_custom_template"), created->id,
                             QStringLiteral("custom_ai_image_template"),
                             Json::object({{"title", title.toStdString()},
                                           {"category", category.toStdString()},
                                           {"aspect_ratio", ratio.toStdString()}}));
    if (!*alive) co_return;
    if (created) {
        // submitting_ stays true on success, which keeps the form locked while the sheet closes.
        if (auto *sheet = enclosingSheet(this)) sheet->closeWith(QVariant::fromValue(*created));
        co_return;
    }
    // Unlocks the form with the fields and the image untouched, so the user can try again.
    submitting_ = false;
    refresh();
    QiroToast::showError(QStringLiteral("خطا در بارگذاری"), this, QStringLiteral("خطا در بارگذاری قالب اختصاصی."));
}

std::optional<AiImageTemplate> UploadCustomTemplateSheet::templateOf(const std::optional<QVariant> &closedWith) {
    // A sheet dismissed without a value, or closed with some other type, gives none rather than a
    // default template.
    if (!closedWith || !closedWith->canConvert<AiImageTemplate>()) return std::nullopt;
    return closedWith->value<AiImageTemplate>();
}

QCoro::Task<std::optional<AiImageTemplate>> UploadCustomTemplateSheet::show(QWidget *context,
                                                                            UploadCustomTemplateDeps deps) {
    // Read before the sheet opens and captured by value, so the builder does not depend on the
    // context widget.
    const QColor accent = AppTheme::of(context).colors.primary;
    // The copied deps still refer to the caller's AiImageTemplates, which must outlive the sheet
    // and an upload in progress.
    const std::function<QWidget *()> builder = [deps, accent]() -> QWidget * {
        QiroBottomSheet::Params p;
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("ai_upload_header_icon"));
        icon->setPixmap(AppIcons::icon(AppIcon::addPhoto, 24, accent).pixmap(24, 24));
        p.leading = icon;
        p.title = QStringLiteral("افزودن قالب اختصاصی");
        p.subtitle = QStringLiteral("بارگذاری پس‌زمینه و مشخصات صحنه هوش مصنوعی");
        auto *sheet = new UploadCustomTemplateSheet(deps);
        p.body = sheet;
        // The footer is created by the form but handed over separately, so the save button sits in
        // the sheet's bar while its click still reaches submit().
        p.footer = sheet->footer();
        return new QiroBottomSheet(p);
    };
    const auto closed = co_await QiroBottomSheet::show(context, builder);
    co_return templateOf(closed);
}

} // namespace qiro::app::assistant
