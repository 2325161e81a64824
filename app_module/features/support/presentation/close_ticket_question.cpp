/*
 * Asks whether to close a support ticket and carries out the answer. The cancel button closes the
 * sheet at once; the confirm button disables both buttons and spawns a coroutine that awaits the
 * conversation's close call. The sheet or the conversation may go away around that wait, so both
 * are held through QPointer. Both paths that close the sheet then call done, if there is one.
 */
#include "features/support/presentation/support_sheet_common.h"
#include "features/support/presentation/support_sheets.h"

#include "common/async/abandoned.h"
#include "core/analytics/interaction_tracker.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::support {

CloseTicketQuestion::CloseTicketQuestion(SupportSheetDeps deps, TicketConversation &conversation,
                                         std::function<void()> done, QWidget *parent)
    : compact::LayerSheet(parent) {
    setObjectName(QStringLiteral("support_close_question"));
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts);
    addHeader(texts, objectName(), QStringLiteral("بستن تیکت پشتیبانی"),
              QStringLiteral("آیا مشکل شما حل شده و مایل به بستن این تیکت هستید؟ در صورت نیاز "
                             "می‌توانید مجدداً پیام ارسال کنید."));
    auto *row = new QHBoxLayout;
    auto *keep = supButton(QStringLiteral("ادامه گفتگو"), QStringLiteral("support_close_cancel"), this);
    auto *ok =
        supButton(QStringLiteral("بستن تیکت"), QStringLiteral("support_close_confirm"), this, AppButtonType::primary);
    row->addWidget(keep, 1);
    row->addWidget(ok, 1);
    v->addLayout(row);
    // deps ends with the constructor, so the handlers capture pointers to the host and the app
    // behind it. Both must outlive the sheet.
    SupportSheetHost *host = &deps.host;
    AppServices *app = &deps.app;
    QPointer<TicketConversation> conv(&conversation);
    connect(keep, &QAbstractButton::clicked, this, [host, this, done] {
        host->closeSheet(this);
        if (done) done();
    });
    connect(ok, &QAbstractButton::clicked, this, [host, app, conv, ok, keep, this, done] {
        ok->setEnabled(false);
        keep->setEnabled(false);
        QPointer<CloseTicketQuestion> self(this);
        common::spawn(
            [host, app, conv, self, done]() -> QCoro::Task<void> {
                if (!conv) co_return;
                // Taken before the wait, because the conversation may be gone when the id is
                // logged.
                const QString id = conv->ticketId();
                bool closed = false;
                try {
                    co_await conv->close();
                    closed = true;
                } catch (const common::WaitAbandoned &) {
                    // An abandoned wait is passed on; the catch-all below would count it as a
                    // failed close.
                    throw;
                } catch (...) {
                }
                if (!self) co_return;
                if (!closed) {
                    // Stays open for another try.
                    for (auto *b : self->findChildren<QAbstractButton *>())
                        b->setEnabled(true);
                    co_return;
                }
                // Reached only after a successful close with the sheet still there, so a failed
                // try logs nothing.
                app->interactionTracker().trackAction(QStringLiteral("close_support_ticket"), id,
                                                      QStringLiteral("support"));
                host->closeSheet(self);
                if (done) done();
            },
            QStringLiteral("support close ticket"));
    });
}

} // namespace qiro::app::support
