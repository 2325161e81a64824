#pragma once

// What the photo enhance sheet and the custom template sheet share: the assistant's purple, buttons, chips and category icons.

#include "core/theme/app_theme.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_icons.h"

#include <QHash>

#include <numbers>

namespace qiro::app::assistant::enhance_parts {

// The assistant's purple, from the theme the widget sits in.
inline QColor aiPurple(const QWidget *w) { return AppTheme::of(w).colors.tertiary; }

// Photos sit on a dark backdrop and under dark pills in both themes.
inline QColor photoScrim(const QWidget *w, qreal opacity) { return withOpacity(AppTheme::of(w).colors.scrim, opacity); }

// The icon of a template category in both sheets' chip rows.
inline AppIcon categoryIcon(const QString &key) {
    static const QHash<QString, AppIcon> icons{
        {QStringLiteral("all"), AppIcon::grid},
        {QStringLiteral("plates"), AppIcon::dinnerDining},
        {QStringLiteral("boards"), AppIcon::fastfood},
        {QStringLiteral("bowls"), AppIcon::ramenDining},
        {QStringLiteral("cold_drinks"), AppIcon::localBar},
        {QStringLiteral("hot_drinks"), AppIcon::coffee},
        {QStringLiteral("desserts"), AppIcon::icecream},
    };
    return icons.value(key, AppIcon::none);
}

inline QiroBottomSheet *enclosingSheet(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *s = qobject_cast<QiroBottomSheet *>(w)) return s;
    return nullptr;
}

} // namespace qiro::app::assistant::enhance_parts
