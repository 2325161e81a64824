#include "orders_analytics_cards.h"

#include "core/calendar/jalali_calendar.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::orders {

namespace {

QString fa(const QString &t) { return MoneyFormatter::convertEnglishToPersianNumbers(t); }
QString fa(qint64 n) { return fa(QString::number(n)); }

ThemedLabel *label(const QString &t, int size, int weight = 400, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(t, AppTypography::font(size, weight), std::move(role));
    l->setWordWrap(true);
    return l;
}

AppCard *card(const QString &title, const QString &subtitle, const char *name) {
    auto *c = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    c->setObjectName(QString::fromLatin1(name));
    c->contentLayout()->setSpacing(8);
    c->contentLayout()->addWidget(label(title, 16, 700));
    c->contentLayout()->addWidget(label(subtitle, 12, 400, roles::onSurfaceVariant));
    return c;
}

// A short date of a "YYYY-MM-DD" text: the Jalali day and month.
QString shortDate(const QString &iso) {
    const QDate d = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return iso;
    const auto j = JalaliDate::fromDate(d);
    return fa(QStringLiteral("%1/%2").arg(j.month).arg(j.day));
}

// Bars or a line over labelled values, drawn in series green.
class SeriesChart : public QWidget {
public:
    SeriesChart(std::vector<double> values, QStringList labels, bool line, std::function<QString(double)> axis)
        : values_(std::move(values)), labels_(std::move(labels)), line_(line), axis_(std::move(axis)) {
        setMinimumHeight(170);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double max = values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end());
        const QRectF area = QRectF(rect()).adjusted(8, 8, -56, -24);
        p.setFont(AppTypography::font(10));
        p.setPen(t.colors.onSurfaceVariant);
        // Two grid lines with their values at the end of the axis.
        for (int i = 0; i <= 2; ++i) {
            const double y = area.bottom() - area.height() * i / 2.0;
            p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.6), 1, Qt::DashLine));
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            p.setPen(t.colors.onSurfaceVariant);
            p.drawText(QRectF(area.right() + 4, y - 8, 52, 16), Qt::AlignLeft | Qt::AlignVCenter, axis_(max * i / 2.0));
        }
        if (values_.empty() || max <= 0) return;
        const int n = int(values_.size());
        const double step = area.width() / n;
        // Right to left: the first point stands at the right.
        auto xOf = [&](int i) { return area.right() - step * (i + 0.5); };
        auto yOf = [&](double v) { return area.bottom() - area.height() * v / max; };
        const QColor green = seriesGreen();
        if (line_) {
            QPainterPath path;
            for (int i = 0; i < n; ++i)
                i == 0 ? path.moveTo(xOf(i), yOf(values_[std::size_t(i)]))
                       : path.lineTo(xOf(i), yOf(values_[std::size_t(i)]));
            p.setPen(QPen(green, 2.5));
            p.drawPath(path);
            p.setBrush(green);
            for (int i = 0; i < n; ++i)
                p.drawEllipse(QPointF(xOf(i), yOf(values_[std::size_t(i)])), 3.5, 3.5);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(green);
            const double w = std::min(22.0, step * 0.6);
            for (int i = 0; i < n; ++i) {
                const double y = yOf(values_[std::size_t(i)]);
                p.drawRoundedRect(QRectF(xOf(i) - w / 2, y, w, area.bottom() - y), 4, 4);
            }
        }
        p.setPen(t.colors.onSurfaceVariant);
        const int every = std::max(1, n / 7);
        for (int i = 0; i < n; i += every)
            if (i < labels_.size())
                p.drawText(QRectF(xOf(i) - 30, area.bottom() + 4, 60, 18), Qt::AlignCenter, labels_[i]);
    }

private:
    std::vector<double> values_;
    QStringList labels_;
    bool line_;
    std::function<QString(double)> axis_;
};

