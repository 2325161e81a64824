/*
 * Draws the controls into image files, in galleries and as sheets, dialogs and overlays opened
 * over a page, and passes when the file exists; how the picture looks isn't compared here. The
 * gallery test picks one of the builder functions by the row's name, and that function fills a
 * layout with controls frozen in chosen states. The windows test instead picks a function that
 * opens something over the stepper gallery. The barcode scanner factory is shared by the whole
 * process: a plain fake is installed first, and the windows test swaps it for the scanner rows and
 * puts it back at the end.
 */
#include <QApplication>
#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/theme/app_typography.h"
#include "qr_test_util.h"
#include "shared/components/app_switch.h"
#include "shared/components/forms/app_sequential_form.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

namespace {

// Lines the children up at the start of a new widget. It has no parent when returned, so the
// caller has to add it to a layout, which takes it over.
QWidget *row(std::initializer_list<QWidget *> children) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (auto *c : children)
        l->addWidget(c);
    // Takes up the spare width; without it the children would be spread or stretched across the
    // page.
    l->addStretch(1);
    return w;
}

// A small count bubble, as pages put on a tab.
class CountBubble : public QWidget {
public:
    explicit CountBubble(int n) : n_(n) { setFixedSize(18, 18); }

protected:
    // Draws the disc without an outline, then the number. The pen has to be set again in between,
    // because text drawn with Qt::NoPen doesn't show.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEF, 0x44, 0x44));
        p.drawEllipse(QRectF(rect()));
        p.setPen(Qt::white);
        p.setFont(AppTypography::figures(10, 700));
        p.drawText(rect(), Qt::AlignCenter, QString::number(n_));
    }

private:
    int n_;
};

QWidget *caption(const QString &text) {
    return new ThemedLabel(text, AppTypography::font(12, 600), roles::onSurfaceVariant);
}

// The first parameter goes unused, but all builders share this signature so that the gallery test
// can hold any of them in one std::function.
void buttons(QWidget *, QVBoxLayout *l) {
    const std::pair<AppButtonType, QString> types[] = {{AppButtonType::primary, QStringLiteral("ذخیره")},
                                                       {AppButtonType::secondary, QStringLiteral("بستن")},
                                                       {AppButtonType::outline, QStringLiteral("انصراف")},
                                                       {AppButtonType::text, QStringLiteral("بعداً")},
                                                       {AppButtonType::danger, QStringLiteral("حذف")},
                                                       {AppButtonType::dangerText, QStringLiteral("حذف")},
                                                       {AppButtonType::dangerOutline, QStringLiteral("قطع اتصال")},
                                                       {AppButtonType::success, QStringLiteral("تایید")},
                                                       {AppButtonType::ai, QStringLiteral("ورود منو با هوش مصنوعی")}};
    l->addWidget(caption(QStringLiteral("نه سبک دکمه")));
    auto *grid = new QWidget;
    auto *gl = new QGridLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(8);
    int i = 0;
    for (const auto &[type, label] : types) {
        auto *b = new AppButton(label, type, type == AppButtonType::ai ? AppIcon::sparkle : AppIcon::none);
        b->setFullWidth(true);
        // Fills three columns row by row: the ninth button has i = 8 and lands in row 2, column 2.
        // Equal column stretch with full-width buttons gives cells of one width.
        gl->addWidget(b, i / 3, i % 3);
        gl->setColumnStretch(i % 3, 1);
        ++i;
    }
    l->addWidget(grid);
    l->addWidget(caption(QStringLiteral("آیکن، بارگذاری و غیرفعال")));
    auto *withIcons = new AppButton(QStringLiteral("افزودن غذا به منوی امروز"), AppButtonType::primary, AppIcon::add);
    withIcons->setTrailingIcon(AppIcon::chevronEnd);
    auto *loading = new AppButton(QStringLiteral("در حال ذخیره"), AppButtonType::primary);
    loading->setLoading(true);
    auto *loadingOutline = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline);
    loadingOutline->setLoading(true);
    auto *disabled = new AppButton(QStringLiteral("ادامه"), AppButtonType::primary);
    // An empty callback is what puts a button into its disabled look; the buttons above that never
    // call setOnPressed keep the enabled one.
    disabled->setOnPressed({});
    auto *disabledOutline = new AppButton(QStringLiteral("مرحله قبل"), AppButtonType::outline);
    disabledOutline->setOnPressed({});
    l->addWidget(row({withIcons, loading}));
    l->addWidget(row({loadingOutline, disabled, disabledOutline}));
    auto *narrow =
        new AppButton(QStringLiteral("برچسبی بسیار طولانی که باید کوتاه شود"), AppButtonType::outline, AppIcon::add);
    narrow->setTrailingIcon(AppIcon::chevronEnd);
    // Narrower than the long label needs, so the picture shows the text cut between its two icons.
    narrow->setMaxWidth(220);
    l->addWidget(row({narrow}));
    l->addWidget(caption(QStringLiteral("تمام عرض با بیشینه ۳۲۰، وسط")));
    auto *full = new AppButton(QStringLiteral("اعمال فیلتر"), AppButtonType::primary, AppIcon::check);
    full->setFullWidth(true);
    // Full width alone would fill the page. The maximum stops it at 320, and only then does the
    // centre alignment have free space to work with.
    full->setMaxWidth(320);
    full->setAlignment(Qt::AlignHCenter);
    AppButton::addTo(l, full);
    auto *full2 = new AppButton(QStringLiteral("ثبت سفارش"), AppButtonType::success);
    full2->setFullWidth(true);
    AppButton::addTo(l, full2);
    l->addWidget(caption(QStringLiteral("دکمه فیلتر")));
    // Three states side by side: inactive without a badge, active with no count, which shows a
    // dot, and active with the count 3.
    auto *f0 = new AppFilterButton([] {});
    auto *f1 = new AppFilterButton([] {});
    f1->setActive(true, 0);
    auto *f2 = new AppFilterButton([] {});
    f2->setActive(true, 3);
    // Far more than half the button's height, to ask for fully round ends.
    f2->setBorderRadius(999);
    l->addWidget(row({f0, f1, f2}));
}

