/*
 * Turns a list of loaded QR codes into printed sheets or a ZIP of images, and keeps a sheet of
 * options in step with that list. The constructor picks a starting branch, draws the body once and
 * starts load(), whose result lands in codes_. The option setters store a value and call
 * rebuild(), which clears the body and draws it again from the fields, ending in refreshPrimary()
 * for the button and progress texts. Both exports take the filtered list before their first wait,
 * hold exporting_ while they work, and report through exported(). Their coroutines can outlive the
 * sheet, so they test a QPointer after waiting before touching members.
 */
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

// The base class takes its parameters in the constructor's initializer list, before the body
// exists, so they are put together in a free function.
QiroBottomSheet::Params batchParams() {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("چاپ و خروجی گروهی کدهای QR");
    return p;
}

// Copies the base font, so the family stays that of the sheet while size and weight change. The
// size is in pixels, not points.
QFont batchFont(const QFont &base, int px, bool bold = false) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

// An absent branch and an empty one mean the same here: no narrowing, and the whole list is
// returned.
std::vector<QrCode> qrBatchFiltered(const std::vector<QrCode> &codes, const std::optional<QString> &branchId) {
    if (!branchId || branchId->isEmpty()) return codes;
    std::vector<QrCode> out;
    // With branch "b1", a code of "b1" stays, a code of "b2" goes, a "venue" code stays even when
    // it carries "b2", and a code with no branch or an empty one stays. The input order is kept,
    // and both exports receive the cards in that order.
    for (const QrCode &c : codes)
        if (c.branchId.value_or(QString()) == *branchId || c.type == QLatin1String("venue") || !c.branchId ||
            c.branchId->isEmpty())
            out.push_back(c);
    return out;
}

QrBatchExportDialog::QrBatchExportDialog(QrBatchExportDeps deps, QrConfig design, QWidget *parent)
    : QiroBottomSheet(batchParams(), parent), d_(deps), design_(std::move(design)) {
    auto *body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(AppSpacing::md);
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(AppSpacing::md);
    setBody(body);
    setFooter(footer);
    setObjectName(QStringLiteral("qr_batch_export_sheet"));
    auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer);
    cancel->setObjectName(QStringLiteral("qr_batch_cancel"));
    primary_ = new AppButton(QStringLiteral("تولید و چاپ PDF"), AppButtonType::primary, AppIcon::none, footer);
    primary_->setObjectName(QStringLiteral("qr_batch_submit"));
    cancel->setFullWidth(true);
    primary_->setFullWidth(true);
    footer->layout()->addWidget(cancel);
    footer->layout()->addWidget(primary_);
    // Equal stretch factors on the two full-width buttons split the footer in half whatever the
    // length of their labels, which matters because the primary label changes during an export.
    static_cast<QHBoxLayout *>(footer->layout())->setStretch(0, 1);
    static_cast<QHBoxLayout *>(footer->layout())->setStretch(1, 1);
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
    // kind_ is read at the click, not when the button is built, so one connection serves both
    // exports however often the kind changes.
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (kind_ == QLatin1String("zip"))
            common::spawn(exportZip(), QStringLiteral("qr batch zip"));
        else
            common::spawn(exportPdf(), QStringLiteral("qr batch pdf"));
    });
    // The branch in scope, else none.
    // The chosen branch, else the one the session is bound to.
    const VendorContextState &context = d_.app.vendorContext().state();
    // The order of these steps matters. An empty choice or "all" is first reduced to no branch,
    // and then the session's own branch fills the gap: a selection of "all" in a session bound to
    // "b7" ends as "b7", while in an unbound session it ends as no filter.
    branch_ = context.selectedBranchId;
    if (branch_ && (branch_->isEmpty() || *branch_ == QLatin1String("all"))) branch_.reset();
    if (!branch_ && context.isBranchBound()) branch_ = context.sessionBranchId;
    d_.app.branchesLookup().ensureLoaded();
    // Branches may arrive after the first drawing, and the filter field appears with this rebuild.
    // During an export it is skipped so the progress row stays in place; the rebuild after a
    // failed or cancelled export picks the branches up.
    connect(&d_.app.branchesLookup(), &AsyncStateBase::changed, this, [this] {
        if (!exporting_) rebuild();
    });
    rebuild();
    common::spawn(load(), QStringLiteral("qr batch load"));
}

