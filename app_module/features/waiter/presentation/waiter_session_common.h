/*
 * Small factories give the sheet's controls one look and, for buttons and fields, an object name
 * they can be found by; the parent passed in owns each widget. Labels turn their digits Persian
 * here, so callers pass plain numbers.
 */
#pragma once

// The buttons, labels and fields the table session sheet's tabs and seating share.

#include "common/text/persian_digits.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"

#include <QLabel>
#include <QLineEdit>

#include <set>

namespace qiro::app::waiter {

inline AppButton *sessionButton(const QString &text, const QString &name, AppButtonType type, QWidget *parent,
                                AppIcon icon = AppIcon::none) {
    auto *b = new AppButton(text, type, icon, parent);
    b->setObjectName(name);
    b->setHeight(38);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

inline QLabel *sessionLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(common::toPersianDigits(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// The value goes in unconverted, unlike a label's text: what the waiter edits is read back into
// the sheet, so it must stay as it was stored.
inline QLineEdit *sessionField(const QString &value, const QString &hint, const QString &name, QWidget *parent) {
    auto *e = new QLineEdit(value, parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    return e;
}

} // namespace qiro::app::waiter
