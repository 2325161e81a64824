/*
 * Builds the vendor's branch list: its loading placeholder, the branch cards, and the page that
 * searches, filters, counts and edits them. The page holds a selected venue key, and the matching
 * notifier is handed to a PagedListPage along with callbacks that choose the branches to show and
 * make their cards. Changes of search text, filter, venues or connectivity go through render(),
 * which syncs that list; its synced signal then updates the count line, the venue chips and the
 * empty view. The card actions are coroutines that find the branch by id and copy what they need
 * before opening a sheet.
 */
#include "features/venues/presentation/branches_list_page.h"

#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branch_menus_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/network_online_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/presentation/delivery_zones_sheet.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// A service the branch offers, as a green pill on the cover's dark plate.
class ServiceBadge : public QWidget {
public:
    ServiceBadge(const QString &text, QWidget *parent) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        auto *l = new ThemedLabel(
            text, AppTypography::font(12, 600), [](const ThemeData &t) { return t.onMedia; }, this);
        l->setWordWrap(false);
        row->addWidget(l);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green = AppTheme::of(this).status.success;
        const QColor fill = withOpacity(green, 0.25), border = withOpacity(green, 0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // A 1 px pen is drawn centred on its path, so half a pixel is taken off each side to keep
        // the border inside the widget. A badge 24 px high gives a rect of 23 and a radius of
        // 11.5, which makes the ends round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The dark translucent plate at the foot of the cover: the name, then the
// venue and the services.
class BranchPlate : public QWidget {
public:
    BranchPlate(const Branch &b, const QString &venueName, QWidget *parent) : QWidget(parent) {
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
        v->setSpacing(AppSpacing::xs);
        auto *name = new ThemedLabel(
            b.name, AppTypography::font(15, 700), [](const ThemeData &t) { return t.onMedia; }, this);
        name->setElide(true);
        name->setObjectName(QStringLiteral("branchCardName"));
        v->addWidget(name);
        // Made without a parent, because whether the row is used at all is known only after the
        // venue and the badges have been tried.
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        if (!venueName.isEmpty()) {
            auto *venue = new QWidget(this);
            venue->setObjectName(QStringLiteral("branchCardVenue"));
            auto *vr = new QHBoxLayout(venue);
            vr->setContentsMargins(0, 0, 0, 0);
            vr->setSpacing(AppSpacing::xxs);
            auto *glyph = new AppIconButton(
                AppIcon::storefront, 14, 16, [](const ThemeData &t) { return withOpacity(t.onMedia, 220 / 255.0); },
                venue);
            // The button serves as a plain glyph here. Mouse events pass through it to the widgets
            // below, so a tap on it still counts as a tap on the card.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            vr->addWidget(glyph);
            auto *l = new ThemedLabel(
                venueName, AppTypography::font(12),
                [](const ThemeData &t) { return withOpacity(t.onMedia, 220 / 255.0); }, venue);
            l->setObjectName(QStringLiteral("branchCardVenueName"));
            l->setWordWrap(false);
            vr->addWidget(l);
            row->addWidget(venue);
        }
        const auto badge = [&](bool on, const QString &text, const char *name) {
            if (!on) return;
            auto *w = new ServiceBadge(text, this);
            w->setObjectName(QString::fromLatin1(name));
            row->addWidget(w);
        };
        badge(b.hasDelivery, QStringLiteral("دلیوری"), "branchCardDelivery");
        badge(b.hasTakeaway, QStringLiteral("بیرون‌بر"), "branchCardTakeaway");
        badge(b.hasDineIn, QStringLiteral("سالن"), "branchCardDineIn");
        if (row->count() > 0) {
            row->addStretch(1);
            v->addLayout(row);
        } else {
            // With neither venue nor service the row was never added to the plate's layout, so
            // nothing else owns it. Dropping it also saves the plate an empty line and its
            // spacing.
            delete row;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppTheme::of(this).mediaScrim, 120 / 255.0));
        p.drawRoundedRect(rect(), 12, 12);
    }
};

// The options button over a dark disc, readable on any cover.
class DiscButton : public QWidget {
public:
    // Takes ownership of the button, which BranchCard makes without a parent. The button covers
    // the full 32 px square, so the disc is just its background and the taps stay with the button.
    DiscButton(AppIconButton *button, QWidget *parent) : QWidget(parent) {
        setFixedSize(32, 32);
        button->setParent(this);
        button->setGeometry(0, 0, 32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppTheme::of(this).mediaScrim, 90 / 255.0));
        p.drawEllipse(QRectF(rect()));
    }
};

// The 125 px band: cover, status chip and options at the top, the plate at the foot.
class BranchCardHeader : public QWidget {
public:
    // The children sit in no layout and overlap. Later siblings are stacked above earlier ones, so
    // the cover has to be made first, or it would hide the chip, the disc and the plate.
    BranchCardHeader(const Branch &b, const QString &venueName, VenueType type, AppIconButton *options, QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(125);
        // The first address that is neither unset nor empty wins: the image, then the medium
        // cover, then the full cover. With an empty imageUrl and a coverMediumUrl, the medium
        // cover is used. If all three are missing, the cover widget still gets the venue type.
        std::optional<QString> url = b.imageUrl;
        if (!url || url->isEmpty()) url = b.coverMediumUrl;
        if (!url || url->isEmpty()) url = b.coverImageUrl;
        cover_ = new VenueCoverImage(type, url, this);
        chip_ = b.isActive
                    ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, this)
                    : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral, AppIcon::none, this);
        chip_->setObjectName(QStringLiteral("branchCardStatus"));
        disc_ = new DiscButton(options, this);
        plate_ = new BranchPlate(b, venueName, this);
        plate_->setObjectName(QStringLiteral("branchCardPlate"));
    }

