/*
 * Runs a sheet that creates or edits one branch. The five text controllers and a set of plain
 * members hold the form's state, and rebuildForm() throws the widgets away and draws them again
 * from it. The constructor wires the controllers, the venue list and the vendor context to those
 * redraws, then starts load() for an edit. takeSnapshot() fixes the baseline that isFormDirty()
 * compares against, and refreshFooter() turns that answer into the save button's state. save()
 * builds its data with body() and closes the sheet with a result. The coroutines copy alive_
 * before they wait and test it before they touch members again.
 */
#include "features/venues/presentation/branch_form_page.h"

#include "core/theme/app_spacing.h"
#include "features/venues/presentation/branch_menus_sheet.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/ordering_intake_switch.h"
#include "shared/components/dietary_tag_views.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/venues_offline_notice.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// The host has a QVBoxLayout from the start. showStatistics() casts the layout to that type, so
// another layout class here would break the cast.
QWidget *screenHost(const QString &name) {
    auto *host = new QWidget;
    host->setObjectName(name);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    return host;
}

// A free function because the base class is initialised before the page's members. The constructor
// passes branchId.has_value() from its parameter, which has not yet been moved into branchId_ at
// that point.
QiroBottomSheet::Params paramsFor(bool editing) {
    QiroBottomSheet::Params p;
    p.isFullScreen = true;
    p.title = editing ? QStringLiteral("ویرایش شعبه") : QStringLiteral("شعبه جدید");
    p.discardTitle = QStringLiteral("خروج بدون ذخیره");
    return p;
}

// An edit has the branch's menus and its figures as screens of their own.
std::vector<QiroBottomSheetScreen> editScreens(QWidget *body, QWidget *footer, QWidget *menusBody,
                                               QWidget *statisticsBody) {
    QiroBottomSheetScreen form;
    form.title = QStringLiteral("ویرایش شعبه");
    form.body = body;
    form.footer = footer;
    QiroBottomSheetScreen menus;
    menus.title = QStringLiteral("مدیریت منوهای شعبه");
    menus.subtitle = QStringLiteral("تخصیص، تنظیم ساعات سرو و وضعیت منوهای فعال در این شعبه");
    menus.body = menusBody;
    // The footer holds the save button of the form, so the menus and statistics screens hide it.
    menus.showFooter = false;
    QiroBottomSheetScreen statistics;
    statistics.title = QStringLiteral("آمار و کارایی شعبه");
    statistics.body = statisticsBody;
    statistics.showFooter = false;
    // The position in this list is the screen's index: form 0, menus 1, statistics 2.
    // refreshScreenTitles(), showMenus() and showStatistics() use these numbers directly, so a new
    // order must be carried over to them.
    return {form, menus, statistics};
}

// A missing text becomes an empty string. After loading, the form cannot tell the two apart, and
// body() sends an empty string for both.
QString opt(const std::optional<QString> &t) { return t.value_or(QString()); }

// A free coroutine with its arguments by value, because it runs after the form has been closed.
// The frame owns the location, and the QPointer turns null if the router is destroyed before the
// push starts.
QCoro::Task<void> pushFromBranchForm(QPointer<Router> router, QString location) {
    if (router) co_await router->push(location);
}

} // namespace