// A donut of shares beside nothing else; the legend is built next to it.
class Donut : public QWidget {
public:
    Donut(std::vector<double> shares, std::vector<QColor> colours)
        : shares_(std::move(shares)), colours_(std::move(colours)) {
        setFixedSize(130, 130);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double sum = 0;
        for (double s : shares_)
            sum += s;
        const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
        if (sum <= 0) {
            p.setPen(QPen(withOpacity(AppTheme::of(this).colors.outlineVariant, 1), 18));
            p.drawEllipse(r.adjusted(9, 9, -9, -9));
            return;
        }
        int start = 90 * 16;
        for (std::size_t i = 0; i < shares_.size(); ++i) {
            const int span = int(-360.0 * 16 * shares_[i] / sum);
            p.setPen(QPen(colours_[i % colours_.size()], 18, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(r.adjusted(9, 9, -9, -9), start, span);
            start += span;
        }
    }

private:
    std::vector<double> shares_;
    std::vector<QColor> colours_;
};

const std::vector<QColor> &palette() {
    static const std::vector<QColor> colours{QColor(0x5E, 0xBB, 0x9D), QColor(0xF5, 0x9E, 0x0B),
                                             QColor(0x60, 0xA5, 0xFA), QColor(0xA7, 0x8B, 0xFA),
                                             QColor(0xF4, 0x72, 0xB6), QColor(0x94, 0xA3, 0xB8)};
    return colours;
}

QWidget *breakdownCard(const QString &title, const QString &subtitle, const char *name,
                       const std::vector<std::tuple<QString, double, double, qint64>> &rows) {
    auto *c = card(title, subtitle, name);
    auto *row = new QHBoxLayout;
    std::vector<double> shares;
    for (const auto &r : rows)
        shares.push_back(std::get<1>(r));
    row->addWidget(new Donut(shares, palette()));
    auto *legend = new QVBoxLayout;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &[text, share, percent, count] = rows[i];
        auto *line = new QHBoxLayout;
        const QColor colour = palette()[i % palette().size()];
        auto *dot = new QWidget;
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(colour.name()));
        line->addWidget(dot);
        line->addWidget(label(text, 13, 700), 1);
        line->addWidget(label(fa(QString::number(qRound(percent))) + QStringLiteral("٪"), 13, 700,
                              [colour](const ThemeData &) { return colour; }));
        line->addWidget(label(QStringLiteral("(") + fa(count) + u')', 12, 400, roles::onSurfaceVariant));
        legend->addLayout(line);
    }
    legend->addStretch();
    row->addLayout(legend, 1);
    c->contentLayout()->addLayout(row);
    return c;
}

QString fulfillmentLabel(const QString &type) {
    if (type == u"dine_in") return QStringLiteral("سالن");
    if (type == u"takeaway") return QStringLiteral("بیرون‌بر");
    if (type == u"delivery") return QStringLiteral("ارسال");
    return type;
}

} // namespace

QColor seriesGreen() { return QColor(0x5E, 0xBB, 0x9D); }
QColor deliveredGreen(bool dark) { return dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x16, 0x8A, 0x52); }

