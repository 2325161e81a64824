/*
 * Shows how one entity performs, as a compact card or a full tab, and reads that record from the
 * rankings endpoint. A view starts loading as soon as it is constructed: load() awaits its source,
 * records the outcome as a state, and build() replaces the whole body to match that state.
 * RankingsRepository gets a record by fetching the ranking of a resource and searching it for the
 * entity's id. The small painted widgets take their texts and colours from EntityMetricRules, so
 * card and tab judge a score alike. The first record a view receives is reported once, to the
 * view's own tracker or else to a tracker shared by the whole app.
 */
#include "shared/components/entity_metric_views.h"

#include "common/json/lenient.h"
#include "core/theme/app_spacing.h"

#include "core/networking/api_client.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

// The lower bounds are inclusive and the raw score is compared, not the rounded text: 70 is
// active, while 69.96 is still a warning although scoreText prints it as 70.0%.
QColor EntityMetricRules::scoreColor(double s, const ThemeData &t) {
    if (std::isnan(s)) return t.colors.onSurfaceVariant;
    if (s >= 70) return t.status.active;
    if (s >= 40) return t.status.warning;
    return t.colors.onSurfaceVariant;
}

// The bounds match those in scoreColor and must change with them, or the sentence and the colour
// disagree. NaN fails both comparisons and gets the last sentence.
QString EntityMetricRules::verdict(double s) {
    if (s >= 70) return QStringLiteral("عملکرد بسیار بالا و بهینه در سفارشات");
    if (s >= 40) return QStringLiteral("عملکرد متوسط در سفارشات اخیر");
    return QStringLiteral("عملکرد کم یا بدون تعامل اخیر");
}

QString EntityMetricRules::scoreText(double s) { return QString::number(s, 'f', 1) + QStringLiteral("%"); }

// The same counters mean different things per resource: viewsCount is labelled as recipes for
// ingredients and as pings for displays. The tab flag only picks longer labels; the numbers and
// their order stay the same, and that order is the order of the chips or cells.
QList<KpiItem> EntityMetricRules::figures(const QString &r, const VendorRankingItem &it, bool tab) {
    auto count = [](int v) { return QString::number(v); };
    auto money = [](double v) { return MoneyFormatter::formatPriceWithCurrency(v); };
    const QColor teal(0x2E9C8C), blue(0x3B82F6), amber(0xF59E0B), violet(0x7C3AED);
    if (r == QStringLiteral("ingredients"))
        return {
            {AppIcon::menuBook,
             tab ? QStringLiteral("تعداد دستور پخت‌ها") : QStringLiteral("دستور پخت‌ها"),
             count(it.viewsCount), blue},
            {AppIcon::inventory, tab ? QStringLiteral("دفعات مصرف در سفارشات") : QStringLiteral("دفعات مصرف"),
             count(it.ordersCount), teal}};
    if (r == QStringLiteral("displays"))
        return {
            {AppIcon::sensors,
             tab ? QStringLiteral("پینگ‌های ثبت‌شده") : QStringLiteral("پینگ‌های فعال"),
             count(it.viewsCount), blue},
            {AppIcon::tv, QStringLiteral("منوهای مرتبط"), count(it.clicksCount), teal}};
    if (r == QStringLiteral("employees"))
        return {{AppIcon::receiptLong, QStringLiteral("سفارشات ثبت‌شده"), count(it.ordersCount), blue},
                {AppIcon::payments, QStringLiteral("فروش ثبت‌شده"), money(it.totalRevenue), teal},
                {AppIcon::history,
                 tab ? QStringLiteral("فعالیت‌های ثبت‌شده") : QStringLiteral("فعالیت‌ها"),
                 count(it.clicksCount), violet}};
    // Every resource name not matched above, an unknown one included, gets these four figures.
    return {{AppIcon::visibility, QStringLiteral("بازدیدها"), count(it.viewsCount), blue},
            {AppIcon::touchApp, QStringLiteral("کلیک‌ها"), count(it.clicksCount), violet},
            {AppIcon::shoppingBag, tab ? QStringLiteral("سفارشات ثبت‌شده") : QStringLiteral("سفارشات"),
             count(it.ordersCount), amber},
            {AppIcon::coin, QStringLiteral("درآمد کل"), money(it.totalRevenue), teal}};
}

