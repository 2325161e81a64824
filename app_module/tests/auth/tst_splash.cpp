#include <QtTest>

#include "features/auth/presentation/auth_page_context.h"
#include "features/auth/presentation/splash_page.h"
#include "harness/app_window_harness.h"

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

    // A page gone before its time leaves nothing behind that marks the splash.
    void disposedPageMarksNothing() {
        Harness h;
        auto *page = new SplashPage(context(*h.root));
        h.clock.advance(500ms);
        delete page;
        h.clock.advance(3000ms);
        QVERIFY(!h.root->splashCompleted().isCompleted());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    SplashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_splash.moc"