// Builds the first n tabs. There are four labels and four icons, so n must not exceed 4. Each
// tab's value is its index, so a selectedValue of 1 means the second tab.
QList<AppTabItem> tabItems(bool icons, int n = 3) {
    const QStringList labels = {QStringLiteral("اطلاعات"), QStringLiteral("منوها"), QStringLiteral("میزها"),
                                QStringLiteral("تحلیل‌ها")};
    const AppIcon iconList[] = {AppIcon::infoOutline, AppIcon::menuBook, AppIcon::grid, AppIcon::analytics};
    QList<AppTabItem> items;
    for (int i = 0; i < n; ++i)
        items.append(AppTabItem{i, labels[i], icons ? iconList[i] : AppIcon::none, nullptr});
    return items;
}

// Icon buttons in each state, and switches on and off (the "on" thumb at the
// left in this right-to-left gallery).
void iconButtons(QWidget *, QVBoxLayout *l) {
    l->addWidget(caption(QStringLiteral(
        "دکمه آیکن: عادی، نشانگر روی آن، فشرده، فوکوس صفحه‌کلید، غیرفعال، پرشده")));
    // This local hides the helper function row for the rest of the function, so the buttons are
    // added to a layout by hand.
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->setSpacing(16);
    // Gives the button an action that does nothing, since one with an empty callback would be
    // drawn as disabled. An empty colour leaves the choice to the button.
    const auto make = [row](AppIcon icon, AppIconButton::ColorRole color = {}) {
        auto *b = new AppIconButton(icon, 22, 44, std::move(color), row);
        b->setOnPressed([] {});
        return b;
    };
    rl->addWidget(make(AppIcon::settings));
    auto *hover = make(AppIcon::menu, [](const ThemeData &t) { return t.colors.onSurface; });
    QEnterEvent enter(QPointF(22, 22), QPointF(22, 22), QPointF(22, 22));
    // The event is sent directly and no Leave follows it, so the button stays in its hover state
    // for the picture. (22, 22) is half of the 44 given to the constructor.
    QCoreApplication::sendEvent(hover, &enter);
    rl->addWidget(hover);
    auto *pressed = make(AppIcon::add, [](const ThemeData &t) { return t.colors.primary; });
    // Held down and never released, so the pressed tint is still there when the picture is taken.
    pressed->setDown(true);
    rl->addWidget(pressed);
    auto *focused = make(AppIcon::close);
    rl->addWidget(focused);
    auto *disabled = make(AppIcon::arrowBack);
    disabled->setOnPressed({});
    rl->addWidget(disabled);
    auto *filled = make(AppIcon::close, [](const ThemeData &t) { return t.colors.onSurface; });
    filled->setFill([](const ThemeData &t) { return t.colors.surfaceContainerHigh; });
    rl->addWidget(filled);
    rl->addStretch(1);
    l->addWidget(row);
    // Put off until the event loop runs, when this builder has returned and the button has its
    // place in the page. The button is also the timer's context, so the call is dropped if the
    // button is deleted first. The Tab reason marks the focus as coming from the keyboard.
    QTimer::singleShot(0, focused, [focused] { focused->setFocus(Qt::TabFocusReason); });

    l->addWidget(caption(QStringLiteral("کلید: روشن، خاموش، روشن غیرفعال")));
    auto *switches = new QWidget;
    auto *sl = new QHBoxLayout(switches);
    sl->setSpacing(16);
    auto *on = new AppSwitch(true, switches);
    on->setOnChanged([](bool) {});
    auto *off = new AppSwitch(false, switches);
    off->setOnChanged([](bool) {});
    sl->addWidget(on);
    sl->addWidget(off);
    // Has no callback, unlike the two before it, and that is what makes it the disabled one named
    // in the caption.
    sl->addWidget(new AppSwitch(true, switches));
    sl->addStretch(1);
    l->addWidget(switches);
}

