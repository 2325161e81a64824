/*
 * Builds the bottom sheet for creating or editing a bundle and keeps its widgets in step with one
 * shared form state. build() creates the long-lived widgets, makes the sheet the parent of both
 * the state and this view, and connects field edits, the state's changed signal and two catalog
 * lists to drawing. Typing and switches write into the state and call refresh(), which adjusts
 * widgets in place, while the changed signal goes through scheduleRedraw() to redrawShapes(),
 * which rebuilds the variable areas. Pickers, uploads, saving and deleting are coroutines that
 * hold a guarded pointer to the view and test it after waiting, because the sheet can be destroyed
 * meanwhile.
 */
#include "features/bundles/presentation/bundle_form_view.h"
#include "core/analytics/interaction_tracker.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/percent_input_formatter.h"

#include <QFile>
#include <QTimer>

#include <tuple>

namespace qiro::app {

using namespace bundle_parts;

// The title follows the name while it is being typed, since refresh() asks for it again on each
// edit. Clearing the name brings back the generic title for editing or creating.
QString BundleFormView::headerTitle() const {
    if (!state_->name.isEmpty()) return state_->name;
    return state_->isEditing() ? QStringLiteral("ویرایش پکیج") : QStringLiteral("افزودن پکیج جدید");
}

// Replaces the chip only when the status differs from the one last drawn. refresh() comes through
// here on every key press, so without the comparison the chip would be destroyed and created again
// for each letter.
void BundleFormView::showStatusChip() {
    if (!statusHolder_ || state_->availabilityStatus == shownStatus_) return;
    shownStatus_ = state_->availabilityStatus;
    QLayout *l = statusHolder_->layout();
    // takeAt() passes the layout item to the caller but leaves its widget alive, so both have to
    // be disposed of: the item at once, the widget through deleteLater().
    while (QLayoutItem *item = l->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    AppStatusChip *chip = nullptr;
    // Any status other than these two, "unavailable" included, ends up with the inactive chip.
    if (shownStatus_ == QLatin1String("active"))
        chip = AppStatusChip::active();
    else if (shownStatus_ == QLatin1String("out_of_stock"))
        chip = AppStatusChip::warning(QStringLiteral("ناموجود"));
    else
        chip = AppStatusChip::inactive(QStringLiteral("غیرفعال"));
    chip->setObjectName(QStringLiteral("bundle_form_status_chip"));
    l->addWidget(chip);
}

// Builds the number fields for the bundle discount as well as for single items. The starting text
// is set before the signal is connected, so filling the field does not call onText, and through it
// refresh(), while the caller is still assembling the row around it.
AppTextField *BundleFormView::amountField(const QString &name, const QString &label, const QString &hint,
                                          const QString &text, bool enabled, bool percent,
                                          std::function<void(const QString &)> onText) {
    auto *field = new AppTextField;
    field->setObjectName(name);
    field->setLabel(label);
    field->setHint(hint);
    field->setKeyboardType(AppKeyboardType::number);
    field->setTextDirection(Qt::LeftToRight);
    field->setInputFont(AppTypography::figures(15));
    if (percent) {
        // A percentage is no amount: no grouping, and nothing above 100 gets in.
        field->setUseGrouping(false);
        field->setInputFormatters({std::make_shared<PercentInputFormatter>(100.0)});
    }
    field->controller()->setText(text);
    field->setEnabled(enabled);
    // onText runs caller code first, so the field is tested before its error text is touched. The
    // limit is strict: 100 is accepted and 100.5 is an error, and text that yields no number
    // clears the error again.
    QPointer<AppTextField> guard(field);
    QObject::connect(field->controller(), &AppTextController::textChanged, field, [=](const QString &t) {
        onText(t);
        if (!guard) return;
        const std::optional<double> v = readTypedNumber(t);
        guard->setErrorText(percent && v && *v > 100
                                ? std::optional<QString>(QStringLiteral(
                                      "درصد تخفیف نمی‌تواند بیشتر از ۱۰۰ باشد"))
                                : std::nullopt);
    });
    return field;
}

// Steps whose content changes shape get only an empty box here, and the call to redrawShapes() at
// the end fills them. That call therefore has to come after sheet_, steps_ and all the boxes are
// set. A stored bundle also gets a statistics screen and, when editing is permitted, a delete
// section.
QiroBottomSheet *BundleFormView::build() {
    const bool editing = state_->isEditing();
    // ---- screen 0: the five steps
    auto *essential = new QWidget;
    auto *col = new QVBoxLayout(essential);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // stepColumn() returns the layout to fill and puts the step's body into the slot passed to it.
    // The loop further down hands these bodies to the sequential form by the same index, so slot
    // and title have to stay aligned.
    QWidget *content[5] = {};
    QVBoxLayout *s1 = stepColumn(content[0]);
    // The gallery needs both callbacks, one to create the widget and one to fill it. With either
    // missing the step simply starts with the name field, and drawGallery() returns early on a
    // null gallery_.
    if (deps_.newGallery && deps_.showGallery) {
        gallery_ = deps_.newGallery();
        gallery_->setObjectName(QStringLiteral("bundle_form_gallery"));
        s1->addWidget(gallery_);
    }
    name_ = new AppTextField;
    name_->setObjectName(QStringLiteral("bundle_form_name"));
    name_->setLabel(QStringLiteral("نام پکیج *"));
    name_->setHint(QStringLiteral(
        "مثال: پکیج افطاری دونفره، پکیج اقتصادی برگر و سیب‌زمینی"));
    // The name, badge and description are filled here, before bindText() connects them further
    // down, so loading stored values is not handled as typing.
    name_->controller()->setText(state_->name);
    s1->addWidget(name_);
    badge_ = new AppTextField;
    badge_->setObjectName(QStringLiteral("bundle_form_badge"));
    badge_->setLabel(QStringLiteral("برچسب ویژه (اختیاری)"));
    badge_->setHint(QStringLiteral("مثال: پیشنهاد سرآشپز، تخفیف ۳۰٪"));
    badge_->controller()->setText(state_->badgeText);
    status_ = new AppSelectInputField;
    status_->setObjectName(QStringLiteral("bundle_form_status"));
    status_->setLabel(QStringLiteral("وضعیت عرضه"));
    status_->setPlaceholder(QStringLiteral("انتخاب وضعیت عرضه پکیج"));
    status_->setSearchHint(QStringLiteral("جستجو..."));
    // Each status in its own colour: green, amber, red.
    using Tone = QColor (*)(const ThemeData &);
    // Yields a factory rather than a widget, so a new icon can be made wherever a mark is needed.
    // The tone is a function of the theme, which leaves the colour to be worked out from the theme
    // in use instead of being fixed here.
    const auto statusMark = [](AppIcon icon, Tone tone) -> std::function<QWidget *()> {
        return [icon, tone] { return new AppIconView(icon, 20, tone); };
    };
    status_->setItems(
        {{QStringLiteral("active"), QStringLiteral("موجود"), QStringLiteral("پکیج فعال و قابل سفارش است"),
          AppIcon::checkCircleOutline,
          statusMark(AppIcon::checkCircleOutline, [](const ThemeData &t) { return t.colors.primary; })},
         {QStringLiteral("out_of_stock"), QStringLiteral("ناموجود"), QStringLiteral("پکیج موقتاً تمام شده است"),
          AppIcon::minusCircle, statusMark(AppIcon::minusCircle, [](const ThemeData &t) { return t.status.warning; })},
         {QStringLiteral("unavailable"), QStringLiteral("غیرفعال"),
          QStringLiteral("پکیج در منو نمایش داده نمی‌شود"), AppIcon::close,
          statusMark(AppIcon::close, [](const ThemeData &t) { return t.status.danger; })}});
    // The first string of each entry above is the key stored in the state. showStatusChip()
    // compares against the same keys, so a renamed key has to change in both places.
    status_->setValue(state_->availabilityStatus);
    // Input is checked again when the choice arrives, because saving may have started or
    // permission changed since the field was last enabled. refresh() is enough here: it replaces
    // the status chip itself and nothing else needs rebuilding.
    status_->setOnChanged([this](const std::optional<QString> &v) {
        if (!v || !inputsOn(1)) return;
        state_->availabilityStatus = *v;
        refresh();
    });
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(AppSpacing::md);
    badgeRow->addWidget(badge_, 3);
    badgeRow->addWidget(status_, 2);
    s1->addLayout(badgeRow);
    description_ = new AppTextField;
    description_->setObjectName(QStringLiteral("bundle_form_description"));
    description_->setLabel(QStringLiteral("توضیحات پکیج"));
    description_->setHint(QStringLiteral("توضیحاتی درباره محتویات، مزایا و مناسبت این پکیج..."));
    description_->setMaxLines(3);
    description_->setMinLines(3);
    description_->controller()->setText(state_->description);
    s1->addWidget(description_);
    // Created empty; refresh() writes the count, first at the end of build() and then after each
    // edit.
    counter_ = formLabel(QString(), 12, 400, roles::onSurfaceVariant);
    counter_->setObjectName(QStringLiteral("bundle_form_description_counter"));
    // Qt mirrors AlignLeft in a right-to-left layout. AlignAbsolute keeps the counter on the
    // physical left side although the sheet runs right to left.
    counter_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    s1->addWidget(counter_);

    menusBox_ = stepColumn(content[1]);
    menusBox_->setSpacing(AppSpacing::md);
    pricingBox_ = stepColumn(content[2]);
    pricingBox_->setSpacing(AppSpacing::m);
    // Belongs to no step body: the loop below attaches it as the action of the fourth step.
    // refresh() hides it while saving or when editing is not permitted.
    addFood_ = new AppButton(QStringLiteral("افزودن غذا"), AppButtonType::secondary, AppIcon::add);
    addFood_->setObjectName(QStringLiteral("bundle_form_add_food"));
    addFood_->setOnPressed([this] { common::spawn(addFoods(), QStringLiteral("bundle foods")); });
    itemsBox_ = stepColumn(content[3]);
    itemsBox_->setSpacing(AppSpacing::m);
    QVBoxLayout *s5 = stepColumn(content[4]);
    s5->setSpacing(AppSpacing::md);
    // The price card has a host of its own, so drawPreview() can clear previewBox_ without
    // removing the buttons that follow it in the same step.
    auto *previewHost = new QWidget;
    previewBox_ = new QVBoxLayout(previewHost);
    previewBox_->setContentsMargins(0, 0, 0, 0);
    s5->addWidget(previewHost);
    auto *advancedButton = new AppButton(QStringLiteral("تنظیمات پیشرفته و برچسب‌ها"),
                                         AppButtonType::outline, AppIcon::settings);
    advancedButton->setObjectName(QStringLiteral("bundle_form_advanced"));
    advancedButton->setFullWidth(true);
    s5->addWidget(advancedButton);
    // Stays null for a new bundle, which has no statistics screen. Its handler is connected near
    // the end of build(), and only if the button exists.
    AppButton *statsButton = nullptr, *deleteButton = nullptr;
    if (editing) {
        statsButton =
            new AppButton(QStringLiteral("مشاهده آمار و کارایی عملکرد"), AppButtonType::outline, AppIcon::insights);
        statsButton->setObjectName(QStringLiteral("bundle_form_stats"));
        statsButton->setIconColorOverride([](const ThemeData &t) { return t.colors.primary; });
        statsButton->setFullWidth(true);
        s5->addWidget(statsButton);
        // The permission is read once, when the sheet is built. Without it danger_ is never
        // created here, which is why refresh() tests the pointer before using it.
        if (canEdit()) {
            danger_ = new AppDangerZoneSection(
                QStringLiteral("حذف پکیج"),
                QStringLiteral(
                    "با حذف این پکیج، تمامی اطلاعات و وابستگی‌های آن از منو حذف خواهد شد."),
                QStringLiteral("حذف پکیج"),
                [this] { common::spawn(confirmDelete(), QStringLiteral("bundle delete")); });
            danger_->setObjectName(QStringLiteral("bundle_form_danger"));
            deleteButton = danger_->button();
            deleteButton->setObjectName(QStringLiteral("bundle_form_delete"));
            s5->addWidget(danger_);
        }
    }
    // Numbered steps, each open once the ones before it are complete (all at once for a stored bundle).
    const QString titles[5][2] = {
        {QStringLiteral("اطلاعات پایه و شناسنامه پکیج"), QStringLiteral("تصویر، نام پکیج و مشخصات اولیه")},
        {QStringLiteral("منوها"),
         QStringLiteral(
             "انتخاب منوهایی که این پکیج در آن‌ها نمایش داده می‌شود")},
        {QStringLiteral("نحوه قیمت‌گذاری و تخفیف"),
         QStringLiteral("استراتژی قیمت کل یا اقلام مجزا")},
        {QStringLiteral("اقلام داخل پکیج"),
         QStringLiteral("انتخاب غذاها و قیمت‌گذاری هر قلم")},
        {QStringLiteral("پیش‌نمایش قیمت و تنظیمات نهایی"),
         QStringLiteral("بررسی مبالغ نهایی و دسترسی به تنظیمات تکمیلی")}};
    const QList<bool> done = stepsCompleted();
    QList<AppSequentialStep> steps;
    // The index drives everything about a step: i = 3 gives step number 4, the object name
    // bundle_form_step_4, the fourth completion flag and the add-food button as its action.
    for (int i = 0; i < 5; ++i) {
        AppSequentialStep step;
        step.title = titles[i][0];
        step.subtitle = titles[i][1];
        step.stepNumber = i + 1;
        step.isCompleted = done[i];
        step.action = i == 3 ? addFood_ : nullptr;
        QWidget *body = content[i];
        body->setObjectName(QStringLiteral("bundle_form_step_") + QString::number(i + 1));
        // Hands back the body built above instead of making a new one and ignores both flags.
        // Members such as name_ and menusBox_ point into these bodies, so creating fresh ones here
        // would leave the members referring to the wrong widgets.
        step.builder = [body](bool, bool) { return body; };
        steps << step;
    }
    steps_ = new AppSequentialForm(steps, 24, editing);
    steps_->setObjectName(QStringLiteral("bundle_form_steps"));
    col->addWidget(steps_);
    col->addStretch(1);

    // ---- screen 1: advanced settings
    auto *advanced = new QWidget;
    advancedBox_ = new QVBoxLayout(advanced);
    advancedBox_->setContentsMargins(0, 0, 0, 0);
    advancedBox_->setSpacing(AppSpacing::xxl);

    // Called once for the main screen and once for the advanced one. Both save buttons are
    // collected in saveButtons_, so refresh() can enable them and show progress on them together,
    // whichever screen is visible.
    const auto makeFooter = [this](const QString &name) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(AppSpacing::xs);
        const QString label = !canEdit()            ? QStringLiteral("ذخیره پکیج")
                              : state_->isEditing() ? QStringLiteral("ذخیره تغییرات پکیج")
                                                    : QStringLiteral("ایجاد و ثبت پکیج");
        auto *save = new AppButton(label);
        save->setObjectName(name);
        save->setFullWidth(true);
        save->setOnPressed([this] { common::spawn(this->save(), QStringLiteral("bundle save")); });
        l->addWidget(save);
        if (!canEdit()) {
            auto *note = formLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), 12, 400, roles::error);
            note->setAlignment(Qt::AlignCenter);
            l->addWidget(note);
        }
        saveButtons_ << save;
        return box;
    };

    QiroBottomSheet::Params p;
    QiroBottomSheetScreen s0;
    // Remembering the title now spares the first refresh() from renaming the screen to what it is
    // already called. The subtitle is kept as well, because renameScreen() takes both texts and
    // only the title changes later.
    shownTitle_ = headerTitle();
    subtitle_ = editing ? QStringLiteral("ویرایش اطلاعات و اقلام") : QStringLiteral("ایجاد پکیج منو");
    s0.title = shownTitle_;
    s0.subtitle = subtitle_;
    s0.body = essential;
    s0.footer = makeFooter(QStringLiteral("bundle_form_save"));
    // The holder needs its layout before showStatusChip() runs, since that method takes the layout
    // from the holder without a check. The marker assigned to shownStatus_ is no status key, so
    // the first comparison finds a difference and a chip is drawn.
    statusHolder_ = new QWidget;
    auto *holderLayout = new QHBoxLayout(statusHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    shownStatus_ = QStringLiteral("\n"); // none shown yet
    showStatusChip();
    s0.trailing = statusHolder_;
    QiroBottomSheetScreen sAdvanced;
    sAdvanced.title = QStringLiteral("تنظیمات پیشرفته");
    sAdvanced.subtitle = QStringLiteral("موجودی و شخصی‌سازی");
    sAdvanced.body = advanced;
    sAdvanced.footer = makeFooter(QStringLiteral("bundle_form_save_advanced"));
    // The order here fixes the screen indexes: 0 for the steps, 1 for advanced settings, 2 for
    // statistics. The buttons, save() and openStatistics() use these numbers directly, so a screen
    // inserted earlier in the list would shift them.
    p.screens = {s0, sAdvanced};
    if (editing) {
        QiroBottomSheetScreen stats;
        stats.title = QStringLiteral("آمار و کارایی پکیج");
        stats.subtitle = state_->name;
        auto *statsBody = new QWidget;
        statsBody->setObjectName(QStringLiteral("bundle_form_stats_screen"));
        auto *statsCol = new QVBoxLayout(statsBody);
        statsCol->setContentsMargins(0, 0, 0, 0);
        // With metrics available the body is left empty, and openStatistics() adds the view on
        // demand. Without them this placeholder is all the screen will hold.
        if (!deps_.metrics)
            statsCol->addWidget(new EmptyStateView(
                QStringLiteral("آماری ثبت نشده است"),
                QStringLiteral(
                    "آمار فروش این پکیج پس از اولین سفارش نمایش داده می‌شود."),
                AppIcon::analytics));
        statsBody_ = statsBody;
        stats.body = statsBody;
        stats.showFooter = false;
        p.screens.push_back(stats);
    }
    p.discardTitle = QStringLiteral("خروج بدون ذخیره");
    p.discardMessage =
        QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟");
    // The close handler captures guarded pointers to the state and a widget instead of the view.
    // An unchanged form, or a state that is already gone, closes without a question.
    QPointer<BundleFormState> st(state_);
    QPointer<QWidget> host(essential);
    p.onCloseRequested = [st, host]() -> QCoro::Task<bool> {
        // Captures of a lambda coroutine live in the lambda object, not in the coroutine's frame.
        // They are read only before the wait, and afterwards just the local answer is used, so the
        // handler itself may disappear while the question is open.
        if (!st || !st->isFormDirty()) co_return true;
        QWidget *context = host;
        const bool leave = co_await AppConfirmDialog::show(
            context, QStringLiteral("لغو تغییرات"),
            QStringLiteral(
                "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
        co_return leave;
    };
    auto *sheet = new QiroBottomSheet(std::move(p));

    sheet->setLayoutDirection(Qt::RightToLeft);
    sheet->setObjectName(QStringLiteral("bundle_form_sheet"));
    sheet_ = sheet;
    // From here on the sheet owns the state and this view, and destroying it destroys both. That
    // is the reason the coroutines below test their guarded pointer after each wait.
    state_->setParent(sheet);
    setParent(sheet);
    // These handlers need the finished sheet, so they are set here and not where the buttons are
    // created.
    advancedButton->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });
    if (statsButton) statsButton->setOnPressed([this] { openStatistics(); });

    // Ties a text field to one string member of the state. The handler calls refresh() and does
    // not announce a change of the state, because that would rebuild menus, prices and items for
    // every letter. The field is the context of the connection, so the connection ends with it.
    const auto bindText = [this](AppTextField *field, QString BundleFormState::*member) {
        QObject::connect(field->controller(), &AppTextController::textChanged, field, [this, member](const QString &t) {
            state_->*member = t;
            refresh();
        });
    };
    bindText(name_, &BundleFormState::name);
    bindText(badge_, &BundleFormState::badgeText);
    bindText(description_, &BundleFormState::description);
    // The signal only schedules the work, so several changes made in a row by one handler lead to
    // one rebuild.
    QObject::connect(state_, &BundleFormState::changed, this, [this] { scheduleRedraw(); });
    // The menus and tags may still be on their way when the form opens.
    QObject::connect(&deps_.catalog.menus(), &StateBase::changed, this, [this] { scheduleRedraw(); });
    QObject::connect(&deps_.catalog.dietaryTags(), &StateBase::changed, this, [this] { scheduleRedraw(); });
    // Drawn directly rather than scheduled, so the sheet is already filled when the caller
    // receives it.
    redrawShapes();
    return sheet;
}