BranchFormPage::BranchFormPage(VenuePageContext ctx, QString venueId, std::optional<QString> branchId, QWidget *parent)
    : QiroBottomSheet(paramsFor(branchId.has_value()), parent),
      ctx_(std::move(ctx)),
      venueId_(std::move(venueId)),
      branchId_(std::move(branchId)) {
    setObjectName(QStringLiteral("branchFormPage"));
    body_ = newColumn(AppSpacing::ml);
    body_->setObjectName(QStringLiteral("branchFormBody"));
    footer_ = newColumn();
    footer_->setObjectName(QStringLiteral("branchFormFooter"));
    // On a create, menusBody_ and statisticsBody_ stay null, and that is what makes showMenus(),
    // showStatistics() and buildMenusScreen() return at once.
    if (branchId_) {
        menusBody_ = screenHost(QStringLiteral("branchFormMenusScreen"));
        statisticsBody_ = screenHost(QStringLiteral("branchFormStatisticsScreen"));
        setScreens(editScreens(body_, footer_, menusBody_, statisticsBody_));
    } else {
        setBody(body_);
        setFooter(footer_);
    }
    name_ = new AppTextController({}, this);
    address_ = new AppTextController({}, this);
    province_ = new AppTextController({}, this);
    city_ = new AppTextController({}, this);
    phone_ = new AppTextController({}, this);
    // Typing refreshes the footer only. Rebuilding the form here would replace the field while the
    // user is typing in it.
    for (auto *c : {name_, address_, province_, city_, phone_})
        connect(c, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    // The typed name appears as the subtitle of the statistics screen, so the titles follow it as
    // well.
    connect(name_, &AppTextController::textChanged, this, [this] { refreshScreenTitles(); });
    // An empty id leaves selectedVenue_ unset, which is the condition for the list watcher below
    // to pick the first venue.
    if (!venueId_.isEmpty()) selectedVenue_ = venueId_;
    locations_ =
        ctx_.locations ? ctx_.locations : makeIranLocationsProvider(IranLocationsService::sampleProvinces(), this);
    // Without the app's geocoder, picking a point fills nothing.
    if (!ctx_.geocoder) geocoder_ = std::make_unique<StubGavrelGeocodingService>();
    // Taken after selectedVenue_ is set, so the venue the page was opened with does not count as a
    // change.
    takeSnapshot();
    // The page's venue, else the first venue of the list.
    ctx_.venues.venuesList().watch(this, [this] {
        const auto *list = ctx_.venues.venuesList().valueOrNull();
        if (!list) return;
        if (!selectedVenue_ && !list->isEmpty()) {
            selectedVenue_ = list->first().id;
            // The automatic choice goes into the baseline too. Otherwise a form nobody has touched
            // would be dirty as soon as the list arrived.
            initial_.venue = selectedVenue_;
        }
        // The venue choice and the cover's placeholder follow the list.
        if (list->size() != shownVenues_) {
            // shownVenues_ starts at -1, so even an empty first list (size 0) causes a rebuild.
            // Later, a list that goes from 3 venues to 3 only refreshes the cover and leaves the
            // fields alone.
            shownVenues_ = int(list->size());
            rebuildForm();
            refreshFooter();
        } else {
            refreshCover();
        }
    });
    ctx_.venues.venuesList().ensureLoaded();
    ctx_.vendorContext.watch(this, [this] {
        // Rights decide what is drawn and what is enabled: the unauthorized view, the switches,
        // the danger zone and the save button. A change of context therefore needs both the form
        // and the footer redrawn.
        rebuildForm();
        refreshFooter();
    });
    // Started last because load() calls rebuildForm() before its first wait, and that needs the
    // controllers and locations_ set above.
    if (branchId_) common::spawn(load(), QStringLiteral("load branch"));
}

// Waiting coroutines and the upload's progress callback hold their own copies of this shared
// pointer, so the flag can still be read after the page is gone.
BranchFormPage::~BranchFormPage() { *alive_ = false; }

// Read from the context at each call and not cached, so a change of rights takes effect at the
// next redraw.
bool BranchFormPage::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("branches")); }

// The values are matched to the Snapshot members by position. Swapping two of the same type, such
// as province and city, would still compile but would make isFormDirty() compare the wrong fields.
void BranchFormPage::takeSnapshot() {
    initial_ =
        Snapshot{name_->text(), address_->text(), province_->text(), city_->text(), phone_->text(), selectedVenue_,
                 latitude_,     longitude_,       ordering_on_,      delivery_,     takeaway_,      dineIn_};
}

bool BranchFormPage::isFormDirty() const {
    // The cover is not part of the snapshot. A picked image counts as a change for as long as its
    // bytes are held.
    if (coverBytes_) return true;
    const Snapshot now{name_->text(),  address_->text(), province_->text(), city_->text(),
                       phone_->text(), selectedVenue_,   latitude_,         longitude_,
                       ordering_on_,   delivery_,        takeaway_,         dineIn_};
    // Values are compared, not edits, so typing a text back to what it was makes the form clean
    // again. Texts are compared untrimmed, so a trailing space counts. A point at 0, 0 differs
    // from no point, because the coordinates are optionals.
    return now.name != initial_.name || now.address != initial_.address || now.province != initial_.province ||
           now.city != initial_.city || now.phone != initial_.phone || now.venue != initial_.venue ||
           now.latitude != initial_.latitude || now.longitude != initial_.longitude ||
           now.ordering != initial_.ordering || now.delivery != initial_.delivery ||
           now.takeaway != initial_.takeaway || now.dineIn != initial_.dineIn;
}

