#include "features/assistant/presentation/ai_chat_widgets.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/assistant/presentation/ai_chat_text.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"

#include <QAbstractTextDocumentLayout>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QVariantAnimation>

#include <cmath>
#include <tuple>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

namespace {

bool chatIsDark(const QWidget *w) { return AppTheme::of(w).isDark; }
const ThemeData &th(bool dark) { return AppTheme::forBrightness(dark); }

QLabel *chatLabel(const QString &text, qreal px, int weight, QWidget *parent, const QColor &color = {}) {
    auto *l = new QLabel(text, parent);
    l->setFont(AppTypography::font(px, weight));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A text on one line that ends in an ellipsis when its room runs short; its
// hint is the whole text, so it takes no more than it needs.
class AiElidedLabel : public QLabel {
public:
    AiElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 1, fm.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
        QTextOption opt(Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute);
        opt.setWrapMode(QTextOption::NoWrap);
        opt.setTextDirection(layoutDirection());
        p.drawText(QRectF(rect()), shown, opt);
    }
};

// A rounded card whose fill and border are read from the theme at paint time.
class AiCardFrame : public QWidget {
public:
    using Tone = std::function<auto(const ThemeData &)->QColor>;
    AiCardFrame(Tone fill, Tone border, QWidget *parent)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)) {}
    // A soft shadow 2 px below, in the light theme (the answer cards').
    void setShadow(bool on) {
        shadow_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = chatIsDark(this);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (shadow_ && !dark) {
            r.adjust(0, 0, 0, -2);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(th(dark).colors.shadow, 0.04));
            p.drawRoundedRect(r.translated(0, 2), 12, 12);
        }
        p.setPen(QPen(border_(th(dark)), 1));
        p.setBrush(fill_(th(dark)));
        p.drawRoundedRect(r, 12, 12);
    }

private:
    Tone fill_;
    Tone border_;
    bool shadow_ = false;
};

// Runs `tap` on a left click released over the watched widget.
class AiTapFilter : public QObject {
public:
    AiTapFilter(std::function<void()> tap, QObject *parent) : QObject(parent), tap_(std::move(tap)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(e);
            auto *w = qobject_cast<QWidget *>(watched);
            if (m->button() == Qt::LeftButton && w && w->rect().contains(m->position().toPoint())) tap_();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> tap_;
};

AiCardFrame *neutralCard(QWidget *parent) {
    return new AiCardFrame([](const ThemeData &t) { return t.colors.surface; },
                           [](const ThemeData &t) { return t.colors.outlineVariant; }, parent);
}

struct OutcomeLook {
    QString label;
    QColor text;
    QColor fill;
    AppIcon icon = AppIcon::checkCircleFilled;
};

OutcomeLook outcomeOf(const AiExecutedAction &a, const ThemeData &t) {
    // The light fills are the soft ones at half strength, over the white card.
    const auto soft = [&t](const QColor &c) { return t.isDark ? c : withOpacity(c, 0.5); };
    const auto &st = t.status;
    if (a.isSuccess())
        return {QStringLiteral("انجام شد"), st.success, soft(st.successSoft), AppIcon::checkCircleFilled};
    if (a.isPermissionDenied()) return {QStringLiteral("عدم دسترسی"), st.warning, st.warningSoft, AppIcon::shield};
    if (a.isDependencyFailed())
        return {QStringLiteral("وابسته / رد شد"), t.inputIcon, t.isDark ? t.colors.surface : t.scaffoldBackground,
                AppIcon::skipNext};
    if (a.isValidationError())
        return {QStringLiteral("نیازمند تکمیل"), st.warning, soft(st.warningSoft), AppIcon::errorOutline};
    return {QStringLiteral("خطا در اجرا"), st.danger, soft(st.dangerSoft), AppIcon::cancelCircle};
}

QWidget *metricsStrip(const QList<Json> &metrics, QWidget *parent) {
    // One chip per figure, icon by its key, wrapping onto further lines 4 px apart.
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ai_metrics_strip"));
    auto *flow = new FlowLayout(row, AppSpacing::xs, AppSpacing::xs);
    const bool dark = chatIsDark(parent);
    const QColor violet = th(dark).accent.solid;
    for (const Json &m : metrics) {
        const QString key = lenient::textFormOr(m, "key");
        const AppIcon icon = key.contains(u"count")                             ? AppIcon::grid
                             : key.contains(u"avg")                             ? AppIcon::analytics
                             : key.contains(u"range") || key.contains(u"price") ? AppIcon::payments
                                                                                : AppIcon::trendingUp;
        const QString label = lenient::textFormOr(m, "label");
        auto *chip = new AiCardFrame([](const ThemeData &t) { return t.accent.surface; },
                                     [](const ThemeData &t) { return t.accent.border; }, row);
        chip->setObjectName(QStringLiteral("ai_metric_chip"));
        chip->setMaximumWidth(260);
        auto *line = new QHBoxLayout(chip);
        line->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
        line->setSpacing(AppSpacing::xs);
        auto *glyph = new QLabel(chip);
        glyph->setPixmap(AppIcons::icon(icon, 14, violet).pixmap(14, 14));
        line->addWidget(glyph);
        if (!label.isEmpty()) {
            auto *l = chatLabel(label + QStringLiteral(": "), 11, 500, chip, th(dark).colors.onSurfaceVariant);
            l->setWordWrap(false);
            line->addWidget(l);
        }
        auto *value = new AiElidedLabel(lenient::textFormOr(m, "value"), chip);
        value->setFont(AppTypography::figures(12, 800));
        line->addWidget(value, 1);
        flow->addWidget(chip);
    }
    return row;
}

QWidget *iconLine(AppIcon which, int iconSize, const QColor &iconColor, QLabel *label, QWidget *parent,
                  bool centred = false);

// The answer cards' frame: violet border, medium radius.
AiCardFrame *answerCard(QWidget *parent) {
    auto *card = new AiCardFrame(
        [](const ThemeData &t) { return t.colors.surface; },
        [](const ThemeData &t) { return t.isDark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.35); },
        parent);
    card->setShadow(true);
    return card;
}

// A figure the cloud formatted, else the plain number and " تومان".
QString formattedOr(const AiExecutedAction &a, const char *formatted, const char *plain) {
    const QString shown = lenient::textFormValue(a.value(formatted)).value_or(QString());
    if (!shown.isEmpty() && !a.value(formatted).is_null()) return shown;
    const Json v = a.value(plain);
    return (v.is_null() ? QStringLiteral("0") : lenient::textFormValue(v).value_or(QStringLiteral("0"))) +
           QStringLiteral(" تومان");
}

// A small pill of an icon and a text.
QWidget *chatPill(AppIcon icon, const QString &text, const QColor &ink, const QColor &fill, QWidget *parent) {
    auto *label = chatLabel(text, 11, 700, parent, ink);
    // Counts come as the cloud sent them: the figures' face draws them in Persian.
    label->setFont(AppTypography::figures(11, 700));
    label->setWordWrap(false);
    auto *pill = iconLine(icon, 14, ink, label, parent);
    pill->setAttribute(Qt::WA_StyledBackground, true);
    pill->setObjectName(QStringLiteral("ai_pill"));
    pill->setStyleSheet(
        QStringLiteral("#ai_pill { background: %1; border-radius: 11px; }").arg(fill.name(QColor::HexArgb)));
    pill->layout()->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
    pill->layout()->setSpacing(AppSpacing::xs);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QWidget *salesSummaryCard(const AiExecutedAction &a, QWidget *parent) {
    auto *card = answerCard(parent);
    card->setObjectName(QStringLiteral("ai_sales_card"));
    const bool dark = chatIsDark(parent);
    const QColor violet = th(dark).accent.solid;
    const QColor muted = th(dark).colors.onSurfaceVariant;
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::md, AppSpacing::m, AppSpacing::md, AppSpacing::md);
    col->setSpacing(AppSpacing::sm);
    auto *header = new QHBoxLayout;
    header->addWidget(chatPill(AppIcon::calendar,
                               lenient::textFormValue(a.value("period_label")).value_or(QStringLiteral("بازه انتخابی")),
                               violet, th(dark).accent.soft, card));
    header->addStretch(1);
    auto *total = chatLabel(formattedOr(a, "formatted_sales", "total_sales"), 15, 900, card, th(dark).status.success);
    total->setObjectName(QStringLiteral("ai_sales_total"));
    total->setFont(AppTypography::figures(15, 900));
    total->setWordWrap(false);
    header->addWidget(total);
    col->addLayout(header);
    if (const auto peak = a.peakSalesDay();
        peak && lenient::numberOr(*peak, "total_sales", 0, lenient::NumericText::accepted) > 0) {
        const QColor ink = th(dark).status.onWarningSoft;
        // One run: the caption semi-bold, the day and its sales in the heaviest weight, the count smaller.
        QString text = QStringLiteral("<span style=\"font-weight:600\">%1</span>"
                                      "<span style=\"font-weight:900\">%2 (%3)</span>")
                           .arg(QStringLiteral("پرفروش‌ترین روز: "),
                                lenient::textFormOr(*peak, "day_name_fa").toHtmlEscaped(),
                                lenient::textFormOr(*peak, "formatted_sales").toHtmlEscaped());
        if (lenient::numberOr(*peak, "orders_count", 0, lenient::NumericText::accepted) > 0)
            text += QStringLiteral("<span style=\"font-weight:600; font-size:10px\"> — %1 فاکتور</span>")
                        .arg(lenient::textFormOr(*peak, "orders_count").toHtmlEscaped());
        auto *label = chatLabel(text, 12, 600, card, ink);
        label->setObjectName(QStringLiteral("ai_sales_peak_text"));
        label->setTextFormat(Qt::RichText);
        label->setFont(AppTypography::figures(12, 600));
        label->setWordWrap(false);
        auto *strip = iconLine(AppIcon::trophy, 16, th(dark).status.warning, label, card);
        strip->setObjectName(QStringLiteral("ai_sales_peak"));
        strip->setAttribute(Qt::WA_StyledBackground, true);
        strip->setStyleSheet(
            QStringLiteral("#ai_sales_peak { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(th(dark).status.warningSoft.name(),
                     withOpacity(th(dark).status.warning, 0.4).name(QColor::HexArgb)));
        strip->layout()->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
        col->addWidget(strip);
    }
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(AppSpacing::sm);
    const auto tile = [&](AppIcon icon, const QString &label, const QString &value) {
        auto *box = new AiCardFrame([](const ThemeData &t) { return t.scaffoldBackground; },
                                    [](const ThemeData &t) { return t.colors.outlineVariant; }, card);
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
        c->setSpacing(AppSpacing::xxs);
        // Label and value each on one line, ending in an ellipsis when the tile is narrow.
        auto *small = new AiElidedLabel(label, box);
        small->setFont(AppTypography::font(11, 500));
        QPalette mutedInk = small->palette();
        mutedInk.setColor(QPalette::WindowText, muted);
        small->setPalette(mutedInk);
        c->addWidget(iconLine(icon, 14, violet, small, box));
        auto *figure = new AiElidedLabel(value, box);
        figure->setFont(AppTypography::figures(13, 800));
        c->addWidget(figure);
        tiles->addWidget(box, 1);
    };
    tile(AppIcon::receiptLong, QStringLiteral("سفارش‌های موفق"),
         lenient::textFormValue(a.value("completed_orders")).value_or(QStringLiteral("0")) + QStringLiteral(" از ") +
             lenient::textFormValue(a.value("total_orders")).value_or(QStringLiteral("0")));
    tile(AppIcon::insights, QStringLiteral("میانگین فاکتور (AOV)"),
         formattedOr(a, "formatted_aov", "average_order_value"));
    col->addLayout(tiles);
    // Service types with orders, in a fixed order.
    auto *chips = new FlowLayout(nullptr, AppSpacing::s);
    int shown = 0;
    for (const auto &[key, label, icon] : {std::tuple{"dine_in_count", "سالن", AppIcon::dinnerDining},
                                           {"takeaway_count", "بیرون‌بر", AppIcon::shoppingBag},
                                           {"delivery_count", "پیک", AppIcon::deliveryScooter}}) {
        const Json v = a.value(key);
        if (lenient::numberValue(v, lenient::NumericText::accepted).value_or(0) <= 0) continue;
        ++shown;
        chips->addWidget(chatPill(
            icon, QString::fromUtf8(label) + QStringLiteral(": ") + lenient::textFormValue(v).value_or(QString()),
            muted, th(dark).colors.surfaceContainerHigh, card));
    }
    if (shown)
        col->addLayout(chips);
    else
        delete chips;
    return card;
}

