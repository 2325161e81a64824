/*
 * Builds the bottom sheet where a display's background is chosen: inherited, bundled, uploaded or
 * none, with overlay and blur for a picture. Edits go straight into the DisplayAppearanceDraft
 * passed in; the sheet has no save step of its own and sends just the picked picture to the
 * server. Two shared closures do the work: render rebuilds the whole column from the draft, and
 * upload picks a file, sends it and puts the returned address into the draft. Chips, cards,
 * sliders, upload progress and the draft's changed signal all lead back to render. BgState carries
 * upload progress and the blur switch across rebuilds.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/app_images.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace qiro::app::displays {

using namespace sheet_parts;

// The uploaded picture as the TV will frame it: 16:9, cropped to fill.
class DisplayBackgroundPicture : public QWidget {
public:
    // A layout asks heightForWidth when the size policy carries the height-for-width flag, so the
    // policy is set here as well as the override below. Without it the picture would take its
    // hinted height at any width and lose the 16:9 frame.
    explicit DisplayBackgroundPicture(const QString &url) {
        image_ = new AppNetworkImage(this);
        image_->setRadius(CornerRadii::all(12));
        image_->setPlaceholderIcon(AppIcon::image);
        image_->setUrl(QUrl(url));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    AppNetworkImage *image() const { return image_; }
    bool hasHeightForWidth() const override { return true; }
    // Integer arithmetic, multiplied before dividing: 320 gives 2880 / 16 = 180, which matches the
    // size hint, and 100 gives 56. Dividing first would turn 9 / 16 into 0.
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    // The image sits in no layout, so it has to be stretched over the widget by hand at every
    // resize.
    void resizeEvent(QResizeEvent *) override { image_->setGeometry(rect()); }

private:
    AppNetworkImage *image_;
};

// Shows the sheet and completes when the sheet's show call does. The draft is a QPointer because
// its owner may replace it while the sheet is open, so later uses test it again. With editable
// false the controls still appear, but chips get no handler, sliders and the blur switch are
// disabled, and card taps and uploads return early.
QCoro::Task<void> showDisplayBackground(QWidget *context, DisplaysPageDeps deps, QString id,
                                        QPointer<DisplayAppearanceDraft> draft, bool editable) {
    if (!draft) co_return;
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_background_sheet"), QStringLiteral("displays"));
    // Everything is captured by value, so the closures made inside own what they use and don't
    // reach back into this coroutine's frame.
    const std::function<QWidget *()> builder = [deps, id, draft, editable]() -> QWidget * {
        // State that has to survive a redraw. Render throws away the widgets, so neither the
        // upload progress nor the blur switch can live in them.
        struct BgState {
            bool uploading = false;
            double progress = 0;
            // Kept apart from the radius on purpose of the display: dragging the radius to 0
            // leaves this true, so the radius slider stays in place.
            bool blurOn = false;
        };
        auto st = std::make_shared<BgState>();
        // A missing radius counts as 0, so the switch starts off; a stored radius of 15 starts it
        // on.
        if (draft && draft->current().background)
            st->blurOn = draft->current().background->blurRadius().value_or(0) > 0;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_background"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::m);
        // Turns null when the body is deleted. Code that resumes after a co_await tests it before
        // touching widgets.
        QPointer<QWidget> guard(body);
        auto render = std::make_shared<std::function<void()>>();
        const auto track = [deps, id](const QString &suffix) {
            if (deps.state.tracker()) deps.state.tracker()->trackClick(id + suffix, QStringLiteral("displays"));
        };
        auto upload = std::make_shared<std::function<void()>>();
        // This connection does nothing when it fires; its job is to hold the strong references to
        // both closures for as long as the body exists. The closures refer to each other weakly,
        // because strong references both ways would form a cycle that is never freed. Without this
        // holder the locals would end with the builder and the weak pointers could expire while
        // the sheet is still open.
        QObject::connect(body, &QObject::destroyed, body, [render, upload] {});
        const std::weak_ptr<std::function<void()>> weakRender = render;
        const std::weak_ptr<std::function<void()>> weakUpload = upload;
        *upload = [deps, id, draft, st, guard, weakRender, editable] {
            const std::shared_ptr<std::function<void()>> render = weakRender.lock();
            if (!render) return;
            // A press during a running upload is ignored, so two uploads can't write to the same
            // progress state.
            if (!editable || st->uploading || !draft) return;
            // A coroutine lambda reads its captures from the closure object, not from its own
            // frame. The closure is therefore handed whole to spawn below instead of being called
            // here as a temporary.
            const std::function<QCoro::Task<void>()> task = [deps, id, draft, st, guard,
                                                             render]() -> QCoro::Task<void> {
                QWidget *where = guard;
                const bool hasImage = draft && draft->current().background &&
                                      !draft->current().background->imageUrl().value_or(QString()).isEmpty();
                const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(where, hasImage);
                // A cancelled pick or a closed sheet ends here. The uploading flag is not set yet,
                // so there is nothing to undo.
                if (!picked || picked->path.isEmpty() || !guard) co_return;
                QFile file(picked->path);
                if (!file.open(QIODevice::ReadOnly)) co_return;
                const QByteArray bytes = file.readAll();
                const QString fileName = QFileInfo(picked->path).fileName();
                // Set before the redraw so that the redraw shows the button as loading and a close
                // request is refused from now on. The starting progress of 0.05 puts the bar at 5
                // instead of an empty track.
                st->uploading = true;
                st->progress = 0.05;
                (*render)();
                // The error text is made inside the catch block, where the current exception is
                // available, but shown later, once the sheet is known to be still there.
                std::optional<QString> failure;
                QString url;
                try {
                    QString staged;
                    // Chunked upload is optional. When it is not provided, or returns an empty id,
                    // the raw bytes go with the request further down.
                    if (deps.uploadChunked) {
                        // The state is shared, so writing progress is valid even after the sheet
                        // has closed. Redrawing is not: render keeps a plain pointer to the
                        // column, which dies with the body, hence the guard test.
                        const std::function<void(double)> progress = [st, guard, render](double f) {
                            st->progress = f;
                            if (guard) (*render)();
                        };
                        staged = co_await deps.uploadChunked(bytes, progress);
                    }
                    const QString displayId = id;
                    // Exactly one of the raw bytes and the staged id is filled. An empty staged id
                    // gives the bytes and no id; a staged id of "abc" gives no bytes and "abc".
                    const std::optional<QByteArray> raw =
                        staged.isEmpty() ? std::optional<QByteArray>(bytes) : std::nullopt;
                    const std::optional<QString> name = fileName;
                    const std::optional<QString> stagedId =
                        staged.isEmpty() ? std::nullopt : std::optional<QString>(staged);
                    const Json media = co_await deps.state.uploadDisplayBackgroundImage(displayId, raw, name, stagedId);
                    // A reply without file_url yields an empty string, and the draft is then left
                    // as it was.
                    url = QString::fromStdString(media.value("file_url", std::string()));
                } catch (const common::WaitAbandoned &) {
                    // This clause has to come before the catch-all, so that an abandoned wait
                    // leaves the task instead of being turned into an error toast.
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                if (!guard) co_return;
                // Cleared for success and failure alike, before the final redraw. That redraw is
                // needed even when the draft did not change, because after a failure it is what
                // removes the progress bar and frees the button.
                st->uploading = false;
                st->progress = 1;
                if (failure) {
                    QiroToast::showError(
                        QStringLiteral("خطا در بارگذاری"), guard,
                        QStringLiteral("آپلود تصویر پس‌زمینه با مشکل مواجه شد: ") +
                            *failure);
                } else {
                    if (!url.isEmpty() && draft) draft->setCustomImageUrl(url);
                    if (deps.state.tracker())
                        deps.state.tracker()->trackAction(
                            QStringLiteral("upload_background_image"), id, QStringLiteral("displays"),
                            Json{{"file_name", fileName.toStdString()}, {"url", url.toStdString()}});
                }
                (*render)();
            };
            common::spawn(task, QStringLiteral("display background upload"));
        };
        *render = [st, col, draft, editable, track, weakUpload, weakRender] {
            // The lock holds upload for this pass, and the handlers made below copy that strong
            // pointer. The widgets own those copies, so they go with the widgets and form no cycle
            // between the two closures.
            const std::shared_ptr<std::function<void()>> upload = weakUpload.lock();
            if (!upload) return;
            clearLayout(col);
            // If the draft is gone, the column stays empty, since everything below reads from it.
            if (!draft) return;
            const std::weak_ptr<std::function<void()>> again = weakRender;
            // Handlers call this instead of holding render directly, so a widget that outlives the
            // closure simply does nothing.
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            // A copy taken once, so that the whole pass describes one state of the background even
            // if a handler changes the draft later.
            const std::optional<DisplayBackgroundSettings> bg = draft->current().background;
            const QString type = bg ? bg->type() : QString();
            // No background at all means inherit. For type "image" the asset name decides: with
            // "city_01" the source is bundled, without a name it is custom. The four flags exclude
            // each other, so no more than one chip is selected.
            const bool inherit = !bg;
            const bool bundled = bg && type == QLatin1String("image") && bg->assetName();
            const bool custom = bg && type == QLatin1String("image") && !bg->assetName();
            const bool none = bg && type == QLatin1String("none");
            col->addWidget(
                displayLabel(QStringLiteral("منبع تصویر پس‌زمینه:"), AppTypography::font(13, 700)));
            // The four sources scroll sideways on a narrow sheet.
            auto *chips = new ChipRow(QStringLiteral("display_bg_sources"));
            // Capturing by reference works here because the helper is called only during this
            // pass. The handler it installs runs later and therefore copies the action and the
            // redraw.
            const auto chip = [&](const QString &label, AppIcon icon, bool selected, const char *name,
                                  std::function<void()> on) {
                auto *c = new AppSelectableChip(label, selected);
                c->setObjectName(QString::fromLatin1(name));
                c->setIcon(icon);
                if (editable)
                    c->setOnSelected([on, rerender](bool) {
                        on();
                        rerender();
                    });
                chips->addChip(c);
            };
            chip(QStringLiteral("پیش‌فرض قالب"), AppIcon::sparkle, inherit, "display_bg_inherit",
                 [draft, track] {
                     track(QStringLiteral("_bg_inherit"));
                     if (draft) draft->clearBackgroundToInherit();
                 });
            chip(QStringLiteral("تصاویر قیرو"), AppIcon::photoLibrary, bundled, "display_bg_bundled", [draft, track] {
                track(QStringLiteral("_bg_bundled"));
                if (draft) draft->setBundledBackground(QStringLiteral("city_01"));
            });
            chip(QStringLiteral("تصویر اختصاصی"), AppIcon::cloudDone, custom, "display_bg_custom",
                 [draft, track, upload] {
                     track(QStringLiteral("_bg_custom"));
                     // An address already held by the draft is used again without a new upload;
                     // with none, the tap opens the picker. The draft is known to exist in the
                     // first branch, as a missing one yields an empty address.
                     const QString url = draft && draft->current().background
                                             ? draft->current().background->imageUrl().value_or(QString())
                                             : QString();
                     if (!url.isEmpty())
                         draft->setCustomImageUrl(url);
                     else
                         (*upload)();
                 });
            chip(QStringLiteral("بدون پس‌زمینه"), AppIcon::noPhotography, none, "display_bg_none",
                 [draft, track] {
                     track(QStringLiteral("_bg_none"));
                     if (draft) draft->setNoBackground();
                 });
            col->addWidget(chips);
            if (bundled) {
                col->addWidget(displayLabel(QStringLiteral("تصاویر آماده قیرو:"), AppTypography::font(13, 700)));
                auto *row = new QHBoxLayout;
                const QList<std::pair<QString, QString>> assets{
                    {QStringLiteral("city_01"), QStringLiteral("شهر مدرن")},
                    {QStringLiteral("green_01"), QStringLiteral("طبیعت سبز ۱")},
                    {QStringLiteral("green_02"), QStringLiteral("طبیعت سبز ۲")}};
                for (const auto &[asset, label] : assets) {
                    const bool current = bg->assetName() == asset;
                    const QString assetId = asset;
                    auto *c = new SheetTapCard([editable, draft, track, assetId, rerender] {
                        if (!editable) return;
                        track(QStringLiteral("_bg_asset_") + assetId);
                        if (draft) draft->setBundledBackground(assetId);
                        // The redraw clears the very card being tapped, so it waits until this
                        // handler has returned to the event loop.
                        QTimer::singleShot(0, rerender);
                    });
                    c->setObjectName(QStringLiteral("display_bg_asset_") + asset);
                    c->setElevation(0);
                    displayRestyle(c, [current](AppCard *card, const ThemeData &t) {
                        card->setBackgroundColor(current ? withOpacity(t.colors.primary, 0.10) : t.colors.surface);
                        card->setBorderColor(current ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.8));
                    });
                    auto *icon = new AppIconView(AppIcon::image, 26,
                                                 current ? ThemedLabel::ColorRole(roles::primary)
                                                         : ThemedLabel::ColorRole(roles::onSurfaceVariant));
                    c->contentLayout()->addWidget(icon, 0, Qt::AlignHCenter);
                    auto *name = displayLabel(label, AppTypography::font(12, current ? 700 : 500),
                                              current ? roles::primary : roles::onSurface);
                    name->setAlignment(Qt::AlignCenter);
                    c->contentLayout()->addWidget(name);
                    row->addWidget(c, 1);
                }
                col->addLayout(row);
            }
            if (custom) {
                const QString url = bg->imageUrl().value_or(QString());
                auto *card = new AppCard(nullptr, QMargins(12, 12, 12, 12));
                card->setObjectName(QStringLiteral("display_bg_custom_card"));
                QVBoxLayout *cc = card->contentLayout();
                cc->setSpacing(AppSpacing::m);
                if (!url.isEmpty()) {
                    auto *shown = new DisplayBackgroundPicture(url);
                    shown->setObjectName(QStringLiteral("display_bg_url"));
                    cc->addWidget(shown);
                }
                if (st->uploading) {
                    auto *bar = new QProgressBar;
                    bar->setObjectName(QStringLiteral("display_bg_progress"));
                    bar->setRange(0, 100);
                    // The fraction is cut to a whole percent: 0.05 shows as 5, and 0.999 as 99.
                    bar->setValue(int(st->progress * 100));
                    bar->setTextVisible(false);
                    cc->addWidget(bar);
                    auto *caption = displayLabel(QStringLiteral("در حال بارگذاری و تبدیل استاندارد تصویر WebP..."),
                                                 AppTypography::font(11), roles::onSurfaceVariant);
                    caption->setAlignment(Qt::AlignCenter);
                    cc->addWidget(caption);
                }
                auto *button = new AppButton(url.isEmpty() ? QStringLiteral("انتخاب و آپلود تصویر (WebP)")
                                                           : QStringLiteral("تغییر تصویر اختصاصی"),
                                             AppButtonType::outline, AppIcon::addPhoto);
                button->setObjectName(QStringLiteral("display_bg_upload"));
                button->setLoading(st->uploading);
                button->setOnPressed([upload] { (*upload)(); });
                cc->addWidget(button);
                col->addWidget(card);
            }
            // Inheriting and having no background leave no picture to darken or blur. The test
            // also guarantees that bg holds a value, because inherit is true exactly when it
            // doesn't.
            if (!inherit && !none) {
                const double overlay = bg->overlayOpacity().value_or(0.35);
                auto *effects = displaySectionCard(QStringLiteral("جلوه‌های نمایشی تصویر"),
                                                   AppIcon::settingsTune);
                effects->setObjectName(QStringLiteral("display_bg_effects"));
                QVBoxLayout *el = effects->contentLayout();
                // A caption with its value at the row's end.
                const auto valueRow = [&](const QString &caption, const QString &value, const char *name) {
                    auto *row = new QHBoxLayout;
                    row->addWidget(displayLabel(caption, AppTypography::font(12, 600)), 1);
                    auto *shown = displayLabel(value, AppTypography::font(12, 700), roles::primary);
                    shown->setObjectName(QString::fromLatin1(name));
                    shown->setWordWrap(false);
                    row->addWidget(shown);
                    el->addLayout(row);
                };
                valueRow(QStringLiteral("تیرگی روکش (خوانایی متن)"),
                         common::toPersianDigits(QString::number(int(overlay * 100))) + u'%',
                         "display_bg_overlay_value");
                // A step taken by a drag, a click on the track or a key reaches the draft; while the
                // handle is held the sheet is not rebuilt under it.
                const auto stepSlider = [&](int steps, int value, const char *name, std::function<void(int)> apply) {
                    auto *slider = new QSlider(Qt::Horizontal);
                    slider->setObjectName(QString::fromLatin1(name));
                    slider->setRange(0, steps);
                    // The range and value are set before the signals are connected, so building
                    // the slider never writes back into the draft.
                    slider->setValue(value);
                    slider->setEnabled(editable);
                    QObject::connect(slider, &QSlider::valueChanged, slider, [slider, apply](int v) {
                        if (!slider->isSliderDown()) apply(v);
                    });
                    QObject::connect(slider, &QSlider::sliderReleased, slider,
                                     [slider, apply] { apply(slider->value()); });
                    el->addWidget(slider);
                };
                // Opacity runs from 0 to 0.9 in 18 steps of 0.05, so 0.35 sits at step 7 and a
                // stored 1.0 is shown at step 18. Rounding matters: a quotient a hair under 7
                // would otherwise be cut to 6.
                stepSlider(18, int(std::round(std::clamp(overlay, 0.0, 0.9) / 0.05)), "display_bg_overlay",
                           [draft, rerender](int step) {
                               // Going through whole hundredths avoids binary drift: step 7 gives
                               // 35 / 100 = 0.35, whereas 7 * 0.05 comes out slightly above it.
                               if (draft) draft->updateBackgroundOverlayOpacity(std::round(step * 5.0) / 100.0);
                               QTimer::singleShot(0, rerender);
                           });
                el->addWidget(displayDivider());
                auto *blur =
                    new AppSwitchListTile(QStringLiteral("مات کردن پس‌زمینه (Blur)"), st->blurOn);
                blur->setObjectName(QStringLiteral("display_bg_blur"));
                blur->setSubtitle(QStringLiteral("افزایش تمرکز روی منو و آیتم‌ها"));
                blur->setContentPadding(QMargins(0, 4, 0, 4));
                blur->setEnabled(editable);
                blur->setOnChanged([st, draft, rerender](bool on) {
                    // Written before the draft is changed, because the draft's changed signal is
                    // connected to render, and render reads this flag.
                    st->blurOn = on;
                    // The previous radius is not remembered: with 30 set, switching off stores 0
                    // and switching on again stores 15.
                    if (draft) draft->updateBackgroundBlurRadius(on ? 15 : 0);
                    QTimer::singleShot(0, rerender);
                });
                el->addWidget(blur);
                // Tests the switch rather than the radius, so that choosing step 0 does not take
                // the slider away from the user.
                if (st->blurOn) {
                    const double radius = bg->blurRadius().value_or(0);
                    valueRow(QStringLiteral("شدت مات‌شدگی"),
                             common::toPersianDigits(QString::number(int(radius))) + QStringLiteral("px"),
                             "display_bg_blur_value");
                    // 0 to 40 in steps of 5.
                    stepSlider(8, int(std::round(std::clamp(radius, 0.0, 40.0) / 5.0)), "display_bg_blur_radius",
                               [draft, rerender](int step) {
                                   if (draft) draft->updateBackgroundBlurRadius(step * 5);
                                   QTimer::singleShot(0, rerender);
                               });
                }
                col->addWidget(effects);
            }
        };
        (*render)();
        // Picks up changes made to the draft from outside the sheet too. The body is the context
        // object, so the connection ends with it and render is not run on a deleted column.
        if (draft) QObject::connect(draft, &DisplayAppearanceDraft::changed, body, [render] { (*render)(); });
        auto *done = new AppButton(QStringLiteral("تأیید و بازگشت"), AppButtonType::primary, AppIcon::check);
        done->setObjectName(QStringLiteral("display_bg_done"));
        done->setFullWidth(true);
        // Closing is enough, since every edit is already in the draft.
        done->setOnPressed([body] { closeSheet(body, QVariant()); });
        QiroBottomSheet::Params p = sheetParamsFor(
            QStringLiteral("تنظیمات پس‌زمینه تلویزیون"),
            QStringLiteral("انتخاب طرح، تصویر اختصاصی و جلوه‌های بصری"), body,
            done);
        // Refuses to close while an upload runs and says so in a toast; otherwise the sheet may
        // close at once. Unsaved appearance edits don't matter here, because the draft outlives
        // the sheet.
        p.onCloseRequested = [st, guard]() -> QCoro::Task<bool> {
            if (st->uploading) {
                QiroToast::showWarning(QStringLiteral("لطفاً تا پایان بارگذاری تصویر شکیبا باشید."),
                                       QStringLiteral("در حال بارگذاری"), guard);
                co_return false;
            }
            co_return true;
        };
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("display_background_sheet"));
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::displays
