/*
 * Runs the bottom sheet that uploads one icon into a pack, from picking the file to handing the
 * stored icon back to the caller. A picked file passes the size, type and content checks before it
 * becomes the sheet's current file; submitting creates a new pack if one is wanted, uploads into
 * it and closes the sheet with the icon as JSON text, which the awaiting show() parses again. The
 * widgets mirror a few members, so a change of state must be followed by render(), and by
 * renderDestination() where the pack area is affected. Both coroutines hold a shared alive flag
 * and must test it after waiting, before they touch the sheet again.
 */
#include "features/catalog/presentation/icon_upload_sheet.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/icon_tile.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace qiro::app::catalog {

namespace {

ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// Lower case, because check() lowers the suffix before it looks here. An extension added to this
// list also needs its own test in contentMatches(), whose last branch assumes a JPEG.
const QStringList kExtensions{QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("jpg"),
                              QStringLiteral("jpeg"), QStringLiteral("webp")};

// Tells whether the bytes are what the extension claims, so a renamed file is rejected. PNG and
// JPEG must have the right signature and also decode; SVG must parse.
bool contentMatches(const QString &extension, const QByteArray &bytes) {
    if (extension == u"svg") return QSvgRenderer(bytes).isValid();
    // A WEBP file starts with "RIFF", four bytes of length, then "WEBP" at offset 8, hence the
    // minimum of 12 bytes. It is not decoded, since Qt reads this format only through a plugin;
    // without one the file still passes and its preview is a null image.
    if (extension == u"webp") return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    if (extension == u"png") return bytes.startsWith("\x89PNG\r\n\x1a\n") && !QImage::fromData(bytes).isNull();
    return bytes.startsWith("\xFF\xD8\xFF") && !QImage::fromData(bytes).isNull(); // jpg, jpeg
}

// Makes the picture for the file box. A drawing is rendered at twice the asked size to stay sharp
// on dense screens, while a raster file comes back in its own size and is scaled when painted.
QImage previewOf(const PickedIconFile &file, int size) {
    if (file.extension == u"svg") {
        QSvgRenderer renderer(file.bytes);
        QImage image(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // A drawing without a usable size of its own is treated as a square. One of 24 by 12,
        // asked for at 56, is scaled to 112 by 56 in the 112 by 112 image and starts 28 from the
        // top.
        QSizeF s = renderer.defaultSize().isValid() ? QSizeF(renderer.defaultSize()) : QSizeF(size, size);
        s.scale(image.size(), Qt::KeepAspectRatio);
        renderer.render(
            &p, QRectF((image.width() - s.width()) / 2, (image.height() - s.height()) / 2, s.width(), s.height()));
        return image;
    }
    return QImage::fromData(file.bytes);
}

} // namespace

// ---------------------------------------------------------------- checks

IconFileCheck IconFileCheck::check(const QString &fileName, const QByteArray &bytes) {
    // Exactly one of error and file is set on return. The tests run from cheap to costly, so an
    // oversized file is never decoded; a file of exactly kMaxBytes still passes.
    IconFileCheck out;
    if (bytes.size() > kMaxBytes) {
        out.error = icon_texts::kTooLarge;
        return out;
    }
    // The suffix is what follows the last dot: "cup.v2.PNG" gives "png". A name without a dot
    // gives an empty suffix and is refused as a bad type.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (!kExtensions.contains(extension)) {
        out.error = icon_texts::kBadType;
        return out;
    }
    if (!contentMatches(extension, bytes)) {
        out.error = icon_texts::kBadContent;
        return out;
    }
    out.file = PickedIconFile{bytes, fileName, extension};
    return out;
}

IconFileCheck IconFileCheck::checkPath(const QString &path) {
    QFile file(path);
    IconFileCheck out;
    // The size is asked for before the file is opened, so a huge file is never read into memory. A
    // missing file reports size 0, passes this test and then fails to open, which yields the
    // system's error text.
    if (file.size() > kMaxBytes) {
        out.error = icon_texts::kTooLarge;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = icon_texts::kPickFailed + file.errorString();
        return out;
    }
    return check(QFileInfo(path).fileName(), file.readAll());
}