void tabs(QWidget *, QVBoxLayout *l) {
    l->addWidget(caption(QStringLiteral("نوار برچسب‌دار")));
    AppSlidingTabBar::Params a;
    a.items = tabItems(false);
    a.selectedValue = 0;
    l->addWidget(new AppSlidingTabBar(a));
    l->addWidget(caption(QStringLiteral("با آیکن و نشان، گزینه دوم")));
    AppSlidingTabBar::Params b;
    b.items = tabItems(true);
    // The bubble sits on the third tab while the second is selected, so the picture shows a badge
    // on an unselected tab.
    b.items[2].badge = new CountBubble(5);
    b.selectedValue = 1;
    l->addWidget(new AppSlidingTabBar(b));
    l->addWidget(caption(QStringLiteral("فقط آیکن با عنوان زیر نوار")));
    AppSlidingTabBar::Params c;
    c.items = tabItems(true, 4);
    c.iconOnly = true;
    c.showSelectedLabel = true;
    // Selects the last of the four tabs, whose title is then shown under the icon-only bar.
    c.selectedValue = 3;
    l->addWidget(new AppSlidingTabBar(c));
    l->addWidget(caption(QStringLiteral("در سربرگ صفحه")));
    l->addWidget(AppSlidingTabBar::attachedHeader(tabItems(false, 4), 2, {}));
}

// One card per quantity. The windows test also uses this as its background page and looks up the
// second stepper by position, so removing or reordering cards changes what the floating stepper
// opens over.
void steppers(QWidget *, QVBoxLayout *l) {
    for (int q : {0, 1, 2, 12}) {
        auto *card = new QWidget;
        auto *cl = new QHBoxLayout(card);
        cl->setContentsMargins(0, 0, 0, 0);
        // The label takes all the spare width, which pushes the stepper to the far end of the
        // card.
        cl->addWidget(new ThemedLabel(QStringLiteral("کباب کوبیده — تعداد %1").arg(q), AppTypography::font(14, 600),
                                      roles::onSurface),
                      1);
        cl->addWidget(new AppInlineQuantityStepper(q, {}, {}));
        l->addWidget(card);
    }
}

void sequentialForm(QWidget *, QVBoxLayout *l) {
    QList<AppSequentialStep> steps;
    // The middle step is open between two completed ones, so the picture also holds a completed
    // step that comes after an unfinished one.
    const bool done[] = {true, false, true};
    const QString titles[] = {QStringLiteral("اطلاعات پایه"), QStringLiteral("غذاهای بسته"),
                              QStringLiteral("قیمت و تخفیف")};
    for (int i = 0; i < 3; ++i) {
        AppSequentialStep s;
        s.title = titles[i];
        s.subtitle = QStringLiteral("این مرحله را کامل کنید تا مرحله بعد باز شود");
        s.stepNumber = i + 1;
        s.isCompleted = done[i];
        // Makes a new field on each call and ignores both flags, so the field looks the same
        // whatever state the form reports.
        s.builder = [](bool, bool) {
            auto *e = new QLineEdit;
            e->setPlaceholderText(QStringLiteral("نام بسته"));
            return e;
        };
        // Only the second step, the unfinished one, gets an action button.
        if (i == 1) s.action = new AppButton(QStringLiteral("افزودن غذا"), AppButtonType::outline, AppIcon::add);
        steps << s;
    }
    l->addWidget(new AppSequentialForm(steps));
}