QrBatchExportDialog::~QrBatchExportDialog() { *alive_ = false; }

// Runs once from the constructor, after the first rebuild() has drawn the waiting bar. loading_
// stays true until the answer is in, which keeps the primary button disabled. loadedCodes() is
// emitted after the body shows the result, also when the fetch failed and the list is empty.
QCoro::Task<void> QrBatchExportDialog::load() {
    QPointer<QrBatchExportDialog> self(this);
    QrCodesRepository *codes = &d_.codes;
    // The branch is copied into the coroutine's frame, so a setBranch() during the wait changes
    // the filter on screen but not the request under way.
    const std::optional<QString> branch = branch_;
    std::vector<QrCode> all;
    try {
        all = co_await codes->fetchAll(branch);
    } catch (const common::WaitAbandoned &) {
        // This handler has to stand before the catch-all, which would otherwise turn an abandoned
        // wait into an empty list and carry on.
        throw;
    } catch (...) {
        // Nothing loaded: the empty card says so.
        all.clear();
    }
    if (!self) co_return;
    codes_ = std::move(all);
    loading_ = false;
    rebuild();
    emit loadedCodes();
}

// Like the setters after it, this redraws at once, because the selected state of chips and
// switches is fixed when they are built. Widgets of the body must reach these setters through the
// deferred call in rebuild(), since the redraw clears the widget that was clicked.
void QrBatchExportDialog::setKind(const QString &kind) {
    kind_ = kind;
    rebuild();
}
void QrBatchExportDialog::setLayoutName(const QString &layout) {
    layout_ = layout;
    rebuild();
}
void QrBatchExportDialog::setCutLines(bool on) {
    cutLines_ = on;
    rebuild();
}
void QrBatchExportDialog::setImageFormat(const QString &format) {
    format_ = format;
    rebuild();
}
void QrBatchExportDialog::setPixelRatio(double ratio) {
    ratio_ = ratio;
    rebuild();
}
void QrBatchExportDialog::setQrOnly(bool on) {
    qrOnly_ = on;
    rebuild();
}
void QrBatchExportDialog::setBranch(const std::optional<QString> &branchId) {
    // The "all branches" entry of the select field has an empty id, so picking it arrives here as
    // an empty string and is stored as no branch.
    branch_ = branchId && !branchId->isEmpty() ? branchId : std::nullopt;
    rebuild();
}

void QrBatchExportDialog::close() {
    if (QiroModalRoute *route = QiroModalRoute::of(this)) route->pop();
}

// Updates the button and the progress row without redrawing the body, so the ZIP export can call
// it for an image at a time. With current_ 3 and total_ 12 the label ends in (3/12), in Persian
// digits, and the bar stands at 3 of 12.
void QrBatchExportDialog::refreshPrimary() {
    const bool zip = kind_ == QLatin1String("zip");
    QString label;
    if (exporting_)
        label = zip ? common::toPersianDigits(QStringLiteral("آماده‌سازی (%1/%2)").arg(current_).arg(total_))
                    : QStringLiteral("در حال تولید PDF...");
    else
        label = zip ? QStringLiteral("دریافت بسته ZIP") : QStringLiteral("تولید و چاپ PDF");
    primary_->setText(label);
    primary_->setLoading(exporting_);
    // An empty filter result disables the button even when codes are loaded. Both exports repeat
    // the test for an empty list themselves, as they are public and can be called without the
    // button.
    primary_->setEnabled(!loading_ && !filtered().empty() && !exporting_);
    // Both pointers are null unless rebuild() ran in ZIP mode with exporting_ set. A range of 0 to
    // 0 turns the bar into Qt's busy indicator, which covers a total that is not known yet.
    if (bar_) {
        bar_->setRange(0, total_ < 1 ? 0 : total_);
        bar_->setValue(current_);
    }
    if (barText_)
        barText_->setText(common::toPersianDigits(
            QStringLiteral("در حال تولید و فشرده‌سازی تصاویر (%1 / %2)...")
                .arg(current_)
                .arg(total_)));
}