protected:
    // Places the children by hand and mirrors them for right-to-left, since no layout does it. The
    // chip and the plate keep to the leading edge, and the options disc to the trailing one.
    void resizeEvent(QResizeEvent *) override {
        cover_->setGeometry(rect());
        const QSize chip = chip_->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In a right-to-left card 400 px wide, a chip of 60 px starts at 400 - 10 - 60 = 330;
        // left-to-right it starts at 10.
        chip_->setGeometry(rtl ? width() - 10 - chip.width() : 10, 10, chip.width(), chip.height());
        disc_->move(rtl ? 8 : width() - 8 - 32, 8);
        // The plate is as wide as its content asks, at least 160, but the card's width less 20 has
        // the last word. In a 340 px card a hint of 120 gives 160 and a hint of 500 gives 320; in
        // a 150 px card the result is 130, below the minimum.
        const int plateWidth = std::min(width() - 20, std::max(160, plate_->sizeHint().width()));
        const int plateHeight = plate_->sizeHint().height();
        // The plate grows upwards from 10 px above the foot: in the 125 px band a plate 50 px high
        // starts at 65.
        plate_->setGeometry(rtl ? width() - 10 - plateWidth : 10, height() - 10 - plateHeight, plateWidth, plateHeight);
    }

private:
    VenueCoverImage *cover_;
    AppStatusChip *chip_;
    DiscButton *disc_;
    BranchPlate *plate_;
};

// The ordering chip's own colours: green on, slate off, amber when the venue
// still lacks what online ordering needs.
QColor orderingColour(const BranchOrderingChip &state, const ThemeData &t) {
    // On is tested first, so an enabled branch is green whatever its setup says.
    if (state.on) return t.status.success;
    if (state.needsSetup) return t.status.onWarningSoft;
    return t.colors.outline;
}

} // namespace

namespace {

// Six placeholders: two abreast in 240 px cells on a wide window, else a column.
QGridLayout *branchListSkeleton(bool wide, QWidget *parent) {
    // The grid is returned without a parent; the caller has to add it to a layout, which then owns
    // it. The cards themselves belong to the given parent widget.
    auto *grid = new QGridLayout;
    grid->setSpacing(AppSpacing::md);
    const int columns = wide ? 2 : 1;
    for (int i = 0; i < 6; ++i) {
        QWidget *card = branchCardSkeleton(i * 0.1, parent);
        if (wide) card->setFixedHeight(240);
        // 1408 is the page's widest content: 1440 less the 16 px margin on both sides.
        card->setMaximumWidth(1408);
        // Division gives the row and the remainder the column: with two columns card 3 lands in
        // row 1, column 1, and with one column the row is i itself.
        grid->addWidget(card, i / columns, i % columns);
    }
    return grid;
}

} // namespace

BranchesLoadingPage::BranchesLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("branchesLoadingPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    outer->setSpacing(AppSpacing::md);
    auto *title = new ThemedLabel(
        QStringLiteral("شعبه‌ها"), AppTypography::font(22, 800),
        [](const ThemeData &t) { return t.colors.onSurface; }, this);
    title->setObjectName(QStringLiteral("branchesLoadingTitle"));
    outer->addWidget(title);
    body_ = new QVBoxLayout;
    outer->addLayout(body_);
    outer->addStretch(1);
    // Starts with the single column, as no width is known yet; a first resize to 900 px or more
    // swaps it for two.
    build(false);
}

void BranchesLoadingPage::build(bool wide) {
    // Resize events come in a stream while a window is dragged, so the cards are made again only
    // when the width crosses the limit, not at each event.
    if (wide_ == wide) return;
    wide_ = wide;
    clearLayout(body_);
    body_->addLayout(branchListSkeleton(wide, this));
}

void BranchesLoadingPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Beyond 1440 px the content stays centred at that width.
    const int side = 16 + std::max(0, (width() - 1440) / 2);
    // At 1600 px each side gets 16 + 80 = 96, which leaves 1408 for the content, the same as at
    // exactly 1440. Below that the margin stays 16.
    layout()->setContentsMargins(side, AppSpacing::lg, side, AppSpacing::lg);
    // The same 900 px limit as in BranchesListPage, so the placeholders stand in as many columns
    // as a list of several cards will.
    build(width() >= 900);
}

QString branchOrderingSetupHint(const OnlineOrderingEligibility &e) {
    // What the chip's "prerequisites" are: the cloud's own reasons when it gives them, else the
    // ones its flags show missing.
    QStringList missing;
    // Blank reasons are dropped, so a list holding nothing but spaces counts as no reasons and
    // falls through to the flags.
    for (const QString &reason : e.reasons)
        if (!reason.trimmed().isEmpty()) missing << reason.trimmed();
    if (missing.isEmpty()) {
        if (!e.hasActiveDomain) missing << QStringLiteral("دامنه فعال برای منوی آنلاین");
        if (!e.hasActiveEnamad) missing << QStringLiteral("نماد اعتماد الکترونیکی (اینماد)");
        if (!e.hasActivePaymentGateway) missing << QStringLiteral("درگاه پرداخت فعال");
    }
    // Not eligible, yet with no reason given and no flag missing: a general sentence is used, so
    // the tooltip is never an empty list.
    if (missing.isEmpty())
        return QStringLiteral(
            "پیش‌نیازهای سفارش‌گیری آنلاین هنوز کامل نشده است.");
    // The prefix already carries the first bullet and the join puts one before each later item, so
    // two reasons give two bulleted lines.
    return QStringLiteral("برای سفارش‌گیری آنلاین لازم است:\n• ") +
           missing.join(QStringLiteral("\n• "));
}

