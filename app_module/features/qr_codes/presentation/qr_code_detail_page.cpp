/*
 * Shows one QR code on a scrolling page and redraws the whole body on each change of state. Data
 * flows one way: reload() fetches into code_ and error_, then rebuild() draws the body from those
 * fields and loading_. Editing goes through the form sheet and ends in another reload(), while
 * deleting goes through a question, then an undo request, then a route change. Image export,
 * printing and the studio are handed to the preview card, which exists only while a code is drawn.
 * Work that waits holds a QPointer to the page, because the page can be deleted before the answer
 * comes.
 */
#include "features/qr_codes/presentation/qr_code_detail_page.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_code_output.h"
#include "features/qr_codes/presentation/qr_code_parts.h"
#include "features/qr_codes/presentation/qr_code_preview_card.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/router.h"
#include "core/undo/delete_with_undo.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace code_parts;

QrCodeDetailPage::QrCodeDetailPage(QrDetailDeps deps, QString id, QWidget *parent)
    : QWidget(parent), d_(deps), id_(std::move(id)) {
    setObjectName(QStringLiteral("qr_code_detail_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(AppSpacing::xxl, AppSpacing::lg, AppSpacing::xxl, AppSpacing::xxl);
    body_->setSpacing(AppSpacing::lg);
    scroll->setWidget(content);
    // The indicator keeps this callback, so it captures a QPointer instead of a bare this; once
    // the page is gone a pull does nothing.
    QPointer<QrCodeDetailPage> self(this);
    auto *pull = new QiroRefreshIndicator([self]() -> QCoro::Task<void> {
        if (self) co_await self->refresh();
    });
    pull->setObjectName(QStringLiteral("qr_detail_refresh"));
    pull->setChild(scroll);
    outer->addWidget(pull, 1);
    rebuild();
    common::spawn(reload(), QStringLiteral("qr detail"));
}

QCoro::Task<void> QrCodeDetailPage::refresh() {
    // The loaded and failed states only; a load under way is not started again.
    if (loading_) co_return;
    d_.codes.refreshDetail(id_); // read from the cloud, not the kept copy
    co_await reload();
}

// Sets loading_ and redraws before the wait, then again after it. The previous code_ stays in
// place during the wait, so code() and edit() still see the old copy until the answer replaces it.
QCoro::Task<void> QrCodeDetailPage::reload() {
    QPointer<QrCodeDetailPage> self(this);
    loading_ = true;
    rebuild();
    // A copy in the coroutine's own frame, so the call does not lean on a member of a page that
    // may go away during the wait.
    const QString id = id_;
    QrCodeLoad load = co_await loadQrCode(d_.codes, id);
    // Checked before any member is touched: the page may have been deleted while the load was
    // waiting.
    if (!self) co_return;
    loading_ = false;
    // Code and error are replaced together. A load that brings no code therefore empties code_,
    // and the redraw takes the error branch with its retry button.
    code_ = std::move(load.code);
    error_ = load.error;
    rebuild();
    emit loaded();
}

// Picks the first state that fits, in this order: no access, loading, no code, loaded. Widgets are
// made anew each time, so pointers to the old ones must not be kept across a call.
void QrCodeDetailPage::rebuild() {
    clearLayout(body_);
    QWidget *content = body_->parentWidget();
    // Rights are read at every redraw, so a change in them shows at the next rebuild() and not
    // before.
    const auto &state = d_.app.vendorContext().state();
    if (!state.canView(kQrModule)) {
        auto *denied = qrFormLabel(QStringLiteral("شما به بخش «کدهای QR» دسترسی ندارید."), content, true);
        denied->setObjectName(QStringLiteral("qr_detail_unauthorized"));
        body_->addWidget(denied);
        body_->addStretch(1);
        return;
    }
    if (loading_) {
        auto *wait = qrFormLabel(QStringLiteral("در حال بارگذاری..."), content);
        wait->setObjectName(QStringLiteral("qr_detail_loading"));
        wait->setAlignment(Qt::AlignCenter);
        body_->addWidget(wait, 1);
        return;
    }
    auto *head = new QHBoxLayout;
    auto *title = qrFormLabel(code_ ? code_->name : QStringLiteral("جزئیات QR Code"), content, true);
    title->setObjectName(QStringLiteral("qr_detail_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    title->setFont(tf);
    head->addWidget(title, 1);
    if (!code_) {
        body_->addLayout(head);
        auto *error = qrFormLabel(error_, content);
        error->setObjectName(QStringLiteral("qr_detail_error"));
        body_->addWidget(error);
        auto *retry = qrFormButton(QStringLiteral("تلاش مجدد"), QStringLiteral("qr_detail_retry"), content,
                                   AppButtonType::outline);
        retry->setMaxWidth(200);
        // Retry takes the path of refresh(), not reload(), so the kept copy is passed over here
        // too.
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(refresh(), QStringLiteral("qr detail")); });
        body_->addWidget(retry, 0, Qt::AlignLeading);
        body_->addStretch(1);
        return;
    }
    // Someone who may view but not manage gets the title, card and rows without these two buttons.
    if (state.canManage(kQrModule)) {
        auto *edit =
            qrFormButton(QStringLiteral("ویرایش"), QStringLiteral("qr_detail_edit"), content, AppButtonType::outline);
        edit->setToolTip(QStringLiteral("ویرایش / بازتخصیص"));
        auto *del = qrFormButton(QStringLiteral("حذف"), QStringLiteral("qr_detail_delete"), content,
                                 AppButtonType::dangerOutline);
        del->setToolTip(QStringLiteral("حذف دائمی"));
        head->addWidget(edit);
        head->addWidget(del);
        connect(edit, &QAbstractButton::clicked, this, [this] { this->edit(); });
        connect(del, &QAbstractButton::clicked, this, [this] { requestDelete(); });
    }
    body_->addLayout(head);
    auto *subtitle = qrFormLabel(qrOwnerLine(*code_), content);
    subtitle->setObjectName(QStringLiteral("qr_detail_subtitle"));
    body_->addWidget(subtitle);
    auto *preview = new QrCodePreviewCard(*code_, d_.app, d_.output, content);
    // Held in a QPointer: when a later redraw deletes the card this turns null, and exportImage(),
    // printCard() and openStudio() then do nothing.
    preview_ = preview;
    body_->addWidget(preview);
    QWidget *rows = qrTechnicalRows(*code_, true, content);
    rows->setMaximumWidth(720);
    auto *centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(rows, 1);
    centre->addStretch(0);
    body_->addLayout(centre);
    body_->addStretch(1);
}

QString QrCodeDetailPage::safeFileName(const QString &name) { return qrSafeFileName(name); }

void QrCodeDetailPage::exportImage() {
    if (preview_) preview_->exportImage();
}

void QrCodeDetailPage::printCard() {
    if (preview_) preview_->printCard();
}

void QrCodeDetailPage::openStudio() {
    if (preview_) preview_->openStudio();
}
void QrCodeDetailPage::edit() {
    if (!code_) return;
    QPointer<QrCodeDetailPage> self(this);
    // A plain reload() is enough after a save, since the form has invalidated this code's kept
    // copy before it reports true.
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, code_, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr detail"));
    });
}