QWidget *popularItemsCard(const AiExecutedAction &a, QWidget *parent) {
    const QList<Json> items = a.popularItems();
    if (items.isEmpty()) {
        auto *none = new QWidget(parent);
        none->setObjectName(QStringLiteral("ai_popular_card"));
        none->setFixedSize(0, 0);
        return none;
    }
    auto *card = answerCard(parent);
    card->setObjectName(QStringLiteral("ai_popular_card"));
    const bool dark = chatIsDark(parent);
    const QColor violet = th(dark).accent.solid;
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::card());
    col->setSpacing(AppSpacing::s);
    auto *header = new FlowLayout(nullptr, AppSpacing::sm);
    auto *title = chatLabel(QStringLiteral("رتبه‌بندی غذاهای پرفروش"), 12, 700, card);
    title->setWordWrap(false);
    header->addWidget(iconLine(AppIcon::leaderboard, 16, violet, title, card));
    const QString sort = lenient::textFormValue(a.value("sort_by")).value_or(QString());
    header->addWidget(
        chatPill(AppIcon::none,
                 lenient::textFormValue(a.value("period_label")).value_or(QStringLiteral("اقلام پرفروش")) +
                     QStringLiteral(" • ") +
                     (sort == u"revenue" ? QStringLiteral("بیشترین درآمد") : QStringLiteral("بیشترین تعداد")),
                 violet, th(dark).accent.soft, card));
    col->addLayout(header);
    const char *medals[] = {"🥇", "🥈", "🥉"};
    // Gold, silver and bronze, soft.
    const QColor medalFills[] = {th(dark).status.warningSoft, th(dark).colors.surfaceContainerHigh,
                                 withOpacity(th(dark).status.warning, 0.2)};
    for (int rank = 0; rank < std::min<qsizetype>(5, items.size()); ++rank) {
        const Json &item = items[rank];
        if (rank > 0) {
            auto *line = new QFrame(card);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(th(dark).colors.outlineVariant.name()));
            col->addWidget(line);
        }
        auto *row = new QHBoxLayout;
        const bool medal = rank < 3;
        // Without a colour emoji face the medal would be an empty circle: the rank stands in.
        const bool drawn = medal && QFontMetrics(AppTypography::font(11, 800)).inFontUcs4(0x1F947 + uint(rank));
        auto *badge =
            chatLabel(drawn ? QString::fromUtf8(medals[rank]) : common::toPersianDigits(rank + 1), 11, 800, card);
        badge->setObjectName(QStringLiteral("ai_popular_rank"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(22, 22);
        badge->setStyleSheet(
            QStringLiteral("#ai_popular_rank { border-radius: 11px; background: %1; }")
                .arg((medal ? medalFills[rank] : th(dark).colors.surfaceContainerHigh).name(QColor::HexArgb)));
        row->addWidget(badge);
        auto *name = chatLabel(lenient::textFormOr(item, "name", QStringLiteral("غذای نامشخص")), 12, 600, card);
        name->setWordWrap(false);
        row->addWidget(name, 1);
        auto *figures = new QVBoxLayout;
        figures->setSpacing(0);
        auto *qty = chatLabel(lenient::textFormOr(item, "total_quantity", QStringLiteral("0")) + QStringLiteral(" عدد"),
                              12, 700, card);
        qty->setFont(AppTypography::figures(12, 700));
        qty->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
        figures->addWidget(qty);
        const QString revenue = lenient::textFormOr(item, "formatted_revenue");
        if (!revenue.isEmpty()) {
            auto *r = chatLabel(revenue, 10, 500, card, th(dark).colors.onSurfaceVariant);
            r->setFont(AppTypography::figures(10, 500));
            r->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
            figures->addWidget(r);
        }
        row->addLayout(figures);
        col->addLayout(row);
    }
    return card;
}

QWidget *inventoryCard(const AiExecutedAction &a, QWidget *parent) {
    auto *card = answerCard(parent);
    card->setObjectName(QStringLiteral("ai_inventory_card"));
    const bool dark = chatIsDark(parent);
    const QColor violet = th(dark).accent.solid;
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::md, AppSpacing::m, AppSpacing::md, AppSpacing::md);
    col->setSpacing(AppSpacing::sm);
    auto *header = new QHBoxLayout;
    header->addWidget(chatPill(AppIcon::inventory,
                               lenient::textFormValue(a.value("branch_name")).value_or(QStringLiteral("شعبه")), violet,
                               th(dark).accent.soft, card));
    header->addStretch(1);
    auto *valueCol = new QVBoxLayout;
    valueCol->setSpacing(0);
    auto *caption = chatLabel(QStringLiteral("ارزش ریالی انبار"), 10, 500, card, th(dark).colors.onSurfaceVariant);
    caption->setWordWrap(false);
    caption->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
    valueCol->addWidget(caption);
    auto *total = chatLabel(formattedOr(a, "formatted_inventory_value", "total_inventory_value"), 13.5, 900, card);
    total->setFont(AppTypography::figures(13.5, 900));
    total->setWordWrap(false);
    total->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
    valueCol->addWidget(total);
    header->addLayout(valueCol);
    col->addLayout(header);
    // Three tiles of one width side by side, whatever their counts.
    auto *pills = new QHBoxLayout;
    pills->setSpacing(AppSpacing::sm);
    struct Family {
        const char *key, *label;
        QColor fill, ink;
    };
    const ThemeStatusColors &st = th(dark).status;
    for (const Family &f : {Family{"in_stock_items_count", "موجود", st.successSoft, st.success},
                            Family{"out_of_stock_items_count", "ناموجود", st.warningSoft, st.warning},
                            Family{"deficit_items_count", "کسری منفی", st.dangerSoft, st.danger}}) {
        const QColor ink = f.ink;
        const auto tile = [fill = f.fill](const ThemeData &) { return fill; };
        auto *box = new AiCardFrame(tile, tile, card);
        box->setObjectName(QStringLiteral("ai_inventory_tile"));
        box->setMinimumWidth(0);
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(AppSpacing::all(AppSpacing::s));
        c->setSpacing(0);
        auto *count =
            chatLabel(lenient::textFormValue(a.value(f.key)).value_or(QStringLiteral("0")), 16, 800, box, ink);
        count->setFont(AppTypography::figures(16, 800));
        count->setAlignment(Qt::AlignCenter);
        c->addWidget(count);
        auto *label = chatLabel(QString::fromUtf8(f.label), 11, 600, box, ink);
        label->setAlignment(Qt::AlignCenter);
        c->addWidget(label);
        pills->addWidget(box, 1);
    }
    col->addLayout(pills);
    const QString used = lenient::textFormValue(a.value("formatted_consumption_value")).value_or(QString());
    const QString waste = lenient::textFormValue(a.value("formatted_waste_value")).value_or(QString());
    const bool showWaste = !waste.isEmpty() && waste != QStringLiteral("0 تومان");
    if (!used.isEmpty() || showWaste) {
        auto *strip = new AiCardFrame([](const ThemeData &t) { return t.scaffoldBackground; },
                                      [](const ThemeData &t) { return t.scaffoldBackground; }, card);
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
        // Each half on one line, the figures in the figures' face.
        const auto half = [&](const QString &text, int weight, const QColor &ink) {
            auto *l = chatLabel(text, 11, weight, strip, ink);
            l->setFont(AppTypography::figures(11, weight));
            l->setWordWrap(false);
            return l;
        };
        if (!used.isEmpty())
            row->addWidget(half(QStringLiteral("مصرف در پخت: ") + used, 500, th(dark).colors.onSurfaceVariant));
        row->addStretch(1);
        if (showWaste) row->addWidget(half(QStringLiteral("ضایعات: ") + waste, 600, th(dark).status.danger));

        col->addWidget(strip);
    }
    return card;
}