// The order of the tests matters: ordering that is switched on is shown as on even when the
// eligibility record says no. A branch with no eligibility record at all counts as simply off, not
// as lacking setup, so needsSetup implies that the record is there.
BranchOrderingChip branchOrderingChip(const Branch &b) {
    if (b.isOrderingEnabled) return {QStringLiteral("سفارش‌گیری فعال"), true, false};
    if (b.onlineOrderingEligibility && !b.onlineOrderingEligibility->isEligible)
        return {QStringLiteral("نیازمند تنظیم پیش‌نیازها"), false, true};
    return {QStringLiteral("سفارش‌گیری غیرفعال"), false, false};
}

// Builds the card once from a snapshot of the branch; nothing here updates it later, so a changed
// branch needs a new card. The callbacks may be empty. The object name carries the branch id,
// which tells the cards of a list apart.
BranchCard::BranchCard(const Branch &b, const QString &venueName, VenueType venueType, std::function<void()> onTap,
                       std::function<void()> onOptions, std::function<void()> onManageMenus, QWidget *parent)
    : QWidget(parent), id_(b.id) {
    setObjectName(QStringLiteral("branchCard_") + b.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this);
    card->setTappable(true);
    // Tested at the tap, because calling an empty std::function throws.
    connect(card, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    outer->addWidget(card);
    auto *column = new QWidget(card);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Made without a parent on purpose: the header passes it to DiscButton, which adopts it.
    auto *options = new AppIconButton(AppIcon::moreVert, 18, 32, [](const ThemeData &t) { return t.onMedia; });
    options->setObjectName(QStringLiteral("branchCardOptions"));
    connect(options, &AppIconButton::clicked, this, [onOptions] {
        if (onOptions) onOptions();
    });
    // The list's name for the venue, else the one the branch carries.
    const QString venue = !venueName.isEmpty() ? venueName : b.venueName.value_or(QString());
    v->addWidget(new BranchCardHeader(b, venue, venueType, options, column));

    auto *body = new QWidget(column);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(AppSpacing::ml, AppSpacing::m, AppSpacing::ml, AppSpacing::s);
    bl->setSpacing(AppSpacing::sm);
    const QString address = b.address.value_or(QString());
    const QString phone = b.phoneNumber.value_or(QString());
    // With neither address nor phone the whole row is left out, so it takes no spacing either.
    if (!address.isEmpty() || !phone.isEmpty()) {
        auto *contact = new QHBoxLayout;
        contact->setSpacing(AppSpacing::xs);
        const auto muted = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
        if (!address.isEmpty()) {
            auto *glyph = new AppIconButton(AppIcon::locationOn, 14, 16, muted, body);
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            contact->addWidget(glyph);
            auto *addr = new ThemedLabel(address, AppTypography::font(12), muted, body);
            // The address takes the spare width and is cut short when the row is tight, while the
            // phone number keeps its full width and stays readable.
            addr->setElide(true);
            addr->setObjectName(QStringLiteral("branchCardAddress"));
            contact->addWidget(addr, 1);
        }
        if (!phone.isEmpty()) {
            auto *phoneGlyph = new AppIconButton(AppIcon::phone, 14, 16, muted, body);
            phoneGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            contact->addWidget(phoneGlyph);
            auto *tel = new ThemedLabel(common::toPersianDigits(phone), AppTypography::figures(12), muted, body);
            tel->setObjectName(QStringLiteral("branchCardPhone"));
            tel->setWordWrap(false);
            contact->addWidget(tel);
        }
        // Normally the address fills the row. Without it a stretch has to, or the phone's glyph
        // and number would be spread over the width.
        if (address.isEmpty()) contact->addStretch(1);
        bl->addLayout(contact);
    }
    auto *chips = new FlowLayout(nullptr, AppSpacing::s);
    const BranchOrderingChip ordering = branchOrderingChip(b);
    // The colour function keeps its own copy of the chip's state, because it can be called long
    // after this constructor's locals are gone.
    auto *orderingChip = statChip(
        ordering.needsSetup ? AppIcon::warningRounded : AppIcon::touchApp, ordering.label,
        [state = ordering](const ThemeData &t) { return orderingColour(state, t); }, body);
    orderingChip->setObjectName(QStringLiteral("branchCardOrderingChip"));
    // The dereference relies on branchOrderingChip, which sets needsSetup only for a branch that
    // has an eligibility record.
    if (ordering.needsSetup) orderingChip->setToolTip(branchOrderingSetupHint(*b.onlineOrderingEligibility));
    chips->addWidget(orderingChip);
    // The test is for a known count, not for a positive one: 0 still gets its chip, and an unset
    // count gets none.
    if (b.foodsCount)
        chips->addWidget(statChip(
            AppIcon::fastfood, common::toPersianDigits(QString::number(*b.foodsCount)) + QStringLiteral(" غذا"),
            [](const ThemeData &t) { return t.colors.primary; }, body));
    if (b.menusCount) {
        auto *menus = statChip(
            AppIcon::menuBook, common::toPersianDigits(QString::number(*b.menusCount)) + QStringLiteral(" منو"),
            [](const ThemeData &t) { return t.colors.secondary; }, body);
        menus->setObjectName(QStringLiteral("branchCardMenusChip"));
        chips->addWidget(menus);
    }
    bl->addLayout(chips);
    // Takes up any extra height, so the footer stays at the bottom when the card is taller than
    // its content, as beside a longer neighbour.
    bl->addStretch(1);
    // A card made without a menus action still has a working footer: it opens the options instead.
    manageMenus_ =
        addCardFooterAction(bl, QStringLiteral("مدیریت منوها"), AppIcon::menuBook,
                            QStringLiteral("branchCardManageMenus"), onManageMenus ? onManageMenus : onOptions, body);
    v->addWidget(body, 1);
    card->setChild(column);
}

BranchesListPage::BranchesListPage(VenuePageContext ctx, QWidget *parent) : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("branchesListPage"));
    searchText_ = new AppTextController({}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Read once, while the page is being built; a role that changes later does not rebuild the
    // page.
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), [this] {
            // Both the router getter and the router it returns may be missing; in either case the
            // button does nothing.
            if (auto *r = ctx_.router ? ctx_.router() : nullptr) r->go(QStringLiteral("/dashboard"));
        }));
        // Nothing below is built or connected for such a role, and no venues are requested. list_
        // is not assigned, which is why the methods that can still run, such as resizeEvent and
        // render, test it first.
        return;
    }
    auto *header = new QWidget(this);
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::xl, AppSpacing::lg, AppSpacing::xl, AppSpacing::sm);
    hv->setSpacing(AppSpacing::md);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(QStringLiteral("/branches"), ctx_.router, header));
    titleRow->addWidget(new ThemedLabel(
        QStringLiteral("شعبه‌ها"), AppTypography::font(22, 800),
        [](const ThemeData &t) { return t.colors.onSurface; }, header));
    titleRow->addStretch(1);
    titleRow->addWidget(headerSettingsButton(ctx_.router, {}, header));
    // Adding is the speed dial's one action, for a role that manages the branches.
    if (ctx_.speedDial && ctx_.vendorContext.state().hasManagePermission(QStringLiteral("branches"))) {
        const SpeedDialOption add{NavGlyph::storefront, QStringLiteral("افزودن شعبه"),
                                  [this] { common::spawn(addBranch(), QStringLiteral("add branch")); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("branchesSpeedDial"));
    }
    hv->addLayout(titleRow);
    auto *searchRow = new QHBoxLayout;
    search_ = new AppTextField(searchText_, header);
    search_->setObjectName(QStringLiteral("branchesSearchField"));
    search_->setHint(QStringLiteral("جستجو در شعبه‌ها..."));
    search_->setPrefixIcon(AppIcon::search);
    searchRow->addWidget(search_, 1);
    // The button takes a plain callback, so the filter coroutine is started through spawn, with a
    // name to tell it by. The other coroutines started from callbacks on this page go the same
    // way.
    filterButton_ =
        new AppFilterButton([this] { common::spawn(openFilter(), QStringLiteral("branch filter")); }, header);
    searchRow->addWidget(filterButton_);
    hv->addLayout(searchRow);
    // "همه" and one chip per venue, sideways on a narrow window.
    chips_ = new ChipRow(QStringLiteral("branchesVenueChips"));
    hv->addWidget(chips_);
    outer->addWidget(header);

    countLabel_ = new ThemedLabel(QString(), AppTypography::figures(13, 600),
                                  [](const ThemeData &t) { return t.colors.onSurfaceVariant; });
    countLabel_->setObjectName(QStringLiteral("branchesCountLine"));
    // While loading: the count line's place, then the cards'.
    auto *loading = new QWidget;
    auto *lv = new QVBoxLayout(loading);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::md);
    lv->addWidget(new AppSkeleton(120, 14, SkeletonShape::roundedRectangle, std::nullopt, 0, loading));
    skeleton_ = new QWidget(loading);
    // Constructing a layout with a widget as parent installs it there, so the pointer need not be
    // kept; showSkeleton gets it back through layout().
    new QVBoxLayout(skeleton_);
    skeleton_->layout()->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(skeleton_);
    auto *offline = new AppOfflineIndicator([this] { common::spawn(refresh(), QStringLiteral("retry")); },
                                            QStringLiteral("عدم اتصال به اینترنت"),
                                            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("branchesOffline"));
    // None listed: nothing matching, or none yet; one of them at a time.
    emptyBox_ = new QWidget;
    emptyBox_->setObjectName(QStringLiteral("branchesEmptyBox"));
    auto *ev = new QVBoxLayout(emptyBox_);
    ev->setContentsMargins(0, 0, 0, 0);

    // The views below are made without a parent and passed in with the callbacks. Those callbacks
    // read the page's members when called, so the list sees the current filter and connectivity
    // without being told of them.
    PagedListPage::Params lp;
    lp.name = QStringLiteral("branches");
    lp.rowsHeader = countLabel_;
    lp.loadingView = loading;
    lp.offlineView = offline;
    lp.offline = [this] { return isOffline(); };
    lp.emptyContent = emptyBox_;
    lp.moreLabel = QString(); // the next page comes when the list's end is near
    // Two abreast from 900 px; a lone branch keeps the whole width.
    lp.columnsFor = [this](int width) { return width >= 900 && list_ && list_->rowIds().size() > 1 ? 2 : 1; };
    lp.spacing = AppSpacing::md;
    lp.margins = QMargins(AppSpacing::xl, AppSpacing::sm, AppSpacing::xl, 0);
    // A push past the list's top (or F5) reads the venues and the branches again.
    lp.refresh = [this]() -> QCoro::Task<void> { co_await refresh(); };
    // The column callback tests list_ because it could be asked for before this assignment is
    // done.
    list_ = new PagedListPage(std::move(lp), list(), rows(), this);
    list_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("branchesRefresh"));
    list_->scaffold()->scrollArea()->setObjectName(QStringLiteral("branchesScroll"));
    outer->addWidget(list_, 1);
    // The count line, the chips and the empty view depend on which rows are listed, so they are
    // updated from this signal and not from render() directly.
    connect(list_, &PagedListPage::synced, this, [this] { showSynced(); });

    connect(searchText_, &AppTextController::textChanged, this, [this] { render(); });
    ctx_.venues.venuesList().watch(
        this, [this] { render(); }, false);
    // Connectivity is an optional part of the context; without it isOffline() takes the page to be
    // online.
    if (ctx_.offline) connect(ctx_.offline, &StateBase::changed, this, [this] { render(); });
    ctx_.venues.venuesList().ensureLoaded();
    showSkeleton();
    // Comes last, so a synced signal raised by this first pass already finds showSynced connected
    // and its widgets in place.
    render();
}