QCoro::Task<void> BranchFormPage::load() {
    // With loading_ set and loaded_ still empty, the rebuild shows just the loading view, so no
    // blank fields can be edited while the branch is on its way.
    loading_ = true;
    rebuildForm();
    const auto alive = alive_;
    // Stays empty when the request throws. That emptiness is the only sign of failure the code
    // below uses.
    std::optional<Branch> branch;
    try {
        const QString venue = venueId_;
        const QString id = *branchId_;
        branch = (co_await ctx_.venues.repository().getBranch(venue, id)).data;
    } catch (const std::exception &) {
    }
    // The page may have been destroyed during the wait, so this test must come before any member
    // is touched.
    if (!*alive) co_return;
    loading_ = false;
    if (branch) {
        // Set before the texts, because a change of name_ runs refreshScreenTitles(), which reads
        // loaded_.
        loaded_ = branch;
        name_->setText(branch->name);
        address_->setText(opt(branch->address));
        province_->setText(opt(branch->province));
        city_->setText(opt(branch->city));
        phone_->setText(opt(branch->phoneNumber));
        latitude_ = branch->latitude;
        longitude_ = branch->longitude;
        // The branch's own venue wins over the one the page was opened with, which is used only if
        // the branch names none.
        selectedVenue_ = branch->venueId.isEmpty() ? venueId_ : branch->venueId;
        ordering_on_ = branch->isOrderingEnabled;
        delivery_ = branch->hasDelivery;
        takeaway_ = branch->hasTakeaway;
        dineIn_ = branch->hasDineIn;
        coverUrl_ = branch->coverImageUrl ? branch->coverImageUrl : branch->imageUrl;
        // Must follow the last assignment above. The loaded values become the baseline, and
        // refreshFooter() at the end drops any dirty state that came from comparing them with the
        // blank one.
        takeSnapshot();
        buildMenusScreen();
    } else {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در بارگذاری اطلاعات شعبه"));
    }
    refreshScreenTitles();
    rebuildForm();
    refreshFooter();
}

// Titles use the loaded name, not the typed one. If "A" was loaded and "B" is typed, the headings
// keep "A" and only the statistics subtitle shows "B". Before the branch is loaded, general
// wording stands in.
void BranchFormPage::refreshScreenTitles() {
    if (!isEditing()) return;
    const QString name = loaded_ ? loaded_->name : QString();
    setScreenTitle(0, loaded_ ? name : QStringLiteral("ویرایش شعبه"), {});
    setScreenTitle(1, QStringLiteral("مدیریت منوهای ") + (loaded_ ? name : QStringLiteral("شعبه")),
                   QStringLiteral("تخصیص، تنظیم ساعات سرو و وضعیت منوهای فعال در این شعبه"));
    setScreenTitle(2, QStringLiteral("آمار و کارایی ") + (loaded_ ? name : QStringLiteral("شعبه")), name_->text());
}

void BranchFormPage::buildMenusScreen() {
    // The menus sheet needs the loaded branch and is built once. With menus_ already set, a
    // further call does nothing.
    if (!menusBody_ || menus_ || !loaded_) return;
    menus_ = new BranchMenusSheet(ctx_, *loaded_, menusBody_);
    menus_->setObjectName(QStringLiteral("branchFormMenus"));
    menusBody_->layout()->addWidget(menus_);
    // The tile's count is the menus screen's own list.
    connect(menus_, &BranchMenusSheet::rendered, this, [this] { refreshMenusChip(); });
}

void BranchFormPage::showStatistics() {
    if (!statisticsBody_ || !branchId_) return;
    // Built the first time the screen is opened and kept afterwards, so going back and forth does
    // not create a second view. Without a metrics source, an empty state takes its place.
    if (!metrics_) {
        if (ctx_.metrics)
            metrics_ = new EntityMetricView(EntityMetricView::Kind::tab, *ctx_.metrics, QStringLiteral("branches"),
                                            *branchId_, {}, statisticsBody_);
        else
            metrics_ = new EmptyStateView(QStringLiteral("آماری در دسترس نیست"),
                                          QStringLiteral("اطلاعات تحلیلی برای این آیتم هنوز ثبت نشده است."),
                                          AppIcon::analytics, {}, {}, statisticsBody_);
        metrics_->setObjectName(QStringLiteral("branchFormStatistics"));
        auto *layout = static_cast<QVBoxLayout *>(statisticsBody_->layout());
        layout->addWidget(metrics_);
        // The stretch takes up the spare height, which keeps the view at the top of the screen.
        layout->addStretch(1);
    }
    setCurrentScreenIndex(2);
}

void BranchFormPage::showMenus() {
    if (!menusBody_) return;
    // The count test keeps repeated taps from stacking one empty view on another while there is no
    // menus sheet.
    if (!menus_ && menusBody_->layout()->count() == 0)
        menusBody_->layout()->addWidget(new EmptyStateView(QStringLiteral("منوها در دسترس نیست"),
                                                           QStringLiteral("خطا در بارگذاری اطلاعات شعبه"),
                                                           AppIcon::menuBook, {}, {}, menusBody_));
    setCurrentScreenIndex(1);
}

std::optional<int> BranchFormPage::menusCount() const {
    // No value means "not known", for a list that is loading, failed or not built yet. That is
    // different from 0, a list that loaded without menus.
    if (!menus_ || menus_->isLoading() || !menus_->errorText().isEmpty()) return std::nullopt;
    return int(menus_->branchMenus().size());
}

