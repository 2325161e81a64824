/*
 * Draws the logo, the sign-in page, an empty page with a banner and a bottom sheet above a
 * keyboard, and saves them as pictures for each theme and width in the shared table. The tests
 * check that an image was written, not what it shows, so the pictures are there to be looked at.
 * The first three go through shootComponent, which receives a lambda that fills a root widget. The
 * sheet test builds and grabs its own window, because it needs fake insets and a running modal
 * route.
 */
#include "qiro_test_paths.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_logo.h"
#include "shared/components/auth_page_frame.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

using namespace qiro::app;

namespace {

// Returns a new form without a parent; the caller hands it to the page frame. It is built anew for
// each picture because a widget can have only one parent.
QWidget *loginForm() {
    auto *form = new QWidget;
    auto *l = new QVBoxLayout(form);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto *phone = new QLineEdit;
    phone->setPlaceholderText(QStringLiteral("شماره موبایل"));
    phone->setMinimumHeight(48);
    l->addWidget(phone);
    l->addWidget(new PrimaryButton(QStringLiteral("دریافت کد تایید")));
    return form;
}

} // namespace

class TestFramesScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The helper adds the dark and width columns that the slots fetch. The sheet test calls this
    // function too, so both cover the same rows.
    void shots_data() { addScreenshotRows(); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // shootComponent returns the path of the picture, and the existence check on it is what
        // fails when nothing was saved.
        QVERIFY(
            QFile::exists(shootComponent(QStringLiteral("frames_logo"), dark, width, [](QWidget *root, QVBoxLayout *l) {
                l->addWidget(new AppLogo(56, Qt::AlignCenter, root));
                l->addWidget(new AppLogo(32, Qt::AlignCenter, root));
            })));
        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("frames_auth"), dark, width,
            [](QWidget *root, QVBoxLayout *l) {
                // Removes the root's margins so that the frame reaches the edges like a real page.
                l->setContentsMargins(0, 0, 0, 0);
                AuthPageFrame::Params p;
                p.title = QStringLiteral("ورود به کیرو");
                p.subtitle = QStringLiteral("برای ادامه شماره موبایل خود را وارد کنید");
                p.form = loginForm();
                // No router is given, so this path is what makes the back button appear in the
                // picture.
                p.fallbackPath = QStringLiteral("/signin");
                // Giving a theme control is enough to show the toggle. It reports light and
                // ignores changes, so the toggle has the same state in dark rows too.
                p.theme = AuthThemeControl{[] { return false; }, [](bool) {}};
                l->addWidget(new AuthPageFrame(std::move(p), root));
            },
            760)));
        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("frames_empty_sliver"), dark, width,
            [](QWidget *root, QVBoxLayout *l) {
                l->setContentsMargins(0, 0, 0, 0);
                EmptyStateSliverOptions o;
                o.title = QStringLiteral("سفارشی نیست");
                o.description = QStringLiteral("هنوز سفارشی برای این شعبه ثبت نشده است");
                o.icon = AppIcon::fastfood;
                o.banner = new ErrorBanner(QStringLiteral("اتصال به اینترنت برقرار نیست"));
                o.hasFab = false;
                l->addWidget(EmptyStateView::sliver(o, root));
            },
            520)));
    }

    // A sheet with a text field while the keyboard is open: lifted above it.
    void sheetWithKeyboard_data() { shots_data(); }
    void sheetWithKeyboard() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        FakeViewInsets insets;
        AppViewInsetsSource::setCurrent(&insets);
        // Set before the sheet is presented, so it opens with the keyboard already up.
        insets.setKeyboard(280, QMarginsF(0, 0, 0, 24));
        QWidget win;
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, dark ? AppTheme::dark() : AppTheme::light());
        win.setAutoFillBackground(true);
        win.resize(width, 800);
        // Sits under the sheet, so the picture also shows how the page behind it looks.
        auto *page = new QLabel(QStringLiteral("صفحه زیر برگه"), &win);
        page->move(24, 24);
        win.show();
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("افزودن دسته");
        p.subtitle = QStringLiteral("نام دسته را وارد کنید");
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("نام دسته"));
        field->setMinimumHeight(48);
        p.children = {field};
        p.footer = new PrimaryButton(QStringLiteral("ثبت"));
        auto *sheet = new QiroBottomSheet(std::move(p));
        QiroModalRoute *route = QiroBottomSheet::present(&win, sheet);
        // The sheet moves in with an animation; grabbing before it reaches 1.0 would catch it part
        // of the way.
        QTRY_COMPARE(route->animationValue(), 1.0);
        QCoreApplication::processEvents();
        QImage img = win.grab().toImage();
        {
            // Where the keyboard would be.
            QPainter kp(&img);
            // The fake insets draw nothing, so a half-transparent block marks the keyboard from y
            // 520 to 800. The painter lives in its own block so that it has finished with the
            // image before the save.
            kp.fillRect(QRect(0, 800 - 280, width, 280), QColor(120, 120, 120, 90));
        }
        const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
        // QImage::save does not create folders, so the folder has to exist first.
        QDir().mkpath(dir);
        // Theme and width are part of the name, so rows do not overwrite each other's picture.
        const QString file =
            dir + QStringLiteral("frames_sheet_keyboard_%1_%2.png").arg(dark ? "dark" : "light").arg(width);
        QVERIFY(img.save(file));
        // Closes the sheet and waits until no route is left on the window, so that the closing
        // does not run on while the window and the fake insets are destroyed.
        route->pop();
        QTRY_VERIFY(QiroModalRoute::top(&win) == nullptr);
        AppViewInsetsSource::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestFramesScreenshots)
#include "tst_frames_screenshots.moc"