BranchCard *BranchesListPage::newCard(const Branch &b) {
    // A branch whose venue the list does not hold names no other venue.
    const Venue *venue = nullptr;
    if (const QList<Venue> *venues = ctx_.venues.venuesList().valueOrNull())
        for (const Venue &v : *venues)
            if (v.id == b.venueId) venue = &v;
    // A venue that is not in the list gives an empty name, for which the card falls back to the
    // branch's own, and the restaurant kind. The edit action keeps the branch's ids from when the
    // card was made, while options and menus look the branch up again by id at the tap.
    auto *card = new BranchCard(
        b, venue ? venue->name : QString(), venue ? venue->primaryType() : VenueType::restaurant,
        [this, b] { common::spawn(openBranchForm(b.venueId, b.id), QStringLiteral("edit branch")); },
        [this, id = b.id] { common::spawn(openOptions(id), QStringLiteral("branch options")); },
        [this, id = b.id] { common::spawn(openMenus(id), QStringLiteral("branch menus")); });
    // Side by side the cards of a row share the taller one's height; a fixed
    // one cut the footer off a card with a description.
    if (wide_) card->setMinimumHeight(240);
    return card;
}

// Goes by the list's current row ids, so branches that are filtered out are not included. The cast
// drops an id whose row is missing or is no BranchCard.
QList<BranchCard *> BranchesListPage::cards() const {
    QList<BranchCard *> shown;
    if (!list_) return shown;
    for (const QString &id : list_->rowIds())
        if (auto *card = qobject_cast<BranchCard *>(list_->row(id))) shown << card;
    return shown;
}

