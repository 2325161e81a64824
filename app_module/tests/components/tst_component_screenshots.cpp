#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

#include "animation_clock.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_typography.h"
#include "screenshot_util.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tile_map_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_badge.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

namespace {

// Three rows: status chips, then dots beside an overlong chip, then badges. Widgets get root as
// parent at once, so they can find its theme while they are being built.
void chips(QWidget *root, QVBoxLayout *l) {
    auto *row = new QHBoxLayout;
    row->addWidget(AppStatusChip::active(root));
    row->addWidget(AppStatusChip::inactive(QStringLiteral("غیرفعال"), root));
    row->addWidget(AppStatusChip::warning(QStringLiteral("موجودی کم"), root));
    row->addWidget(AppStatusChip::error(QStringLiteral("ناموجود"), root));
    row->addWidget(AppStatusChip::info(root));
    row->addStretch(1);
    l->addLayout(row);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new AppStatusDot(true, 8, root));
    row2->addWidget(new AppStatusDot(false, 8, root));
    // A colour built from a plain RGB number is always opaque, so no alpha byte is needed in
    // front.
    row2->addWidget(new AppBeaconDot(8, QColor(0xEF4444), true, std::nullopt, root));
    // The label is too long on purpose. With stretch 1 the chip gets only what the three dots
    // leave of the row, so it must shorten its text rather than widen the picture.
    row2->addWidget(new AppStatusChip(QStringLiteral("برچسب بسیار بسیار طولانی که باید کوتاه شود تا در یک خط جا شود"),
                                      AppStatusChipType::success, AppIcon::checkCircleOutline, root),
                    1);
    l->addLayout(row2);
    const ThemeData &t = AppTheme::of(root);
    // The colours are copied out of root's theme at this point, so root must already carry the
    // light or dark theme when the builder runs.
    CompactBadgeColors c{t.colors.surfaceContainerHigh, t.colors.onSurfaceVariant, t.colors.outlineVariant};
    auto *row3 = new QHBoxLayout;
    // The three cells in this row all have stretch 1, so they compete for the width on equal terms
    // and are forced to truncate at narrow widths.
    row3->addWidget(
        new CompactBadge(QStringLiteral("۳ منو"), AppIcon::menuBook, c, QStringLiteral("منوها"), false, nullptr, root),
        1);
    CompactTruncatedBadgeCell::Style st{c, t.colors.primary, Qt::white};
    row3->addWidget(new CompactTruncatedBadgeCell(
                        {QStringLiteral("گیاهی"), QStringLiteral("بدون گلوتن"), QStringLiteral("تند")}, AppIcon::eco,
                        QStringLiteral("بدون برچسب"), AppIcon::eco, st, QStringLiteral("برچسب‌ها"), root),
                    1);
    // The same cell type with an empty list, to show its text for having no entries next to the
    // filled one.
    row3->addWidget(new CompactTruncatedBadgeCell({}, AppIcon::eco, QStringLiteral("بدون دسته‌بندی"),
                                                  AppIcon::category, st, QStringLiteral("دسته‌ها"), root),
                    1);
    l->addLayout(row3);
}

// Covers the button types beside the two states that block a press, loading and disabled, and a
// line edit that shows its placeholder because it has no text.
void cardsAndButtons(QWidget *root, QVBoxLayout *l) {
    auto *card = new AppCard(root, {16, 16, 16, 16});
    card->contentLayout()->addWidget(
        new ThemedLabel(QStringLiteral("کارت نمونه"), AppTypography::font(16, 700), roles::onSurface, card));
    card->contentLayout()->addWidget(new ThemedLabel(
        QStringLiteral(
            "این یک متن توضیحی برای کارت است که در چند خط نمایش داده می‌شود."),
        AppTypography::font(14), roles::onSurfaceVariant, card));
    card->setTappable(true);
    l->addWidget(card);
    auto *row = new QHBoxLayout;
    row->addWidget(new AppButton(QStringLiteral("ثبت"), AppButtonType::primary, AppIcon::add, root));
    row->addWidget(new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, root));
    row->addWidget(new AppButton(QStringLiteral("حذف"), AppButtonType::danger, AppIcon::deleteOutline, root));
    auto *loading = new AppButton(QStringLiteral("ذخیره"), AppButtonType::primary, AppIcon::none, root);
    // Set after construction, as a page would do when a save begins; the label is still passed, so
    // the button has to handle both.
    loading->setLoading(true);
    row->addWidget(loading);
    auto *disabled = new AppButton(QStringLiteral("غیرفعال"), AppButtonType::primary, AppIcon::none, root);
    disabled->setEnabled(false);
    row->addWidget(disabled);
    l->addLayout(row);
    auto *edit = new QLineEdit(root);
    edit->setPlaceholderText(QStringLiteral("جستجو در غذاها"));
    l->addWidget(edit);
}