void BranchFormPage::refreshMenusChip() {
    // The chip's host exists only while the edit form is drawn. The menus sheet can report at
    // other times, for instance while the unauthorized view is up.
    if (!menusChip_) return;
    QLayout *layout = menusChip_->layout();
    clearLayout(layout);
    // An unknown count and 0 both give the neutral "no menu" chip. A count of 3 gives the success
    // chip with the converted digit in front of the label.
    const std::optional<int> count = menusCount();
    auto *chip =
        !count || *count == 0
            ? new AppStatusChip(QStringLiteral("بدون منو"), AppStatusChipType::neutral, AppIcon::none, menusChip_)
            : new AppStatusChip(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(*count)) +
                                    QStringLiteral(" منو متصل"),
                                AppStatusChipType::success, AppIcon::none, menusChip_);
    chip->setObjectName(QStringLiteral("branchFormMenusChip"));
    layout->addWidget(chip);
}

// The result points into the venue list's own data, so use it at once and do not keep it across a
// wait or a list update. It is null while the list is not loaded or does not contain the id.
const Venue *BranchFormPage::currentVenue() const {
    const QString id = selectedVenue_.value_or(venueId_);
    if (const auto *list = ctx_.venues.venuesList().valueOrNull())
        for (const Venue &v : *list)
            if (v.id == id) return &v;
    return nullptr;
}

void BranchFormPage::refreshCover() {
    if (!cover_) return;
    AppCoverImagePicker::Params cp;
    // Without rights, or during a save, no tap handler is set at all, so the picker has nothing to
    // call.
    if (enabled()) cp.onTap = [this] { common::spawn(pickCover(), QStringLiteral("branch cover")); };
    cp.pickedBytes = coverBytes_;
    cp.storedImagePath = coverUrl_;
    const Venue *venue = currentVenue();
    const bool dark = AppTheme::of(this).isDark;
    // With no known venue, the placeholder of the restaurant type is used.
    cp.placeholderAsset =
        venue ? venue->placeholderAssetPath(dark) : venue_type::placeholderAssetPath(VenueType::restaurant, dark);
    cp.isUploading = coverUploading_;
    cp.uploadProgress = coverProgress_;
    cp.label = QStringLiteral("افزودن کاور شعبه");
    // Replaces the picker's whole parameter set in place. Upload progress can therefore be shown
    // step by step without rebuilding the form.
    cover_->setParams(cp);
}

QCoro::Task<void> BranchFormPage::pickCover() {
    // One upload at a time. A second one would overwrite the bytes, progress and staged id that
    // the first is still using.
    if (!enabled() || coverUploading_) co_return;
    const auto alive = alive_;
    const bool present = coverBytes_.has_value() || coverUrl_.has_value();
    const std::optional<PickedImageFile> chosen = co_await AppImagePickerSheet::show(this, present);
    // No value means the sheet was left without a choice, and nothing changes. A value with an
    // empty path is the request to remove the cover.
    if (!*alive || !chosen) co_return;
    if (chosen->path.isEmpty()) {
        // Removal clears what is shown; the stored cover stays.
        coverUrl_.reset();
        coverBytes_.reset();
        coverStaged_.reset();
        refreshCover();
        refreshFooter();
        co_return;
    }
    QFile file(chosen->path);
    // Cover state is changed only after the file opens, so an unreadable file leaves the current
    // cover as it was.
    if (!file.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در بارگذاری تصویر کاور"));
        co_return;
    }
    // The picture is shown from these bytes while it uploads. The earlier staged id is dropped in
    // the same step, so body() cannot send the id of a picture that is no longer shown.
    coverBytes_ = file.readAll();
    coverUrl_.reset();
    coverStaged_.reset();
    coverUploading_ = true;
    coverProgress_ = 0;
    refreshCover();
    refreshFooter();
    // With no uploader configured, the flag starts as true and the code goes straight to the
    // failure branch.
    bool failed = !ctx_.uploadImage;
    QString id;
    if (ctx_.uploadImage) {
        try {
            // The callback carries its own copy of alive, since the uploader may still report
            // progress after the page is gone.
            std::function<void(double)> report = [this, alive](double fraction) {
                if (!*alive) return;
                coverProgress_ = fraction;
                refreshCover();
            };
            // The upload gets its own byte array, so coverBytes_ stays available for the preview
            // and for isFormDirty().
            QByteArray bytes = *coverBytes_;
            QCoro::Task<QString> upload = ctx_.uploadImage(std::move(bytes), std::move(report));
            id = co_await std::move(upload);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failed = true;
        }
    }
    if (!*alive) co_return;
    coverUploading_ = false;
    if (failed) {
        // Dropping the bytes also means that the failed picture no longer counts as an unsaved
        // change.
        coverBytes_.reset();
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در بارگذاری تصویر کاور"));
    } else {
        // The image is only staged at this point. It reaches the branch when save() sends this id
        // through body().
        coverStaged_ = id;
    }
    refreshCover();
    refreshFooter();
}

