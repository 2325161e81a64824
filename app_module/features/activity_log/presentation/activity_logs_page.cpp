/*
 * Shows the activity log as a filterable list of cards, with a bottom sheet for the details of one
 * entry. Filters live in d_.logs: the search field, chips and filter sheet write to it,
 * filterChanged redraws the header, and the list's synced signal puts day titles on the rows.
 * Colours are looked up while painting, so a theme change needs no rebuilding of widgets.
 * Callbacks that can outlast a call hold the page through a QPointer and check it after a wait.
 * The search field, header widgets and list must exist before the signals are connected and
 * loading is asked for.
 */
#include "features/activity_log/presentation/activity_logs_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/activity_log/presentation/activity_log_texts.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qiro::app::activity {

namespace {

// A filter value and the words shown for it. An empty key stands for no category and is turned
// into an empty optional or an invalid QVariant before it reaches the filter. The keys are read as
// Latin-1 and the labels as UTF-8, so a key has to stay plain ASCII.
struct LogChip {
    const char *key;
    const char *label;
};
// The order matters: rebuildHeader pairs these entries by position with its own array of seven
// icons. A new entry needs an icon at the same place there, or the index runs past the end of that
// array.
const LogChip kHeaderChips[] = {
    {"", "همه"},
    {"auth", "ورود و امنیت"},
    {"employees", "کارمندان"},
    {"catalog", "منو و اقلام"},
    {"orders", "سفارش‌ها"},
    {"inventory", "انبار"},
    {"settings", "تنظیمات"},
};
// Paired by position with the eight icons in openFilterSheet. This list has "venues", which the
// header row does not offer, so that category can be chosen from the sheet alone.
const LogChip kSheetCategories[] = {
    {"", "همه دسته‌ها"},  {"auth", "ورود و امنیت"},
    {"employees", "کارمندان"},       {"catalog", "منو و اقلام"},
    {"orders", "سفارش‌ها"}, {"inventory", "انبار"},
    {"settings", "تنظیمات"},         {"venues", "شعب و سالن‌ها"},
};
// Unlike the categories, "no limit" has a key of its own here: "all" is what setDateFilter
// receives and what the header compares against to tell whether a time filter is in effect.
const LogChip kSheetDates[] = {
    {"all", "همه زمان‌ها"}, {"today", "امروز"}, {"7days", "۷ روز اخیر"}, {"30days", "۳۰ روز اخیر"}};

// "all" has no case because rebuildHeader asks for a label only when the key is something else. An
// unknown key comes back unchanged, so the chip still shows some text instead of an empty label.
QString logTimeLabel(const QString &key) {
    if (key == QLatin1String("today")) return QStringLiteral("امروز");
    if (key == QLatin1String("7days")) return QStringLiteral("۷ روز اخیر");
    if (key == QLatin1String("30days")) return QStringLiteral("۳۰ روز اخیر");
    return key;
}

// Turns the icon names given by cardActionIcon and sheetActionIcon into drawable icons. "history"
// has no line of its own: it and any unknown name reach the last return.
AppIcon logActionIcon(const QString &name) {
    if (name == QLatin1String("login")) return AppIcon::login;
    if (name == QLatin1String("logout")) return AppIcon::logout;
    if (name == QLatin1String("add")) return AppIcon::addCircle;
    if (name == QLatin1String("delete")) return AppIcon::deleteOutline;
    if (name == QLatin1String("edit")) return AppIcon::edit;
    return AppIcon::history;
}

// A label whose text colour, and fill when it has one, are read from the
// theme at paint time (a style sheet would pin the colours of the theme it
// was made in).
class LogLabel : public QLabel {
public:
    using Colours = std::function<QPair<QColor, QColor>(const ThemeData &)>; // text, fill (invalid: none)
    // Keeps the function, not the colours it yields. It runs again at each paint, so whatever it
    // captures must stay valid for the life of the label; capture by value.
    LogLabel(Colours colours, const QString &text, QWidget *parent)
        : QLabel(text, parent), colours_(std::move(colours)) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        const auto [text, fill] = colours_(AppTheme::of(this));
        // Setting the palette asks for another repaint. Without this comparison each paint would
        // schedule the next one; with it, the second pass finds the colour already in place and
        // stops.
        if (palette().color(QPalette::WindowText) != text) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, text);
            setPalette(p);
        }
        // The painter lives inside this block so that it is finished before QLabel::paintEvent
        // opens its own on the same widget; two active painters on one widget are not allowed. The
        // fill also has to come first, or it would cover the text.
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

// Like logLabel below, but the text colour comes from the given function at paint time instead of
// from the inherited palette. An empty name leaves the object name unset.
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

// For text in the ordinary palette colour. Word wrap lets a long value grow downwards instead of
// widening the sheet; the caller owns nothing, as the label belongs to its parent.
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

// A rounded box: plain, or the red and green tones of a change's two sides.
enum class LogTone { plain, before, after };

