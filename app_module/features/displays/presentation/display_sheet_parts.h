/*
 * Gives the display sheets a tappable choice card, a parameter builder and one way to close. A
 * choice reaches the caller through a single callback, whether the card or its radio was tapped.
 * Saving runs the caller's coroutine through saveThenClose, which ends in closeSheet on success
 * and in a toast on failure. closeSheet finds the sheet by climbing the parents of the widget it
 * gets, so that widget must already sit in the sheet.
 */
#pragma once

// What the display sheets share: the tap card, the step badge, the width watch and the sheet's parameters.

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"

#include "shared/components/media/app_image_picker_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qiro::app::displays::sheet_parts {

class SheetTapCard : public AppCard {
public:
    explicit SheetTapCard(std::function<void()> onTap)
        : AppCard(nullptr, QMargins(12, 10, 12, 10)), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acting on release lets a user drag off the card to cancel; an empty callback leaves the
        // tap without effect.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// One menu-mode choice: icon, bold title, the explanation and a radio at its
// end; the chosen card is outlined and tinted in the primary colour.
inline QWidget *modeCard(const QString &value, const QString &current, AppIcon icon, const QString &title,
                         const QString &text, std::function<void()> onTap, const QString &name) {
    const bool selected = value == current;
    auto *card = new SheetTapCard(onTap);
    card->setObjectName(name);
    card->setElevation(0);
    // Only the flag is captured and the colours come from the theme passed in, so a theme switch
    // restyles the card with the same choice. A new choice needs the cards built again.
    displayRestyle(card, [selected](AppCard *c, const ThemeData &t) {
        const QColor tint = t.colors.primaryContainer.isValid() ? t.colors.primaryContainer : t.colors.primary;
        c->setBackgroundColor(selected ? withOpacity(tint, 0.25) : t.colors.surface);
        c->setBorderColor(selected ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.8));
    });
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    if (icon != AppIcon::none)
        row->addWidget(new AppIconView(icon, 22,
                                       selected ? ThemedLabel::ColorRole(roles::primary)
                                                : ThemedLabel::ColorRole(roles::onSurfaceVariant)),
                       0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(displayLabel(title, AppTypography::font(13, 700), selected ? roles::primary : roles::onSurface));
    texts->addWidget(displayLabel(text, AppTypography::font(11), roles::onSurfaceVariant));
    row->addLayout(texts, 1);
    auto *radio = new AppRadio(value, current);
    radio->setObjectName(name + QStringLiteral("_radio"));
    radio->setActiveColor(AppTheme::of(card).colors.primary);
    // The reported value is dropped, since onTap already belongs to this one choice.
    radio->setOnChanged([onTap](const QString &) { onTap(); });
    row->addWidget(radio, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    return card;
}

inline QiroBottomSheet::Params sheetParamsFor(const QString &title, const QString &subtitle, QWidget *body,
                                              QWidget *footer = nullptr) {
    QiroBottomSheet::Params p;
    p.title = title;
    p.subtitle = subtitle;
    p.body = body;
    p.footer = footer;
    return p;
}

inline void closeSheet(QWidget *from, const QVariant &value) {
    if (QiroBottomSheet *sheet = displaySheetOf(from)) {
        // Cleared first, so the sheet no longer counts as edited when closeWith runs.
        sheet->setHasUnsavedChanges(false);
        sheet->closeWith(value);
    }
}

// A sheet's save: the button busy while `write` runs (a second press meanwhile does nothing),
// then the sheet closes with true; a failure shows under `failureTitle` and the sheet stays.
inline void saveThenClose(AppButton *save, const QString &failureTitle, const QString &taskName,
                          std::function<QCoro::Task<void>()> write) {
    if (save->isLoading()) return;
    QPointer<AppButton> guard(save);
    // A lambda's captures live in the function object, not in the coroutine frame, so the function
    // itself goes to spawn instead of a task already made from it.
    const std::function<QCoro::Task<void>()> task = [guard, failureTitle, write]() -> QCoro::Task<void> {
        guard->setLoading(true);
        // Kept past the try so that success and failure share the same check of the button and the
        // same reset.
        std::optional<QString> failure;
        try {
            co_await write();
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is no failure to show: it goes on to spawn and nothing below runs.
            throw;
        } catch (...) {
            failure = userMessage(std::current_exception());
        }
        // The sheet may have been closed while write ran; its outcome stands, but there is no
        // button to reset and no sheet to close.
        if (!guard) co_return;
        guard->setLoading(false);
        if (failure) {
            QiroToast::showError(failureTitle, guard, *failure);
            co_return;
        }
        closeSheet(guard, QVariant(true));
    };
    common::spawn(task, taskName);
}

} // namespace qiro::app::displays::sheet_parts
