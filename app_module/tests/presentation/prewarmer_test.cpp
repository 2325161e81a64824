/*
 * Checks that prewarming runs once per process, survives broken assets and failing hooks, and
 * builds a tiny widget tree for both themes. Each test swaps the real work for Hooks and then
 * looks at the prewarmer's static state or the shared image cache.
 */
#include <QtTest>

#include "core/ui_presentation/app_ui_prewarmer.h"
#include "core/ui_presentation/vector_image_cache.h"
#include "tests/presentation/test_registry.h"

using namespace qiro::app;

namespace {
const QByteArray kLogo =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#5EBB9D"/></svg>)";
}

class PrewarmerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function. Without it the flag left by an earlier test
    // would turn the next warmup() into a no-op.
    void init() { AppUiPrewarmer::resetForTests(); }

    void warmsUpOncePerProcess() {
        int themes = 0, providers = 0;
        AppUiPrewarmer::Hooks hooks;
        hooks.prewarmThemes = [&] { ++themes; };
        hooks.prewarmProviders = [&] { ++providers; };
        hooks.loadAsset = [](const QString &) { return std::optional<QByteArray>(kLogo); };
        AppUiPrewarmer::warmup(hooks);
        AppUiPrewarmer::warmup(hooks); // a second splash page
        QCOMPARE(themes, 1);
        QCOMPARE(providers, 1);
        QVERIFY(AppUiPrewarmer::hasWarmedUp());
        for (const QString &asset : AppUiPrewarmer::coreAssets()) {
            QVERIFY(VectorImageCache::get(VectorImageCache::assetKey(asset)));
        }
    }

    // One unreadable image and a throwing provider hook must not stop the rest: the splash logo is
    // still cached.
    void brokenAssetAndFailingProviderAreIgnored() {
        AppUiPrewarmer::Hooks hooks;
        hooks.loadAsset = [](const QString &path) -> std::optional<QByteArray> {
            if (path.contains(QStringLiteral("full-logo"))) return QByteArray("<svg broken");
            return kLogo;
        };
        hooks.prewarmProviders = [] { throw std::runtime_error("chat history unavailable"); };
        AppUiPrewarmer::warmup(hooks);
        QVERIFY(!VectorImageCache::contains(VectorImageCache::assetKey("assets/branding/full-logo.svg")));
        QVERIFY(VectorImageCache::contains(VectorImageCache::assetKey("assets/branding/splash_logo.svg")));

        hooks.loadAsset = [](const QString &) { return std::optional<QByteArray>(); };
        // The count includes what is cached already, so it is 1 although the loader now finds
        // nothing.
        QCOMPARE(AppUiPrewarmer::precacheCoreAssets(hooks), 1); // missing now: the cached one stays
    }

    void offstageTreeIsTinyAndHoldsBothThemes() {
        QWidget splash;
        QList<bool> themes;
        AppUiPrewarmer::Hooks hooks;
        // Called once for each theme, light first. The parent owns the returned widget.
        hooks.sampleTree = [&](QWidget *parent, bool dark) {
            themes << dark;
            return new QWidget(parent);
        };
        QWidget *tree = AppUiPrewarmer::buildOffstageUiTreeWarmup(&splash, hooks);
        QCOMPARE(tree->size(), QSize(1, 1));
        QCOMPARE(themes, (QList<bool>{false, true}));
        splash.show();
        QCoreApplication::processEvents(); // paints without failing

        QWidget plain;
        // Without a sampleTree hook the prewarmer builds its own sample widgets.
        QVERIFY(AppUiPrewarmer::buildOffstageUiTreeWarmup(&plain)->findChildren<QWidget *>().size() > 5);
    }
};

// Constructed before main() runs, which puts the class on the list in time.
static qiro::app::test::RegisterPresentationTest<PrewarmerTest> registerPrewarmer;
#include "prewarmer_test.moc"
