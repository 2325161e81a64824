/*
 * Draws the form for adding or editing a venue in a bottom sheet and sends the result to the
 * server. The state lives in members such as types_, errors_, loading_ and saving_; rebuildForm,
 * rebuildConfig and refreshFooter turn it into fresh widgets, so a change sets the member first
 * and redraws after. load fills initial_, the baseline that isFormDirty compares with. Requests
 * run in spawned coroutines that keep a copy of alive_, so they can tell after an await whether
 * the page still exists. Saving, scheduling a deletion and cancelling one each close the sheet
 * with true when they succeed.
 */
#include "features/venues/presentation/venue_form_page.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/venue_appearance_media.h"
#include "features/venues/presentation/venue_appearance_page.h"
#include "features/venues/presentation/venue_domain_gateway_sheet.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/presentation/venues_offline_notice.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// The screens' bodies and footers, made by the constructor and handed to the sheet.
struct Parts {
    // The two lists can differ in length: an edit has three bodies but two footers, since the
    // statistics screen gives its footer up. An index valid for bodies need not be valid for
    // footers.
    QList<QWidget *> bodies;
    QList<QWidget *> footers;
};

// The base class is constructed before any member of the page, so the frame starts without screens
// and the constructor adds them through setScreens.
QiroBottomSheet::Params frameParams() {
    QiroBottomSheet::Params p;
    p.isFullScreen = true;
    p.discardTitle = QStringLiteral("خروج بدون ذخیره");
    return p;
}

// The pages of the form (one when adding, three when editing) and where to start.
QiroBottomSheet::Params makeParams(bool editing, int initialScreen, Parts &parts) {
    QiroBottomSheet::Params p;
    const int count = editing ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        auto *body = new QWidget;
        // The index is part of the name and the same throughout the page: 0 is the form, 1 the
        // display of unavailable items, 2 the statistics.
        body->setObjectName(QStringLiteral("venueFormBody%1").arg(i));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(AppSpacing::lg);
        auto *footer = new QWidget;
        footer->setObjectName(QStringLiteral("venueFormFooter%1").arg(i));
        auto *fl = new QVBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::s);
        parts.bodies << body;
        parts.footers << footer;
        QiroBottomSheetScreen screen;
        screen.body = body;
        screen.footer = footer;
        if (i == 0) {
            screen.title = editing ? QStringLiteral("ویرایش مجموعه") : QStringLiteral("افزودن مجموعه");
        } else if (i == 1) {
            screen.title = QStringLiteral("تنظیمات پیشرفته");
            screen.subtitle = QStringLiteral("نحوه نمایش و رفتار اقلام ناموجود در منو");
        } else {
            // The venue's figures: no footer, the subtitle follows the name.
            screen.title = QStringLiteral("آمار و کارایی مجموعه");
            // The screen has to let go of the footer, and the list has to drop it, because the
            // widget is deleted here. It was pushed last, so removeLast takes the right entry;
            // left in the list, it would be a dangling pointer for refreshFooter.
            screen.footer = nullptr;
            screen.showFooter = false;
            delete footer;
            parts.footers.removeLast();
        }
        p.screens.push_back(screen);
    }
    // A start outside the range moves to the nearest screen. When adding, count is 1 and a request
    // for 2 gives 0; when editing, 2 stays 2 and 5 also gives 2.
    p.currentScreenIndex = std::clamp(initialScreen, 0, count - 1);
    return p;
}

// The colour is passed as a function of the theme instead of a fixed value, so callers name a role
// and the label works out the colour.
ThemedLabel *text(const QString &t, const QFont &f, ColorRole c, QWidget *parent) {
    auto *l = new ThemedLabel(t, f, std::move(c), parent);
    l->setWordWrap(true);
    return l;
}