// Redraws the whole body from the fields. The kind chips come first and appear in each state;
// loading and an empty list then end the method early, after their own refreshPrimary() call, so
// the footer button matches the body on those paths too.
void QrBatchExportDialog::rebuild() {
    // The two pointers are cleared before the widgets behind them, so the refreshPrimary() at the
    // end, or a later one, cannot write to a bar that has been taken down.
    bar_ = nullptr;
    barText_ = nullptr;
    clearLayout(body_);
    QWidget *host = body_->parentWidget();
    // Puts a change off until the event loop runs again, when the clicked widget's handler has
    // returned and the widget may be cleared. With the sheet as the timer's context, the call is
    // dropped if the sheet goes first.
    const auto later = [this](std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); };
    const auto chipRow = [&](QBoxLayout *into, const QList<std::tuple<QString, QString, bool>> &chips,
                             std::function<void(const QString &)> pick, bool equal = false) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        for (const auto &[label, value, selected] : chips) {
            auto *chip = new AppSelectableChip(label, selected, host);
            chip->setObjectName(QStringLiteral("qr_batch_") + value);
            chip->setShowCheckmark(!equal);
            const QString v = value;
            // The lambda holds copies of later, pick and v. The click comes long after rebuild()
            // has returned, when references to its locals would dangle.
            chip->setOnSelected([later, pick, v](bool) { later([pick, v] { pick(v); }); });
            row->addWidget(chip, equal ? 1 : 0);
        }
        if (!equal) row->addStretch(1);
        into->addLayout(row);
    };
    const auto heading = [&](const QString &text) {
        body_->addWidget(new ThemedLabel(text, batchFont(font(), 13, true), roles::onSurface, host));
    };
    chipRow(
        body_,
        {{QStringLiteral("چاپ شیت (PDF)"), QStringLiteral("pdf"), kind_ == QLatin1String("pdf")},
         {QStringLiteral("بسته تصاویر (ZIP)"), QStringLiteral("zip"), kind_ == QLatin1String("zip")}},
        [this](const QString &v) { setKind(v); }, true);
    if (loading_) {
        auto *wait = new QProgressBar(host);
        wait->setObjectName(QStringLiteral("qr_batch_loading"));
        wait->setRange(0, 0);
        wait->setTextVisible(false);
        wait->setFixedHeight(6);
        body_->addWidget(wait);
        refreshPrimary();
        return;
    }
    // This looks at the loaded list, not the filtered one. When codes exist but the chosen branch
    // has none, the body goes on to show a count of zero and keeps the branch field, so another
    // branch can still be picked.
    if (codes_.empty()) {
        auto *empty = new AppCard(host, AppSpacing::all(AppSpacing::lg));
        empty->setObjectName(QStringLiteral("qr_batch_empty"));
        auto *t =
            new ThemedLabel(QStringLiteral("کد QR فعالی برای خروجی یافت نشد."), font(), roles::onSurfaceVariant, empty);
        t->setAlignment(Qt::AlignCenter);
        empty->contentLayout()->addWidget(t);
        body_->addWidget(empty);
        refreshPrimary();
        return;
    }
    // The same filter feeds the exports, so the count shown is the number of cards they are
    // handed.
    const std::vector<QrCode> shown = filtered();
    auto *summary = new AppCard(host, AppSpacing::all(AppSpacing::md));
    summary->setObjectName(QStringLiteral("qr_batch_summary"));
    summary->contentLayout()->addWidget(new ThemedLabel(QStringLiteral("تعداد کدهای انتخابی برای خروجی"),
                                                        batchFont(font(), 12), roles::onSurfaceVariant, summary));
    auto *count = new ThemedLabel(common::toPersianDigits(QStringLiteral("%1 عدد کارت QR").arg(shown.size())),
                                  batchFont(font(), 15, true), roles::onSurface, summary);
    count->setObjectName(QStringLiteral("qr_batch_count"));
    summary->contentLayout()->addWidget(count);
    body_->addWidget(summary);
    // The branch filter, only with more than one branch loaded.
    if (const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
        branches && branches->size() > 1) {
        auto *field = new AppSelectInputField(host);
        field->setObjectName(QStringLiteral("qr_batch_branch"));
        field->setLabel(QStringLiteral("فیلتر بر اساس شعبه"));
        field->setPlaceholder(QStringLiteral("انتخاب شعبه"));
        field->setSearchHint(QStringLiteral("جستجوی شعبه..."));
        QList<SearchSelectItem> items{
            {QString(), QStringLiteral("همه شعبه‌ها"), QString(), AppIcon::store, {}}};
        for (const BranchLookupItem &b : *branches)
            items.push_back({b.id, b.name, QString(), AppIcon::storefront, {}});
        field->setItems(items);
        field->setValue(branch_.value_or(QString()));
        field->setOnChanged([this, later](const std::optional<QString> &v) { later([this, v] { setBranch(v); }); });
        body_->addWidget(field);
    }
    if (kind_ == QLatin1String("pdf")) {
        heading(QStringLiteral("چیدمان صفحه و شیت A4"));
        auto *grid = new QVBoxLayout;
        chipRow(grid,
                {{QStringLiteral("۲ × ۲ (۴ کارت / صفحه)"), QStringLiteral("2x2"), layout_ == QLatin1String("2x2")},
                 {QStringLiteral("۲ × ۳ (۶ کارت / صفحه)"), QStringLiteral("2x3"), layout_ == QLatin1String("2x3")}},
                [this](const QString &v) { setLayoutName(v); });
        chipRow(grid,
                {{QStringLiteral("۳ × ۴ (۱۲ برچسب)"), QStringLiteral("3x4"), layout_ == QLatin1String("3x4")},
                 {QStringLiteral("تکی (استند میز)"), QStringLiteral("single"), layout_ == QLatin1String("single")}},
                [this](const QString &v) { setLayoutName(v); });
        body_->addLayout(grid);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(new ThemedLabel(QStringLiteral("خطوط راهنمای برش و قیچی"), batchFont(font(), 13, true),
                                         roles::onSurface, host));
        texts->addWidget(new ThemedLabel(
            QStringLiteral("ترسیم خط‌چین‌های راهنمای برش بین کارت‌ها"),
            batchFont(font(), 11), roles::onSurfaceVariant, host));
        row->addLayout(texts, 1);
        auto *sw = new AppSwitch(cutLines_, host);
        sw->setObjectName(QStringLiteral("qr_batch_cut_lines"));
        sw->setOnChanged([this, later](bool on) { later([this, on] { setCutLines(on); }); });
        row->addWidget(sw);
        body_->addLayout(row);
    } else {
        heading(QStringLiteral("فرمت تصویر خروجی"));
        chipRow(body_,
                {{QStringLiteral("تصویر PNG (شفاف)"), QStringLiteral("png"), format_ == QLatin1String("png")},
                 {QStringLiteral("تصویر JPEG"), QStringLiteral("jpeg"), format_ == QLatin1String("jpeg")}},
                [this](const QString &v) { setImageFormat(v); });
        heading(QStringLiteral("رزولوشن و کیفیت تصویر"));
        auto *ratios = new QVBoxLayout;
        // Comparing doubles with == holds here because the chips set the literals 1.0, 2.0 and
        // 4.0, which are exact in binary. A ratio such as 3.0 passed to setPixelRatio() is kept,
        // but leaves no chip selected.
        chipRow(ratios,
                {{QStringLiteral("استاندارد (Web / 1x)"), QStringLiteral("1x"), ratio_ == 1.0},
                 {QStringLiteral("کیفیت بالا (HD / 2x)"), QStringLiteral("2x"), ratio_ == 2.0}},
                [this](const QString &v) { setPixelRatio(v == QLatin1String("1x") ? 1.0 : 2.0); });
        chipRow(ratios,
                {{QStringLiteral("چاپ حرفه‌ای (300 DPI / 4x)"), QStringLiteral("4x"), ratio_ == 4.0}},
                [this](const QString &) { setPixelRatio(4.0); });
        body_->addLayout(ratios);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(new ThemedLabel(QStringLiteral("فقط تصویر کد QR (بدون فریم و متن)"),
                                         batchFont(font(), 13, true), roles::onSurface, host));
        texts->addWidget(new ThemedLabel(QStringLiteral("خروجی مناسب طراحان گرافیک و چاپ اختصاصی"),
                                         batchFont(font(), 11), roles::onSurfaceVariant, host));
        row->addLayout(texts, 1);
        auto *sw = new AppSwitch(qrOnly_, host);
        sw->setObjectName(QStringLiteral("qr_batch_qr_only"));
        sw->setOnChanged([this, later](bool on) { later([this, on] { setQrOnly(on); }); });
        row->addWidget(sw);
        body_->addLayout(row);
        // The progress row is created here and nowhere else, so exportZip() has to call rebuild()
        // after setting exporting_; refreshPrimary() alone would find no bar to update.
        if (exporting_) {
            bar_ = new QProgressBar(host);
            bar_->setObjectName(QStringLiteral("qr_batch_progress"));
            bar_->setTextVisible(false);
            bar_->setFixedHeight(6);
            body_->addWidget(bar_);
            barText_ = new ThemedLabel(QString(), batchFont(font(), 12), roles::onSurfaceVariant, host);
            body_->addWidget(barText_);
        }
    }
    refreshPrimary();
}