// A frame with a 1.2 px border over a fill running from the start colour to the end one, left to right.
class AiGradientFrame : public QWidget {
public:
    AiGradientFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = chatIsDark(this);
        const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, th(dark).accent.surface);
        fill.setColorAt(1, th(dark).colors.surface);
        p.setPen(QPen(dark ? th(dark).accent.border : withOpacity(th(dark).accent.strongBorder, 0.5), 1.2));
        p.setBrush(fill);
        p.drawRoundedRect(r, 12, 12);
    }
};

QWidget *highlightCard(const Json &h, const AiChatViewDeps &deps, QWidget *parent) {
    auto *card = new AiGradientFrame(parent);
    card->setObjectName(QStringLiteral("ai_highlight_card"));
    const bool dark = chatIsDark(parent);
    const QColor violet = th(dark).accent.solid;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    row->setSpacing(AppSpacing::sm);
    auto *spark = new QLabel(card);
    spark->setPixmap(AppIcons::icon(AppIcon::sparkle, 22, AppTheme::of(parent).colors.onSurfaceVariant).pixmap(22, 22));
    spark->setFixedSize(22, 22);
    row->addWidget(spark, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(AppSpacing::xxs);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::s);
    QString badge = lenient::textFormOr(h, "badge");
    if (badge.isEmpty()) badge = QStringLiteral("مورد شاخص");
    auto *badgeLabel = chatLabel(badge, 10, 700, card);
    badgeLabel->setObjectName(QStringLiteral("ai_highlight_badge"));
    badgeLabel->setWordWrap(false);
    badgeLabel->setStyleSheet(
        QStringLiteral("#ai_highlight_badge { color: %1; background: %2; border-radius: 8px; padding: 1px 6px; }")
            .arg(th(dark).colors.onTertiary.name(), th(dark).colors.tertiary.name()));
    top->addWidget(badgeLabel, 0, Qt::AlignVCenter);
    auto *name = chatLabel(lenient::textFormOr(h, "name"), 13, 700, card, th(dark).colors.onSurface);
    name->setWordWrap(false);
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(name, 1, Qt::AlignVCenter);
    col->addLayout(top);
    const QString price = lenient::textFormOr(h, "formatted_price");
    if (!price.isEmpty()) {
        auto *priceLabel = chatLabel(price, 12, 800, card, violet);
        priceLabel->setFont(AppTypography::figures(12, 800));
        col->addWidget(priceLabel);
    }
    row->addLayout(col, 1);
    const QString id = lenient::textFormOr(h, "id");
    if (!id.isEmpty() && deps.openFood) {
        auto *edit = new QPushButton(card);
        edit->setObjectName(QStringLiteral("ai_highlight_edit"));
        edit->setToolTip(QStringLiteral("ویرایش"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setFlat(true);
        edit->setIcon(AppIcons::icon(AppIcon::openInNew, 18, violet));
        edit->setIconSize(QSize(18, 18));
        QObject::connect(edit, &QPushButton::clicked, card, [open = deps.openFood, id] { open(id); });
        row->addWidget(edit, 0, Qt::AlignVCenter);
    }
    return card;
}

// One food of a query: its picture with the availability chip, name, subtitle and price.
QWidget *foodCard(const Json &f, const AiChatViewDeps &deps, QWidget *parent) {
    auto *card = new AiCardFrame([](const ThemeData &t) { return t.colors.surface; },
                                 [](const ThemeData &t) { return t.accent.border; }, parent);
    card->setShadow(true);
    card->setObjectName(QStringLiteral("ai_food_card"));
    card->setFixedSize(172, 176);
    const bool dark = chatIsDark(parent);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(1, 1, 1, AppSpacing::sm);
    col->setSpacing(AppSpacing::xxs);
    FoodImageSource source;
    QString picture = lenient::textFormOr(f, "thumbnail_url");
    if (picture.isEmpty()) picture = lenient::textFormOr(f, "image_url");
    if (!picture.isEmpty()) source.imageUrl = picture;
    source.venueId = lenient::textFormOr(f, "venue_id");
    auto *image = new AppFoodImage(source, 170, 86, CornerRadii::top(11), AppIcon::fastfood, card);
    col->addWidget(image);
    const QString status = lenient::textFormOr(f, "availability_status");
    AppStatusChip *chip = status.isEmpty() || status == u"active"
                              ? AppStatusChip::success(QStringLiteral("فعال"), image)
                          : status == u"out_of_stock" ? AppStatusChip::warning(QStringLiteral("ناموجود"), image)
                                                      : AppStatusChip::inactive(QStringLiteral("غیرفعال"), image);
    chip->setObjectName(QStringLiteral("ai_food_status"));
    // Over the picture's top-right corner.
    chip->adjustSize();
    chip->move(170 - 6 - chip->width(), 6);
    auto *text = new QVBoxLayout;
    text->setContentsMargins(AppSpacing::sm, AppSpacing::xxs, AppSpacing::sm, 0);
    text->setSpacing(0);
    auto *name = chatLabel(lenient::textFormOr(f, "name"), 12, 700, card);
    name->setWordWrap(false);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(name);
    QString subtitle;
    if (f.contains("categories") && f["categories"].is_array() && !f["categories"].empty())
        subtitle = lenient::textFormValue(f["categories"][0]).value_or(QString());
    else
        subtitle = lenient::textFormOr(f, "venue_name");
    if (!subtitle.isEmpty()) {
        auto *sub = chatLabel(subtitle, 10, 400, card, th(dark).colors.onSurfaceVariant);
        sub->setWordWrap(false);
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->addWidget(sub);
    }
    col->addLayout(text);
    col->addStretch(1);
    QString price = lenient::textFormOr(f, "formatted_price");
    if (price.isEmpty() && lenient::present(f, "base_price"))
        price = MoneyFormatter::formatHumanizedPrice(
            QVariant(lenient::numberOr(f, "base_price", 0, lenient::NumericText::accepted)));
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(AppSpacing::insets(AppSpacing::sm, 0));
    auto *priceLabel = chatLabel(price, 12, 900, card, th(chatIsDark(card)).colors.tertiary);
    priceLabel->setObjectName(QStringLiteral("ai_food_price"));
    priceLabel->setFont(AppTypography::figures(12, 900));
    priceLabel->setWordWrap(false);
    bottom->addWidget(priceLabel, 1);
    auto *editNote = new QLabel(card);
    editNote->setPixmap(AppIcons::icon(AppIcon::edit, 14, AppTheme::of(card).colors.outline).pixmap(14, 14));
    bottom->addWidget(editNote);
    col->addLayout(bottom);
    const QString id = lenient::textFormOr(f, "id");
    if (!id.isEmpty() && deps.openFood) {
        card->setCursor(Qt::PointingHandCursor);
        card->installEventFilter(new AiTapFilter([open = deps.openFood, id] { open(id); }, card));
    }
    return card;
}

QWidget *foodCarousel(const Json &foods, const AiChatViewDeps &deps, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("ai_food_carousel"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(184);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(AppSpacing::all(AppSpacing::xs));
    row->setSpacing(AppSpacing::sm);
    for (const Json &f : foods) {
        if (!f.is_object()) {
            // Its place stays, empty.
            auto *gap = new QWidget(strip);
            gap->setFixedSize(172, 176);
            row->addWidget(gap);
            continue;
        }
        row->addWidget(foodCard(f, deps, strip));
    }
    row->addStretch(1);
    // The strip shows the card behind it, in either theme.
    strip->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    scroll->setWidget(strip);
    return scroll;
}

// The sending line's spinner: a 10 px arc of 1.5 px turning once a second
// on the app's clock, and only while it is shown.
class AiSendingSpinner : public QWidget {
public:
    AiSendingSpinner(common::Clock &clock, QWidget *parent)
        : QWidget(parent), clock_(clock), frames_(clock.createTimer()), from_(clock.steadyNow()) {
        setObjectName(QStringLiteral("ai_bubble_sending_spinner"));
        setFixedSize(10, 10);
        frames_->onTimeout([this] { update(); });
    }
    void setColour(const QColor &colour) {
        colour_ = colour;
        update();
    }
    bool turning() const { return frames_->isActive(); }

protected:
    void showEvent(QShowEvent *) override { frames_->start(std::chrono::milliseconds(16)); }
    void hideEvent(QHideEvent *) override { frames_->stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - from_).count();
        p.setPen(QPen(colour_, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), int(-ms * 0.36 * 16), 270 * 16);
    }

private:
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::chrono::steady_clock::time_point from_;
    QColor colour_{255, 255, 255, 178};
};

} // namespace

// ---- Markdown ----

AiMarkdownView::AiMarkdownView(const AiChatViewDeps &deps, QWidget *parent) : QTextBrowser(parent), deps_(deps) {
    setObjectName(QStringLiteral("ai_markdown"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    applySheet();
    document()->setDocumentMargin(0);
    // Lists stand 16 px in.
    document()->setIndentWidth(16);
    // Each tick replaces the text whole: no undo history may pile up behind it.
    document()->setUndoRedoEnabled(false);
    document()->setDefaultFont(AppTypography::font(14));
    connect(this, &QTextBrowser::anchorClicked, this, &AiMarkdownView::openLink);
}

void AiMarkdownView::setTextColor(const QColor &color) {
    if (color_ == color) return;
    color_ = color;
    applySheet();
    styleBlocks(0);
}

void AiMarkdownView::paintEvent(QPaintEvent *e) {
    QTextBrowser::paintEvent(e);
    // A quote's 3 px bar on its right edge, in the bubble's own colour for it.
    QPainter p(viewport());
    const ThemeData &t = AppTheme::of(this);
    const QColor bar = color_ == t.colors.onPrimary ? withOpacity(t.colors.onPrimary, 0.7) : t.colors.primary;
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int dy = verticalScrollBar()->value();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() <= 0) continue;
        const QRectF r = layout->blockBoundingRect(block).translated(0, -dy);
        p.fillRect(QRectF(viewport()->width() - 3, r.top(), 3, r.height()), bar);
    }
}

void AiMarkdownView::styleBlocks(int from) {
    QTextDocument *doc = document();
    const bool dark = AppTheme::of(this).isDark;
    const QColor onUser = th(dark).colors.onPrimary;
    const bool user = color_ == onUser;
    const QColor secondary = user ? withOpacity(onUser, 0.7) : th(dark).colors.onSurfaceVariant;
    const QColor codeInk = user ? onUser : th(dark).accent.solid;
    const QColor tint = user ? withOpacity(th(dark).colors.shadow, 0.15) : th(dark).colors.surfaceContainerHigh;
    struct Range {
        int at, length;
        QTextCharFormat format;
    };
    for (QTextBlock block = doc->findBlock(std::max(0, from)); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int level = bf.headingLevel();
        const bool quote = bf.property(QTextFormat::BlockQuoteLevel).toInt() > 0;
        const bool fence = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
        if (level >= 1 && level <= 3) {
            static const int above[] = {8, 6, 4}, below[] = {4, 4, 2};
            bf.setTopMargin(above[level - 1]);
            bf.setBottomMargin(below[level - 1]);
            bf.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        } else if (fence) {
            bf.setBackground(tint);
        } else {
            bf.setBottomMargin(6);
            bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        }
        if (quote) {
            // The quote stands off the right edge, where its bar would be.
            bf.setRightMargin(11);
            bf.setLeftMargin(0);
        }
        QTextCursor(block).setBlockFormat(bf);
        QList<Range> ranges;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            QTextCharFormat cf = f.charFormat();
            QFont font = cf.font();
            if (level >= 1 && level <= 3) {
                static const int px[] = {16, 15, 14}, weight[] = {800, 700, 700};
                font.setPixelSize(px[level - 1]);
                font.setWeight(QFont::Weight(weight[level - 1]));
            } else if (cf.fontFixedPitch() || fence) {
                font.setFamily(QStringLiteral("monospace"));
                font.setPointSizeF(12.5 * 72 / 96); // 12.5 px at the desktop's 96 dpi
                cf.setForeground(codeInk);
                if (!fence) cf.setBackground(tint);
            } else if (quote) {
                font.setItalic(true);
                font.setPixelSize(13);
                cf.setForeground(secondary);
            } else {
                continue;
            }
            cf.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            ranges << Range{f.position(), f.length(), cf};
        }
        for (const Range &r : ranges) {
            QTextCursor c(doc);
            c.setPosition(r.at);
            c.setPosition(r.at + r.length, QTextCursor::KeepAnchor);
            c.setCharFormat(r.format);
        }
    }
}