QCoro::Task<void> BranchFormPage::openDeliveryZones() {
    if (!branchId_) co_return;
    const auto alive = alive_;
    // A clean form leaves without asking. A dirty one needs a confirmation, and declining keeps
    // the form open with its changes.
    if (isFormDirty()) {
        const bool leave = co_await confirmFormDiscard(
            this,
            QStringLiteral(
                "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
            QStringLiteral("خروج بدون ذخیره"));
        if (!*alive || !leave) co_return;
    }
    // The zones page opens over the current page; the form gives way to it.
    Router *router = ctx_.router ? ctx_.router() : nullptr;
    // Built before closeWith(), because after that call the page may no longer be usable. What
    // follows works with local values only.
    const QString location =
        QStringLiteral("/delivery-management?branchId=") + *branchId_ + QStringLiteral("&tab=zones");
    // Closes without a result, so the caller can tell leaving for the zones page from a save or
    // delete (true) and a failed save (false).
    closeWith(std::nullopt);
    if (router) common::spawn(pushFromBranchForm(router, location), QStringLiteral("delivery zones"));
}

void BranchFormPage::rebuildForm() {
    // The widgets are disposable here. What the user typed survives a rebuild because the
    // controllers belong to the page, and the switches, point and cover are members.
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // These pointed at widgets that have just been cleared. They stay null if one of the early
    // returns below is taken, so the accessors can return null and refreshCover() has to test for
    // it.
    nameField_ = nullptr;
    addressSection_ = nullptr;
    ordering_ = nullptr;
    cover_ = nullptr;
    venueField_ = nullptr;
    menusChip_ = nullptr;
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        layout->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), {}, body_));
        return;
    }
    if (loading_ && !loaded_) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
        return;
    }
    cover_ = new AppCoverImagePicker({}, body_);
    cover_->setObjectName(QStringLiteral("branchCoverPicker"));
    layout->addWidget(cover_);
    // The picker was created with empty parameters. This call fills them in, and it works only
    // once cover_ is set.
    refreshCover();

    QList<Venue> venues;
    if (const auto *list = ctx_.venues.venuesList().valueOrNull()) venues = *list;
    std::optional<QString> venueError;
    // The key is tested first because operator[] on a non-const QMap inserts an empty entry for a
    // missing key, which would then look like an error.
    if (errors_.contains(QStringLiteral("venue_id"))) venueError = errors_[QStringLiteral("venue_id")];
    // The venue can be chosen only while creating. An update goes to the venue the page was opened
    // with, whatever is selected.
    venueField_ = branchFormVenueField(
        venues, selectedVenue_,
        [this](const QString &id) {
            // Choosing the same venue again is ignored, which avoids a needless rebuild. A real
            // change needs one, because the cover's placeholder and the ordering card depend on
            // the venue.
            if (selectedVenue_ == id) return;
            selectedVenue_ = id;
            rebuildForm();
            refreshFooter();
        },
        venueError, !isEditing() && enabled(), body_);
    venueField_->setObjectName(QStringLiteral("branchVenueField"));
    layout->addWidget(venueField_);

    nameField_ = new AppTextField(name_, body_);
    nameField_->setObjectName(QStringLiteral("branchNameField"));
    nameField_->setLabel(QStringLiteral("نام شعبه"));
    // Applies the same trimmed test as save(), so a name of spaces is refused in both places.
    // Messages returned by the server come in separately through setErrorText() below.
    nameField_->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("نام الزامی است");
        return std::nullopt;
    });
    nameField_->setErrorText(errors_.contains(QStringLiteral("name")) ? std::optional(errors_[QStringLiteral("name")])
                                                                      : std::nullopt);
    nameField_->setEnabled(enabled());
    layout->addWidget(nameField_);

    BranchAddressLocationSection::Params ap;
    ap.addressController = address_;
    ap.provinceController = province_;
    ap.cityController = city_;
    ap.phoneController = phone_;
    ap.latitude = latitude_;
    ap.longitude = longitude_;
    // setLocation() refreshes the footer only, so the address section that reported the new point
    // is not replaced.
    ap.onLocationChanged = [this](double lat, double lng) { setLocation(lat, lng); };
    ap.enabled = enabled();
    ap.contentPadding = AppSpacing::all(AppSpacing::xl);
    // Passes on every field error under its server key, and the section's map is filled entry by
    // entry.
    for (auto it = errors_.begin(); it != errors_.end(); ++it)
        ap.errors[it.key()] = it.value();
    BranchAddressLocationServices services;
    services.locations = locations_;
    // The app's geocoder has priority. The fallback stays owned by geocoder_, and the section gets
    // a plain pointer to it.
    services.geocoder = ctx_.geocoder ? ctx_.geocoder : geocoder_.get();
    services.tiles = ctx_.tiles;
    services.deviceLocation = ctx_.deviceLocation;
    addressSection_ = new BranchAddressLocationSection(ap, services, body_);
    addressSection_->setObjectName(QStringLiteral("branchAddressSection"));
    layout->addWidget(addressSection_);

    layout->addWidget(new ThemedLabel(
        QStringLiteral("تنظیمات سفارش‌گیری و خدمات"), AppTypography::font(15, 700),
        [](const ThemeData &t) { return t.colors.onSurface; }, body_));
    const auto onOff = [](bool on) { return on ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"); };
    // Captures locals by reference, so it must not be kept beyond this function. The callbacks
    // passed through it capture only the page.
    const auto addSwitch = [&](const QString &name, const QString &title, bool value,
                               std::function<void(bool)> set) -> AppSwitchCard * {
        auto *card = new AppSwitchCard(title, onOff(value), value, body_);
        card->setObjectName(name);
        card->setEnabled(enabled());
        card->setOnChanged(std::move(set));
        layout->addWidget(card);
        return card;
    };
    OnlineOrderingIntakeSwitchCard::Params op;
    op.venueId = selectedVenue_.value_or(venueId_);
    op.venueName = loaded_ ? loaded_->venueName : std::nullopt;
    op.value = ordering_on_;
    op.onChanged = [this](bool on) { setOrderingEnabled(on); };
    // Unlike the other switches, this card gets the right and the saving state separately instead
    // of the combined enabled().
    op.enabled = canManage();
    op.isSaving = saving_;
    ordering_ = new OnlineOrderingIntakeSwitchCard(ctx_, op, body_);
    ordering_->setObjectName(QStringLiteral("branchOrderingSwitch"));
    layout->addWidget(ordering_);
    // The services by their Persian names alone: no English word on a screen.
    addSwitch(QStringLiteral("branchDeliverySwitch"), QStringLiteral("ارسال (Delivery)"), delivery_,
              [this](bool on) { setDelivery(on); });
    addSwitch(QStringLiteral("branchTakeawaySwitch"), QStringLiteral("بیرون‌بر (Takeaway)"), takeaway_,
              [this](bool on) { setTakeaway(on); });
    addSwitch(QStringLiteral("branchDineInSwitch"), QStringLiteral("سالن (Dine-in)"), dineIn_,
              [this](bool on) { setDineIn(on); });

    menusChip_ = nullptr;
    if (isEditing()) {
        layout->addWidget(new ThemedLabel(
            QStringLiteral("ماژول‌ها و ابزارهای شعبه"), AppTypography::font(15, 700),
            [](const ThemeData &t) { return t.colors.onSurface; }, body_));
        menusChip_ = new QWidget(body_);
        // This layout must exist before refreshMenusChip() runs, since that function puts the chip
        // into it.
        auto *chipRow = new QHBoxLayout(menusChip_);
        chipRow->setContentsMargins(0, 0, 0, 0);
        refreshMenusChip();
        auto *menus =
            new QiroGlanceableHubTile(AppIcon::menuBook, QStringLiteral("مدیریت منوهای شعبه"),
                                      QStringLiteral("تخصیص، تنظیم ساعات سرو و وضعیت منوها"), menusChip_, body_);
        menus->setObjectName(QStringLiteral("branchFormMenusTile"));
        connect(menus, &QiroGlanceableHubTile::tapped, this, [this] { showMenus(); });
        layout->addWidget(menus);
        auto *hours = new QiroGlanceableHubTile(
            AppIcon::clock, QStringLiteral("ساعات کاری و روزهای فعالیت"),
            QStringLiteral("تنظیم زمان‌های باز بودن شعبه در طول هفته"), nullptr,
            body_);
        hours->setObjectName(QStringLiteral("branchFormHoursTile"));
        // Without a loaded branch there is nothing to hand to the hours sheet, so a tap does
        // nothing, for example after a failed load.
        connect(hours, &QiroGlanceableHubTile::tapped, this, [this] {
            if (loaded_)
                common::spawn(OperatingHoursSheet::showForBranch(this, ctx_, *loaded_), QStringLiteral("branch hours"));
        });
        layout->addWidget(hours);
        // Shows the switch as it stands in the form, saved or not, because setDelivery() rebuilds
        // the form on each change.
        auto *zoneChip = delivery_ ? new AppStatusChip(QStringLiteral("ارسال فعال"), AppStatusChipType::success)
                                   : new AppStatusChip(QStringLiteral("ارسال غیرفعال"), AppStatusChipType::neutral);
        zoneChip->setObjectName(QStringLiteral("branchFormZonesChip"));
        auto *zones = new QiroGlanceableHubTile(
            AppIcon::map, QStringLiteral("محدوده‌ها و شعبات ارسال (Delivery)"),
            QStringLiteral("تعریف مناطق تحت پوشش، هزینه و زمان ارسال"), zoneChip, body_);
        zones->setObjectName(QStringLiteral("branchFormZonesTile"));
        connect(zones, &QiroGlanceableHubTile::tapped, this,
                [this] { common::spawn(openDeliveryZones(), QStringLiteral("delivery zones")); });
        layout->addWidget(zones);
        auto *overrides = new QiroGlanceableHubTile(
            AppIcon::settingsTune, QStringLiteral("تغییرات اختصاصی منو (Overrides)"),
            QStringLiteral(
                "شخصی‌سازی قیمت یا پنهان‌سازی اقلام خاص در این شعبه"),
            nullptr, body_);
        overrides->setObjectName(QStringLiteral("branchFormOverridesTile"));
        connect(overrides, &QiroGlanceableHubTile::tapped, this,
                [this] { common::spawn(BranchOverridesPage::show(this, ctx_), QStringLiteral("branch overrides")); });
        layout->addWidget(overrides);
        auto *statistics = new QiroGlanceableHubTile(
            AppIcon::analytics, QStringLiteral("آمار و کارایی شعبه"),
            QStringLiteral("سفارش‌ها، بازدیدها و تعاملات مشتریان"), nullptr, body_);
        statistics->setObjectName(QStringLiteral("branchFormStatisticsTile"));
        connect(statistics, &QiroGlanceableHubTile::tapped, this, [this] { showStatistics(); });
        layout->addWidget(statistics);
    }

    // Deleting needs an existing branch and the right to manage branches. For anyone else the
    // section is left out, not just disabled.
    if (isEditing() && canManage()) {
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف شعبه"),
            QStringLiteral(
                "با حذف این شعبه، تمام میزها، گزارش‌ها و اطلاعات وابسته به این شعبه حذف خواهند شد. این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف شعبه"), [this] { common::spawn(deleteBranch(), QStringLiteral("delete branch")); },
            saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("branchDangerZone"));
        layout->addWidget(danger);
    }
    layout->addStretch(1);
}