// Text colour for the two sides of a change. Any tone other than before gets the success colour,
// so this is meant for before and after, the two tones openDetail passes in.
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
        // A plain box keeps the surface fill and divider border chosen above. The two change tones
        // replace both and thin the border to 30 % opacity, so the soft fill stays the stronger
        // signal.
        if (tone_ == LogTone::before) {
            fill = t.status.dangerSoft;
            border = t.status.danger;
            border.setAlphaF(0.3);
        } else if (tone_ == LogTone::after) {
            fill = t.status.successSoft;
            border = t.status.active;
            border.setAlphaF(0.3);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset puts the centre of the 1 px border on pixel centres. Drawn on the
        // bare rect, the line would straddle the widget's edge and lose its outer half.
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

// The action's pill beside the detail's title: its mark and the category, in the action's colour on a 12 % tint.
class LogActionPill : public QWidget {
public:
    // The bold 12 px font is set on the widget itself because sizeHint measures with the widget's
    // font metrics and paintEvent draws with the same font. Setting it in the painter alone would
    // make the pill too narrow.
    LogActionPill(AppIcon icon, QString text, QString action, QWidget *parent)
        : QWidget(parent), icon_(icon), text_(std::move(text)), action_(std::move(action)) {
        setObjectName(QStringLiteral("activity_detail_pill"));
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(text_);
    }
    // Room for the text plus 14 px of side padding, a 16 px mark and a 6 px gap. Text 60 px wide
    // gives 96 px, of which paintEvent leaves 62 px for the text (27 px off one side, 7 px off the
    // other).
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text_) + 14 + 16 + 6, 28); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor colour = actionColour(action_, t);
        QColor soft = colour;
        soft.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The mark takes the leading side, which is the right one in a right-to-left layout. The
        // text rect below mirrors with it: 27 px are kept free on the mark's side (7 padding, 16
        // mark, 4 gap) and 7 px on the other.
        const QRectF mark(rtl ? width() - 7 - 16 : 7, (height() - 16) / 2.0, 16, 16);
        AppIcons::paint(p, icon_, mark, colour, rtl);
        p.setPen(colour);
        const QRect text = rtl ? rect().adjusted(7, 0, -27, 0) : rect().adjusted(27, 0, -7, 0);
        p.drawText(text, Qt::AlignCenter, text_);
    }

private:
    AppIcon icon_;
    QString text_, action_;
};

// The day's title over its first entry: a small rounded label with a calendar mark.
class LogDayTitle : public QWidget {
public:
    explicit LogDayTitle(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("activity_group_title"));
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString &text) {
        text_ = text;
        // The hint depends on the text, so the layout has to be told to ask again; update alone
        // would repaint the new title in the old width.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    // 44 px over the text's own width: the icon spans 10 to 26 px, the text starts at 30 px, and 8
    // px stay free at the far end. The 6 px left over keep the text from touching its limit.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text_) + 44, 28); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHigh);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QRectF icon(rtl ? width() - 26 : 10, 6, 16, 16);
        AppIcons::paint(p, AppIcon::calendar, icon, t.colors.onSurfaceVariant);
        p.setPen(t.colors.onSurfaceVariant);
        const QRect text = rtl ? QRect(8, 0, width() - 38, height()) : QRect(30, 0, width() - 38, height());
        // AlignAbsolute keeps Qt from swapping left and right by itself in a right-to-left layout.
        // The side is already picked here by hand, and a second swap would put the text at the
        // wrong end.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
    }

private:
    QString text_;
};

// Six placeholder cards while the first page comes: a 44 px rounded square,
// a title bar with a short bar at its end, a line and two pills.
QWidget *activityListSkeleton() {
    // Built without a parent and handed to the list as its loading view. The blocks inside each
    // card belong to that card, and the cards to the group.
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("activity_loading"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 6; ++i) {
        // Staggers the animation down the list and within a card. For the third card (i = 2) the
        // square starts at 0.2, the title bars at 0.25, the line at 0.3 and the pills at 0.35.
        const qreal phase = 0.1 * i;
        auto *card = new LogBox(group);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(AppSpacing::card());
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppSkeleton(44, 44, SkeletonShape::roundedRectangle, std::nullopt, phase, card), 0,
                       Qt::AlignTop);
        auto *text = new QVBoxLayout;
        text->setSpacing(AppSpacing::sm);
        auto *title = new QHBoxLayout;
        title->addWidget(new AppSkeleton(150, 14, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.05, card));
        title->addStretch(1);
        title->addWidget(new AppSkeleton(48, 10, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.05, card));
        text->addLayout(title);
        text->addWidget(new AppSkeleton(190, 12, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.1, card));
        auto *pills = new QHBoxLayout;
        pills->setSpacing(AppSpacing::sm);
        pills->addWidget(new AppSkeleton(64, 20, SkeletonShape::pill, std::nullopt, phase + 0.15, card));
        pills->addWidget(new AppSkeleton(48, 20, SkeletonShape::pill, std::nullopt, phase + 0.15, card));
        pills->addStretch(1);
        text->addLayout(pills);
        row->addLayout(text, 1);
        column->addWidget(card);
    }
    return group;
}

} // namespace

// ---- row: the day's title when the entry opens its day, then the card ----

ActivityLogRow::ActivityLogRow(const ActivityLogModel &entry, const QDateTime &now, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("activity_row_") + entry.id);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    auto *title = new LogDayTitle(this);
    title_ = title;
    // Starts hidden because a row can't know whether it opens its day; that depends on its
    // neighbours. showGroups decides it later through setGroupTitle.
    title->hide();
    // The alignment keeps the title at its own width instead of stretching it across the row. The
    // side is chosen here, so AlignAbsolute stops the layout from mirroring it once more.
    v->addWidget(title, 0, Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    card_ = new ActivityLogCard(entry, now, this);
    v->addWidget(card_);
}