// The bubble paints the background; the theme's input look would hide it.
void AiMarkdownView::applySheet() {
    const QString sheet = QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
                              .arg((color_.isValid() ? color_ : AppTheme::of(this).colors.onSurface).name());
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void AiMarkdownView::changeEvent(QEvent *e) {
    QTextBrowser::changeEvent(e);
    if (e->type() == QEvent::StyleChange) applySheet();
}

namespace {

// Model output: no raw HTML, GitHub's dialect otherwise.
constexpr auto kChatMarkdown =
    QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);

// A line that may carry on the block before a blank line (a list, a quote,
// indented or continued text), so the text before it is not yet final.
bool continuesBlock(QStringView line) {
    if (line.isEmpty()) return true;
    const QChar c = line.front();
    return c.isSpace() || c.isDigit() || c == u'-' || c == u'*' || c == u'+' || c == u'>' || c == u'|';
}

// Where the finished paragraphs of `tail` end: just after the last blank
// line outside a code fence that a plain line follows; 0 when none.
qsizetype finishedMarkdownEnd(const QString &tail) {
    qsizetype end = 0;
    bool fenced = false;
    bool blank = false;
    qsizetype from = 0;
    while (from < tail.size()) {
        const qsizetype nl = tail.indexOf(u'\n', from);
        if (nl < 0) break; // the last line is still growing
        const QStringView line = QStringView(tail).mid(from, nl - from);
        if (line.startsWith(u"```") || line.startsWith(u"~~~")) fenced = !fenced;
        if (!fenced && blank && !continuesBlock(line)) end = from;
        blank = !fenced && line.trimmed().isEmpty();
        from = nl + 1;
    }
    return end;
}

} // namespace

void AiMarkdownView::setMarkdownText(const QString &markdown) {
    if (markdown == markdown_) return;
    QTextDocument *doc = document();
    if (stable_.isEmpty() || !markdown.startsWith(stable_)) {
        stable_.clear();
        stableEnd_ = 0;
        doc->clear();
    }
    const QString tail = markdown.mid(stable_.size());
    const int restyleFrom = stableEnd_;
    const qsizetype done = finishedMarkdownEnd(tail);
    QTextCursor c(doc);
    c.setPosition(stableEnd_);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    auto append = [&c](const QString &part) {
        if (part.isEmpty()) return;
        if (c.position() > 0) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        c.insertMarkdown(part, kChatMarkdown);
    };
    if (done > 0) {
        append(tail.left(done));
        stable_ += tail.left(done);
        stableEnd_ = c.position();
    }
    append(tail.mid(done));
    styleBlocks(restyleFrom);
    markdown_ = markdown;
    // The view is as tall as its text: a scroll left by the growing text
    // would lift the first line onto the bubble's edge.
    verticalScrollBar()->setValue(0);
    updateGeometry();
}

int AiMarkdownView::heightForWidth(int width) const {
    QTextDocument *doc = document();
    if (doc->textWidth() == width) return int(std::ceil(doc->size().height())) + 2;
    // A layout asks for widths it may not give (the bubble's widest, say): the text is
    // measured there and then laid out again at the view's own width, or a line wider
    // than the view would be cut at its edge.
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height())) + 2;
    doc->setTextWidth(viewport()->width() > 0 ? viewport()->width() : width);
    return height;
}

QSize AiMarkdownView::sizeHint() const {
    // The text's unwrapped width (a width set for an earlier height would narrow it).
    QTextDocument *doc = document();
    const qreal laidOut = doc->textWidth();
    if (laidOut >= 0) doc->setTextWidth(-1);
    const int ideal = int(std::ceil(doc->idealWidth())) + 4;
    if (laidOut >= 0) doc->setTextWidth(laidOut);
    return {ideal, heightForWidth(width() > 0 ? std::min(width(), ideal) : ideal)};
}

void AiMarkdownView::resizeEvent(QResizeEvent *e) {
    QTextBrowser::resizeEvent(e);
    verticalScrollBar()->setValue(0);
    updateGeometry();
}

QVariant AiMarkdownView::loadResource(int type, const QUrl &name) {
    Q_UNUSED(name);
    // Images the text names are never fetched, near or far; a blank stands in.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return {};
}