void BranchFormPage::refreshFooter() {
    // The footer is built once: a sheet measures its footer when it opens.
    if (!save_) {
        auto *layout = footer_->layout();
        save_ = new AppButton(isEditing() ? QStringLiteral("بروزرسانی") : QStringLiteral("ایجاد"),
                              AppButtonType::primary, AppIcon::none, footer_);
        save_->setObjectName(QStringLiteral("branchSaveButton"));
        save_->setFullWidth(true);
        connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save branch")); });
        layout->addWidget(save_);
        auto *note = new ThemedLabel(
            QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12),
            [](const ThemeData &t) { return t.colors.error; }, footer_);
        note->setAlignment(Qt::AlignCenter);
        noRights_ = note;
        layout->addWidget(noRights_);
    }
    noRights_->setVisible(!canManage());
    save_->setLoading(saving_);
    // Three conditions together: the right to manage, no save in progress and a real change. A
    // newly opened form is clean, so its button starts disabled.
    save_->setEnabled(canManage() && !saving_ && isFormDirty());
    // Tells the base sheet about the changes as well, so it and the save button work from the same
    // answer.
    setHasUnsavedChanges(isFormDirty());
}

void BranchFormPage::setLocation(double latitude, double longitude) {
    latitude_ = latitude;
    longitude_ = longitude;
    refreshFooter();
}