// An empty title hides the label and its space, which is how a row loses a title it had before.
// The text is compared first, so repeated syncs don't cause needless layout work. The cast relies
// on the constructor having put a LogDayTitle in title_.
void ActivityLogRow::setGroupTitle(const QString &title) {
    auto *label = static_cast<LogDayTitle *>(title_);
    if (label->text() != title) label->setText(title);
    title_->setVisible(!title.isEmpty());
}

QString ActivityLogRow::groupTitle() const {
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // page or a parent is not on screen, and the title would then seem to be missing.
    return title_->isHidden() ? QString() : static_cast<LogDayTitle *>(title_)->text();
}

// ---- card ----

ActivityLogCard::ActivityLogCard(ActivityLogModel entry, QDateTime now, QWidget *parent)
    : QWidget(parent), entry_(std::move(entry)), now_(std::move(now)) {
    setObjectName(QStringLiteral("activity_card_") + entry_.id);
    setCursor(Qt::PointingHandCursor);
    // A description that only repeats the title is left out. This flag drives the card's height,
    // the wrapping and the drawing alike, so all three have to go by it and not test the text
    // again.
    showDescription_ = !entry_.description.isEmpty() && entry_.description != entry_.title;
    icon_ = logActionIcon(cardActionIcon(entry_.action));
    // The texts are worked out once, here, so that painting only draws them. The price is that
    // "time ago" stays as it was at now_ until the card is made anew.
    ago_ = AppDateFormatter::formatTimeAgo(entry_.createdAt, now_);
    // An entry without a title shows its raw action name, so the first line is not blank.
    title_ = entry_.title.isEmpty() ? entry_.action : entry_.title;
    actorLine_ = entry_.actor.name + QStringLiteral(" • ") + entry_.actor.roleName;
    pills_ = QStringList{categoryCardLabel(entry_.category), AppDateFormatter::formatTime(entry_.createdAt)};
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No width is known yet, so descriptionLines_ is empty and sizeHint counts one line for a
    // description. The first resize corrects the height if the text needs two.
    setFixedHeight(sizeHint().height());
}

// The description takes one line or two: the card's height follows its width.
QSize ActivityLogCard::sizeHint() const {
    const int lines = showDescription_ ? std::max<int>(1, static_cast<int>(descriptionLines_.size())) : 0;
    // 96 px is the card without a description. Each line adds 18 px and the block 4 px more, so
    // one line gives 118 and two give 136. These numbers must match the steps of y in paintEvent,
    // or the pills will overlap the text or leave a gap.
    return QSize(320, 96 + lines * 18 + (lines > 0 ? 4 : 0));
}

// What is left of the width after the 44 px tile, 12 px padding on both sides, the 12 px gap
// beside the tile and 18 px for the chevron. A 320 px card leaves 222 px. paintEvent and
// resizeEvent share this value, so lines are wrapped to the width they are drawn in.
int ActivityLogCard::textWidth() const { return width() - 44 - 2 * 12 - 12 - 18; }

void ActivityLogCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!showDescription_) return;
    // The size and weight must be those paintEvent uses for the description, or lines that fit
    // when wrapped would be cut when drawn.
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(false);
    const QStringList lines = wrappedLines(entry_.description, f, textWidth(), 2);
    // setFixedHeight below resizes the card again and so re-enters this handler. The width is then
    // unchanged, the lines come out equal, and this return ends the recursion.
    if (lines == descriptionLines_) return;
    descriptionLines_ = lines;
    setFixedHeight(sizeHint().height());
    update();
}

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
    AppIcons::paint(p, icon_, QRectF(icon).adjusted(11, 11, -11, -11), t.colors.onSurfaceVariant, rtl);
    // The left edge of the text column. Left to right it starts after the tile at 12 + 44 + 12 =
    // 68; right to left the tile is on the right, so the column starts at 30, past the padding and
    // the chevron's 18 px.
    const int tx = rtl ? pad + 18 : pad + tile + 12;
    const int tw = textWidth();
    const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    // Draws one line cut with an ellipsis to the width of its rect. It leaves the painter's font
    // and pen changed, so code after a call must set its own before drawing text.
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
    // The age is measured first and the title gets the rest, with 8 px between them. A long title
    // is therefore cut short, while the age stays whole.
    const int agoWidth = QFontMetrics(small).horizontalAdvance(ago) + 8;
    const QString &title = title_;
    line(QRect(rtl ? tx + agoWidth : tx, y, tw - agoWidth, 20), title, t.colors.onSurface, 14, true, start);
    line(QRect(tx, y, tw, 20), ago, t.colors.onSurfaceVariant, 11, false, end);
    y += 24;
    {
        // A person mark and who acted; then, when there is one, a storefront mark and the branch.
        const int mark = 14, gap = 4;
        QFont af = p.font();
        af.setPixelSize(12);
        const QFontMetrics fm(af);
        int used = 0;
        const auto piece = [&](AppIcon icon, const QString &text, bool last) {
            // The text column's width not yet taken. When a mark and its gap no longer fit, the
            // piece is dropped altogether, so no lone icon is drawn over the edge.
            const int room = tw - used;
            if (room <= mark + gap) return;
            const QRectF at(rtl ? tx + tw - used - mark : tx + used, y + 2, mark, mark);
            AppIcons::paint(p, icon, at, t.colors.onSurfaceVariant);
            used += mark + gap;
            // The last piece may use all the space left; an earlier one takes just its text plus 2
            // px. With tw = 222 and an actor line of 100 px, the actor takes 18 + 102 and a 10 px
            // gap, so used is 130 and the branch has 92 px, 74 of them for its name.
            const int w = last ? tw - used : std::min(tw - used, fm.horizontalAdvance(text) + 2);
            line(QRect(rtl ? tx + tw - used - w : tx + used, y, w, 18), text, t.colors.onSurfaceVariant, 12, false,
                 start);
            used += w + 10;
        };
        // Without a branch the actor counts as the last piece and may fill the whole line. With
        // one, a very long actor line can use up the width, and the branch is then not drawn.
        piece(AppIcon::person, actorLine_, !entry_.branch);
        if (entry_.branch) piece(AppIcon::storefront, entry_.branch->name, true);
    }
    y += 22;
    if (showDescription_) {
        // Until the text has been wrapped, the whole description is drawn as one shortened line.
        // That agrees with the single line sizeHint assumes in this state.
        const QStringList lines = descriptionLines_.isEmpty() ? QStringList{entry_.description} : descriptionLines_;
        for (const QString &text : lines) {
            line(QRect(tx, y, tw, 18), text, t.colors.onSurfaceVariant, 12, false, start);
            y += 18;
        }
        y += 4;
    }
    // Two pills: the category and the time of day.
    const QStringList &pills = pills_;
    small.setPixelSize(11);
    p.setFont(small);
    int x = 0;
    const AppIcon marks[] = {categoryCardIcon(entry_.category), AppIcon::clock};
    for (int i = 0; i < pills.size(); ++i) {
        const QString &pill = pills[i];
        // The text plus 32 px: 8 before the mark, 12 for the mark, 2 between, and the rest around
        // the text. The text rect below leaves out 22 px on the mark's side and 6 on the other,
        // which gives the text 4 px to spare.
        const int w = QFontMetrics(small).horizontalAdvance(pill) + 16 + 16;
        const QRectF r(rtl ? tx + tw - x - w : tx + x, y, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHigh);
        p.drawRoundedRect(r, 8, 8);
        const QRectF mark(rtl ? r.right() - 8 - 12 : r.left() + 8, r.top() + 5, 12, 12);
        // The index is held at 1, so a further entry in pills_ would reuse the clock instead of
        // reading past the two marks.
        AppIcons::paint(p, marks[std::min(i, 1)], mark, t.colors.onSurfaceVariant);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(rtl ? r.adjusted(6, 0, -22, 0) : r.adjusted(22, 0, -6, 0), Qt::AlignCenter, pill);
        x += w + 6;
    }
    // The chevron at the end.
    AppIcons::paint(p, AppIcon::chevronEnd, QRectF(rtl ? pad - 4 : width() - pad - 14, height() / 2.0 - 9, 18, 18),
                    t.colors.onSurfaceVariant, rtl);
}

void ActivityLogCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && onTap) onTap();
}

// ---- page ----

