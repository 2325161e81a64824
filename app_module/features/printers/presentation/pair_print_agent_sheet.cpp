/*
 * Pairs a print agent with a branch by the code the agent shows, typed, scanned or passed in when
 * the sheet opens. rebuild() draws the sheet from the feature's state and the members, so the
 * other methods set members first and then call it. submit() is the path through: it checks branch
 * and code, sends the pairing, and either closes the sheet and starts a background refresh or
 * shows the failure; a refused branch goes through resolveBranch() first. The account scope taken
 * at opening guards these steps, and a shared alive flag protects the members after a wait.
 */
#include "features/printers/presentation/pair_print_agent_sheet.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/state_error.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"

#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <algorithm>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// Re-reads the branch's agents and printers a few times after pairing, until
// the new agent reports its printers.
QCoro::Task<void> reconcileAfterPairing(QPointer<PrintersFeature> feature, QString branchId, QString deviceId,
                                        bool hadPrinters) {
    // A device that already came with printers gets one pass after 1.2 seconds. Otherwise there
    // are up to three, and as each wait starts after the previous pass, they begin at about 0.7,
    // 2.2 and 4.7 seconds plus the time of the requests.
    const QList<int> waits = hadPrinters ? QList<int>{1200} : QList<int>{700, 1500, 2500};
    for (int ms : waits) {
        // The system clock's sleep ends with the application, not after it.
        co_await common::systemClock().sleep(std::chrono::milliseconds(ms));
        // This coroutine runs on after the sheet has closed, so it holds the feature weakly and
        // checks it again after each wait.
        if (!feature) co_return;
        try {
            // Cleared ahead of the listing, so that the devices kept from before the pairing do
            // not hide the new one.
            feature->repository().clearDeviceCache(branchId);
            const std::optional<QString> branch = branchId;
            const auto devices = co_await feature->repository().listDevices(branch, true);
            if (!feature) co_return;
            co_await feature->repository().fetchPrinters(branchId, true);
            if (!feature) co_return;
            // Done on each pass that got both answers, and before the early exit, so the pass that
            // finally sees the printers is announced too.
            feature->invalidatePrintersOf(branchId);
            for (const auto &d : devices)
                if (d.id == deviceId && !d.printers.empty()) co_return;
        } catch (const std::exception &) {
            // The next pass tries again.
        }
    }
}

} // namespace

// Rethrows the stored exception to sort it by type. The first handler that fits wins, so the
// specific types have to stand before std::exception.
QString PairPrintAgentSheet::pairingFailureText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return userMessage(e);
    } catch (const StateError &e) {
        // The guards of the repository and the registry say what went wrong in their own words.
        return QStringLiteral("Bad state: ") + e.message();
    } catch (const std::exception &e) {
        // Takes the prefix out of the text, so "Exception: code expired" is shown as "code
        // expired".
        return QString::fromUtf8(e.what()).remove(QStringLiteral("Exception: "));
    } catch (...) {
    }
    // Reached by what is not a std::exception and fits none of the handlers above; the empty last
    // handler lets it fall through to the general text.
    return userMessage(failure);
}