// The figures load the first time the statistics screen opens.
void BundleFormView::openStatistics() {
    // The view is created at most once: later visits find stats_ set and merely switch screens. It
    // also needs the metrics source and a bundle id, and where one is missing the screen opens
    // with whatever build() put there.
    if (!sheet_) return;
    if (!stats_ && deps_.metrics && statsBody_ && state_->bundleId()) {
        stats_ = new EntityMetricView(EntityMetricView::Kind::tab, *deps_.metrics, QStringLiteral("bundles"),
                                      *state_->bundleId());
        stats_->setObjectName(QStringLiteral("bundle_form_stats_view"));
        statsBody_->layout()->addWidget(stats_);
    }
    if (sheet_->shownScreen() != 2) sheet_->setCurrentScreenIndex(2);
}

// Finds a picture by its local key and not by position. Key 0 never matches, so pictures without a
// key of their own cannot be mistaken for an upload. The pointer leads into the state's gallery
// and must not be kept once pictures are added or removed.
BundleGalleryItem *BundleFormView::galleryItem(quint64 key) {
    for (BundleGalleryItem &g : state_->gallery)
        if (key != 0 && g.localKey == key) return &g;
    return nullptr;
}

// Hands the gallery widget a fresh description of the pictures together with the callbacks
// permitted right now. Callbacks for choosing the main picture, removing and adding stay unset
// while the first step takes no input.
void BundleFormView::drawGallery() {
    if (!gallery_) return;
    BundleGalleryParams p;
    p.items = state_->gallery;
    p.currentIndex = state_->currentImageIndex;
    p.mainIndex = state_->mainImageIndex;
    QPointer<BundleFormView> self(this);
    // Looking at another picture is always allowed; the rest only while the step takes input.
    p.onCurrentIndexChanged = [self](int i) {
        if (!self) return;
        self->state_->currentImageIndex = i;
        // Browsing affects nothing else on the form, so the gallery alone is drawn again instead
        // of scheduling a rebuild of every area.
        self->drawGallery();
    };
    if (inputsOn(1)) {
        p.onSetMain = [self](int i) {
            if (!self) return;
            self->state_->mainImageIndex = i;
            self->state_->touch();
        };
        p.onRemove = [self](int i) {
            if (self) self->state_->removeImage(i);
        };
        p.onAdd = [self] {
            if (self) common::spawn(self->pickImage(), QStringLiteral("bundle picture"));
        };
    }
    deps_.showGallery(gallery_, std::move(p));
}

