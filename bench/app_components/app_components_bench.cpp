// Paint cost of the shared components: one viewport of a 1,000-card food
// list, and a light/dark switch of a populated window.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/entity_cards.h"

using namespace qiro::app;

namespace {

FoodCardData sampleFood(int i) {
    FoodCardData f;
    f.name = QStringLiteral("غذای شماره %1").arg(i);
    f.description = QStringLiteral("توضیح کوتاه برای این غذا");
    f.venueName = QStringLiteral("کافه مرکزی");
    f.priceText = QString::number(120000 + i * 1000);
    f.categories = {QStringLiteral("پیتزا"), QStringLiteral("ویژه")};
    f.menus = {QStringLiteral("ناهار")};
    if (i % 3 == 0) f.visibility = {QStringLiteral("no_menu"), QStringLiteral("high"), QStringLiteral("بدون منو")};
    return f;
}

struct Fixture {
    QWidget window;
    AppReorderableListView *list;
    Fixture() {
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        list = new AppReorderableListView(&window);
        l->addWidget(list);
        window.resize(420, 900);
        list->setItems(1000, [](int i) { return new FoodCard(sampleFood(i), true, i, true); });
        window.show();
        QCoreApplication::processEvents();
    }
};

Fixture &fixture() {
    static Fixture *f = new Fixture;
    return *f;
}

void BM_FoodListViewportPaint(benchmark::State &state) {
    Fixture &f = fixture();
    QImage target(f.list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int offset = 0;
    for (auto _ : state) {
        f.list->verticalScrollBar()->setValue(offset);
        offset = (offset + 1700) % std::max(1, f.list->verticalScrollBar()->maximum());
        QPainter p(&target);
        f.list->viewport()->render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_FoodListViewportPaint)->Unit(benchmark::kMillisecond);

void BM_ThemeSwitch(benchmark::State &state) {
    Fixture &f = fixture();
    QImage target(f.window.size(), QImage::Format_ARGB32_Premultiplied);
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        AppTheme::apply(&f.window, dark ? AppTheme::dark() : AppTheme::light());
        QPainter p(&target);
        f.window.render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
