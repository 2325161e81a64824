#include <QtTest>

#include "core/config/app_env.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/app_ui_prewarmer.h"
#include "core/update/app_update_notifier.h"
#include "features/app_update/module/app_update_module.h"
#include "features/auth/presentation/auth_page_context.h"
#include "features/auth/presentation/splash_page.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"

using namespace qiro::app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

QStringList &captured() {
    static QStringList lines;
    return lines;
}
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { captured() << msg; }

AuthPageContext context(CompositionRoot &root) {
    return AuthPageContext{root.authRepository(),  root.authController(), root.themeController(),
                           root.splashCompleted(), root.clock(),          nullptr,
                           [] { return nullptr; }};
}

// The program's window on its start route "/", the splash not yet passed, in
// a run of the given environment; no agent or update helper starts.
struct StartRun {
    PageHarness h;
    RootView *view = nullptr;
    explicit StartRun(const QString &environment) : h(optionsFor(this, environment)) { view = h.view; }
    CompositionRoot &root() { return view->root(); }
    SplashPage *splash() { return findShown<SplashPage>(h.window, QStringLiteral("splashPage")); }
    // A press held on the version label for the long-press time.
    void longPressVersion() {
        SplashPage *page = splash();
        QVERIFY(page);
        const QPoint at = page->versionRect().center();
        QTest::mousePress(page, Qt::LeftButton, {}, at);
        h.clock.advance(std::chrono::milliseconds(SplashPage::kLongPressMs));
        QTest::mouseRelease(page, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

private:
    // The platform's direction and the LAN hub the root chooses, as these tests were written for.
    static PageHarness::Options optionsFor(StartRun *self, const QString &environment) {
        PageHarness::Options o{.height = 860, .lanHub = true, .rightToLeft = false, .passSplash = false};
        o.adjust = [self, environment](CompositionRootOptions &r) {
            r.env = AppEnv::forBaseUrl(self->h.cloud->baseUrl().toString(), environment);
            r.agentStarter = [](const QString &, const QStringList &) { return false; };
            AppUpdateOptions update;
            update.dataDir = self->h.dir.filePath(QStringLiteral("update"));
            update.startHelper = [](const QString &, const QStringList &, qint64 *) { return false; };
            r.appUpdate = std::move(update);
        };
        return o;
    }
};

} // namespace

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void frames_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<qreal>("bloom");
        QTest::addColumn<qreal>("logoScale");
        QTest::addColumn<qreal>("logoFade");
        QTest::addColumn<qreal>("progress");
        QTest::newRow("start") << 0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("teal still covers") << 195 << 1.0 << 1.0 << -1.0 << 0.13;
        QTest::newRow("deepest dip") << 720 << -1.0 << 0.88 << 1.0 << 0.48;
        QTest::newRow("circle gone") << 945 << 0.0 << -1.0 << 1.0 << 0.63;
        QTest::newRow("end") << 1500 << 0.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("after") << 4000 << 0.0 << 1.0 << 1.0 << 1.0;
    }
    // -1 marks a value the row does not pin.
    void frames() {
        QFETCH(int, ms);
        QFETCH(qreal, bloom);
        QFETCH(qreal, logoScale);
        QFETCH(qreal, logoFade);
        QFETCH(qreal, progress);
        const auto f = SplashPage::frameAt(std::chrono::milliseconds(ms));
        if (bloom >= 0) QVERIFY2(qAbs(f.bloom - bloom) < 1e-3, qPrintable(QString::number(f.bloom)));
        if (logoScale >= 0) QVERIFY2(qAbs(f.logoScale - logoScale) < 1e-3, qPrintable(QString::number(f.logoScale)));
        if (logoFade >= 0) QVERIFY(qAbs(f.logoFade - logoFade) < 1e-3);
        QVERIFY(qAbs(f.progress - progress) < 1e-3);
        QVERIFY(f.floatOffset <= 0 && f.floatOffset >= -4.5);
        QVERIFY(f.bloom >= 0 && f.bloom <= 1);
    }

    // The program's splash keeps a tiny warm-up tree under its animation: the
    // sample sheet of the first screens in the light and the dark theme.
    void splashWarmsTheSampleSheetInBothThemes() {
        StartRun run(QStringLiteral("production"));
        SplashPage *page = run.splash();
        QVERIFY(page);
        QWidget *tree = nullptr;
        QTRY_VERIFY((tree = page->findChild<QWidget *>(QStringLiteral("qiroUiWarmup"))));
        QCOMPARE(tree->size(), QSize(1, 1));
        QList<bool> themes;
        for (QWidget *sheet : tree->findChildren<QWidget *>(QStringLiteral("splashWarmupSheet")))
            themes << AppTheme::of(sheet).isDark;
        QCOMPARE(themes, (QList<bool>{false, true}));
        QVERIFY(AppUiPrewarmer::hasWarmedUp());
    }

    void versionInPersianDigits() {
        QCOMPARE(SplashPage::versionLabel(QStringLiteral("0.2.0")), QStringLiteral("نسخه ۰.۲.۰"));
    }

    // The intro marks the splash at 1500 ms, and the safety net then stays
    // quiet; the moments in between are photographed.
    void introCompletesAndIsPhotographed() {
        captured().clear();
        qInstallMessageHandler(capture);
        Harness h;
        auto *page = new SplashPage(context(*h.root));
        h.window.setCentralWidget(page);
        h.window.show();
        QApplication::processEvents();
        int shown = 0;
        for (auto step : {150ms, 450ms, 150ms, 750ms}) {
            h.clock.advance(step);
            shown += int(step.count());
            for (int w : {1280, 900})
                shoot(page, QStringLiteral("splash_%1ms").arg(shown), false, w);
            if (shown < 1500) QVERIFY(!h.root->splashCompleted().isCompleted());
        }
        QVERIFY(h.root->splashCompleted().isCompleted());
        h.clock.advance(1000ms);
        qInstallMessageHandler(nullptr);
        QVERIFY(!captured().join('\n').contains(QStringLiteral("safety fallback")));
    }

    // The warm-up, once the splash is up, reads the first providers the
    // context names (the assistant's chat); their failure stops nothing.
    void warmupReadsTheFirstProviders() {
        Harness h;
        AppUiPrewarmer::resetForTests();
        int reads = 0;
        AuthPageContext ctx = context(*h.root);
        ctx.prewarmProviders = [&reads] {
            ++reads;
            throw std::runtime_error("chat unavailable");
        };
        auto *page = new SplashPage(ctx);
        h.window.setCentralWidget(page);
        h.window.show();
        QTRY_COMPARE(reads, 1);
        QVERIFY(AppUiPrewarmer::hasWarmedUp());
        h.clock.advance(1500ms);
        QVERIFY(h.root->splashCompleted().isCompleted());
    }

    // A page gone before its time leaves nothing behind that marks the splash.
    void disposedPageMarksNothing() {
        Harness h;
        auto *page = new SplashPage(context(*h.root));
        h.clock.advance(500ms);
        delete page;
        h.clock.advance(3000ms);
        QVERIFY(!h.root->splashCompleted().isCompleted());
    }

    // A development run's long press on the version opens the update lab; each
    // button closes it first. A production run ignores the press.
    void versionLongPressOpensTheLabInDevelopmentOnly_data() {
        QTest::addColumn<QString>("environment");
        QTest::newRow("development") << QStringLiteral("development");
        QTest::newRow("production") << QStringLiteral("production");
    }
    void versionLongPressOpensTheLabInDevelopmentOnly() {
        QFETCH(QString, environment);
        StartRun run(environment);
        QTRY_VERIFY(run.splash());
        run.longPressVersion();
        if (environment == QLatin1String("production")) {
            QTest::qWait(300);
            QVERIFY(!findShown<QWidget>(run.h.window, QStringLiteral("splashDevUpdateSheet")));
            return;
        }
        QVERIFY(waitFind<QWidget>(run.h.window, QStringLiteral("splashDevUpdateSheet")));
        QCOMPARE(findShown<QLabel>(run.h.window, QStringLiteral("splashDevUpdateTitle"))->text(),
                 QStringLiteral("آزمایشگاه توسعه: شبیه‌سازی بروزرسانی"));
        shoot(&run.h.window, QStringLiteral("splash_dev_update_sheet"), false, 1280);
        // The optional preview: the sheet closes and the update sheet opens on a mock.
        tap(waitFind<QWidget>(run.h.window, QStringLiteral("splashDevUpdateOptional")));
        QVERIFY(waitFind<QWidget>(run.h.window, QStringLiteral("qiroUpdateSheet")));
        QTRY_VERIFY(!findShown<QWidget>(run.h.window, QStringLiteral("splashDevUpdateSheet")));
        AppUpdateNotifier &update = run.root().appUpdateModule().notifier();
        QCOMPARE(update.state().status, AppUpdateStatus::available);
        QVERIFY(!update.state().updateInfo->isBreaking);
        run.root().appUpdateModule().overlay()->closeSheets();
        // The reset, from a second press, clears the mock.
        run.longPressVersion();
        tap(waitFind<QWidget>(run.h.window, QStringLiteral("splashDevUpdateReset")));
        QTRY_VERIFY(!findShown<QWidget>(run.h.window, QStringLiteral("splashDevUpdateSheet")));
        QCOMPARE(update.state().status, AppUpdateStatus::initial);
        QVERIFY(!update.state().updateInfo);
    }

    // A verified breaking release holds the app at both moments: neither the
    // intro nor the safety net lets the user past the splash.
    void breakingReleaseKeepsTheSplash() {
        StartRun run(QStringLiteral("production"));
        QTRY_VERIFY(run.splash());
        AppUpdateState blocking;
        AppUpdateInfo info;
        info.hasUpdate = true;
        info.isBreaking = true;
        info.signedRelease = qiro::common::json::Json::object();
        blocking.updateInfo = info;
        blocking.status = AppUpdateStatus::available;
        run.root().appUpdateModule().notifier().previewState(blocking);
        QVERIFY(run.root().appUpdateModule().notifier().state().shouldBlockApp());
        run.h.clock.advance(3000ms);
        QApplication::processEvents();
        QVERIFY(!run.root().splashCompleted().isCompleted());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    SplashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_splash.moc"
