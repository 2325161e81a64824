// The TV preview repainting after a palette change: the widget at the detail
// page's size gets a new palette and paints into a picture, for each layout.
// Target: 16 ms a repaint.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "common/fonts/fonts.h"
#include "features/displays/presentation/tv_theme.h"

using namespace qiro::app::displays;

namespace {

void paletteChangeRepaint(benchmark::State &state) {
    const TvLayout layout = static_cast<TvLayout>(state.range(0));
    TvThemePreview preview(layout, TvPalette::qiroDark, DisplaySettings{});
    preview.resize(520, preview.heightForWidth(520));
    QImage target(preview.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % int(tvPalettes().size());
        preview.setInputs(layout, static_cast<TvPalette>(next), DisplaySettings{});
        preview.render(&target);
    }
    state.SetLabel(tvLayoutInfo(layout).key);
}
BENCHMARK(paletteChangeRepaint)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qiro::common::fonts::registerFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