// The skeleton pieces are children of one AppSkeletonGroup, while the category skeleton below
// stands on its own outside it.
void skeletons(QWidget *root, QVBoxLayout *l) {
    auto *g = new AppSkeletonGroup(root);
    auto *gl = new QVBoxLayout(g);
    // A new layout brings the style's margins; without this the group would sit indented against
    // the other widgets in the column.
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(AppListCountHeader::skeleton(96, 60, {0, 0, 0, 8}, 1408, g));
    auto *row = new QHBoxLayout;
    row->addWidget(new AppSkeleton(56, 56, SkeletonShape::circle, std::nullopt, 0, g));
    auto *col = new QVBoxLayout;
    col->addWidget(new AppSkeleton(-1, 16, SkeletonShape::roundedRectangle, AppRadius::smBorder, 0.1, g));
    col->addWidget(new AppSkeleton(160, 12, SkeletonShape::pill, std::nullopt, 0.2, g));
    // Stretch 1 gives the text lines all the width that the 56 pixel circle leaves.
    row->addLayout(col, 1);
    gl->addLayout(row);
    l->addWidget(g);
    auto *cat = new CategoryDetailSkeleton(root);
    // A floor for the height, so the column cannot squash the page-sized skeleton to its minimum.
    cat->setMinimumHeight(520);
    l->addWidget(cat);
}

// The action callbacks are empty, since nothing presses the buttons in a picture; they are passed
// so that the views have an action to offer.
void states(QWidget *root, QVBoxLayout *l) {
    l->addWidget(new EmptyStateView(
        QStringLiteral("هنوز غذایی ثبت نشده"), QStringLiteral("اولین غذای منوی خود را اضافه کنید."), AppIcon::fastfood,
        QStringLiteral("افزودن غذا"), [] {}, root));
    l->addWidget(new AppErrorState(
        QStringLiteral("خطا در دریافت اطلاعات"), QStringLiteral("اتصال اینترنت را بررسی کنید."), [] {}, root));
    l->addWidget(new ErrorBanner(QStringLiteral("ذخیره تغییرات ناموفق بود."), root));
    l->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری..."), root));
}

// Shows two advanced cards, one left as built and one toggled, so both states of the expansion
// appear in one picture.
void sections(QWidget *root, QVBoxLayout *l) {
    l->addWidget(new AppListCountHeader(
        QStringLiteral("۲۴ غذا"),
        new AppButton(QStringLiteral("مرتب‌سازی"), AppButtonType::text, AppIcon::dragHandle, root),
        {0, 0, 0, 0}, 1408, root));
    l->addWidget(new AppDangerZoneSection(
        QStringLiteral("حذف شعبه"),
        QStringLiteral(
            "با حذف این شعبه، تمامی میزها، منوها و سفارش‌های آن حذف خواهند شد."),
        QStringLiteral("حذف شعبه"), [] {}, false, true, root));
    auto *content =
        new ThemedLabel(QStringLiteral("تنظیمات پیشرفته اینجا نمایش داده می‌شود."),
                        AppTypography::font(14), roles::onSurface);
    auto *adv = new AppAdvancedSectionCard(QStringLiteral("تنظیمات پیشرفته نمایش"),
                                           QStringLiteral("گزینه‌های بیشتر"), content, nullptr, root);
    l->addWidget(adv);
    auto *adv2 = new AppAdvancedSectionCard(
        QStringLiteral("اطلاعات فنی و شبکه"), QString(),
        new ThemedLabel(QStringLiteral("نشانی: ۱۹۲.۱۶۸.۱.۱۰"), AppTypography::font(14), roles::onSurface), nullptr,
        root);
    l->addWidget(adv2);
    // The wait runs the event loop for 350 ms, giving the expansion time to move on before the
    // builder returns and the picture is taken. Dropping it risks a half-open card.
    adv2->toggleExpansion();
    QTest::qWait(350);
}