// The box above the form of a venue whose deletion is pending.
class DeletionNotice : public QWidget {
public:
    // The caller creates restore without a parent and wires its click to the page. Adding it to
    // the layout makes this box its parent, so the button is destroyed together with the notice.
    DeletionNotice(AppButton *restore, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("venueDeletionNotice"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
        v->addWidget(text(
            QStringLiteral("درخواست حذف این مجموعه ثبت شده است"), AppTypography::font(14, 700),
            [](const ThemeData &t) { return ThemeContextX::dangerText(t); }, this));
        v->addWidget(text(
            QStringLiteral("این مجموعه در صف حذف قرار دارد و تا پایان مهلت ۳ روزه حذف دائم خواهد شد."),
            AppTypography::font(13), [](const ThemeData &t) { return ThemeContextX::dangerText(t); }, this));
        v->addWidget(restore);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The theme is looked up on each paint, so nothing here has to be refreshed when the
        // colours change; a repaint is enough.
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(t.colors.error, 0.4), 1));
        p.setBrush(ThemeContextX::softDangerBackground(t));
        // A pen one pixel wide is centred on the outline, so the rectangle is drawn half a pixel
        // inwards. For a width of 100 it runs from 0.5 to 99.5 and the border covers 0 to 1 and 99
        // to 100, without being cut off at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

VenueFormPage::VenueFormPage(VenuePageContext ctx, std::optional<QString> venueId, int initialScreen, QWidget *parent)
    : QiroBottomSheet(frameParams(), parent), ctx_(std::move(ctx)), venueId_(std::move(venueId)) {
    setObjectName(QStringLiteral("venueFormPage"));
    Parts parts;
    QiroBottomSheet::Params pages = makeParams(venueId_.has_value(), initialScreen, parts);
    setScreens(std::move(pages.screens), pages.currentScreenIndex);
    bodies_ = parts.bodies;
    footers_ = parts.footers;
    // The cast holds because makeParams gives each body a QVBoxLayout; another layout type there
    // would break it without a compile error.
    for (QWidget *b : bodies_)
        bodyLayouts_ << static_cast<QVBoxLayout *>(b->layout());
    nameText_ = new AppTextController({}, this);
    descriptionText_ = new AppTextController({}, this);
    // Every edit re-checks dirtiness for the save button and the discard question.
    connect(nameText_, &AppTextController::textChanged, this, [this] {
        refreshFooter();
        refreshStatisticsTitle();
    });
    connect(descriptionText_, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    media_ = new VenueMediaState(ctx_.uploadImage, this);
    connect(media_, &VenueMediaState::changed, this, [this] { refreshFooter(); });
    ctx_.vendorContext.watch(this, [this] {
        // canView and canManage read this context, so a change of rights has to reach the fields,
        // the danger zone and the save buttons.
        rebuildForm();
        rebuildConfig();
        refreshFooter();
    });
    // load and loadDomain dereference venueId_ without a check of their own, so this test must
    // stay in front of them. A QCoro task runs at once up to its first suspension, which means
    // load already draws into bodyLayouts_ here; the layouts, controllers and media_ therefore
    // have to be ready by now.
    if (venueId_) {
        common::spawn(load(), QStringLiteral("load venue"));
        common::spawn(loadDomain(), QStringLiteral("venue domain"));
        // The sheet already starts on screen 2 through makeParams, but that body is empty until
        // showStatistics builds its content.
        if (initialScreen == 2) showStatistics();
    }
}

// Running coroutines share ownership of the flag, so they can still read it after the page is
// destroyed and then stop before using its members.
VenueFormPage::~VenueFormPage() { *alive_ = false; }

void VenueFormPage::showStatistics() {
    // value gives null past the end of the list, so for a new venue, which has one screen, the
    // method does nothing.
    QVBoxLayout *layout = bodyLayouts_.value(2);
    if (!layout || !venueId_) return;
    // Built on first sight, so an edit that never looks asks for no figures.
    if (!metrics_) {
        // Either branch sets metrics_, so the empty state also counts as built and a second visit
        // does not add another view to the layout.
        if (ctx_.metrics) {
            metrics_ = new EntityMetricView(EntityMetricView::Kind::tab, *ctx_.metrics, QStringLiteral("venues"),
                                            *venueId_, {}, bodies_[2]);
        } else {
            metrics_ = new EmptyStateView(QStringLiteral("آماری در دسترس نیست"),
                                          QStringLiteral("اطلاعات تحلیلی برای این آیتم هنوز ثبت نشده است."),
                                          AppIcon::analytics, {}, {}, bodies_[2]);
        }
        metrics_->setObjectName(QStringLiteral("venueStatistics"));
        layout->addWidget(metrics_);
        layout->addStretch(1);
    }
    refreshStatisticsTitle();
    setCurrentScreenIndex(2);
}

void VenueFormPage::refreshStatisticsTitle() {
    // Each edit of the name leads here, also for a new venue, where there is no screen 2 to give a
    // title to.
    if (!isEditing()) return;
    setScreenTitle(2, QStringLiteral("آمار و کارایی مجموعه"), nameText_->text());
}

QCoro::Task<void> VenueFormPage::loadDomain() {
    // The flag and the id are copied into the coroutine, which then needs no member of the page
    // until the flag has been checked after the await.
    const auto alive = alive_;
    const QString id = *venueId_;
    std::optional<VenueCustomDomain> domain;
    try {
        domain = co_await ctx_.venues.domains().getCustomDomain(id);
    } catch (const std::exception &) {
        // A failed lookup leaves the tile at its default.
    }
    if (!*alive) co_return;
    // After a failed lookup the local value is empty, so a record from an earlier call is cleared
    // as well and the tile goes back to the neutral chip. This matters when the lookup runs again
    // after the domain sheet closes.
    domain_ = std::move(domain);
    fillDomainTile();
}

bool VenueFormPage::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("venues")); }