bool AiMarkdownView::mayOpen(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void AiMarkdownView::mouseReleaseEvent(QMouseEvent *e) {
    const bool onLink = !anchorAt(e->position().toPoint()).isEmpty();
    QTextBrowser::mouseReleaseEvent(e);
    if (!onLink) emit pressed();
}

void AiMarkdownView::openLink(const QUrl &url) {
    emit linkPressed(url);
    if (!mayOpen(url) || !deps_.urlLauncher) return; // anything but https stays inert
    QPointer<AiMarkdownView> self(this);
    UrlLauncher *launcher = deps_.urlLauncher;
    common::spawn(
        [self, launcher, url]() -> QCoro::Task<void> {
            if (!self) co_return;
            const QString message =
                QStringLiteral("این پیوند در مرورگر باز می‌شود:\n") + url.toString();
            const bool yes = co_await QiroConfirmBottomSheet::show(self, QStringLiteral("باز کن"), message,
                                                                   QStringLiteral("باز کردن پیوند"));
            if (yes && self) launcher->launch(url);
        },
        QStringLiteral("ai_chat.open_link"));
}

// ---- typewriter ----

AiTypewriterMarkdown::AiTypewriterMarkdown(const AiChatViewDeps &deps, QWidget *parent)
    : QWidget(parent), view_(new AiMarkdownView(deps, this)), timer_(deps.clock.createTimer()) {
    setObjectName(QStringLiteral("ai_typewriter"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view_);
    timer_->onTimeout([this] { tick(); });
    connect(view_, &AiMarkdownView::pressed, this, [this] {
        if (showsCursor()) fastForward();
    });
}

AiTypewriterMarkdown::~AiTypewriterMarkdown() { stopTimer(); }

bool AiTypewriterMarkdown::showsCursor() const { return animate_ && (visible_ < total_ || streaming_); }

void AiTypewriterMarkdown::startTimer() {
    if (!timer_->isActive()) timer_->start(std::chrono::milliseconds(22));
}

void AiTypewriterMarkdown::stopTimer() { timer_->stop(); }

void AiTypewriterMarkdown::setText(const QString &text, bool isStreaming, bool animate) {
    const bool first = text_.isNull();
    text_ = text.isNull() ? QStringLiteral("") : text;
    streaming_ = isStreaming;
    animate_ = animate;
    total_ = graphemeCount(text_);
    if (!animate) {
        visible_ = total_;
        completed_ = true;
        stopTimer();
        render();
        return;
    }
    if (first) visible_ = 0;
    visible_ = std::min(visible_, total_);
    if (visible_ < total_ || streaming_) {
        completed_ = false;
        startTimer();
    } else {
        stopTimer();
        if (!completed_) {
            completed_ = true;
            emit typingComplete();
        }
    }
    render();
}

void AiTypewriterMarkdown::tick() {
    if (visible_ < total_) {
        if (pauseTicks_ > 0) {
            --pauseTicks_;
            return;
        }
        const qsizetype remaining = total_ - visible_;
        const int step = typewriterStep(remaining);
        const qsizetype next = std::min(total_, visible_ + step);
        if (step <= 2 && remaining < 40) {
            const QString shown = graphemePrefix(text_, next);
            static const QString pauses = QStringLiteral(".!?،؛:\n");
            if (!shown.isEmpty() && pauses.contains(shown.back())) pauseTicks_ = 2;
        }
        visible_ = next;
        const bool done = next >= total_ && !streaming_;
        if (done) {
            completed_ = true;
            stopTimer();
        }
        render();
        if (done) emit typingComplete();
        emit textExpanded();
        return;
    }
    if (!streaming_) {
        stopTimer();
        if (!completed_) {
            completed_ = true;
            render();
            emit typingComplete();
        }
    }
}

void AiTypewriterMarkdown::fastForward() {
    if (visible_ < total_ || !completed_) {
        stopTimer();
        visible_ = total_;
        completed_ = true;
        render();
        emit textExpanded();
        emit typingComplete();
    }
}

void AiTypewriterMarkdown::render() {
    const QString shown = animate_ ? graphemePrefix(text_, visible_) : text_;
    view_->setMarkdownText(balanceMarkdown(shown, showsCursor()));
}

// ---- thinking dots ----

AiThinkingDots::AiThinkingDots(QWidget *parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ai_thinking_dots"));
    setFixedSize(sizeHint());
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(1200);
    anim_->setLoopCount(-1);
    connect(anim_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    anim_->start();
}

qreal AiThinkingDots::dotOpacity(qreal value, int index) {
    qreal m = std::fmod(value - 0.2 * index, 1.0);
    if (m < 0) m += 1.0;
    const qreal x = std::abs(m - 0.5);
    return ((1 - 2 * x) * 0.5 + 0.5) * 0.7 + 0.3;
}

void AiThinkingDots::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal v = anim_->currentValue().toReal();
    for (int i = 0; i < 3; ++i) {
        QColor c = AppTheme::of(this).colors.tertiary;
        c.setAlphaF(dotOpacity(v, i));
        p.setBrush(c);
        p.drawEllipse(QRectF(2.5 + i * 11, 2, 6, 6));
    }
}

// ---- result cards ----

QColor aiChartColour(const ThemeData &t, const QString &token, int index) {
    // Series colours are named by the answer; each name is one of the theme's hues.
    const auto &h = t.hues;
    if (token == u"primary") return t.colors.primary;
    if (token == u"amber") return h.amber;
    if (token == u"emerald") return h.emerald;
    if (token == u"rose") return h.rose;
    if (token == u"sky" || token == u"blue") return h.sky;
    if (token == u"purple") return t.accent.solid;
    const QColor palette[] = {t.colors.primary, h.sky, h.amber, h.emerald, h.violet, h.rose};
    return palette[((index % 6) + 6) % 6];
}

QWidget *buildChartCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent) {
    const Json chart = action.chart().value_or(Json::object());
    const QString type = action.chartType().value_or(QStringLiteral("line"));
    auto *card = neutralCard(parent);
    card->setShadow(true);
    card->setObjectName(QStringLiteral("ai_chart_card_") + type);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    col->setSpacing(AppSpacing::xxs);
    const bool dark = chatIsDark(parent);
    const QString title =
        lenient::present(chart, "title") ? lenient::textFormOr(chart, "title") : QStringLiteral("نمودار تحلیلی");
    auto *titleLabel = chatLabel(title, 12, 700, card);
    titleLabel->setWordWrap(false);
    const AppIcon kindIcon = type == u"pie"   ? AppIcon::insights
                             : type == u"bar" ? AppIcon::analytics
                                              : AppIcon::trendingUp;
    col->addWidget(iconLine(kindIcon, 16, th(dark).accent.solid, titleLabel, card));
    const QString subtitle = lenient::textFormOr(chart, "subtitle");
    if (!subtitle.isEmpty()) {
        auto *sub = chatLabel(subtitle, 11, 400, card, th(dark).colors.onSurfaceVariant);
        sub->setObjectName(QStringLiteral("ai_chart_subtitle"));
        col->addWidget(sub);
    }
    // The entries that are objects, in order; their place picks the palette colour.
    const auto entriesOf = [&chart](const char *key) {
        QList<Json> out;
        if (chart.contains(key) && chart[key].is_array())
            for (const Json &e : chart[key])
                if (e.is_object()) out << e;
        return out;
    };
    const auto valueOf = [](const Json &e) { return lenient::numberOr(e, "value", 0, lenient::NumericText::accepted); };
    const auto tokenOf = [](const Json &e) { return lenient::textFormOr(e, "color_token"); };
    auto *qchart = new QChart;
    qchart->legend()->setVisible(type == u"pie");
    qchart->legend()->setAlignment(Qt::AlignRight);
    qchart->setBackgroundVisible(false);
    qchart->setMargins(QMargins(0, 0, 0, 0));
    // Series changes (a touched slice standing out, the bars and line coming in) run 150 ms, linear.
    qchart->setAnimationOptions(QChart::SeriesAnimations);
    qchart->setAnimationDuration(AiChartAnimation::kDurationMs);
    qchart->setAnimationEasingCurve(QEasingCurve::Linear);
    // Axis figures in Persian digits, as the rest of the card.
    qchart->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    qchart->setLocalizeNumbers(true);
    const QColor axisText = th(dark).colors.onSurfaceVariant;
    const QFont small = AppTypography::font(10);
    // The value axis from 0 to `top`, a grid line every ceil(M / 4) units.
    const auto valueAxis = [&](double most, double headroom) {
        auto *y = new QValueAxis;
        y->setLabelsFont(small);
        y->setLabelsColor(axisText);
        y->setLabelFormat(QStringLiteral("%.0f"));
        const double step = most > 0 ? std::ceil(most / 4) : 1;
        y->setRange(0, most > 0 ? most * headroom : 1);
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(0);
        y->setTickInterval(step);
        return y;
    };
    if (type == u"line") {
        const QList<Json> points = entriesOf("points");
        auto *upper = new QLineSeries;
        double most = 0;
        QStringList labels;
        for (int i = 0; i < points.size(); ++i) {
            upper->append(i, valueOf(points[i]));
            most = std::max(most, valueOf(points[i]));
            labels << lenient::textFormOr(points[i], "label");
        }
        // The line in the app's green over a fill fading to nothing below it.
        auto *area = new QAreaSeries(upper);
        upper->setParent(area); // the area series does not own its line
        const QColor green = th(dark).colors.primary;
        area->setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QLinearGradient fade(QPointF(0, 0), QPointF(0, 1));
        fade.setCoordinateMode(QGradient::ObjectBoundingMode);
        fade.setColorAt(0, withOpacity(green, 0.25));
        fade.setColorAt(1, withOpacity(green, 0));
        area->setBrush(fade);
        area->setPointsVisible(points.size() <= 10);
        qchart->addSeries(area);
        // A label every ceil(count / 5) points, each whole.
        auto *x = new QCategoryAxis;
        x->setRange(0, std::max<qsizetype>(1, points.size() - 1));
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        x->setStartValue(-1); // each label stands on its point, the first at 0
        x->setLabelsFont(small);
        x->setLabelsColor(axisText);
        x->setGridLineVisible(false);
        const int every = std::clamp(int((points.size() + 4) / 5), 1, 30);
        for (int i = 0; i < points.size(); i += every) {
            // The axis keys its labels by text: a repeated or empty one is made unique unseen.
            QString label = labels[i].isEmpty() ? QString(QChar(0x200B)) : labels[i];
            while (x->categoriesLabels().contains(label))
                label += QChar(0x200B);
            x->append(label, i);
        }
        auto *y = valueAxis(most, 1.2);
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        area->attachAxis(x);
        area->attachAxis(y);
        // The day's label and value show while the pointer rests on a point.
        QObject::connect(area, &QAreaSeries::hovered, card, [card, points, labels](const QPointF &at, bool state) {
            const int i = int(std::lround(at.x()));
            if (!state || i < 0 || i >= points.size()) return card->setToolTip(QString());
            const QString shown = lenient::textFormOr(points[i], "formatted_value");
            card->setToolTip(labels[i] + u'\n' +
                             (shown.isEmpty() ? QString::number(qint64(at.y())) + QStringLiteral(" تومان") : shown));
        });
    } else if (type == u"bar") {
        // One set per bar, stacked on nothing, so that each bar takes its own colour.
        const QList<Json> bars = entriesOf("bars");
        auto *series = new QStackedBarSeries;
        QStringList labels;
        double most = 0;
        for (int i = 0; i < bars.size(); ++i) {
            auto *set = new QBarSet(QString());
            for (int j = 0; j < bars.size(); ++j)
                *set << (i == j ? valueOf(bars[i]) : 0.0);
            set->setColor(aiChartColour(th(dark), tokenOf(bars[i]), i));
            set->setBorderColor(Qt::transparent);
            series->append(set);
            most = std::max(most, valueOf(bars[i]));
            QString label = lenient::textFormOr(bars[i], "label");
            if (label.size() > 9) label = label.left(8) + QStringLiteral("…");
            labels << label;
        }
        series->setBarWidth(bars.size() > 4 ? 0.4 : 0.55);
        // The touched bar's label and figure; a bare whole number without one.
        QObject::connect(series, &QStackedBarSeries::hovered, card, [card, bars](bool state, int index, QBarSet *) {
            if (!state || index < 0 || index >= bars.size()) return card->setToolTip(QString());
            const QString shown = lenient::textFormOr(bars[index], "formatted_value");
            card->setToolTip(lenient::textFormOr(bars[index], "label") + u'\n' +
                             (shown.isEmpty() ? QString::number(qint64(lenient::numberOr(
                                                    bars[index], "value", 0, lenient::NumericText::accepted)))
                                              : shown));
        });
        qchart->addSeries(series);
        auto *x = new QBarCategoryAxis;
        x->append(labels);
        x->setLabelsFont(small);
        x->setLabelsColor(axisText);
        x->setGridLineVisible(false);
        auto *y = valueAxis(most, 1.18);
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
    } else if (type == u"pie") {
        // A ring with the legend beside it: label, then the share and the figure.
        const QList<Json> slices = entriesOf("slices");
        auto *series = new QPieSeries;
        series->setHoleSize(0.42);
        series->setPieSize(0.9);
        for (int i = 0; i < slices.size(); ++i) {
            const Json &e = slices[i];
            QString legend = lenient::textFormOr(e, "label");
            const QString shown = lenient::textFormOr(e, "formatted_value");
            if (lenient::present(e, "percentage"))
                legend += QStringLiteral("  ") + lenient::textFormOr(e, "percentage") + QStringLiteral("% (") + shown +
                          QStringLiteral(")");
            else if (!shown.isEmpty())
                legend += QStringLiteral("  ") + shown;
            auto *slice = series->append(legend, valueOf(e));
            slice->setBrush(aiChartColour(th(dark), tokenOf(e), i));
            slice->setBorderColor(th(dark).colors.surface);
            slice->setBorderWidth(2);
            slice->setLabelVisible(false);
        }
        // The slice under the pointer stands out (28 to 34 of the radius) and its legend line turns bold.
        QObject::connect(series, &QPieSeries::hovered, card, [qchart, small](QPieSlice *slice, bool state) {
            slice->setExplodeDistanceFactor(6.0 / 28.0);
            slice->setExploded(state);
            const auto markers = qchart->legend()->markers(slice->series());
            for (QLegendMarker *marker : markers)
                if (auto *pie = qobject_cast<QPieLegendMarker *>(marker); pie && pie->slice() == slice) {
                    QFont f = small;
                    f.setWeight(state ? QFont::Bold : QFont::Medium);
                    pie->setFont(f);
                }
        });
        qchart->addSeries(series);
        qchart->legend()->setFont(small);
        qchart->legend()->setLabelColor(axisText);
    }
    auto *view = new QChartView(qchart, card);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(185);
    // Seen once, after the card's first frame; touched on each press on the chart.
    if (QPointer<InteractionTracker> tracker = deps.tracker) {
        const QString entity = action.tool + u'_' + type;
        QTimer::singleShot(0, card, [tracker, entity] {
            if (tracker) tracker->trackView(entity, QStringLiteral("ai_chart"));
        });
        view->viewport()->installEventFilter(new AiTapFilter(
            [tracker, entity] {
                if (tracker) tracker->trackClick(entity, QStringLiteral("ai_chart"));
            },
            view));
    }
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setLayoutDirection(Qt::LeftToRight);
    col->addWidget(view);
    return card;
}

QWidget *buildActionCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent) {
    const bool dark = chatIsDark(parent);
    const OutcomeLook look = outcomeOf(action, th(dark));
    const QColor accent = look.text;
    QColor border = accent;
    border.setAlphaF(action.isSuccess() ? (dark ? 0.35 : 0.3) : (action.isPermissionDenied() && !dark ? 0.5 : 0.4));
    if (action.isDependencyFailed()) border = th(dark).colors.outlineVariant;
    auto *card = new AiCardFrame([fill = look.fill](const ThemeData &) { return fill; },
                                 [border](const ThemeData &) { return border; }, parent);
    card->setObjectName(QStringLiteral("ai_action_card_") + action.tool);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    col->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    auto *glyph = new QLabel(card);
    glyph->setPixmap(AppIcons::icon(look.icon, 18, accent).pixmap(18, 18));
    glyph->setFixedSize(18, 18);
    head->addWidget(glyph, 0, Qt::AlignTop);
    head->addWidget(chatLabel(action.displayName(), 13, 600, card, th(dark).colors.onSurface), 1);
    QColor pillFill = accent;
    pillFill.setAlphaF(0.15);
    auto *status = chatLabel(look.label, 11, 600, card);
    status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 8px;")
                              .arg(accent.name(), pillFill.name(QColor::HexArgb)));
    status->setObjectName(QStringLiteral("ai_action_status"));
    status->setWordWrap(false);
    head->addWidget(status, 0, Qt::AlignTop);
    col->addLayout(head);
    const auto chip = [&](AppIcon icon, int iconSize, const QString &text, const QColor &ink, const QColor &fill,
                          const QColor &line, int vPad) {
        // One line: a change longer than the card ends in an ellipsis rather than wrapping.
        auto *label = new AiElidedLabel(text, card);
        label->setFont(AppTypography::figures(11, 700));
        QPalette ink_ = label->palette();
        ink_.setColor(QPalette::WindowText, ink);
        label->setPalette(ink_);
        auto *pill = iconLine(icon, iconSize, ink, label, card);
        pill->setObjectName(QStringLiteral("ai_change_chip"));
        pill->setAttribute(Qt::WA_StyledBackground, true);
        pill->setStyleSheet(
            QStringLiteral("#ai_change_chip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb)));
        pill->layout()->setContentsMargins(AppSpacing::sm, vPad, AppSpacing::sm, vPad);
        pill->layout()->setSpacing(AppSpacing::xs);
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        return pill;
    };
    const Json changes = action.changes();
    const auto text = [&](const char *key) { return lenient::textFormValue(action.value(key)).value_or(QString()); };
    if (action.tool == u"update_food" && !changes.empty()) {
        // 6 px between chips, 4 px between wrapped lines.
        auto *row = new FlowLayout(nullptr, AppSpacing::s, AppSpacing::xs);
        const QColor green = th(dark).colors.primary;
        if (changes.contains("base_price"))
            row->addWidget(chip(AppIcon::priceChange, 12,
                                QStringLiteral("تغییر قیمت: ") + text("previous_formatted_price") +
                                    QStringLiteral(" ➔ ") + text("formatted_price"),
                                green, withOpacity(green, 0.1), withOpacity(green, 0.3), 2));
        if (changes.contains("availability_status")) {
            const QString st = text("availability_status");
            if (st == u"active")
                row->addWidget(chip(AppIcon::checkCircleOutline, 12, QStringLiteral("وضعیت: فعال شد"),
                                    th(dark).status.success, th(dark).status.successSoft,
                                    withOpacity(th(dark).status.success, 0.3), 2));
            else
                row->addWidget(chip(AppIcon::warningRounded, 12,
                                    st == u"out_of_stock" ? QStringLiteral("وضعیت: ناموجود شد")
                                                          : QStringLiteral("وضعیت: غیرفعال شد"),
                                    th(dark).status.warning, th(dark).status.warningSoft,
                                    withOpacity(th(dark).status.warning, 0.4), 2));
        }
        col->addSpacing(6);
        col->addLayout(row);
    } else if (action.tool == u"attach_category_to_menu" && action.data) {
        auto *row = new FlowLayout(nullptr, AppSpacing::s, AppSpacing::xs);
        row->addWidget(
            chip(AppIcon::link, 13,
                 QStringLiteral("دسته: ") + text("category_name") + QStringLiteral(" ➔ منو: ") + text("menu_name"),
                 th(dark).colors.primary, withOpacity(th(dark).colors.primary, 0.12),
                 withOpacity(th(dark).colors.primary, 0.3), 3));
        col->addSpacing(6);
        col->addLayout(row);
    } else if (action.data && action.data->contains("base_price") && !action.hasMetricsMode()) {
        col->addSpacing(4);
        col->addWidget(chatLabel(QStringLiteral("قیمت: ") + text("base_price") + QStringLiteral(" تومان"), 12, 400,
                                 card, th(dark).colors.onSurfaceVariant));
    }
    if (!action.isNoneMode()) {
        const bool ok = action.isSuccess();
        const auto add = [&](QWidget *w) {
            col->addSpacing(6);
            col->addWidget(w);
        };
        if (ok && action.hasValidChart()) add(buildChartCard(action, deps, card));
        if (ok && action.hasAnalyticsSummaryMode()) add(salesSummaryCard(action, card));
        if (ok && action.hasPopularItemsMode()) add(popularItemsCard(action, card));
        if (ok && action.hasInventorySummaryMode()) add(inventoryCard(action, card));
        if (action.hasMetricsMode() && !action.metrics().isEmpty()) add(metricsStrip(action.metrics(), card));
        if (action.hasHighlightMode())
            if (const auto h = action.highlight()) add(highlightCard(*h, deps, card));
        if (action.hasCarouselMode() && action.tool == u"query_foods" && !action.foods().empty()) {
            col->addSpacing(8);
            col->addWidget(foodCarousel(action.foods(), deps, card));
        }
    }
    // The fields the assistant could not fill, one line each.
    if (action.errors && action.errors->is_object() && !action.errors->empty()) {
        col->addSpacing(4);
        const QColor ink = action.isDependencyFailed() ? th(dark).inputIcon : th(dark).status.danger;
        for (const auto &[field, value] : action.errors->items()) {
            QStringList parts;
            if (value.is_array())
                for (const Json &m : value)
                    parts << lenient::textFormValue(m).value_or(QString());
            else
                parts << lenient::textFormValue(value).value_or(QString());
            col->addWidget(chatLabel(QStringLiteral("• ") + parts.join(u' '), 11, 400, card, ink));
        }
    }
    return card;
}

QWidget *buildDependencyChain(const QList<AiExecutedAction> &actions, const AiChatViewDeps &deps, QWidget *parent) {
    if (actions.size() == 1) return buildActionCard(actions.first(), deps, parent);
    auto *box = new AiCardFrame([](const ThemeData &t) { return t.accent.surface; },
                                [](const ThemeData &t) { return t.accent.border; }, parent);
    box->setObjectName(QStringLiteral("ai_dependency_chain"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    col->setSpacing(AppSpacing::xxs);
    // The step count is a plain decimal number.
    auto *heading = chatLabel(QStringLiteral("عملیات مرحله‌ای (%1 مرحله)").arg(actions.size()), 12,
                              700, box, AppTheme::of(box).accent.ink);
    heading->setObjectName(QStringLiteral("ai_dependency_chain_heading"));
    auto *header = iconLine(AppIcon::polyline, 16, AppTheme::of(box).accent.solid, heading, box);
    header->layout()->setSpacing(AppSpacing::xs);
    col->addWidget(header);
    col->addSpacing(4);
    for (int i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            auto *arrow = chatLabel(QStringLiteral("↓"), 14, 400, box, AppTheme::of(box).colors.outline);
            arrow->setAlignment(Qt::AlignCenter);
            col->addWidget(arrow);
        }
        col->addWidget(buildActionCard(actions[i], deps, box));
    }
    return box;
}

namespace {

// A pill like the app's shared chips, drawn here: style sheets leave the
// platform style's square frame on some themes. The follow-ups look the same
// in both themes; a menu choice is violet when chosen.
class AiFollowUpPill : public QPushButton {
public:
    AiFollowUpPill(const QString &text, QWidget *parent, qreal px = 12, int weight = 500) : QPushButton(text, parent) {
        setCursor(Qt::PointingHandCursor);
        setFont(AppTypography::font(px, weight));
        setFlat(true);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 28, fm.height() + 12};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool dark = AppTheme::of(this).isDark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        const ThemeData &t = th(dark);
        QColor fill = t.accent.surface, label = t.accent.ink;
        QColor border = dark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.4);
        if (isCheckable()) {
            const bool on = isChecked();
            fill = on ? th(dark).accent.soft : th(dark).colors.surface;
            border = on ? th(dark).accent.strongBorder : th(dark).colors.outlineVariant;
            label = on ? th(dark).accent.ink : AppTheme::of(this).colors.onSurface;
        }
        if (underMouse() || isDown()) fill = fill.darker(104);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setPen(label);
        p.setFont(font());
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignCenter, text());
    }
};

