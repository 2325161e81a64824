/*
 * Builds the printers page's cards from plain model data: an agent with a tile for each printer it
 * reports, a routing rule, and the placeholders shown while either list loads. A card reads its
 * model once, in the constructor, keeps just the id and sends taps out through the callbacks it
 * was given, so changed data needs a new card. Role and template strings become label, colour and
 * icon in the two `of` lookups. Colours travel as functions of the theme, which the painted
 * widgets call at paint time. Child widgets belong to their Qt parent.
 */
#include "features/printers/presentation/printer_cards.h"

#include "features/printers/domain/print_outcomes.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace card_parts;

namespace card_parts {

// `figures` picks the typeface used for numbers; the chips, the paper profile and the printer
// count ask for it, names and notes do not. The colour comes as a role, a function of the theme,
// and not as a fixed value.
ThemedLabel *label(const QString &text, qreal size, int weight, ThemedLabel::ColorRole role, QWidget *parent,
                   bool figures) {
    auto *l = new ThemedLabel(text, figures ? AppTypography::figures(size, weight) : AppTypography::font(size, weight),
                              std::move(role), parent);
    return l;
}

// Ground and mark come from one tint, the ground at 14 % opacity and the mark at full strength.
// The tint is asked for here and not stored as a colour, so a repaint after a theme change uses
// the new theme.
void Badge::paintEvent(QPaintEvent *) {
    const QColor c = tint_(AppTheme::of(this));
    QColor bg = c;
    bg.setAlphaF(0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // Half a pixel comes off each side so the smoothed edge stays inside the widget and is not
    // clipped: a 42 px badge draws a shape 41 px across.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (round_)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 8, 8);
    // The printer drawing gets the whole box because its 24-unit grid already leaves a margin. A
    // library icon is inset by 22 % on each side, so in a 32 px badge it is 32 - 2 × 7.04 = 17.92
    // px wide.
    if (icon_ == AppIcon::none)
        paintPrinterGlyph(p, QRectF(rect()), c);
    else
        AppIcons::paint(p, icon_,
                        QRectF(rect()).adjusted(width() * 0.22, height() * 0.22, -width() * 0.22, -height() * 0.22), c);
}

} // namespace card_parts

namespace {

// A small rounded tag in a colour, drawn on the same colour at low opacity.
class TintChip : public QWidget {
public:
    // The parameter `tint` has been moved from by the time the body runs, so the icon and the text
    // must be given `tint_`. They get copies, as paintEvent needs the member for the ground.
    TintChip(const QString &text, ColorRole tint, QWidget *parent, AppIcon icon = AppIcon::none)
        : QWidget(parent), tint_(std::move(tint)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        row->setSpacing(AppSpacing::xs);
        // Without an icon no view is added at all, so the row has no gap before the text.
        if (icon != AppIcon::none) {
            auto *glyph = new AppIconView(icon, 12, tint_, this);
            glyph->setObjectName(QStringLiteral("tintChipIcon"));
            row->addWidget(glyph);
        }
        row->addWidget(label(text, 11, 700, tint_, this, true));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QColor bg = tint_(AppTheme::of(this));
        bg.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        // A radius of half the height makes both ends half circles whatever height the text gives
        // the chip: 20 px high gives a radius of 10.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }

private:
    ColorRole tint_;
};

// A thin line in the theme's divider colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppTheme::of(this).dividerColor); }
};

// The loading placeholders of the agent and rule cards; the page staggers three
// of them by 0.0, 0.08 and 0.16 of the shared 1500 ms shimmer.
QWidget *cardSkeleton(bool rule, qreal offset, QWidget *parent) {
    // The shapes follow the real cards: a round mark, two text bars, a pill for the status chip
    // and a small circle for the menu button. A rule then gets a divider and three short bars
    // where its chips stand, an agent one 48 px block where its printers come. When the head of
    // PrintAgentCard or PrintRuleCard changes, change this too, or the page jumps as the data
    // arrives.
    auto *card = new AppCard(parent, QMargins(14, 12, 14, 12));
    card->setObjectName(rule ? QStringLiteral("printRuleCardSkeleton") : QStringLiteral("printAgentCardSkeleton"));
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    const qreal circle = rule ? 44 : 42;
    head->addWidget(new AppSkeleton(circle, circle, SkeletonShape::circle, std::nullopt, offset, content));
    auto *bars = new QVBoxLayout;
    bars->setSpacing(AppSpacing::xs);
    bars->addWidget(
        new AppSkeleton(rule ? 130 : 140, 14, SkeletonShape::roundedRectangle, std::nullopt, offset, content));
    bars->addWidget(
        new AppSkeleton(rule ? 100 : 90, 12, SkeletonShape::roundedRectangle, std::nullopt, offset, content));
    head->addLayout(bars);
    head->addStretch(1);
    head->addWidget(new AppSkeleton(56, 24, SkeletonShape::pill, std::nullopt, offset, content), 0, Qt::AlignVCenter);
    head->addWidget(new AppSkeleton(24, 24, SkeletonShape::circle, std::nullopt, offset, content), 0, Qt::AlignVCenter);
    v->addLayout(head);
    if (rule) {
        v->addWidget(new Divider(content));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        for (int i = 0; i < 3; ++i)
            row->addWidget(new AppSkeleton(64, 12, SkeletonShape::roundedRectangle, std::nullopt, offset, content));
        row->addStretch(1);
        v->addLayout(row);
    } else {
        v->addWidget(new AppSkeleton(-1, 48, SkeletonShape::roundedRectangle, std::nullopt, offset, content));
    }
    card->setChild(content);
    return card;
}

} // namespace

namespace card_parts {

// The class sits in this file's unnamed namespace, so other files get their divider through this
// function and see a plain QWidget.
QWidget *divider(QWidget *parent) { return new Divider(parent); }

// `offsets` placeholders, one above the other or, `sideBySide`, in a row 12 px apart.
QWidget *cardSkeletons(bool rule, QWidget *parent, std::initializer_list<qreal> offsets, bool sideBySide) {
    auto *group = new AppSkeletonGroup(parent);
    group->setObjectName(rule ? QStringLiteral("printRulesLoading") : QStringLiteral("printAgentsLoading"));
    // The two layout classes give `?:` no common type, so one side is cast to their shared base
    // QBoxLayout. The lines below can then treat both directions alike.
    QBoxLayout *box = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(group)) : new QVBoxLayout(group);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(sideBySide ? AppSpacing::md : AppSpacing::m);
    // Side by side, equal stretch gives the cards equal widths and AlignTop keeps a card from
    // being pulled to the row's full height. In a column neither is needed.
    for (const qreal offset : offsets)
        box->addWidget(cardSkeleton(rule, offset, group), sideBySide ? 1 : 0,
                       sideBySide ? Qt::AlignTop : Qt::Alignment());
    return group;
}

} // namespace card_parts