// Opens the picker and reads the chosen file. A dismissed picker or an empty path ends quietly;
// only a file that cannot be opened produces a message.
QCoro::Task<void> BundleFormView::pickImage() {
    QPointer<BundleFormView> self(this);
    QWidget *context = sheet_;
    const std::optional<PickedImageFile> file = co_await AppImagePickerSheet::show(context, false);
    if (!self || !sheet_ || !file || file->path.isEmpty()) co_return;
    QFile source(file->path);
    if (!source.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا در بارگذاری تصویر"), sheet_, QStringLiteral("آپلود تصویر انجام نشد."));
        co_return;
    }
    // The bytes are passed by value, so they outlive this coroutine and its file object. The
    // upload runs as a task of its own.
    common::spawn(uploadAndAddImage(source.readAll()), QStringLiteral("bundle picture upload"));
}

// The picture shows at once with its progress; a failed upload takes it out again.
QCoro::Task<void> BundleFormView::uploadAndAddImage(QByteArray bytes) {
    // The key identifies the picture until the upload is over, which a position cannot do. With
    // pictures A, B and C, of which C is uploading, removing A moves C from index 2 to index 1
    // while its key stays the same.
    QPointer<BundleFormView> self(this);
    const quint64 key = ++lastImageKey_;
    BundleGalleryItem added;
    added.bytes = bytes;
    added.uploading = true;
    added.progress = 0.1;
    added.localKey = key;
    state_->gallery.push_back(added);
    // Brings the new picture into view: if there were two pictures, the gallery now holds three
    // and the current index becomes 2.
    state_->currentImageIndex = int(state_->gallery.size()) - 1;
    state_->touch();
    // A report may arrive after the view is gone or the picture has been removed, and is dropped
    // in both cases. Only the gallery is drawn again, so progress does not rebuild the other
    // steps.
    const std::function<void(double)> progress = [self, key](double fraction) {
        if (!self) return;
        if (BundleGalleryItem *item = self->galleryItem(key)) {
            item->progress = fraction;
            self->drawGallery();
        }
    };
    // A local copy lives in the coroutine's frame, as the bytes and the progress callback do. All
    // three remain valid during the wait even if the view, and deps_ with it, is destroyed.
    const auto upload = deps_.uploadImage;
    std::exception_ptr failure;
    QString uploadId;
    try {
        // A missing uploader is raised as an error inside the try block, so it takes the same way
        // out as a failed upload: the picture is removed and the message shown.
        if (!upload) throw AppError(AppErrorCode::badRequest, QStringLiteral("آپلود تصویر انجام نشد."));
        uploadId = co_await upload(bytes, progress);
    } catch (...) {
        // The error is kept for later instead of being handled here, so the test for a living view
        // comes first on both the good and the bad path.
        failure = std::current_exception();
    }
    if (!self || !sheet_) co_return;
    if (failure) {
        // removeImage() wants a position, so the key is turned back into the present index. The
        // loop stops right after the removal because the remaining positions have shifted. If the
        // user has already removed the picture, nothing matches and only the message appears.
        for (int i = 0; i < int(state_->gallery.size()); ++i)
            if (state_->gallery[std::size_t(i)].localKey == key) {
                state_->removeImage(i);
                break;
            }
        QiroToast::showError(QStringLiteral("خطا در بارگذاری تصویر"), sheet_, QStringLiteral("آپلود تصویر انجام نشد."));
        co_return;
    }
    // A picture removed during the upload is no longer found, and its upload id is then dropped.
    // Otherwise the id is stored before the change is announced, so whoever reacts sees a finished
    // picture.
    if (BundleGalleryItem *item = galleryItem(key)) {
        item->stagedUploadId = uploadId;
        item->uploading = false;
        item->progress = 1;
        state_->touch();
    }
}

