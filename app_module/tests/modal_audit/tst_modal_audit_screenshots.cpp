/*
 * Draws the shared widgets and modals into image files, one for each row of theme, width and, for
 * modals, name. The screenshot helpers receive a builder function and return the path of the
 * picture; for a modal, a second function opens it over a simple page. The tests check only that
 * the file is larger than 1000 bytes, so the look itself has to be judged by eye.
 */
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "../components/animation_clock.h"
#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

namespace {

// The plain page a modal opens over.
void backPage(QWidget *win, QVBoxLayout *l) {
    // Gives the modal something to cover, so that the picture also shows how the page behind it
    // looks.
    l->addWidget(new ThemedLabel(QStringLiteral("صفحه پشت"), AppTypography::font(16, 700), roles::onSurface, win));
}

// Fills one column with the variants side by side. It is passed to shootComponent as the builder,
// so its signature has to stay the one the helper calls.
void widgets(QWidget *root, QVBoxLayout *l) {
    auto *chips = new QHBoxLayout;
    chips->addWidget(AppStatusChip::active(root));
    chips->addWidget(AppStatusChip::inactive(QStringLiteral("غیرفعال"), root));
    chips->addWidget(AppStatusChip::warning(QStringLiteral("در انتظار"), root));
    chips->addWidget(AppStatusChip::error(QStringLiteral("ناموفق"), root));
    chips->addWidget(AppStatusChip::info(root));
    chips->addWidget(new AppStatusDot(true, 8, root));
    chips->addWidget(new AppStatusDot(false, 8, root));
    chips->addStretch(1);
    l->addLayout(chips);
    auto *longChip = new AppStatusChip(QStringLiteral("برچسب بسیار بلندی که باید با سه نقطه کوتاه شود"),
                                       AppStatusChipType::success, AppIcon::check, root);
    // The text is much longer than 160 px can hold, which forces the chip to shorten it.
    longChip->setMaximumWidth(160);
    l->addWidget(longChip);
    auto *card = new AppCard(root, {16, 16, 16, 16});
    card->setChild(
        new ThemedLabel(QStringLiteral("کارت ساده با حاشیه"), AppTypography::font(14), roles::onSurface, card));
    card->setTappable(true);
    l->addWidget(card);
    // This section and the next differ in the first flag: false here, and true in the one whose
    // text speaks of a deletion in progress.
    l->addWidget(new AppDangerZoneSection(
        QStringLiteral("حذف شعبه"),
        QStringLiteral(
            "با حذف این شعبه تمامی منوها، میزها و سفارش‌های آن از بین می‌رود."),
        QStringLiteral("حذف شعبه"), [] {}, false, true, root));
    l->addWidget(new AppDangerZoneSection(
        QStringLiteral("در حال حذف"), QStringLiteral("صبر کنید."), QStringLiteral("حذف"), [] {}, true, true, root));
    // The long count text and the button compete for one row, which shows how the header shares a
    // narrow width.
    l->addWidget(AppListCountHeader::sliver(
        QStringLiteral(
            "۲۴ غذا از ۱۲۰ غذای ثبت شده در این منو و دسته‌بندی‌های آن"),
        {0, 0, 0, 0}, new AppButton(QStringLiteral("مرتب‌سازی"), AppButtonType::text), root));
    l->addWidget(AppListCountHeader::sliverSkeleton({0, 0, 0, 0}, 60, 96, root));
    l->addWidget(new AppGpsBanner(
        [] {}, [] {},
        QStringLiteral(
            "برای تجربه بهتر و مکان‌یابی دقیق‌تر، پیشنهاد می‌کنیم GPS دستگاه را روشن کنید."),
        QStringLiteral("روشن کردن"), root));
}

} // namespace

class TestModalAuditScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void widgets_data() { addScreenshotRows(); }
    void widgets() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The leading :: is needed: inside this class the plain name means the test slot, not the
        // builder function.
        const QString file = shootComponent(QStringLiteral("modal_audit_widgets"), dark, width, ::widgets);
        // QFileInfo reports size 0 for a file that does not exist, so this also fails when no
        // picture was written.
        QVERIFY(QFileInfo(file).size() > 1000);
    }

    void modals_data() {
        // Each name serves as both the end of the file name and the key for the branches in
        // modals(). The toasts have no test of their own there but take the final else, so a new
        // name without a branch would draw toasts.
        addScreenshotRows({"confirm_dialog", "gps_prompt", "install_prompt", "otp_step1", "otp_step2", "warning_sheet",
                           "sheet_frame", "toasts"});
    }
    void modals() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        const WindowShot shot{.margins = std::nullopt}; // the page in the style's own margins
        const QString file =
            shootThemedWindow(QStringLiteral("modal_audit_") + name, dark, width, shot, backPage, [name](QWidget *win) {
                if (name == "confirm_dialog") {
                    AppConfirmDialog::open(win,
                                           new AppConfirmDialog(QStringLiteral("حذف غذا"),
                                                                QStringLiteral("آیا از حذف این غذا اطمینان دارید؟"),
                                                                QStringLiteral("حذف"), QStringLiteral("انصراف"), true));
                } else if (name == "gps_prompt") {
                    // The prompt is opened directly and not through show(), because nothing here
                    // waits for an answer.
                    PermissionPromptDialog::open(win, AppGpsPromptDialog::create());
                } else if (name == "install_prompt") {
                    PermissionPromptDialog::open(win, AppInstallPermissionPromptDialog::create());
                } else if (name == "otp_step1" || name == "otp_step2") {
                    // The request returns 60 without suspending, so step 2 needs no outside help
                    // to appear.
                    auto *otp = new OtpConfirmBottomSheet([]() -> QCoro::Task<int> { co_return 60; },
                                                          [](QString) -> QCoro::Task<void> { co_return; });
                    QiroBottomSheet::present(win, otp);
                    if (name == "otp_step2") {
                        otp->confirmStep1();
                        // The step change has to run before the code field is filled; 50 ms of
                        // settling give it that time. Three digits leave the code unfinished, so
                        // the picture shows filled and empty boxes together.
                        settleAnimations(50);
                        otp->input()->setText(QStringLiteral("123"));
                    }
                } else if (name == "warning_sheet") {
                    QiroBottomSheet::present(win, QiroWarningBottomSheet::build(QStringLiteral(
                                                      "برای دسترسی به بخش منوها با مدیر مجموعه تماس بگیرید.")));
                } else if (name == "sheet_frame") {
                    QiroBottomSheet::Params p;
                    p.title = QStringLiteral("ویرایش شعبه");
                    p.subtitle = QStringLiteral("شعبه مرکزی");
                    // Thirty rows make the body long enough to scroll.
                    for (int i = 0; i < 30; ++i)
                        p.children.append(new QLabel(QStringLiteral("سطر شماره %1 از محتوای برگه").arg(i + 1)));
                    p.footer = new AppButton(QStringLiteral("ذخیره"));
                    auto *sheet = new QiroBottomSheet(std::move(p));
                    QiroBottomSheet::present(win, sheet);
                    // The scroll range is known only once the sheet is laid out. Set earlier, the
                    // value 60 would be clamped to the range of that moment and the picture would
                    // show an unscrolled sheet.
                    settleAnimations(400);
                    // 60 is well past the 0.5 px at which the header line appears, so the line
                    // belongs in this picture.
                    sheet->currentContent()->scrollArea()->verticalScrollBar()->setValue(60);
                } else {
                    // All the toasts go up together to show them in one picture. Mind the order of
                    // arguments: the success and undo calls take the window first, the other two
                    // take it last.
                    QiroToast::showSuccess(win, QStringLiteral("تغییرات با موفقیت ثبت شد."),
                                           QStringLiteral("ذخیره شد"));
                    QiroToast::showWarning(QStringLiteral("اتصال ضعیف است"), QStringLiteral("هشدار"), win);
                    QiroToast::showMinimal(QStringLiteral("کپی شد"), win);
                    QiroToast::showUndo(win, QStringLiteral("پیتزا مخصوص قیرو با پنیر فراوان و قارچ تازه حذف شد"), {},
                                        {}, {});
                }
            });
        QVERIFY(QFileInfo(file).size() > 1000);
    }
};

QTEST_MAIN(TestModalAuditScreenshots)
#include "tst_modal_audit_screenshots.moc"