void BranchFormPage::setOrderingEnabled(bool on) {
    // The member is set before the rebuild because the new card is drawn from it. The three
    // service setters below work the same way.
    ordering_on_ = on;
    rebuildForm();
    refreshFooter();
}
void BranchFormPage::setDelivery(bool on) {
    delivery_ = on;
    rebuildForm();
    refreshFooter();
}
void BranchFormPage::setTakeaway(bool on) {
    takeaway_ = on;
    rebuildForm();
    refreshFooter();
}
void BranchFormPage::setDineIn(bool on) {
    dineIn_ = on;
    rebuildForm();
    refreshFooter();
}

Json BranchFormPage::body(std::optional<bool> orderingToSend) const {
    // A missing coordinate is sent as an explicit null and the key is kept. A latitude of 35.7
    // goes out as 35.7, an unset one as null.
    const auto real = [](const std::optional<double> &v) { return v ? Json(*v) : Json(); };
    Json b = Json::object();
    // Texts are trimmed for sending only. "  Main " is sent as "Main" while the field keeps what
    // was typed. The venue is not in the body, as save() passes it as an argument.
    b["name"] = name_->text().trimmed().toStdString();
    b["address"] = address_->text().trimmed().toStdString();
    b["province"] = province_->text().trimmed().toStdString();
    b["city"] = city_->text().trimmed().toStdString();
    b["latitude"] = real(latitude_);
    b["longitude"] = real(longitude_);
    b["phone_number"] = number_text::asEnglishDigits(phone_->text()).trimmed().toStdString();
    // Without a known readiness the switch is left as the cloud has it.
    if (orderingToSend) b["is_ordering_enabled"] = *orderingToSend;
    b["has_delivery"] = delivery_;
    b["has_takeaway"] = takeaway_;
    b["has_dine_in"] = dineIn_;
    // Present only after an upload has finished in this form, so a save without a new picture does
    // not mention the cover.
    if (coverStaged_) b["cover_staged_upload_id"] = coverStaged_->toStdString();
    return b;
}