void BranchesListPage::showSkeleton() {
    clearLayout(skeleton_->layout());
    // The cast holds because the constructor gave skeleton_ a QVBoxLayout. The old placeholders
    // are cleared first, or each change of width would add six more.
    static_cast<QVBoxLayout *>(skeleton_->layout())->addLayout(branchListSkeleton(wide_, skeleton_));
}

bool BranchesListPage::isOffline() const { return ctx_.offline && ctx_.offline->value(); }

// Looked up at every call from selectedVenue_, so it follows the selection; a reference kept
// across a change of venue would still point to the former list.
BranchesListNotifier &BranchesListPage::list() { return ctx_.venues.branchesList(selectedVenue_); }

void BranchesListPage::selectVenue(const QString &venueId) {
    // Has to be set before list() is called, since that picks the notifier by this key. Search
    // text and filter are left alone and go on applying to the new venue.
    selectedVenue_ = venueId;
    if (list_) list_->showList(list(), rows());
}

// The three callbacks the list works with: how to make a card, which branches to list, and when an
// existing card can stay.
PagedListPage::Rows<Branch> BranchesListPage::rows() {
    PagedListPage::Rows<Branch> rows;
    rows.create = [this](const Branch &b) -> QWidget * { return newCard(b); };
    // Search and filter work on the branches already loaded and keep their order; no request is
    // made here. Both are read at each call, so a change needs a sync but no new callbacks.
    rows.listed = [this](const QList<Branch> &all) {
        QList<Branch> shown;
        for (const Branch &b : all)
            if (filter_.matches(b, searchText_->text())) shown << b;
        return shown;
    };
    // What a card shows; a branch that changed elsewhere keeps its card.
    rows.same = [](const Branch &a, const Branch &b) {
        // Flattens the eligibility record into strings so that two can be compared at once, such
        // as 1, 1, 0, 1 followed by the reasons. A missing record gives an empty list, which
        // differs from any present one, as that has at least four entries.
        const auto ready = [](const Branch &x) {
            const auto &e = x.onlineOrderingEligibility;
            return e ? QStringList{QString::number(e->isEligible), QString::number(e->hasActiveDomain),
                                   QString::number(e->hasActiveEnamad), QString::number(e->hasActivePaymentGateway)} +
                           e->reasons
                     : QStringList();
        };
        // Must cover each field that BranchCard draws: one left out would let a card go on showing
        // its old value. A field newly shown on the card has to be added here too.
        return a.venueId == b.venueId && a.venueName == b.venueName && a.name == b.name && a.address == b.address &&
               a.phoneNumber == b.phoneNumber && a.isOrderingEnabled == b.isOrderingEnabled &&
               a.hasDelivery == b.hasDelivery && a.hasTakeaway == b.hasTakeaway && a.hasDineIn == b.hasDineIn &&
               a.isActive == b.isActive && a.imageUrl == b.imageUrl && a.coverImageUrl == b.coverImageUrl &&
               a.coverMediumUrl == b.coverMediumUrl && a.foodsCount == b.foodsCount && a.menusCount == b.menusCount &&
               a.updatedAt == b.updatedAt && ready(a) == ready(b);
    };
    return rows;
}

void BranchesListPage::setFilter(BranchesFilterState filter) {
    filter_ = std::move(filter);
    render();
}

// The page paints its own background, taken from the theme at each paint, so a repaint is enough
// after a change of theme.
void BranchesListPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

void BranchesListPage::resizeEvent(QResizeEvent *) {
    // The last card's menus button scrolls clear of the floating buttons (the speed dial, the
    // assistant's), which stand above the bottom bar on a narrow window.
    const int bottom = int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0));
    if (list_) list_->setBottomSpace(bottom);
    const bool wide = width() >= 900;
    // Cards already on screen are adjusted in place when the width crosses 900 px, as newCard sets
    // the height only for new ones. A minimum of 0 lets a card in a single column shrink back to
    // its content. skeleton_ is tested because a page without view permission has none.
    if (wide != wide_) {
        wide_ = wide;
        for (BranchCard *card : cards())
            card->setMinimumHeight(wide_ ? 240 : 0);
        if (skeleton_) showSkeleton();
    }
}

