// Compiling and rasterizing receipts at 576 dots (80 mm paper) with a warm
// font system: the classic boxed sample, and the same layout with 40 lines,
// repeated, as a new order (new number and amounts) and as a new order whose
// every text is new. The reference JavaScript renderer (receiptline's
// text-mode ESC/POS, run by node when both are found) renders the same order
// in the same run; a summary closes the output with ours beside its figures
// ("n/a" without node or the package).

#include "receipts/font_system.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_rasterizer.h"
#include "receipts/sample_payloads.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <string>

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
    const Json base_items = payload["items"];
    // Counted across repetitions (which share the font system), so no order
    // repeats one rendered before.
    static std::int64_t serials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t serial = ++serials;
        payload["order_number"] = std::to_string(1000 + serial);
        for (std::size_t i = 0; i < base_items.size(); ++i)
            payload["items"][i]["unit_price"] = base_items[i]["unit_price"].get<std::int64_t>() + 1000 * serial;
        state.ResumeTiming();
        ReceiptDocument doc = compile_receipt("classic_boxed_receipt", payload, 576, 0, 0);
        doc.font_scale = 1.0f;
        const RasterizedReceipt r = rasterize_receipt(context, doc);
        benchmark::DoNotOptimize(r.packed.data());
    }
}

// A word no order used before, from the serial.
std::string fresh_word(std::int64_t serial, int i) {
    static const char *syllables[] = {"با", "مه", "نو", "رس", "گل", "تا", "زی", "پر", "سو", "لا"};
    std::string word;
    for (std::int64_t k = serial * 41 + i; k > 0; k /= 10)
        word += syllables[k % 10];
    return word;
}

// Every iteration a new order whose names are new too: nothing of it was
// shaped before but the digits and the template's labels.
void BM_ClassicBoxedReceipt40LinesAllNewTexts(benchmark::State &state) {
    const RenderContext context = warm_context();
    Json payload = forty_line_order();
    const Json base_items = payload["items"];
    // Counted across repetitions (which share the font system), so no order
    // repeats one rendered before.
    static std::int64_t serials = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t serial = ++serials;
        payload["order_number"] = std::to_string(1000 + serial);
        payload["customer_name"] = fresh_word(serial, 99);
        Json items = base_items;
        int i = 0;
        for (auto &item : items) {
            item["name"] = fresh_word(serial, i++) + " " + item["name"].get<std::string>();
            item["unit_price"] = item["unit_price"].get<std::int64_t>() + 1000 * serial;
        }
        payload["items"] = std::move(items);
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
BENCHMARK(BM_ClassicBoxedReceipt40LinesAllNewTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileOnly40Lines)->Unit(benchmark::kMicrosecond);

namespace {

// Median ms of the reference renderer for one mode, or "n/a" without node or
// the package. receiptline comes from the folder install-deps fills, unless
// QIRO_BENCH_JS_MODULES or NODE_PATH names another node_modules folder.
std::string reference_ms(const char *mode) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) return "n/a";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (qEnvironmentVariableIsSet("QIRO_BENCH_JS_MODULES"))
        env.insert(QStringLiteral("NODE_PATH"), qEnvironmentVariable("QIRO_BENCH_JS_MODULES"));
    else if (!env.contains(QStringLiteral("NODE_PATH")))
        env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(QIRO_RECEIPT_REFERENCE_MODULES));
    process.setProcessEnvironment(env);
    process.start(node,
                  {QStringLiteral(QIRO_RECEIPT_REFERENCE_SCRIPT), QString::fromLatin1(mode), QStringLiteral("300")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return "n/a";
    const QByteArray out = process.readAllStandardOutput().trimmed();
    return out.isEmpty() ? "n/a" : out.toStdString();
}

// The console's figures, with the three 41-line cases kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the median stands for the case.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            const double ms = run.GetAdjustedRealTime(); // in the benchmarks' unit, milliseconds
            if (name == "BM_ClassicBoxedReceipt40Lines") repeated = ms;
            if (name == "BM_ClassicBoxedReceipt40LinesNewOrders") new_order = ms;
            if (name == "BM_ClassicBoxedReceipt40LinesAllNewTexts") all_new = ms;
        }
    }
    double repeated = -1, new_order = -1, all_new = -1;
};

std::string figure(double ms) {
    if (ms < 0) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", ms);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string ref_repeat = reference_ms("repeat");
    const std::string ref_new = reference_ms("new");
    const std::string ref_all_new = reference_ms("allnew");
    std::printf("\nMedian ms per 41-line Persian receipt, ours beside the reference JavaScript renderer (receiptline, "
                "text-mode ESC/POS, Persian printed as '?'):\n");
    std::printf("  repeated order                %10s   reference %s\n", figure(reporter.repeated).c_str(),
                ref_repeat.c_str());
    std::printf("  new order (new amounts)       %10s   reference %s\n", figure(reporter.new_order).c_str(),
                ref_new.c_str());
    std::printf("  new order, every text new     %10s   reference %s\n", figure(reporter.all_new).c_str(),
                ref_all_new.c_str());
    return 0;
}