QCoro::Task<void> BranchFormPage::save() {
    // Errors of the previous attempt go first, or the rebuild below would show them again beside
    // fields that have since been corrected.
    errors_.clear();
    if (name_->text().trimmed().isEmpty() || address_->text().trimmed().isEmpty()) {
        rebuildForm();
        // Runs after the rebuild on purpose: the messages must land on the new fields, not on
        // those just removed. Only name and address are required here.
        AppTextField::validateAll(body_);
        co_return;
    }
    const QString venue = selectedVenue_.value_or(venueId_);
    if (venue.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("لطفاً یک مجموعه را انتخاب کنید"));
        co_return;
    }
    // Set before the first wait, so the redraw disables the fields and the save button until the
    // requests are over.
    saving_ = true;
    rebuildForm();
    refreshFooter();
    const auto alive = alive_;
    // Online ordering goes on only for an eligible venue. The readiness is
    // awaited rather than read, so a save during its load cannot switch
    // ordering off; when it cannot be had, the switch is not sent at all.
    std::optional<bool> ordering;
    try {
        const OnlineOrderingEligibility ready = co_await ctx_.venues.readiness(venue).future();
        // With the switch on, an eligible venue sends true and an ineligible one sends false. With
        // it off, both send false. If readiness throws, the value stays empty and body() leaves
        // the key out.
        ordering = ready.isEligible ? ordering_on_ : false;
    } catch (const std::exception &) {
    }
    if (!*alive) co_return;
    const Json data = body(ordering);
    // A change queued offline sets neither this nor otherFailure, so it takes the success path
    // below. The specific exception types are caught ahead of std::exception, which would
    // otherwise hide them.
    std::optional<AppError> appError;
    bool otherFailure = false;
    try {
        if (branchId_) {
            const QString id = *branchId_;
            const QString pageVenue = venueId_;
            co_await ctx_.venues.branchMutations().updateBranch(pageVenue, id, data);
        } else {
            co_await ctx_.venues.branchMutations().createBranch(venue, data);
        }
    } catch (const AppError &e) {
        appError = e;
    } catch (const OfflineSyncQueuedException &e) {
        // Kept on this device and queued for the cloud: the form is done.
        offlineNotice(this, e.message());
    } catch (const std::exception &) {
        otherFailure = true;
    }
    if (!*alive) co_return;
    if (!appError && !otherFailure) {
        // Clearing the cover and taking a new snapshot makes isFormDirty() false before the sheet
        // closes, so the saved data no longer counts as unsaved.
        coverBytes_.reset();
        coverStaged_.reset();
        takeSnapshot();
        closeWith(true);
        co_return;
    }
    saving_ = false;
    // Validation errors keep the form open. They are stored by field name and the rebuild places
    // them on their fields, so the user can correct them and save again.
    if (appError && appError->code() == AppErrorCode::validation) {
        for (const auto &[field, message] : appError->errors().entries())
            errors_[field] = message;
        rebuildForm();
        refreshFooter();
        QiroToast::showError(QStringLiteral("خطا"), this, appError->message());
        co_return;
    }
    rebuildForm();
    refreshFooter();
    QiroToast::showError(QStringLiteral("خطا"), this,
                         appError ? appError->message() : QStringLiteral("خطای سیستمی رخ داد"));
    // Any other failure ends the form, with false as the result to set it apart from a save.
    closeWith(false);
}

QCoro::Task<void> BranchFormPage::deleteBranch() {
    if (!branchId_) co_return;
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف دائم");
    const QString message = QStringLiteral(
        "این اقدام غیرقابل بازگشت است. آیا از حذف دائم این شعبه و تمامی اطلاعات مرتبط با آن اطمینان دارید؟");
    const QString title = QStringLiteral("حذف دائم شعبه");
    const QString cancel = QStringLiteral("انصراف");
    // Nothing has been deleted up to here. Declining, or the page going away while the question is
    // open, ends the call without effect.
    const bool ok = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
    if (!*alive || !ok) co_return;
    // The page closes right afterwards, so its parent is passed where there is one, and the page
    // itself only as a fallback. The name and the branch data are empty if loading failed.
    ctx_.venues.branchMutations().deleteBranchWithUndo(parentWidget() ? parentWidget() : this, *branchId_,
                                                       loaded_ ? std::optional(loaded_->name) : std::nullopt, loaded_,
                                                       venueId_);
    // Closes without waiting for the deletion, which is not awaited above. The result true
    // therefore means that the deletion was started.
    closeWith(true);
}

} // namespace qiro::app