bool VenueFormPage::isFormDirty() const {
    if (media_ && media_->isDirty()) return true;
    // The raw texts are compared, so a trailing space counts as an edit even though body() trims
    // it.
    if (nameText_->text() != initial_.name || descriptionText_->text() != initial_.description) return true;
    if (outOfStock_ != initial_.outOfStock) return true;
    // With equal sizes and no duplicates, checking membership one way is enough, and order plays
    // no part. Unticking the first of two types and ticking it again moves it to the end, yet the
    // form counts as unchanged.
    if (types_.size() != initial_.types.size()) return true;
    for (VenueType t : types_)
        if (!initial_.types.contains(t)) return true;
    return false;
}

QCoro::Task<void> VenueFormPage::load() {
    // Set before the redraw, which then shows the loading view in place of the fields.
    loading_ = true;
    rebuildForm();
    const auto alive = alive_;
    std::optional<Venue> venue;
    QString failure;
    try {
        venue = (co_await ctx_.venues.repository().getVenue(*venueId_)).data;
    } catch (const std::exception &e) {
        failure = userMessage(e);
    }
    if (!*alive) co_return;
    loading_ = false;
    if (venue) {
        loaded_ = venue;
        // The baseline is filled before the controllers, because their textChanged signal runs
        // refreshFooter and compares with it. Between the two setText calls the form can still
        // count as changed; the refreshFooter at the end settles it.
        initial_.name = venue->name;
        initial_.description = venue->description.value_or(QString());
        initial_.types = venue->types;
        // A venue without a config gets show_with_price as its baseline, so showing that default
        // does not count as an edit.
        initial_.outOfStock = venue->config ? venue->config->outOfStockDisplay : QStringLiteral("show_with_price");
        types_ = initial_.types;
        outOfStock_ = initial_.outOfStock;
        nameText_->setText(initial_.name);
        descriptionText_->setText(initial_.description);
        // The medium cover and the thumbnail are what the previews need; the
        // full pictures only stand in when those are missing.
        media_->setExisting(venue->coverMediumUrl ? venue->coverMediumUrl : venue->coverImageUrl, venue->logoUrl,
                            venue->foodFallbackImageUrl ? venue->foodFallbackImageUrl
                                                        : venue->foodFallbackThumbnailUrl);
    } else {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در دریافت اطلاعات: ") + failure);
    }
    rebuildForm();
    rebuildConfig();
    refreshFooter();
}