QWidget *createPrinterTile(const AgentPrinterInfo &printer, QWidget *parent, const std::optional<QString> &problem,
                           const std::function<void()> &onTestPrint, bool longUnreachableWord) {
    // The role is resolved once and copied into the colour role below, because the badge and the
    // chip ask for their colour long after this call has returned.
    const auto visuals = PrinterRoleVisuals::of(printer.role);
    // Three cases: a role with a hue of its own uses it (kitchen gives amber), a known role
    // without one takes the primary colour (cashier), and an unknown role is muted. The member
    // pointer says which hue is meant without fixing its value, so the theme decides at paint
    // time.
    const auto accent = [visuals](const ThemeData &t) {
        return visuals.accent ? t.hues.*visuals.accent : (visuals.known ? t.colors.primary : t.colors.onSurfaceVariant);
    };
    auto *tile = new AppCard(parent, QMargins(10, 8, 10, 8));
    tile->setObjectName(QStringLiteral("printerTile"));
    const bool reachable = printer.reachable;
    // The agent's probe says whether it answers; a job it failed says more.
    const bool trouble = !reachable || problem.has_value();
    // A printer that answers the probe but has a reported problem counts as trouble too: reachable
    // = true with a problem gives the danger colour here and on the state chip below.
    tile->setBorderRole([trouble](const ThemeData &t) { return trouble ? t.status.danger : t.status.active; });
    auto *content = new QWidget(tile);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    auto *badge = new Badge(32, false, accent, content, visuals.icon);
    badge->setObjectName(QStringLiteral("printerRoleBadge"));
    row->addWidget(badge);
    auto *col = new QVBoxLayout;
    col->setSpacing(AppSpacing::xxs);
    auto *name = label(printer.name, 13, 700, kOnSurface, content);
    name->setElide(true);
    col->addWidget(name);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    chips->addWidget(new TintChip(visuals.label, accent, content));
    // The profile may be missing or blank; a blank one adds no label, so no empty gap stands
    // beside the role chip.
    if (printer.paperProfile && !printer.paperProfile->trimmed().isEmpty())
        chips->addWidget(label(*printer.paperProfile, 11, 400, kMuted, content, true));
    chips->addStretch(1);
    col->addLayout(chips);
    if (problem) {
        auto *note = label(
            *problem, 12, 400, [](const ThemeData &t) { return t.colors.error; }, content);
        note->setObjectName(QStringLiteral("printerProblem"));
        note->setWordWrap(true);
        col->addWidget(note);
    }
    if (onTestPrint) {
        // Under the name, so a narrow tile keeps the whole label.
        auto *test = new AppButton(QStringLiteral("چاپ آزمایشی"), AppButtonType::outline, AppIcon::none, content);
        test->setObjectName(QStringLiteral("printerTestPrint"));
        // The size hint becomes the minimum, so the layout cannot squeeze the button below its own
        // label. The handler connected next holds a copy of the callback and has the button as its
        // context, so it ends together with the tile.
        test->setMinimumWidth(test->sizeHint().width());
        QObject::connect(test, &AppButton::clicked, test, [onTestPrint] { onTestPrint(); });
        auto *testRow = new QHBoxLayout;
        testRow->addWidget(test);
        testRow->addStretch(1);
        col->addLayout(testRow);
    }
    row->addLayout(col, 1);
    // Not being reachable outranks a reported problem. With reachable = false and a problem the
    // chip shows the unreachable word; with reachable = true and the same problem it shows the
    // print error. The note above carries the problem's text in both cases.
    const QString state = !reachable ? (longUnreachableWord ? QStringLiteral("قطع ارتباط") : QStringLiteral("قطع"))
                          : problem ? QStringLiteral("خطای چاپ")
                                    : QStringLiteral("در دسترس");
    auto *chip = new TintChip(
        state, [trouble](const ThemeData &t) { return trouble ? t.status.danger : t.status.active; }, content);
    chip->setObjectName(QStringLiteral("printerState"));
    row->addWidget(chip, 0, Qt::AlignVCenter);
    tile->setChild(content);
    return tile;
}