// Answers each request with the same numbers, whatever entity is asked for. The coroutine never
// waits, so its result is ready as soon as metric() returns and the pictures do not depend on
// timing or a server.
class FixedMetrics : public EntityMetricSource {
public:
    QCoro::Task<std::optional<VendorRankingItem>> metric(QString, QString) override {
        co_return VendorRankingItem{"f1", "x", 74.3, 1250, 310, 86, 12500000};
    }
};
// Lives at namespace scope, so it outlasts the views that are handed it in locationAnalytics().
FixedMetrics gMetrics;
// Filled once by a lambda before main() runs and shared by the selector in the gallery and the
// selector sheet in modals(). The branch ids count from 0 and the labels from 1, so the selected
// b1 is shown as branch 2. The six branches appended here match the count given for venue v1; keep
// the two in step when changing either.
StubBranchVenueContext gVendor = [] {
    StubBranchVenueContext c;
    c.venueList = {{"v1", QStringLiteral("کافه مرکزی"), 6}, {"v2", QStringLiteral("رستوران ساحل"), 1}};
    for (int i = 0; i < 6; ++i)
        c.branchList.append(
            {QStringLiteral("b%1").arg(i), QStringLiteral("شعبه %1").arg(i + 1), "v1", QStringLiteral("کافه مرکزی")});
    c.venueId = "v1";
    c.branchId = "b1";
    return c;
}();