namespace {

// The prefix also decides whether the speed icon is drawn: the card passes one, while the tab
// passes an empty string and shows the bare score.
class ScorePill : public QWidget {
public:
    ScorePill(double score, QString prefix, QWidget *parent)
        : QWidget(parent), score_(score), prefix_(std::move(prefix)) {
        setFixedHeight(28);
        // Must agree with paintEvent: 10 of padding on each side plus 4 to spare makes 24, and the
        // icon of 14 with its gap of 4 makes 18. The width is set once, so the font measured here
        // has to be the one drawn there.
        setFixedWidth(int(textWidth(shown(), AppTypography::figures(12, 700))) + 24 + (prefix_.isEmpty() ? 0 : 18));
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor c = EntityMetricRules::scoreColor(score_, t);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 14, withOpacity(c, 0.12), withOpacity(c, 0.3));
        QRectF r = QRectF(rect()).adjusted(10, 0, -10, 0);
        if (!prefix_.isEmpty()) {
            AppIcons::paint(p, AppIcon::speed, QRectF(r.right() - 14, r.center().y() - 7, 14, 14), c);
            r.setRight(r.right() - 18);
        }
        drawElidedText(p, r, shown(), AppTypography::figures(12, 700), c, Qt::AlignCenter, true);
    }

private:
    // Shown figures take Persian digits.
    QString shown() const {
        return MoneyFormatter::convertEnglishToPersianNumbers(prefix_ + EntityMetricRules::scoreText(score_));
    }
    double score_;
    QString prefix_;
};

// The colour is kept as a function of the theme and resolved on each paint, so a repaint after a
// theme change picks up the new colour.
class IconView : public QWidget {
public:
    IconView(AppIcon icon, int size, ColorRole color, QWidget *parent)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)));
    }

private:
    AppIcon icon_;
    ColorRole color_;
};

class KpiCell : public QWidget {
public:
    KpiCell(KpiItem k, QWidget *parent) : QWidget(parent), k_(std::move(k)) {}
    bool hasHeightForWidth() const override { return true; }
    // Keeps the cell at 1.8 to 1, the proportion of the size hint: a width of 144 gives a height
    // of 80.
    int heightForWidth(int w) const override { return int(w / 1.8); }
    QSize sizeHint() const override { return {144, 80}; }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 12, t.colors.surface, t.dividerColor);
        const QRectF c = QRectF(rect()).adjusted(10, 10, -10, -10);
        AppIcons::paint(p, k_.icon, QRectF(c.right() - 18, c.top(), 18, 18), k_.accent);
        drawElidedText(p, QRectF(c.left(), c.top(), c.width() - 24, 18), k_.label, AppTypography::font(12),
                       t.colors.onSurfaceVariant, Qt::AlignRight | Qt::AlignVCenter, true);
        // A long amount in a narrow cell steps down in size before it is cut.
        const QString value = MoneyFormatter::convertEnglishToPersianNumbers(k_.value);
        int size = 16;
        // Tries 16, 15, 14 and 13 in turn and stops at 12 whether or not the value fits; only then
        // can the drawing below cut it. The room is the cell less its padding, so 124 in a cell
        // 144 wide.
        while (size > 12 && textWidth(value, AppTypography::figures(size, 700)) > c.width())
            --size;
        drawElidedText(p, QRectF(c.left(), c.bottom() - 22, c.width(), 22), value, AppTypography::figures(size, 700),
                       t.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter, true);
    }

private:
    KpiItem k_;
};

class Chip : public QWidget {
public:
    // The label and ": " in the chip's weight, the value after them in bold.
    Chip(KpiItem k, QWidget *parent)
        : QWidget(parent),
          k_(std::move(k)),
          label_(k_.label + QStringLiteral(": ")),
          value_(MoneyFormatter::convertEnglishToPersianNumbers(k_.value)) {
        // The 40 covers 28 on the right (10 padding, 14 icon, 4 gap), 8 on the left and 4 to
        // spare, matching the offsets in paintEvent. The size has to be fixed here because
        // ChipWrap reads it directly and never asks for a hint.
        setFixedSize(int(std::ceil(labelWidth() + valueWidth())) + 40, 28);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 14, t.colors.surfaceContainerHigh);
        AppIcons::paint(p, k_.icon, QRectF(width() - 10 - 14, 7, 14, 14), k_.accent);
        const qreal right = width() - 28, label = labelWidth();
        drawElidedText(p, QRectF(right - label, 0, label, height()), label_, AppTypography::font(12, 600),
                       t.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter, true);
        drawElidedText(p, QRectF(8, 0, right - label - 8, height()), value_, AppTypography::font(12, 700),
                       t.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter, true);
    }

