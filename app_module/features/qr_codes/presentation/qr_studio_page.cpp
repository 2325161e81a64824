/*
 * Shows the design studio for one code and carries its result to a file, a printer or the batch
 * dialog. A load sets the loading flag, the code and the error text; a rebuild then empties the
 * body and lays out the one state that these fields and the vendor's permissions call for: denied,
 * loading, failed or the studio. The studio widget exists only in the last state, so the output
 * methods test its pointer first. Outcomes go to one label under the studio and to a signal.
 * Coroutines and queued calls hold the page through a QPointer, since it can be closed before they
 * finish.
 */
#include "features/qr_codes/presentation/qr_studio_page.h"
#include "core/analytics/interaction_tracker.h"
#include "features/qr_codes/presentation/qr_code_output.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/presentation/qr_studio_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace studio_parts;

QrStudioPage::QrStudioPage(QrStudioPageDeps deps, QString id, QWidget *parent)
    : QWidget(parent), d_(deps), id_(std::move(id)) {
    setObjectName(QStringLiteral("qr_studio_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("qr_studio_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(1408);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::md, 96);
    body_->setSpacing(AppSpacing::md);
    scroll->setWidget(content);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    outer->addWidget(scroll);
    rebuild();
    // Comes after body_ is set up, because a QCoro task starts running at the call and its first
    // stretch already rebuilds the body. The sample has nothing to await, so its studio is in
    // place when this line returns.
    common::spawn(reload(), QStringLiteral("qr studio"));
    // The view is recorded once its first frame is up.
    QPointer<QrStudioPage> self(this);
    // The queued call waits for the event loop, so it runs after the constructor has returned.
    // With the page as its context object, Qt drops the call if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->d_.app.interactionTracker().trackView(self->id_, QStringLiteral("qr_customizer_studio"));
        },
        Qt::QueuedConnection);
}

// Fills code_ and error_ and rebuilds on both sides of the wait: once for the loading state, once
// for the outcome. An existing studio is removed by the first of these, so a reload drops a design
// in progress.
QCoro::Task<void> QrStudioPage::reload() {
    QPointer<QrStudioPage> self(this);
    // The sample: nothing to fetch.
    if (id_ == QLatin1String("preview")) {
        loading_ = false;
        code_ = qrStudioSampleCode();
        rebuild();
        emit loaded();
        co_return;
    }
    loading_ = true;
    rebuild();
    // The copy lives in the coroutine frame, so the awaited load does not depend on the page's own
    // member staying alive.
    const QString id = id_;
    QrCodeLoad load = co_await loadQrCode(d_.codes, id);
    // The page may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self) co_return;
    loading_ = false;
    // An empty code is what the rebuild takes for a failed load, and error_ is the text it then
    // shows.
    code_ = std::move(load.code);
    error_ = load.error;
    rebuild();
    emit loaded();
}