// The pointer leads into the list's own state, so it must not be kept across a co_await, where the
// state can be replaced; callers copy the branch first. The search covers the loaded branches,
// including those the filter hides, and gives null if there are none or the id is not among them.
const Branch *BranchesListPage::findBranch(const QString &id) const {
    const auto *state = ctx_.venues.branchesList(selectedVenue_).valueOrNull();
    if (!state) return nullptr;
    for (const Branch &b : state->items)
        if (b.id == id) return &b;
    return nullptr;
}

void BranchesListPage::render() {
    if (!list_) return;
    // The cards name their venue: other names or kinds build them again.
    QString venues;
    // Puts what the cards take from the venues into one string, such as a=X/0;b=Y/0; for two
    // venues of kind 0. Renaming Y changes the string and asks for a rebuild, while typing in the
    // search field leaves it equal and the cards can stay.
    if (const QList<Venue> *all = ctx_.venues.venuesList().valueOrNull())
        for (const Venue &v : *all)
            venues += v.id + QLatin1Char('=') + v.name + QLatin1Char('/') + QString::number(int(v.primaryType())) +
                      QLatin1Char(';');
    const bool rebuild = venues != venuesShown_;
    venuesShown_ = venues;
    list_->sync(rebuild);
}

void BranchesListPage::renderVenueChips() {
    const QList<Venue> venues =
        ctx_.venues.venuesList().valueOrNull() ? *ctx_.venues.venuesList().valueOrNull() : QList<Venue>();
    const auto &venuesState = ctx_.venues.venuesList().state();
    // The pills are for a load that can still finish: once there is a value or an error, or while
    // the device is offline, they are not shown.
    const bool venuesFirstLoad = !venuesState.hasValue() && !venuesState.hasError() && !isOffline();
    // Built again only when what they show changed, not on every change of the lists.
    QString key = venuesFirstLoad ? QStringLiteral("loading") : selectedVenue_;
    // The key starts with the selection and then lists the venues, such as all;v1=A;v2=B. Picking
    // v1 changes its start, so the chips are made again with the new one marked.
    if (!venuesFirstLoad)
        for (const Venue &v : venues)
            key += QLatin1Char(';') + v.id + QLatin1Char('=') + v.name;
    if (key == chipsShown_) return;
    chipsShown_ = key;
    // Venue chips, only for a vendor with several venues; pills while the
    // venues load the first time.
    chips_->clearChips();
    // A vendor with a single venue has nothing to choose between, so the row is hidden.
    chips_->setVisible(venues.size() >= 2 || venuesFirstLoad);
    if (venuesFirstLoad) {
        int i = 0;
        for (const int w : {60, 80, 100})
            chips_->addChip(AppSelectableChip::skeleton((i++) * 0.1, w));
    } else if (venues.size() >= 2) {
        // The id of the first entry is not a venue but the key under which the branches of all
        // venues are listed; addBranch tests for the same word.
        QList<QPair<QString, QString>> entries{{QStringLiteral("all"), QStringLiteral("همه")}};
        for (const Venue &v : venues)
            entries << qMakePair(v.id, v.name);
        for (const auto &[id, label] : entries) {
            auto *chip = new AppSelectableChip(label, id == selectedVenue_);
            chip->setObjectName(QStringLiteral("venueChip_") + id);
            chip->setIcon(AppIcon::storefront);
            // The capture id = id makes a copy of the structured binding, which C++17 does not let
            // a lambda capture by its plain name.
            chip->setOnSelected([this, id = id, chip](bool) {
                if (id == selectedVenue_) {
                    chip->setSelected(true); // a selected chip stays selected
                    return;
                }
                // After the tap returns: the chips are made again.
                QTimer::singleShot(0, this, [this, id] { selectVenue(id); });
            });
            chips_->addChip(chip);
            if (id == selectedVenue_) chips_->setCurrentChip(chip);
        }
    }
}

// Runs after each sync of the list. The filter button and the chips come before the test for a
// value, so they are right even while the branches are still loading.
void BranchesListPage::showSynced() {
    filterButton_->setActive(!filter_.isEmpty(), filter_.activeCount());
    renderVenueChips();
    const auto *state = list().valueOrNull();
    if (!state) return;
    const QList<Branch> &all = state->items;
    const qsizetype shown = list_->rowIds().size();
    // A search of spaces alone does not count as narrowing, so it neither changes the count line
    // nor brings up the view for no matches.
    const bool narrowing = !filter_.isEmpty() || !searchText_->text().trimmed().isEmpty();
    // With 3 of 12 loaded branches matching, the line says 3 of 12; without a search or filter it
    // gives the 12 alone. The total is the number of branches loaded so far.
    countLine_ = narrowing ? common::toPersianDigits(QString::number(shown)) + QStringLiteral(" از ") +
                                 common::toPersianDigits(QString::number(all.size())) + QStringLiteral(" شعبه")
                           : common::toPersianDigits(QString::number(all.size())) + QStringLiteral(" شعبه ثبت شده");
    countLabel_->setText(countLine_);
    // While rows are listed the empty box is left as it is, so its view can be used again the next
    // time the list is empty for the same reason.
    if (shown > 0) return;
    // The empty view for what left the list empty; built again only when that changes.
    const int kind = narrowing ? 1 : 2;
    // Kind 1 is nothing matching and kind 2 is no branches yet. Typing on in a search that still
    // finds nothing keeps kind 1, so the view is not rebuilt at each letter.
    if (kind == emptyKind_) return;
    emptyKind_ = kind;
    clearLayout(emptyBox_->layout());
    EmptyStateView *empty;
    if (narrowing)
        empty = new EmptyStateView(
            QStringLiteral("موردی یافت نشد"),
            QStringLiteral(
                "هیچ شعبه‌ای با فیلترها و عبارت جستجوی فعلی همخوانی ندارد."),
            AppIcon::searchOff, QStringLiteral("پاک کردن فیلترها"),
            [this] {
                // Text and filter both have to go, since either alone can keep the list empty.
                // Clearing the text renders through textChanged, and setFilter renders once more.
                searchText_->clear();
                setFilter({});
            },
            emptyBox_);
    else
        empty = new EmptyStateView(
            QStringLiteral("شعبه‌ای یافت نشد"),
            QStringLiteral("هنوز هیچ شعبه‌ای ثبت نشده است."), AppIcon::storefront,
            QStringLiteral("افزودن شعبه"), [this] { common::spawn(addBranch(), QStringLiteral("add branch")); },
            emptyBox_);
    empty->setObjectName(QStringLiteral("branchesEmpty"));
    emptyBox_->layout()->addWidget(empty);
    empty->show(); // at once, not when the layout next runs
}

