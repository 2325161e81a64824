// Compiling and rasterizing receipts at 576 dots (80 mm paper) with a warm
// font system: the classic boxed sample, and the same layout with 40 lines.

#include "receipts/font_system.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_rasterizer.h"
#include "receipts/sample_payloads.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

using namespace qiro::agent::receipts;

namespace {

RenderContext warm_context() {
    RenderContext context;
    context.fonts = build_font_system();
    // One render first, so glyphs are cached as in a long-running agent.
    rasterize_receipt(
        context, compile_receipt("classic_boxed_receipt", sample_payload_for_kind("classic_boxed_receipt"), 576, 0, 0));
    return context;
}

Json forty_line_order() {
    Json payload = sample_payload_for_kind("classic_boxed_receipt");
    Json items = Json::array();
    const char *names[] = {"چلوکباب سلطانی", "زرشک پلو با مرغ", "سالاد فصل", "نوشابه", "دوغ محلی"};
    for (int i = 0; i < 40; ++i) {
        Json item = {{"name", names[i % 5]}, {"quantity", 1 + i % 3}, {"unit_price", 35000 + 5000 * i}};
        if (i % 7 == 0) item["modifiers"] = Json::array({Json{{"name", "پنیر اضافه"}, {"price", 15000}}});
        items.push_back(std::move(item));
    }
    payload["items"] = std::move(items);
    payload["customer_name"] = "مشتری نمونه";
    payload["delivery_address"] = "خیابان نمونه، کوچه یک، پلاک ۱۰";
    return payload;
}

void run(benchmark::State &state, const Json &payload) {
    const RenderContext context = warm_context();
    std::size_t rows = 0;
    for (auto _ : state) {
        ReceiptDocument doc = compile_receipt("classic_boxed_receipt", payload, 576, 0, 0);
        doc.font_scale = 1.0f;
        const RasterizedReceipt r = rasterize_receipt(context, doc);
        rows = r.height;
        benchmark::DoNotOptimize(r.packed.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ClassicBoxedReceipt(benchmark::State &state) { run(state, sample_payload_for_kind("classic_boxed_receipt")); }

void BM_ClassicBoxedReceipt40Lines(benchmark::State &state) { run(state, forty_line_order()); }

// Every iteration a new order: the menu's names repeat, but prices, totals
// and the order number differ, as from one real order to the next.
void BM_ClassicBoxedReceipt40LinesNewOrders(benchmark::State &state) {
    const RenderContext context = warm_context();
    Json payload = forty_line_order();
    std::int64_t serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++serial;
        payload["order_number"] = std::to_string(1000 + serial);
        for (auto &item : payload["items"])
            item["unit_price"] = item["unit_price"].get<std::int64_t>() + 1000;
        state.ResumeTiming();
        ReceiptDocument doc = compile_receipt("classic_boxed_receipt", payload, 576, 0, 0);
        doc.font_scale = 1.0f;
        const RasterizedReceipt r = rasterize_receipt(context, doc);
        benchmark::DoNotOptimize(r.packed.data());
    }
}

void BM_CompileOnly40Lines(benchmark::State &state) {
    const Json payload = forty_line_order();
    for (auto _ : state)
        benchmark::DoNotOptimize(compile_receipt("classic_boxed_receipt", payload, 576, 0, 0));
}

} // namespace

BENCHMARK(BM_ClassicBoxedReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicBoxedReceipt40Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicBoxedReceipt40LinesNewOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileOnly40Lines)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