PairPrintAgentSheet::PairPrintAgentSheet(PrintersFeature &feature, const QString &code, QWidget *parent)
    : QiroBottomSheet(QiroBottomSheet::titled(QStringLiteral("اتصال سرویس چاپ قیرو"), {}), parent),
      feature_(feature),
      body_(QiroBottomSheet::newColumn(AppSpacing::md)),
      footer_(QiroBottomSheet::newColumn(AppSpacing::sm)) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("pairPrintAgentSheet"));
    setLayoutDirection(Qt::RightToLeft);
    code_ = new AppTextController(code, this);
    name_ = new AppTextController({}, this);
    // Made once: the sheet rebuilds whenever the printers' state changes, and
    // a field made anew would take the focus (and the cursor) from the user.
    codeField_ = new AppTextField(code_, body_);
    codeField_->setObjectName(QStringLiteral("pairCodeField"));
    codeField_->setLabel(QStringLiteral("کد اتصال (۶ رقمی)"));
    scan_ =
        new AppButton(QStringLiteral("اسکن QR Code از روی مانیتور"), AppButtonType::outline, AppIcon::qrScanner, body_);
    scan_->setObjectName(QStringLiteral("pairScanButton"));
    connect(scan_, &AppButton::clicked, this,
            [this] { common::spawn(openScanner(), QStringLiteral("scan print agent code")); });
    codeField_->setHint(QStringLiteral("مثلا AB12CD"));
    nameField_ = new AppTextField(name_, body_);
    nameField_->setObjectName(QStringLiteral("pairNameField"));
    nameField_->setLabel(QStringLiteral("نام دستگاه (اختیاری)"));
    nameField_->setHint(QStringLiteral("مثلا چاپگر صندوق اصلی"));
    scopeAtOpen_ = feature_.accountScope();
    const QString filter = feature_.branchFilter();
    // An empty filter means no single branch is chosen, and selectedBranch_ then stays unset until
    // the user picks one or a recheck leaves just one.
    if (!filter.isEmpty()) selectedBranch_ = filter;
    submit_ = new AppButton(QStringLiteral("تایید و اتصال"), AppButtonType::primary, AppIcon::none, footer_);
    submit_->setObjectName(QStringLiteral("pairSubmitButton"));
    submit_->setFullWidth(true);
    connect(submit_, &AppButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("pair print agent")); });
    footer_->layout()->addWidget(submit_);
    feature_.watch(
        this, [this] { rebuild(); }, false);
    // rebuild() uses the scan button, both fields and the submit button without checking them, so
    // the first call has to come after all four are made.
    rebuild();
    // After the first frame, while the sheet is still open.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(QStringLiteral("pair_sheet"), QStringLiteral("printer_agent"));
    });
}

// A running submit() or resolveBranch() holds its own copy of this flag and stops there instead of
// using the destroyed sheet.
PairPrintAgentSheet::~PairPrintAgentSheet() { *alive_ = false; }

QCoro::Task<void> PairPrintAgentSheet::show(QWidget *context, PrintersFeature &feature, QString code) {
    QPointer<PrintersFeature> f(&feature);
    // Named: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    std::function<QWidget *()> builder = [f, code]() -> QWidget * { return new PairPrintAgentSheet(*f, code); };
    // The code often comes from the agent, whose own window then lies over
    // this one: the sheet is of no use behind it.
    if (QWidget *window = context ? context->window() : nullptr) {
        // Raising a minimized window does not restore it, so it is brought back to normal first.
        // Without a context this step is skipped.
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
    co_await QiroBottomSheet::show(context, builder);
}

// Accepts a bare code or an address that carries it. Both " ab12cd " and an address ending in
// ?code=ab12cd give AB12CD. An address with no code in its query comes back whole, in capitals.
QString PairPrintAgentSheet::codeFromScan(const QString &scanned) {
    QString value = scanned.trimmed();
    const QUrl url(value);
    if (url.isValid() && url.hasQuery()) {
        const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("code"));
        if (!code.isEmpty()) value = code;
    }
    return value.toUpper();
}

// Answers an id only if it is in the current list, so a choice that has vanished is not used. With
// b2 chosen and a list of b1 and b3 the answer is empty; with b1 alone it is b1, chosen or not.
// Before a list has loaded it is empty as well.
QString PairPrintAgentSheet::selectedBranch() const {
    const auto choices = currentChoices();
    if (!choices) return {};
    for (const auto &c : *choices)
        if (selectedBranch_ && c.id == *selectedBranch_) return c.id;
    if (choices->size() == 1) return choices->front().id;
    return {};
}