private:
    qreal labelWidth() const { return textWidth(label_, AppTypography::font(12, 600)); }
    qreal valueWidth() const { return textWidth(value_, AppTypography::font(12, 700)); }
    KpiItem k_;
    QString label_, value_;
};

// Lays chips out in lines, right to left, wrapping.
class ChipWrap : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same routine that positions the chips, so the height reported to the
    // layout cannot differ from the lines actually placed.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Returns the height needed at width w and moves the chips only when apply is set. With w 300
    // and chips 140, 140 and 100 wide, the first two fill 288, the third wraps to y 36, and the
    // result is 64. No chips gives 0.
    int place(int w, bool apply) const {
        int x = 0, y = 0, lineH = 0;
        // Children come in the order they were created, so the first figure stands at the top
        // right.
        for (QObject *o : children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (!c) continue;
            const QSize s = c->size();
            // The x > 0 test lets a chip wider than the whole line stay on its own line instead of
            // leaving an empty one above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += lineH + 8;
                lineH = 0;
            }
            // x counts from the right edge, so it is mirrored into a left coordinate here.
            if (apply) c->move(w - x - s.width(), y);
            x += s.width() + 8;
            lineH = std::max(lineH, s.height());
        }
        return y + lineH;
    }
};

} // namespace

namespace {
// The owner is only an identity to compare; it is never dereferenced.
struct AppMetricTracker {
    const void *owner = nullptr;
    MetricViewTracker report;
};
// One instance for the whole process, created on first use, so it does not depend on the
// initialisation order of other statics.
AppMetricTracker &appMetricTracker() {
    static AppMetricTracker tracker;
    return tracker;
}
} // namespace

// Replaces whatever tracker was registered before, whoever owned it.
void EntityMetricView::setAppTracker(const void *owner, MetricViewTracker tracker) {
    appMetricTracker() = {owner, std::move(tracker)};
}

// Clears only the caller's own registration. If A registers, then B, and A is torn down
// afterwards, B's tracker stays in place.
void EntityMetricView::clearAppTracker(const void *owner) {
    if (appMetricTracker().owner == owner) appMetricTracker() = {};
}

EntityMetricView::EntityMetricView(Kind kind, EntityMetricSource &source, QString resource, QString entityId,
                                   MetricViewTracker tracker, QWidget *parent)
    : QWidget(parent),
      kind_(kind),
      source_(source),
      resource_(std::move(resource)),
      entityId_(std::move(entityId)),
      tracker_(std::move(tracker)) {
    // The layout has to exist before reload(), because build() adds the body to it straight away.
    setLayout(new QVBoxLayout);
    layout()->setContentsMargins(0, 0, 0, 0);
    reload();
}

// Shows the loading state before the request starts. It also brings back a view that an earlier
// failure had hidden, since build() sets the visibility from the state.
void EntityMetricView::reload() {
    state_ = State::loading;
    build();
    common::spawn(load(), QStringLiteral("[EntityMetricView] load"));
}

QCoro::Task<void> EntityMetricView::load() {
    // The widget can be destroyed while the request is pending, and the coroutine does not keep it
    // alive. Members may be touched after the co_await only once this pointer has been checked.
    QPointer<EntityMetricView> self(this);
    try {
        auto value = co_await source_.metric(resource_, entityId_);
        if (!self) co_return;
        self->item_ = value;
        // A lookup that succeeds without finding the entity is the empty state, which shows a
        // message; it is kept apart from a failure, which hides the view.
        self->state_ = value ? State::record : State::empty;
    } catch (...) {
        // A failed lookup shows nothing at all.
        if (!self) co_return;
        self->state_ = State::failed;
    }
    self->build();
    // reported_ is not reset by reload(), so a view reports at most once in its life, and only
    // when there is a record to report.
    if (self->state_ == State::record && !self->reported_) {
        self->reported_ = true;
        const QString type = self->kind_ == Kind::card ? QStringLiteral("metric_card") : QStringLiteral("metric_tab");
        QJsonObject meta{{QStringLiteral("resource"), self->resource_},
                         {QStringLiteral("utility_score"), self->item_->utilityScore}};
        // Runs from the event loop, after this function has finished with the widget. Type and
        // meta are copied into the callback, and the app-wide tracker is looked up when it fires,
        // so one cleared in the meantime is not called.
        QTimer::singleShot(0, self, [self, type, meta] {
            if (!self) return;
            if (self->tracker_)
                self->tracker_(self->entityId_, type, meta);
            else if (const MetricViewTracker &app = appMetricTracker().report)
                app(self->entityId_, type, meta);
        });
    }
}