PrinterRoleVisuals PrinterRoleVisuals::of(const QString &role) {
    // Lower-casing makes "Kitchen" and "kitchen" one role. The constants compared below must
    // therefore be written in lower case.
    const QString r = role.toLower();
    if (r == QLatin1String("kitchen"))
        return {QStringLiteral("آشپزخانه"), &ThemeHueColors::amber, true, AppIcon::kitchenPot};
    if (r == QLatin1String("bar"))
        return {QStringLiteral("بار و نوشیدنی"), &ThemeHueColors::purple, true, AppIcon::localBar};
    if (r == QLatin1String("cashier") || r == QLatin1String("pos"))
        return {QStringLiteral("صندوق و فاکتور"), nullptr, true, AppIcon::pointOfSale};
    // An unknown role is shown by its own text, in the case it came in: "Waiter" keeps its capital
    // letter. `known` = false is what makes createPrinterTile mute its colour.
    return {role, nullptr, false, AppIcon::receiptLong};
}

TemplateVisuals TemplateVisuals::of(const std::optional<QString> &kind) {
    // A missing kind becomes an empty string, matches none of the names and ends at the sales
    // invoice below, as an unknown kind does. The names are compared as written, without
    // lower-casing. Each return sets a colour, and PrintRuleCard relies on that: it follows
    // `color` without a null check, so a new case must set one as well.
    const QString k = kind.value_or(QString());
    if (k == QLatin1String("kitchen_ticket") || k == QLatin1String("kitchen"))
        return {QStringLiteral("سفارش آشپزخانه"), &ThemeHueColors::orange, AppIcon::ramenDining};
    if (k == QLatin1String("classic_boxed_receipt"))
        return {QStringLiteral("فاکتور کلاسیک کادربندی"), &ThemeHueColors::teal, AppIcon::receiptLong};
    if (k == QLatin1String("takeaway_grid_receipt"))
        return {QStringLiteral("فاکتور شبکه‌ای بیرون‌بر"), &ThemeHueColors::green,
                AppIcon::shoppingBag};
    if (k == QLatin1String("bar_ticket") || k == QLatin1String("bar"))
        return {QStringLiteral("سفارش بار و نوشیدنی"), &ThemeHueColors::purple, AppIcon::localBar};
    return {QStringLiteral("فاکتور فروش"), &ThemeHueColors::indigo, AppIcon::ticket};
}

