/*
 * Checks the shared buttons and the loading, empty and error views of a page: their types, when
 * they offer a button, how taps are handled, and what they paint. Most tests put a widget under a
 * plain root, give the root a theme and show it, then read state or pixels from a grabbed image.
 * Expected colours are taken from AppTheme and not written as numbers, so a changed palette does
 * not break them. Fonts are registered once, before the first test.
 */
#include <QApplication>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

using namespace qiro::app;

class TestPageStates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // Each state view is its own type: a lookup for one finds that one and
    // never another widget of the page.
    void stateViewsAreTheirOwnTypes() {
        // The page is the parent of the widgets below and deletes them when the test ends.
        QWidget page;
        auto *other = new QWidget(&page);
        auto *error = new AppErrorState(QStringLiteral("خطا"), QStringLiteral("دوباره تلاش کنید"), {}, &page);
        auto *empty = new EmptyStateView(QStringLiteral("خالی"), QString(), AppIcon::none, {}, {}, &page);
        QCOMPARE(qobject_cast<AppErrorState *>(other), nullptr);
        QCOMPARE(qobject_cast<EmptyStateView *>(error), nullptr);
        QCOMPARE(qobject_cast<AppLoadingState *>(other), nullptr);
        QCOMPARE(page.findChildren<AppErrorState *>(), QList<AppErrorState *>({error}));
        QCOMPARE(page.findChildren<EmptyStateView *>(), QList<EmptyStateView *>({empty}));
        // The name comes from the meta-object. A view without its own Q_OBJECT would report the
        // name of its base class here.
        QCOMPARE(QString::fromLatin1(error->metaObject()->className()), QStringLiteral("qiro::app::AppErrorState"));
    }

    void primaryButtonTaps_data() {
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("calls");
        QTest::newRow("tap") << true << false << 1;
        // A loading button stays enabled and still drops the click; only a missing handler
        // disables it.
        QTest::newRow("loading ignores taps") << true << true << 0;
        QTest::newRow("no handler: disabled") << false << false << 0;
    }
    void primaryButtonTaps() {
        QFETCH(bool, withHandler);
        QFETCH(bool, loading);
        QFETCH(int, calls);
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        int called = 0;
        // Left empty, this function stands for a button without a handler.
        std::function<void()> handler;
        if (withHandler) handler = [&called] { ++called; };
        auto *b = new PrimaryButton(QStringLiteral("ورود"), handler, loading, &root);
        root.show();
        QCOMPARE(b->isEnabled(), withHandler);
        QVERIFY(b->minimumSizeHint().width() >= 64);
        QCOMPARE(b->height(), 48);
        // The click is sent to a disabled button as well, so the last row proves that nothing is
        // called.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCOMPARE(called, calls);
    }

    void primaryButtonLoadingShowsWhiteSpinnerOnly() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *b = new PrimaryButton(
            QStringLiteral("ثبت اطلاعات"), [] {}, true, &root);
        // The fixed size places the centre at (100, 24), and the sample points below are chosen
        // from that. They match the grabbed image at a device pixel ratio of 1.
        b->resize(200, 48);
        root.show();
        const QImage img = b->grab().toImage();
        // Nothing but the fill and the white ring: no label pixels away from the centre.
        const QColor fill = AppTheme::light().colors.primary;
        QCOMPARE(img.pixelColor(30, 24).name(), fill.name());
        bool white = false;
        // Searches a square of 25 pixels around the centre, since the ring's position at this
        // moment is not known. One nearly white pixel is enough and ends both loops.
        for (int x = 88; x <= 112 && !white; ++x)
            for (int y = 12; y <= 36 && !white; ++y)
                white = img.pixelColor(x, y).lightness() > 240;
        QVERIFY(white);
    }

    void primaryButtonCrossFadesNewLabel() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *b = new PrimaryButton(
            QStringLiteral("ارسال کد"), [] {}, false, &root);
        root.show();
        // Setting the same label again must not start a fade.
        b->setLabel(QStringLiteral("ارسال کد"));
        QVERIFY(!b->isLabelFading());
        b->setLabel(QStringLiteral("ارسال دوباره"));
        // text() gives the new label at once, while the old one is still fading out.
        QCOMPARE(b->text(), QStringLiteral("ارسال دوباره"));
        QVERIFY(b->isLabelFading());
        QTRY_VERIFY_WITH_TIMEOUT(!b->isLabelFading(), 2000);
    }

    void buttonsOnlyWithLabelAndHandler() {
        const std::function<void()> act = [] {};
        // These views are temporaries that die at the end of the statement, so the button may only
        // be tested inside it.
        QVERIFY(!EmptyStateView("t", "m", AppIcon::fastfood, "add", {}).actionButton());
        QVERIFY(!EmptyStateView("t", "m", AppIcon::fastfood, {}, act).actionButton());
        QVERIFY(EmptyStateView("t", "m", AppIcon::fastfood, "add", act).actionButton());
        QVERIFY(!EmptyStateView("t", "d", AppIcon::fastfood, "add", {}).actionButton());
        // This view has a name because its button is used in more than one statement.
        EmptyStateView withAction("t", "d", AppIcon::fastfood, "add", act);
        QVERIFY(dynamic_cast<PrimaryButton *>(withAction.actionButton()) != nullptr);
        QVERIFY(withAction.actionButton()->isEnabled());
        QVERIFY(!AppErrorState("t", "m").retryButton());
        // The error view takes no label for its button: the handler alone decides whether there is
        // one, and the text is built in.
        AppErrorState err("t", "m", act);
        QCOMPARE(err.retryButton()->text(), QStringLiteral("تلاش مجدد"));
    }

    void errorBannerUsesErrorContainer_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void errorBannerUsesErrorContainer() {
        QFETCH(bool, dark);
        QWidget root;
        AppTheme::apply(&root, AppTheme::forBrightness(dark));
        auto *banner = new ErrorBanner(QStringLiteral("خطا در دریافت اطلاعات"), &root);
        // The root has no layout, so the banner must be given its size by hand.
        banner->resize(300, banner->sizeHint().height());
        root.show();
        const QImage img = banner->grab().toImage();
        // The sample has to hit the plain fill; a letter or an edge at that point would give
        // another colour.
        QCOMPARE(img.pixelColor(20, img.height() / 2 - 1).name(),
                 AppTheme::forBrightness(dark).colors.errorContainer.name());
    }

    void sectionLoadingIsOnlyAsTallAsItsContent() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *section = new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), &root);
        auto *full = new LoadingView(QStringLiteral("در حال بارگذاری..."), &root);
        // 600 is far more than the content needs, so the inner view's centre should lie near 300,
        // and 20 pixels are allowed for rounding and spacing.
        full->resize(300, 600);
        root.show();
        QVERIFY(section->sizeHint().height() < 100);
        // The full loading view holds a section loading view, so both show the same content and
        // differ in how they fill the space.
        auto *inner = full->findChild<SectionLoadingView *>();
        QVERIFY(inner);
        // Centred in the loading view.
        QVERIFY(qAbs(inner->geometry().center().y() - 300) < 20);
    }
};

QTEST_MAIN(TestPageStates)
#include "tst_page_states.moc"