void QrStudioPage::rebuild() {
    // studio_ is a raw pointer to a widget in this layout, so it is reset before the layout is
    // emptied. The early returns below then leave it null, which is what the output methods check
    // for.
    studio_ = nullptr;
    clearLayout(body_);
    QWidget *content = body_->parentWidget();
    auto *head = new QWidget(content);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    auto *back = studioButton(QStringLiteral("بازگشت"), QStringLiteral("qr_studio_back"), head, AppButtonType::text);
    back->setMaxWidth(120);
    auto *title = new QLabel(QStringLiteral("طراحی QR"), head);
    title->setObjectName(QStringLiteral("qr_studio_title"));
    title->setFont(sized(title->font(), 20, true));
    hl->addWidget(back);
    hl->addWidget(title, 1);
    const bool sample = id_ == QLatin1String("preview");
    AppServices *app = &d_.app;
    // A loaded code with id "a1" leads back to "/qr-codes/a1"; the sample, or a code that is not
    // there, leads to the list.
    const QString backTo = code_ && !sample ? QStringLiteral("/qr-codes/") + code_->id : QStringLiteral("/qr-codes");
    // Captures the services and the path by value, not the page. Navigation is queued because it
    // may take this page away while its button is still handling the click.
    connect(back, &QAbstractButton::clicked, this, [app, backTo] {
        if (Router *router = app->router())
            QMetaObject::invokeMethod(
                router, [router, backTo] { router->go(backTo); }, Qt::QueuedConnection);
    });
    body_->addWidget(head);
    // Tested after the header is built, so the way back is still offered, and before the other
    // states, so a vendor without view rights sees neither loading nor error text.
    if (!d_.app.vendorContext().state().canView(kStudioModule)) {
        auto *denied = new QLabel(QStringLiteral("شما به بخش «کدهای QR» دسترسی ندارید."), content);
        denied->setObjectName(QStringLiteral("qr_studio_unauthorized"));
        body_->addWidget(denied);
        body_->addStretch(1);
        return;
    }
    if (loading_) {
        auto *wait = new QLabel(QStringLiteral("در حال بارگذاری..."), content);
        wait->setObjectName(QStringLiteral("qr_studio_loading"));
        wait->setAlignment(Qt::AlignCenter);
        body_->addWidget(wait, 1);
        return;
    }
    if (!code_) {
        auto *error = new QLabel(error_, content);
        error->setObjectName(QStringLiteral("qr_studio_error"));
        error->setWordWrap(true);
        body_->addWidget(error);
        auto *retry = studioButton(QStringLiteral("تلاش مجدد"), QStringLiteral("qr_studio_retry"), content);
        retry->setMaxWidth(200);
        connect(retry, &QAbstractButton::clicked, this, [this] {
            d_.codes.refreshDetail(id_); // the kept failure is read again
            common::spawn(reload(), QStringLiteral("qr studio"));
        });
        body_->addWidget(retry, 0, Qt::AlignLeading);
        body_->addStretch(1);
        return;
    }
    // The header's two actions: the batch sheet for everyone, the preset save for managers.
    auto *batch = new AppIconButton(AppIcon::grid, 22, 40, {}, head);
    batch->setObjectName(QStringLiteral("qr_studio_batch_header"));
    batch->setTooltip(QStringLiteral("چاپ گروهی میزها"));
    batch->setOnPressed([this] { openBatchExport(); });
    hl->addWidget(batch);
    if (!sample) {
        const QString line = common::toPersianDigits(code_->name + QStringLiteral("، ") + code_->scopeDisplayName());
        auto *name = new ThemedLabel(line, font(), roles::onSurfaceVariant, content);
        name->setObjectName(QStringLiteral("qr_studio_code"));
        name->setWordWrap(true);
        body_->addWidget(name);
    } else {
        // The sample's table and branch are made up: say so before anything is designed on it.
        auto *note = new ThemedLabel(
            QStringLiteral(
                "قالب نمونه: پیش‌نمایش با یک کد نمونه ساخته شده و به هیچ شعبه یا میزی وصل نیست. "
                "طرح را به‌عنوان قالب آماده ذخیره کنید یا با «چاپ گروهی میزها» روی کدهای میزها بگیرید."),
            font(), roles::onSurfaceVariant, content);
        note->setObjectName(QStringLiteral("qr_studio_template"));
        note->setWordWrap(true);
        body_->addWidget(note);
    }
    // Starts from the code's stored design: its own, else its preset's, else the default.
    studio_ = new QrStudio(QrStudioDeps{d_.codes, d_.app}, content);
    studio_->setSample(*code_);
    studio_->setDesign(sample ? QrConfig{} : code_->effectiveConfig());
    // The braces fill Actions in its declared order: image, card, batch. Swapping two of them
    // would still compile, since all three have the same type.
    studio_->setActions({[this] { exportImage(); }, [this] { printCard(); }, [this] { openBatchExport(); }});
    // Besides its effect in the studio, this flag makes exportImage() and printCard() return at
    // once; openBatchExport() does not look at it.
    studio_->setTemplateOnly(sample);
    if (d_.app.vendorContext().state().canManage(kStudioModule)) {
        auto *save = new AppIconButton(AppIcon::add, 22, 40, {}, head);
        save->setObjectName(QStringLiteral("qr_studio_save_header"));
        save->setTooltip(QStringLiteral("ذخیره به عنوان قالب آماده"));
        hl->addWidget(save);
        // The button sits in the header and the studio in the body, so the press checks that the
        // studio still exists.
        QPointer<QrStudio> studio(studio_);
        save->setOnPressed([studio] {
            if (studio) studio->openSavePresetDialog();
        });
    }
    connect(studio_, &QrStudio::reported, this, [this](const QString &text, bool failed) { showOutput(text, failed); });
    body_->addWidget(studio_);
    // Starts hidden and is found by its object name when there is something to say. A rebuild
    // replaces it, which also clears the last message.
    auto *output = new QLabel(content);
    output->setObjectName(QStringLiteral("qr_studio_output"));
    output->setWordWrap(true);
    output->hide();
    body_->addWidget(output);
    body_->addStretch(1);
}