// The flag is set before the dialog opens, so a second click cannot stack another question; either
// answer resets it, and a refusal leaves the code as it was.
void QrCodeDetailPage::requestDelete() {
    if (!code_ || confirmingDelete_) return;
    confirmingDelete_ = true;
    QPointer<QrCodeDetailPage> self(this);
    const QString name = code_->name;
    const std::function<QCoro::Task<void>()> ask = [self, name]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool yes = co_await AppConfirmDialog::show(
            self, QStringLiteral("حذف"), QStringLiteral("آیا از حذف دائمی \"%1\" اطمینان دارید؟").arg(name),
            QStringLiteral("حذف کد QR"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        self->confirmingDelete_ = false;
        if (yes) self->deleteWithUndo();
    };
    common::spawn(ask, QStringLiteral("qr detail delete"));
}

void QrCodeDetailPage::deleteWithUndo() {
    // Checked again because a reload that ended while the question was open may have left no code.
    if (!code_) return;
    // The commit may run after this page is gone, so it captures the repository, the id and the
    // registry, never the page itself.
    QrCodesRepository *codes = &d_.codes;
    const QString id = code_->id;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = code_->name;
    request.entityType = QStringLiteral("qr_code");
    CacheInvalidationRegistry *registry = &d_.app.cloud().cacheInvalidation();
    // Removal comes first: if it throws, the invalidation is skipped and the cached lists stay as
    // they are.
    request.commit = [codes, id, registry]() -> QCoro::Task<void> {
        co_await codes->remove(id);
        AppCacheInvalidationRef(*registry).invalidateQrCodes(id);
    };
    // The undo notice stays on the window after the page has gone.
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), window(), std::move(request));
    // Once this has returned: the route change deletes this page.
    if (Router *router = d_.app.router())
        QMetaObject::invokeMethod(
            router, [router] { router->go(QStringLiteral("/qr-codes")); }, Qt::QueuedConnection);
}

} // namespace qiro::app::qr
