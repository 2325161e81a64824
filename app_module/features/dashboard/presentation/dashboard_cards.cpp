/*
 * Turns a dashboard summary into the four carousel slides and supplies the frame, the grade colour
 * and the money text that the cards share. buildVitalSlides takes grade, status label and detail
 * from VitalGradingEngine and adds title, value, action and route itself. The icons are assigned
 * afterwards by position, so the order of the list and those assignments have to change together.
 */
#include "features/dashboard/presentation/dashboard_cards.h"
#include "features/dashboard/presentation/dashboard_card_paint.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icons.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace qiro::app::dashboard {

void paintDashboardCard(QPainter &p, const QRectF &r, const ThemeData &t) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(t.colors.outlineVariant, t.isDark ? 0.45 : 0.6), 1));
    p.setBrush(t.isDark ? t.colors.surfaceContainerLow : t.colors.surface);
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole stroke inside
    // `r` and on full pixels.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

QColor gradeColour(VitalGrade grade, const ThemeData &t) {
    const ThemeGradeColors &g = t.grades;
    switch (grade) {
    case VitalGrade::thriving: return g.thriving;
    case VitalGrade::good: return g.good;
    case VitalGrade::neutral: return g.neutral;
    case VitalGrade::warning: return g.warning;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case VitalGrade::critical: break;
    }
    return g.critical;
}

QString dashboardMoney(const std::optional<double> &amount) {
    // Only a missing amount reads as unknown; zero is a known amount and goes through the
    // formatter.
    if (!amount) return QStringLiteral("نامعلوم");
    return MoneyFormatter::formatPrice(*amount);
}

QList<VitalSlide> buildVitalSlides(const DashboardSummary &s) {
    const auto slide = [](QString id, QString title, QString value, const VitalEvaluationResult &e, QString action,
                          QString route) {
        // Filled by position, in the order VitalSlide declares its members. `icon` is the last one
        // and is left at AppIcon::none until the assignments at the end.
        return VitalSlide{std::move(id), std::move(title), e.label,           std::move(value),
                          e.detail,      e.grade,          std::move(action), std::move(route)};
    };
    const std::optional<double> net = s.finance.netIncomeToday;
    QString stock;
    AppIcon stockIcon = AppIcon::checkCircleOutline;
    // The order of the tests is the order of importance. Unknown stock comes first so that its
    // counts are not shown as facts, and a deficit outranks empty stock: 2 items in deficit and 5
    // out of stock show just the 2.
    if (!s.inventory.known) {
        stock = QStringLiteral("نامعلوم");
        stockIcon = AppIcon::inventory;
    } else if (s.inventory.deficitItemsCount >= 1) {
        stock = common::toPersianDigits(s.inventory.deficitItemsCount) + QStringLiteral(" قلم کسری منفی");
        stockIcon = AppIcon::warningRounded;
    } else if (s.inventory.outOfStockItemsCount >= 1) {
        stock = common::toPersianDigits(s.inventory.outOfStockItemsCount) + QStringLiteral(" قلم ناموجود");
        stockIcon = AppIcon::minusCircle;
    } else {
        stock = QStringLiteral("بدون کسری — وضعیت مطلوب");
    }
    // The unit is appended to the net profit only when there is an amount, so the word for unknown
    // stands alone. `net` and the stock text are worked out above because they depend on a case.
    QList<VitalSlide> slides = {
        slide(QStringLiteral("vital_net_profit"), QStringLiteral("سود خالص امروز"),
              net ? dashboardMoney(net) + QStringLiteral(" تومان") : QStringLiteral("نامعلوم"),
              VitalGradingEngine::evaluateNetProfit(s.finance), QStringLiteral("جزئیات مالی"),
              QStringLiteral("/orders/analytics")),
        slide(QStringLiteral("vital_inventory_deficit"), QStringLiteral("کمبود در انبار"), stock,
              VitalGradingEngine::evaluateInventory(s.inventory), QStringLiteral("مدیریت انبار"),
              QStringLiteral("/inventory")),
        slide(QStringLiteral("vital_gross_sales"), QStringLiteral("فروش کل امروز"),
              dashboardMoney(s.finance.grossSalesToday) + QStringLiteral(" تومان"),
              VitalGradingEngine::evaluateSales(s.benchmarks, s.finance),
              QStringLiteral("مشاهده سفارش‌ها"), QStringLiteral("/orders/list")),
        slide(QStringLiteral("vital_orders_pace"), QStringLiteral("سفارش‌های امروز"),
              common::toPersianDigits(s.orders.totalOrdersToday) + QStringLiteral(" سفارش"),
              VitalGradingEngine::evaluateOrders(s.benchmarks, s.orders),
              QStringLiteral("فهرست سفارش‌ها"), QStringLiteral("/orders/list")),
    };
    // Savings, the stock's state, a point of sale, a long receipt.
    slides[0].icon = AppIcon::coin;
    // The one icon that varies: it was chosen together with the stock text, so the two tell the
    // same story.
    slides[1].icon = stockIcon;
    slides[2].icon = AppIcon::payments;
    slides[3].icon = AppIcon::receiptLong;
    return slides;
}

} // namespace qiro::app::dashboard