// The category and the menu it goes to, side by side in reading order.
class AiPairingStrip : public QWidget {
public:
    AiPairingStrip(QString category, QString menu, QWidget *parent)
        : QWidget(parent), category_(std::move(category)), menu_(std::move(menu)) {
        setObjectName(QStringLiteral("ai_confirmation_pairing"));
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return category_ + QStringLiteral(" ← ") + menu_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool dark = chatIsDark(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(th(dark).accent.border, 1));
        p.setBrush(th(dark).colors.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor violet = th(dark).accent.solid;
        const QFont bold = AppTypography::font(12, 700);
        const QFontMetrics fm(bold);
        const int mid = height() / 2;
        // Walks from the start side; `step` moves it along the reading direction.
        int at = rtl ? width() - 12 : 12;
        const auto place = [&](int w) {
            const QRect r = rtl ? QRect(at - w, 0, w, height()) : QRect(at, 0, w, height());
            at += rtl ? -w : w;
            return r;
        };
        const auto icon = [&](AppIcon which, int size, const QColor &c) {
            const QRect r = place(size);
            AppIcons::paint(p, which, QRectF(r.x(), mid - size / 2.0, size, size), c, rtl);
        };
        icon(AppIcon::category, 16, violet);
        place(6);
        // Whole when it fits (a pixel over the rounded advance, or the elision cuts a name that fits).
        const int categoryWidth = std::min(fm.horizontalAdvance(category_) + 2, std::max(40, (width() - 100) / 2));
        p.setFont(bold);
        p.setPen(AppTheme::of(this).colors.onSurface);
        p.drawText(place(categoryWidth), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fm.elidedText(category_, Qt::ElideRight, categoryWidth));
        place(8);
        icon(AppIcon::chevronEnd, 14, th(dark).inputIcon);
        place(8);
        icon(AppIcon::menuBook, 16, violet);
        place(6);
        const int rest = std::max(0, rtl ? at - 12 : width() - 12 - at);
        p.setPen(th(dark).accent.ink);
        p.drawText(place(rest), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fm.elidedText(menu_, Qt::ElideRight, rest));
    }

private:
    QString category_, menu_;
};

// A line of an icon and a text, centred (the sent strip) or at the start (the header).
QWidget *iconLine(AppIcon which, int iconSize, const QColor &iconColor, QLabel *label, QWidget *parent, bool centred) {
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(centred ? AppSpacing::s : AppSpacing::sm);
    auto *glyph = new QLabel(line);
    glyph->setPixmap(AppIcons::icon(which, iconSize, iconColor).pixmap(iconSize, iconSize));
    glyph->setFixedSize(iconSize, iconSize);
    if (centred) row->addStretch(1);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(label, centred ? 0 : 1, Qt::AlignVCenter);
    if (centred) row->addStretch(1);
    return line;
}

} // namespace