void VenueFormPage::rebuildForm() {
    QVBoxLayout *layout = bodyLayouts_.value(0);
    if (!layout) return;
    clearLayout(layout);
    // The widgets behind these members are gone once the layout is cleared. They are reset before
    // the early returns below, since fillDomainTile and toggleVenueType take a null or an empty
    // list to mean that the form is not on screen.
    name_ = nullptr;
    description_ = nullptr;
    domainHost_ = nullptr;
    typeCards_.clear();
    typesHeader_ = nullptr;
    typesCount_ = nullptr;
    QWidget *body = bodies_[0];
    if (!ctx_.vendorContext.state().canView(QStringLiteral("venues"))) {
        const auto toDashboard = [this] {
            // The router getter is copied first, because closing the sheet may end the page and
            // ctx_ with it. The navigation comes after the close and is skipped when there is no
            // router.
            const auto router = ctx_.router;
            closeWith(std::nullopt);
            if (Router *r = router ? router() : nullptr) r->go(QStringLiteral("/dashboard"));
        };
        layout->addWidget(new UnauthorizedPageView(QStringLiteral("مجموعه‌ها"), toDashboard, body));
        return;
    }
    if (loading_) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body));
        return;
    }
    if (loaded_ && loaded_->deletionScheduledAt) {
        auto *restore = new AppButton(QStringLiteral("بازیابی و لغو حذف"), AppButtonType::primary, AppIcon::undo);
        restore->setObjectName(QStringLiteral("venueRestoreButton"));
        // cancelDeletion shares saving_ with save, so the button shows progress and is locked
        // during either of them.
        restore->setLoading(saving_);
        restore->setEnabled(canManage() && !saving_);
        connect(restore, &AppButton::clicked, this,
                [this] { common::spawn(cancelDeletion(), QStringLiteral("cancel venue deletion")); });
        layout->addWidget(new DeletionNotice(restore, body));
    }
    // The pictures come first: the cover heads the venue as its page shows it.
    layout->addWidget(
        new VenueMediaSection(*media_, types_.isEmpty() ? VenueType::restaurant : types_.first(), enabled(), body));
    // The typed text belongs to the controller, which the page owns. That is why the field can be
    // thrown away and rebuilt at any time without losing input.
    name_ = new AppTextField(nameText_, body);
    name_->setObjectName(QStringLiteral("venueNameField"));
    name_->setLabel(QStringLiteral("نام مجموعه *"));
    // errors_ is keyed by field name. save puts the messages of a validation failure there, and
    // its own message when the name is empty.
    name_->setErrorText(errors_.contains(QStringLiteral("name")) ? std::optional(errors_[QStringLiteral("name")])
                                                                 : std::nullopt);
    name_->setEnabled(enabled());
    layout->addWidget(name_);

    auto *typesHeader = new QHBoxLayout;
    typesHeader->addWidget(text(
                               QStringLiteral("نوع فعالیت مجموعه *"), AppTypography::font(14, 700),
                               [](const ThemeData &t) { return t.colors.onSurface; }, body),
                           1);
    // Kept so that toggleVenueType can swap the count chip in this row without rebuilding the
    // form.
    typesHeader_ = typesHeader;
    typesCount_ = typesCountChip(body);
    typesHeader->addWidget(typesCount_);
    layout->addLayout(typesHeader);
    auto *grid = new QGridLayout;
    grid->setSpacing(AppSpacing::m);
    const auto &all = venue_type::all();
    for (int i = 0; i < all.size(); ++i) {
        const VenueType t = all[i];
        auto *card = new VenueTypeGridCard(
            t, types_.contains(t), enabled(), [this, t] { toggleVenueType(t); }, body);
        // typeCards_ follows the order of venue_type::all(), and toggleVenueType depends on it
        // when it updates the cards by index.
        typeCards_ << card;
        // Two cards to a row: the card with index 3 goes to row 1, column 1.
        grid->addWidget(card, i / 2, i % 2);
    }
    layout->addLayout(grid);
    if (errors_.contains(QStringLiteral("types"))) {
        auto *e = text(
            errors_[QStringLiteral("types")], AppTypography::font(12),
            [](const ThemeData &t) { return t.colors.error; }, body);
        e->setObjectName(QStringLiteral("venueTypesError"));
        layout->addWidget(e);
    }
    description_ = new AppTextField(descriptionText_, body);
    description_->setObjectName(QStringLiteral("venueDescriptionField"));
    description_->setLabel(QStringLiteral("توضیحات مجموعه"));
    description_->setMaxLines(4);
    description_->setMinLines(4);
    description_->setErrorText(errors_.contains(QStringLiteral("description"))
                                   ? std::optional(errors_[QStringLiteral("description")])
                                   : std::nullopt);
    description_->setEnabled(enabled());
    layout->addWidget(description_);

    if (isEditing()) {
        layout->addWidget(text(
            QStringLiteral("ماژول‌ها و ابزارهای مجموعه"), AppTypography::font(15, 700),
            [](const ThemeData &t) { return t.colors.onSurface; }, body));
        if (ctx_.appearance) {
            auto *appearance = new QiroGlanceableHubTile(
                AppIcon::palette, QStringLiteral("ظاهر و قالب منو"),
                QStringLiteral("شخصی‌سازی رنگ‌ها و تم اختصاصی"), nullptr, body);
            appearance->setObjectName(QStringLiteral("venueAppearanceTile"));
            connect(appearance, &QiroGlanceableHubTile::tapped, this, [this] {
                common::spawn(VenueAppearanceBottomSheet::show(this, ctx_, *venueId_), QStringLiteral("appearance"));
            });
            layout->addWidget(appearance);
        }
        auto *advanced = new QiroGlanceableHubTile(AppIcon::settingsTune, QStringLiteral("تنظیمات پیشرفته نمایش"),
                                                   QStringLiteral("نحوه نمایش اقلام ناموجود در منو"), nullptr, body);
        advanced->setObjectName(QStringLiteral("venueAdvancedTile"));
        connect(advanced, &QiroGlanceableHubTile::tapped, this, [this] { setCurrentScreenIndex(1); });
        layout->addWidget(advanced);
        // Its own host: the domain arrives later and replaces only this tile.
        domainHost_ = new QWidget(body);
        auto *host = new QVBoxLayout(domainHost_);
        host->setContentsMargins(0, 0, 0, 0);
        // The domain record may have arrived before this rebuild or may still be on its way. The
        // tile is drawn from domain_ as it stands, and loadDomain redraws it later.
        fillDomainTile();
        layout->addWidget(domainHost_);
        auto *statistics = new QiroGlanceableHubTile(AppIcon::analytics, QStringLiteral("آمار و کارایی مجموعه"),
                                                     QStringLiteral("بازدیدها، تعاملات و آمار تحلیلی"), nullptr, body);
        statistics->setObjectName(QStringLiteral("venueStatisticsTile"));
        // Goes through showStatistics instead of setting the index directly, since that call also
        // builds the content on the first visit.
        connect(statistics, &QiroGlanceableHubTile::tapped, this, [this] { showStatistics(); });
        layout->addWidget(statistics);
        if (canManage()) {
            auto *danger = new AppDangerZoneSection(
                QStringLiteral("حذف مجموعه"),
                QStringLiteral(
                    "با حذف این مجموعه، تمام شعبه‌ها، منوها و اطلاعات مرتبط با آن حذف خواهند شد. این عملیات غیرقابل بازگشت است."),
                QStringLiteral("حذف مجموعه"), [this] { common::spawn(deleteVenue(), QStringLiteral("delete venue")); },
                saving_, !saving_, body);
            danger->setObjectName(QStringLiteral("venueDangerZone"));
            layout->addWidget(danger);
        }
    }
    layout->addStretch(1);
}