// The danger colour is read from the theme at the time of the call, and an empty style sheet takes
// it off again after a success. The signal goes out even when the label does not exist, and
// carries the text without the failed flag.
void QrStudioPage::showOutput(const QString &text, bool failed) {
    if (auto *label = findChild<QLabel *>(QStringLiteral("qr_studio_output"))) {
        label->setText(text);
        label->setStyleSheet(failed ? QStringLiteral("color:%1;").arg(AppTheme::of(this).status.danger.name())
                                    : QString());
        label->show();
    }
    emit finished(text);
}

void QrStudioPage::exportImage() {
    if (!code_ || !studio_ || !d_.output.savePath || studio_->templateOnly()) return;
    studio_->setExporting(true);
    const QString path = d_.output.savePath(qrImageFileName(code_->name));
    // A rebuild while the path was being chosen would have reset studio_, so it is tested again
    // before use.
    if (!studio_) return;
    studio_->setExporting(false);
    if (path.isEmpty()) return;
    // Rendered only once a path is known, so a cancelled choice costs no drawing. A preview 300
    // pixels wide on screen gives a file 1200 wide.
    const QImage image = studio_->previewImage(4);
    if (!writeQrPng(image, path)) {
        // Tells two failures apart: a null image means the code itself could not be drawn,
        // anything else that the file could not be written.
        showOutput(image.isNull() ? QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code_->name)
                                  : QStringLiteral("ذخیره تصویر ممکن نشد."),
                   true);
        return;
    }
    showOutput(QStringLiteral("تصویر کد «%1» ذخیره شد.").arg(code_->name), false);
}

void QrStudioPage::printCard() {
    if (!code_ || !studio_ || !d_.output.preparePrinter || studio_->templateOnly()) return;
    // Drawn before the printer is set up, so a code that cannot be rendered is reported without
    // asking for a printer.
    const QImage image = studio_->previewImage(3);
    if (image.isNull()) {
        showOutput(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code_->name), true);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUpQrPrinter(printer, code_->name);
    // A refusal here ends the print without a message, as an empty path does for the image.
    if (!d_.output.preparePrinter(printer)) return;
    if (!printQrImage(printer, image)) {
        showOutput(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(code_->name), true);
        return;
    }
    showOutput(QStringLiteral("کارت به چاپگر فرستاده شد."), false);
}

void QrStudioPage::openBatchExport() {
    if (!studio_) return;
    // A copy, so the export keeps the design as it was when the dialog opened.
    const QrConfig design = studio_->design();
    // A PNG's message from before would read as this export's outcome: it goes, and the sheet's own takes its place.
    if (auto *label = findChild<QLabel *>(QStringLiteral("qr_studio_output"))) label->hide();
    QPointer<QrStudioPage> self(this);
    common::spawn(showQrBatchExportDialog(this, QrBatchExportDeps{d_.codes, d_.app, d_.output}, design,
                                          [self](const QString &text, bool failed) {
                                              // An empty text means there is nothing to report, so
                                              // the label stays hidden.
                                              if (self && !text.isEmpty()) self->showOutput(text, failed);
                                          }),
                  QStringLiteral("qr batch export"));
}

} // namespace qiro::app::qr