ActivityLogsPage::ActivityLogsPage(ActivityLogsPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("activity_logs_page"));
    debounce_ = d_.app.clock().createTimer();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::md));
    outer->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("تاریخچه فعالیت‌ها");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.services = d_.headerServices;
    top.location = d_.location;
    top.insets = QMargins();
    auto *titleBar = new AppPageHeaderTopBar(std::move(top), this);
    titleBar->setObjectName(QStringLiteral("activity_title"));
    outer->addWidget(titleBar);
    search_ = new QLineEdit(this);
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.hintText = QStringLiteral("جستجو در فعالیت‌ها...");
    sp.showFilterButton = true;
    sp.onFilterPressed = [this] { openFilterSheet(); };
    sp.insets = QMargins();
    searchBar_ = new AppPageHeaderSearchBar(std::move(sp), this);
    searchBar_->setObjectName(QStringLiteral("activity_search_bar"));
    search_->setObjectName(QStringLiteral("activity_search"));
    // The button belongs to the search bar, and the cast gives null if it is not a
    // QAbstractButton, hence the check before naming it.
    filterButton_ = qobject_cast<QAbstractButton *>(searchBar_->filterButton());
    if (filterButton_) filterButton_->setObjectName(QStringLiteral("activity_filter_button"));
    outer->addWidget(searchBar_);
    chips_ = new ChipRow(QStringLiteral("activity_category_chips"), 0, this);
    outer->addWidget(chips_);
    summary_ = new QWidget(this);
    // The layout installs itself on summary_ and is owned by it. rebuildHeader fetches it again
    // through layout() and casts it to QHBoxLayout, so the type must stay the same in both places.
    new QHBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(summary_);
    PagedListPage::Params lp;
    lp.name = QStringLiteral("activity");
    lp.loadingView = activityListSkeleton();
    lp.errorTitle = QStringLiteral("خطا در بارگذاری تاریخچه فعالیت‌ها");
    lp.emptyTitle = QStringLiteral("هیچ فعالیتی یافت نشد");
    lp.emptyDescription = QStringLiteral("تاکنون هیچ فعالیتی برای این مجموعه ثبت نشده است.");
    lp.emptyIcon = AppIcon::clock;
    lp.emptyActionLabel = QStringLiteral("پاک کردن فیلترها");
    const QPointer<ActivityLogsPage> self(this);
    lp.onEmptyAction = [self] {
        if (!self) return;
        // Clearing the field would otherwise emit textChanged and start the debounce timer,
        // causing a second filter change 400 ms after the reset. The blocker covers the field for
        // the rest of this callback.
        const QSignalBlocker block(self->search_);
        self->search_->clear();
        self->d_.logs.reset();
    };
    lp.margins = QMargins(0, AppSpacing::sm, 0, AppSpacing::lg);
    PagedListPage::Rows<ActivityLogModel> rows;
    // Entries of one day stand together under its title, in the order the days first come.
    rows.listed = [self](const QList<ActivityLogModel> &entries) {
        // The same grouping is used by showGroups to pick the titled rows. If the two orders
        // differed, a title could stand over an entry in the middle of its day. Once the page is
        // gone the answer is an empty list.
        QList<ActivityLogModel> out;
        if (!self) return out;
        for (const DateGroup &group : groupByDate(entries, self->d_.app.clock().now()))
            out << group.entries;
        return out;
    };
    rows.create = [self](const ActivityLogModel &e) -> QWidget * {
        const QDateTime now = self ? self->d_.app.clock().now().toLocalTime() : QDateTime::currentDateTime();
        auto *row = new ActivityLogRow(e, now);
        // The handler holds its own copy of the entry, so a tap opens the data the card was made
        // from, even if the list's state has been replaced since.
        row->card()->onTap = [self, e] {
            if (self) self->openDetail(e);
        };
        return row;
    };
    list_ = new PagedListPage(std::move(lp), d_.logs.list(), std::move(rows), this);
    if (auto *pull = list_->scaffold()->findChild<QiroRefreshIndicator *>())
        pull->setObjectName(QStringLiteral("activity_refresh"));
    if (AppButton *clear = list_->emptyView()->actionButton())
        clear->setObjectName(QStringLiteral("activity_clear_filters"));
    // Rows come and go as the list syncs, and new entries can change which one opens a day. The
    // titles are therefore handed out again after every sync.
    connect(list_, &PagedListPage::synced, this, [this] { showGroups(); });
    outer->addWidget(list_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] {
        // Each change restarts the wait, so fast typing leads to one search. Three letters typed
        // at 0, 100 and 200 ms set the search once, at about 600 ms.
        debounce_->stop();
        debounce_->start(std::chrono::milliseconds(400), true);
    });
    // The field is read when the timer fires, not when the key was pressed, so the search gets the
    // latest text.
    debounce_->onTimeout([this] { d_.logs.setSearch(search_->text()); });
    connect(&d_.logs, &ActivityLogs::filterChanged, this, [this] { rebuildHeader(); });
    // The employee of the card that opened the page (an empty one clears it).
    if (d_.employeeId) d_.logs.setEmployee(d_.employeeId);
    // Comes after the employee filter is set, so loading is asked for with that filter in place,
    // and after the connections, so that changes it brings are seen.
    d_.logs.ensureLoaded();
    // Both are called by hand once, because d_.logs may hold a filter or entries from before this
    // page existed, and no signal need announce them. From here on the two connections keep the
    // page current.
    rebuildHeader();
    showGroups();
}

ActivityLogsPage::~ActivityLogsPage() = default;

void ActivityLogsPage::rebuildHeader() {
    const ActivityLogsFilterState &f = d_.logs.filter();
    const int active = activeFiltersCount(f);
    searchBar_->setFilterActive(active > 0, active);
    // The chips are made once; a change of filter only moves the selection.
    if (chips_->chips().isEmpty()) {
        // One icon per entry of kHeaderChips, in the same order; at walks through them while the
        // chips are made.
        const AppIcon marks[] = {AppIcon::infinity,    AppIcon::lock,      AppIcon::people,  AppIcon::menuBook,
                                 AppIcon::receiptLong, AppIcon::inventory, AppIcon::settings};
        int at = 0;
        for (const LogChip &c : kHeaderChips) {
            const QString key = QString::fromLatin1(c.key);
            auto *chip = new AppSelectableChip(QString::fromUtf8(c.label), false, chips_->content());
            chip->setObjectName(QStringLiteral("activity_category_") + (key.isEmpty() ? QStringLiteral("all") : key));
            chip->setIcon(marks[at++]);
            // The chip carries its own key, so the selection loop below can match it to the filter
            // without knowing its position in the row.
            chip->setProperty("category", key);
            // A chip is one choice of the category: tapping the chosen one keeps it.
            chip->setOnSelected([this, key, chip](bool) {
                chip->setSelected(true);
                // The chip for all categories has an empty key and must become an empty optional;
                // an empty string inside the optional would count as a category being set.
                d_.logs.setCategory(key.isEmpty() ? std::nullopt : std::optional<QString>(key));
            });
            chips_->addChip(chip);
        }
    }
    for (QWidget *w : chips_->chips())
        if (auto *chip = qobject_cast<AppSelectableChip *>(w)) {
            const QString key = chip->property("category").toString();
            // The all-categories chip is selected when no category is set, the others when their
            // key equals it. With "venues", set from the sheet, no key matches and the row shows
            // no selection.
            chip->setSelected(key.isEmpty() ? !f.category : f.category == key);
        }
    // The summary chips, unlike the category chips, are made anew on every change. Clearing first
    // keeps old ones from piling up and also takes away the stretch added at the end.
    clearLayout(summary_->layout());
    auto *sum = static_cast<QHBoxLayout *>(summary_->layout());
    // A filter in effect reads as a chosen chip; only its cross takes it away (a tap
    // on the words does nothing, so a stray tap does not drop a filter).
    const auto removable = [&](const QString &text, const QString &name, std::function<void()> remove) {
        auto *chip = new AppSelectableChip(text, true, summary_);
        chip->setObjectName(name);
        auto *cross = new AppIconButton(AppIcon::close, 16, 24, {}, chip);
        cross->setObjectName(name + QStringLiteral("_remove"));
        cross->setTooltip(QStringLiteral("حذف فیلتر"));
        // remove is copied into the button. The reference captures of the enclosing lambda end
        // with this method, while the cross can be pressed long afterwards.
        cross->setOnPressed([remove] { remove(); });
        chip->setTrailing(cross);
        sum->addWidget(chip);
    };
    if (f.dateFilterKey != QLatin1String("all"))
        removable(QStringLiteral("زمان: ") + logTimeLabel(f.dateFilterKey), QStringLiteral("activity_time_chip"),
                  [this] { d_.logs.setDateFilter(QStringLiteral("all")); });
    if (f.employeeId && !f.employeeId->isEmpty())
        removable(QStringLiteral("فیلتر کارمند"), QStringLiteral("activity_employee_chip"),
                  [this] { d_.logs.setEmployee(std::nullopt); });
    // The stretch takes the spare width, so the chips keep to the leading side instead of
    // spreading over the row.
    sum->addStretch(1);
    // With no chip in it the strip is hidden; left visible, it would still cost the column an
    // extra gap. The condition repeats the two tests above, so a new kind of chip must be added
    // here too.
    summary_->setVisible(f.dateFilterKey != QLatin1String("all") || (f.employeeId && !f.employeeId->isEmpty()));
}