void PairPrintAgentSheet::rebuild() {
    // The code and name fields keep their widgets (and the typed text); the rest is rebuilt.
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    // These three have to leave the layout before clearLayout, which would otherwise take them
    // along with the rest. They are added again further down, in their order.
    layout->removeWidget(scan_);
    layout->removeWidget(codeField_);
    layout->removeWidget(nameField_);
    clearLayout(layout);
    const bool scopeChanged = feature_.accountScope() != scopeAtOpen_;
    // While a refused branch has not been settled, the list is treated as unknown. That hides the
    // branch choice and turns the submit button into a retry.
    const auto choices = rejectedBranch_ ? std::nullopt : currentChoices();
    const QString selected = selectedBranch();
    const bool lookupFailed = !choices && !rejectedBranch_ && feature_.branchChoicesFailed();
    if (choices && !choices->empty()) {
        // The shared branch select (it shows itself for two branches or more).
        BranchSelectorField::Params params;
        if (!selected.isEmpty()) params.selectedBranchId = selected;
        params.branches = sheet_parts::branchSelectItems(*choices);
        params.enabled = !feature_.isBranchBound();
        params.onChanged = [this](const QString &v) {
            if (selectedBranch_ == v) return;
            selectedBranch_ = v;
            errorText_.reset();
            // Put off to the next turn of the event loop, because rebuild() clears away the very
            // field whose callback is running here.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        };
        auto *field = new BranchSelectorField(std::move(params), nullptr, body_);
        field->setObjectName(QStringLiteral("pairBranchField"));
        layout->addWidget(field);
    }
    if (choices && choices->size() == 1) {
        layout->addWidget(label(QStringLiteral("شعبه مقصد: ") + choices->front().name, 13, 700, kOnSurface, body_));
    }
    layout->addWidget(label(
        QStringLiteral(
            "کد اتصال نمایش داده شده در نرم‌افزار چاپگر کامپیوتر را اسکن یا وارد کنید."),
        13, 400, kMuted, body_));
    scan_->setEnabled(!submitting_);
    layout->addWidget(scan_);
    codeField_->setEnabled(!submitting_);
    layout->addWidget(codeField_);
    nameField_->setEnabled(!submitting_);
    layout->addWidget(nameField_);
    auto *note = new AppCard(body_, QMargins(12, 10, 12, 10));
    note->setChild(label(
        QStringLiteral(
            "جفت‌سازی ابری وضعیت و دستورات چاپ اینترنتی را متصل می‌کند. برای چاپ مستقیم با سرعت بالا در شبکه محلی (LAN)، کلید محلی را در بخش") +
            QStringLiteral(" \"تنظیم چاپ مستقیم (LAN)\" وارد کنید."),
        12, 400, kMuted, note));
    layout->addWidget(note);

    // One line at most is shown, and the first match wins: a changed account, then the text left
    // by the last action, then an empty list, then a failed loading of the branches.
    std::optional<QString> line;
    if (scopeChanged)
        line = QStringLiteral("حساب تغییر کرده است. پنجره اتصال را دوباره باز کنید.");
    else if (errorText_)
        line = errorText_;
    else if (choices && choices->empty())
        line =
            feature_.isBranchBound()
                ? QStringLiteral(
                      "شعبه اختصاص‌یافته در دسترس نیست. با مدیر مجموعه تماس بگیرید.")
                : QStringLiteral("شعبه‌ای برای اتصال در دسترس نیست.");
    else if (lookupFailed && !resolving_)
        line = QStringLiteral("دریافت شعبه‌ها ممکن نبود. دوباره تلاش کنید.");
    if (line) {
        error_ = label(*line, 13, 600, kErrorRed, body_);
        error_->setObjectName(QStringLiteral("pairErrorLine"));
        error_->setAlignment(Qt::AlignCenter);
        layout->addWidget(error_);
    } else {
        // The former label went with clearLayout, so the pointer must not outlive it.
        error_ = nullptr;
    }
    // Waiting for a list, either the first one or the recheck after a refusal. A changed account
    // ends the waiting state, since its result would no longer be used.
    const bool busy =
        !scopeChanged && (resolving_ || (!choices && !rejectedBranch_ && feature_.branchChoicesLoading()));
    // With no list and nothing loading, the button offers another try, and submit() then fetches
    // the branches instead of pairing.
    const QString submitLabel = choices || busy ? QStringLiteral("تایید و اتصال") : QStringLiteral("تلاش دوباره");
    if (submit_->text() != submitLabel) submit_->setText(submitLabel);
    submit_->setLoading(!scopeChanged && (busy || submitting_));
    // A missing list leaves the button enabled, because pressing it is how the user retries. A
    // list that came back empty disables it, as there is nothing to pair with.
    submit_->setEnabled(feature_.canManagePrintAgents() && !scopeChanged && !submitting_ && !busy &&
                        (!choices || !choices->empty()));
}

// The list from a recheck takes precedence over the feature's own, which may still contain the
// refused branch. A failed recheck leaves freshChoices_ unset, so this falls back to the feature's
// list while rejectedBranch_ keeps rebuild() from showing it.
std::optional<std::vector<PrintersFeature::BranchChoice>> PairPrintAgentSheet::currentChoices() const {
    return freshChoices_ ? freshChoices_ : feature_.branchChoices();
}

QCoro::Task<void> PairPrintAgentSheet::openScanner() {
    const QString title = QStringLiteral("اسکن QR Code سرویس چاپ");
    QPointer<PairPrintAgentSheet> self(this);
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    // The sheet can be gone by the time the scanner closes. A cancelled or blank scan leaves the
    // typed code alone, and a good one just fills the field: the user still confirms.
    if (!self || !scanned || scanned->trimmed().isEmpty()) co_return;
    code_->setText(codeFromScan(*scanned));
}

// Asks the cloud for the vendor's branches again after it refused the branch;
// answers whether the rejected branch is gone.
QCoro::Task<bool> PairPrintAgentSheet::resolveBranch(QString rejected) {
    const auto alive = alive_;
    resolving_ = true;
    // Set before the rebuild, so the old list disappears while the question is open. It is cleared
    // only when a list arrives.
    rejectedBranch_ = rejected;
    rebuild();
    const std::optional<QString> rejectedId = rejected;
    const std::optional<std::vector<PrintersFeature::BranchChoice>> fresh =
        co_await feature_.recheckBranches(rejectedId);
    if (!*alive) co_return false;
    resolving_ = false;
    if (feature_.accountScope() != scopeAtOpen_) {
        // The answer may belong to the other account, so no list from a recheck is kept.
        freshChoices_.reset();
        errorText_ = QStringLiteral("حساب تغییر کرده است. پنجره اتصال را دوباره باز کنید.");
        rebuild();
        co_return false;
    }
    freshChoices_ = fresh;
    bool gone = false;
    // rejectedBranch_ stays set here, so the next press of the button asks again rather than
    // pairing.
    if (!fresh) {
        errorText_ = QStringLiteral("دریافت شعبه‌ها ممکن نبود. دوباره تلاش کنید.");
    } else {
        rejectedBranch_.reset();
        // An empty list counts as gone too, since none_of is true for it.
        gone = std::none_of(fresh->begin(), fresh->end(), [&](const auto &c) { return c.id == rejected; });
        if (fresh->empty()) {
            selectedBranch_.reset();
            errorText_ =
                feature_.isBranchBound()
                    ? QStringLiteral(
                          "شعبه اختصاص‌یافته در دسترس نیست. با مدیر مجموعه تماس بگیرید.")
                    : QStringLiteral("شعبه‌ای برای اتصال در دسترس نیست.");
        } else {
            const bool kept = selectedBranch_ && std::any_of(fresh->begin(), fresh->end(),
                                                             [&](const auto &c) { return c.id == *selectedBranch_; });
            // A choice still on the list is kept. If b2 was chosen and b1 and b3 come back, the
            // user has to choose again; if b1 alone comes back, it is preselected, but the pairing
            // still waits for a new press.
            if (!kept) selectedBranch_ = fresh->size() == 1 ? std::optional(fresh->front().id) : std::nullopt;
            if (gone)
                errorText_ = QStringLiteral("شعبه قبلی در دسترس نیست. شعبه مقصد را بررسی و اتصال را تأیید کنید.");
            else
                errorText_.reset();
        }
    }
    rebuild();
    co_return gone;
}

// One button serves three actions: asking again about a refused branch, loading the branches after
// a failure, or pairing. Each press does one of them, so the user sees the resulting list before a
// pairing goes out.
QCoro::Task<void> PairPrintAgentSheet::submit() {
    if (submitting_ || resolving_ || !feature_.canManagePrintAgents() || feature_.accountScope() != scopeAtOpen_)
        co_return;
    if (rejectedBranch_) {
        const QString rejected = *rejectedBranch_;
        co_await resolveBranch(rejected);
        co_return;
    }
    if (!currentChoices() && feature_.branchChoicesFailed()) {
        errorText_.reset();
        feature_.reloadBranchChoices();
        rebuild();
        co_return;
    }
    const QString branch = selectedBranch();
    if (branch.isEmpty()) {
        errorText_ = QStringLiteral("لطفاً ابتدا یک شعبه را انتخاب کنید.");
        rebuild();
        co_return;
    }
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        // Shown at the field itself rather than in the shared error line, so no rebuild is needed.
        if (codeField_) codeField_->setErrorText(QStringLiteral("لطفاً کد اتصال را وارد کنید"));
        co_return;
    }
    const QString name = name_->text().trimmed();
    const std::optional<QString> deviceName = name.isEmpty() ? std::nullopt : std::optional(name);
    // Set before the rebuild, which reads it to disable the fields and show the loading state, and
    // before the wait, so a second press is turned away by the check at the top.
    submitting_ = true;
    errorText_.reset();
    rebuild();
    const auto alive = alive_;
    QPointer<PrintersFeature> feature(&feature_);
    std::exception_ptr failure;
    PrintAgentDeviceModel device;
    try {
        device = co_await feature_.pairDevice(branch, deviceName, code);
    } catch (...) {
        // Kept for later, because C++ does not allow co_await inside a catch handler and the
        // handling below may have to wait for resolveBranch().
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        // No failure text is set: rebuild() gives the changed account its own line, which goes
        // before any other.
        if (feature_.accountScope() != scopeAtOpen_) {
            submitting_ = false;
            rebuild();
            co_return;
        }
        bool settled = false;
        if (isPrinterBranchUnavailable(failure)) {
            // submitting_ stays true during this check, so the fields remain disabled until both
            // steps are over.
            const bool gone = co_await resolveBranch(branch);
            if (!*alive) co_return;
            // The check's own line stands when the branch is gone or no list came.
            settled = gone || rejectedBranch_.has_value();
        }
        submitting_ = false;
        // If the refused branch is still on the new list, resolveBranch() has cleared its line and
        // answered false, so the text of the pairing failure itself is shown here.
        if (!settled && feature_.accountScope() == scopeAtOpen_) errorText_ = pairingFailureText(failure);
        rebuild();
        co_return;
    }
    // Another account or vendor since the sheet opened: nothing more of this pairing here.
    if (feature_.accountScope() != scopeAtOpen_) {
        submitting_ = false;
        rebuild();
        co_return;
    }
    // Not awaited, so the sheet can close at once while the printers are still being read. The
    // last argument decides between one pass and up to three.
    common::spawn(reconcileAfterPairing(feature, branch, device.id, !device.printers.empty()),
                  QStringLiteral("print agent pairing reconciliation"));
    if (InteractionTracker *tracker = feature_.tracker()) {
        common::json::Json meta = common::json::Json::object();
        meta["device_name"] = device.name.toStdString();
        meta["branch_id"] = branch.toStdString();
        tracker->trackAction(QStringLiteral("pair"), device.id, QStringLiteral("printer_agent"), meta);
    }
    submitting_ = false;
    // The sheet closes itself only after a successful pairing; each failure above leaves it open
    // with the typed code and name.
    closeWith(QVariant(true));
}

} // namespace qiro::app::printers
