// Opening the Jalali date picker and painting its first month: building the
// dialog, putting it on the window's modal host and rendering it once.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "common/fonts/fonts.h"
#include "core/calendar/jalali_calendar.h"
#include "core/theme/app_theme.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_modal_route.h"

using namespace qiro::app;

namespace {

// Built once, on the first call, and kept for the whole run. It is shown and its events are run
// here so that opening a picker does not also pay for the window's first show.
QWidget &window() {
    static QWidget *w = [] {
        auto *win = new QWidget;
        win->setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(win, AppTheme::light());
        win->resize(1280, 800);
        win->show();
        QCoreApplication::processEvents();
        return win;
    }();
    return *w;
}

void BM_DatePickerOpenAndFirstPaint(benchmark::State &state) {
    QWidget &win = window();
    // Allocated once outside the loop and painted over in each iteration.
    QImage target(QSize(360, 520), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        PersianDatePickerDialog::Options o;
        o.title = QStringLiteral("تاریخ");
        o.allowPermanent = true;
        o.minDate = JalaliDateTime{JalaliDate::today(), QTime(0, 0)};
        auto *dialog = new PersianDatePickerDialog(o);
        QiroModalRoute *route = PersianDatePickerDialog::open(&win, dialog);
        // Lay the dialog out as the first frame would, then paint it.
        dialog->layout()->activate();
        QPainter p(&target);
        dialog->render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        // Closing is not timed. The route is deleted directly and deferred deletes are run, so the
        // next picker does not open on top of leftovers.
        delete route;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DatePickerOpenAndFirstPaint)->Unit(benchmark::kMillisecond);

// Converts to Jalali and back, moving on one day each time so that no iteration repeats a date:
// the thousandth converts 27 September 2027. The step itself is part of the time.
void BM_JalaliConversion(benchmark::State &state) {
    QDate d(2025, 1, 1);
    for (auto _ : state) {
        const JalaliDate j = JalaliDate::fromDate(d);
        benchmark::DoNotOptimize(j);
        benchmark::DoNotOptimize(j.toGregorian());
        d = d.addDays(1);
    }
}
BENCHMARK(BM_JalaliConversion);

} // namespace

int main(int argc, char **argv) {
    // The platform is chosen when the QApplication is built, so the default has to be in place
    // before it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qiro::common::fonts::registerFonts();
    AppTheme::prewarm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