// Merges all requests made before the event loop runs again: three changes in one handler cause
// one redraw. The zero timer also lets that handler return first, so a button is not replaced
// while its own press is still being handled.
void BundleFormView::scheduleRedraw() {
    if (redrawPending_) return;
    redrawPending_ = true;
    QPointer<BundleFormView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before drawing, not after. Drawing calls ensureLoaded() on the catalog lists,
        // and a change signalled during that time then schedules another redraw instead of being
        // lost.
        self->redrawPending_ = false;
        self->redrawShapes();
    });
}

// Rebuilds each area whose set of widgets depends on the state. refresh() comes last because it
// sets up widgets that have just been created, such as the menu chips. Amount fields are replaced
// here and would lose the cursor, so typing must take the refresh() route alone.
void BundleFormView::redrawShapes() {
    drawGallery();
    drawMenus();
    drawPricing();
    drawItems();
    drawAdvanced();
    refresh();
}

// One flag per step, in the order of the titles in build(), which reads exactly five entries. The
// last step is a review with nothing to fill in, so it always counts as complete.
QList<bool> BundleFormView::stepsCompleted() const {
    return {state_->isStep1Completed(), state_->isStep2Completed(), state_->isStep3Completed(),
            state_->isStep4Completed(), true};
}

// Carries the state over to widgets that already exist, without replacing the input fields, which
// makes it suitable for every key press. It does nothing until build() has set sheet_.
void BundleFormView::refresh() {
    if (!sheet_) return;
    if (const QString title = headerTitle(); title != shownTitle_) {
        shownTitle_ = title;
        sheet_->renameScreen(0, title, subtitle_);
    }
    showStatusChip();
    steps_->setCompleted(stepsCompleted());
    const bool on1 = inputsOn(1);
    for (AppTextField *f : {name_, badge_, description_})
        f->setEnabled(on1);
    status_->setValue(state_->availabilityStatus);
    status_->setEnabled(on1);
    const bool on2 = inputsOn(2);
    // The button exists only when there is a menu list to choose from. While the list is loading,
    // has failed or is empty, drawMenus() leaves the pointer null.
    if (menusPick_) menusPick_->setEnabled(on2);
    for (MenuChip *chip : menuChips_)
        chip->setRemovable(on2);
    // size() counts UTF-16 units, so most letters count as one but an emoji outside the basic
    // plane counts as two. A description of 12 letters shows 12, in Persian digits, in front of
    // the fixed 250.
    counter_->setText(common::toPersianDigits(QString::number(state_->description.size())) + QStringLiteral("/۲۵۰"));
    addFood_->setVisible(canEdit() && !state_->isSaving);
    if (danger_) danger_->setBusy(state_->isSaving);
    drawPreview();
    const bool dirty = state_->isFormDirty();
    sheet_->setHasUnsavedChanges(dirty);
    for (AppButton *save : saveButtons_) {
        // Saving needs permission, no save in progress and an actual change. After an edit is
        // undone by hand and the state no longer reports a difference, the buttons go grey again.
        save->setEnabled(canEdit() && !state_->isSaving && dirty);
        save->setLoading(state_->isSaving);
    }
}