QWidget *VenueFormPage::typesCountChip(QWidget *parent) const {
    // The text starts with a right-to-left mark, so its first strong character is right-to-left
    // and the number in front does not affect the direction.
    auto *count = new AppStatusChip(QStringLiteral("\u200F") +
                                        MoneyFormatter::convertEnglishToPersianNumbers(QString::number(types_.size())) +
                                        QStringLiteral(" مورد انتخاب شده"),
                                    AppStatusChipType::info, AppIcon::none, parent);
    count->setObjectName(QStringLiteral("venueTypesCount"));
    return count;
}

void VenueFormPage::fillDomainTile() {
    // There is no host while the loading or no-access view is shown. The record then just waits in
    // domain_ until rebuildForm makes the tile.
    if (!domainHost_) return;
    clearLayout(domainHost_->layout());
    // No record, a record without a domain and a blank domain all end as an empty string, which
    // selects the general subtitle below.
    const QString domainName = domain_ && domain_->domain ? domain_->domain->trimmed() : QString();
    AppStatusChip *domainChip = nullptr;
    // The neutral chip covers a missing record, a failed lookup and any status that is neither
    // approved nor pending.
    if (domain_ && domain_->isApproved())
        domainChip = new AppStatusChip(QStringLiteral("متصل"), AppStatusChipType::success, AppIcon::none);
    else if (domain_ && domain_->isPending())
        domainChip = new AppStatusChip(QStringLiteral("در انتظار تأیید"), AppStatusChipType::warning, AppIcon::none);
    else
        domainChip = new AppStatusChip(QStringLiteral("نیازمند تنظیم"), AppStatusChipType::neutral, AppIcon::none);
    domainChip->setObjectName(QStringLiteral("venueDomainChip"));
    auto *domainTile = new QiroGlanceableHubTile(
        AppIcon::business, QStringLiteral("دامنه، اینماد و درگاه پرداخت"),
        domainName.isEmpty() ? QStringLiteral("اتصال دامنه برند و درگاه آنلاین") : domainName, domainChip, domainHost_);
    domainTile->setObjectName(QStringLiteral("venueDomainTile"));
    connect(domainTile, &QiroGlanceableHubTile::tapped, this,
            [this] { common::spawn(openDomainGateway(), QStringLiteral("venue domain")); });
    domainHost_->layout()->addWidget(domainTile);
}