QWidget *revenueKpiSummaryCard(const OrderAnalyticsSummary &s) {
    auto *c = card(QStringLiteral("عملکرد فروش و درآمد"),
                   QStringLiteral("شاخص‌های کلیدی و حجم فروش دوره"), "revenueKpiCard");
    auto *gross = new QHBoxLayout;
    auto *figure =
        label(MoneyFormatter::formatPrice(s.grossRevenue), 26, 800, [](const ThemeData &) { return seriesGreen(); });
    figure->setObjectName(QStringLiteral("grossRevenue"));
    figure->setWordWrap(false);
    gross->addWidget(figure);
    gross->addWidget(label(QStringLiteral("تومان (درآمد ناخالص)"), 13, 500, roles::onSurfaceVariant), 1,
                     Qt::AlignBottom);
    c->contentLayout()->addLayout(gross);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    auto tile = [](const QString &title, const QString &value, const char *name, ThemedLabel::ColorRole colour) {
        auto *t = new AppCard(nullptr, QMargins(12, 10, 12, 10));
        t->setObjectName(QString::fromLatin1(name));
        t->contentLayout()->addWidget(label(title, 12, 500, roles::onSurfaceVariant));
        auto *v = label(value, 17, 800, std::move(colour));
        v->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
        t->contentLayout()->addWidget(v);
        return t;
    };
    grid->addWidget(tile(QStringLiteral("تعداد سفارشات"), fa(s.totalOrders), "kpiOrders", roles::primary), 0, 0);
    grid->addWidget(tile(QStringLiteral("میانگین سفارش"), MoneyFormatter::formatPrice(s.averageOrderValue) + " ت",
                         "kpiAverage", [](const ThemeData &) { return seriesGreen(); }),
                    0, 1);
    grid->addWidget(tile(QStringLiteral("سفارش تحویلی"), MoneyFormatter::formatPrice(s.deliveredRevenue) + " ت",
                         "kpiDelivered", [](const ThemeData &t) { return deliveredGreen(t.isDark); }),
                    1, 0);
    const double rate = s.cancellationRate;
    grid->addWidget(
        tile(QStringLiteral("نرخ لغو"), fa(QString::number(rate, 'f', 1)) + QStringLiteral("٪"), "kpiCancel",
             [rate](const ThemeData &) { return rate > 10 ? QColor(0xEF, 0x44, 0x44) : QColor(0xF5, 0x9E, 0x0B); }),
        1, 1);
    c->contentLayout()->addLayout(grid);
    return c;
}

QWidget *dailyRevenueLineChart(const std::vector<DailyRevenuePoint> &points, bool weekly) {
    auto *c = card(weekly ? QStringLiteral("روند درآمد هفتگی") : QStringLiteral("روند درآمد روزانه"),
                   QStringLiteral("مجموع درآمد ناخالص در بازه انتخابی"), "dailyRevenueChart");
    std::vector<double> values;
    QStringList labels;
    for (const auto &p : points) {
        values.push_back(p.revenue);
        labels << shortDate(p.date);
    }
    c->contentLayout()->addWidget(
        new SeriesChart(values, labels, true, [](double v) { return MoneyFormatter::formatCompact(v); }));
    return c;
}

QWidget *ordersCountBarChart(const std::vector<DailyRevenuePoint> &points, bool weekly) {
    auto *c = card(weekly ? QStringLiteral("تعداد سفارشات هفتگی") : QStringLiteral("تعداد سفارشات روزانه"),
                   QStringLiteral("حجم و تعداد فاکتورهای ثبت‌شده در دوره"),
                   "ordersCountChart");
    std::vector<double> values;
    QStringList labels;
    for (const auto &p : points) {
        values.push_back(double(p.ordersCount));
        labels << shortDate(p.date);
    }
    c->contentLayout()->addWidget(
        new SeriesChart(values, labels, false, [](double v) { return fa(QString::number(qRound(v))); }));
    return c;
}

QWidget *fulfillmentPieChart(const std::vector<FulfillmentBreakdownItem> &items) {
    std::vector<std::tuple<QString, double, double, qint64>> rows;
    for (const auto &i : items)
        rows.emplace_back(fulfillmentLabel(i.type), i.revenue, i.percentage, i.count);
    return breakdownCard(QStringLiteral("نوع سرویس‌دهی"),
                         QStringLiteral("سهم روش‌های تحویل و سرویس سفارش‌ها"),
                         "fulfillmentChart", rows);
}

QWidget *orderSourcePieChart(const std::vector<SourceBreakdownItem> &items) {
    std::vector<std::tuple<QString, double, double, qint64>> rows;
    for (const auto &i : items)
        rows.emplace_back(i.label(), double(i.count), i.percentage, i.count);
    return breakdownCard(
        QStringLiteral("کانال‌های سفارش‌گیری"),
        QStringLiteral("تفکیک سفارش‌ها بر اساس منبع ثبت (QR، صندوق و ...)"),
        "sourceChart", rows);
}