// Puts widgets that would normally need a map host, a location or live metrics side by side, all
// fed from fixed values.
void locationAnalytics(QWidget *root, QVBoxLayout *l) {
    // A loopback template keeps the maps from asking an outside tile host, so the pictures do not
    // change with the network.
    const QStringList tiles{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")};
    auto *row = new QHBoxLayout;
    row->addWidget(new AppBranchVenueSelector(gVendor, root));
    row->addStretch(1);
    // The getter reads the theme each time it is called, so the toggle matches the theme of the
    // current row. The setter does nothing, since a press must not change the theme in the middle
    // of a picture.
    row->addWidget(new ThemeToggleButton([root] { return AppTheme::of(root).isDark; }, [](bool) {}, 40, root));
    l->addLayout(row);
    l->addWidget(new AppGpsBanner(
        {}, {},
        QStringLiteral(
            "برای تجربه بهتر و مکان‌یابی دقیق‌تر، پیشنهاد می‌کنیم GPS دستگاه را روشن کنید."),
        QStringLiteral("روشن کردن"), root));
    // No point is set on this picker, so the picture holds the empty field above the one with a
    // chosen place.
    auto *empty = new AppLocationPickerField(tiles, root);
    l->addWidget(empty);
    auto *picked = new AppLocationPickerField(tiles, root);
    picked->setPoint(GeoPoint{35.6892, 51.3890});
    l->addWidget(picked);
    l->addWidget(
        new AppLocationPreviewCard(GeoPoint{35.6892, 51.3890}, tiles, QStringLiteral("موقعیت روی نقشه"), 140, root));
    l->addWidget(new EntityMetricView(EntityMetricView::Kind::card, gMetrics, "foods", "f1", {}, root));
    l->addWidget(new EntityMetricView(EntityMetricView::Kind::tab, gMetrics, "foods", "f1", {}, root));
    // Lets the event loop run briefly, so work the metric views and maps have queued can reach the
    // widgets before the picture.
    QTest::qWait(20);
}

// The three shortcut cards and the four pills differ in their flags, so each variant can be
// compared with its neighbours in the same picture.
void tiles(QWidget *root, QVBoxLayout *l) {
    auto *grid = new QHBoxLayout;
    // Captures by reference are fine here because the lambda is only called inside this function.
    // The minimum size keeps the cards even, although their texts differ in length.
    auto add = [&](AppShortcutCard *c) {
        c->setMinimumSize(150, 120);
        grid->addWidget(c);
    };
    add(new AppShortcutCard(QStringLiteral("سفارشات"), AppIcon::menuBook, QStringLiteral("۱۲ جدید"), false, false,
                            root));
    add(new AppShortcutCard(QStringLiteral("انبار"), AppIcon::inventory, {}, true, false, root));
    add(new AppShortcutCard(QStringLiteral("کارکنان"), AppIcon::person, {}, false, true, root));
    l->addLayout(grid);
    l->addWidget(new QiroGlanceableHubTile(AppIcon::clock, QStringLiteral("ساعات کاری"),
                                           QStringLiteral("هر روز از ۸ تا ۲۳"), AppStatusChip::active(root), root));
    l->addWidget(new QiroGlanceableHubTile(AppIcon::storefront, QStringLiteral("شعب"), QStringLiteral("۳ شعبه فعال"),
                                           nullptr, root));
    auto *pills = new QHBoxLayout;
    pills->addWidget(new DietaryTagPill({QStringLiteral("گیاهی"), "vegan", {}, "#16A34A"}, true, true, true, root));
    pills->addWidget(new DietaryTagPill({QStringLiteral("تند"), "spicy", {}, "#EF4444"}, false, true, true, root));
    pills->addWidget(
        new DietaryTagPill({QStringLiteral("بدون گلوتن"), "gf", {}, "#FDE68A"}, false, false, false, root));
    // The colour "nope" cannot be parsed, so the indicator is drawn for a tag whose colour is
    // unusable.
    pills->addWidget(DietaryTagPill::indicator({QStringLiteral("x"), "x", {}, "nope"}, root));
    pills->addStretch(1);
    l->addLayout(pills);
    l->addWidget(new DietaryTagCard({QStringLiteral("گیاهی"), "vegan", QStringLiteral("بدون هیچ محصول حیوانی"),
                                     "#16A34A", QStringLiteral("کافه مرکزی"), "v1", false},
                                    true, root));
}

// Builds a full set of entity cards, from one with nearly all fields filled to one with very few.
// It also serves as the backdrop in modals(), where the options overlay needs at least one
// FoodCard from here.
void cards(QWidget *root, QVBoxLayout *l) {
    FoodCardData f;
    f.name = QStringLiteral("پیتزا مخصوص قیرو");
    f.description =
        QStringLiteral("خمیر نازک، پنیر موزارلا، قارچ و فلفل دلمه‌ای");
    f.venueName = QStringLiteral("کافه مرکزی");
    f.priceText = QStringLiteral("285000");
    f.categories = {QStringLiteral("پیتزا"), QStringLiteral("ویژه")};
    f.menus = {QStringLiteral("منوی ناهار")};
    f.dietaryTags = {QStringLiteral("گیاهی"), QStringLiteral("تند"), QStringLiteral("بدون گلوتن")};
    f.hasUpcomingSchedules = true;
    // The visibility triple holds a state key, a level and the text to show; the cards below
    // repeat the same shape with other keys.
    f.visibility = {QStringLiteral("out_of_stock"), QStringLiteral("high"), QStringLiteral("تا ۱۴:۰۵")};
    l->addWidget(new FoodCard(f, true, 0, true, root));
    FoodCardData g;
    g.name = QStringLiteral("سالاد سزار");
    // Not a number on purpose: the card has to draw a price text it cannot format. The missing
    // description, venue and tags test the sparse layout at the same time.
    g.priceText = QStringLiteral("abc");
    g.isAiProcessing = true;
    l->addWidget(new FoodCard(g, false, std::nullopt, false, root));
    CategoryCardData c;
    c.name = QStringLiteral("نوشیدنی‌های گرم");
    c.venueName = QStringLiteral("کافه مرکزی");
    c.menus = {QStringLiteral("صبحانه"), QStringLiteral("عصرانه"), QStringLiteral("شام")};
    c.foodCount = 12;
    c.visibility = {QStringLiteral("inactive"), QStringLiteral("low"), QStringLiteral("غیرفعال")};
    l->addWidget(new CategoryCard(c, 1, true, root));
    MenuCardData m;
    m.name = QStringLiteral("منوی ناهار");
    m.description = QStringLiteral("از ساعت ۱۲ تا ۱۶");
    m.venueId = QStringLiteral("v1");
    m.visibility = {QStringLiteral("no_branch"), QStringLiteral("high"), QStringLiteral("بدون شعبه")};
    l->addWidget(new MenuCard(m, true, root));
    IngredientCardData i;
    i.name = QStringLiteral("پنیر موزارلا");
    i.displayUnit = QStringLiteral("کیلوگرم");
    i.unitPrice = 420000;
    i.venueName = QStringLiteral("کافه مرکزی");
    // Inactive and unlimited stock are set together, so the card must show both marks at once.
    i.isActive = false;
    i.unlimitedStock = true;
    l->addWidget(new IngredientCard(i, true, root));
    auto *g2 = new AppSkeletonGroup(root);
    auto *gl = new QVBoxLayout(g2);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(FoodCard::skeleton(0, g2));
    gl->addWidget(MenuCard::skeleton(0.1, g2));
    l->addWidget(g2);
}

} // namespace