AiFollowUpChips::AiFollowUpChips(const QStringList &suggestions, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_follow_ups"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    if (suggestions.isEmpty()) {
        hide();
        return;
    }
    // One row that scrolls sideways, as the app's other chip rows.
    auto *row = new ChipRow(QStringLiteral("ai_follow_up_row"), 0, this);
    int i = 0;
    for (const QString &s : suggestions) {
        auto *chip = new AiFollowUpPill(s, row->content());
        chip->setObjectName(QStringLiteral("ai_follow_up_%1").arg(i++));
        connect(chip, &QPushButton::clicked, this, [this, s] { emit chosen(s); });
        row->addChip(chip);
    }
    col->addWidget(row);
}

AiInChatConfirmationCard::AiInChatConfirmationCard(QString title, QString description, QString category,
                                                   QString suggestedMenu, QStringList otherMenus, QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      description_(std::move(description)),
      category_(std::move(category)),
      selected_(suggestedMenu) {
    setObjectName(QStringLiteral("ai_confirmation_card"));
    options_ << suggestedMenu;
    for (const QString &m : otherMenus)
        if (!options_.contains(m)) options_ << m;
    build();
}

void AiInChatConfirmationCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = chatIsDark(this);
    const QRectF frame = QRectF(rect()).adjusted(2, 1, -2, -4);
    // A soft shadow under the card.
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 3; ++i) {
        p.setBrush(withOpacity(th(dark).colors.shadow, 0.016));
        p.drawRoundedRect(frame.translated(0, 2).adjusted(-i, -i + 1, i, i), 12 + i, 12 + i);
    }
    // Violet while waiting, green once the request was sent.
    p.setPen(QPen(borderColor(), 1.2));
    p.setBrush(th(dark).accent.surface);
    p.drawRoundedRect(frame, 12, 12);
}

QColor AiInChatConfirmationCard::borderColor() const {
    const bool dark = chatIsDark(this);
    const ThemeData &t = th(dark);
    if (submitted_) return withOpacity(t.status.success, 0.4);
    return dark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.45);
}