// The cached answers are dropped before anything is read, or the refresh could be served the old
// ones. The venues' refresh is started without waiting; the coroutine ends with the branches of
// the selected key, so the venue names may arrive a little later through the venue list's watch.
QCoro::Task<void> BranchesListPage::refresh() {
    auto &cache = ctx_.venues.api().client();
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/branches"));
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/venues"));
    ctx_.venues.forceRefreshVenues();
    co_await list().refresh();
}

// Opens the form for a new branch when branchId is unset, else for that branch. The ids are taken
// by value, since a coroutine that is suspended would be left with dangling references to its
// caller's strings.
QCoro::Task<void> BranchesListPage::openBranchForm(QString venueId, std::optional<QString> branchId) {
    // The page can be destroyed while the sheet is open, so this must not be used after the
    // co_await until the guard has been tested. For the same reason the builder gets its own copy
    // of the context rather than the page.
    QPointer<BranchesListPage> self(this);
    VenuePageContext ctx = ctx_;
    const auto builder = [ctx, venueId, branchId]() -> QWidget * { return new BranchFormPage(ctx, venueId, branchId); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto result = co_await QiroBottomSheet::show(this, builder, options);
    // A dismissed form gives no result; the lists are read again only when the form answers true.
    if (self && result && result->toBool()) co_await refresh();
}

QCoro::Task<void> BranchesListPage::addBranch() {
    const auto *venues = ctx_.venues.venuesList().valueOrNull();
    // A branch needs a venue to belong to. Venues that are still loading or failed to load have no
    // value and end in the same message as an empty list.
    if (!venues || venues->isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("ابتدا یک مجموعه اضافه کنید"));
        co_return;
    }
    // Under the key for all venues no single one is chosen, so the form opens with the first of
    // the list.
    const QString venue = selectedVenue_ == QLatin1String("all") ? venues->first().id : selectedVenue_;
    co_await openBranchForm(venue, std::nullopt);
}

QCoro::Task<void> BranchesListPage::openHours(QString branchId) {
    const Branch *b = findBranch(branchId);
    if (!b) co_return;
    // The sheet stays open for as long as the user likes, and a refresh meanwhile may replace the
    // state that b points into, so it works on a copy.
    const Branch copy = *b;
    co_await OperatingHoursSheet::showForBranch(this, ctx_, copy);
}

QCoro::Task<void> BranchesListPage::openDeliveryZone(QString branchId) {
    co_await DeliveryZoneFormSheet::show(this, ctx_, branchId);
}

QCoro::Task<void> BranchesListPage::openDeliveryZones(QString branchId) {
    const Branch *b = findBranch(branchId);
    // The sheet works by id and needs the branch just for its name, so one that is no longer
    // loaded gives an empty name instead of stopping the action.
    const QString name = b ? b->name : QString();
    co_await DeliveryZonesSheet::show(this, ctx_, branchId, name);
}

QCoro::Task<void> BranchesListPage::openMenus(QString branchId) {
    const Branch *b = findBranch(branchId);
    if (!b) co_return;
    // Copied before the suspension for the same reason as in openHours.
    const Branch copy = *b;
    co_await BranchMenusSheet::showForBranch(this, ctx_, copy);
}

