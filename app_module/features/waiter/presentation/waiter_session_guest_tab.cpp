/*
 * Builds the guest tab: the guest count card over three fields filled from the sheet's name_,
 * phone_ and notes_. Typing writes straight back to those members, so a rebuild, which makes new
 * fields, shows the text as last typed.
 */
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "features/waiter/presentation/waiter_session_common.h"
#include "shared/components/qiro_confirm_sheets.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::waiter {

QWidget *WaiterSessionSheet::buildGuestTab() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(buildGuestCount());
    auto *name = sessionField(name_, QStringLiteral("مثلاً آقای محمدی"), QStringLiteral("waiter_guest_name"), w);
    auto *phone = sessionField(phone_, QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("waiter_guest_phone"), w);
    auto *notes = sessionField(notes_, QStringLiteral("مثلاً مهمان VIP، سالگرد، درخواست قاشق اضافه..."),
                               QStringLiteral("waiter_guest_notes"), w);
    // Makes a handler for the member it is given. textEdited fires only for the user's typing, so
    // filling a field marks nothing as changed.
    const auto edited = [this](QString *field) {
        return [this, field](const QString &t) {
            *field = t;
            // Only the first edit rebuilds, to bring up the save row; later ones just store text.
            // It is queued so the field finishes its own signal before the body is replaced.
            if (!changed_) {
                changed_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
            }
        };
    };
    connect(name, &QLineEdit::textEdited, this, edited(&name_));
    connect(phone, &QLineEdit::textEdited, this, edited(&phone_));
    connect(notes, &QLineEdit::textEdited, this, edited(&notes_));
    v->addWidget(sessionLabel(QStringLiteral("نام مهمان"), w));
    v->addWidget(name);
    v->addWidget(sessionLabel(QStringLiteral("شماره تماس"), w));
    v->addWidget(phone);
    v->addWidget(sessionLabel(QStringLiteral("یادداشت میز"), w));
    v->addWidget(notes);
    return w;
}

} // namespace qiro::app::waiter