void BundleFormView::drawMenus() {
    // Clearing the layout removes the button and the chips that these members point to. The
    // members are reset at once, otherwise refresh() would reach widgets that no longer belong to
    // the form.
    clearLayout(menusBox_);
    menusPick_ = nullptr;
    menuChips_.clear();
    catalog::MenusListNotifier &menus = deps_.catalog.menus();
    // This may start a load. The signal connected in build() leads back here once the list
    // changes, so nothing waits at this point.
    menus.ensureLoaded();
    const auto *list = menus.valueOrNull();
    // The spinner appears only when there is no list at all. A list that is being reloaded still
    // has a value and stays usable.
    if (!list && menus.isLoading()) {
        auto *spinner = new AppSpinner(24);
        spinner->setObjectName(QStringLiteral("bundle_form_menus_loading"));
        menusBox_->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (!list) {
        menusBox_->addWidget(formLabel(QStringLiteral("خطا در بارگذاری منوها"), 12, 400, roles::error));
    } else if (list->items.isEmpty()) {
        menusBox_->addWidget(formLabel(QStringLiteral("هیچ منویی یافت نشد"), 12, 400, roles::onSurfaceVariant));
    } else {
        auto *pick = new AppButton(QStringLiteral("انتخاب منو..."), AppButtonType::outline, AppIcon::addCircle);
        pick->setObjectName(QStringLiteral("bundle_form_menus"));
        pick->setEnabled(inputsOn(2));
        pick->setOnPressed([this] { common::spawn(chooseMenus(), QStringLiteral("bundle menus")); });
        menusBox_->addWidget(pick, 0, Qt::AlignLeft);
        menusPick_ = pick;
    }
    // Chosen menus are shown even when the list is missing. Their names are then empty, and the
    // redraw that follows the arrival of the list fills them in.
    if (state_->menuIds.isEmpty()) return;
    auto *row = new FlowLayout(nullptr, AppSpacing::sm);
    for (const QString &id : state_->menuIds) {
        QString name;
        if (list)
            for (const auto &m : list->items)
                if (m.id == id) name = m.name;
        // The handler keeps its own copy of the id. The loop variable refers into menuIds, the
        // very list the handler removes from, so a reference would not survive.
        auto *chip = new MenuChip(name, [this, id] {
            if (!inputsOn(2)) return;
            state_->menuIds.removeAll(id);
            state_->touch();
        });
        chip->setObjectName(QStringLiteral("bundle_form_menu_") + id);
        chip->setRemovable(inputsOn(2));
        row->addWidget(chip);
        menuChips_ << chip;
    }
    menusBox_->addLayout(row);
}

// The dialog's answer replaces the selection instead of adding to it. Cancelling leaves the menus
// as they are, whereas confirming an empty selection removes them all.
QCoro::Task<void> BundleFormView::chooseMenus() {
    QPointer<BundleFormView> self(this);
    QList<SearchSelectItem> items;
    if (const auto *list = deps_.catalog.menus().valueOrNull())
        for (const auto &m : list->items)
            items.push_back({m.id, m.name});
    QWidget *context = sheet_;
    const QStringList current = state_->menuIds;
    const std::optional<QStringList> chosen = co_await SearchSelectDialog::showMulti(
        context, current, items, QStringLiteral("جستجوی منو..."), QStringLiteral("انتخاب منو"));
    if (!self || !chosen) co_return;
    state_->menuIds = *chosen;
    state_->touch();
}

// Draws the choice between one discount for the whole bundle and prices for single items, and
// below it whatever that choice calls for: a strategy with its field, or a note pointing to the
// items.
void BundleFormView::drawPricing() {
    clearLayout(pricingBox_);
    const bool on = inputsOn(3);
    const QList<std::tuple<QString, QString, QString>> targets{
        {QStringLiteral("bundle_level"), QStringLiteral("تخفیف روی کل پکیج"),
         QStringLiteral("تخفیف درصدی، مبلغی یا قیمت مقطوع کل")},
        {QStringLiteral("item_level"), QStringLiteral("تخفیف روی اقلام مجزا"),
         QStringLiteral("تخفیف یا قیمت اختصاصی برای هر قلم")}};
    // Two rows, each with its radio: a tap on the row or the radio picks that target.
    for (const auto &[value, title, subtitle] : targets) {
        const QString v = value;
        // Shared by the row and its radio button, so both do the same. It stores a copy of the
        // value, since the list of targets is local and gone by the time of a tap, and it checks
        // the input right again because the row may have been drawn earlier.
        const auto pick = [this, v] {
            if (!inputsOn(3)) return;
            state_->discountTarget = v;
            state_->touch();
        };
        auto *row = new PreviewBox(PreviewBox::Look::plain, QMargins(10, 6, 10, 6));
        row->setObjectName(QStringLiteral("bundle_form_target_") + value);
        row->setEnabled(on);
        if (on) row->setOnTap(pick);
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::sm);
        auto *radio = new AppRadio(value, state_->discountTarget);
        radio->setObjectName(QStringLiteral("bundle_form_target_radio_") + value);
        radio->setEnabled(on);
        radio->setOnChanged([pick](const QString &) { pick(); });
        line->addWidget(radio, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(formLabel(title, 13, 700));
        auto *sub = formLabel(subtitle, 11, 400, roles::onSurfaceVariant);
        sub->setWordWrap(false);
        sub->setElide(true);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        row->column()->addLayout(line);
        pricingBox_->addWidget(row);
    }
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:rgba(128,128,128,0.25);"));
    pricingBox_->addWidget(rule);
    if (state_->discountTarget != QLatin1String("bundle_level")) {
        auto *note = new QHBoxLayout;
        note->setSpacing(AppSpacing::s);
        note->addWidget(new AppIconView(AppIcon::infoOutline, 18, roles::primary), 0, Qt::AlignTop);
        note->addWidget(
            formLabel(QStringLiteral("در این حالت، تخفیف یا قیمت هر غذا را در بخش اقلام زیر به صورت مجزا تعیین کنید."),
                      12, 400, roles::onSurfaceVariant),
            1);
        pricingBox_->addLayout(note);
        return;
    }
    auto *row = new QHBoxLayout;
    auto *mode = new ModeChip(bundleStrategyChipLabel(state_->pricingStrategy), on,
                              [this] { common::spawn(chooseStrategy(), QStringLiteral("bundle strategy")); });
    mode->setObjectName(QStringLiteral("bundle_form_strategy"));
    AppTextField *field = nullptr;
    // Each strategy has a text of its own in the state, so switching from percentage to amount and
    // back brings the typed percentage back. A strategy not listed below leaves field null, and
    // the chip then stands alone in the row.
    const QString strategy = state_->pricingStrategy;
    if (strategy == QLatin1String("relative_percentage"))
        field = amountField(QStringLiteral("bundle_form_discount_percentage"), QStringLiteral("درصد تخفیف کل پکیج"),
                            QStringLiteral("۲۰"), state_->percentText, on, true, [this](const QString &t) {
                                // Stores the text as typed. Only refresh() may follow, because a
                                // rebuild of the pricing box would replace this field under the
                                // cursor.
                                state_->percentText = t;
                                refresh();
                            });
    else if (strategy == QLatin1String("relative_amount"))
        field = amountField(QStringLiteral("bundle_form_discount_amount"), QStringLiteral("مبلغ تخفیف کل پکیج (تومان)"),
                            QStringLiteral("۵۰٬۰۰۰"), state_->amountText, on, false, [this](const QString &t) {
                                state_->amountText = t;
                                refresh();
                            });
    else if (strategy == QLatin1String("fixed_price"))
        field = amountField(QStringLiteral("bundle_form_price"), QStringLiteral("قیمت نهایی مقطوع پکیج (تومان)"),
                            QStringLiteral("۱۹۰٬۰۰۰"), state_->priceText, on, false, [this](const QString &t) {
                                state_->priceText = t;
                                refresh();
                            });
    // The chip sits inside the field at its right-hand edge.
    if (field) {
        field->setPrefixWidget(mode);
        row->addWidget(field, 1);
    } else {
        row->addWidget(mode);
        row->addStretch(1);
    }
    pricingBox_->addLayout(row);
}

QCoro::Task<void> BundleFormView::chooseStrategy() {
    QPointer<BundleFormView> self(this);
    // The keys are the ones drawPricing() compares with, and save() uses the percentage key too.
    // Changing one here alone would leave the chip without its field.
    const QList<SearchSelectItem> items{{QStringLiteral("relative_percentage"), QStringLiteral("درصد تخفیف (%)"),
                                         QStringLiteral("کسر درصد مشخص از جمع قیمت غذاها")},
                                        {QStringLiteral("relative_amount"), QStringLiteral("مبلغ تخفیف (تومان)"),
                                         QStringLiteral("کسر مبلغ ثابت از جمع کل پکیج")},
                                        {QStringLiteral("fixed_price"), QStringLiteral("قیمت مقطوع کل (تومان)"),
                                         QStringLiteral("تعیین قیمت کل ثابت و مشخص برای پکیج")}};
    QWidget *context = sheet_;
    const std::optional<QString> current = state_->pricingStrategy;
    const std::optional<QString> chosen =
        co_await SearchSelectDialog::show(context, current, items, QStringLiteral("جستجوی نوع تخفیف..."),
                                          QStringLiteral("انتخاب نوع قیمت‌گذاری پکیج"));
    // Besides a cancelled dialog, an empty answer is ignored as well, so the bundle keeps its
    // strategy.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    state_->pricingStrategy = *chosen;
    state_->touch();
}

// Draws one tile per food line, or a placeholder that offers to add the first one. Items that are
// priced separately get a second row with a pricing mode and its input.
void BundleFormView::drawItems() {
    clearLayout(itemsBox_);
    const bool on = canEdit() && state_->isStepUnlocked(4) && !state_->isSaving;
    if (state_->items.empty()) {
        auto *frame = new PreviewBox(PreviewBox::Look::row, QMargins(16, 16, 16, 16));
        frame->setObjectName(QStringLiteral("bundle_form_no_items"));
        frame->column()->addWidget(new AppIconView(AppIcon::fastfood, 32, roles::onSurfaceVariant), 0,
                                   Qt::AlignHCenter);
        auto *text =
            formLabel(QStringLiteral("هنوز غذایی به این پکیج اضافه نشده است."), 13, 400, roles::onSurfaceVariant);
        text->setAlignment(Qt::AlignCenter);
        frame->column()->addWidget(text);
        if (on) {
            auto *first = new AppButton(QStringLiteral("انتخاب و افزودن اولین غذا"), AppButtonType::text);
            first->setObjectName(QStringLiteral("bundle_form_add_first_food"));
            first->setOnPressed([this] { common::spawn(addFoods(), QStringLiteral("bundle foods")); });
            frame->column()->addWidget(first, 0, Qt::AlignHCenter);
        }
        itemsBox_->addWidget(frame);
        return;
    }
    const bool itemLevel = state_->discountTarget == QLatin1String("item_level");
    for (int i = 0; i < int(state_->items.size()); ++i) {
        // The reference holds only while this pass is drawing. The handlers below capture the
        // index instead and compare it with the list size on each press, because the list can
        // shrink before the tiles are drawn again.
        const BundleItemDraft &item = state_->items[i];
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("bundle_form_item_") + item.food.id);
        auto *tileCol = new QVBoxLayout(tile);
        tileCol->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        row->addWidget(foodPicture(item.food, 52, AppIcon::fastfood), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = formLabel(item.food.name, 14, 700);
        name->setWordWrap(false);
        name->setElide(true);
        texts->addWidget(name);
        texts->addWidget(formLabel(QStringLiteral("قیمت پایه: ") +
                                       MoneyFormatter::formatPriceWithCurrency(QVariant(item.unitPrice())),
                                   12, 400, roles::onSurfaceVariant));
        row->addLayout(texts, 1);
        auto *minus = new AppIconButton(AppIcon::remove, 18, 32, roles::onSurface);
        minus->setObjectName(QStringLiteral("bundle_form_item_minus_") + item.food.id);
        // The button works from a quantity of 2 upwards, so it never takes a line below 1.
        // Dropping the food altogether is left to the remove button.
        minus->setEnabled(on && item.quantity >= 2);
        auto *quantity = new ThemedLabel(common::toPersianDigits(QString::number(item.quantity)),
                                         AppTypography::figures(14, 800), roles::onSurface);
        quantity->setObjectName(QStringLiteral("bundle_form_item_quantity_") + item.food.id);
        auto *plus = new AppIconButton(AppIcon::add, 18, 32, roles::onSurface);
        plus->setObjectName(QStringLiteral("bundle_form_item_plus_") + item.food.id);
        plus->setEnabled(on);
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 18, 32, roles::error);
        remove->setObjectName(QStringLiteral("bundle_form_item_remove_") + item.food.id);
        remove->setEnabled(on);
        // The check is repeated because the redraw is deferred: with a quantity of 2, a quick
        // second press may still find the button enabled. The first press makes it 1, the second
        // changes nothing.
        minus->setOnPressed([this, i] {
            if (i < int(state_->items.size()) && state_->items[i].quantity >= 2) --state_->items[i].quantity;
            state_->touch();
        });
        plus->setOnPressed([this, i] {
            if (i < int(state_->items.size())) ++state_->items[i].quantity;
            state_->touch();
        });
        remove->setOnPressed([this, i] {
            // Later lines move up by one position. The redraw that follows gives their tiles
            // handlers with the new indexes.
            if (i < int(state_->items.size())) state_->items.erase(state_->items.begin() + i);
            state_->touch();
        });
        row->addWidget(minus);
        row->addWidget(quantity);
        row->addWidget(plus);
        row->addWidget(remove);
        tileCol->addLayout(row);
        if (itemLevel) {
            auto *pricing = new QHBoxLayout;
            auto *mode = new ModeChip(itemModeChipLabel(item.pricingType), on, [this, i] {
                common::spawn(chooseItemMode(i), QStringLiteral("bundle item mode"));
            });
            mode->setObjectName(QStringLiteral("bundle_form_item_mode_") + item.food.id);
            const QString id = item.food.id;
            // The line keeps the number as typed: an emptied field leaves no stored value behind.
            const auto setter = [this, i](QString BundleItemDraft::*text,
                                          std::optional<double> BundleItemDraft::*value) {
                // The two member pointers let one handler serve percentage, amount and fixed
                // price. Typing 25 as a percentage stores the text "25" together with the value
                // 25, so the field can be drawn again exactly as typed while calculations use the
                // number.
                return [this, i, text, value](const QString &t) {
                    if (i >= int(state_->items.size())) return;
                    state_->items[i].*text = t;
                    state_->items[i].*value = readTypedNumber(t);
                    refresh();
                };
            };
            // The pricing type decides between an input and a plain line. Free items and those at
            // the menu price have nothing to enter, and a type that is not recognised is shown at
            // its menu price.
            QWidget *control = nullptr;
            if (item.pricingType == QLatin1String("relative_percentage"))
                control =
                    amountField(QStringLiteral("bundle_form_item_percentage_") + id, QStringLiteral("درصد تخفیف"),
                                QStringLiteral("۲۰"), item.discountPercentText, on, true,
                                setter(&BundleItemDraft::discountPercentText, &BundleItemDraft::discountPercentage));
            else if (item.pricingType == QLatin1String("relative_amount"))
                control = amountField(QStringLiteral("bundle_form_item_amount_") + id,
                                      QStringLiteral("مبلغ تخفیف قلم (تومان)"), QStringLiteral("۲۵٬۰۰۰"),
                                      item.discountAmountText, on, false,
                                      setter(&BundleItemDraft::discountAmountText, &BundleItemDraft::discountAmount));
            else if (item.pricingType == QLatin1String("fixed_price"))
                control = amountField(QStringLiteral("bundle_form_item_fixed_") + id,
                                      QStringLiteral("قیمت مقطوع قلم (تومان)"), QStringLiteral("۱۲۰٬۰۰۰"),
                                      item.fixedPriceText, on, false,
                                      setter(&BundleItemDraft::fixedPriceText, &BundleItemDraft::fixedPrice));
            else if (item.pricingType == QLatin1String("free"))
                control = passiveLine(AppIcon::tag, roles::primary,
                                      QStringLiteral("ارائه رایگان این قلم در پکیج (۰ تومان)"), 500);
            else
                control = passiveLine(AppIcon::storefront, roles::onSurfaceVariant,
                                      QStringLiteral("قیمت عادی منو (") +
                                          MoneyFormatter::formatPriceWithCurrency(QVariant(item.unitPrice())) +
                                          QStringLiteral(")"),
                                      400);
            // The mode chip at the right-hand edge: inside a field, else before the passive line.
            if (auto *field = qobject_cast<AppTextField *>(control)) {
                field->setPrefixWidget(mode);
            } else {
                pricing->addWidget(mode, 0, Qt::AlignVCenter);
            }
            pricing->addWidget(control, 1);
            tileCol->addLayout(pricing);
        }
        itemsBox_->addWidget(tile);
    }
}

