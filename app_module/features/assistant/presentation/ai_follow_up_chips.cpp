/*
 * Lays suggestions out as one row of tappable pills and passes the text of a tapped one on through
 * the chosen signal. The pill paints itself from the current theme and takes its size from its
 * text. All chips are made in the constructor, and a tap changes nothing here: the row stays as it
 * was and can be tapped again.
 */
#include "features/assistant/presentation/ai_follow_up_chips.h"
#include "features/assistant/presentation/ai_chat_parts.h"

#include "common/json/lenient.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiro::app::assistant {

using namespace chat_parts;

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
        // The 28 is the 14 px that paintEvent leaves free on each side of the label, so the two
        // change together: a text 80 px wide in a font 15 px high gives a pill of 108 by 27.
        return {fm.horizontalAdvance(text()) + 28, fm.height() + 12};
    }
    // Stops a layout from squeezing the pill below its text, which is drawn without elision.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool dark = AppTheme::of(this).isDark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 px border, centred on the outline, stays inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        const ThemeData &t = th(dark);
        QColor fill = t.art.followUpFill, label = t.art.followUpInk;
        QColor border = t.art.followUpBorder;
        // The follow-ups made below are not checkable and keep the colours set above.
        if (isCheckable()) {
            const bool on = isChecked();
            fill = on ? th(dark).accent.soft : th(dark).colors.surface;
            border = on ? th(dark).accent.strongBorder : th(dark).colors.outlineVariant;
            label = on ? th(dark).accent.ink : AppTheme::of(this).colors.onSurface;
        }
        // Comes after the colours are chosen, so hovering darkens a checked pill too.
        if (underMouse() || isDown()) fill = fill.darker(104);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setPen(label);
        p.setFont(font());
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignCenter, text());
    }
};

} // namespace

AiFollowUpChips::AiFollowUpChips(const QStringList &suggestions, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_follow_ups"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    // With no suggestions the widget hides itself and no row is made.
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
        // The text is captured by copy, because the loop's reference is gone by the time of a tap.
        connect(chip, &QPushButton::clicked, this, [this, s] { emit chosen(s); });
        row->addChip(chip);
    }
    col->addWidget(row);
}

} // namespace qiro::app::assistant