// Each test function is run once for each row of its _data() partner, and each run writes its own
// file.
class TestComponentScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all rows. Fonts must be registered before any widget is measured, or texts
    // would be laid out with a fallback font and the pictures would differ between machines.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The names must match the branches in gallery(). addScreenshotRows() also supplies the dark
    // and width columns that are fetched there.
    void gallery_data() {
        addScreenshotRows({"chips_badges", "cards_buttons", "skeletons", "page_states", "section_cards", "entity_cards",
                           "location_analytics", "tiles_tags"});
    }
    // Chooses the builder by name. The last branch takes each name not tested above it,
    // "section_cards" among them, so a new row needs its own branch or it would be drawn as the
    // sections picture.
    void gallery() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        std::function<void(QWidget *, QVBoxLayout *)> b;
        if (name == "chips_badges")
            b = chips;
        else if (name == "cards_buttons")
            b = cardsAndButtons;
        else if (name == "skeletons")
            b = skeletons;
        else if (name == "page_states")
            b = states;
        else if (name == "entity_cards")
            b = cards;
        else if (name == "location_analytics")
            b = locationAnalytics;
        else if (name == "tiles_tags")
            b = tiles;
        else
            b = sections;
        // QFileInfo reports size 0 for a file that does not exist, so the check below catches a
        // failed save as well as a nearly empty picture.
        const QString file = shootComponent(name, dark, width, b);
        QVERIFY(QFileInfo(file).size() > 1000);
    }

    // "overlay" has no test of its own in modals(); it is what the final else handles.
    void modals_data() {
        addScreenshotRows({"confirm_sheet", "otp_sheet", "dialog", "toasts", "overlay", "selector_sheet"});
    }
    // Opens one modal above the filled cards() page. The callback gets the window after it exists,
    // because sheets, toasts and overlays attach to a live window or card.
    void modals() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The name is captured by value, so the callback does not depend on the fetched variable.
        const QString file = shootThemedWindow(name, dark, width, {.height = 860}, cards, [name](QWidget *win) {
            if (name == "confirm_sheet") {
                QiroBottomSheet::present(
                    win, QiroConfirmBottomSheet::build(
                             QStringLiteral("حذف"),
                             QStringLiteral("آیا از حذف این غذا اطمینان دارید؟ این عمل قابل بازگشت نیست."),
                             QStringLiteral("حذف غذا"), QStringLiteral("انصراف"), true));
            } else if (name == "otp_sheet") {
                // Both callbacks finish at once without a server: the first returns 60, the second
                // returns nothing.
                auto *otp = new OtpConfirmBottomSheet([]() -> QCoro::Task<int> { co_return 60; },
                                                      [](QString) -> QCoro::Task<void> { co_return; });
                QiroBottomSheet::present(win, otp);
                // The order matters: the sheet is presented first, then its first step is
                // confirmed, and the animations settle before text goes into the code field of the
                // second step.
                otp->confirmStep1();
                settleAnimations(50);
                otp->input()->setText(QStringLiteral("123"));
            } else if (name == "dialog") {
                AppConfirmDialog::open(
                    win, new AppConfirmDialog(QStringLiteral("خروج بدون ذخیره"),
                                              QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. "
                                                             "آیا از لغو تغییرات اطمینان دارید؟"),
                                              QStringLiteral("لغو تغییرات"), QStringLiteral("ادامه ویرایش"), true));
            } else if (name == "toasts") {
                // Four toasts are raised in a row on one window, so the picture also shows how
                // they share the space.
                QiroToast::showSuccess(win, QStringLiteral("تغییرات با موفقیت ثبت شد."), QStringLiteral("ذخیره شد"));
                // The detail text has the form of a printed error object, to show what the toast
                // makes of it.
                QiroToast::showError(QStringLiteral("خطا در ارتباط"), win,
                                     QStringLiteral("AppError(networkError, اتصال اینترنت برقرار نیست)"));
                QiroToast::showMinimal(QStringLiteral("کپی شد"), win);
                QiroToast::showUndo(win, QStringLiteral("پیتزا مخصوص قیرو حذف شد"), {}, {}, {});
            } else if (name == "selector_sheet") {
                // Uses the same stub as the selector in the gallery, so the sheet lists its two
                // venues and six branches.
                QiroBottomSheet::present(win, new BranchVenueSelectorBottomSheet(gVendor, false, false));
            } else {
                // The overlay opens from a card, so it needs one that is already in the window.
                // findChild() returns null if there is none, which is why cards() must keep
                // building a FoodCard.
                auto *card = win->findChild<FoodCard *>();
                // The ids 1 to 3 tell the entries apart; only the delete entry has its last flag
                // set.
                QiroCardOptionsOverlay::open(card, {{1, AppIcon::infoOutline, QStringLiteral("نمایش جزئیات"), false},
                                                    {2, AppIcon::grid, QStringLiteral("فرمول ساخت"), false},
                                                    {3, AppIcon::deleteOutline, QStringLiteral("حذف غذا"), true}});
            }
        });
        QVERIFY(QFileInfo(file).size() > 1000);
    }
};

QTEST_MAIN(TestComponentScreenshots)
#include "tst_component_screenshots.moc"