QWidget *topSellingItemsCard(const std::vector<TopSellingItem> &items) {
    auto *c = card(QStringLiteral("پرفروش‌ترین آیتم‌ها"),
                   QStringLiteral("۱۰ آیتم برتر بر اساس میزان درآمد و تعداد فروش"), "topItemsCard");
    double max = 0;
    for (const auto &i : items)
        max = std::max(max, i.revenue);
    int rank = 0;
    for (const auto &i : items) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(fa(++rank), 13, 700, roles::onSurfaceVariant));
        auto *name = label(i.foodName, 13, 700);
        name->setElide(true);
        row->addWidget(name, 1);
        row->addWidget(label(MoneyFormatter::formatCompact(i.revenue) + QStringLiteral(" ت"), 13, 700,
                             [](const ThemeData &) { return seriesGreen(); }));
        c->contentLayout()->addLayout(row);
        auto *bar = new QWidget;
        bar->setFixedHeight(6);
        const int percent = max > 0 ? int(100 * i.revenue / max) : 0;
        bar->setStyleSheet(
            QStringLiteral("background: qlineargradient(x1:1, y1:0, x2:0, y2:0, stop:0 %1, stop:%2 %1, stop:%3 "
                           "transparent); border-radius: 3px;")
                .arg(seriesGreen().name())
                .arg(percent / 100.0)
                .arg(std::min(1.0, percent / 100.0 + 0.001)));
        c->contentLayout()->addWidget(bar);
        c->contentLayout()->addWidget(
            label(fa(i.quantitySold) + QStringLiteral(" عدد"), 11, 400, roles::onSurfaceVariant));
    }
    return c;
}

std::vector<qint64> peakHours(const std::vector<HourlyDistributionPoint> &points) {
    qint64 max = 0;
    for (const auto &p : points)
        max = std::max(max, p.ordersCount);
    std::vector<qint64> out;
    if (max <= 0) return out;
    for (const auto &p : points)
        if (double(p.ordersCount) >= 0.75 * double(max)) out.push_back(p.hour);
    return out;
}

QWidget *hourlyHeatmapCard(const std::vector<HourlyDistributionPoint> &points) {
    auto *c =
        card(QStringLiteral("توزیع ساعتی سفارشات"),
             QStringLiteral("شناسایی و تحلیل ساعات اوج سفارش‌گیری"), "hourlyCard");
    std::vector<double> values;
    QStringList labels;
    for (const auto &p : points) {
        values.push_back(double(p.ordersCount));
        labels << (p.hour % 3 == 0 ? fa(p.hour) + QStringLiteral(":۰۰") : QString());
    }
    c->contentLayout()->addWidget(
        new SeriesChart(values, labels, false, [](double v) { return fa(QString::number(qRound(v))); }));
    const auto peaks = peakHours(points);
    if (!peaks.empty()) {
        QStringList hours;
        for (qint64 h : peaks)
            hours << fa(h) + QStringLiteral(":۰۰");
        auto *row = new QHBoxLayout;
        row->addWidget(label(QStringLiteral("اوج کاری: "), 13, 400, roles::onSurfaceVariant));
        auto *list = label(hours.join(QStringLiteral("، ")), 13, 700,
                           [](const ThemeData &) { return QColor(0xF5, 0x9E, 0x0B); });
        list->setObjectName(QStringLiteral("peakHours"));
        row->addWidget(list, 1);
        c->contentLayout()->addLayout(row);
    }
    return c;
}

QWidget *aovTrendCard(const std::vector<AovTrendPoint> &points) {
    auto *c = card(QStringLiteral("میانگین ارزش سفارش"), QStringLiteral("روند مبلغ سبد خرید به ازای هر سفارش (AOV)"),
                   "aovCard");
    std::vector<double> values;
    QStringList labels;
    for (const auto &p : points) {
        values.push_back(p.aov);
        labels << shortDate(p.date);
    }
    c->contentLayout()->addWidget(
        new SeriesChart(values, labels, true, [](double v) { return MoneyFormatter::formatCompact(v); }));
    return c;
}

} // namespace qiro::app::orders
