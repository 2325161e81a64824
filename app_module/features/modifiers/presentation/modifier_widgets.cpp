/*
 * Builds the small widgets and texts that the modifier screens share: labels, pills, chips,
 * badges, a branch section, a delete zone and a save footer. The factory functions return widgets
 * without a parent, so the caller's layout or parent takes ownership, while the branch and delete
 * helpers add straight to a layout they are given. Two private classes paint themselves and read
 * the theme during each paint; the style-sheet pills instead hand callbacks to the theme helpers.
 * Both painted classes compute a size hint from the same font and gaps that their paint code uses,
 * so the two must change together.
 */
#include "features/modifiers/presentation/modifier_widgets.h"

#include "core/theme/app_spacing.h"
#include "features/modifiers/presentation/modifier_page_deps.h"

#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/section_cards.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qiro::app::modifiers {

// Word wrap lets a long text grow downwards instead of forcing its column wider.
ThemedLabel *modifierLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole color) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(color));
    l->setWordWrap(true);
    return l;
}

// Rounds to two decimals, then strips the trailing zeros and a dot left bare: 2.50 gives 2.5 and
// 10.00 gives 10. Formatting with a fixed two decimals first is what protects whole numbers,
// because the zeros at the end then stand after a dot; a plain "10" would lose its own zero to the
// pattern.
QString persianNumber(double value) {
    QString text = QString::number(value, 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return common::toPersianDigits(text);
}

// A range keeps both ends even when they are equal, so 2 and 2 reads "۲ تا ۲"; one-of-one alone
// has the short form.
QString selectionLead(int min, int max) {
    if (min == 1 && max == 1) return QStringLiteral("۱ انتخاب");
    return common::toPersianDigits(QString::number(min)) + QStringLiteral(" تا ") +
           common::toPersianDigits(QString::number(max));
}

// Takes one of two shapes: with an icon, a frame holding an icon label and a text label; without
// one, a single styled label. Callers should rely on QWidget alone, since the concrete class
// differs.
QWidget *modifierPill(const QString &text, ThemedLabel::ColorRole fg, ThemedLabel::ColorRole bg,
                      const QString &objectName, std::optional<AppIcon> icon) {
    if (icon) {
        auto *pill = new QFrame;
        // The frame needs a name here because its style rule selects by it. A bare QFrame rule
        // would also reach the labels inside, as QLabel derives from QFrame, and give them the
        // background too.
        pill->setObjectName(objectName.isEmpty() ? QStringLiteral("modifier_pill") : objectName);
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        styleSheetFromTheme(pill, [pill, bg](const ThemeData &t) {
            // The HexArgb form keeps the alpha of soft tones such as tealSoft at 0.14; the plain
            // name() would turn them opaque.
            return QStringLiteral("QFrame#%1{background:%2;border-radius:9px;}")
                .arg(pill->objectName(), bg(t).name(QColor::HexArgb));
        });
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(AppSpacing::s, AppSpacing::xxs, AppSpacing::sm, AppSpacing::xxs);
        row->setSpacing(AppSpacing::xs);
        auto *mark = new QLabel;
        // Copied out of the optional so the theme callback holds its own value and not a reference
        // to a parameter of this call.
        const AppIcon glyph = *icon;
        followThemeOf(mark, [mark, glyph, fg](const ThemeData &t) {
            mark->setPixmap(AppIcons::icon(glyph, 12, fg(t)).pixmap(12, 12));
        });
        row->addWidget(mark);
        auto *label = new QLabel(text);
        label->setFont(AppTypography::font(11, 700));
        styleSheetFromTheme(label, [fg](const ThemeData &t) {
            return QStringLiteral("color:%1;background:transparent;").arg(fg(t).name());
        });
        row->addWidget(label);
        // The frame has no text of its own, so the accessible name carries it.
        pill->setAccessibleName(text);
        return pill;
    }
    // This style sheet has no selector, so an empty object name does no harm here.
    auto *pill = new QLabel(text);
    pill->setObjectName(objectName);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    pill->setFont(AppTypography::font(11, 700));
    styleSheetFromTheme(pill, [fg, bg](const ThemeData &t) {
        return QStringLiteral("color:%1;background:%2;border-radius:9px;padding:2px 9px;")
            .arg(fg(t).name(), bg(t).name(QColor::HexArgb));
    });
    return pill;
}

namespace {

// Paints an icon and an optional label by hand, mirrored for right-to-left layouts. An empty text
// leaves just the icon.
class ModifierInfoChip : public QWidget {
public:
    ModifierInfoChip(QString text, AppIcon icon, ThemedLabel::ColorRole color)
        : text_(std::move(text)), icon_(icon), color_(std::move(color)) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setAccessibleName(text_);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        // The 4 is the gap after the icon and the 2 is slack against clipping: a text 40 px wide
        // gives 16 + 46 = 62, and painting then has 62 - 20 = 42 px for it. Empty text drops the
        // gap as well, for a 16 px wide chip.
        const int label = text_.isEmpty() ? 0 : 4 + QFontMetrics(font13()).horizontalAdvance(text_) + 2;
        return {16 + label, 22};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        // An unset colour role is an empty function and must not be called, hence the test before
        // falling back to the muted tone.
        const QColor c = color_ ? color_(t) : t.colors.onSurfaceVariant;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF icon(rtl ? width() - 16 : 0, (height() - 16) / 2.0, 16, 16);
        AppIcons::paint(p, icon_, icon, c, rtl);
        if (text_.isEmpty()) return;
        p.setPen(c);
        p.setFont(font13());
        const QRectF label = rtl ? QRectF(0, 0, width() - 20, height()) : QRectF(20, 0, width() - 20, height());
        // The side is already chosen from the layout direction; AlignAbsolute keeps Qt from
        // swapping left and right a second time.
        p.drawText(label, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
    }

private:
    // Shared by sizeHint() and paintEvent(), so the measured width is that of the drawn text.
    static QFont font13() { return AppTypography::figures(13, 600); }
    QString text_;
    AppIcon icon_;
    ThemedLabel::ColorRole color_;
};

// The required / optional pill: an icon and a bold label in a bordered pill,
// in the colours of the theme it is drawn in.
class RequirementBadge : public QWidget {
public:
    explicit RequirementBadge(bool required) : required_(required) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setToolTip(label());
    }
    QString label() const { return required_ ? QStringLiteral("اجباری") : QStringLiteral("اختیاری"); }
    QSize sizeHint() const override {
        // Left padding, icon, gap, text and right padding. A label 30 px wide gives 65, of which
        // painting leaves 31 px for the text.
        return {9 + 12 + 4 + QFontMetrics(AppTypography::figures(11, 700)).horizontalAdvance(label()) + 10, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QColor fg, bg, border;
        if (required_) {
            fg = t.status.onWarningSoft;
            bg = t.status.warningSoft;
            border = withOpacity(t.status.warning, 0.6);
        } else {
            fg = t.colors.onSurfaceVariant;
            bg = withOpacity(t.colors.surfaceContainerHighest, t.isDark ? 0.9 : 0.85);
            border = withOpacity(t.colors.outlineVariant, 0.5);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The insets keep the border stroke and the shadow inside the widget: at a height of 24
        // the pill ends at 22.5, and its shadow, one pixel lower, at 23.5.
        const QRectF pill = QRectF(rect()).adjusted(1, 0.5, -1, -1.5);
        // A faint shadow a pixel below.
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.shadow, 0.04));
        p.drawRoundedRect(pill.translated(0, 1), pill.height() / 2, pill.height() / 2);
        p.setBrush(bg);
        p.setPen(QPen(border, 0.8));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Measured from the pill's leading edge. With a width of 65 the pill spans 1 to 64, so the
        // icon starts at 10 from left to right and at 43.5 from right to left.
        const qreal iconX = rtl ? pill.right() - 9 - 11.5 : pill.left() + 9;
        const QRectF icon(iconX, pill.center().y() - 5.75, 11.5, 11.5);
        if (required_) {
            // The priority mark: a bar over a dot.
            p.setPen(Qt::NoPen);
            p.setBrush(fg);
            // In the 11.5 px icon box the bar covers 0.5 to 7.5 and the dot 8.8 to 11.4, which
            // leaves a gap of 1.3 px between them.
            p.drawRoundedRect(QRectF(icon.center().x() - 1.1, icon.top() + 0.5, 2.2, 7), 1.1, 1.1);
            p.drawEllipse(QPointF(icon.center().x(), icon.bottom() - 1.4), 1.3, 1.3);
        } else {
            AppIcons::paint(p, AppIcon::checkCircleOutline, icon, fg, rtl);
        }
        p.setPen(fg);
        p.setFont(AppTypography::figures(11, 700));
        const QRectF text =
            rtl ? QRectF(pill.left() + 8, pill.top(), iconX - 3.5 - pill.left() - 8, pill.height())
                : QRectF(icon.right() + 3.5, pill.top(), pill.right() - 8 - icon.right() - 3.5, pill.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), label());
    }

private:
    bool required_;
};

} // namespace