void EntityMetricView::resizeEvent(QResizeEvent *) {
    // Only the tab's grid depends on the width at build time, so it is rebuilt when the column
    // count changes and not on every resize. The card needs nothing here because ChipWrap reflows
    // itself.
    if (kind_ == Kind::tab && state_ == State::record && EntityMetricRules::gridColumns(width()) != builtColumns_)
        build();
}

void EntityMetricView::build() {
    // Deleting the body takes all its child widgets with it and removes it from the layout. The
    // pointer is cleared at once because the failed state returns early, and the next build()
    // would otherwise delete it again.
    delete body_;
    body_ = nullptr;
    setVisible(state_ != State::failed);
    if (state_ == State::failed) return;
    const bool card = kind_ == Kind::card;
    QWidget *body;
    QVBoxLayout *col;
    if (card) {
        auto *c = new AppCard(this, {12, 12, 12, 12});
        body = c;
        col = c->contentLayout();
    } else {
        body = new QWidget(this);
        col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
    }
    col->setSpacing(AppSpacing::m);
    auto onVar = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
    if (state_ == State::loading || state_ == State::empty) {
        const bool loading = state_ == State::loading;
        QWidget *mark = nullptr;
        if (loading)
            mark = new AppSpinner(card ? 18 : 28, body);
        else
            mark = new IconView(
                card ? AppIcon::analytics : AppIcon::insights, card ? 20 : 40,
                [onVar](const ThemeData &t) { return withOpacity(onVar(t), 0.6); }, body);
        QString text;
        if (card)
            text = loading ? QStringLiteral("در حال دریافت آمار عملکرد...")
                           : QStringLiteral("اطلاعات تحلیلی برای این آیتم هنوز ثبت نشده است.");
        else
            text = loading ? QStringLiteral("در حال بارگذاری اطلاعات تحلیلی...")
                           : QStringLiteral("اطلاعات تحلیلی هنوز برای این آیتم ثبت نشده است.");
        auto *label = new ThemedLabel(text, AppTypography::font(13), roles::onSurfaceVariant, body);
        if (card) {
            // The card keeps its one line: the mark beside the text.
            auto *row = new QHBoxLayout;
            row->addWidget(mark);
            row->addWidget(label, 1);
            col->addLayout(row);
        } else {
            // The tab centres the mark with its text under it.
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("entity_metric_tab_state_text"));
            col->addWidget(mark, 0, Qt::AlignHCenter);
            col->addWidget(label);
        }
    } else {
        // Only the record state reaches this branch, and load() sets that state only with a value
        // in item_, so the dereference holds.
        const VendorRankingItem &it = *item_;
        const auto figs = EntityMetricRules::figures(resource_, it, !card);
        if (card) {
            auto *head = new QHBoxLayout;
            head->addWidget(new IconView(AppIcon::insights, 18, roles::primary, body));
            head->addWidget(new ThemedLabel(QStringLiteral("آمار و کارایی عملکرد"), AppTypography::font(14, 700),
                                            roles::onSurface, body),
                            1);
            head->addWidget(new ScorePill(it.utilityScore, QStringLiteral("امتیاز کارایی: "), body));
            col->addLayout(head);
            auto *wrap = new ChipWrap(body);
            // The chips need no layout; being children of the wrap is enough for it to find and
            // place them.
            for (const auto &k : figs)
                new Chip(k, wrap);
            col->addWidget(wrap);
        } else {
            auto *score = new AppCard(body, {14, 14, 14, 14});
            auto *row = new QHBoxLayout;
            // Copied so that the colour function below holds the number itself and not a reference
            // into item_, which a later load replaces.
            const double s = it.utilityScore;
            row->addWidget(new IconView(
                AppIcon::speed, 28, [s](const ThemeData &t) { return EntityMetricRules::scoreColor(s, t); }, score));
            auto *texts = new QVBoxLayout;
            texts->addWidget(new ThemedLabel(QStringLiteral("امتیاز کارایی آیتم"), AppTypography::font(14, 700),
                                             roles::onSurface, score));
            texts->addWidget(new ThemedLabel(EntityMetricRules::verdict(s), AppTypography::font(12),
                                             roles::onSurfaceVariant, score));
            row->addLayout(texts, 1);
            row->addWidget(new ScorePill(s, QString(), score));
            score->contentLayout()->addLayout(row);
            col->addWidget(score);
            auto *grid = new QGridLayout;
            grid->setSpacing(AppSpacing::sm);
            // A view without a width yet is planned as if it were 400 wide; resizeEvent rebuilds
            // the grid if the real width calls for another count. The value is a divisor below, so
            // it must not be zero.
            builtColumns_ = EntityMetricRules::gridColumns(width() > 0 ? width() : 400);
            for (int i = 0; i < figs.size(); ++i) {
                auto *cell = new KpiCell(figs[i], body);
                // 72 less the padding of 20 leaves 52: 18 for the label line, 22 for the value
                // line and 12 between them.
                cell->setMinimumHeight(72);
                // Fills row by row: with two columns, the third figure (index 2) lands in row 1,
                // column 0.
                grid->addWidget(cell, i / builtColumns_, i % builtColumns_);
            }
            col->addLayout(grid);
        }
    }
    body_ = body;
    layout()->addWidget(body);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly,
    // which is the case for every rebuild after the first display.
    body->show();
    updateGeometry();
}