QCoro::Task<void> BranchesListPage::openOptions(QString branchId) {
    const Branch *found = findBranch(branchId);
    // The overlay is anchored to the branch's card, so a branch without a row in the list opens no
    // options.
    QWidget *card = list_ ? list_->row(branchId) : nullptr;
    if (!found || !card) co_return;
    // All the actions below use this copy, taken before the menu opens; the pointer may no longer
    // hold once a choice is made.
    const Branch b = *found;
    const QList<QiroOverlayOption> options{
        {QStringLiteral("menus"), AppIcon::menuBook, QStringLiteral("مدیریت منوها")},
        {QStringLiteral("hours"), AppIcon::clock, QStringLiteral("ساعات کاری")},
        {QStringLiteral("zones"), AppIcon::map, QStringLiteral("محدوده ارسال")},
        {QStringLiteral("metrics"), AppIcon::analytics, QStringLiteral("آمار و عملکرد")},
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش شعبه")},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف شعبه"), true},
    };
    QPointer<BranchesListPage> self(this);
    const auto chosen = co_await QiroCardOptionsOverlay::show(card, options);
    // Covers two cases: the page went away while the menu was open, or the menu was closed without
    // a choice.
    if (!self || !chosen) co_return;
    // The words compared below are the ids given in the options above; an option added there needs
    // its own branch here, or choosing it does nothing.
    const QString action = chosen->toString();
    if (action == QLatin1String("menus")) {
        co_await openMenus(b.id);
    } else if (action == QLatin1String("metrics")) {
        co_await BranchDetailPage::show(this, ctx_, b.venueId, b.id);
    } else if (action == QLatin1String("hours")) {
        co_await openHours(b.id);
    } else if (action == QLatin1String("zones")) {
        co_await openDeliveryZones(b.id);
    } else if (action == QLatin1String("edit")) {
        co_await openBranchForm(b.venueId, b.id);
    } else if (action == QLatin1String("delete")) {
        const QString confirm = QStringLiteral("حذف دائم شعبه");
        const QString message = QStringLiteral("آیا از حذف دائم \"%1\" و تمامی اطلاعات آن اطمینان دارید؟").arg(b.name);
        const QString title = QStringLiteral("حذف دائم");
        const QString cancel = QStringLiteral("انصراف");
        const bool ok = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
        // The guard is tested again because the confirmation was a second suspension, during which
        // the page may have gone.
        if (!self || !ok) co_return;
        ctx_.venues.branchMutations().deleteBranchWithUndo(this, b.id, b.name, b, b.venueId);
        // The page shows the list of its selected key; drop the branch there too.
        if (selectedVenue_ != b.venueId) {
            // With all venues selected and a branch of v1, the mutation was given the key v1 while
            // this page reads another list. The state is const, so the branch is taken out of a
            // copy of the items, and the copy is set as the new state.
            auto &mine = list();
            if (const auto *v = mine.valueOrNull()) {
                QList<Branch> items = v->items;
                items.removeIf([&b](const Branch &x) { return x.id == b.id; });
                mine.setData(v->copyWith(items));
            }
        }
    }
}

QCoro::Task<void> BranchesListPage::openFilter() {
    // The fields are shared pointers, so the list given to the sheet refers to the same field
    // objects that are set up here.
    auto status = std::make_shared<ChoiceFilterField>();
    status->key = QStringLiteral("status");
    status->label = QStringLiteral("وضعیت فعالیت شعبه");
    status->options = {{QStringLiteral("همه"), QVariant()},
                       {QStringLiteral("فقط شعب فعال"), true},
                       {QStringLiteral("فقط شعب غیرفعال"), false}};
    // Status has three values: an invalid QVariant for all branches, true for active and false for
    // inactive ones. An unset filter therefore has to become an invalid QVariant and not false.
    status->initialValue = filter_.status ? QVariant(*filter_.status) : QVariant();
    FilterFields fields{status};
    // Captures fields by reference, which works because the helper is called only in this function
    // and before the co_await.
    const auto addSwitch = [&fields](const char *key, const QString &label, const QString &subtitle,
                                     const std::optional<bool> &v) {
        auto f = std::make_shared<SwitchFilterField>();
        f->key = QString::fromLatin1(key);
        f->label = label;
        f->subtitle = subtitle;
        // A switch has two positions, so an unset service filter is shown as off.
        f->initialValue = v.value_or(false);
        fields << f;
    };
    addSwitch("isOrderingEnabled", QStringLiteral("سفارش‌گیری آنلاین فعال"),
              QStringLiteral("امکان ثبت سفارش اینترنتی توسط مشتریان"), filter_.isOrderingEnabled);
    addSwitch("hasDelivery", QStringLiteral("ارسال با پیک (دلیوری)"),
              QStringLiteral("سرویس تحویل درب منزل در این شعبه فعال باشد"), filter_.hasDelivery);
    addSwitch("hasTakeaway", QStringLiteral("تحویل حضوری (بیرون‌بر)"),
              QStringLiteral("امکان دریافت سفارش در محل شعبه"), filter_.hasTakeaway);
    addSwitch("hasDineIn", QStringLiteral("سفارش در سالن (حضوری)"),
              QStringLiteral("سرویس‌دهی و پذیرایی روی میزهای شعبه"), filter_.hasDineIn);
    QPointer<BranchesListPage> self(this);
    const QString title = QStringLiteral("فیلتر شعبه‌ها");
    const QString subtitle = QStringLiteral(
        "محدودسازی لیست شعبه‌ها بر اساس وضعیت و کانال‌های سرویس‌دهی");
    const auto result = co_await QiroFilterBottomSheet::show(this, fields, title, subtitle);
    // Closing the sheet without a choice leaves the current filter as it is; a reset is a result
    // of its own and is handled next.
    if (!self || !result) co_return;
    if (QiroFilterBottomSheet::isReset(*result)) {
        if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("reset"), QStringLiteral("branches_filter"));
        setFilter({});
        co_return;
    }
    if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("apply"), QStringLiteral("branches_filter"));
    // Built from an empty state, so a condition that was switched off in the sheet drops out
    // instead of being carried over.
    BranchesFilterState next;
    const QVariant s = result->value(QStringLiteral("status"));
    // No value means all branches and leaves status unset, while false is a real choice that asks
    // for inactive branches, so validity is tested before the value is read.
    if (s.isValid() && !s.isNull()) next.status = s.toBool();
    // Off becomes unset, not false: with delivery switched off the filter does not ask for
    // branches without delivery, it just sets no condition on it.
    const auto on = [&result](const char *key) -> std::optional<bool> {
        return result->value(QString::fromLatin1(key)).toBool() ? std::optional<bool>(true) : std::nullopt;
    };
    next.isOrderingEnabled = on("isOrderingEnabled");
    next.hasDelivery = on("hasDelivery");
    next.hasTakeaway = on("hasTakeaway");
    next.hasDineIn = on("hasDineIn");
    // Set in one step once all the conditions are in place, so the list is rendered once and not
    // for each of them.
    setFilter(next);
}

} // namespace qiro::app