QWidget *modifierInfoChip(const QString &text, AppIcon icon, ThemedLabel::ColorRole color, const QString &objectName) {
    auto *chip = new ModifierInfoChip(text, icon, std::move(color));
    chip->setObjectName(objectName);
    return chip;
}

// Uses the info chip without text, so the tooltip is what puts the state into words. The inactive
// case passes an empty colour role, which the chip paints in its muted tone.
QWidget *modifierStatusIcon(bool active, const QString &objectName) {
    auto *chip = new ModifierInfoChip(QString(), active ? AppIcon::checkCircleFilled : AppIcon::close,
                                      active ? ThemedLabel::ColorRole(tones::active) : ThemedLabel::ColorRole());
    chip->setObjectName(objectName);
    chip->setToolTip(active ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"));
    return chip;
}

QWidget *requirementBadge(bool required) {
    auto *badge = new RequirementBadge(required);
    badge->setObjectName(required ? QStringLiteral("modifier_badge_required")
                                  : QStringLiteral("modifier_badge_optional"));
    return badge;
}

// Returns nullopt while the branches load, so the caller can tell "not known yet" from an empty
// list. Rows are just appended, so a caller that refills the same layout has to clear it first.
std::optional<QList<ModifierBranchChoice>> branchSectionChoices(const ModifierPageDeps &deps, QVBoxLayout *rows,
                                                                QWidget *heading, QWidget *box,
                                                                const QString &loadingName) {
    // Failure is tested first and outranks loading. It hides the heading and box and suppresses
    // the "no branches" text, yet whatever branches() still holds is returned. Visibility is set
    // on each call, so the section reappears once the failure is gone.
    const bool failed = deps.branchesFailed && deps.branchesFailed();
    heading->setVisible(!failed);
    box->setVisible(!failed);
    if (!failed && deps.branchesLoading && deps.branchesLoading()) {
        auto *placeholder = new AppSkeleton(-1, 80);
        placeholder->setObjectName(loadingName);
        rows->addWidget(placeholder);
        return std::nullopt;
    }
    QList<ModifierBranchChoice> shown = deps.branches ? deps.branches() : QList<ModifierBranchChoice>();
    if (shown.isEmpty() && !failed)
        rows->addWidget(modifierLabel(
            QStringLiteral("هیچ شعبه‌ای برای این فروشگاه ثبت نشده است."), 13, 400,
            roles::onSurfaceVariant));
    return shown;
}

AppDangerZoneSection *addModifierDeleteZone(QVBoxLayout *to, const QString &title, const QString &text,
                                            const QString &prefix) {
    to->addSpacing(12);
    auto *danger = new AppDangerZoneSection(title, text, title, {});
    danger->setObjectName(prefix + QStringLiteral("_danger"));
    danger->button()->setObjectName(prefix + QStringLiteral("_delete"));
    to->addWidget(danger);
    return danger;
}

// The button belongs to the footer through its layout, so the returned pointer lives as long as
// the footer. The manage flag decides just whether the note is added; the button's enabled state
// is left to the caller.
std::pair<QWidget *, AppButton *> modifierSaveFooter(const QString &label, const QString &name, bool manage) {
    auto *footer = new QWidget;
    auto *l = new QVBoxLayout(footer);
    l->setContentsMargins(0, 0, 0, 0);
    auto *save = new AppButton(label, AppButtonType::primary, AppIcon::check);
    save->setObjectName(name);
    save->setFullWidth(true);
    l->addWidget(save);
    if (!manage) {
        auto *note = modifierLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), 12, 400, roles::error);
        note->setAlignment(Qt::AlignCenter);
        l->addWidget(note);
    }
    return {footer, save};
}

} // namespace qiro::app::modifiers
