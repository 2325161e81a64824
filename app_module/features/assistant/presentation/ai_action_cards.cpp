#include "features/assistant/presentation/ai_action_cards.h"
#include "features/assistant/presentation/ai_chart_card.h"
#include "features/assistant/presentation/ai_chat_parts.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextOption>
#include <QVBoxLayout>

#include <tuple>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

using namespace chat_parts;

namespace {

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
        auto *strip = iconLine(AppIcon::trophy, 16, th(dark).grades.warning, label, card);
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
    // Gold, silver and bronze, soft, the same in both themes.
    const QColor medalFills[] = {th(dark).art.medalGold, th(dark).art.medalSilver, th(dark).art.medalBronze};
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
                            Family{"out_of_stock_items_count", "ناموجود", th(dark).art.stockOutSoft, st.warning},
                            Family{"deficit_items_count", "کسری منفی", th(dark).art.stockShortSoft, st.danger}}) {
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

} // namespace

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

} // namespace qiro::app::assistant
