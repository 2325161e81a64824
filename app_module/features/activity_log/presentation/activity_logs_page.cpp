#include "features/activity_log/presentation/activity_logs_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/theme/app_theme.h"
#include "features/activity_log/presentation/activity_log_texts.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiro::app::activity {

namespace {

struct LogChip {
    const char *key;
    const char *label;
};
const LogChip kHeaderChips[] = {
    {"", "همه"},
    {"auth", "ورود و امنیت"},
    {"employees", "کارمندان"},
    {"catalog", "منو و اقلام"},
    {"orders", "سفارش‌ها"},
    {"inventory", "انبار"},
    {"settings", "تنظیمات"},
};
const LogChip kSheetCategories[] = {
    {"", "همه دسته‌ها"},  {"auth", "ورود و امنیت"},
    {"employees", "کارمندان"},       {"catalog", "منو و اقلام"},
    {"orders", "سفارش‌ها"}, {"inventory", "انبار"},
    {"settings", "تنظیمات"},         {"venues", "شعب و سالن‌ها"},
};
const LogChip kSheetDates[] = {
    {"all", "همه زمان‌ها"}, {"today", "امروز"}, {"7days", "۷ روز اخیر"}, {"30days", "۳۰ روز اخیر"}};

QString logTimeLabel(const QString &key) {
    if (key == QLatin1String("today")) return QStringLiteral("امروز");
    if (key == QLatin1String("7days")) return QStringLiteral("۷ روز اخیر");
    if (key == QLatin1String("30days")) return QStringLiteral("۳۰ روز اخیر");
    return key;
}

QString logGlyph(const QString &icon) {
    if (icon == QLatin1String("login")) return QStringLiteral("⇥");
    if (icon == QLatin1String("logout")) return QStringLiteral("⇤");
    if (icon == QLatin1String("add")) return QStringLiteral("+");
    if (icon == QLatin1String("delete")) return QStringLiteral("✕");
    if (icon == QLatin1String("edit")) return QStringLiteral("✎");
    return QStringLiteral("↺");
}

// A label whose text colour, and fill when it has one, are read from the
// theme at paint time (a style sheet would pin the colours of the theme it
// was made in).
class LogLabel : public QLabel {
public:
    using Colours = std::function<QPair<QColor, QColor>(const ThemeData &)>; // text, fill (invalid: none)
    LogLabel(Colours colours, const QString &text, QWidget *parent)
        : QLabel(text, parent), colours_(std::move(colours)) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        const auto [text, fill] = colours_(AppTheme::of(this));
        if (palette().color(QPalette::WindowText) != text) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, text);
            setPalette(p);
        }
        if (fill.isValid()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        QLabel::paintEvent(event);
    }

private:
    Colours colours_;
};

// A checkable pill, painted in the theme's colours.
class LogChipButton : public QPushButton {
public:
    LogChipButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text()) + 28, std::max(32, fontMetrics().height() + 14));
    }
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(QPen(on ? t.colors.primary : t.colors.outlineVariant, 1));
        p.setBrush(on ? t.colors.primary : t.colors.surface);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(on ? t.colors.onPrimary : t.colors.onSurface);
        p.setFont(font());
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
    }
};

QLabel *logStyled(const QString &text, QWidget *parent, int px, bool bold, const QString &name,
                  LogLabel::Colours colours) {
    auto *l = new LogLabel(std::move(colours), text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QLabel *logLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false, const QString &name = {}) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QPushButton *logChip(const QString &text, const QString &name, QWidget *parent) {
    auto *chip = new LogChipButton(text, parent);
    chip->setObjectName(name);
    return chip;
}

// A rounded box: plain, or the red and green tones of a change's two sides.
enum class LogTone { plain, before, after };

QColor logToneText(LogTone tone, bool dark) {
    const ThemeStatusColors &status = AppTheme::forBrightness(dark).status;
    return tone == LogTone::before ? status.onDangerSoft : status.success;
}

class LogBox : public QFrame {
public:
    explicit LogBox(QWidget *parent, LogTone tone = LogTone::plain) : QFrame(parent), tone_(tone) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QColor fill = t.colors.surface, border = t.dividerColor;
        if (tone_ == LogTone::before) {
            fill = t.status.dangerSoft;
            border = AppTheme::light().status.danger;
            border.setAlphaF(0.3);
        } else if (tone_ == LogTone::after) {
            fill = t.isDark ? QColor(0x13, 0x3B, 0x2F) : QColor(0xDD, 0xF7, 0xE9);
            border = QColor(0x2E, 0x9C, 0x8C);
            border.setAlphaF(0.3);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    LogTone tone_;
};

// The information mark before a description, drawn in the theme's primary
// colour (the font has no such character).
class LogInfoIcon : public QWidget {
public:
    explicit LogInfoIcon(QWidget *parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, AppIcon::infoOutline, QRectF(rect()), AppTheme::of(this).colors.primary);
    }
};

class LogScrim : public QWidget {
public:
    explicit LogScrim(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(15, 23, 42, 110));
    }
};

} // namespace

