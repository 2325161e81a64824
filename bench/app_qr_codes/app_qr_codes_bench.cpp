// One designed code (gradient, rounded eyes, logo hole) drawn to a 300 px
// image, and a PDF of 100 labels on sheets of 12. Targets: 5 ms and 2 s.
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"

using namespace qiro::app::qr;

namespace {

// Both benchmarks use this design, so their times can be set against each other. Fields not named
// here keep their defaults.
QrConfig designed() {
    QrConfig config;
    config.design.dotStyle = QStringLiteral("rounded");
    config.design.eyeFrameStyle = QStringLiteral("rounded");
    config.design.gradient.enabled = true;
    config.design.gradient.colors = {QStringLiteral("#1E293B"), QStringLiteral("#2563EB")};
    config.design.logo.enabled = true;
    return config;
}

void BM_RenderDesignedCode(benchmark::State &state) {
    const QrConfig config = designed();
    int i = 0;
    for (auto _ : state) {
        // The number in the text grows with each iteration, so every image is drawn from a new
        // code and not from a repeated one.
        const QImage image =
            renderQrImage(QStringLiteral("https://menu.qiro.ir/qr/QRT-%1").arg(++i), config.design, 300, true);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderDesignedCode)->Unit(benchmark::kMillisecond);

void BM_PdfOfHundredLabels(benchmark::State &state) {
    // The labels are made once, outside the loop, so only the export is timed.
    std::vector<QrCode> codes;
    for (int i = 1; i <= 100; ++i) {
        QrCode c;
        c.name = QStringLiteral("میز %1").arg(i);
        c.type = QStringLiteral("table");
        c.tableNumber = QString::number(i);
        c.code = QStringLiteral("QRT-%1").arg(i);
        codes.push_back(c);
    }
    const QrConfig config = designed();
    for (auto _ : state) {
        // A 3x4 sheet holds 12 labels, so 100 labels fill 8 sheets and leave 4 for a ninth.
        const QrBatchResult pdf = exportQrPdf(codes, config, QStringLiteral("3x4"), true);
        benchmark::DoNotOptimize(pdf.bytes.constData());
    }
}
// Fixed at three because one PDF may take seconds.
BENCHMARK(BM_PdfOfHundredLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The drawing goes to images and PDF bytes without widgets, so the GUI application is enough.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