// Prints through a printer that the output's preparePrinter callback sets up. It leaves in three
// ways: a failure shows a toast and keeps the sheet open, a finished print reports a message, and
// a refused or missing callback reports an empty message. The last two close the sheet.
QCoro::Task<void> QrBatchExportDialog::exportPdf() {
    const std::vector<QrCode> list = filtered();
    if (list.empty() || exporting_) co_return;
    QPointer<QrBatchExportDialog> self(this);
    exporting_ = true;
    refreshPrimary();
    // Let the busy label show before the print dialog takes over.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!self) co_return;
    QString failure;
    bool printed = false;
    {
        // The printer lives in its own block, so it is destroyed before the outcome is reported
        // and the sheet closes.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Full page puts the origin at the paper's edge instead of the printable area's, so the
        // sheets are laid out over the whole A4 page.
        printer.setFullPage(true);
        printer.setDocName(QStringLiteral("Qiro_QR_Batch_%1.pdf").arg(list.size()));
        if (d_.output.preparePrinter && d_.output.preparePrinter(printer)) {
            const QrBatchResult result = paintQrSheets(printer, list, design_, layout_, cutLines_);
            // One written card is enough to count as printed. Only a result with nothing written
            // becomes a failure, with the batch summary as its text.
            if (result.written == 0)
                failure = qrBatchSummary(result);
            else
                printed = true;
        }
    }
    if (!self) co_return;
    // The flag drops before rebuild(), otherwise the redrawn button would still be in its busy,
    // disabled state and the print could not be tried again.
    exporting_ = false;
    if (!failure.isEmpty()) {
        d_.app.toastService().showError(this, QStringLiteral("خطا در تولید فایل PDF"), failure);
        emit exported(QStringLiteral("خطا در تولید فایل PDF"), true);
        rebuild();
        co_return;
    }
    // Printed or cancelled, the sheet closes.
    emit exported(printed ? QStringLiteral("برگه‌ها به چاپگر فرستاده شد.") : QString(), false);
    close();
}