void AiInChatConfirmationCard::build() {
    const bool dark = chatIsDark(this);
    auto *col = freshColumn(this, QMargins(14, 13, 14, 16), 0);
    auto *title = chatLabel(title_, 13, 700, this, th(dark).colors.onSurface);
    auto *header = iconLine(submitted_ ? AppIcon::checkCircleOutline : AppIcon::branch, 18,
                            AppTheme::of(this).colors.onSurfaceVariant, title, this);
    header->setObjectName(submitted_ ? QStringLiteral("ai_confirmation_header_done")
                                     : QStringLiteral("ai_confirmation_header_waiting"));
    col->addWidget(header);
    col->addSpacing(6);
    col->addWidget(chatLabel(description_, 12, 400, this, th(dark).colors.onSurfaceVariant));
    col->addSpacing(8);
    col->addWidget(new AiPairingStrip(category_, selected_, this));
    if (options_.size() >= 2 && !submitted_) {
        col->addSpacing(8);
        col->addWidget(chatLabel(QStringLiteral("یا انتخاب منوی دیگر:"), 11, 600, this, th(dark).colors.outline));
        col->addSpacing(4);
        // The choices wrap rather than scroll: a menu off the card's edge is never seen.
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("ai_confirmation_menus"));
        auto *flow = new FlowLayout(row, AppSpacing::s, AppSpacing::xs);
        // The app's choice chip in the assistant's violet.
        const auto violet = [](const ThemeData &t) {
            return ChipTone{t.accent.soft, t.accent.strongBorder, t.accent.ink};
        };
        int i = 0;
        for (const QString &m : options_) {
            auto *chip = new AppSelectableChip(m, m == selected_, row);
            chip->setObjectName(QStringLiteral("ai_confirmation_menu_%1").arg(i++));
            chip->setFontSize(11);
            chip->setTone(violet);
            chip->setOnSelected([this, m](bool on) {
                // Choosing the chosen one again keeps it: one menu is always chosen.
                if (!on || m == selected_) return;
                selected_ = m;
                build(); // the old chips go later, after this tap
            });
            flow->addWidget(chip);
        }
        col->addWidget(row);
    }
    col->addSpacing(12);
    if (!submitted_) {
        auto *confirm = new AppButton(QStringLiteral("تایید و اتصال به «") + selected_ + QStringLiteral("»"),
                                      AppButtonType::primary, AppIcon::check, this);
        confirm->setObjectName(QStringLiteral("ai_confirmation_confirm"));
        confirm->setFullWidth(true);
        confirm->setHeight(36);
        confirm->setLabelFont(AppTypography::font(12, 700));
        confirm->setFillOverride([](const ThemeData &t) { return t.colors.tertiary; });
        confirm->setOnPressed([this] {
            if (submitted_) return;
            submitted_ = true;
            const QString menu = selected_;
            build();
            update();
            emit confirmed(menu);
        });
        col->addWidget(confirm);
    } else {
        const QColor green = th(dark).status.success;
        auto *label = chatLabel(QStringLiteral("درخواست اتصال ارسال گردید"), 12, 700, this, green);
        label->setWordWrap(false);
        auto *done = iconLine(AppIcon::checkCircleOutline, 15, green, label, this, true);
        done->setObjectName(QStringLiteral("ai_confirmation_sent"));
        done->setAttribute(Qt::WA_StyledBackground, true);
        done->setStyleSheet(QStringLiteral("#ai_confirmation_sent { background: %1; border-radius: 8px; }")
                                .arg(th(dark).status.successSoft.name()));
        done->layout()->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::s));
        col->addWidget(done);
    }
}

// ---- the bubble ----

AiChatBubble::AiChatBubble(const AiChatMessage &message, bool animate, const AiChatViewDeps &deps, QWidget *parent)
    : QWidget(parent), deps_(deps), message_(message), animate_(animate) {
    setObjectName(QStringLiteral("ai_bubble_") + message.id);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::xs));
    col->setSpacing(AppSpacing::xs);
    bubble_ = new QWidget(this);
    bubble_->setObjectName(QStringLiteral("ai_bubble_body"));
    auto *inner = new QVBoxLayout(bubble_);
    inner->setContentsMargins(AppSpacing::card());
    inner->setSpacing(AppSpacing::xs);
    const QColor warning = AppTheme::of(parent).status.warning;
    errorHeader_ = iconLine(AppIcon::errorOutline, 16, warning,
                            chatLabel(QStringLiteral("خطا در پردازش"), 13, 700, nullptr, warning), bubble_);
    errorHeader_->setObjectName(QStringLiteral("ai_bubble_error_header"));
    inner->addWidget(errorHeader_);
    typewriter_ = new AiTypewriterMarkdown(deps_, bubble_);
    inner->addWidget(typewriter_);
    dots_ = new AiThinkingDots(bubble_);
    inner->addWidget(dots_);
    sending_ = new QWidget(bubble_);
    sending_->setObjectName(QStringLiteral("ai_bubble_sending"));
    auto *sendingRow = new QHBoxLayout(sending_);
    sendingRow->setContentsMargins(0, 0, 0, 0);
    sendingRow->setSpacing(AppSpacing::xs);
    sendingSpinner_ = new AiSendingSpinner(deps_.clock, sending_);
    sendingRow->addWidget(sendingSpinner_, 0, Qt::AlignVCenter);
    sendingText_ = chatLabel(QStringLiteral("در حال ارسال..."), 10, 400, sending_);
    sendingText_->setObjectName(QStringLiteral("ai_bubble_sending_text"));
    sendingRow->addWidget(sendingText_, 0, Qt::AlignVCenter);
    sendingRow->addStretch(1);
    inner->addWidget(sending_);
    const bool user = message_.isUser();
    // The user's bubble at the right end, the assistant's at the left, whatever the direction.
    col->addWidget(bubble_, 0, (user ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    extras_ = new QWidget(this);
    auto *extrasLayout = new QVBoxLayout(extras_);
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    extrasLayout->setSpacing(AppSpacing::xs);
    col->addWidget(extras_);
    connect(typewriter_, &AiTypewriterMarkdown::textExpanded, this, &AiChatBubble::textExpanded);
    connect(typewriter_, &AiTypewriterMarkdown::typingComplete, this, [this] { emit typingComplete(message_.id); });
    restyle();
    updateBody();
    rebuildExtras();
}

void AiChatBubble::setMessage(const AiChatMessage &message, bool animate) {
    const bool finished = message_.isStreaming && !message.isStreaming;
    message_ = message;
    animate_ = animate;
    updateBody();
    if (finished || !extrasBuilt_) rebuildExtras();
}

void AiChatBubble::updateBody() {
    const bool user = message_.isUser();
    QString text = sanitizeReplyContent(message_.content);
    const bool hasExtras = !message_.visibleExecutedActions().isEmpty() || !message_.followUpSuggestions.isEmpty();
    if (text.isEmpty() && !message_.isStreaming) {
        if (message_.isError)
            text = QStringLiteral("خطا در پردازش درخواست هوش مصنوعی.");
        else if (!user && hasExtras)
            text.clear();
        else if (!user)
            text = QStringLiteral("پاسخی از سمت سرور دریافت نشد. لطفاً مجدداً تلاش نمایید.");
    }
    bubble_->setVisible(!(text.isEmpty() && !message_.isStreaming));
    errorHeader_->setVisible(message_.isError);
    const bool thinking = message_.isStreaming && text.isEmpty();
    dots_->setVisible(thinking);
    typewriter_->setVisible(!thinking);
    if (!thinking) typewriter_->setText(text, message_.isStreaming, !user && !message_.isError && animate_);
    sending_->setVisible(message_.isOptimistic);
}

void AiChatBubble::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The bubble takes at most 88 % of the row.
    bubble_->setMaximumWidth(std::max(120, int((width() - 32) * 0.88)));
}

void AiChatBubble::rebuildExtras() {
    if (message_.isUser() || message_.isStreaming) return;
    extrasBuilt_ = true;
    auto *l = static_cast<QVBoxLayout *>(extras_->layout());
    clearLayout(l);
    const auto actions = message_.visibleExecutedActions();
    if (!actions.isEmpty()) l->addWidget(buildDependencyChain(actions, deps_, extras_));
    if (!message_.isError) {
        if (const auto proposal = menuProposalOf(message_.content)) {
            auto *card = new AiInChatConfirmationCard(
                QStringLiteral("تایید انتصاب دسته‌بندی به منو"),
                QStringLiteral("برای نمایش غذاهای این دسته در منوی دیجیتال، اتصال آن را تایید کنید:"),
                proposal->category, proposal->menu, proposal->otherMenus, extras_);
            connect(card, &AiInChatConfirmationCard::confirmed, this,
                    [this, category = proposal->category](const QString &menu) {
                        emit sendRequested(menuAttachSentence({category, menu}));
                    });
            l->addWidget(card);
        }
    }
    if (!message_.followUpSuggestions.isEmpty()) {
        auto *chips = new AiFollowUpChips(message_.followUpSuggestions, extras_);
        connect(chips, &AiFollowUpChips::chosen, this, &AiChatBubble::sendRequested);
        l->addWidget(chips);
    }
    extras_->setVisible(l->count() > 0);
}

void AiChatBubble::restyle() {
    const bool dark = chatIsDark(this);
    QColor text = message_.isUser() ? th(dark).colors.onPrimary : th(dark).colors.onSurface;
    typewriter_->view()->setTextColor(text);
    QColor faded = message_.isUser() ? withOpacity(th(dark).colors.onPrimary, 0.7) : th(dark).colors.onSurfaceVariant;
    sendingText_->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
    static_cast<AiSendingSpinner *>(sendingSpinner_)->setColour(faded);
}

void AiChatBubble::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) restyle();
}

void AiChatBubble::paintEvent(QPaintEvent *) {
    if (!bubble_->isVisible()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = chatIsDark(this);
    QColor fill, border;
    if (message_.isUser())
        fill = th(dark).colors.primary;
    else if (message_.isError) {
        fill = th(dark).status.warningSoft;
        border = withOpacity(th(dark).status.warning, 0.4);
    } else {
        fill = th(dark).accent.surface;
        border = th(dark).accent.border;
    }
    const QRectF r = QRectF(bubble_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool user = message_.isUser();
    // 16 px corners, but 4 px at the bottom on the speaker's side.
    QPainterPath path;
    const qreal big = 16, small = 4;
    const qreal bl = user ? big : small, br = user ? small : big;
    path.moveTo(r.left() + big, r.top());
    path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(th(dark).colors.shadow, 0.04));
    p.drawPath(path.translated(0, 2));
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace qiro::app::assistant