// Fills one Params object in stages and builds a picker after each stage: label only, then with a
// placeholder, then with a picked image uploading at 60%. Settings carry over to the next picker,
// so the order of the assignments matters.
void covers(QWidget *root, QVBoxLayout *l) {
    const QString placeholder = QDir::temp().filePath("qiro_cover_placeholder.png");
    QImage ph(600, 200, QImage::Format_RGB32);
    ph.fill(QColor(0x8F, 0xA3, 0x9B));
    // The placeholder is passed as a path, so it has to exist as a file before the picker is
    // built.
    ph.save(placeholder);
    QImage picked(600, 200, QImage::Format_RGB32);
    // A different plain colour from the placeholder's, so the picture tells which of the two
    // images the last picker drew.
    picked.fill(QColor(0x2E, 0x7D, 0x6B));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Encodes the image as PNG into bytes through the buffer, which has to be open for writing
    // first. The picker takes encoded data here, not a QImage.
    picked.save(&buf, "PNG");
    AppCoverImagePicker::Params p;
    p.label = QStringLiteral("افزودن کاور شعبه");
    p.onTap = [] {};
    l->addWidget(new AppCoverImagePicker(p, root));
    p.placeholderAsset = placeholder;
    p.label = QStringLiteral("افزودن کاور مجموعه");
    l->addWidget(new AppCoverImagePicker(p, root));
    p.pickedBytes = bytes;
    p.isUploading = true;
    p.uploadProgress = 0.6;
    l->addWidget(new AppCoverImagePicker(p, root));
}

// Five fields for the filter sheet: two choice lists with icons, one wrapped choice list, a switch
// and a price range. The keys have to stay distinct, since they tell the fields apart.
FilterFields filterFields() {
    auto status = std::make_shared<ChoiceFilterField>();
    status->key = QStringLiteral("status");
    status->label = QStringLiteral("وضعیت");
    status->icon = AppIcon::checkCircleOutline;
    // The first option, labelled "all", carries an invalid QVariant instead of a number, so it
    // can't be confused with the 0 of the inactive option.
    status->options = {
        {QStringLiteral("همه"), QVariant()}, {QStringLiteral("فعال"), 1}, {QStringLiteral("غیرفعال"), 0}};
    status->initialValue = 1;
    auto category = std::make_shared<ChoiceFilterField>();
    category->key = QStringLiteral("category");
    category->label = QStringLiteral("دسته‌بندی");
    category->icon = AppIcon::category;
    category->options = {{QStringLiteral("همه"), QVariant()}, {QStringLiteral("پیش‌غذا"), 1},
                         {QStringLiteral("غذای اصلی"), 2},    {QStringLiteral("نوشیدنی"), 3},
                         {QStringLiteral("دسر"), 4},          {QStringLiteral("سالاد"), 5}};
    category->initialValue = 2;
    auto tags = std::make_shared<ChoiceFilterField>();
    tags->key = QStringLiteral("tag");
    tags->label = QStringLiteral("برچسب");
    // Asks for a wrapping layout, and unlike the two choice fields above this one sets no initial
    // value, so both cases appear in one sheet.
    tags->layoutMode = FilterFieldLayoutMode::wrap;
    tags->options = {{QStringLiteral("همه"), QVariant()},
                     {QStringLiteral("گیاهی"), 1},
                     {QStringLiteral("تند"), 2},
                     {QStringLiteral("بدون گلوتن"), 3},
                     {QStringLiteral("ویژه"), 4}};
    auto sw = std::make_shared<SwitchFilterField>();
    sw->key = QStringLiteral("available");
    sw->label = QStringLiteral("فقط موجود");
    sw->subtitle = QStringLiteral("غذاهای ناموجود نمایش داده نشوند");
    sw->initialValue = true;
    auto price = std::make_shared<RangeSliderFilterField>();
    price->key = QStringLiteral("price");
    price->label = QStringLiteral("محدوده قیمت");
    price->icon = AppIcon::tag;
    // FilterRange isn't a type QVariant can be built from directly, so fromValue wraps it. The
    // range starts at 150000 and ends at 700000.
    price->initialValue = QVariant::fromValue(FilterRange{150000, 700000});
    return {status, category, tags, sw, price};
}

} // namespace

class TestControlsScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
        // Installed before any test, so a scanner created from the factory is a fake one and no
        // camera is needed.
        BarcodeScanner::setFactory([] { return std::make_unique<FakeBarcodeScanner>(); });
    }

    void gallery_data() {
        // These names have to match the comparisons in gallery(); a name without a match would
        // leave the builder empty.
        addScreenshotRows({"buttons", "icon_buttons", "tab_bar", "steppers", "sequential_form", "cover_picker"});
    }
    void gallery() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        std::function<void(QWidget *, QVBoxLayout *)> b;
        if (name == "buttons") b = buttons;
        if (name == "icon_buttons") b = iconButtons;
        if (name == "tab_bar") b = tabs;
        if (name == "steppers") b = steppers;
        if (name == "sequential_form") b = sequentialForm;
        if (name == "cover_picker") b = covers;
        QVERIFY(QFile::exists(shootComponent(QStringLiteral("controls_") + name, dark, width, b)));
    }

    void windows_data() {
        addScreenshotRows({"filter_sheet", "floating_stepper", "qr_scanner", "qr_scanner_error", "image_picker"});
    }
    // Each row prepares an opener that isn't run yet; shootThemedWindow receives it at the end
    // together with the page to show behind. Lambdas that need local values therefore capture them
    // by value, because the blocks that declare them have ended by then.
    void windows() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        std::function<void(QWidget *)> open;
        int wait = 600;
        const QString qrFile = QDir::temp().filePath("qiro_shot_qr.png");
        if (name == "filter_sheet") {
            open = [](QWidget *w) {
                QiroFilterBottomSheet::Params p;
                p.title = QStringLiteral("فیلتر غذاها");
                p.subtitle = QStringLiteral("نتایج را محدود کنید");
                p.fields = filterFields();
                auto *sheet = new QiroFilterBottomSheet(std::move(p));
                QiroBottomSheet::present(w, sheet->buildFrame());
            };
        } else if (name == "floating_stepper") {
            open = [](QWidget *w) {
                // Index 1 is the second card of the stepper gallery, the page behind this window.
                // The page needs at least two steppers for this to hold.
                auto *card = w->findChildren<AppInlineQuantityStepper *>().at(1);
                // The stepper's parent is its card. The overlay is given the whole card's
                // rectangle in global coordinates, not only that of the stepper.
                const QRect r(card->parentWidget()->mapToGlobal(QPoint(0, 0)), card->parentWidget()->size());
                showFloatingStepperOverlay(w, 2, {}, {}, {}, QRectF(r), 185000);
            };
        } else if (name == "qr_scanner" || name == "qr_scanner_error") {
            renderQrCode(QStringLiteral("https://qiro.app/pair?code=QIRO-42")).save(qrFile);
            const bool error = name == "qr_scanner_error";
            // Has to be in place before the dialog is opened, so that the dialog gets this fake.
            // In the error row the fake carries a reason for being unavailable, and the dialog can
            // show its error state.
            BarcodeScanner::setFactory([error] {
                auto s = std::make_unique<FakeBarcodeScanner>();
                if (error) s->unavailableReason = QStringLiteral("no camera");
                return s;
            });
            open = [qrFile](QWidget *w) {
                auto *dialog = new AppQrScannerDialog(QStringLiteral("اسکن کد کیوآر نمایشگر"));
                AppQrScannerDialog::open(w, dialog);
                // A frame without the detection closing the dialog.
                QObject::disconnect(dialog->scanner(), &BarcodeScanner::detected, dialog, nullptr);
                // The code is scaled to 640 by 640 and drawn at (160, 40) on a 960 by 720 scene,
                // which centres it: (960 - 640) / 2 = 160 and (720 - 640) / 2 = 40.
                QImage frame(QImage(qrFile).scaled(640, 640));
                QImage scene(960, 720, QImage::Format_RGB32);
                scene.fill(QColor(0x3A, 0x44, 0x4C));
                // The painter is a temporary that ends with this statement, so the scene is
                // finished before it is handed to the scanner.
                QPainter(&scene).drawImage(QPoint(160, 40), frame);
                dialog->scanner()->processFrame(scene);
            };
            // The scanner rows get 900 ms to settle instead of the 600 the other windows have.
            wait = 900;
        } else {
            // Taken for any name not matched above; among the rows listed that is only
            // image_picker.
            open = [](QWidget *w) { AppImagePickerSheet::open(w, true); };
        }
        const WindowShot shot{.settleMs = wait, .exitMs = 400};
        QVERIFY(
            QFile::exists(shootThemedWindow(QStringLiteral("controls_") + name, dark, width, shot, steppers, open)));
        // Puts the plain fake back, so that the error setting of a scanner row doesn't reach the
        // rows that follow.
        BarcodeScanner::setFactory([] { return std::make_unique<FakeBarcodeScanner>(); });
    }
};

QTEST_MAIN(TestControlsScreenshots)
#include "tst_controls_screenshots.moc"