// Works on a position in the list, which is tested before the dialog and again after it because
// items can be removed while it is open. The current mode and the title are copied beforehand, so
// no reference to the item is held across the wait.
QCoro::Task<void> BundleFormView::chooseItemMode(int index) {
    QPointer<BundleFormView> self(this);
    if (index >= int(state_->items.size())) co_return;
    const QList<SearchSelectItem> items{{QStringLiteral("standard"), QStringLiteral("قیمت استاندارد منو"),
                                         QStringLiteral("محاسبه بدون تخفیف مستقیم روی این غذا")},
                                        {QStringLiteral("relative_percentage"), QStringLiteral("تخفیف درصدی (%)"),
                                         QStringLiteral("اعمال درصد تخفیف روی این غذا")},
                                        {QStringLiteral("relative_amount"), QStringLiteral("مبلغ تخفیف ثابت (تومان)"),
                                         QStringLiteral("کسر مبلغ ثابت از قیمت غذا")},
                                        {QStringLiteral("fixed_price"), QStringLiteral("قیمت مقطوع قلم (تومان)"),
                                         QStringLiteral("تعیین مبلغ خالص این غذا در پکیج")},
                                        {QStringLiteral("free"), QStringLiteral("هدیه رایگان (۱۰۰٪ تخفیف)"),
                                         QStringLiteral("ارائه رایگان این آیتم در پکیج")}};
    QWidget *context = sheet_;
    const std::optional<QString> current = state_->items[index].pricingType;
    const QString title =
        QStringLiteral("انتخاب نحوه قیمت‌گذاری برای ") + state_->items[index].food.name;
    const std::optional<QString> chosen =
        co_await SearchSelectDialog::show(context, current, items, QStringLiteral("جستجوی نحوه محاسبه..."), title);
    if (!self || !chosen || chosen->isEmpty() || index >= int(state_->items.size())) co_return;
    state_->items[index].pricingType = *chosen;
    state_->touch();
}

