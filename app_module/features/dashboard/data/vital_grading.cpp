#include "features/dashboard/data/vital_grading.h"

#include "common/text/persian_digits.h"
#include "shared/utils/money_formatter.h"

#include <cmath>

namespace qiro::app::dashboard {

namespace {

QString paceOf(double ratio, bool above) {
    return persianWhole(std::fabs(above ? (ratio - 1) * 100 : (1 - ratio) * 100));
}

QString deliveredAndActive(const DashboardOrdersSummary &o) {
    return common::toPersianDigits(o.completedOrdersCount) + QStringLiteral(" تحویل شده • ") +
           common::toPersianDigits(o.activeOrdersCount) + QStringLiteral(" در جریان");
}

bool earlyInDay(double progress) { return progress < 0.25; }

} // namespace

QString persianWhole(double value) {
    const double rounded = std::round(value); // halves away from zero
    return MoneyFormatter::convertEnglishToPersianNumbers(QString::number(static_cast<qint64>(rounded)));
}

VitalEvaluationResult VitalGradingEngine::evaluateOrders(const std::optional<DashboardBenchmarks> &benchmarks,
                                                         const DashboardOrdersSummary &orders) {
    if (!benchmarks) {
        if (orders.totalOrdersToday <= 0)
            return {VitalGrade::neutral, QStringLiteral("آماده دریافت"),
                    QStringLiteral("هنوز سفارشی برای امروز ثبت نشده است")};
        return {VitalGrade::good, QStringLiteral("سفارش فعال"), deliveredAndActive(orders)};
    }
    const DashboardRelativePace &pace = benchmarks->relativePace;
    const double r = pace.ordersPaceRatio;
    switch (pace.ordersGrade) {
    case VitalGrade::thriving:
        return {VitalGrade::thriving, QStringLiteral("حجم سفارش بالا"),
                QStringLiteral("▲ ") + paceOf(r, true) + QStringLiteral("٪ بیشتر از میانگین روزهای قبل")};
    case VitalGrade::good: return {VitalGrade::good, QStringLiteral("تعداد سفارش مناسب"), deliveredAndActive(orders)};
    case VitalGrade::neutral:
        return {VitalGrade::neutral, QStringLiteral("ساعت آغازین"),
                earlyInDay(benchmarks->operatingHours.dayProgressRatio)
                    ? QStringLiteral("شروع شیفت کاری • در انتظار اولین سفارش")
                    : QStringLiteral("میزان سفارش در محدوده استاندارد")};
    case VitalGrade::warning:
        return {VitalGrade::warning, QStringLiteral("کاهش حجم سفارش"),
                QStringLiteral("▼ ") + paceOf(r, false) + QStringLiteral("٪ کمتر از روند روزهای قبل")};
    case VitalGrade::critical: break;
    }
    return {VitalGrade::critical, QStringLiteral("سفارش بحرانی"),
            orders.totalOrdersToday == 0 ? QStringLiteral("عدم ثبت هیچ سفارشی تا این ساعت از روز کاری")
                                         : QStringLiteral("افت چشمگیر تعداد سفارش نسبت به بازه مشابه")};
}

VitalEvaluationResult VitalGradingEngine::evaluateSales(const std::optional<DashboardBenchmarks> &benchmarks,
                                                        const DashboardFinanceSummary &finance) {
    const QString average = QStringLiteral("میانگین سفارش: ") + MoneyFormatter::formatPrice(finance.averageOrderValue) +
                            QStringLiteral(" تومان");
    if (!benchmarks) {
        if (finance.grossSalesToday > 0) return {VitalGrade::good, QStringLiteral("آمار زنده"), average};
        return {VitalGrade::neutral, QStringLiteral("در انتظار سفارش"),
                QStringLiteral("هنوز فروشی در امروز ثبت نشده است")};
    }
    const DashboardRelativePace &pace = benchmarks->relativePace;
    const double r = pace.salesPaceRatio;
    switch (pace.salesGrade) {
    case VitalGrade::thriving:
        return {VitalGrade::thriving, QStringLiteral("فراتر از روند"),
                QStringLiteral("▲ ") + paceOf(r, true) + QStringLiteral("٪ بالاتر از میانگین بازه مشابه")};
    case VitalGrade::good: return {VitalGrade::good, QStringLiteral("روند مطلوب"), average};
    case VitalGrade::neutral:
        return {VitalGrade::neutral, QStringLiteral("پایدار / شروع روز"),
                earlyInDay(benchmarks->operatingHours.dayProgressRatio)
                    ? QStringLiteral("ابتدای روز کاری • انتظار ثبت اولین سفارش")
                    : QStringLiteral("وضعیت پایدار • بدون انحراف معنادار")};
    case VitalGrade::warning:
        return {VitalGrade::warning, QStringLiteral("کندتر از میانگین"),
                QStringLiteral("▼ ") + paceOf(r, false) +
                    QStringLiteral("٪ پایین‌تر از میانگین بازه مشابه")};
    case VitalGrade::critical: break;
    }
    return {VitalGrade::critical, QStringLiteral("عقب‌تر از برنامه"),
            finance.grossSalesToday == 0
                ? QStringLiteral(
                      "هشدار: عدم ثبت فروش علی‌رغم سپری‌شدن نیمی از روز")
                : QStringLiteral("انحراف شدید نسبت به میانگین فروش روزهای قبل")};
}

VitalEvaluationResult VitalGradingEngine::evaluateInventory(const DashboardInventorySummary &inv) {
    if (!inv.known)
        return {VitalGrade::neutral, QStringLiteral("نامعلوم"), QStringLiteral("آمار انبار بدون اتصال در دسترس نیست")};
    const QString inStock = common::toPersianDigits(inv.inStockItemsCount);
    if (inv.deficitItemsCount > 0)
        return {VitalGrade::critical, QStringLiteral("هشدار بحرانی"),
                inStock + QStringLiteral(" قلم موجود • کسری نیازمند تأمین")};
    if (inv.outOfStockItemsCount > 0)
        return {VitalGrade::warning, QStringLiteral("اتمام موجودی"),
                inStock + QStringLiteral(" قلم موجود • ") + common::toPersianDigits(inv.outOfStockItemsCount) +
                    QStringLiteral(" ناموجود")};
    if (inv.healthRatio >= 85 || (inv.totalItemsCount > 0 && inv.outOfStockItemsCount == 0))
        return {VitalGrade::thriving, QStringLiteral("وضعیت مطلوب"),
                inStock + QStringLiteral(" قلم موجود • وضعیت پایدار")};
    return {VitalGrade::good, QStringLiteral("وضعیت پایدار"),
            inStock + QStringLiteral(" قلم موجود • ذخیره انبار کافی")};
}

VitalEvaluationResult VitalGradingEngine::evaluateNetProfit(const DashboardFinanceSummary &finance) {
    if (!finance.netIncomeToday || !finance.profitMarginPercentage)
        return {VitalGrade::neutral, QStringLiteral("نامعلوم"),
                QStringLiteral("هزینه مواد مصرفی بدون اتصال نامعلوم است")};
    const double n = *finance.netIncomeToday;
    const double margin = *finance.profitMarginPercentage;
    if (finance.grossSalesToday == 0 && n == 0)
        return {VitalGrade::neutral, QStringLiteral("شروع روز"), QStringLiteral("بدون هزینه و سود تا این لحظه")};
    const QString m = persianWhole(margin);
    if (n > 0 && margin >= 20)
        return {VitalGrade::thriving, QStringLiteral("حاشیه سود: ") + m + QStringLiteral("٪"),
                QStringLiteral("▲ سودآوری قدرتمند • حاشیه ") + m + QStringLiteral("٪")};
    if (n >= 0)
        return {VitalGrade::good, QStringLiteral("حاشیه سود: ") + m + QStringLiteral("٪"),
                QStringLiteral("▲ سودآوری مثبت • حاشیه ") + m + QStringLiteral("٪")};
    if (margin >= -15)
        return {VitalGrade::warning, QStringLiteral("هشدار حاشیه سود"),
                QStringLiteral("▼ حاشیه سود منفی • هزینه‌ها بیشتر از درآمد")};
    return {VitalGrade::critical, QStringLiteral("کسری سود شدید"),
            QStringLiteral("▼ زیان انباشته امروز نیازمند بررسی سریع")};
}

} // namespace qiro::app::dashboard
