#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::app {

// Work done once while the splash page shows, so the first screens do not
// stutter: both themes, every font face in sample Persian text, the logo
// pictures, the first providers, and a tiny tree of components under the
// splash page. Every step swallows its own failures.
class AppUiPrewarmer {
public:
    // What later layers bring: the themes, the first providers, the sample
    // sheet of the shared components, and the asset loader.
    struct Hooks {
        std::function<void()> prewarmThemes;
        std::function<void()> prewarmProviders;
        std::function<QWidget *(QWidget *parent, bool dark)> sampleTree;
        std::function<std::optional<QByteArray>(const QString &assetPath)> loadAsset;
    };

    AppUiPrewarmer() = delete;

    static const QStringList &coreAssets();
    static const QStringList &fontFamilies();

    // The whole warm-up, once per process; later calls return at once.
    static void warmup(const Hooks &hooks = {});
    static bool hasWarmedUp();

    static void warmupTextEngine();
    // Returns how many assets are in the cache afterwards.
    static int precacheCoreAssets(const Hooks &hooks = {});
    static void prewarmProviders(const Hooks &hooks = {});

    // A 1 x 1 px clipped tree: effects, then the sample tree in the light and
    // the dark theme. The splash page puts it at the bottom of its stack.
    static QWidget *buildOffstageUiTreeWarmup(QWidget *parent, const Hooks &hooks = {});
    static QWidget *buildOffstageShaderWarmup(QWidget *parent);

    // Reads an app asset from the resources (":/qiro/app/<path>").
    static std::optional<QByteArray> loadResourceAsset(const QString &assetPath);

    static void resetForTests();
};

} // namespace qiro::app