void VenueFormPage::rebuildConfig() {
    QVBoxLayout *layout = bodyLayouts_.value(1);
    if (!layout) return;
    clearLayout(layout);
    // Stays empty when the form is not enabled, so the view gets no way to change outOfStock_.
    std::function<void(const QString &)> onChanged;
    if (enabled()) onChanged = [this](const QString &v) { setOutOfStockDisplay(v); };
    layout->addWidget(new VenueConfigFormView(outOfStock_, onChanged, bodies_[1]));
    layout->addStretch(1);
}

void VenueFormPage::refreshFooter() {
    // The buttons are made anew on each call, so the pointers to the old ones are dropped before
    // their layouts are cleared.
    saveButtons_.clear();
    save_ = nullptr;
    for (int i = 0; i < footers_.size(); ++i) {
        auto *layout = footers_[i]->layout();
        clearLayout(layout);
        auto *button =
            new AppButton(QStringLiteral("ذخیره مجموعه"), AppButtonType::primary, AppIcon::none, footers_[i]);
        button->setObjectName(QStringLiteral("venueSaveButton"));
        button->setFullWidth(true);
        button->setLoading(saving_);
        // A running upload does not hold the save back; the save sends the pictures already staged.
        button->setEnabled(canManage() && !saving_ && !loading_ && isFormDirty());
        connect(button, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save venue")); });
        layout->addWidget(button);
        if (!canManage()) {
            auto *note = text(
                QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12),
                [](const ThemeData &t) { return t.colors.error; }, footers_[i]);
            note->setAlignment(Qt::AlignCenter);
            layout->addWidget(note);
        }
        saveButtons_ << button;
        // save_ ends as the button of the shown screen, with the first button as the fallback. On
        // screen 1 the second pass replaces the first choice; on the statistics screen no index
        // matches and the button of screen 0 stays.
        if (i == shownScreen() || !save_) save_ = button;
    }
    setHasUnsavedChanges(isFormDirty());
}