PrintAgentCard::PrintAgentCard(const PrintAgentDeviceModel &device, std::function<void()> onTap,
                               std::function<void()> onMore, QWidget *parent, const ProblemOf &problemOf,
                               const OnTestPrint &onTestPrint)
    : QWidget(parent), id_(device.id) {
    setObjectName(QStringLiteral("printAgentCard_") + device.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this, QMargins(14, 12, 14, 12));
    // A card made without a tap callback is not tappable. The handler tests the callback again
    // before it calls it, since calling an empty std::function throws.
    card->setTappable(bool(onTap));
    connect(card, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    outer->addWidget(card);
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    const bool online = device.isOnline;
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new Badge(
        42, true,
        [online](const ThemeData &t) { return online ? ThemeContextX::successText(t) : t.colors.onSurfaceVariant; },
        content));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    auto *name = label(device.name, 15, 700, kOnSurface, content);
    name->setElide(true);
    name->setObjectName(QStringLiteral("printAgentName"));
    names->addWidget(name);
    // A blank branch name is treated like a missing one: the second line then says in words
    // whether the agent is online, and the shop icon is left out.
    const QString branch = device.branchName.value_or(QString()).trimmed();
    auto *sub =
        label(!branch.isEmpty() ? branch : (online ? QStringLiteral("سرویس چاپ فعال") : QStringLiteral("آفلاین")), 12,
              400, kMuted, content);
    sub->setElide(true);
    if (!branch.isEmpty()) {
        // The branch after a shop icon; the state words stand alone.
        auto *where = new QHBoxLayout;
        where->setSpacing(AppSpacing::xs);
        auto *shop = new QLabel(content);
        shop->setObjectName(QStringLiteral("printAgentBranchIcon"));
        shop->setPixmap(AppIcons::icon(AppIcon::store, 14, AppTheme::of(this).colors.onSurfaceVariant).pixmap(14, 14));
        where->addWidget(shop, 0, Qt::AlignVCenter);
        where->addWidget(sub, 1);
        names->addLayout(where);
    } else {
        names->addWidget(sub);
    }
    head->addLayout(names, 1);
    head->addWidget(new AppStatusChip(online ? QStringLiteral("آنلاین") : QStringLiteral("آفلاین"),
                                      online ? AppStatusChipType::success : AppStatusChipType::neutral, AppIcon::none,
                                      content),
                    0, Qt::AlignVCenter);
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 32, {}, content);
    more->setObjectName(QStringLiteral("printAgentMore"));
    more->setToolTip(QStringLiteral("عملیات بیشتر"));
    connect(more, &AppIconButton::clicked, this, [onMore] {
        if (onMore) onMore();
    });
    head->addWidget(more, 0, Qt::AlignVCenter);
    v->addLayout(head);
    // An agent that reports no printers gets neither the divider nor the caption with its count,
    // just the head row.
    if (!device.printers.empty()) {
        v->addWidget(new Divider(content));
        v->addWidget(label(
            QStringLiteral("چاپگرهای متصل (%1)").arg(common::toPersianDigits(QString::number(device.printers.size()))),
            12, 700, kMuted, content, true));
        for (const auto &printer : device.printers) {
            // Left empty, this tells createPrinterTile to leave out the test button. The button
            // needs both a callback and a printer id that is not empty. The printer is captured by
            // value, as the device model may be gone by the time of a press.
            std::function<void()> test;
            if (onTestPrint && printer.id && !printer.id->isEmpty())
                test = [onTestPrint, printer] { onTestPrint(printer); };
            // An agent that is away answers for none of its printers.
            AgentPrinterInfo shown = printer;
            // Done on a copy, for display alone: a printer reported reachable under an offline
            // agent gives true && false = false and is drawn as unreachable. The test callback
            // above still hands on the printer as the agent reported it.
            shown.reachable = shown.reachable && online;
            // `problemOf` is asked here, while the card is built, and is not kept, so a problem
            // reported later shows on the next card built for this agent. A printer without an id
            // has no problem to look up.
            v->addWidget(createPrinterTile(shown, content,
                                           problemOf && printer.id ? problemOf(*printer.id) : std::nullopt, test));
        }
    }
    card->setChild(content);
}