// Builds the archive in memory first and asks for a path second, so a run that yields no bytes
// never opens the save prompt. Failure and a cancelled save leave the sheet open with its options
// intact; success closes it.
QCoro::Task<void> QrBatchExportDialog::exportZip() {
    const std::vector<QrCode> list = filtered();
    if (list.empty() || exporting_) co_return;
    QPointer<QrBatchExportDialog> self(this);
    exporting_ = true;
    current_ = 0;
    // The counters are set before rebuild(), so the new bar starts out right: for 12 codes it
    // shows 0 of 12 instead of the numbers of an earlier run.
    total_ = int(list.size());
    rebuild();
    // Hands control back to the event loop for a moment, so the progress row just built can be
    // laid out and painted before the image work occupies the thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!self) co_return;
    // exportQrZip() is a plain call, not awaited, so queued paint events do not get their turn
    // while it runs. That is why the label and the button are repainted directly rather than with
    // update().
    const auto progress = [self](int current, int total) {
        if (!self) return;
        self->current_ = current;
        self->total_ = total;
        self->refreshPrimary();
        // The label and bar repaint between images.
        if (self->barText_) self->barText_->repaint();
        self->primary_->repaint();
    };
    const QrBatchResult result = exportQrZip(list, design_, qrOnly_, ratio_, progress, {}, format_);
    if (!self) co_return;
    QString failure;
    if (result.bytes.isEmpty()) failure = qrBatchSummary(result);
    QString path;
    if (failure.isEmpty()) {
        path = d_.output.savePath ? d_.output.savePath(QStringLiteral("Qiro_QR_Codes_%1_cards.zip").arg(list.size()))
                                  : QString();
        if (!self) co_return;
        // An empty path means a cancelled save only when there was a callback to ask; without one
        // the path is empty from the start.
        if (d_.output.savePath && path.isEmpty()) {
            // The save was cancelled: nothing was written, so nothing is reported; the sheet stays.
            exporting_ = false;
            rebuild();
            co_return;
        }
        if (!path.isEmpty()) {
            QFile file(path);
            // write() returns the number of bytes taken, or -1 on error, so comparing it with the
            // archive's size treats a partial write as a failure as well.
            if (!file.open(QIODevice::WriteOnly) || file.write(result.bytes) != result.bytes.size())
                failure = QStringLiteral("فایل در «%1» نوشته نشد.").arg(path);
        }
    }
    exporting_ = false;
    if (!failure.isEmpty()) {
        d_.app.toastService().showError(this, QStringLiteral("خطا در تولید فایل ZIP"), failure);
        emit exported(QStringLiteral("خطا در تولید فایل ZIP"), true);
        rebuild();
        co_return;
    }
    // As after a share panel closed without sharing, the file was made.
    d_.app.toastService().showMinimal(this, QStringLiteral("فایل ZIP کدهای QR با موفقیت تولید شد."));
    emit exported(QStringLiteral("فایل ZIP کدهای QR با موفقیت تولید شد."), false);
    close();
}

QCoro::Task<void> showQrBatchExportDialog(QWidget *context, QrBatchExportDeps deps, QrConfig design,
                                          std::function<void(const QString &, bool)> onExported) {
    // The builder owns copies of the design and the callback. The copied deps still hold
    // references, so the repository, the services and the output must outlive the sheet. The
    // dialog is also the connection's context, which ends the callback's connection together with
    // the dialog.
    auto builder = [deps, design, onExported]() -> QWidget * {
        auto *dialog = new QrBatchExportDialog(deps, design);
        if (onExported) QObject::connect(dialog, &QrBatchExportDialog::exported, dialog, onExported);
        return dialog;
    };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::qr