void ActivityLogsPage::showGroups() {
    // The first entry of each day carries the day's title.
    QHash<QString, QString> titles;
    // Maps the id of a day's first entry to that day's title. With entries 1 and 2 from today and
    // 3 from yesterday, only 1 and 3 are in the map. Before anything is loaded there is no state
    // and the map stays empty.
    if (const auto *state = d_.logs.list().valueOrNull())
        for (const DateGroup &group : groupByDate(state->items, d_.app.clock().now()))
            if (!group.entries.isEmpty()) titles.insert(group.entries.first().id, group.title);
    // Every row is visited, not just those with a title: an id missing from the map yields an
    // empty string, and that removes a title the row no longer deserves, for instance when a newer
    // entry now opens its day.
    const QStringList ids = list_->rowIds();
    for (const QString &id : ids)
        if (auto *row = dynamic_cast<ActivityLogRow *>(list_->row(id))) row->setGroupTitle(titles.value(id));
    shown_ = static_cast<int>(ids.size());
    // The empty view's words: nothing logged yet, or nothing under the filters.
    const ActivityLogsFilterState &f = d_.logs.filter();
    // True when no filter at all is set. It picks the wording of the empty view and hides its
    // clear button, which would have nothing to clear.
    const bool none = !f.searchQuery && !f.category && f.dateFilterKey == QLatin1String("all") && !f.employeeId;
    list_->emptyView()->setTexts(QStringLiteral("هیچ فعالیتی یافت نشد"),
                                 none ? QStringLiteral("تاکنون هیچ فعالیتی برای این مجموعه ثبت نشده است.")
                                      : QStringLiteral("با فیلترهای انتخابی موردی پیدا نشد. فیلترها را پاک کنید."));
    if (AppButton *clear = list_->emptyView()->actionButton()) clear->setVisible(!none);
    // Emitted last, so a listener finds the titles, the row count and the empty view already up to
    // date.
    emit listRebuilt();
}

// ---- sheets ----

void ActivityLogsPage::closeLayer() {
    // Closes the detail sheet without a result, just as its own close button does. With no sheet
    // open this does nothing.
    if (detail_) detail_->closeWith(std::nullopt);
}

// Null while no detail is open. detail_ is a guarded pointer that clears itself when the sheet is
// destroyed, which is why no code here resets it.
QWidget *ActivityLogsPage::layerBox() const { return detail_.data(); }

