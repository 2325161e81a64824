/*
 * Shows a proposed pairing of a category with a menu, lets the user switch to another menu, and
 * emits confirmed once with the chosen one. The card's look follows from two pieces of state, the
 * selected menu and the submitted flag: a tap changes one of them and then runs build again, which
 * lays out the whole content anew. The frame and shadow are painted by the card itself, and the
 * pairing line by a small strip widget. Once submitted, the card offers no more choices and has no
 * way back.
 */
#include "features/assistant/presentation/ai_in_chat_confirmation_card.h"
#include "features/assistant/presentation/ai_chat_parts.h"

#include "common/json/lenient.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace qiro::app::assistant {

using namespace chat_parts;

namespace {

// The category and the menu it goes to, side by side in reading order.
class AiPairingStrip : public QWidget {
public:
    AiPairingStrip(QString category, QString menu, QWidget *parent)
        : QWidget(parent), category_(std::move(category)), menu_(std::move(menu)) {
        setObjectName(QStringLiteral("ai_confirmation_pairing"));
        // Reads the members, not the parameters, which have been moved from by now.
        setAccessibleName(text()); // the pairing is painted: this is how it reads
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
        // Hands out the next box of the given width and moves the cursor past it; a call whose
        // result is dropped is just a gap. In a strip 300 px wide, read left to right, the first
        // icon takes 12 to 28 and the gap of 6 moves the cursor to 34. Read right to left, the
        // cursor starts at 288 and the icon takes 272 to 288.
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
        // The category is capped at half of what remains after 100 px, but the cap never drops
        // under 40. At 300 px the cap is 100, so a name 60 px wide takes 62 and one of 150 is
        // elided. AlignAbsolute stops Qt from mirroring the side, which is already picked for the
        // direction.
        p.drawText(place(categoryWidth), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fm.elidedText(category_, Qt::ElideRight, categoryWidth));
        place(8);
        icon(AppIcon::chevronEnd, 14, th(dark).inputIcon);
        place(8);
        icon(AppIcon::menuBook, 16, violet);
        place(6);
        // The menu takes all that is left up to the 12 px margin: at 300 px with a category box of
        // 62 the cursor stands at 148, which leaves 140. Held at zero for a strip too narrow to
        // leave room.
        const int rest = std::max(0, rtl ? at - 12 : width() - 12 - at);
        p.setPen(th(dark).accent.ink);
        p.drawText(place(rest), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   fm.elidedText(menu_, Qt::ElideRight, rest));
    }

private:
    QString category_, menu_;
};

} // namespace

AiInChatConfirmationCard::AiInChatConfirmationCard(QString title, QString description, QString category,
                                                   QString suggestedMenu, QStringList otherMenus, QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      description_(std::move(description)),
      category_(std::move(category)),
      selected_(suggestedMenu) {
    setObjectName(QStringLiteral("ai_confirmation_card"));
    // The suggested menu comes first and repeats are dropped: A with the others B, A, B gives A,
    // B. If only the suggestion remains, build shows no choices.
    options_ << suggestedMenu;
    for (const QString &m : otherMenus)
        if (!options_.contains(m)) options_ << m;
    build();
}

void AiInChatConfirmationCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = chatIsDark(this);
    // The uneven inset leaves room for the shadow, most of it at the bottom.
    const QRectF frame = QRectF(rect()).adjusted(2, 1, -2, -4);
    // A soft shadow under the card.
    p.setPen(Qt::NoPen);
    // Three faint shapes, each larger than the last, overlap: next to the card all three add up,
    // further out only the widest is left, so the edge fades. They are shifted down by 2 px, so
    // the shadow shows at the sides and below, not above the card.
    for (int i = 1; i <= 3; ++i) {
        p.setBrush(withOpacity(th(dark).colors.shadow, 0.016));
        p.drawRoundedRect(frame.translated(0, 2).adjusted(-i, -i + 1, i, i), 12 + i, 12 + i);
    }
    // Violet while waiting, green once the request was sent.
    p.setPen(QPen(borderColor(), 1.2));
    p.setBrush(th(dark).accent.surface);
    p.drawRoundedRect(frame, 12, 12);
}

// Worked out from the submitted flag at each call, so the frame changes only when the card is
// repainted.
QColor AiInChatConfirmationCard::borderColor() const {
    const bool dark = chatIsDark(this);
    const ThemeData &t = th(dark);
    if (submitted_) return withOpacity(t.status.success, 0.4);
    return dark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.45);
}

// Reads the selected menu and the submitted flag, so callers must set these before calling it. It
// runs from the constructor and again from the handlers of the chips and the button that it
// creates itself.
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
    // A single option is no choice, and after sending the menu can no longer change.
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
        // Names are numbered by position in the options, which does not change with the selection:
        // the suggested menu stays number 0.
        for (const QString &m : options_) {
            auto *chip = new AppSelectableChip(m, m == selected_, row);
            chip->setObjectName(QStringLiteral("ai_confirmation_menu_%1").arg(i++));
            chip->setFontSize(11);
            chip->setTone(violet);
            chip->setOnSelected([this, m](bool on) {
                // Choosing the chosen one again keeps it: one menu is always chosen.
                if (!on || m == selected_) return;
                selected_ = m;
                // A full rebuild, because the strip, the chips and the button's label all show the
                // selected menu.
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
            // Guards against a second press, so confirmed is emitted at most once.
            if (submitted_) return;
            // Set before build, which then shows the sent line in place of the button and leaves
            // out the choices.
            submitted_ = true;
            const QString menu = selected_;
            build();
            // The border is painted by the card, not by a child, so it needs its own repaint to
            // turn green.
            update();
            // Comes last, so a receiver finds the card already in its submitted state.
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
        // Matched by object name, so the background and rounding apply to this line and not to the
        // icon and label inside it.
        done->setStyleSheet(QStringLiteral("#ai_confirmation_sent { background: %1; border-radius: 8px; }")
                                .arg(th(dark).status.successSoft.name()));
        done->layout()->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::s));
        col->addWidget(done);
    }
}

} // namespace qiro::app::assistant
