#include "features/assistant/presentation/ai_chat_widgets.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/assistant/presentation/ai_chat_text.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QVariantAnimation>

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

namespace {

const QColor kViolet(0x7C, 0x3A, 0xED);

bool chatIsDark(const QWidget *w) { return AppTheme::of(w).isDark; }

QLabel *chatLabel(const QString &text, qreal px, int weight, QWidget *parent, const QColor &color = {}) {
    auto *l = new QLabel(text, parent);
    l->setFont(AppTypography::font(px, weight));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A rounded card painted in the theme's colours.
class AiCardFrame : public QWidget {
public:
    AiCardFrame(QColor lightFill, QColor darkFill, QColor lightBorder, QColor darkBorder, QWidget *parent)
        : QWidget(parent), fill_{lightFill, darkFill}, border_{lightBorder, darkBorder} {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = chatIsDark(this);
        p.setPen(QPen(border_[dark], 1));
        p.setBrush(fill_[dark]);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor fill_[2];
    QColor border_[2];
};

AiCardFrame *neutralCard(QWidget *parent) {
    return new AiCardFrame(Qt::white, QColor(0x1E293B), QColor(0xE2E8F0), QColor(0x334155), parent);
}

double jsonNumber(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

struct OutcomeLook {
    QString label;
    QColor text[2];
    QColor fill[2];
};

OutcomeLook outcomeOf(const AiExecutedAction &a) {
    if (a.isSuccess())
        return {QStringLiteral("انجام شد"), {QColor(0x168A52), QColor(0x4ADE80)}, {QColor(0xDDF7E9), QColor(0x133B2F)}};
    if (a.isPermissionDenied())
        return {
            QStringLiteral("عدم دسترسی"), {QColor(0xF59E0B), QColor(0xFBBF24)}, {QColor(0xFFFBEB), QColor(0x3D2E12)}};
    if (a.isDependencyFailed())
        return {QStringLiteral("وابسته / رد شد"),
                {QColor(0x94A3B8), QColor(0x64748B)},
                {QColor(0xF8FAFC), QColor(0x27343A)}};
    if (a.isValidationError())
        return {QStringLiteral("نیازمند تکمیل"),
                {QColor(0xF59E0B), QColor(0xFBBF24)},
                {QColor(0xFEF3C7), QColor(0x3D2E12)}};
    return {QStringLiteral("خطا در اجرا"), {QColor(0xEF4444), QColor(0xF87171)}, {QColor(0xFEE2E2), QColor(0x3B181A)}};
}

QWidget *metricsStrip(const QList<Json> &metrics, QWidget *parent) {
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("ai_metrics_strip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const Json &m : metrics) {
        auto *cell = new AiCardFrame(QColor(0xFAF5FF), QColor(0x24153E), QColor(0xE9D5FF), QColor(0x4C1D95), strip);
        auto *col = new QVBoxLayout(cell);
        col->setContentsMargins(8, 6, 8, 6);
        col->setSpacing(2);
        auto *value = chatLabel(lenient::textFormOr(m, "value"), 14, 800, cell);
        value->setFont(AppTypography::figures(14, 800));
        col->addWidget(value);
        col->addWidget(chatLabel(lenient::textFormOr(m, "label"), 11, 500, cell, QColor(0x64748B)));
        row->addWidget(cell, 1);
    }
    return strip;
}

QWidget *salesSummaryCard(const AiExecutedAction &a, QWidget *parent) {
    auto *card = neutralCard(parent);
    card->setObjectName(QStringLiteral("ai_sales_card"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(
        chatLabel(QStringLiteral("خلاصه فروش ") + lenient::textFormValue(a.value("period_label")).value_or(QString()),
                  12, 700, card));
    auto *total =
        chatLabel(lenient::textFormValue(a.value("total_sales")).value_or(QString()), 20, 800, card, QColor(0x168A52));
    total->setFont(AppTypography::figures(20, 800));
    col->addWidget(total);
    const Json changes = a.changes();
    if (changes.contains("total_sales")) {
        const double change = jsonNumber(changes["total_sales"]);
        col->addWidget(chatLabel(QStringLiteral("%1%2٪ نسبت به دوره قبل").arg(change >= 0 ? "+" : "").arg(change), 11,
                                 600, card, change >= 0 ? QColor(0x168A52) : QColor(0xEF4444)));
    }
    QStringList facts;
    if (!a.value("total_orders").is_null())
        facts << QStringLiteral("سفارش‌ها: ") +
                     lenient::textFormValue(a.value("total_orders")).value_or(QString());
    if (!a.value("average_order_value").is_null())
        facts << QStringLiteral("میانگین: ") +
                     lenient::textFormValue(a.value("average_order_value")).value_or(QString());
    if (const auto peak = a.peakSalesDay())
        facts << QStringLiteral("اوج فروش: ") + lenient::textFormOr(*peak, "label") + QStringLiteral(" (") +
                     lenient::textFormOr(*peak, "value") + QStringLiteral(")");
    if (!facts.isEmpty()) col->addWidget(chatLabel(facts.join(QStringLiteral("، ")), 11, 500, card, QColor(0x64748B)));
    return card;
}

QWidget *popularItemsCard(const AiExecutedAction &a, QWidget *parent) {
    auto *card = neutralCard(parent);
    card->setObjectName(QStringLiteral("ai_popular_card"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(chatLabel(QStringLiteral("پرفروش‌ترین‌ها"), 12, 700, card));
    const QColor medals[] = {QColor(0xF59E0B), QColor(0x94A3B8), QColor(0xB45309)};
    int rank = 0;
    for (const Json &item : a.popularItems()) {
        auto *row = new QHBoxLayout;
        auto *badge = chatLabel(QString::number(rank + 1), 11, 800, card, Qt::white);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(20, 20);
        badge->setStyleSheet(QStringLiteral("color: white; border-radius: 10px; background: %1;")
                                 .arg((rank < 3 ? medals[rank] : QColor(0x7C3AED)).name()));
        row->addWidget(badge);
        row->addWidget(chatLabel(lenient::textFormOr(item, "name"), 12, 600, card), 1);
        row->addWidget(chatLabel(lenient::textFormOr(item, "quantity") + QStringLiteral(" عدد، ") +
                                     lenient::textFormOr(item, "revenue"),
                                 11, 500, card, QColor(0x64748B)));
        col->addLayout(row);
        ++rank;
    }
    return card;
}

QWidget *inventoryCard(const AiExecutedAction &a, QWidget *parent) {
    auto *card = neutralCard(parent);
    card->setObjectName(QStringLiteral("ai_inventory_card"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(chatLabel(QStringLiteral("ارزش کل انبار"), 12, 700, card));
    auto *total = chatLabel(lenient::textFormValue(a.value("total_inventory_value")).value_or(QString()), 18, 800, card,
                            QColor(0x2563EB));
    total->setFont(AppTypography::figures(18, 800));
    col->addWidget(total);
    const Json low = a.value("low_stock_items");
    if (low.is_array() && !low.empty()) {
        col->addWidget(chatLabel(QStringLiteral("رو به اتمام:"), 11, 700, card, QColor(0xF59E0B)));
        for (const Json &item : low)
            col->addWidget(chatLabel(QStringLiteral("• ") + lenient::textFormOr(item, "name") + QStringLiteral(" — ") +
                                         lenient::textFormOr(item, "quantity"),
                                     11, 500, card));
    }
    return card;
}

QWidget *highlightCard(const Json &h, const AiChatViewDeps &deps, QWidget *parent) {
    auto *card = new AiCardFrame(QColor(0xFAF5FF), QColor(0x24153E), QColor(0xE9D5FF), QColor(0x4C1D95), parent);
    card->setObjectName(QStringLiteral("ai_highlight_card"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    auto *col = new QVBoxLayout;
    QString badge = lenient::textFormOr(h, "badge");
    if (badge.isEmpty()) badge = QStringLiteral("مورد شاخص");
    col->addWidget(chatLabel(badge, 10, 700, card, kViolet));
    QString name = lenient::textFormOr(h, "name");
    if (name.isEmpty()) name = lenient::textFormOr(h, "title");
    col->addWidget(chatLabel(name, 14, 800, card));
    QString price = lenient::textFormOr(h, "formatted_price");
    if (price.isEmpty()) price = lenient::textFormOr(h, "subtitle");
    if (!price.isEmpty()) col->addWidget(chatLabel(price, 12, 600, card, QColor(0x168A52)));
    row->addLayout(col, 1);
    const QString id = lenient::textFormOr(h, "id");
    if (!id.isEmpty() && deps.openFood) {
        auto *edit = new QPushButton(QStringLiteral("ویرایش"), card);
        edit->setObjectName(QStringLiteral("ai_highlight_edit"));
        edit->setCursor(Qt::PointingHandCursor);
        QObject::connect(edit, &QPushButton::clicked, card, [open = deps.openFood, id] { open(id); });
        row->addWidget(edit);
    }
    return card;
}

QWidget *foodCarousel(const Json &foods, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("ai_food_carousel"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(84);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const Json &f : foods) {
        auto *card = neutralCard(strip);
        card->setFixedSize(150, 76);
        auto *col = new QVBoxLayout(card);
        col->setContentsMargins(10, 8, 10, 8);
        col->addWidget(chatLabel(lenient::textFormOr(f, "name"), 12, 700, card));
        QString price = lenient::textFormOr(f, "formatted_price");
        if (price.isEmpty()) price = lenient::textFormOr(f, "price");
        col->addWidget(chatLabel(price, 11, 500, card, QColor(0x64748B)));
        row->addWidget(card);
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
    // Each tick replaces the text whole: no undo history may pile up behind it.
    document()->setUndoRedoEnabled(false);
    document()->setDefaultFont(AppTypography::font(14));
    connect(this, &QTextBrowser::anchorClicked, this, &AiMarkdownView::openLink);
}

void AiMarkdownView::setTextColor(const QColor &color) {
    if (color_ == color) return;
    color_ = color;
    applySheet();
}

// The bubble paints the background; the theme's input look would hide it.
void AiMarkdownView::applySheet() {
    const QString sheet = QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
                              .arg((color_.isValid() ? color_ : QColor(0x1E293B)).name());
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
    markdown_ = markdown;
    // The view is as tall as its text: a scroll left by the growing text
    // would lift the first line onto the bubble's edge.
    verticalScrollBar()->setValue(0);
    updateGeometry();
}

int AiMarkdownView::heightForWidth(int width) const {
    QTextDocument *doc = document();
    if (doc->textWidth() != width) doc->setTextWidth(width);
    return int(std::ceil(doc->size().height())) + 2;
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
        QColor c = kViolet;
        c.setAlphaF(dotOpacity(v, i));
        p.setBrush(c);
        p.drawEllipse(QRectF(2.5 + i * 11, 2, 6, 6));
    }
}

// ---- result cards ----

QWidget *buildChartCard(const AiExecutedAction &action, QWidget *parent) {
    const Json chart = action.chart().value_or(Json::object());
    const QString type = action.chartType().value_or(QString());
    auto *card = neutralCard(parent);
    card->setObjectName(QStringLiteral("ai_chart_card_") + type);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(8, 8, 8, 8);
    const QString title = lenient::textFormOr(chart, "title");
    if (!title.isEmpty()) col->addWidget(chatLabel(title, 12, 700, card));
    auto *qchart = new QChart;
    qchart->legend()->setVisible(type == u"pie");
    qchart->legend()->setAlignment(Qt::AlignBottom);
    qchart->setBackgroundVisible(false);
    qchart->setMargins(QMargins(0, 0, 0, 0));
    qchart->setAnimationOptions(QChart::NoAnimation);
    const bool dark = chatIsDark(parent);
    const QColor axisText = dark ? QColor(0xCBD5E1) : QColor(0x475569);
    const QFont small = AppTypography::font(10);
    const auto axes = [&](QAbstractSeries *series, const QStringList &labels) {
        auto *x = new QBarCategoryAxis;
        x->append(labels);
        x->setLabelsFont(small);
        x->setLabelsColor(axisText);
        auto *y = new QValueAxis;
        y->setLabelsFont(small);
        y->setLabelsColor(axisText);
        y->setLabelFormat(QStringLiteral("%.0f"));
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    if (type == u"line") {
        auto *series = new QLineSeries;
        QStringList labels;
        int i = 0;
        for (const Json &pt : chart["points"]) {
            series->append(i++, jsonNumber(pt.is_object() ? pt.value("value", Json(0)) : pt));
            labels << lenient::textFormOr(pt, "label");
        }
        series->setPen(QPen(kViolet, 2.5));
        series->setPointsVisible(true);
        qchart->addSeries(series);
        auto *x = new QValueAxis;
        x->setRange(0, std::max(1, i - 1));
        x->setTickCount(std::max(2, i));
        x->setLabelsVisible(false);
        auto *y = new QValueAxis;
        y->setLabelsFont(small);
        y->setLabelsColor(axisText);
        y->setLabelFormat(QStringLiteral("%.0f"));
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        // The day's label and value show while the pointer rests on a point.
        QObject::connect(series, &QLineSeries::hovered, card, [card, labels](const QPointF &at, bool state) {
            const int i = int(std::lround(at.x()));
            card->setToolTip(state && i >= 0 && i < labels.size()
                                 ? labels[i] + QStringLiteral(": ") + QString::number(at.y(), 'f', 0)
                                 : QString());
        });
    } else if (type == u"bar") {
        auto *set = new QBarSet(title);
        set->setColor(kViolet);
        QStringList labels;
        for (const Json &b : chart["bars"]) {
            *set << jsonNumber(b.is_object() ? b.value("value", Json(0)) : b);
            labels << lenient::textFormOr(b, "label");
        }
        auto *series = new QBarSeries;
        series->append(set);
        qchart->addSeries(series);
        axes(series, labels);
    } else if (type == u"pie") {
        auto *series = new QPieSeries;
        const QColor colours[] = {kViolet, QColor(0x5EBB9D), QColor(0xF59E0B), QColor(0x3B82F6), QColor(0xEF4444)};
        int i = 0;
        for (const Json &s : chart["slices"]) {
            auto *slice = series->append(lenient::textFormOr(s, "label"), jsonNumber(s.value("value", Json(0))));
            slice->setBrush(colours[i++ % 5]);
            slice->setLabelFont(small);
        }
        qchart->addSeries(series);
        const auto markers = qchart->legend()->markers();
        qchart->legend()->setFont(small);
        qchart->legend()->setLabelColor(axisText);
        Q_UNUSED(markers);
    }
    auto *view = new QChartView(qchart, card);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(180);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setLayoutDirection(Qt::LeftToRight);
    col->addWidget(view);
    return card;
}

QWidget *buildActionCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent) {
    const OutcomeLook look = outcomeOf(action);
    auto *card = neutralCard(parent);
    card->setObjectName(QStringLiteral("ai_action_card_") + action.tool);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 10);
    col->setSpacing(6);
    auto *head = new QHBoxLayout;
    const bool dark = chatIsDark(parent);
    head->addWidget(chatLabel(action.displayName(), 12, 700, card), 1);
    auto *status = chatLabel(look.label, 10, 700, card);
    status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                              .arg(look.text[dark].name(), look.fill[dark].name()));
    status->setObjectName(QStringLiteral("ai_action_status"));
    status->setWordWrap(false);
    head->addWidget(status, 0, Qt::AlignTop);
    col->addLayout(head);
    if (action.tool == u"attach_category_to_menu" && action.data)
        col->addWidget(chatLabel(
            QStringLiteral("دسته: ") + lenient::textFormValue(action.value("category_name")).value_or(QString()) +
                QStringLiteral(" ➔ منو: ") + lenient::textFormValue(action.value("menu_name")).value_or(QString()),
            11, 700, card, QColor(0x5EBB9D)));
    if (!action.isSuccess() || action.isNoneMode()) return card;
    if (action.hasAnalyticsSummaryMode()) col->addWidget(salesSummaryCard(action, card));
    if (action.hasMetricsMode() && !action.metrics().isEmpty()) col->addWidget(metricsStrip(action.metrics(), card));
    if (action.hasValidChart()) col->addWidget(buildChartCard(action, card));
    if (action.hasPopularItemsMode()) col->addWidget(popularItemsCard(action, card));
    if (action.hasInventorySummaryMode()) col->addWidget(inventoryCard(action, card));
    if (action.hasHighlightMode())
        if (const auto h = action.highlight()) col->addWidget(highlightCard(*h, deps, card));
    if (action.hasCarouselMode() && !action.foods().empty()) col->addWidget(foodCarousel(action.foods(), card));
    return card;
}

QWidget *buildDependencyChain(const QList<AiExecutedAction> &actions, const AiChatViewDeps &deps, QWidget *parent) {
    if (actions.size() == 1) return buildActionCard(actions.first(), deps, parent);
    auto *box = new AiCardFrame(QColor(0xFAF5FF), QColor(0xFAF5FF), QColor(0xE9D5FF), QColor(0xE9D5FF), parent);
    box->setObjectName(QStringLiteral("ai_dependency_chain"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(2);
    col->addWidget(chatLabel(QStringLiteral("عملیات مرحل‌های (%1 مرحله)").arg(actions.size()), 12,
                             700, box, QColor(0x6B21A8)));
    for (int i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            auto *arrow = chatLabel(QStringLiteral("↓"), 14, 400, box, QColor(0x94A3B8));
            arrow->setAlignment(Qt::AlignCenter);
            col->addWidget(arrow);
        }
        col->addWidget(buildActionCard(actions[i], deps, box));
    }
    return box;
}

namespace {

// A pill like the app's shared chips, drawn here: style sheets leave the
// platform style's square frame on some themes.
class AiFollowUpPill : public QPushButton {
public:
    AiFollowUpPill(const QString &text, QWidget *parent) : QPushButton(text, parent) {
        setCursor(Qt::PointingHandCursor);
        setFont(AppTypography::font(12, 600));
        setFlat(true);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 28, fm.height() + 14};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool dark = AppTheme::of(this).isDark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        if (underMouse() || isDown()) {
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            p.fillPath(path, dark ? QColor(124, 58, 237, 60) : QColor(0xF5F3FF));
        }
        p.setPen(QPen(dark ? QColor(0x6D28D9) : QColor(0xC4B5FD), 1));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(dark ? QColor(0xC4B5FD) : QColor(0x7C3AED));
        p.setFont(font());
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignCenter, text());
    }
};

} // namespace

AiFollowUpChips::AiFollowUpChips(const QStringList &suggestions, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_follow_ups"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(4);
    int i = 0;
    for (const QString &s : suggestions) {
        auto *chip = new AiFollowUpPill(s, this);
        chip->setObjectName(QStringLiteral("ai_follow_up_%1").arg(i++));
        connect(chip, &QPushButton::clicked, this, [this, s] { emit chosen(s); });
        col->addWidget(chip, 0, Qt::AlignRight);
    }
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
    p.setPen(QPen(dark ? QColor(0x4C1D95) : QColor(0xE9D5FF), 1));
    p.setBrush(dark ? QColor(0x24153E) : QColor(0xFAF5FF));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AiInChatConfirmationCard::build() {
    if (auto *old = layout()) {
        clearLayout(old);
        delete old;
    }
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    col->addWidget(chatLabel(title_, 13, 700, this, QColor(0x6B21A8)));
    col->addWidget(chatLabel(description_, 11, 500, this));
    col->addWidget(chatLabel(QStringLiteral("دسته: «") + category_ + QStringLiteral("» ➔ منو: «") + selected_ +
                                 QStringLiteral("»"),
                             12, 700, this, QColor(0x5EBB9D)));
    if (options_.size() >= 2 && !submitted_) {
        col->addWidget(chatLabel(QStringLiteral("یا انتخاب منوی دیگر:"), 11, 600, this, QColor(0x64748B)));
        auto *row = new QHBoxLayout;
        for (const QString &m : options_) {
            auto *chip = new QPushButton(m, this);
            chip->setCheckable(true);
            chip->setChecked(m == selected_);
            connect(chip, &QPushButton::clicked, this, [this, m] {
                selected_ = m;
                build();
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
        col->addLayout(row);
    }
    if (!submitted_) {
        auto *confirm = new QPushButton(QStringLiteral("✓ تایید و اتصال به «") + selected_ + QStringLiteral("»"), this);
        confirm->setObjectName(QStringLiteral("ai_confirmation_confirm"));
        confirm->setCursor(Qt::PointingHandCursor);
        confirm->setFont(AppTypography::font(12, 700));
        confirm->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: #7C3AED; border: none; border-radius: 8px; padding: 8px; }"));
        connect(confirm, &QPushButton::clicked, this, [this] {
            submitted_ = true;
            const QString menu = selected_;
            build();
            emit confirmed(menu);
        });
        col->addWidget(confirm);
    } else {
        auto *done = chatLabel(QStringLiteral("✓ درخواست اتصال ارسال گردید"), 12, 700, this,
                               chatIsDark(this) ? QColor(0x4ADE80) : QColor(0x168A52));
        done->setObjectName(QStringLiteral("ai_confirmation_sent"));
        done->setAlignment(Qt::AlignCenter);
        col->addWidget(done);
    }
}

// ---- the bubble ----

AiChatBubble::AiChatBubble(const AiChatMessage &message, bool animate, const AiChatViewDeps &deps, QWidget *parent)
    : QWidget(parent), deps_(deps), message_(message), animate_(animate) {
    setObjectName(QStringLiteral("ai_bubble_") + message.id);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 4, 16, 4);
    col->setSpacing(4);
    bubble_ = new QWidget(this);
    bubble_->setObjectName(QStringLiteral("ai_bubble_body"));
    auto *inner = new QVBoxLayout(bubble_);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(4);
    errorHeader_ = chatLabel(QStringLiteral("⚠ خطا در پردازش"), 13, 700, bubble_, QColor(0xF59E0B));
    inner->addWidget(errorHeader_);
    typewriter_ = new AiTypewriterMarkdown(deps_, bubble_);
    inner->addWidget(typewriter_);
    dots_ = new AiThinkingDots(bubble_);
    inner->addWidget(dots_);
    sending_ = chatLabel(QStringLiteral("در حال ارسال..."), 10, 400, bubble_);
    sending_->setObjectName(QStringLiteral("ai_bubble_sending"));
    inner->addWidget(sending_);
    const bool user = message_.isUser();
    // The user's bubble at the right end, the assistant's at the left, whatever the direction.
    col->addWidget(bubble_, 0, (user ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    extras_ = new QWidget(this);
    auto *extrasLayout = new QVBoxLayout(extras_);
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    extrasLayout->setSpacing(4);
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
                proposal->category, proposal->menu, {}, extras_);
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
    QColor text = message_.isUser() ? QColor(Qt::white) : (dark ? QColor(0xF1F5F9) : QColor(0x1E293B));
    typewriter_->view()->setTextColor(text);
    QColor faded = message_.isUser() ? QColor(255, 255, 255, 178) : QColor(0x64, 0x74, 0x8B);
    sending_->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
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
        fill = QColor(0x5EBB9D);
    else if (message_.isError) {
        fill = dark ? QColor(0x3D2E12) : QColor(0xFFFBEB);
        border = withOpacity(dark ? QColor(0xFBBF24) : QColor(0xF59E0B), 0.4);
    } else {
        fill = dark ? QColor(0x24153E) : QColor(0xFAF5FF);
        border = dark ? QColor(0x4C1D95) : QColor(0xE9D5FF);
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
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawPath(path.translated(0, 2));
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace qiro::app::assistant