void ActivityLogsPage::openFilterSheet() {
    const ActivityLogsFilterState &f = d_.logs.filter();
    // Builds one single-choice field of the sheet. The key is the name under which the chosen
    // value comes back in the result map, so it must match the names read after the sheet closes.
    const auto choice = [](const char *key, const QString &label, QList<FilterOption> options, QVariant current) {
        auto field = std::make_shared<ChoiceFilterField>();
        field->key = QString::fromLatin1(key);
        field->label = label;
        field->options = std::move(options);
        field->initialValue = std::move(current);
        return field;
    };
    QList<FilterOption> dates;
    for (const LogChip &c : kSheetDates)
        dates.append({QString::fromUtf8(c.label), QString::fromLatin1(c.key)});
    const AppIcon categoryIcons[] = {AppIcon::infinity,    AppIcon::lock,      AppIcon::people,   AppIcon::menuBook,
                                     AppIcon::receiptLong, AppIcon::inventory, AppIcon::settings, AppIcon::storefront};
    QList<FilterOption> categories;
    int at = 0;
    for (const LogChip &c : kSheetCategories) {
        const QString key = QString::fromLatin1(c.key);
        // "All categories" gets an invalid QVariant as its value, the same as the initial value
        // used when no category is set, so that the two can be matched.
        categories.append(
            {QString::fromUtf8(c.label), key.isEmpty() ? QVariant() : QVariant(key), categoryIcons[at++]});
    }
    FilterFields fields;
    fields << choice("date", QStringLiteral("بازه زمانی"), dates, f.dateFilterKey);
    fields << choice("category", QStringLiteral("دسته‌بندی"), categories,
                     f.category ? QVariant(*f.category) : QVariant());
    const QPointer<ActivityLogsPage> self(this);
    // The fields are captured by value because the coroutine goes on after openFilterSheet has
    // returned. A lambda coroutine reads its captures from the closure, not from its own frame, so
    // spawn is given the callable itself instead of a task already begun.
    const auto run = [self, fields]() -> QCoro::Task<void> {
        if (!self) co_return;
        const QString title = QStringLiteral("فیلتر فعالیت‌ها");
        const QString subtitle = QStringLiteral(
            "محدودسازی تاریخچه فعالیت‌ها بر اساس زمان و دسته‌بندی");
        const std::optional<QVariantMap> result = co_await QiroFilterBottomSheet::show(self, fields, title, subtitle);
        // The page may have been destroyed while the sheet was open, so self is tested again
        // before use. An empty result means no choice was made, and the filters stay as they are.
        if (!self || !result) co_return;
        // Checked before the values are read: a reset goes to d_.logs.reset() as a whole and is
        // not taken apart into date and category.
        if (QiroFilterBottomSheet::isReset(*result)) {
            self->d_.logs.reset();
            co_return;
        }
        const QString date = result->value(QStringLiteral("date")).toString();
        const QVariant category = result->value(QStringLiteral("category"));
        // A missing or empty value falls back to no limit. A result with date "7days" and no valid
        // category sets the time filter to "7days" and clears the category.
        self->d_.logs.setDateFilter(date.isEmpty() ? QStringLiteral("all") : date);
        self->d_.logs.setCategory(category.isValid() && !category.toString().isEmpty()
                                      ? std::optional<QString>(category.toString())
                                      : std::nullopt);
    };
    common::spawn(run, QStringLiteral("activity filters"));
}

