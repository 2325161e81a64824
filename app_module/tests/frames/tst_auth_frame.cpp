/*
 * Checks the sign-in page frame, the back button, the logo and the empty-state views by building
 * them in a themed right-to-left window and reading back their geometry and state. Tests that need
 * navigation build a small real Router and click the button; tests that need a keyboard or safe
 * area install a fake through the process-wide AppViewInsetsSource. That source holds a pointer to
 * a local object, so those tests set it back to null at the end. Routers and fakes are declared
 * before the window, so the widgets that use them are destroyed first.
 */
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "common/async/spawn.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_logo.h"
#include "shared/components/auth_page_frame.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/page_states.h"

using namespace qiro::app;

namespace {

// Host for the widgets under test. The QWidget is held by value, so children parented to it are
// deleted when the test function returns. Theme and direction are set before a child is created.
struct Window {
    QWidget w;
    Window(int width, int height) {
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        w.resize(width, height);
    }
};

// Places the frame over the whole parent by hand, since the parent has no layout, then shows it
// and runs pending events so that geometry read afterwards is settled. The parent owns the
// returned frame, so callers do not delete it.
AuthPageFrame *makeFrame(QWidget *parent, AuthPageFrame::Params p) {
    auto *f = new AuthPageFrame(std::move(p), parent);
    f->setGeometry(parent->rect());
    parent->show();
    QCoreApplication::processEvents();
    return f;
}

} // namespace