void VenueFormPage::toggleVenueType(VenueType type) {
    if (!enabled()) return;
    // The same fallback to restaurant as in rebuildForm, so the comparison further down matches
    // what the cover section was given.
    const VenueType firstBefore = types_.isEmpty() ? VenueType::restaurant : types_.first();
    const bool hadTypesError = errors_.contains(QStringLiteral("types"));
    // The last remaining type cannot be unticked: the tap shows a notice and leaves types_ as it
    // is.
    if (types_.contains(type) && types_.size() == 1) {
        QiroToast::showInfo(QStringLiteral("حداقل یک مورد"), this,
                            QStringLiteral("مجموعه باید حداقل دارای یک نوع فعالیت باشد."));
    } else if (types_.contains(type)) {
        types_.removeAll(type);
    } else {
        types_ << type;
    }
    // The message goes after a refused tap too. hadTypesError remembers that it was there, as its
    // line can only be removed by a rebuild.
    errors_.remove(QStringLiteral("types"));
    if (ctx_.tracker) {
        Json meta = Json::object();
        meta["action"] = "venue_form_type_toggle";
        meta["type"] = venue_type::code(type).toStdString();
        // Read after the change, so this is the new state; a refused untick reports true.
        meta["selected"] = types_.contains(type);
        ctx_.tracker->trackClick(venueId_.value_or(QStringLiteral("new")), QStringLiteral("venue"), meta);
    }
    // With two types selected, unticking the first makes the other one first and leads to a full
    // rebuild, while unticking the second only updates the cards and the chip.
    const VenueType firstNow = types_.isEmpty() ? VenueType::restaurant : types_.first();
    // The cover's placeholder follows the first type and the error line goes:
    // those need the form again; a plain tick changes the cards in place.
    if (hadTypesError || firstNow != firstBefore || typeCards_.size() != venue_type::all().size() || !typesHeader_) {
        rebuildForm();
    } else {
        const auto &all = venue_type::all();
        for (int i = 0; i < all.size(); ++i)
            typeCards_[i]->setSelected(types_.contains(all[i]));
        QWidget *old = typesCount_;
        typesCount_ = typesCountChip(old->parentWidget());
        // The layout hands back the old widget's item: ours to delete.
        delete typesHeader_->replaceWidget(old, typesCount_);
        // deleteLater leaves the old chip alive until control returns to the event loop, after the
        // new one has taken its place in the row.
        old->deleteLater();
        // Qt does not show a new child merely because its parent is already visible.
        typesCount_->show();
    }
    refreshFooter();
}

void VenueFormPage::setOutOfStockDisplay(const QString &value) {
    // Stored before the two calls, as both read it: rebuildConfig for the selected option,
    // refreshFooter to see whether the form has changed.
    outOfStock_ = value;
    rebuildConfig();
    refreshFooter();
}

// Sends all the text fields, the types and the display option, changed or not. A cleared
// description goes out as an empty string instead of being left out, and media_ adds its own part
// at the end.
Json VenueFormPage::body() const {
    Json b = Json::object();
    b["name"] = nameText_->text().trimmed().toStdString();
    Json codes = Json::array();
    for (const QString &c : venue_type::toCodes(types_))
        codes.push_back(c.toStdString());
    b["types"] = codes;
    b["description"] = descriptionText_->text().trimmed().toStdString();
    b["out_of_stock_display"] = outOfStock_.toStdString();
    media_->writeTo(b);
    return b;
}

