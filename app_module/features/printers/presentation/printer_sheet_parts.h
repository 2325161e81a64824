#pragma once

// What the printers page's sheets share: labels, chip rows and a monospace face.

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"

#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace qiro::app::printers::sheet_parts {

// Branch choices (each with an id and a name) as the shared branch select takes them.
template <class Choices>
QList<BranchLookupItem> branchSelectItems(const Choices &choices) {
    QList<BranchLookupItem> items;
    for (const auto &c : choices) {
        BranchLookupItem item;
        item.id = c.id;
        item.name = c.name;
        items.append(item);
    }
    return items;
}

inline const auto kOnSurface = [](const ThemeData &t) { return t.colors.onSurface; };

inline const auto kMuted = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };

inline const auto kErrorRed = [](const ThemeData &t) { return t.status.danger; };

inline ThemedLabel *label(const QString &text, qreal size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::figures(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

// A row of chips of which one (or, with `multi`, any number) is chosen.
inline QWidget *chipGroup(const QList<std::pair<QString, QString>> &items, std::function<bool(const QString &)> isOn,
                          std::function<void(const QString &)> onTap, const QString &objectPrefix, QWidget *parent) {
    // Two to a row, so long labels are not cut on a narrow window.
    auto *w = new QWidget(parent);
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(AppSpacing::s);
    grid->setVerticalSpacing(AppSpacing::s);
    int i = 0;
    for (const auto &[value, text] : items) {
        auto *chip = new AppSelectableChip(text, isOn(value), w);
        chip->setObjectName(objectPrefix + value);
        chip->setOnSelected([onTap, value = value](bool) { onTap(value); });
        // Each chip fills its half of the row: a chip as wide as its own
        // measure came out narrower than its bold label and cut it.
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid->addWidget(chip, i / 2, i % 2);
        ++i;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return w;
}

// A monospace face of the same size (addresses read better in one).
inline QFont monospaceLike(const QFont &like) {
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    if (like.pixelSize() > 0)
        mono.setPixelSize(like.pixelSize());
    else if (like.pointSizeF() > 0)
        mono.setPointSizeF(like.pointSizeF());
    return mono;
}

} // namespace qiro::app::printers::sheet_parts