void BundleFormView::drawPreview() {
    // The figures are worked out on every refresh, but the card is replaced only when they or the
    // number of lines change. Typing a description leaves the card alone; raising a discount
    // replaces it. The count() test makes sure a first card is drawn even if the figures equal the
    // initial ones.
    const BundleFigures figures = state_->previewFigures();
    const std::pair<BundleFigures, int> now{figures, int(state_->items.size())};
    // A new card on every letter typed laid the whole sheet out again per key press.
    if (shownPreview_ == now && previewBox_->count() > 0) return;
    shownPreview_ = now;
    clearLayout(previewBox_);
    // The second argument is the number of food lines, not the sum of their quantities: one food
    // taken three times counts as 1.
    previewBox_->addWidget(new BundlePricePreviewCard(figures, int(state_->items.size())));
}

void BundleFormView::drawAdvanced() {
    clearLayout(advancedBox_);
    // Progress through the steps plays no part here, so these settings can be changed while
    // earlier steps are still incomplete.
    const bool on = canEdit() && !state_->isSaving;
    // Adds a heading, a caption and a box, then returns the box's column for the caller to fill.
    // Sections appear in the order of the calls.
    const auto section = [this](const QString &title, const QString &caption) {
        advancedBox_->addWidget(formLabel(title, 14, 700));
        advancedBox_->addWidget(formLabel(caption, 11, 400, roles::onSurfaceVariant));
        auto *box = new FormSection;
        advancedBox_->addWidget(box);
        return box->column();
    };
    QVBoxLayout *switches = section(QStringLiteral("رفتار و نحوه عرضه پکیج"), QStringLiteral("تنظیمات موجودی و نمایش"));
    // Each row names the bool in the state that it switches, so one loop can draw and handle them
    // all. The first string ends up in the object names of the row and its switch.
    const QList<std::tuple<QString, QString, QString, AppIcon, bool BundleFormState::*>> rows{
        {QStringLiteral("auto_resolve_stock"), QStringLiteral("محاسبه هوشمند موجودی"),
         QStringLiteral("ناموجودی خودکار با اتمام هر قلم"), AppIcon::inventory, &BundleFormState::autoResolveStock},
        {QStringLiteral("featured"), QStringLiteral("پکیج ویژه (Featured)"), QStringLiteral("نمایش ویژه با نشان ستاره"),
         AppIcon::star, &BundleFormState::isFeatured},
        {QStringLiteral("customizable"), QStringLiteral("امکان شخصی‌سازی توسط مشتری"),
         QStringLiteral("امکان تغییر گزینه‌ها توسط مشتری"), AppIcon::settingsTune,
         &BundleFormState::isCustomizable}};
    bool first = true;
    for (const auto &[key, title, line, icon, member] : rows) {
        // Lines go between rows and not before the first, so three switches are separated by two
        // lines.
        if (!first) {
            auto *rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(QStringLiteral("color:rgba(128,128,128,0.25);"));
            switches->addWidget(rule);
        }
        first = false;
        auto *tile = new AppSwitchListTile(title, state_->*member);
        tile->setObjectName(QStringLiteral("bundle_form_switch_row_") + key);
        tile->setSubtitle(line);
        tile->setLeading(icon);
        tile->setContentPadding(QMargins(4, 4, 4, 4));
        tile->setEnabled(on);
        AppSwitch *toggle = tile->switchControl();
        toggle->setObjectName(QStringLiteral("bundle_form_switch_") + key);
        const auto m = member;
        // refresh() does not touch these tiles, so the handler sets the tile's value itself after
        // storing it. When input is off it returns before doing either.
        tile->setOnChanged([this, m, tile](bool v) {
            if (!canEdit() || state_->isSaving) return;
            state_->*m = v;
            tile->setValue(v);
            refresh();
        });
        switches->addWidget(tile);
    }
    QVBoxLayout *tags = section(QStringLiteral("برچسب‌های رژیمی و نشان‌ها"),
                                QStringLiteral("برچسب‌های ترکیبات غذایی"));
    catalog::DietaryTagsListNotifier &list = deps_.catalog.dietaryTags();
    list.ensureLoaded();
    const auto *all = list.valueOrNull();
    if (!all || all->items.isEmpty()) {
        tags->addWidget(
            formLabel(QStringLiteral("هیچ برچسب رژیمی در سیستم تعریف نشده است."), 12, 400, roles::onSurfaceVariant));
    } else {
        auto *row = new FlowLayout(nullptr, AppSpacing::sm);
        for (const catalog::DietaryTag &tag : all->items) {
            DietaryTagData data;
            data.name = tag.name;
            data.colorText = tag.color.value_or(QString());
            // Tags are matched by id, because a tag stored with the bundle and the one from the
            // catalog are separate objects whose other details may differ.
            const bool selected = std::any_of(state_->selectedDietaryTags.begin(), state_->selectedDietaryTags.end(),
                                              [&](const catalog::DietaryTag &t) { return t.id == tag.id; });
            auto *pill = new DietaryTagPill(data, selected, true, on);
            pill->setObjectName(QStringLiteral("bundle_form_tag_") + tag.id);
            QObject::connect(pill, &DietaryTagPill::tapped, pill, [this, tag] {
                if (!canEdit() || state_->isSaving) return;
                auto &chosen = state_->selectedDietaryTags;
                // The size tells whether the tag was selected. With A and B chosen, tapping B
                // leaves one entry, so it stays removed; tapping C removes nothing, the size is
                // still 2, and C is appended.
                const auto before = chosen.size();
                std::erase_if(chosen, [&](const catalog::DietaryTag &t) { return t.id == tag.id; });
                if (chosen.size() == before) chosen.push_back(tag);
                state_->touch();
            });
            row->addWidget(pill);
        }
        tags->addLayout(row);
    }
    advancedBox_->addStretch(1);
}