// ---- card ----

ActivityLogCard::ActivityLogCard(ActivityLogModel entry, QDateTime now, QWidget *parent)
    : QWidget(parent), entry_(std::move(entry)), now_(std::move(now)) {
    setObjectName(QStringLiteral("activity_card_") + entry_.id);
    setCursor(Qt::PointingHandCursor);
    showDescription_ = !entry_.description.isEmpty() && entry_.description != entry_.title;
    glyph_ = logGlyph(cardActionIcon(entry_.action));
    ago_ = AppDateFormatter::formatTimeAgo(entry_.createdAt, now_);
    title_ = entry_.title.isEmpty() ? entry_.action : entry_.title;
    actorLine_ = entry_.actor.name + QStringLiteral("، ") + entry_.actor.roleName;
    if (entry_.branch) actorLine_ += QStringLiteral("  |  ") + entry_.branch->name;
    pills_ = QStringList{categoryCardLabel(entry_.category), AppDateFormatter::formatTime(entry_.createdAt)};
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize ActivityLogCard::sizeHint() const { return QSize(320, showDescription_ ? 118 : 96); }

void ActivityLogCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const int pad = 12, tile = 44;
    const QRect icon(rtl ? width() - pad - tile : pad, pad, tile, tile);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.surfaceContainerHigh);
    p.drawRoundedRect(icon, 10, 10);
    QFont f = p.font();
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(t.colors.onSurfaceVariant);
    p.drawText(icon, Qt::AlignCenter, glyph_);
    const int tx = rtl ? pad + 18 : pad + tile + 12;
    const int tw = width() - tile - 2 * pad - 12 - 18;
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const auto line = [&](const QRect &r, const QString &text, const QColor &c, int px, bool bold, Qt::Alignment a) {
        QFont lf = p.font();
        lf.setPixelSize(px);
        lf.setBold(bold);
        p.setFont(lf);
        p.setPen(c);
        p.drawText(r, a, QFontMetrics(lf).elidedText(text, Qt::ElideRight, r.width()));
    };
    int y = pad;
    const QString &ago = ago_;
    QFont small = p.font();
    small.setPixelSize(11);
    const int agoWidth = QFontMetrics(small).horizontalAdvance(ago) + 8;
    const QString &title = title_;
    line(QRect(rtl ? tx + agoWidth : tx, y, tw - agoWidth, 20), title, t.colors.onSurface, 14, true, start);
    line(QRect(tx, y, tw, 20), ago, t.colors.onSurfaceVariant, 11, false, end);
    y += 24;
    const QString &actor = actorLine_;
    line(QRect(tx, y, tw, 18), actor, t.colors.onSurfaceVariant, 12, false, start);
    y += 22;
    if (showDescription_) {
        line(QRect(tx, y, tw, 18), entry_.description, t.colors.onSurfaceVariant, 12, false, start);
        y += 22;
    }
    // Two pills: the category and the time of day.
    const QStringList &pills = pills_;
    small.setPixelSize(11);
    p.setFont(small);
    int x = 0;
    for (const QString &pill : pills) {
        const int w = QFontMetrics(small).horizontalAdvance(pill) + 16;
        const QRectF r(rtl ? tx + tw - x - w : tx + x, y, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHigh);
        p.drawRoundedRect(r, 8, 8);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(r, Qt::AlignCenter, pill);
        x += w + 6;
    }
    // The chevron at the end.
    p.setPen(t.colors.onSurfaceVariant);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRect(rtl ? pad - 4 : width() - pad - 14, 0, 18, height()), Qt::AlignCenter,
               rtl ? QStringLiteral("‹") : QStringLiteral("›"));
}

void ActivityLogCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && onTap) onTap();
}

// ---- page ----

ActivityLogsPage::ActivityLogsPage(ActivityLogsPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("activity_logs_page"));
    debounce_ = d_.app.clock().createTimer();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    outer->addWidget(logLabel(QStringLiteral("تاریخچه فعالیت‌ها"), this, 20, true,
                              QStringLiteral("activity_title")));
    auto *searchRow = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("activity_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در فعالیت‌ها..."));
    search_->setClearButtonEnabled(true);
    searchRow->addWidget(search_, 1);
    auto *filter = new AppButton(QStringLiteral("فیلتر"), AppButtonType::outline, AppIcon::none, this);
    filter->setObjectName(QStringLiteral("activity_filter_button"));
    filter->setHeight(40);
    filterButton_ = filter;
    searchRow->addWidget(filterButton_);
    outer->addLayout(searchRow);
    chips_ = new QWidget(this);
    new QGridLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(chips_);
    summary_ = new QWidget(this);
    new QHBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(summary_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("activity_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    list_->setObjectName(QStringLiteral("activity_list"));
    auto *lv = new QVBoxLayout(list_);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    scroll_->setWidget(list_);
    // A pull reloads the first page under the filters in force.
    auto *pull = new QiroRefreshIndicator(
        [this]() -> QCoro::Task<void> {
            ActivityLogList &list = d_.logs.list();
            co_await list.refresh();
        },
        this);
    pull->setObjectName(QStringLiteral("activity_refresh"));
    pull->setChild(scroll_);
    outer->addWidget(pull, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] {
        debounce_->stop();
        debounce_->start(std::chrono::milliseconds(400), true);
    });
    debounce_->onTimeout([this] { d_.logs.setSearch(search_->text()); });
    connect(filterButton_, &QAbstractButton::clicked, this, [this] { openFilterSheet(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
    connect(&d_.logs, &ActivityLogs::filterChanged, this, [this] { rebuildHeader(); });
    d_.logs.list().watch(
        this, [this] { rebuildList(); }, false);
    // The employee of the card that opened the page (an empty one clears it).
    if (d_.employeeId) d_.logs.setEmployee(d_.employeeId);
    d_.logs.list().ensureLoaded();
    rebuildHeader();
    rebuildList();
}

ActivityLogsPage::~ActivityLogsPage() = default;

void ActivityLogsPage::rebuildHeader() {
    const ActivityLogsFilterState &f = d_.logs.filter();
    const int active = activeFiltersCount(f);
    filterButton_->setText(active > 0 ? QStringLiteral("فیلتر (") + QString::number(active) + u')'
                                      : QStringLiteral("فیلتر"));
    clearLayout(chips_->layout());
    auto *row = static_cast<QGridLayout *>(chips_->layout());
    // Seven in a row on a wide window, four on a narrow one.
    chipColumns_ = width() > 0 && width() < 600 ? 4 : 7;
    int at = 0;
    for (const LogChip &c : kHeaderChips) {
        const QString key = QString::fromLatin1(c.key);
        QPushButton *chip =
            logChip(QString::fromUtf8(c.label),
                    QStringLiteral("activity_category_") + (key.isEmpty() ? QStringLiteral("all") : key), chips_);
        chip->setChecked(key.isEmpty() ? !f.category : f.category == key);
        connect(chip, &QPushButton::clicked, this, [this, key, chip] {
            chip->setChecked(true);
            d_.logs.setCategory(key.isEmpty() ? std::nullopt : std::optional<QString>(key));
        });
        row->addWidget(chip, at / chipColumns_, at % chipColumns_);
        ++at;
    }
    clearLayout(summary_->layout());
    auto *sum = static_cast<QHBoxLayout *>(summary_->layout());
    const auto removable = [&](const QString &text, const QString &name, std::function<void()> remove) {
        auto *chip = new AppButton(text + QStringLiteral("  ✕"), AppButtonType::secondary, AppIcon::none, summary_);
        chip->setObjectName(name);
        chip->setHeight(32);
        connect(chip, &QPushButton::clicked, this, [remove] { remove(); });
        sum->addWidget(chip);
    };
    if (f.dateFilterKey != QLatin1String("all"))
        removable(QStringLiteral("زمان: ") + logTimeLabel(f.dateFilterKey), QStringLiteral("activity_time_chip"),
                  [this] { d_.logs.setDateFilter(QStringLiteral("all")); });
    if (f.employeeId && !f.employeeId->isEmpty())
        removable(QStringLiteral("فیلتر کارمند"), QStringLiteral("activity_employee_chip"),
                  [this] { d_.logs.setEmployee(std::nullopt); });
    sum->addStretch(1);
    summary_->setVisible(f.dateFilterKey != QLatin1String("all") || (f.employeeId && !f.employeeId->isEmpty()));
}

void ActivityLogsPage::rebuildList() {
    auto *layout = static_cast<QVBoxLayout *>(list_->layout());
    clearLayout(layout);
    shown_ = 0;
    const ActivityLogList &list = d_.logs.list();
    const auto *state = list.valueOrNull();
    if (list.isLoading() && (!state || state->items.isEmpty())) {
        auto *l = logLabel(QStringLiteral("در حال بارگذاری..."), list_, 13, false, QStringLiteral("activity_loading"));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    } else if (!state) {
        if (list.state().hasError()) {
            auto *banner = logStyled(QStringLiteral("خطا در بارگذاری تاریخچه فعالیت‌ها"),
                                     list_, 13, false, QStringLiteral("activity_error"), [](const ThemeData &th) {
                                         return qMakePair(th.colors.onErrorContainer, th.colors.errorContainer);
                                     });
            banner->setMargin(8);
            layout->addWidget(banner);
            auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline, AppIcon::none, list_);
            retry->setObjectName(QStringLiteral("activity_retry"));
            connect(retry, &QAbstractButton::clicked, this,
                    [this] { common::spawn(d_.logs.list().refresh(), QStringLiteral("activity retry")); });
            layout->addWidget(retry, 0, Qt::AlignHCenter);
        }
    } else if (state->items.isEmpty()) {
        const ActivityLogsFilterState &f = d_.logs.filter();
        const bool none = !f.searchQuery && !f.category && f.dateFilterKey == QLatin1String("all") && !f.employeeId;
        auto *title =
            logLabel(QStringLiteral("هیچ فعالیتی یافت نشد"), list_, 15, true, QStringLiteral("activity_empty"));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        auto *text = logLabel(none ? QStringLiteral("تاکنون هیچ فعالیتی برای این مجموعه ثبت نشده است.")
                                   : QStringLiteral("با فیلترهای انتخابی موردی پیدا نشد. فیلترها را پاک کنید."),
                              list_);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        if (!none) {
            auto *clear =
                new AppButton(QStringLiteral("پاک کردن فیلترها"), AppButtonType::outline, AppIcon::none, list_);
            clear->setObjectName(QStringLiteral("activity_clear_filters"));
            connect(clear, &QAbstractButton::clicked, this, [this] {
                const QSignalBlocker block(search_);
                search_->clear();
                d_.logs.reset();
            });
            layout->addWidget(clear, 0, Qt::AlignHCenter);
        }
    } else {
        const QDateTime now = d_.app.clock().now().toLocalTime();
        for (const DateGroup &group : groupByDate(state->items, now)) {
            auto *title = logLabel(group.title, list_, 12, true, QStringLiteral("activity_group_title"));
            layout->addWidget(title);
            for (const ActivityLogModel &e : group.entries) {
                auto *card = new ActivityLogCard(e, now, list_);
                card->onTap = [this, e] { openDetail(e); };
                layout->addWidget(card);
                ++shown_;
            }
        }
        if (state->hasMore) {
            auto *more = logLabel(QStringLiteral("…"), list_, 16, true, QStringLiteral("activity_more"));
            more->setAlignment(Qt::AlignCenter);
            layout->addWidget(more);
        }
    }
    layout->addStretch(1);
    emit listRebuilt();
    QMetaObject::invokeMethod(
        this, [this] { maybeLoadMore(); }, Qt::QueuedConnection);
}

void ActivityLogsPage::maybeLoadMore() {
    QScrollBar *bar = scroll_->verticalScrollBar();
    const auto *state = d_.logs.list().valueOrNull();
    if (!state || !state->hasMore || state->isLoadingMore || !isVisible()) return;
    if (bar->maximum() - bar->value() > 200) return;
    ActivityLogList *list = &d_.logs.list();
    common::spawn(
        [list]() -> QCoro::Task<void> {
            try {
                co_await list->loadMore();
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                // The list keeps its entries; scrolling to the end asks again.
            }
        },
        QStringLiteral("activity more"));
}

// ---- sheets ----

void ActivityLogsPage::closeLayer() {
    if (layer_) {
        layer_->hide();
        layer_->deleteLater();
    }
    layer_ = nullptr;
    layerBox_ = nullptr;
}

void ActivityLogsPage::present(QWidget *content, bool) {
    closeLayer();
    auto *layer = new LogScrim(this);
    layer->setObjectName(QStringLiteral("activity_layer"));
    layer->installEventFilter(this);
    auto *scroll = new QScrollArea(layer);
    scroll->setObjectName(QStringLiteral("activity_sheet_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    layer_ = layer;
    layerBox_ = scroll;
    placeLayer();
}

void ActivityLogsPage::placeLayer() {
    auto *scroll = qobject_cast<QScrollArea *>(layerBox_.data());
    if (!layer_ || !scroll) return;
    layer_->setGeometry(rect());
    const bool narrow = width() < 600;
    const int w = narrow ? width() : std::min(620, width() - 48);
    QWidget *content = scroll->widget();
    content->setFixedWidth(w);
    content->adjustSize();
    // On a narrow window the shell's bottom bar floats over the page's foot.
    const int foot = narrow ? 100 : 24;
    const int h = std::min(content->sizeHint().height() + 2, height() - foot - 24);
    scroll->setGeometry((width() - w) / 2, narrow ? height() - foot - h : (height() - h) / 2, w, h);
    layer_->show();
    layer_->raise();
}

void ActivityLogsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if ((width() < 600 ? 4 : 7) != chipColumns_) rebuildHeader();
    placeLayer();
}

bool ActivityLogsPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == layer_ && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (layerBox_ && !layerBox_->geometry().contains(press->position().toPoint())) {
            closeLayer();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ActivityLogsPage::openFilterSheet() {
    auto *sheet = new LogBox(nullptr);
    sheet->setObjectName(QStringLiteral("activity_filter_sheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(18, 16, 18, 16);
    v->addWidget(logLabel(QStringLiteral("فیلتر فعالیت‌ها"), sheet, 17, true));
    v->addWidget(logLabel(
        QStringLiteral(
            "محدودسازی تاریخچه فعالیت‌ها بر اساس زمان و دسته‌بندی"),
        sheet, 12));
    const ActivityLogsFilterState &f = d_.logs.filter();
    v->addWidget(logLabel(QStringLiteral("بازه زمانی"), sheet, 13, true));
    auto *dates = new QWidget(sheet);
    auto *dv = new QHBoxLayout(dates);
    dv->setContentsMargins(0, 0, 0, 0);
    for (const LogChip &c : kSheetDates) {
        auto *radio = new QRadioButton(QString::fromUtf8(c.label), dates);
        radio->setObjectName(QStringLiteral("activity_filter_date_") + QString::fromLatin1(c.key));
        radio->setProperty("value", QString::fromLatin1(c.key));
        radio->setChecked(f.dateFilterKey == QLatin1String(c.key));
        dv->addWidget(radio);
    }
    dv->addStretch(1);
    v->addWidget(dates);
    v->addWidget(logLabel(QStringLiteral("دسته‌بندی"), sheet, 13, true));
    auto *categories = new QWidget(sheet);
    auto *cv = new QGridLayout(categories);
    cv->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const LogChip &c : kSheetCategories) {
        const QString key = QString::fromLatin1(c.key);
        auto *radio = new QRadioButton(QString::fromUtf8(c.label), categories);
        radio->setObjectName(QStringLiteral("activity_filter_category_") +
                             (key.isEmpty() ? QStringLiteral("all") : key));
        radio->setProperty("value", key);
        radio->setChecked(key.isEmpty() ? !f.category : f.category == key);
        cv->addWidget(radio, i / 4, i % 4);
        ++i;
    }
    v->addWidget(categories);
    auto *buttons = new QHBoxLayout;
    auto *apply = new AppButton(QStringLiteral("اعمال فیلتر"), AppButtonType::primary, AppIcon::none, sheet);
    apply->setObjectName(QStringLiteral("activity_filter_apply"));
    auto *clear = new AppButton(QStringLiteral("پاک کردن"), AppButtonType::outline, AppIcon::none, sheet);
    clear->setObjectName(QStringLiteral("activity_filter_clear"));
    buttons->addWidget(apply);
    buttons->addWidget(clear);
    v->addLayout(buttons);
    connect(apply, &QAbstractButton::clicked, this, [this, dates, categories] {
        QString date = QStringLiteral("all");
        for (QRadioButton *r : dates->findChildren<QRadioButton *>())
            if (r->isChecked()) date = r->property("value").toString();
        std::optional<QString> category;
        for (QRadioButton *r : categories->findChildren<QRadioButton *>())
            if (r->isChecked() && !r->property("value").toString().isEmpty())
                category = r->property("value").toString();
        d_.logs.setDateFilter(date);
        d_.logs.setCategory(category);
        closeLayer();
    });
    connect(clear, &QAbstractButton::clicked, this, [this] {
        d_.logs.reset();
        closeLayer();
    });
    present(sheet, true);
}

void ActivityLogsPage::openDetail(const ActivityLogModel &e) {
    auto *sheet = new LogBox(nullptr);
    sheet->setObjectName(QStringLiteral("activity_detail_sheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(18, 16, 18, 16);
    v->setSpacing(10);
    const auto logPrimary = [](const ThemeData &th) { return qMakePair(th.colors.primary, QColor()); };
    auto *head = new QHBoxLayout;
    head->addWidget(
        logLabel(e.title.isEmpty() ? e.action : e.title, sheet, 17, true, QStringLiteral("activity_detail_title")), 1);
    const QString action = e.action;
    auto *pill = logStyled(logGlyph(sheetActionIcon(e.action)) + u' ' + categorySheetLabel(e.category), sheet, 12, true,
                           QStringLiteral("activity_detail_pill"), [action](const ThemeData &th) {
                               const QColor colour =
                                   actionColour(action, th.isDark, th.colors.error, th.colors.primary);
                               QColor soft = colour;
                               soft.setAlphaF(0.12);
                               return qMakePair(colour, soft);
                           });
    pill->setWordWrap(false);
    pill->setMargin(6);
    head->addWidget(pill);
    v->addLayout(head);
    v->addWidget(logLabel(AppDateFormatter::formatFullDateTime(e.createdAt), sheet, 12));
    if (!e.description.isEmpty() && e.description != e.title) {
        auto *box = new LogBox(sheet);
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(12, 10, 12, 10);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new LogInfoIcon(box), 0, Qt::AlignTop);
        line->addWidget(logLabel(e.description, box, 13, false, QStringLiteral("activity_detail_description")), 1);
        bv->addLayout(line);
        v->addWidget(box);
    }
    auto *info = new LogBox(sheet);
    info->setObjectName(QStringLiteral("activity_detail_info"));
    auto *iv = new QVBoxLayout(info);
    iv->setContentsMargins(12, 10, 12, 10);
    iv->addWidget(logLabel(QStringLiteral("اطلاعات کاربر و سیستم"), info, 14, true));
    const auto row = [&](const QString &label, const QString &value, bool ltr) {
        auto *r = new QHBoxLayout;
        auto *l = logStyled(label, info, 12, false, {},
                            [](const ThemeData &th) { return qMakePair(th.colors.onSurfaceVariant, QColor()); });
        r->addWidget(l);
        auto *val = logLabel(value, info, 13, true, QStringLiteral("activity_detail_row"));
        val->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (ltr) val->setLayoutDirection(Qt::LeftToRight);
        r->addWidget(val, 1);
        iv->addLayout(r);
    };
    row(QStringLiteral("انجام‌دهنده"), e.actor.name + QStringLiteral(" (") + e.actor.roleName + u')',
        false);
    if (e.actor.phoneNumber && !e.actor.phoneNumber->isEmpty())
        row(QStringLiteral("شماره تماس"), MoneyFormatter::convertEnglishToPersianNumbers(*e.actor.phoneNumber), true);
    if (e.branch) row(QStringLiteral("شعبه"), e.branch->name, false);
    row(QStringLiteral("دسته‌بندی"), categorySheetLabel(e.category), false);
    if (e.deviceModel && !e.deviceModel->isEmpty()) row(QStringLiteral("مدل دستگاه"), *e.deviceModel, true);
    if (e.platform && !e.platform->isEmpty()) {
        QString text = platformLabel(*e.platform);
        if (e.platformVersion && !e.platformVersion->isEmpty()) text += u' ' + *e.platformVersion;
        row(QStringLiteral("سیستم‌عامل"), text, true);
    }
    if (e.appVersion && !e.appVersion->isEmpty()) row(QStringLiteral("نسخه برنامه"), u'v' + *e.appVersion, true);
    v->addWidget(info);
    if (e.properties.is_object() && !e.properties.empty()) {
        auto *props = new LogBox(sheet);
        props->setObjectName(QStringLiteral("activity_detail_properties"));
        auto *pv = new QVBoxLayout(props);
        pv->setContentsMargins(12, 10, 12, 10);
        const QList<ChangeRow> changes = hasChanges(e.properties) ? changeRows(e.properties) : QList<ChangeRow>();
        pv->addWidget(logLabel(hasChanges(e.properties) ? QStringLiteral("تغییرات اعمال شده")
                                                        : QStringLiteral("پارامترهای ثبت شده"),
                               props, 14, true, QStringLiteral("activity_detail_properties_title")));
        if (!changes.isEmpty()) {
            for (const ChangeRow &c : changes) {
                auto *label = logStyled(c.label, props, 13, true, QStringLiteral("activity_change_label"), logPrimary);
                pv->addWidget(label);
                auto *pair = new QHBoxLayout;
                const auto side = [&](const QString &caption, const QString &value, LogTone tone, const QString &name) {
                    auto *box = new LogBox(props, tone);
                    auto *bv = new QVBoxLayout(box);
                    bv->setContentsMargins(10, 8, 10, 8);
                    const auto toneStyle = [tone](const ThemeData &th) {
                        return qMakePair(logToneText(tone, th.isDark), QColor());
                    };
                    auto *cap = logStyled(caption, box, 11, false, {}, toneStyle);
                    auto *val = logStyled(value, box, 13, true, name, toneStyle);
                    bv->addWidget(cap);
                    bv->addWidget(val);
                    return box;
                };
                pair->addWidget(
                    side(QStringLiteral("قبل:"), c.before, LogTone::before, QStringLiteral("activity_change_before")),
                    1);
                pair->addWidget(logLabel(QStringLiteral("←"), props, 16, true));
                pair->addWidget(
                    side(QStringLiteral("بعد:"), c.after, LogTone::after, QStringLiteral("activity_change_after")), 1);
                pv->addLayout(pair);
            }
        } else {
            for (auto it = e.properties.begin(); it != e.properties.end(); ++it) {
                const QString key = QString::fromStdString(it.key());
                auto *label =
                    logStyled(fieldLabel(key), props, 13, true, QStringLiteral("activity_property_label"), logPrimary);
                pv->addWidget(label);
                const QString value = it.value().is_structured() ? QString::fromStdString(it.value().dump(2))
                                                                 : formatLogValue(key, it.value());
                pv->addWidget(logLabel(value, props, 13, false, QStringLiteral("activity_property_value")));
            }
        }
        v->addWidget(props);
    }
    auto *close = new AppButton(QStringLiteral("بستن"), AppButtonType::outline, AppIcon::none, sheet);
    close->setObjectName(QStringLiteral("activity_detail_close"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeLayer(); });
    v->addWidget(close);
    present(sheet, true);
}

} // namespace qiro::app::activity