void ActivityLogsPage::openDetail(const ActivityLogModel &e) {
    // One detail at a time: a second tap while a sheet is still there is ignored. This works
    // because detail_ is set below before the task that shows the sheet is started.
    if (detail_) return;
    // The entry draws its own title row, so the sheet's header stays hidden.
    QiroBottomSheet::Params params;
    params.hideHeader = true;
    auto *sheet = new QiroBottomSheet(std::move(params));
    sheet->setObjectName(QStringLiteral("activity_detail_sheet"));
    QWidget *body = QiroBottomSheet::newColumn(AppSpacing::m);
    // The cast relies on newColumn giving the body a vertical layout; everything below is added to
    // it from top to bottom.
    auto *v = static_cast<QVBoxLayout *>(body->layout());
    const auto logPrimary = [](const ThemeData &th) { return qMakePair(th.colors.primary, QColor()); };
    auto *head = new QHBoxLayout;
    head->addWidget(
        logLabel(e.title.isEmpty() ? e.action : e.title, body, 17, true, QStringLiteral("activity_detail_title")), 1);
    auto *pill =
        new LogActionPill(logActionIcon(sheetActionIcon(e.action)), categorySheetLabel(e.category), e.action, body);
    head->addWidget(pill);
    v->addLayout(head);
    v->addWidget(logLabel(AppDateFormatter::formatFullDateTime(e.createdAt), body, 12));
    // The same rule as on the card: a description equal to the title is not shown twice.
    if (!e.description.isEmpty() && e.description != e.title) {
        auto *box = new LogBox(body);
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(AppSpacing::card());
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::sm);
        line->addWidget(new LogInfoIcon(box), 0, Qt::AlignTop);
        line->addWidget(logLabel(e.description, box, 13, false, QStringLiteral("activity_detail_description")), 1);
        bv->addLayout(line);
        v->addWidget(box);
    }
    auto *info = new LogBox(body);
    info->setObjectName(QStringLiteral("activity_detail_info"));
    auto *iv = new QVBoxLayout(info);
    iv->setContentsMargins(AppSpacing::card());
    iv->addWidget(logLabel(QStringLiteral("اطلاعات کاربر و سیستم"), info, 14, true));
    // Adds one line with icon, label and value to the info box. ltr is for values such as phone
    // numbers and versions, whose parts would be reordered by right-to-left text rules.
    const auto row = [&](AppIcon icon, const QString &label, const QString &value, bool ltr) {
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::sm);
        r->addWidget(new AppIconView(icon, 16, roles::onSurfaceVariant, info), 0, Qt::AlignVCenter);
        auto *l = logStyled(label, info, 12, false, {},
                            [](const ThemeData &th) { return qMakePair(th.colors.onSurfaceVariant, QColor()); });
        r->addWidget(l);
        auto *val = logLabel(value, info, 13, true, QStringLiteral("activity_detail_row"));
        // Without AlignAbsolute, AlignLeft means the leading side. In a right-to-left sheet a name
        // therefore sits on the right, while a value switched to left-to-right below sits on the
        // left.
        val->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (ltr) val->setLayoutDirection(Qt::LeftToRight);
        r->addWidget(val, 1);
        iv->addLayout(r);
    };
    row(AppIcon::person, QStringLiteral("انجام‌دهنده"),
        e.actor.name + QStringLiteral(" (") + e.actor.roleName + u')', false);
    // An optional can be present and still hold an empty string. Both are tested here and in the
    // optional rows below, so that no label appears without a value.
    if (e.actor.phoneNumber && !e.actor.phoneNumber->isEmpty())
        row(AppIcon::phone, QStringLiteral("شماره تماس"),
            MoneyFormatter::convertEnglishToPersianNumbers(*e.actor.phoneNumber), true);
    if (e.branch) row(AppIcon::storefront, QStringLiteral("شعبه"), e.branch->name, false);
    row(AppIcon::category, QStringLiteral("دسته‌بندی"), categorySheetLabel(e.category), false);
    if (e.deviceModel && !e.deviceModel->isEmpty())
        row(AppIcon::smartphone, QStringLiteral("مدل دستگاه"), *e.deviceModel, true);
    if (e.platform && !e.platform->isEmpty()) {
        QString text = platformLabel(*e.platform);
        // The version is shown only together with a platform. A version of 14 adds " 14" to the
        // platform's label; without one the label stands alone.
        if (e.platformVersion && !e.platformVersion->isEmpty()) text += u' ' + *e.platformVersion;
        row(AppIcon::devices, QStringLiteral("سیستم‌عامل"), text, true);
    }
    if (e.appVersion && !e.appVersion->isEmpty())
        row(AppIcon::verified, QStringLiteral("نسخه برنامه"), u'v' + *e.appVersion, true);
    v->addWidget(info);
    // The object test is needed as well as the empty test: the plain listing below asks the
    // iterator for keys, which only a JSON object has.
    if (e.properties.is_object() && !e.properties.empty()) {
        auto *props = new LogBox(body);
        props->setObjectName(QStringLiteral("activity_detail_properties"));
        auto *pv = new QVBoxLayout(props);
        pv->setContentsMargins(AppSpacing::card());
        // Without recorded changes the list stays empty, and the branch below then lists the
        // properties one by one.
        const QList<ChangeRow> changes = hasChanges(e.properties) ? changeRows(e.properties) : QList<ChangeRow>();
        pv->addWidget(logLabel(hasChanges(e.properties) ? QStringLiteral("تغییرات اعمال شده")
                                                        : QStringLiteral("پارامترهای ثبت شده"),
                               props, 14, true, QStringLiteral("activity_detail_properties_title")));
        // Goes by the rows, not by hasChanges. If that holds but no rows come out, the raw
        // properties are still listed instead of leaving the box with a bare title.
        if (!changes.isEmpty()) {
            for (const ChangeRow &c : changes) {
                auto *label = logStyled(c.label, props, 13, true, QStringLiteral("activity_change_label"), logPrimary);
                pv->addWidget(label);
                auto *pair = new QHBoxLayout;
                const auto side = [&](const QString &caption, const QString &value, LogTone tone, const QString &name) {
                    auto *box = new LogBox(props, tone);
                    auto *bv = new QVBoxLayout(box);
                    bv->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
                    // tone is captured by value because the labels call this at every paint, long
                    // after the loop and the enclosing lambda are gone.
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
                // In a right-to-left row the first box stands on the right, so the arrow points
                // from the old value to the new one. It has no stretch, which leaves the two boxes
                // equal shares of the width.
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
                // Objects and arrays are shown as JSON indented by two spaces, so {"a":1} takes
                // three lines. Single values go through formatLogValue, which also gets the key.
                const QString value = it.value().is_structured() ? QString::fromStdString(it.value().dump(2))
                                                                 : formatLogValue(key, it.value());
                pv->addWidget(logLabel(value, props, 13, false, QStringLiteral("activity_property_value")));
            }
        }
        v->addWidget(props);
    }
    auto *close = new AppButton(QStringLiteral("بستن"), AppButtonType::outline, AppIcon::none, body);
    close->setObjectName(QStringLiteral("activity_detail_close"));
    // The sheet is the context object, so the connection ends with it and the captured pointer is
    // not used after the sheet is gone.
    connect(close, &QAbstractButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
    v->addWidget(close);
    sheet->setBody(body);
    // Set before the task starts, so that the check at the top, closeLayer and layerBox all see
    // the sheet from this moment on.
    detail_ = sheet;
    // The shell's floating button steps aside while the detail is open.
    const QPointer<ActivityLogsPage> self(this);
    const std::function<QCoro::Task<void>()> run = [self, sheet]() -> QCoro::Task<void> {
        self->d_.app.fabVisibility().set(false);
        QiroBottomSheetShowOptions options;
        options.dialogMaxWidth = 620;
        // The sheet is already built, so the builder just hands it over. It must be used for one
        // showing only, as each call would return the same widget.
        const std::function<QWidget *()> builder = [sheet]() -> QWidget * { return sheet; };
        co_await QiroBottomSheet::show(self, builder, options);
        // Reached when the sheet has closed, however that happened. The page may have gone in the
        // meantime, and self is tested because the button's state is reached through it.
        if (self) self->d_.app.fabVisibility().set(true);
    };
    common::spawn(run, QStringLiteral("activity detail"));
}

} // namespace qiro::app::activity