QCoro::Task<void> VenueFormPage::save() {
    // A name made only of spaces counts as empty, because body() would trim it to nothing. The
    // check comes before saving_ is set, so this exit has no flag to undo.
    if (nameText_->text().trimmed().isEmpty()) {
        errors_ = {{QStringLiteral("name"), QStringLiteral("وارد کردن نام مجموعه الزامی است")}};
        // The save button is also on the settings screen, so the user is taken to the one where
        // the message appears.
        setCurrentScreenIndex(0);
        rebuildForm();
        co_return;
    }
    // Set before the redraws, which lock the save buttons and show progress, so a second save
    // cannot be started from them.
    saving_ = true;
    errors_.clear();
    rebuildForm();
    rebuildConfig();
    refreshFooter();
    const auto alive = alive_;
    // Taken before the request is awaited, so what is sent is the form as it stood when the save
    // began.
    const Json data = body();
    // These two mark a failure. A save queued offline sets neither, so it passes the test below
    // and closes the form like a completed one.
    std::optional<AppError> appError;
    bool otherFailure = false;
    try {
        if (venueId_)
            co_await ctx_.venues.venueMutations().updateVenue(*venueId_, data);
        else
            co_await ctx_.venues.venueMutations().createVenue(data);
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
        closeWith(true);
        co_return;
    }
    saving_ = false;
    if (appError && appError->code() == AppErrorCode::validation) {
        // Validation failures keep the sheet open for another try. Messages keyed name, types or
        // description appear at their fields in the rebuilt form, and the general message goes
        // into the toast.
        errors_.clear();
        for (const auto &[field, message] : appError->errors().entries())
            errors_[field] = message;
        if (errors_.contains(QStringLiteral("name")) || errors_.contains(QStringLiteral("description")))
            setCurrentScreenIndex(0);
        rebuildForm();
        rebuildConfig();
        refreshFooter();
        QiroToast::showError(QStringLiteral("خطا"), this, appError->message());
        co_return;
    }
    // Other failures take a different way out: the toast gives the reason and the sheet closes
    // with false.
    rebuildForm();
    refreshFooter();
    QiroToast::showError(QStringLiteral("خطا"), this,
                         appError ? appError->message() : QStringLiteral("خطای سیستمی رخ داد"));
    closeWith(false);
}

QCoro::Task<void> VenueFormPage::openDomainGateway() {
    const auto alive = alive_;
    const QString id = *venueId_;
    // The stored name is preferred, so a rename not yet saved is not passed on. The field's text
    // stands in when no venue has been loaded.
    const QString name = loaded_ ? loaded_->name : nameText_->text();
    co_await VenueDomainGatewaySheet::show(this, ctx_, id, name);
    // The sheet returns no result, so the record is fetched again after each visit, whether or not
    // something changed there.
    if (*alive) co_await loadDomain();
}

QCoro::Task<void> VenueFormPage::deleteVenue() {
    if (!venueId_) co_return;
    const QString id = *venueId_;
    VenuesFeature *feature = &ctx_.venues;
    const auto alive = alive_;
    // Both callbacks capture the feature pointer and a copy of the id instead of this, so neither
    // reads a member of the page when the code sheet calls it.
    const OtpConfirmBottomSheet::RequestCode request = [feature, id]() {
        return feature->venueMutations().requestDeleteOtp(id);
    };
    const OtpConfirmBottomSheet::VerifyCode verify = [feature, id](QString code) {
        return feature->venueMutations().scheduleVenueDeletion(id, std::move(code));
    };
    const bool done = co_await OtpConfirmBottomSheet::show(this, request, verify);
    // The deletion is requested by verify inside the code sheet, so only the result is handled
    // here: true closes the form, false leaves it as it was.
    if (*alive && done) closeWith(true);
}

QCoro::Task<void> VenueFormPage::cancelDeletion() {
    if (!venueId_) co_return;
    saving_ = true;
    rebuildForm();
    refreshFooter();
    const auto alive = alive_;
    QString failure;
    bool ok = false;
    try {
        co_await ctx_.venues.venueMutations().cancelVenueDeletion(*venueId_);
        ok = true;
    } catch (const std::exception &e) {
        failure = userMessage(e);
    }
    if (!*alive) co_return;
    // Success closes the form instead of loading the venue again; whoever opened it gets the same
    // true as after a save.
    if (ok) {
        closeWith(true);
        co_return;
    }
    // Cleared before the redraw, or the restore button would be built locked and still showing
    // progress, leaving no way to try again.
    saving_ = false;
    rebuildForm();
    refreshFooter();
    QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در لغو حذف: ") + failure);
}

} // namespace qiro::app