PrintRuleCard::PrintRuleCard(const PrintRoutingRuleModel &rule, bool pending, std::function<void()> onTap,
                             std::function<void()> onMore, QWidget *parent)
    : QWidget(parent), id_(rule.id) {
    setObjectName(QStringLiteral("printRuleCard_") + rule.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, AppSpacing::sm);
    auto *card = new AppCard(this, QMargins(12, 12, 12, 12));
    card->setTappable(bool(onTap));
    connect(card, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    outer->addWidget(card);
    const auto visuals = TemplateVisuals::of(rule.templateKind);
    // The captured member pointer is followed each time a colour is asked for, so the icon and the
    // template chip agree within one theme.
    const auto color = [hue = visuals.color](const ThemeData &t) { return t.hues.*hue; };
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    auto *kindIcon = new AppIconView(visuals.icon, 26, color, content);
    kindIcon->setObjectName(QStringLiteral("printRuleKindIcon"));
    head->addWidget(kindIcon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    // Without a printer name the title falls back to a fixed caption and the first eight
    // characters of the printer's id; `left(8)` gives the whole id when it is shorter.
    const QString title = rule.printerName && !rule.printerName->isEmpty()
                              ? *rule.printerName
                              : QStringLiteral("چاپگر شناسه ") + rule.printerId.left(8);
    auto *titleLabel = label(title, 13, 700, kOnSurface, content);
    titleLabel->setElide(true);
    titleLabel->setObjectName(QStringLiteral("printRuleTitle"));
    names->addWidget(titleLabel);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    chips->addWidget(new TintChip(visuals.label, color, content));
    // One copy is the rule's default and goes unsaid.
    if (rule.copies > 1) {
        auto *copies = new TintChip(common::toPersianDigits(QString::number(rule.copies)) + QStringLiteral(" نسخه"),
                                    kMuted, content);
        copies->setObjectName(QStringLiteral("printRuleCopies"));
        chips->addWidget(copies);
    }
    chips->addStretch(1);
    names->addLayout(chips);
    head->addLayout(names, 1);
    if (pending) {
        auto *chip = new AppStatusChip(QStringLiteral("در انتظار همگام‌سازی"),
                                       AppStatusChipType::warning, AppIcon::none, content);
        chip->setObjectName(QStringLiteral("printRulePending"));
        head->addWidget(chip, 0, Qt::AlignTop);
    }
    auto *status = new AppStatusChip(rule.isActive ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"),
                                     rule.isActive ? AppStatusChipType::success : AppStatusChipType::neutral,
                                     AppIcon::none, content);
    status->setObjectName(QStringLiteral("printRuleStatus"));
    head->addWidget(status, 0, Qt::AlignTop);
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 32, {}, content);
    more->setObjectName(QStringLiteral("printRuleMore"));
    more->setToolTip(QStringLiteral("عملیات بیشتر"));
    connect(more, &AppIconButton::clicked, this, [onMore] {
        if (onMore) onMore();
    });
    head->addWidget(more, 0, Qt::AlignTop);
    v->addLayout(head);
    v->addWidget(new Divider(content));

    // A caption and its chips, each with its icon, wrapping 4 px apart.
    const auto chipRow = [&](const QString &name, const QString &caption,
                             const QList<std::pair<AppIcon, QString>> &chips) {
        auto *host = new QWidget(content);
        host->setObjectName(name);
        auto *row = new FlowLayout(host, AppSpacing::xs, AppSpacing::xs);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label(caption, 11, 400, kMuted, host));
        for (const auto &[icon, l] : chips)
            row->addWidget(new TintChip(
                l, [](const ThemeData &t) { return t.colors.primary; }, host, icon));
        v->addWidget(host);
    };
    QStringList types = rule.fulfillmentTypes;
    // A rule without order types is shown as covering the three known ones, spelled out as chips,
    // so the row is not left empty. The list is a copy and the model stays as it was. A type not
    // known below is shown by its raw text.
    if (types.isEmpty()) types = {QStringLiteral("dine_in"), QStringLiteral("takeaway"), QStringLiteral("delivery")};
    QList<std::pair<AppIcon, QString>> typeChips;
    for (const QString &t : types) {
        if (t == QLatin1String("dine_in"))
            typeChips.append({AppIcon::restaurant, QStringLiteral("سالن")});
        else if (t == QLatin1String("takeaway"))
            typeChips.append({AppIcon::shoppingBag, QStringLiteral("بیرون‌بر")});
        else if (t == QLatin1String("delivery"))
            typeChips.append({AppIcon::deliveryScooter, QStringLiteral("ارسال پیک")});
        else
            typeChips.append({AppIcon::checkCircleOutline, t});
    }
    chipRow(QStringLiteral("printRuleTypes"), QStringLiteral("نوع سفارش:"), typeChips);
    if (!rule.orderSources.isEmpty()) {
        QStringList keys;
        QList<std::pair<AppIcon, QString>> sourceChips;
        for (const QString &source : rule.orderSources) {
            // Matching ignores case and surrounding blanks. Several stored names can mean one
            // thing to the reader, so each is given a key, and the key decides whether a chip is
            // new.
            const QString s = source.trimmed().toLower();
            QString key = source.trimmed(), l = source;
            AppIcon icon = AppIcon::hub;
            if (s == QLatin1String("pos_app") || s == QLatin1String("pos_lan")) {
                key = QStringLiteral("pos");
                l = QStringLiteral("صندوق");
                icon = AppIcon::storefront;
            } else if (s == QLatin1String("qr_scan")) {
                key = s;
                l = QStringLiteral("سفارش QR");
                icon = AppIcon::qrScanner;
            } else if (s == QLatin1String("online_app") || s == QLatin1String("online_web") ||
                       s == QLatin1String("customer_app")) {
                key = QStringLiteral("online");
                l = QStringLiteral("آنلاین");
                icon = AppIcon::language;
            }
            // A blank source has an empty key and is skipped, as is a key already shown. For
            // example [pos_app, pos_lan, online_web] gives the keys pos, pos, online and so two
            // chips, in the order of first appearance.
            if (key.isEmpty() || keys.contains(key)) continue;
            keys << key;
            sourceChips.append({icon, l});
        }
        chipRow(QStringLiteral("printRuleSources"), QStringLiteral("مبدأ سفارش:"), sourceChips);
    }
    card->setChild(content);
}

// ---- the page ----

} // namespace qiro::app::printers