QString IconFileCheck::baseName(const QString &fileName, const QString &extension) {
    QString base = fileName;
    base.remove(QLatin1Char('.') + extension);
    return base;
}

// A kilobyte is 1024 bytes here, so 1536 bytes are shown as 1.5.
QString IconFileCheck::sizeLine(qint64 bytes, const QString &extension) {
    // One decimal, as the file's own figures: plain digits and a point.
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" کیلوبایت • ") + extension.toUpper();
}

// ---------------------------------------------------------------- file box

// The box the file is picked from: a prompt without a file, its preview, name
// and size with one. Its border turns green once a file is picked.
class IconFileBox : public QWidget {
public:
    explicit IconFileBox(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("iconUploadFileBox"));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(AppSpacing::all(AppSpacing::lg));
        setFile(std::nullopt, false);
    }
    // Set by the owner and called both by a click on the box and by its change button; while it is
    // empty, both do nothing.
    std::function<void()> onPick;

    // Throws away the content and builds it again for the given state. It runs on every render()
    // of the sheet, so nothing may keep a pointer to the widgets created here.
    void setFile(const std::optional<PickedIconFile> &file, bool busy) {
        picked_ = file.has_value();
        busy_ = busy;
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        clearLayout(layout_, ClearedWidgets::detached);
        if (!file) {
            auto *icon = new IconGlyph(int(AppIcon::cloudUpload), 40);
            icon->setObjectName(QStringLiteral("iconUploadCloud"));
            layout_->addWidget(icon, 0, Qt::AlignHCenter);
            auto *title = label(QStringLiteral("انتخاب فایل آیکون از دستگاه"), 14, 700);
            title->setAlignment(Qt::AlignCenter);
            layout_->addWidget(title);
            auto *hint = label(
                QStringLiteral(
                    "فرمت‌های مجاز: SVG (وکتور)، PNG، JPG، WEBP (حداکثر ۲ مگابایت)"),
                11, 400, roles::onSurfaceVariant);
            hint->setAlignment(Qt::AlignCenter);
            layout_->addWidget(hint);
        } else {
            auto *row = new QHBoxLayout;
            row->setSpacing(AppSpacing::md);
            // The preview is computed once here and kept, so repainting does not decode or render
            // the file again.
            preview_ = previewOf(*file, 56);
            auto *preview = new QWidget;
            preview->setObjectName(QStringLiteral("iconUploadPreview"));
            preview->setFixedSize(56, 56);
            // The preview is a plain widget with no drawing of its own; the box paints it from
            // eventFilter().
            preview->installEventFilter(this);
            row->addWidget(preview);
            auto *col = new QVBoxLayout;
            col->setSpacing(AppSpacing::xxs);
            auto *name = new ThemedLabel(file->fileName, AppTypography::font(13, 700), roles::onSurface);
            name->setObjectName(QStringLiteral("iconUploadFileName"));
            name->setElide(true);
            col->addWidget(name);
            auto *size = new ThemedLabel(IconFileCheck::sizeLine(file->bytes.size(), file->extension),
                                         AppTypography::font(12), roles::onSurfaceVariant);
            size->setObjectName(QStringLiteral("iconUploadFileSize"));
            col->addWidget(size);
            row->addLayout(col, 1);
            auto *change = new AppIconButton(AppIcon::refresh, 20, 36);
            change->setObjectName(QStringLiteral("iconUploadChangeFile"));
            change->setToolTip(QStringLiteral("تغییر فایل"));
            change->setEnabled(!busy);
            change->setOnPressed([this] {
                if (onPick) onPick();
            });
            row->addWidget(change);
            layout_->addLayout(row);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const qreal w = picked_ ? 2 : 1;
        p.setPen(QPen(picked_ ? t.colors.primary : t.colors.outlineVariant, w));
        p.setBrush(withOpacity(t.colors.surfaceContainerHighest, 0.4));
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The box itself stays enabled during an upload, so busy_ has to be tested here. A release
        // outside the box cancels the click.
        if (e->button() == Qt::LeftButton && !busy_ && onPick && rect().contains(e->position().toPoint())) onPick();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Paint events are answered with true, which keeps the widget's own painting from running
        // afterwards; every other event passes through. The picture gets 44 of the 56 pixels, 6
        // being left free on each side.
        if (event->type() != QEvent::Paint) return false;
        auto *w = static_cast<QWidget *>(watched);
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const ThemeData &t = AppTheme::of(this);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.setBrush(t.colors.surface);
        p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF inner = QRectF(w->rect()).adjusted(6, 6, -6, -6);
        if (!preview_.isNull()) {
            const QSizeF s = QSizeF(preview_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            p.drawImage(
                QRectF(inner.center().x() - s.width() / 2, inner.center().y() - s.height() / 2, s.width(), s.height()),
                preview_);
        }
        return true;
    }

private:
    QVBoxLayout *layout_;
    QImage preview_;
    bool picked_ = false;
    bool busy_ = false;
};

// ---------------------------------------------------------------- sheet

UploadIconBottomSheet::UploadIconBottomSheet(CatalogPageContext ctx, std::optional<QString> packId, QObject *parent)
    : QObject(parent), ctx_(std::move(ctx)), packId_(std::move(packId)) {
    // Builds the body and the footer, wraps them in a sheet and fills them from the current state.
    // This object is no widget itself; it only steers the ones it creates.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    errorBox_ = new QWidget;
    errorBox_->setObjectName(QStringLiteral("iconUploadError"));
    auto *errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    auto *errorText = label(QString(), 13, 500, roles::error);
    errorText->setObjectName(QStringLiteral("iconUploadErrorText"));
    errorLayout->addWidget(errorText);
    errorBox_->setAutoFillBackground(false);
    // The tinted background of the error box is painted by this object's eventFilter().
    errorBox_->installEventFilter(this);
    col->addWidget(errorBox_);
    col->addSpacing(12);
    destination_ = new QWidget;
    destination_->setObjectName(QStringLiteral("iconUploadDestination"));
    auto *dl = new QVBoxLayout(destination_);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(AppSpacing::sm);
    col->addWidget(destination_);
    col->addSpacing(16);
    name_ = new AppTextField;
    name_->setObjectName(QStringLiteral("iconUploadName"));
    name_->setLabel(QStringLiteral("نام آیکون"));
    name_->setHint(QStringLiteral("مثلاً: قهوه فرانسه، پیتزا پپرونی"));
    col->addWidget(name_);
    col->addSpacing(16);
    col->addWidget(label(QStringLiteral("فایل آیکون (SVG، PNG یا WEBP)"), 13, 700));
    col->addSpacing(4);
    fileBox_ = new IconFileBox;
    fileBox_->onPick = [this] {
        // Picking is refused during an upload, as the file box would otherwise show another file
        // than the one being sent.
        if (!submitting_) common::spawn(pickFile(), QStringLiteral("icon pick"));
    };
    col->addWidget(fileBox_);
    col->addSpacing(48);

    auto *footer = new QWidget;
    auto *fl = new QVBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    submit_ = new AppButton(QStringLiteral("بارگذاری و ذخیره"), AppButtonType::primary, AppIcon::none);
    submit_->setObjectName(QStringLiteral("iconUploadSubmit"));
    submit_->setFullWidth(true);
    submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    submit_->setOnPressed([this] {
        if (!submitting_) common::spawn(submit(), QStringLiteral("icon upload"));
    });
    fl->addWidget(submit_);

    QiroBottomSheet::Params p;
    p.title = icon_texts::kUploadTitle;
    p.body = body;
    p.footer = footer;
    sheet_ = new QiroBottomSheet(std::move(p));
    sheet_->setObjectName(QStringLiteral("iconUploadSheet"));
    // From here on the sheet owns this object, so closing and destroying the sheet also ends it.
    // Any parent given to the constructor is replaced.
    setParent(sheet_);

    IconPacksState &packs = ctx_.catalog.iconPacks().packs();
    // Connected before the load is requested, so no change it causes is missed. The direct call of
    // renderDestination() below covers a list that is already loaded and need not report a change.
    connect(&packs, &AsyncStateBase::changed, this, [this] { renderDestination(); });
    packs.ensureLoaded();
    render();
    renderDestination();
    if (ctx_.tracker) ctx_.tracker->trackView(QStringLiteral("new"), QStringLiteral("upload_icon_sheet"));
}

// The coroutines hold their own copies of this shared flag, so they can still read it after the
// object is gone and stop there.
UploadIconBottomSheet::~UploadIconBottomSheet() { *alive_ = false; }

// Resolves to the uploaded icon, or to nothing when the sheet closes without a result or with one
// that is not a text, is empty or cannot be parsed.
QCoro::Task<std::optional<IconItem>> UploadIconBottomSheet::show(QWidget *context, CatalogPageContext ctx,
                                                                 std::optional<QString> packId) {
    std::function<QWidget *()> builder = [ctx, packId]() -> QWidget * {
        auto *sheet = new UploadIconBottomSheet(ctx, packId);
        // Only the sheet is returned; the controlling object stays alive as its child.
        return sheet->sheet();
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    if (!result || !result->canConvert<QString>()) co_return std::nullopt;
    const QString text = result->toString();
    if (text.isEmpty()) co_return std::nullopt;
    try {
        co_return IconItem::fromJson(common::json::parseStrict(text.toUtf8()));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// An empty text hides the error box again.
void UploadIconBottomSheet::setError(const QString &error) {
    error_ = error;
    render();
}

// Brings everything but the pack area in line with error_, file_ and submitting_. The pack area is
// left out because its fields are rebuilt rather than updated, which is needed only when packs,
// mode or submission change.
void UploadIconBottomSheet::render() {
    errorBox_->setVisible(!error_.isEmpty());
    if (auto *t = errorBox_->findChild<QLabel *>(QStringLiteral("iconUploadErrorText"))) t->setText(error_);
    fileBox_->setFile(file_, submitting_);
    submit_->setLoading(submitting_);
    submit_->setText(submitting_ ? QStringLiteral("در حال بارگذاری...") : QStringLiteral("بارگذاری و ذخیره"));
    name_->setEnabled(!submitting_);
}

void UploadIconBottomSheet::renderDestination() {
    auto *dl = static_cast<QVBoxLayout *>(destination_->layout());
    // The typed name is read before the field is cleared away and put into its successor below, so
    // a change of the pack list does not wipe what the user has written.
    QString typedPackName = newPackName_ ? newPackName_->text() : QString();
    clearLayout(dl);
    // Both pointers refer to widgets that were just cleared; submit() relies on newPackName_ being
    // null when there is no such field.
    packs_ = nullptr;
    newPackName_ = nullptr;
    const IconPacksState &state = ctx_.catalog.iconPacks().packs();
    const auto *list = state.valueOrNull();
    // Without a list the area shows an endless progress bar while loading and is hidden otherwise.
    // The range of 0 to 0 is what makes Qt draw the bar as busy.
    if (!list) {
        if (state.isLoading()) {
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("iconUploadPacksLoading"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedHeight(4);
            dl->addWidget(bar);
        }
        destination_->setVisible(state.isLoading());
        return;
    }
    destination_->setVisible(true);
    // These pointers lead into the list held by the state and are valid only during this call, so
    // the handlers below must not capture them.
    QList<const IconPack *> candidates;
    for (const IconPack &p : *list)
        if (isCustomPack(p)) candidates << &p;
    // Without a requested pack the first custom one is preselected.
    if (!candidates.isEmpty() && !packId_) packId_ = candidates.first()->id;
    if (candidates.isEmpty()) {
        // With no custom pack to choose, a new one is the only option, so the toggle is left out
        // below. The mode stays on if packs appear later; the toggle then lets the user switch.
        newPackMode_ = true;
        newPackForced_ = true;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(label(QStringLiteral("بسته آیکون مقصد"), 13, 700), 1);
    if (!candidates.isEmpty()) {
        auto *toggle = new AppButton(newPackMode_ ? QStringLiteral("انتخاب از بسته‌های موجود")
                                                  : QStringLiteral("ایجاد بسته جدید +"),
                                     AppButtonType::text, AppIcon::none);
        toggle->setObjectName(QStringLiteral("iconUploadPackToggle"));
        toggle->setLabelFont(AppTypography::font(12, 600));
        toggle->setEnabled(!submitting_);
        toggle->setOnPressed([this] {
            newPackMode_ = !newPackMode_;
            // Rebuilding destroys or detaches this very button, so it waits until the button's own
            // handler has returned.
            QTimer::singleShot(0, this, [this] { renderDestination(); });
        });
        row->addWidget(toggle);
    }
    dl->addLayout(row);
    // An empty candidate list has just switched the new pack mode on, so in this branch there is
    // at least one candidate and first() is valid.
    if (!newPackMode_) {
        packs_ = new AppSelectInputField;
        packs_->setObjectName(QStringLiteral("iconUploadPackCombo"));
        packs_->setTitle(QStringLiteral("بسته آیکون مقصد"));
        // The search field appears from seven packs on.
        packs_->setShowSearch(candidates.size() > 6);
        QList<SearchSelectItem> items;
        bool listed = false;
        for (const IconPack *p : candidates) {
            items << SearchSelectItem{p->id, p->name, {}, AppIcon::none, {}};
            listed = listed || (packId_ && *packId_ == p->id);
        }
        // A pack id that is no custom pack of the vendor falls back to the first one.
        if (!listed) packId_ = candidates.first()->id;
        packs_->setItems(items);
        packs_->setValue(packId_);
        packs_->setOnChanged([this](const std::optional<QString> &v) {
            // A cleared selection is ignored, so the last chosen pack stays the target.
            if (v) packId_ = *v;
        });
        packs_->setEnabled(!submitting_);
        dl->addWidget(packs_);
    } else {
        newPackName_ = new AppTextField;
        newPackName_->setObjectName(QStringLiteral("iconUploadNewPackName"));
        newPackName_->setLabel(QStringLiteral("نام بسته آیکون جدید"));
        newPackName_->setHint(QStringLiteral("مثلاً: آیکون‌های اختصاصی کافه"));
        newPackName_->controller()->setText(typedPackName);
        newPackName_->setEnabled(!submitting_);
        dl->addWidget(newPackName_);
    }
}

// Lets the user choose a file and takes it over only if it passes the checks. The picker of the
// context goes before the shared one.
QCoro::Task<void> UploadIconBottomSheet::pickFile() {
    const auto alive = alive_;
    ImagePicker *picker = ctx_.imagePicker ? ctx_.imagePicker : &ImagePicker::current();
    ImagePickRequest request;
    request.source = ImagePickSource::gallery;
    // The file as it is: icons are sent unscaled.
    request.maxWidth = std::numeric_limits<int>::max();
    request.maxHeight = std::numeric_limits<int>::max();
    request.nameFilter = QStringLiteral("آیکون‌ها (*.svg *.png *.jpg *.jpeg *.webp)");
    QPointer<QWidget> context(sheet_);
    std::optional<PickedImageFile> picked;
    QString failure;
    try {
        picked = co_await picker->pickImage(context, request);
    } catch (const ImagePickerError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = userErrorText(e);
    }
    // The sheet may have been closed while the picker was open. Until this test passes only locals
    // may be used, which is why both handlers above just store their text.
    if (!*alive) co_return;
    if (!failure.isEmpty()) {
        setError(icon_texts::kPickFailed + failure);
        co_return;
    }
    // A cancelled choice changes nothing: the earlier file and any error shown stay as they are.
    if (!picked || picked->path.isEmpty()) co_return;
    const IconFileCheck checked = IconFileCheck::checkPath(picked->path);
    if (!checked.file) {
        // A file picked before stays picked.
        setError(checked.error);
        co_return;
    }
    file_ = checked.file;
    error_.clear();
    // The file's name is only a suggestion for a blank field; a name the user typed is kept.
    if (name_->text().trimmed().isEmpty())
        name_->controller()->setText(IconFileCheck::baseName(file_->fileName, file_->extension));
    render();
}

// Checks the form, then creates the pack if needed, uploads the icon and closes the sheet. A
// missing name is reported before a missing file, one message at a time.
QCoro::Task<void> UploadIconBottomSheet::submit() {
    if (submitting_) co_return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        setError(icon_texts::kNameMissing);
        co_return;
    }
    if (!file_) {
        setError(icon_texts::kFileMissing);
        co_return;
    }
    // Set before the first wait, so a second press cannot start another upload; the two renders
    // then lock the form and show the progress.
    submitting_ = true;
    error_.clear();
    render();
    renderDestination();
    // What the steps after a wait need is copied into locals, because this object may be destroyed
    // in the meantime while the upload runs on.
    const auto alive = alive_;
    QPointer<QiroBottomSheet> sheet(sheet_);
    IconPackMutations &mutations = ctx_.catalog.iconPacks().mutations();
    InteractionTracker *tracker = ctx_.tracker;
    QString target = packId_.value_or(QString());
    // A pack is also created when no target is known, as when the user submits before the pack
    // list has loaded and the sheet was opened without a pack.
    const bool createPack = newPackMode_ || target.isEmpty();
    // renderDestination() above has replaced the field, so this reads the new one, into which the
    // typed text was copied. A blank name falls back to the default.
    QString packName = newPackName_ ? newPackName_->text().trimmed() : QString();
    if (packName.isEmpty()) packName = icon_texts::kDefaultPackName;
    const PickedIconFile file = *file_;
    std::exception_ptr failure;
    std::optional<IconItem> icon;
    try {
        if (createPack) {
            const std::optional<QString> noSlug;
            const IconPack pack = co_await mutations.createIconPack(packName, noSlug);
            // The upload needs the id of the new pack, so the creation has to finish first.
            target = pack.id;
        }
        QByteArray bytes = file.bytes;
        QString fileName = file.fileName;
        icon = co_await mutations.uploadIcon(target, bytes, fileName, name);
        if (tracker) tracker->trackAction(QStringLiteral("upload_custom_icon"), icon->id, QStringLiteral("icon"));
    } catch (...) {
        // The exception is kept for later, so success and failure both pass the test of the alive
        // flag before any member is touched.
        failure = std::current_exception();
    }
    if (!*alive || !sheet) co_return;
    if (failure) {
        // Unlocks the form and shows the reason. The name and the picked file are left in place.
        submitting_ = false;
        error_ = icon_texts::kUploadFailed + userMessage(failure, QStringLiteral("خطای ناشناخته"));
        render();
        renderDestination();
        co_return;
    }
    // On success submitting_ stays true, so the button cannot start another upload while the sheet
    // closes. The message comes first because it uses the sheet as its context.
    QiroToast::showSuccess(sheet_, QStringLiteral("آیکون با موفقیت بارگذاری شد."), QStringLiteral("موفقیت"));
    // The icon travels as JSON text in the variant, the form show() expects; another type here
    // would make it return nothing.
    sheet_->closeWith(QVariant(QString::fromStdString(icon->toJson().dump())));
}

// Paints the rounded background before the box's own paint handling and then lets the event go on;
// the text is a child widget and is drawn on top.
bool UploadIconBottomSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == errorBox_ && event->type() == QEvent::Paint) {
        QPainter p(errorBox_);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(errorBox_);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.errorContainer, 0.5));
        p.drawRoundedRect(QRectF(errorBox_->rect()), 8, 8);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qiro::app::catalog