class TestAuthFrame : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests, so fonts and theme are ready before a widget measures its
    // text.
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The rows follow three rules. An explicit showBack decides; without it the back button
    // appears when there is something to pop or a fallback path. The toggle appears when a theme
    // control is given. The header row stays if either is shown or the page is wide.
    void header_data() {
        QTest::addColumn<int>("showBack"); // -1: not given
        QTest::addColumn<QString>("fallbackPath");
        QTest::addColumn<bool>("canPop");
        QTest::addColumn<bool>("hasProviders");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("backShown");
        QTest::addColumn<bool>("toggleShown");
        QTest::addColumn<bool>("headerRow");
        QTest::newRow("sign-in page") << -1 << "" << false << true << 390 << false << true << true;
        QTest::newRow("no providers, nothing to pop") << -1 << "" << false << false << 390 << false << false << false;
        QTest::newRow("fallback without pop")
            << -1 << "/forgot-password" << false << false << 390 << true << false << true;
        QTest::newRow("can pop") << -1 << "" << true << false << 390 << true << false << true;
        // Both reasons to show the button are present, a page to pop and a fallback, yet the
        // explicit false hides it. The row stays because of the toggle.
        QTest::newRow("showBack false wins") << 0 << "/signin" << true << true << 390 << false << true << true;
        QTest::newRow("showBack true") << 1 << "" << false << false << 390 << true << false << true;
        // With neither control present, the same inputs at width 390 drop the header row; at 1280
        // it is kept.
        QTest::newRow("wide keeps the row") << -1 << "" << false << false << 1280 << false << false << true;
        QTest::newRow("wide both") << -1 << "/signin" << false << true << 1280 << true << true << true;
    }
    void header() {
        QFETCH(int, showBack);
        QFETCH(QString, fallbackPath);
        QFETCH(bool, canPop);
        QFETCH(bool, hasProviders);
        QFETCH(int, width);
        QFETCH(bool, backShown);
        QFETCH(bool, toggleShown);
        QFETCH(bool, headerRow);
        Window win(width, 800);
        AuthPageFrame::Params p;
        p.title = QStringLiteral("ورود");
        p.subtitle = QStringLiteral("شماره موبایل خود را وارد کنید");
        p.form = new QLabel(QStringLiteral("فرم"));
        // showBack has three states, so -1 leaves the parameter unset instead of passing false.
        if (showBack >= 0) p.showBack = showBack == 1;
        if (!fallbackPath.isEmpty()) p.fallbackPath = fallbackPath;
        // This callback answers the can-pop question, so no router is needed for these rows.
        p.navigatorCanPop = [canPop] { return canPop; };
        bool dark = false;
        // A getter and a setter over the local flag. It starts false, so one toggle must reach the
        // setter and leave it true.
        if (hasProviders) p.theme = AuthThemeControl{[&dark] { return dark; }, [&dark](bool d) { dark = d; }};
        AuthPageFrame *f = makeFrame(&win.w, std::move(p));
        // 600 is the first width that counts as wide.
        QCOMPARE(f->isWideLayout(), width >= 600);
        QCOMPARE(f->backButton() != nullptr, backShown);
        QCOMPARE(f->themeToggle() != nullptr, toggleShown);
        QCOMPARE(f->headerRowShown(), headerRow);
        if (backShown) {
            QCOMPARE(*f->backButton()->label(), QStringLiteral("بازگشت"));
            // Without a given path the button still has a target: in the "can pop" row it reports
            // "/signin".
            QCOMPARE(*f->backButton()->fallbackPath(),
                     fallbackPath.isEmpty() ? QStringLiteral("/signin") : fallbackPath);
            QVERIFY(f->backButton()->isVisibleTo(f));
        }
        if (toggleShown) {
            QVERIFY(f->themeToggle()->isVisibleTo(f));
            f->themeToggle()->toggle();
            QVERIFY(dark);
        }
        // The column is never wider than 480 and sits inside the frame.
        QVERIFY(f->contentColumn()->width() <= 480);
        QVERIFY(f->logo()->isVisibleTo(f));
    }

    // The router's stack answers can-pop, and the back button pops it; with
    // nothing to pop it goes to the fallback path.
    void routerBack() {
        QList<RouteDefinition> routes;
        for (const QString &path : {QStringLiteral("/signin"), QStringLiteral("/forgot-password")}) {
            RouteDefinition d;
            d.path = path;
            d.builder = [](const RouteMatch &) { return new QWidget; };
            routes.append(d);
        }
        Router router(routes, QStringLiteral("/signin"));
        router.start();
        // The lambda takes the router as a parameter instead of capturing it. Parameters are
        // copied into the coroutine frame, while captures would die with the temporary lambda at
        // the end of this statement, even if the push is still suspended. The next check runs
        // without an event loop turn, so the push has to take effect during this call.
        qiro::common::spawn(
            [](Router *r) -> QCoro::Task<void> { co_await r->push(QStringLiteral("/forgot-password")); }(&router),
            QStringLiteral("test push"));
        QVERIFY(router.canPop());
        Window win(390, 800);
        AuthPageFrame::Params p;
        p.title = QStringLiteral("فراموشی رمز");
        p.router = &router;
        AuthPageFrame *f = makeFrame(&win.w, std::move(p));
        // No fallback or showBack is given, so the button exists only because the router can pop.
        QVERIFY(f->canPop());
        QVERIFY(f->backButton());
        QTest::mouseClick(f->backButton(), Qt::LeftButton);
        QCOMPARE(router.location(), QStringLiteral("/signin"));
        // The frame asks the router again instead of keeping the answer from when it was built.
        QVERIFY(!f->canPop());

        // The page is now reached with go instead of push, and the second frame names a fallback
        // path for its button.
        router.go(QStringLiteral("/forgot-password"));
        Window win2(390, 800);
        AuthPageFrame::Params p2;
        p2.title = QStringLiteral("فراموشی رمز");
        p2.router = &router;
        p2.fallbackPath = QStringLiteral("/signin");
        AuthPageFrame *f2 = makeFrame(&win2.w, std::move(p2));
        QTest::mouseClick(f2->backButton(), Qt::LeftButton);
        QCOMPARE(router.location(), QStringLiteral("/signin"));
    }

    // The back chain: a narrow window pops the pushed page; a wide one (or a
    // pop that would land on a hub) lets the shell try first; with nothing to
    // pop it goes to the fallback or the parent path for the window's width.
    void backChain_data() {
        // The expected column is the router location after one click, and shellCalls is how often
        // the shell callback ran. That count separates a shell that was never asked from one that
        // was asked and declined, since both can end at the same location.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<int>("shell"); // -1 none, 0 declines, 1 takes the step
        QTest::addColumn<bool>("wouldPopToHub");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("shellCalls");
        // One pixel under the wide limit of 900: the shell would take the step but is not asked,
        // so the router pops.
        QTest::newRow("899 wide pops") << 899 << true << 1 << false << ""
                                       << "/foods" << 0;
        // The shell takes the step and this fake moves nothing, so the location stays on the
        // pushed page. A router pop as well would show up as "/foods".
        QTest::newRow("900 wide asks the shell") << 900 << true << 1 << false << ""
                                                 << "/foods/new" << 1;
        QTest::newRow("shell declines, router pops") << 900 << true << 0 << false << ""
                                                     << "/foods" << 1;
        QTest::newRow("narrow pop to a hub asks the shell") << 390 << true << 0 << true << ""
                                                            << "/foods" << 1;
        // The parent of "/foods" depends on the width: "/catalog" here, "/dashboard" in the wide
        // row below.
        QTest::newRow("direct narrow: parent") << 390 << false << -1 << false << ""
                                               << "/catalog" << 0;
        QTest::newRow("direct wide: parent") << 1280 << false << 0 << false << ""
                                             << "/dashboard" << 1;
        // Without the fallback this setup would end at "/catalog", as in the direct narrow row, so
        // the given path goes before the parent.
        QTest::newRow("direct with fallback") << 390 << false << -1 << false << "/orders"
                                              << "/orders" << 0;
    }

    void backChain() {
        QFETCH(int, width);
        QFETCH(bool, pushed);
        QFETCH(int, shell);
        QFETCH(bool, wouldPopToHub);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QFETCH(int, shellCalls);
        QList<RouteDefinition> routes;
        // Covers the start page, the pushed page and the targets named in the table, so a step has
        // a registered route to land on.
        for (const char *path : {"/dashboard", "/catalog", "/orders", "/foods", "/foods/new"}) {
            RouteDefinition d;
            d.path = QString::fromLatin1(path);
            d.builder = [](const RouteMatch &) { return new QWidget; };
            routes.append(d);
        }
        Router router(routes, QStringLiteral("/foods"));
        router.start();
        if (pushed) {
            qiro::common::spawn(
                [](Router *r) -> QCoro::Task<void> { co_await r->push(QStringLiteral("/foods/new")); }(&router),
                QStringLiteral("test push"));
        }
        Window win(width, 600);
        auto *back =
            new AppBackButton(std::nullopt, fallback.isEmpty() ? std::nullopt : std::optional<QString>(fallback),
                              AppBackButtonVariant::ghost, &win.w);
        back->setRouter(&router);
        int calls = 0;
        AppBackButtonShell s;
        // With -1 the pop callback stays empty, which tests a button that has no shell to ask.
        if (shell >= 0) {
            const bool takes = shell == 1;
            // The counter is captured by reference and read after the click; the answer is
            // captured by value because it is local to this block.
            s.pop = [&calls, takes](QWidget *, std::optional<QString>) -> QCoro::Task<bool> {
                ++calls;
                co_return takes;
            };
        }
        s.wouldPopToHub = [wouldPopToHub](const QWidget *) { return wouldPopToHub; };
        back->setShell(std::move(s));
        win.w.show();
        // The spy has to be connected before the click, or a signal sent during the click would be
        // missed.
        QSignalSpy done(back, &AppBackButton::backHandled);
        QTest::mouseClick(back, Qt::LeftButton);
        // The shell answers through a coroutine, so the step may end after the click returns.
        // Waiting for the signal makes the location below final.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(router.location(), expected);
        QCOMPARE(calls, shellCalls);
    }

    // Keyboard open: its height + 24 below the form; closed: the safe area + 24.
    void keyboardSpace() {
        // Declared before the window so that it outlives the frame that reads it.
        FakeViewInsets insets;
        AppViewInsetsSource::setCurrent(&insets);
        insets.setKeyboard(0, QMarginsF(0, 30, 0, 20));
        Window win(390, 700);
        AuthPageFrame::Params p;
        p.title = QStringLiteral("ورود");
        p.form = new QLabel(QStringLiteral("فرم"));
        p.form->setMinimumHeight(250);
        AuthPageFrame *f = makeFrame(&win.w, std::move(p));
        // 20 of bottom safe area plus 24. The form of 250 fits in the 700 high window, so the
        // scroll range is zero.
        QCOMPARE(f->bottomSpace(), 44);
        QCOMPARE(f->scrollArea()->verticalScrollBar()->maximum(), 0);
        QCOMPARE(f->scrollArea()->y(), 30); // the top safe area is kept clear
        insets.setKeyboard(300, QMarginsF(0, 30, 0, 20));
        // 300 of keyboard plus 24. The bottom safe area of 20 is not added while the keyboard is
        // open, otherwise this would be 344.
        QCOMPARE(f->bottomSpace(), 324);
        QCoreApplication::processEvents();
        QWidget *inner = f->scrollArea()->widget();
        const QWidget *col = f->contentColumn();
        // bottom() is the last row inside the column, hence the strict comparison: the column must
        // end above the 324 rows kept free.
        QVERIFY(col->geometry().bottom() < inner->height() - 324);
        // The view is shorter than the form now: it scrolls.
        QTRY_VERIFY(f->scrollArea()->verticalScrollBar()->maximum() > 0);
        AppViewInsetsSource::setCurrent(nullptr);
        // With no source there are no insets, so only the fixed 24 is left. The frame reads the
        // current source and keeps no old value.
        QCOMPARE(f->bottomSpace(), 24);
    }

    // The theme is changed after the logo exists, and the asset name must follow with no call on
    // the logo itself. The window is not shown in this test; grab renders the widget without that.
    void logoFollowsTheme() {
        Window win(390, 200);
        auto *logo = new AppLogo(56, Qt::AlignCenter, &win.w);
        QCOMPARE(logo->accessibleName(), QStringLiteral("لوگوی برنامه"));
        QCOMPARE(logo->currentAsset(), QStringLiteral("assets/branding/full-logo.svg"));
        QCOMPARE(logo->sizeHint().height(), 56);
        QVERIFY(logo->sizeHint().width() > 56);
        AppTheme::apply(&win.w, AppTheme::dark());
        QCOMPARE(logo->currentAsset(), QStringLiteral("assets/branding/full-logo-dark.svg"));
        // The asset name alone would match even if the picture were not in the resources, so its
        // presence is checked separately.
        QVERIFY(QFile::exists(QStringLiteral(":/qiro/app/assets/branding/full-logo-dark.svg")));
        // The picture is really drawn.
        logo->resize(logo->sizeHint());
        const QImage img = logo->grab().toImage();
        int inked = 0;
        // Looks at every second pixel in both directions, about a quarter of the image, and counts
        // those that are not fully transparent.
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                inked += qAlpha(img.pixel(x, y)) > 0;
        QVERIFY(inked > 50);
    }

    // The padding is built from parts. The safe inset of 10 is the base; 800 adds 92, which 1000
    // does not. Without a floating button 16 more is added; with one it is 88 at 1000 and 64 + 16
    // at 800. So 800 with a button gives 10 + 92 + 64 + 16 = 182. A given value replaces the whole
    // sum, inset included.
    void sliverBottomPadding_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hasFab");
        QTest::addColumn<double>("given"); // < 0: not given
        QTest::addColumn<double>("expected");
        // Safe bottom inset 10 in every row.
        QTest::newRow("1000 no fab") << 1000 << false << -1.0 << 10.0 + 16;
        QTest::newRow("800 no fab") << 800 << false << -1.0 << 10.0 + 92 + 16;
        QTest::newRow("1000 fab") << 1000 << true << -1.0 << 10.0 + 88;
        QTest::newRow("800 fab") << 800 << true << -1.0 << 10.0 + 92 + 64 + 16;
        QTest::newRow("given") << 800 << true << 5.0 << 5.0;
    }
    void sliverBottomPadding() {
        QFETCH(int, width);
        QFETCH(bool, hasFab);
        QFETCH(double, given);
        QFETCH(double, expected);
        FakeViewInsets insets;
        AppViewInsetsSource::setCurrent(&insets);
        insets.setKeyboard(0, QMarginsF(0, 0, 0, 10));
        Window win(width, 700);
        auto *l = new QVBoxLayout(&win.w);
        // Zero margins let the view take the full 700, which the height check below relies on.
        l->setContentsMargins(0, 0, 0, 0);
        EmptyStateSliverOptions o;
        o.title = QStringLiteral("سفارشی نیست");
        o.description = QStringLiteral("هنوز سفارشی ثبت نشده است");
        o.icon = AppIcon::fastfood;
        o.hasFab = hasFab;
        // A negative number in the table means the option stays unset and the view works out the
        // padding.
        if (given >= 0) o.bottomPadding = given;
        auto *sliver = EmptyStateView::sliver(o);
        l->addWidget(sliver);
        win.w.show();
        QCoreApplication::processEvents();
        QCOMPARE(sliver->bottomPadding(), expected);
        // Layout margins are whole numbers, while the padding is a double, so the expected value
        // is rounded for this comparison.
        QCOMPARE(sliver->layout()->contentsMargins().bottom(), qRound(expected));
        QCOMPARE(sliver->layout()->contentsMargins().left(), 16);
        // It fills the rest of the page.
        QCOMPARE(sliver->height(), 700);
        AppViewInsetsSource::setCurrent(nullptr);
    }

    void sliverWithBanner() {
        Window win(1600, 700);
        auto *l = new QVBoxLayout(&win.w);
        l->setContentsMargins(0, 0, 0, 0);
        EmptyStateSliverOptions o;
        o.child = new QLabel(QStringLiteral("خالی"));
        o.banner = new QLabel(QStringLiteral("بنر"));
        // Zero counts as a given value, not as unset, so no padding is worked out and the content
        // can reach the window's last row.
        o.bottomPadding = 0;
        auto *sliver = EmptyStateView::sliver(o);
        l->addWidget(sliver);
        win.w.show();
        QCoreApplication::processEvents();
        QCOMPARE(sliver->content(), o.child);
        // The window is 1600 wide, so this shows that content and banner are held to 1408 instead
        // of being stretched.
        QVERIFY(o.child->width() <= 1408);
        QVERIFY(o.banner->width() <= 1408);
        // bottom() is the banner's last row: if that is row 50, the content may start at row 62 or
        // lower.
        QVERIFY(o.banner->geometry().bottom() + 12 <= o.child->y());
        // Rows count from 0, so 699 is the last one in a window 700 high.
        QCOMPARE(o.child->geometry().bottom(), 699); // the content takes the rest
    }

    // The second argument is kept free at the bottom: 600 - 100 leaves a minimum content height of
    // 500. The child is centred in that part, around 250 and not 300, with 2 pixels of slack for
    // rounding.
    void scrollableMinHeight() {
        Window win(400, 600);
        auto *l = new QVBoxLayout(&win.w);
        l->setContentsMargins(0, 0, 0, 0);
        auto *child = new QLabel(QStringLiteral("چیزی پیدا نشد"));
        auto *s = EmptyStateView::scrollable(child, 100);
        l->addWidget(s);
        win.w.show();
        QCoreApplication::processEvents();
        QCOMPARE(s->minContentHeight(), 500);
        QVERIFY(s->widget()->height() >= 600);
        QCOMPARE(s->verticalScrollBar()->maximum(), 0);
        // Centred in the space above the bottom padding.
        QVERIFY(qAbs(child->geometry().center().y() - 250) <= 2);
        // A tall child scrolls.
        child->setMinimumHeight(1200);
        QCoreApplication::processEvents();
        QTRY_VERIFY(s->verticalScrollBar()->maximum() > 0);
    }
};

// Widgets need a QApplication, which this macro creates before the slots run.
QTEST_MAIN(TestAuthFrame)
#include "tst_auth_frame.moc"