// Tells the selector which foods are already in the bundle, then passes the answer on to the
// state. Cancelling and confirming without a choice both leave the items unchanged.
QCoro::Task<void> BundleFormView::addFoods() {
    QPointer<BundleFormView> self(this);
    QStringList existing;
    for (const BundleItemDraft &i : state_->items)
        existing << i.food.id;
    QWidget *context = sheet_;
    // The copy belongs to this coroutine, so what the selector works with stays valid even if the
    // view is destroyed while it is open.
    BundlesPageDeps deps = deps_;
    const std::optional<std::vector<Food>> chosen = co_await BundleFoodSelectorSheet::show(context, deps, existing);
    if (!self || !chosen || chosen->empty()) co_return;
    state_->addFoods(*chosen);
}

// Validates first, then locks the form, sends the request and unlocks it again before looking at
// the outcome. Nothing is sent and isSaving stays untouched when validation fails, so the form
// remains open for correction.
QCoro::Task<void> BundleFormView::save() {
    QPointer<BundleFormView> self(this);
    QPointer<QiroBottomSheet> sheet(sheet_);
    const std::optional<double> percent = readTypedNumber(state_->percentText);
    bool invalid = state_->name.trimmed().isEmpty();
    // Sets or clears the message on every attempt, which also removes one left by an earlier save
    // that was refused because of the name.
    name_->setErrorText(invalid ? std::optional<QString>(QStringLiteral("نام پکیج اجباری است")) : std::nullopt);
    // The percentage counts only while it is in use: a 150 left over from before does not block a
    // bundle that now has a fixed price. Exactly 100 passes.
    if (state_->discountTarget == QLatin1String("bundle_level") &&
        state_->pricingStrategy == QLatin1String("relative_percentage") && percent && *percent > 100)
        invalid = true;
    if (state_->discountTarget == QLatin1String("item_level"))
        for (const BundleItemDraft &i : state_->items)
            if (i.pricingType == QLatin1String("relative_percentage") && readTypedNumber(i.discountPercentText) &&
                *readTypedNumber(i.discountPercentText) > 100)
                invalid = true;
    if (invalid) {
        // The save button is also on the advanced screen, while the fields to be corrected are on
        // the first one, so the sheet goes there before the message appears.
        sheet_->setCurrentScreenIndex(0);
        QiroToast::showError(QStringLiteral("خطا در اعتبارسنجی"), sheet_,
                             QStringLiteral("لطفاً فیلدهای اجباری را تکمیل فرمایید."));
        co_return;
    }
    if (state_->items.empty()) {
        sheet_->setCurrentScreenIndex(0);
        QiroToast::showError(QStringLiteral("اقلام پکیج خالی است"), sheet_,
                             QStringLiteral("حداقل یک غذا به پکیج اضافه کنید."));
        co_return;
    }
    // Set before the request, and refresh() at once disables both save buttons and shows progress,
    // so a second press cannot send the bundle again. The body is built before the wait and is not
    // affected by anything changed during it.
    state_->isSaving = true;
    refresh();
    const Json body = state_->body(deps_.context.state().selectedVenueId);
    BundleMutations &mutations = deps_.mutations;
    // Kept for the whole save: the same id decides between update and create, names the tracked
    // action and selects the message at the end.
    const std::optional<QString> id = state_->bundleId();
    std::exception_ptr failure;
    try {
        if (id)
            co_await mutations.updateBundle(*id, body);
        else
            co_await mutations.createBundle(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !sheet) co_return;
    // Reset for success and failure alike, as soon as the view is known to exist. Left set after a
    // failed request, it would keep the form locked and rule out another try.
    state_->isSaving = false;
    if (failure) {
        try {
            // Thrown again only to find out its type. An AppError may carry a message for the name
            // field; any other exception is swallowed here, and the toast below reports it in
            // either case.
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            // The cloud's word about the name shows under it.
            if (const auto nameError = e.errors()[QStringLiteral("name")]) name_->setErrorText(nameError);
        } catch (...) {
        }
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), sheet_,
                             QStringLiteral("خطا: ") + userMessage(failure));
        // Brings the save buttons back after isSaving was cleared. The entered data is still in
        // the state, so the user can try again.
        refresh();
        co_return;
    }
    // Tracking is optional and happens only after a successful save. A created bundle has no id at
    // hand here, so "new" is recorded in its place.
    if (deps_.tracker)
        deps_.tracker->trackAction(id ? QStringLiteral("update") : QStringLiteral("create"),
                                   id.value_or(QStringLiteral("new")), QStringLiteral("bundle"));
    // The toast stays on the page under the sheet, which outlives it.
    QWidget *page = sheet_->parentWidget() ? sheet_->window() : sheet_.data();
    const QString name = state_->name.trimmed();
    if (id)
        FormSaveBar::saved(page, QStringLiteral("تغییرات پکیج «%1» با موفقیت ذخیره شد.").arg(name));
    else
        FormSaveBar::saved(page, QStringLiteral("پکیج «%1» با موفقیت ایجاد شد.").arg(name),
                           QStringLiteral("پکیج ایجاد شد"));
    // Comes last because the sheet owns this view, and closing it can lead to the destruction of
    // both.
    sheet_->closeWith(QVariant(true));
}

// Asks for confirmation and then hands the deletion over. A bundle without an id has nothing
// stored to delete, so the method stops even after a yes.
QCoro::Task<void> BundleFormView::confirmDelete() {
    QPointer<BundleFormView> self(this);
    QWidget *context = sheet_;
    const QString message = QStringLiteral("آیا از حذف پکیج \"") + state_->name +
                            QStringLiteral("\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const bool ok = co_await AppConfirmDialog::show(context, QStringLiteral("حذف پکیج"), message,
                                                    QStringLiteral("حذف پکیج"), QStringLiteral("انصراف"), true);
    // This view is a child of the sheet, so a living view means the sheet used below is still
    // there as well.
    if (!self || !ok || !state_->bundleId()) co_return;
    const QString name = state_->name.trimmed();
    // The undo toast belongs to the page under the sheet, which outlives it.
    QWidget *page = sheet_->parentWidget() ? sheet_->window() : sheet_.data();
    // The call is not awaited: the sheet closes at once, while the undo offer lives on the page
    // behind it. A name that is blank after trimming is passed as no name at all.
    deps_.mutations.deleteBundleWithUndo(name.isEmpty() ? std::nullopt : std::optional<QString>(name), page,
                                         *state_->bundleId());
    sheet_->closeWith(QVariant(true));
}

} // namespace qiro::app