// ---- Rankings ------------------------------------------------------------------

namespace {
// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;
} // namespace

VendorRankingItem VendorRankingItem::fromJson(const Json &j) {
    VendorRankingItem it;
    it.id = lenient::textOr(j, "id", {}, kRefuse);
    it.name = lenient::textOr(j, "name", {}, kRefuse);
    it.utilityScore = lenient::numberOr(j, "utility_score", 0, kRefuse);
    it.totalRevenue = lenient::numberOr(j, "total_revenue", 0, kRefuse);
    it.viewsCount = lenient::truncatedOr<int>(j, "views_count", 0, kRefuse);
    it.clicksCount = lenient::truncatedOr<int>(j, "clicks_count", 0, kRefuse);
    it.ordersCount = lenient::truncatedOr<int>(j, "orders_count", 0, kRefuse);
    return it;
}

// A reply without an items array gives an empty report, not an error, so the view ends in its
// empty state. Elements that are not objects are skipped, but an exception from reading one record
// is not caught here and loses the whole list.
VendorRankingReport VendorRankingReport::fromJson(const Json &j) {
    VendorRankingReport r;
    if (!j.is_object() || !j.contains("items") || !j.at("items").is_array()) return r;
    for (const Json &e : j.at("items"))
        if (e.is_object()) r.items.append(VendorRankingItem::fromJson(e));
    return r;
}

// The first match wins if an id occurs twice. The result is a copy, so it outlives the report it
// came from.
std::optional<VendorRankingItem> VendorRankingReport::find(const QString &entityId) const {
    for (const auto &it : items)
        if (it.id == entityId) return it;
    return std::nullopt;
}

// The resource is taken by value so that it lives in the coroutine's own frame. Data that is not
// an object leaves an empty report, while message, meta and the offline flag are still carried
// over.
QCoro::Task<ApiResponse<VendorRankingReport>> RankingsRepository::getRankings(QString resource) {
    Json query = Json::object();
    query["resource"] = resource.toStdString();
    ApiResponse<> raw = co_await api_.get(QStringLiteral("/v1/vendor/analytics/rankings"), query);
    ApiResponse<VendorRankingReport> out;
    if (raw.data.is_object()) out.data = VendorRankingReport::fromJson(raw.data);
    out.message = raw.message;
    out.meta = raw.meta;
    out.isOffline = raw.isOffline;
    co_return out;
}

// Goes through the ranking of the whole resource to answer for one entity. Exceptions pass through
// to the caller; in EntityMetricView::load() they become the failed state.
QCoro::Task<std::optional<VendorRankingItem>> RankingsRepository::metric(QString resource, QString entityId) {
    ApiResponse<VendorRankingReport> r = co_await getRankings(resource);
    co_return r.data.find(entityId);
}

} // namespace qiro::app
