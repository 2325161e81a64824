/*
 * Builds the bottom sheets with which a user pairs, inspects or disconnects a print agent, edits
 * routing rules, reads the set-up steps, sets the direct LAN address and applies a preset. A
 * static `show` opens a sheet and awaits its closing; presses inside start coroutines that call
 * the feature and end in `closeWith` or a message. Sheets with changing content keep state in
 * members and draw it anew, so handlers change the member first and rebuild after. A sheet can
 * close during a wait, so coroutines copy the shared `alive_` flag or hold a QPointer and check it
 * before touching members again.
 */
#include "features/printers/presentation/printer_sheets.h"
#include "core/errors/network_exception_mapper.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/state_error.h"
#include "core/state/async_value.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"

#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"
#include <QVariantAnimation>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::printers {

namespace {

// `fullScreen` defaults to false; in this file the rule form is the one that asks for it.
QiroBottomSheet::Params sheetParams(const QString &title, const QString &subtitle, bool fullScreen = false) {
    QiroBottomSheet::Params p;
    p.title = title;
    p.subtitle = subtitle;
    p.isFullScreen = fullScreen;
    return p;
}

// A sheet's body and footer columns, handed to the sheet once it exists.
QWidget *newBody() {
    // Made without a parent, because several sheets create it among their member initialisers and
    // hand it to `setBody` a moment later. The layout must stay a QVBoxLayout: the sheets cast
    // `layout()` to that type without a check.
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(AppSpacing::md);
    return body;
}

QWidget *newFooter() {
    // The counterpart for the buttons, with a tighter gap between rows. The same rule holds here:
    // callers cast its layout to QVBoxLayout unchecked.
    auto *footer = new QWidget;
    auto *fl = new QVBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::sm);
    return footer;
}

const auto kOnSurface = [](const ThemeData &t) { return t.colors.onSurface; };
const auto kMuted = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
const auto kErrorRed = [](const ThemeData &t) { return t.status.danger; };

// Wrapping is on from the start, as most texts in the sheets are sentences. Values that must stay
// on one line, such as an address or a version, switch it off again after this call.
ThemedLabel *label(const QString &text, qreal size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::figures(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

// A row of chips of which one (or, with `multi`, any number) is chosen.
QWidget *chipGroup(const QList<std::pair<QString, QString>> &items, std::function<bool(const QString &)> isOn,
                   std::function<void(const QString &)> onTap, const QString &objectPrefix, QWidget *parent) {
    // Two to a row, so long labels are not cut on a narrow window.
    auto *w = new QWidget(parent);
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(AppSpacing::s);
    grid->setVerticalSpacing(AppSpacing::s);
    int i = 0;
    for (const auto &[value, text] : items) {
        // `isOn` is asked once, while the chip is made. The group keeps no selection of its own,
        // so a new choice shows when the owning sheet rebuilds and asks again.
        auto *chip = new AppSelectableChip(text, isOn(value), w);
        chip->setObjectName(objectPrefix + value);
        // The chip's own on/off value is dropped and just the tapped value is passed on. The owner
        // decides what a tap means, which lets the same helper serve a single choice (branch, paid
        // behaviour) and a toggled set (order types, sources).
        chip->setOnSelected([onTap, value = value](bool) { onTap(value); });
        // Each chip fills its half of the row: a chip as wide as its own
        // measure came out narrower than its bold label and cut it.
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The counter walks the cells row by row: the third chip has i = 2 and lands in row 2 / 2
        // = 1, column 2 % 2 = 0.
        grid->addWidget(chip, i / 2, i % 2);
        ++i;
    }
    // Equal stretch keeps both halves the same width, so with an odd number of chips the last one
    // still takes half a row and does not spread over it.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return w;
}

// A monospace face of the same size (addresses read better in one).
QFont monospaceLike(const QFont &like) {
    // A QFont holds its size either in pixels or in points, and the unused one reads as -1, hence
    // the two tests. Weight is not carried over, so callers that need bold set it on the result.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    if (like.pixelSize() > 0)
        mono.setPixelSize(like.pixelSize());
    else if (like.pointSizeF() > 0)
        mono.setPointSizeF(like.pointSizeF());
    return mono;
}

// Re-reads the branch's agents and printers a few times after pairing, until
// the new agent reports its printers.
QCoro::Task<void> reconcileAfterPairing(QPointer<PrintersFeature> feature, QString branchId, QString deviceId,
                                        bool hadPrinters) {
    // An agent that already had printers when it was paired gets one pass after 1200 ms. One
    // without gets up to three, after waits of 700, 1500 and 2500 ms; the waits add up to 700,
    // 2200 and 4700 ms, plus the time of the requests between them.
    const QList<int> waits = hadPrinters ? QList<int>{1200} : QList<int>{700, 1500, 2500};
    for (int ms : waits) {
        // The system clock's sleep ends with the application, not after it.
        co_await common::systemClock().sleep(std::chrono::milliseconds(ms));
        // This coroutine outlives the sheet that started it, so it watches the feature itself. The
        // check comes again after each wait, since the feature can go during any of them.
        if (!feature) co_return;
        try {
            feature->repository().clearDeviceCache(branchId);
            const std::optional<QString> branch = branchId;
            const auto devices = co_await feature->repository().listDevices(branch, true);
            if (!feature) co_return;
            co_await feature->repository().fetchPrinters(branchId, true);
            if (!feature) co_return;
            // Comes after both reads have finished, so whatever reloads because of it does not run
            // ahead of them.
            feature->invalidatePrintersOf(branchId);
            // Ends early once the paired device is listed with at least one printer. If it is
            // missing or still empty the next wait follows, and after the last one the loop ends
            // without a message: pairing itself has already succeeded.
            for (const auto &d : devices)
                if (d.id == deviceId && !d.printers.empty()) co_return;
        } catch (const std::exception &) {
            // The next pass tries again.
        }
    }
}

} // namespace

// ---- pairing ----

PairPrintAgentSheet::PairPrintAgentSheet(PrintersFeature &feature, const QString &code, QWidget *parent)
    : QiroBottomSheet(sheetParams(QStringLiteral("اتصال سرویس چاپ قیرو"), {}), parent),
      feature_(feature),
      body_(newBody()),
      footer_(newFooter()) {
    // The two columns were made among the member initialisers, before the sheet could take them,
    // and are handed over here. The fields and buttons below name them as parents.
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("pairPrintAgentSheet"));
    setLayoutDirection(Qt::RightToLeft);
    // The text lives in these controllers, children of the sheet, and not in the fields. The
    // scanner writes to `code_` and `submit` reads both without touching a field.
    code_ = new AppTextController(code, this);
    name_ = new AppTextController({}, this);
    // Made once: the sheet rebuilds whenever the printers' state changes, and
    // a field made anew would take the focus (and the cursor) from the user.
    codeField_ = new AppTextField(code_, body_);
    codeField_->setObjectName(QStringLiteral("pairCodeField"));
    codeField_->setLabel(QStringLiteral("کد اتصال"));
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
    // The account and vendor scope at opening is kept for comparison. Each later step compares it
    // with the current scope, so that a pairing begun under one account is not carried on under
    // another.
    scopeAtOpen_ = feature_.accountScope();
    const QString filter = feature_.branchFilter();
    // The page's branch filter becomes the first choice. It counts only while that branch is in
    // the list, as selectedBranch() checks it against the choices.
    if (!filter.isEmpty()) selectedBranch_ = filter;
    submit_ = new AppButton(QStringLiteral("تایید و اتصال"), AppButtonType::primary, AppIcon::none, footer_);
    submit_->setObjectName(QStringLiteral("pairSubmitButton"));
    submit_->setFullWidth(true);
    connect(submit_, &AppButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("pair print agent")); });
    // The submit button is made once as well. `rebuild` changes just its label, loading state and
    // enabled state, so it must exist before the first call below.
    footer_->layout()->addWidget(submit_);
    feature_.watch(
        this, [this] { rebuild(); }, false);
    rebuild();
    // After the first frame, while the sheet is still open.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(QStringLiteral("pair_sheet"), QStringLiteral("printer_agent"));
    });
}

// Coroutines still waiting hold their own copy of this shared flag and stop at their next check,
// before they touch a member of the destroyed sheet.
PairPrintAgentSheet::~PairPrintAgentSheet() { *alive_ = false; }

QCoro::Task<void> PairPrintAgentSheet::show(QWidget *context, PrintersFeature &feature, QString code) {
    QPointer<PrintersFeature> f(&feature);
    // Named: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    std::function<QWidget *()> builder = [f, code]() -> QWidget * { return new PairPrintAgentSheet(*f, code); };
    // The code often comes from the agent, whose own window then lies over
    // this one: the sheet is of no use behind it.
    if (QWidget *window = context ? context->window() : nullptr) {
        // Restored before it is raised, because raising alone does not bring back a minimised
        // window.
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
    co_await QiroBottomSheet::show(context, builder);
}

QString PairPrintAgentSheet::codeFromScan(const QString &scanned) {
    // The printed code may be a link with a `code` parameter or the bare code. A link ending in
    // ?code=ab12cd and the plain text ab12cd both give AB12CD. Plain text has no query and is kept
    // whole, as is a link whose `code` is missing or empty.
    QString value = scanned.trimmed();
    const QUrl url(value);
    if (url.isValid() && url.hasQuery()) {
        const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("code"));
        if (!code.isEmpty()) value = code;
    }
    return value.toUpper();
}

QString PairPrintAgentSheet::selectedBranch() const {
    // Answers the chosen branch just as long as it is in the current list, so a choice that has
    // since disappeared is not sent. A single branch needs no choice and is taken by itself. With
    // several and no valid choice, or with no list yet, the answer is empty and `submit` asks the
    // user to choose.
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
    // The three lasting widgets are taken out of the layout before it is cleared, so clearing does
    // not reach them. They are put back at their places further down, and must be, or they would
    // stay outside the layout.
    layout->removeWidget(scan_);
    layout->removeWidget(codeField_);
    layout->removeWidget(nameField_);
    clearLayout(layout);
    const bool scopeChanged = feature_.accountScope() != scopeAtOpen_;
    // After the cloud has refused a branch the list that offered it is not shown. The choices
    // count as unknown until resolveBranch has fetched a fresh list and dropped the rejection.
    const auto choices = rejectedBranch_ ? std::nullopt : currentChoices();
    const QString selected = selectedBranch();
    // A failed load counts just when nothing usable is at hand: a fresh list from the check, or a
    // rejection being looked into, takes precedence.
    const bool lookupFailed = !choices && !rejectedBranch_ && feature_.branchChoicesFailed();
    if (choices && choices->size() > 1) {
        layout->addWidget(label(QStringLiteral("شعبه *"), 13, 700, kOnSurface, body_));
        QList<std::pair<QString, QString>> items;
        for (const auto &c : *choices)
            items << std::pair{c.id, c.name};
        auto *group = chipGroup(
            items, [selected](const QString &v) { return v == selected; },
            [this](const QString &v) {
                // The choice and the old error change at once, but the rebuild waits for the next
                // turn of the event loop. It replaces this very row of chips, and the tapped
                // chip's handler must have returned by then.
                selectedBranch_ = v;
                errorText_.reset();
                QTimer::singleShot(0, this, [this] { rebuild(); });
            },
            QStringLiteral("pairBranch_"), body_);
        // A user bound to one branch still sees the row, with the choice fixed.
        group->setEnabled(!feature_.isBranchBound());
        layout->addWidget(group);
    } else if (choices && choices->size() == 1) {
        layout->addWidget(label(QStringLiteral("شعبه مقصد: ") + choices->front().name, 13, 700, kOnSurface, body_));
    }
    layout->addWidget(label(
        QStringLiteral(
            "کد اتصال نمایش داده شده در نرم‌افزار چاپگر کامپیوتر را اسکن یا وارد کنید."),
        13, 400, kMuted, body_));
    // The lasting widgets keep whatever state they were given, so each rebuild must set it both
    // ways: locked while a pairing is being sent, open again after a failure.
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

    // At most one line is shown, the first that applies: a changed account, then the message of
    // the last attempt, then an empty branch list, then a failed load. The account comes first
    // because nothing else on the sheet can be acted on until it is reopened.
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
        // The earlier label went with the cleared layout, so the member is set to the new label or
        // to null and does not keep the old address.
        error_ = label(*line, 13, 600, kErrorRed, body_);
        error_->setObjectName(QStringLiteral("pairErrorLine"));
        error_->setAlignment(Qt::AlignCenter);
        layout->addWidget(error_);
    } else {
        error_ = nullptr;
    }
    // Busy means that a branch list is on its way, either from the check after a refusal or from
    // the feature's first load. A changed account switches it off, since waiting would lead
    // nowhere.
    const bool busy =
        !scopeChanged && (resolving_ || (!choices && !rejectedBranch_ && feature_.branchChoicesLoading()));
    // With no list and none on its way the button serves to ask for the list again, and its label
    // says retry. `submit` follows the same distinction when it is pressed.
    const QString submitLabel = choices || busy ? QStringLiteral("تایید و اتصال") : QStringLiteral("تلاش دوباره");
    if (submit_->text() != submitLabel) submit_->setText(submitLabel);
    submit_->setLoading(!scopeChanged && (busy || submitting_));
    // Missing choices leave the button enabled, because a press then retries the load. An empty
    // list disables it: there is nothing to pair with and the line above says so.
    submit_->setEnabled(feature_.canManagePrintAgents() && !scopeChanged && !submitting_ && !busy &&
                        (!choices || !choices->empty()));
}

std::optional<std::vector<PrintersFeature::BranchChoice>> PairPrintAgentSheet::currentChoices() const {
    // The list fetched by the check after a refusal takes precedence over the feature's own, which
    // may still hold the refused branch. Before such a check `freshChoices_` is empty and the
    // feature's list is used.
    return freshChoices_ ? freshChoices_ : feature_.branchChoices();
}

QCoro::Task<void> PairPrintAgentSheet::openScanner() {
    const QString title = QStringLiteral("اسکن QR Code سرویس چاپ");
    // The sheet can be closed while the scanner is open, so it is watched and tested before
    // `code_` is touched. A cancelled or blank scan leaves the typed code as it was.
    QPointer<PairPrintAgentSheet> self(this);
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    if (!self || !scanned || scanned->trimmed().isEmpty()) co_return;
    // The code is just filled in; pairing still waits for the user to press the submit button.
    code_->setText(codeFromScan(*scanned));
}

// Asks the cloud for the vendor's branches again after it refused the branch;
// answers whether the rejected branch is gone.
QCoro::Task<bool> PairPrintAgentSheet::resolveBranch(QString rejected) {
    // The copy is taken before the wait, since reading `alive_` itself afterwards would already
    // touch the sheet. The rejection is stored before the rebuild, so the old choices disappear
    // and the button shows its loading state while the check runs.
    const auto alive = alive_;
    resolving_ = true;
    rejectedBranch_ = rejected;
    rebuild();
    const std::optional<QString> rejectedId = rejected;
    const std::optional<std::vector<PrintersFeature::BranchChoice>> fresh =
        co_await feature_.recheckBranches(rejectedId);
    if (!*alive) co_return false;
    resolving_ = false;
    // A list that arrives after a change of account belongs to the wrong scope. It is dropped, and
    // the answer false makes no claim about the branch.
    if (feature_.accountScope() != scopeAtOpen_) {
        freshChoices_.reset();
        errorText_ = QStringLiteral("حساب تغییر کرده است. پنجره اتصال را دوباره باز کنید.");
        rebuild();
        co_return false;
    }
    // Stored even when empty. With no list at all `rejectedBranch_` stays set, and the next press
    // of the button then runs this check again and does not pair.
    freshChoices_ = fresh;
    bool gone = false;
    if (!fresh) {
        errorText_ = QStringLiteral("دریافت شعبه‌ها ممکن نبود. دوباره تلاش کنید.");
    } else {
        // A list arrived, so the rejection has done its work. Whether the branch is really gone is
        // read from the list: refused A with [B, C] gives gone = true, with [A, B] it gives false.
        rejectedBranch_.reset();
        gone = std::none_of(fresh->begin(), fresh->end(), [&](const auto &c) { return c.id == rejected; });
        if (fresh->empty()) {
            selectedBranch_.reset();
            errorText_ =
                feature_.isBranchBound()
                    ? QStringLiteral(
                          "شعبه اختصاص‌یافته در دسترس نیست. با مدیر مجموعه تماس بگیرید.")
                    : QStringLiteral("شعبه‌ای برای اتصال در دسترس نیست.");
        } else {
            // The user's choice survives if the fresh list still has it. Otherwise a single
            // remaining branch is chosen for them, and with several the choice is emptied so that
            // they pick one.
            const bool kept = selectedBranch_ && std::any_of(fresh->begin(), fresh->end(),
                                                             [&](const auto &c) { return c.id == *selectedBranch_; });
            if (!kept) selectedBranch_ = fresh->size() == 1 ? std::optional(fresh->front().id) : std::nullopt;
            // When the old branch is gone the user is asked to look at the target and confirm
            // again; nothing is paired with the replacement by itself. When it is still there this
            // check has no message, and the caller shows the one from the refused attempt.
            if (gone)
                errorText_ = QStringLiteral("شعبه قبلی در دسترس نیست. شعبه مقصد را بررسی و اتصال را تأیید کنید.");
            else
                errorText_.reset();
        }
    }
    rebuild();
    co_return gone;
}

QCoro::Task<void> PairPrintAgentSheet::submit() {
    // The button's enabled state already covers these cases. They are tested again because the
    // state may have changed between the last rebuild and the press.
    if (submitting_ || resolving_ || !feature_.canManagePrintAgents() || feature_.accountScope() != scopeAtOpen_)
        co_return;
    // With an unresolved refusal the press repeats the check and ends there. The user sees the
    // fresh list first and presses again to pair.
    if (rejectedBranch_) {
        const QString rejected = *rejectedBranch_;
        co_await resolveBranch(rejected);
        co_return;
    }
    // The button stood for retry: the list failed to load, so it is asked for again and the
    // pairing waits for another press.
    if (!currentChoices() && feature_.branchChoicesFailed()) {
        errorText_.reset();
        feature_.reloadBranchChoices();
        rebuild();
        co_return;
    }
    const QString branch = selectedBranch();
    // Reached when several branches are listed and none is validly chosen. The message goes to the
    // error line, where the next tap on a branch clears it.
    if (branch.isEmpty()) {
        errorText_ = QStringLiteral("لطفاً ابتدا یک شعبه را انتخاب کنید.");
        rebuild();
        co_return;
    }
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        // This message belongs to the field itself, so no rebuild is needed: the field is one of
        // the widgets that last.
        if (codeField_) codeField_->setErrorText(QStringLiteral("لطفاً کد اتصال را وارد کنید"));
        co_return;
    }
    const QString name = name_->text().trimmed();
    // A blank name is sent as no name, not as an empty string.
    const std::optional<QString> deviceName = name.isEmpty() ? std::nullopt : std::optional(name);
    // Set before the first wait, so a second press is turned away by the guard above. The rebuild
    // then locks the fields and shows the loading state.
    submitting_ = true;
    errorText_.reset();
    rebuild();
    const auto alive = alive_;
    QPointer<PrintersFeature> feature(&feature_);
    // The exception is carried out of the catch block because the handling below may wait again,
    // and C++ does not allow co_await inside a handler.
    std::exception_ptr failure;
    PrintAgentDeviceModel device;
    try {
        device = co_await feature_.pairDevice(branch, deviceName, code);
    } catch (...) {
        failure = std::current_exception();
    }
    // First check after the wait. If the sheet was closed meanwhile, nothing after this point
    // runs, including the re-reads and the tracking.
    if (!*alive) co_return;
    if (failure) {
        // The failure belongs to the former account, so its text is not shown; the rebuild puts up
        // the line about the changed account.
        if (feature_.accountScope() != scopeAtOpen_) {
            submitting_ = false;
            rebuild();
            co_return;
        }
        // `settled` says that the branch check has already left the right message. If the branch
        // is gone, or no list came and `rejectedBranch_` is still set, its line stays. If the
        // branch is still listed, gone is false and the rejection is cleared, so the error of the
        // pairing itself is shown below.
        bool settled = false;
        if (isPrinterBranchUnavailable(failure)) {
            const bool gone = co_await resolveBranch(branch);
            if (!*alive) co_return;
            // The check's own line stands when the branch is gone or no list came.
            settled = gone || rejectedBranch_.has_value();
        }
        // Released after the branch check and not before it, so the sheet stays locked through
        // both requests.
        submitting_ = false;
        if (!settled && feature_.accountScope() == scopeAtOpen_) errorText_ = userMessage(failure);
        rebuild();
        co_return;
    }
    // Another account or vendor since the sheet opened: nothing more of this pairing here.
    if (feature_.accountScope() != scopeAtOpen_) {
        submitting_ = false;
        rebuild();
        co_return;
    }
    // Runs on after this sheet has closed, so it gets a QPointer to the feature and copies of the
    // ids, nothing of the sheet. The last argument says whether the new agent already reported
    // printers, which decides between one pass and three.
    common::spawn(reconcileAfterPairing(feature, branch, device.id, !device.printers.empty()),
                  QStringLiteral("print agent pairing reconciliation"));
    // The tracker may be missing. The pairing code is not among the details recorded, just the
    // device's name and its branch.
    if (InteractionTracker *tracker = feature_.tracker()) {
        common::json::Json meta = common::json::Json::object();
        meta["device_name"] = device.name.toStdString();
        meta["branch_id"] = branch.toStdString();
        tracker->trackAction(QStringLiteral("pair"), device.id, QStringLiteral("printer_agent"), meta);
    }
    submitting_ = false;
    // Closing is the last step, as the sheet may be destroyed afterwards; the re-reads started
    // above do not depend on it.
    closeWith(QVariant(true));
}

// ---- agent details ----

namespace {

// The details sheet's status badge: a 44 px circle whose colours say whether the agent is online.
class AgentStatusBadge final : public QWidget {
public:
    AgentStatusBadge(bool online, QWidget *parent) : QWidget(parent), online_(online) {
        setObjectName(QStringLiteral("agentStatusBadge"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        // The offline colours are the starting values and the online ones replace them, so an
        // agent that is away needs no branch of its own.
        QColor fill = t.colors.surfaceContainerHigh, border = t.colors.outline, icon = t.colors.onSurfaceVariant;
        if (online_) {
            fill = t.status.successSoft;
            border = withOpacity(t.status.active, 0.35);
            icon = t.status.success;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The glyph's 24 px box starts at 10, which leaves 10 + 24 + 10 = 44 and so centres it in
        // the circle.
        paintPrinterGlyph(p, QRectF(10, 10, 24, 24), icon);
    }

private:
    bool online_;
};

} // namespace

// Builds its content once, from the device as it was at opening; there is no rebuild. Title and
// subtitle are passed to the base class, and a missing or empty branch name gives way to a general
// description. What can still happen later, copying or setting the address and disconnecting, runs
// in handlers that hold their own copies.
PrintAgentDetailsSheet::PrintAgentDetailsSheet(PrintersFeature &feature, PrintAgentDeviceModel device, QWidget *parent)
    : QiroBottomSheet(sheetParams(device.name, device.branchName && !device.branchName->isEmpty()
                                                   ? QStringLiteral("شعبه: ") + *device.branchName
                                                   : QStringLiteral("مشخصات و چاپگرهای متصل")),
                      parent) {
    setObjectName(QStringLiteral("printAgentDetailsSheet"));
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = newBody();
    QWidget *footer = newFooter();
    setBody(body);
    setFooter(footer);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    const bool online = device.isOnline;
    auto *status = new AppCard(body, QMargins(14, 12, 14, 12));
    auto *statusContent = new QWidget(status);
    auto *sv = new QVBoxLayout(statusContent);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new AgentStatusBadge(online, statusContent), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(
        online ? QStringLiteral("سرویس چاپ آنلاین و آماده کار") : QStringLiteral("سرویس چاپ آفلاین است"), 14, 700,
        [online](const ThemeData &t) {
            if (!online) return t.colors.onSurfaceVariant;
            return t.status.active;
        },
        statusContent));
    texts->addWidget(label(common::toPersianDigits(QString::number(device.printers.size())) +
                               QStringLiteral(" چاپگر متصل به این دستگاه"),
                           12, 400, kMuted, statusContent));
    row->addLayout(texts, 1);
    row->addWidget(new AppStatusChip(online ? QStringLiteral("آنلاین") : QStringLiteral("آفلاین"),
                                     online ? AppStatusChipType::success : AppStatusChipType::neutral, AppIcon::none,
                                     statusContent),
                   0, Qt::AlignVCenter);
    sv->addLayout(row);
    // A device without a known last contact gets neither the line nor the row, so no empty date is
    // shown.
    if (device.lastSeenAt) {
        auto *line = new QFrame(statusContent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
        sv->addWidget(line);
        auto *seen = new QHBoxLayout;
        auto *clock = new QLabel(statusContent);
        // The icon's colour is taken from the parent's theme when there is a parent, since the
        // sheet is still being constructed here.
        clock->setPixmap(
            AppIcons::icon(AppIcon::clock, 16, AppTheme::of(parent ? parent : this).colors.onSurfaceVariant)
                .pixmap(16, 16));
        seen->addWidget(clock);
        seen->addWidget(label(QStringLiteral("آخرین ارتباط با سرور:"), 12, 400, kMuted, statusContent));
        seen->addStretch(1);
        auto *when =
            label(AppDateFormatter::formatDateTime(QVariant(*device.lastSeenAt)), 12, 600, kOnSurface, statusContent);
        when->setObjectName(QStringLiteral("agentLastSeen"));
        when->setWordWrap(false);
        seen->addWidget(when);
        sv->addLayout(seen);
    }
    status->setChild(statusContent);
    layout->addWidget(status);
    // No caption with a zero count: the status card above already tells how many printers there
    // are.
    if (!device.printers.empty()) {
        layout->addWidget(label(QStringLiteral("چاپگرهای متصل (") +
                                    common::toPersianDigits(QString::number(device.printers.size())) +
                                    QStringLiteral(")"),
                                13, 700, kOnSurface, body));
        for (const auto &p : device.printers)
            layout->addWidget(createPrinterTile(p, body, std::nullopt, {}, true));
    }
    // The technical rows are gathered in a widget of their own first and handed to the folding
    // section card at the end. The helpers below add to `tv` in call order, so the order of the
    // calls is the order on screen.
    auto *techContent = new QWidget;
    auto *tv = new QVBoxLayout(techContent);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(AppSpacing::sm);
    const QColor iconColor = AppTheme::of(parent ? parent : this).colors.onSurfaceVariant;
    // These helpers capture by reference, which holds because they are called just within this
    // constructor. Handlers that run later capture by value instead.
    const auto rowIcon = [&](AppIcon icon) {
        auto *mark = new QLabel(techContent);
        mark->setPixmap(AppIcons::icon(icon, 16, iconColor).pixmap(16, 16));
        return mark;
    };
    // `ltr` keeps a value such as a host name readable inside the right-to-left sheet, and `mono`
    // changes the typeface. Wrapping is switched off so that the value stays beside its caption.
    const auto detail = [&](AppIcon icon, const QString &caption, const QString &value, bool ltr, bool mono = false) {
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::xs);
        r->addWidget(rowIcon(icon));
        r->addWidget(label(caption, 12, 400, kMuted, techContent));
        r->addStretch(1);
        auto *v = label(value, 12, 700, kOnSurface, techContent);
        v->setWordWrap(false);
        if (ltr) v->setLayoutDirection(Qt::LeftToRight);
        if (mono) {
            // A version in the figures face read "v" and a Persian zero as "۷۰".
            QFont f = monospaceLike(v->font());
            f.setBold(true);
            v->setFont(f);
        }
        r->addWidget(v);
        tv->addLayout(r);
    };
    const auto divider = [&] {
        auto *line = new QFrame(techContent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
        tv->addWidget(line);
    };
    // The handlers below may be pressed after the feature has gone, so they hold this pointer and
    // test it, not the reference.
    QPointer<PrintersFeature> f(&feature);
    // Address, copy button and the button that makes it the direct address stand or fall together:
    // without a local address there is nothing to copy or set. The trimmed text is what is shown,
    // copied and stored.
    if (device.localIp && !device.localIp->trimmed().isEmpty()) {
        const QString ip = device.localIp->trimmed();
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::xs);
        r->addWidget(rowIcon(AppIcon::hub));
        r->addWidget(label(QStringLiteral("آدرس IP محلی (LAN):"), 12, 400, kMuted, techContent));
        r->addStretch(1);
        auto *value = label(ip, 12, 700, kOnSurface, techContent);
        value->setObjectName(QStringLiteral("agentLocalIp"));
        value->setWordWrap(false);
        value->setLayoutDirection(Qt::LeftToRight);
        QFont mono = monospaceLike(value->font());
        mono.setBold(true);
        value->setFont(mono);
        r->addWidget(value);
        auto *copy = new AppIconButton(AppIcon::copy, 18, 32, {}, techContent);
        copy->setObjectName(QStringLiteral("agentCopyIpButton"));
        copy->setToolTip(QStringLiteral("کپی آدرس IP"));
        // Holds the address by value, as the device model is gone once the constructor has
        // returned.
        connect(copy, &AppIconButton::clicked, this, [this, ip] {
            QApplication::clipboard()->setText(ip);
            QiroToast::showMinimal(QStringLiteral("آدرس IP در حافظه کپی شد."), this);
        });
        r->addWidget(copy);
        tv->addLayout(r);
        auto *setIp = new AppButton(QStringLiteral("تنظیم به عنوان IP چاپ مستقیم LAN"), AppButtonType::secondary,
                                    AppIcon::sensors, techContent);
        setIp->setObjectName(QStringLiteral("setDirectIpButton"));
        setIp->setFullWidth(true);
        const QString branch = device.branchId;
        // The address is stored for this device's branch, not for the one the page happens to
        // show. It takes effect at once and the sheet stays open.
        connect(setIp, &AppButton::clicked, this, [this, f, ip, branch] {
            if (!f) return;
            f->repository().setLocalAgentIp(ip, branch);
            QiroToast::showMinimal(QStringLiteral("آدرس ") + ip + QStringLiteral(" به عنوان IP چاپ مستقیم تنظیم شد."),
                                   this);
        });
        tv->addWidget(setIp);
        divider();
    }
    detail(AppIcon::devices, QStringLiteral("سیستم‌عامل:"),
           device.platform.value_or(QStringLiteral("نامشخص")), false);
    divider();
    // The version is set left to right and in monospace just when there is one. The word for
    // "unknown" is Persian text and keeps the normal face and direction.
    detail(AppIcon::infoOutline, QStringLiteral("نسخه برنامه:"),
           device.appVersion ? QStringLiteral("v") + *device.appVersion : QStringLiteral("نامشخص"),
           device.appVersion.has_value(), device.appVersion.has_value());
    if (device.mdnsName && !device.mdnsName->trimmed().isEmpty()) {
        divider();
        detail(AppIcon::language, QStringLiteral("نام شبکه mDNS:"), *device.mdnsName, true);
    }
    auto *tech = new AppAdvancedSectionCard(
        QStringLiteral("اطلاعات فنی و شبکه"),
        QStringLiteral("آدرس IP محلی، سیستم‌عامل و پیکربندی شبکه"), techContent,
        nullptr, body);
    tech->setObjectName(QStringLiteral("agentTechnicalSection"));
    layout->addWidget(tech);
    // Disconnecting is offered to users who may manage agents; others see the same details without
    // this section.
    if (feature.canManagePrintAgents()) {
        // The lambda carries a copy of the device, because the press comes long after the
        // constructor's argument has gone. It just starts the coroutine, which asks before
        // anything is removed.
        const auto confirm = [this, f, device] {
            common::spawn(confirmDelete(f, device), QStringLiteral("disconnect print agent"));
        };
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("قطع اتصال سرویس چاپ"),
            QStringLiteral(
                "با قطع اتصال، این دستگاه دیگر قادر به دریافت و چاپ سفارشات نخواهد بود. برای اتصال مجدد باید کد اتصال جدید وارد کنید."),
            QStringLiteral("قطع اتصال و حذف دستگاه"), confirm, false, true, body);
        danger->setObjectName(QStringLiteral("agentDangerZone"));
        danger->button()->setObjectName(QStringLiteral("agentDisconnectButton"));
        layout->addWidget(danger);
    }
    // No footer: the sheet's own close control ends it.
    footer->hide();
    if (InteractionTracker *tracker = feature.tracker()) tracker->trackView(device.id, QStringLiteral("printer_agent"));
}

// Asks first; the device then leaves the list at once, with the undo toast.
QCoro::Task<void> PrintAgentDetailsSheet::confirmDelete(QPointer<PrintersFeature> feature,
                                                        PrintAgentDeviceModel device) {
    // The question is a sheet of its own, and this one may be closed while it is open. Both this
    // sheet and the feature are therefore watched and tested after the answer.
    QPointer<PrintAgentDetailsSheet> self(this);
    const QString question = QStringLiteral("آیا از حذف و قطع اتصال دستگاه \"") + device.name +
                             QStringLiteral("\" اطمینان دارید؟ برای اتصال مجدد باید کد اتصال جدید وارد شود.");
    const QString confirmLabel = QStringLiteral("حذف و قطع اتصال");
    const QString title = QStringLiteral("قطع اتصال سرویس چاپ");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, confirmLabel, question, title, cancel, true);
    if (!ok || !self || !feature) co_return;
    // Gets the window and not the sheet, since the sheet closes on the next line while the undo
    // toast has to stay.
    feature->deleteDeviceWithUndo(self->window(), device);
    // Tested again because the call before it may have led to the sheet's closing. The value true
    // tells `show`'s caller that the device was removed.
    if (self) closeWith(QVariant(true));
}

QCoro::Task<bool> PrintAgentDetailsSheet::show(QWidget *context, PrintersFeature &feature,
                                               PrintAgentDeviceModel device) {
    QPointer<PrintersFeature> f(&feature);
    // The device is captured by value, so the builder can make the sheet from it after this
    // function's argument has been passed on.
    std::function<QWidget *()> builder = [f, device]() -> QWidget * { return new PrintAgentDetailsSheet(*f, device); };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // Closing in any other way gives no value or no true, so the answer is true just after a
    // confirmed removal.
    co_return result && result->toBool();
}

// ---- rule form ----

namespace {

// The first text of each pair is what the rule stores and sends, the second what the user reads.
// The four stored names are ones TemplateVisuals::of knows; a new entry needs a case there too, or
// its card would show the sales invoice.
const QList<std::pair<QString, QString>> kTemplateKinds{
    {QStringLiteral("kitchen_ticket"), QStringLiteral("سفارش آشپزخانه (Kitchen)")},
    {QStringLiteral("classic_boxed_receipt"), QStringLiteral("فاکتور کلاسیک کادربندی شده")},
    {QStringLiteral("takeaway_grid_receipt"), QStringLiteral("فاکتور شبکه‌ای بیرون‌بر")},
    {QStringLiteral("bar_ticket"), QStringLiteral("سفارش بار و نوشیدنی (Bar)")},
};
// The same three names that PrintRuleCard turns into its order type chips. A new rule starts with
// all three chosen.
const QList<std::pair<QString, QString>> kFulfillmentTypes{
    {QStringLiteral("dine_in"), QStringLiteral("سالن (Dine-in)")},
    {QStringLiteral("takeaway"), QStringLiteral("بیرون‌بر (Takeaway)")},
    {QStringLiteral("delivery"), QStringLiteral("ارسال پیک (Delivery)")},
};
// One entry for each kind of source. The other stored names are folded into these by shownSources
// when a rule is opened, and sourcesToSave adds the paired names again.
const QList<std::pair<QString, QString>> kOrderSources{
    {QStringLiteral("pos_app"), QStringLiteral("اپ فروشنده / صندوق")},
    {QStringLiteral("qr_scan"), QStringLiteral("سفارش سر میز با QR")},
    {QStringLiteral("online_app"), QStringLiteral("سفارش آنلاین")},
};

bool sameSet(const QStringList &a, const QStringList &b) {
    // As sets, order and repeats do not count: [dine_in, delivery] equals [delivery, dine_in].
    // Taking a chip out and putting it back, which moves it to the end of the list, is therefore
    // no change.
    const QSet<QString> x(a.begin(), a.end()), y(b.begin(), b.end());
    return x == y;
}

// Adds the value when it is missing, else takes it out; the order of choice stays.
void toggleIn(QStringList &list, const QString &value) {
    // removeAll answers how many entries it took out, and the value is appended just when that was
    // 0. [pos_app, qr_scan] toggled with pos_app becomes [qr_scan], and toggled once more
    // [qr_scan, pos_app].
    if (!list.removeAll(value)) list << value;
}

QWidget *ruleCard(QWidget *parent) {
    // Returns the card as a QWidget, so callers that need `contentLayout()` cast it back to
    // AppCard. The cast is unchecked and depends on this line.
    auto *card = new AppCard(parent, QMargins(12, 8, 12, 8));
    card->contentLayout()->setSpacing(AppSpacing::s);
    return card;
}

QWidget *ruleDivider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // Lets the style sheet's background be painted on this otherwise empty widget.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.25);"));
    return line;
}

} // namespace

// The title is chosen from `rule` in the base class initialiser, which runs before `rule_` takes
// the value over. The order matters: after the move the argument must not be read again.
PrintRuleFormSheet::PrintRuleFormSheet(PrintersFeature &feature, QString branchId,
                                       std::optional<PrintRoutingRuleModel> rule, QWidget *parent)
    : QiroBottomSheet(
          sheetParams(rule ? QStringLiteral("ویرایش قانون چاپ") : QStringLiteral("افزودن قانون چاپ جدید"), {}, true),
          parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      rule_(std::move(rule)),
      body_(newBody()),
      footer_(newFooter()) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRuleFormSheet"));
    setLayoutDirection(Qt::RightToLeft);
    if (rule_) {
        // An empty printer id is turned into no choice, so the later tests see one form of
        // "nothing chosen" from here. Empty template and paid behaviour fall back to
        // kitchen_ticket and both.
        printerId_ = rule_->printerId.isEmpty() ? std::nullopt : std::optional(rule_->printerId);
        templateKind_ = rule_->templateKind.value_or(QString());
        if (templateKind_.isEmpty()) templateKind_ = QStringLiteral("kitchen_ticket");
        fulfillment_ = rule_->fulfillmentTypes;
        sources_ = shownSources(rule_->orderSources);
        copies_ = rule_->copies;
        active_ = rule_->isActive;
        printOnPaid_ = rule_->printOnPaid;
        paidBehavior_ = rule_->paidPrintBehavior.isEmpty() ? QStringLiteral("both") : rule_->paidPrintBehavior;
    } else {
        // A new rule starts with every order type chosen and no source, so the user narrows it
        // down. The other fields keep the defaults the members were declared with.
        fulfillment_ = {QStringLiteral("dine_in"), QStringLiteral("takeaway"), QStringLiteral("delivery")};
    }
    // The snapshot for isDirty is taken after the defaults and the folding of sources above.
    // Opening an old rule and leaving it alone is thus no change, even if its stored values were
    // filled in or folded.
    initialBranchId_ = branchId_;
    initialPrinterId_ = printerId_;
    initialTemplateKind_ = templateKind_;
    initialFulfillment_ = fulfillment_;
    initialSources_ = sources_;
    initialCopies_ = copies_;
    initialActive_ = active_;
    initialPrintOnPaid_ = printOnPaid_;
    initialPaidBehavior_ = paidBehavior_;

    // Made once and kept outside the body, so rebuilds do not replace the button the user is about
    // to press; updateSaveState adjusts it.
    save_ = new AppButton(rule_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ایجاد قانون چاپ"),
                          AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("ruleSaveButton"));
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save print rule")); });
    save_->setFullWidth(true);
    auto *row = new QHBoxLayout;
    row->addWidget(save_, 1);
    static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
    // Must come after `save_` exists, because rebuild ends in updateSaveState, which uses the
    // button unchecked.
    rebuild();
    // After the first frame, while the sheet is still open.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(rule_ ? rule_->id : QStringLiteral("new"), QStringLiteral("printer_rule"));
    });
}

// Read by refreshPrinters, save and remove after their waits, through the copies they hold.
PrintRuleFormSheet::~PrintRuleFormSheet() { *alive_ = false; }

QCoro::Task<void> PrintRuleFormSheet::show(QWidget *context, PrintersFeature &feature, QString branchId,
                                           std::optional<PrintRoutingRuleModel> rule) {
    QPointer<PrintersFeature> f(&feature);
    // Full screen is asked for in these options and also in the sheet's own parameters.
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    std::function<QWidget *()> builder = [f, branchId, rule]() -> QWidget * {
        return new PrintRuleFormSheet(*f, branchId, rule);
    };
    co_await QiroBottomSheet::show(context, builder, options);
}

QStringList PrintRuleFormSheet::shownSources(const QStringList &stored) {
    // Folds the stored names into the ones that have a chip and drops repeats, keeping the order.
    // [pos_app, pos_lan, customer_app] becomes [pos_app, online_app]. A name without a chip is
    // kept as it is, so it is not lost when the rule is saved.
    QStringList shown;
    for (const QString &source : stored) {
        QString s = source;
        if (s == u"online_web" || s == u"customer_app") s = QStringLiteral("online_app");
        if (s == u"pos_lan") s = QStringLiteral("pos_app");
        if (!shown.contains(s)) shown << s;
    }
    return shown;
}

std::optional<QStringList> PrintRuleFormSheet::sourcesToSave() const {
    // No source chosen means no restriction, and is answered as no list so that `save` sends null.
    // Otherwise the app names are followed by their partners: [pos_app, qr_scan] becomes [pos_app,
    // pos_lan, qr_scan].
    if (sources_.isEmpty()) return std::nullopt;
    QStringList out;
    for (const QString &s : sources_) {
        out << s;
        if (s == u"online_app") out << QStringLiteral("online_web");
        if (s == u"pos_app") out << QStringLiteral("pos_lan");
    }
    return out;
}

// An existing rule stays in its branch, and a user bound to a branch cannot choose another. Both
// the field and chooseBranch ask here.
bool PrintRuleFormSheet::isBranchLocked() const { return rule_.has_value() || feature_.isBranchBound(); }

PrintRoutingRuleModel PrintRuleFormSheet::candidate() const {
    // Starts from the stored rule, so whatever the form does not edit, such as the id, keeps its
    // value, and lays the current choices over it. For a new rule it starts from an empty model.
    PrintRoutingRuleModel r = rule_.value_or(PrintRoutingRuleModel{});
    r.branchId = branchId_;
    r.printerId = printerId_.value_or(QString());
    r.templateKind = templateKind_;
    r.fulfillmentTypes = fulfillment_;
    r.orderSources = sources_;
    r.copies = copies_;
    r.isActive = active_;
    r.printOnPaid = printOnPaid_;
    r.paidPrintBehavior = paidBehavior_;
    return r;
}

bool PrintRuleFormSheet::isDirty() const {
    // Compares with the snapshot taken in the constructor. The two lists are compared as sets,
    // because toggling a chip off and on changes the order; the rest must be equal as it stands.
    return branchId_ != initialBranchId_ || printerId_ != initialPrinterId_ || templateKind_ != initialTemplateKind_ ||
           !sameSet(fulfillment_, initialFulfillment_) || !sameSet(sources_, initialSources_) ||
           copies_ != initialCopies_ || active_ != initialActive_ || printOnPaid_ != initialPrintOnPaid_ ||
           paidBehavior_ != initialPaidBehavior_;
}

void PrintRuleFormSheet::choosePrinter(const QString &printerId) {
    printerId_ = printerId;
    rebuild();
}

void PrintRuleFormSheet::chooseBranch(const QString &branchId) {
    // Choosing the current branch again would otherwise empty the printer choice for nothing. The
    // lock is tested here as well, since the call comes delayed from the field.
    if (branchId == branchId_ || isBranchLocked()) return;
    branchId_ = branchId;
    // Printers belong to a branch, so the old choice cannot stand. With none chosen, the rebuild
    // takes the new branch's first printer once its list is there.
    printerId_.reset();
    rebuild();
}

// With printers listed and none chosen, the first one is taken after this
// frame; for a new rule that choice is its start value, not a change.
void PrintRuleFormSheet::takeFirstPrinterLater() {
    // Several rebuilds can happen before the timer fires; the flag makes them share one pending
    // choice.
    if (firstPrinterPending_) return;
    firstPrinterPending_ = true;
    QTimer::singleShot(0, this, [this] {
        firstPrinterPending_ = false;
        // Looked at afresh, since the user may have chosen a printer, changed the branch or lost
        // the list between the request and this moment.
        if (printerId_ && !printerId_->isEmpty()) return;
        const auto *printers = feature_.branchPrinters(branchId_).valueOrNull();
        if (!printers || printers->empty()) return;
        printerId_ = printers->front().id;
        // For a new rule the snapshot moves along, so the form does not count as changed because
        // of a choice the user did not make. For an existing rule without a printer it does count,
        // which enables the save button.
        if (!rule_ && !initialPrinterId_) initialPrinterId_ = printerId_;
        rebuild();
    });
}

void PrintRuleFormSheet::rebuild() {
    // Told to the sheet at the start, since the handlers that lead here have already changed the
    // members.
    setHasUnsavedChanges(isDirty());
    // All parts below are made anew from the members at each call. Nothing that must last may be
    // kept in a widget of the body: what the user enters has to reach a member first.
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    const bool canManage = feature_.canManagePrinters();
    const auto section = [&](const QString &title) { layout->addWidget(label(title, 13, 700, kOnSurface, body_)); };
    // A change shows on the save button at once; the parts are built again after this event.
    const auto refresh = [this] {
        // Holds just `this`, so the copies stored in the handlers stay valid after this function
        // has returned. The rebuild waits for the next turn of the event loop because it replaces
        // the control whose handler is running.
        updateSaveState();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    };

    // 1. Branch.
    BranchSelectorField::Params branchParams;
    branchParams.selectedBranchId = branchId_;
    QList<BranchLookupItem> branches;
    // The choices may not have been loaded yet. The field then gets an empty list and still
    // carries the current branch id.
    if (const auto choices = feature_.branchChoices())
        for (const auto &b : *choices)
            branches << BranchLookupItem{b.id, b.name, {}, {}};
    branchParams.branches = branches;
    branchParams.enabled = !isBranchLocked();
    branchParams.onChanged = [this](const QString &id) {
        // The id is copied into the delayed call, as the reference may not outlast the field's
        // handler. The delay is needed because chooseBranch rebuilds the form and replaces this
        // field.
        QTimer::singleShot(0, this, [this, id] { chooseBranch(id); });
    };
    auto *branchField = new BranchSelectorField(branchParams, nullptr, body_);
    branchField->setObjectName(QStringLiteral("ruleBranchField"));
    if (auto *select = branchField->select()) select->setSearchHint(QStringLiteral("جستجوی شعبه..."));
    layout->addWidget(branchField);

    // 2. Printer.
    section(QStringLiteral("چاپگر مقصد"));
    auto &printersState = feature_.branchPrinters(branchId_);
    // One listener for each branch shown so far. Without the set each rebuild would add another
    // listener to the same branch, and one change would start more and more rebuilds.
    if (!watchedBranches_.contains(branchId_)) {
        watchedBranches_.insert(branchId_);
        printersState.watch(
            this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }, false);
    }
    // Called at each rebuild, before the state is read, so a branch that was just chosen starts
    // loading here.
    printersState.ensureLoaded();
    const auto &printers = printersState.state();
    // A value is looked for first, so the error and the loading view appear just while there is no
    // list to show.
    if (!printers.hasValue()) {
        if (printers.hasError())
            layout->addWidget(label(QStringLiteral("خطا در بارگذاری چاپگرها: ") + userMessage(printers.error()), 12,
                                    400, kErrorRed, body_));
        else
            layout->addWidget(new SectionLoadingView(QString(), body_));
    } else if (printers.value().empty()) {
        // Loaded but empty is a case of its own: the user is told to check the agent program and
        // can search again from here.
        auto *box = ruleCard(body_);
        box->setObjectName(QStringLiteral("rulePrintersEmpty"));
        auto *content = static_cast<AppCard *>(box)->contentLayout();
        auto *noPrinter = new AppIconView(AppIcon::printDisabled, 28, kMuted, box);
        noPrinter->setObjectName(QStringLiteral("rulePrintersEmptyIcon"));
        content->addWidget(noPrinter, 0, Qt::AlignLeading);
        content->addWidget(label(QStringLiteral("هیچ چاپگری در این شعبه یافت نشد."), 12, 700, kOnSurface, box));
        content->addWidget(label(
            QStringLiteral(
                "مطمئن شوید نرم‌افزار Qiro Printer در سیستم متصل و در حال اجرا است."),
            12, 400, kMuted, box));
        auto *again =
            new AppButton(refreshing_ ? QStringLiteral("در حال جستجو...") : QStringLiteral("جستجوی مجدد چاپگرها"),
                          AppButtonType::outline, AppIcon::refresh, box);
        again->setObjectName(QStringLiteral("ruleRefreshPrinters"));
        // The body is made anew while the search runs, so the button takes its loading state from
        // the member. A state set on the old button would be lost with it.
        again->setLoading(refreshing_);
        again->setEnabled(!refreshing_);
        connect(again, &AppButton::clicked, this,
                [this] { common::spawn(refreshPrinters(), QStringLiteral("refresh rule printers")); });
        content->addWidget(again, 0, Qt::AlignLeading);
        layout->addWidget(box);
    } else {
        QList<SearchSelectItem> items;
        bool listed = false;
        for (const auto &p : printers.value()) {
            SearchSelectItem item;
            item.value = p.id;
            item.label = p.name;
            // The second line is the name of the device, failing that the branch, failing that
            // nothing.
            item.subtitle = p.deviceName.value_or(p.branchName.value_or(QString()));
            item.icon = AppIcon::print;
            items << item;
            listed = listed || (printerId_ && p.id == *printerId_);
        }
        auto *select = new AppSelectInputField(body_);
        select->setObjectName(QStringLiteral("rulePrinterSelect"));
        select->setLabel(QStringLiteral("انتخاب چاپگر *"));
        select->setPlaceholder(QStringLiteral("انتخاب چاپگر..."));
        select->setTitle(QStringLiteral("انتخاب چاپگر"));
        select->setSearchHint(QStringLiteral("جستجوی چاپگر..."));
        select->setShowSearch(true);
        select->setItems(items);
        select->setValue(listed ? printerId_ : std::optional(printers.value().front().id));
        select->setOnChanged([this](const std::optional<QString> &v) {
            // Clearing the field gives no value and changes nothing. Otherwise the id is copied
            // into a delayed call, because choosePrinter rebuilds and so replaces this field.
            if (!v) return;
            QTimer::singleShot(0, this, [this, id = *v] { choosePrinter(id); });
        });
        layout->addWidget(select);
        // Asked for later and not set here, since the choice ends in a rebuild and would run it
        // inside itself.
        if (!printerId_ || printerId_->isEmpty()) takeFirstPrinterLater();
    }

    // 3. Template.
    QList<SearchSelectItem> templates;
    for (const auto &[value, text] : kTemplateKinds)
        templates << SearchSelectItem{value, text, {}, AppIcon::receiptLong, {}};
    auto *templateSelect = new AppSelectInputField(body_);
    templateSelect->setObjectName(QStringLiteral("ruleTemplateSelect"));
    templateSelect->setLabel(QStringLiteral("قالب چاپ (Template) *"));
    templateSelect->setPlaceholder(QStringLiteral("انتخاب قالب چاپ..."));
    templateSelect->setTitle(QStringLiteral("انتخاب قالب چاپ"));
    templateSelect->setSearchHint(QStringLiteral("جستجوی قالب..."));
    // The fixed list of templates is short enough to do without a search box; the printer list
    // above has one.
    templateSelect->setShowSearch(false);
    templateSelect->setItems(templates);
    templateSelect->setValue(templateKind_);
    templateSelect->setOnChanged([this, refresh](const std::optional<QString> &v) {
        if (!v) return; // clearing the choice changes nothing
        templateKind_ = *v;
        refresh();
    });
    layout->addWidget(templateSelect);

    // 4, 5. Order types and sources, kept in the order they were chosen.
    section(QStringLiteral("نوع سفارش‌های تحت پوشش"));
    layout->addWidget(chipGroup(
        kFulfillmentTypes, [this](const QString &v) { return fulfillment_.contains(v); },
        [this, refresh](const QString &v) {
            // The list is changed at once and the chips follow with the delayed rebuild, when
            // chipGroup asks `contains` again. The sources below work the same way.
            toggleIn(fulfillment_, v);
            refresh();
        },
        QStringLiteral("ruleFulfillment_"), body_));
    section(QStringLiteral("مبدأ سفارش (اختیاری)"));
    layout->addWidget(chipGroup(
        kOrderSources, [this](const QString &v) { return sources_.contains(v); },
        [this, refresh](const QString &v) {
            toggleIn(sources_, v);
            refresh();
        },
        QStringLiteral("ruleSource_"), body_));

    // 6. Copies (1 to 5) and the active switch.
    auto *copiesCard = static_cast<AppCard *>(ruleCard(body_));
    auto *copiesRow = new QHBoxLayout;
    copiesRow->addWidget(label(QStringLiteral("تعداد نسخه چاپ"), 13, 600, kOnSurface, copiesCard), 1);
    auto *minus = new AppButton(QStringLiteral("−"), AppButtonType::outline, AppIcon::none, copiesCard);
    minus->setObjectName(QStringLiteral("ruleCopiesMinus"));
    // The two buttons are enabled between 2 and 5 and between 1 and 4, and the handlers clamp as
    // well. From 4, plus gives min(5, 5) = 5 and is then disabled; from 2, minus gives max(1, 1) =
    // 1.
    minus->setEnabled(copies_ >= 2);
    connect(minus, &AppButton::clicked, this, [this, refresh] {
        copies_ = std::max(1, copies_ - 1);
        refresh();
    });
    auto *plus = new AppButton(QStringLiteral("+"), AppButtonType::outline, AppIcon::none, copiesCard);
    plus->setObjectName(QStringLiteral("ruleCopiesPlus"));
    plus->setEnabled(copies_ <= 4);
    connect(plus, &AppButton::clicked, this, [this, refresh] {
        copies_ = std::min(5, copies_ + 1);
        refresh();
    });
    auto *count = new ThemedLabel(QString::number(copies_), AppTypography::font(16, 700), kOnSurface, copiesCard);
    count->setObjectName(QStringLiteral("ruleCopies"));
    count->setAlignment(Qt::AlignCenter);
    // A fixed minimum keeps the plus and minus buttons in place as the digit between them changes.
    count->setMinimumWidth(28);
    copiesRow->addWidget(minus);
    copiesRow->addWidget(count);
    copiesRow->addWidget(plus);
    copiesCard->contentLayout()->addLayout(copiesRow);
    copiesCard->contentLayout()->addWidget(ruleDivider(copiesCard));
    auto *activeTile = new AppSwitchListTile(QStringLiteral("فعال بودن قانون"), active_, copiesCard);
    activeTile->setObjectName(QStringLiteral("ruleActiveSwitch"));
    activeTile->setOnChanged([this, refresh](bool v) {
        active_ = v;
        refresh();
    });
    copiesCard->contentLayout()->addWidget(activeTile);
    layout->addWidget(copiesCard);

    // 7. Printing once a pending order is paid.
    auto *paidCard = static_cast<AppCard *>(ruleCard(body_));
    auto *paid =
        new AppSwitchListTile(QStringLiteral("چاپ خودکار پس از پرداخت سفارش در انتظار"), printOnPaid_, paidCard);
    paid->setSubtitle(QStringLiteral(
        "اگر سفارش هنوز در وضعیت در انتظار تایید است ولی پرداخت آن با موفقیت ثبت شد، فیش بلافاصله چاپ شود."));
    paid->setObjectName(QStringLiteral("rulePrintOnPaid"));
    paid->setOnChanged([this, refresh](bool v) {
        printOnPaid_ = v; // the behaviour keeps its value when this goes off
        refresh();
    });
    paidCard->contentLayout()->addWidget(paid);
    // The second choice is shown just while printing after payment is on, so turning the switch
    // makes the card grow or shrink at the next rebuild. The value is saved either way.
    if (printOnPaid_) {
        paidCard->contentLayout()->addWidget(ruleDivider(paidCard));
        paidCard->contentLayout()->addWidget(
            label(QStringLiteral("رفتار چاپ پس از تایید نهایی سفارش"), 13, 700, kOnSurface, paidCard));
        paidCard->contentLayout()->addWidget(chipGroup(
            {{QStringLiteral("both"), QStringLiteral("چاپ در هر دو مرحله (در انتظار + تایید)")},
             {QStringLiteral("pending_only"),
              QStringLiteral("تنها یک‌بار هنگام تسویه (در انتظار)")}},
            [this](const QString &v) { return v == paidBehavior_; },
            [this, refresh](const QString &v) {
                if (v == paidBehavior_) return; // unselecting changes nothing
                paidBehavior_ = v;
                refresh();
            },
            QStringLiteral("rulePaidBehavior_"), paidCard));
    }
    layout->addWidget(paidCard);

    // 8. Delete, for a rule that exists, by a user who may manage.
    if (rule_ && canManage) {
        // The two flags come from `saving_`: while a save is running the delete button shows it
        // and cannot be pressed, so the rule is not changed and deleted at once.
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف قانون چاپ"),
            QStringLiteral(
                "با حذف این قانون چاپ، سفارش‌های این بخش دیگر به صورت خودکار چاپ نخواهند شد."),
            QStringLiteral("حذف قانون چاپ"), [this] { common::spawn(remove(), QStringLiteral("delete rule")); },
            saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("ruleDangerZone"));
        danger->button()->setObjectName(QStringLiteral("ruleDeleteButton"));
        layout->addWidget(danger);
    }
    // Takes up the remaining height, so the parts stay together at the top of the full-screen
    // sheet.
    layout->addStretch(1);
    updateSaveState();
}

void PrintRuleFormSheet::updateSaveState() {
    // Repeated here because `refresh` calls this at once, while the rebuild that also sets it
    // comes one turn later.
    setHasUnsavedChanges(isDirty());
    save_->setLoading(saving_);
    // A new rule can be saved as it stands, without a change, since its defaults may be just what
    // is wanted. An existing one needs a change first.
    save_->setEnabled(feature_.canManagePrinters() && !saving_ && (!rule_ || isDirty()));
}

QCoro::Task<void> PrintRuleFormSheet::refreshPrinters() {
    // Turns away a second press while a search is running; the flag is also what the rebuilt
    // button shows as its loading state.
    if (refreshing_) co_return;
    refreshing_ = true;
    rebuild();
    const auto alive = alive_;
    QPointer<PrintersFeature> feature(&feature_);
    // Copied before the wait, so the request keeps the branch it was started for and does not read
    // the member later.
    const QString branch = branchId_;
    try {
        co_await feature_.refreshBranchPrinters(branch);
    } catch (...) {
        // The list below shows what the cloud answered, or its failure.
    }
    // The flag must be released after a failure too, which is why the exception is swallowed above
    // and both paths arrive here.
    if (!*alive) co_return;
    refreshing_ = false;
    rebuild();
}

QCoro::Task<void> PrintRuleFormSheet::save() {
    if (saving_) co_return;
    // Both checks come before `saving_` is set, so these returns have nothing to undo. They ask in
    // the order of the form, and one message is shown at a time.
    if (!printerId_ || printerId_->isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً چاپگر مقصد را انتخاب کنید."), QStringLiteral("انتخاب چاپگر"), this);
        co_return;
    }
    if (fulfillment_.isEmpty()) {
        QiroToast::showWarning(
            QStringLiteral(
                "حداقل یک نوع سفارش (سالن، بیرون‌بر یا ارسال) را انتخاب کنید."),
            QStringLiteral("نوع سفارش"), this);
        co_return;
    }
    // Set before the wait below, so a second press ends at the guard. Each way out that keeps the
    // form open must clear it again.
    saving_ = true;
    const std::optional<QStringList> sources = sourcesToSave();
    // The same routing as another rule of the branch (copies and the active
    // flag do not count) is refused before anything is sent.
    PrintRoutingRuleModel probe;
    // A rule to compare with, filled from the form and carrying the id of the edited rule, or an
    // empty one for a new rule. Its sources are the expanded ones, in the form in which rules are
    // stored.
    probe.id = rule_ ? rule_->id : QString();
    probe.vendorId = rule_ ? rule_->vendorId : QString();
    probe.branchId = branchId_;
    probe.printerId = *printerId_;
    probe.templateKind = templateKind_;
    probe.fulfillmentTypes = fulfillment_;
    probe.orderSources = sources.value_or(QStringList());
    // Fixed values for the two fields that are not to count, whatever the form says.
    probe.copies = 1;
    probe.isActive = true;
    probe.printOnPaid = printOnPaid_;
    probe.paidPrintBehavior = paidBehavior_;
    if (feature_.conflictingRule(probe)) {
        // Cleared before returning, or the guard at the top would turn away the next attempt after
        // the user has changed the rule.
        saving_ = false;
        QiroToast::showWarning(
            QStringLiteral("قانونی با همین چاپگر، نوع فیش، نوع سفارش و مبدأ برای این شعبه ثبت شده است."),
            QStringLiteral("قانون تکراری"), this);
        co_return;
    }
    // Looks the chosen printer up for its name and device ids. The list may have changed or gone
    // since the choice was made; the rule is then sent with the printer id alone.
    std::optional<PrintAgentPrinterModel> printer;
    if (const auto *listed = feature_.branchPrinters(branchId_).valueOrNull())
        for (const auto &p : *listed)
            if (p.id == *printerId_) {
                printer = p;
                break;
            }
    // An empty text counts as missing, so the optional fields below are left out and not sent
    // blank.
    const auto filledText = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    Json payload = Json::object();
    payload["branch_id"] = branchId_.toStdString();
    payload["printer_id"] = printerId_->toStdString();
    if (printer && !printer->name.isEmpty()) payload["printer_name"] = printer->name.toStdString();
    if (printer && !printer->deviceId.isEmpty()) payload["device_id"] = printer->deviceId.toStdString();
    if (printer && filledText(printer->agentPrinterId))
        payload["agent_printer_id"] = printer->agentPrinterId->toStdString();
    payload["template_kind"] = templateKind_.toStdString();
    Json types = Json::array();
    for (const QString &t : fulfillment_)
        types.push_back(t.toStdString());
    payload["fulfillment_types"] = types;
    // With no source chosen the key is sent as null and not left out, so an update can lift a
    // restriction that the stored rule still has. With [online_app] chosen the list sent is
    // [online_app, online_web].
    if (sources) {
        Json list = Json::array();
        for (const QString &s : *sources)
            list.push_back(s.toStdString());
        payload["order_sources"] = list;
    } else {
        payload["order_sources"] = nullptr;
    }
    payload["copies"] = copies_;
    payload["is_active"] = active_;
    payload["print_on_paid"] = printOnPaid_;
    payload["paid_print_behavior"] = paidBehavior_.toStdString();
    // The payload is complete by now, so this just shows the saving state: it puts the delete
    // section on hold and sets the save button to loading.
    rebuild();
    const auto alive = alive_;
    // Copies for the tracking after the wait, taken while the form is known to exist.
    const QString branch = branchId_, printerId = *printerId_;
    std::exception_ptr failure;
    try {
        if (rule_) {
            // Kept in the coroutine for the tracking call after the wait; the sheet's own `rule_`
            // may be gone by then.
            const QString ruleId = rule_->id;
            co_await feature_.updateRule(ruleId, payload);
            // `feature_` is reached through the sheet, so the flag is tested even for this one
            // call. If the form was closed while saving, the rule is saved and just the tracking
            // is skipped.
            if (*alive) feature_.trackRuleAction(QStringLiteral("update"), ruleId, branch, printerId);
        } else {
            const PrintRoutingRuleModel created = co_await feature_.createRule(payload);
            if (*alive) feature_.trackRuleAction(QStringLiteral("create"), created.id, branch, printerId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        // The form stays open with the user's choices and can be sent again: the flag is cleared
        // first, so the rebuild brings back an enabled button.
        saving_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ذخیره قانون چاپ"), this, userMessage(failure));
        co_return;
    }
    // Saved: the form goes, still marked as saving.
    setHasUnsavedChanges(false);
    closeWith(QVariant(true));
}

QCoro::Task<void> PrintRuleFormSheet::remove() {
    // The section that leads here exists just for a stored rule; the test keeps the line below
    // from reading an empty optional.
    if (!rule_) co_return;
    // A copy, as the rule is still needed after the sheet has closed at the end of this function.
    const PrintRoutingRuleModel rule = *rule_;
    const QString printerName =
        rule.printerName && !rule.printerName->isEmpty() ? *rule.printerName : QStringLiteral("این چاپگر");
    const QString message =
        QStringLiteral("آیا از حذف قانون چاپ برای \"") + printerName +
        QStringLiteral(
            "\" اطمینان دارید؟ در صورت حذف، سفارش‌ها به این چاپگر ارسال نخواهند شد.");
    // Both the flag and the pointer are tested after the question, as this form may close while it
    // is open.
    const auto alive = alive_;
    QPointer<QWidget> self(this);
    // Named before the await (GCC 12 destroys some temporaries of an awaited call twice).
    const QString confirmLabel = QStringLiteral("حذف قانون چاپ"), title = QStringLiteral("حذف قانون"),
                  cancelLabel = QStringLiteral("انصراف");
    const bool confirmed = co_await QiroConfirmBottomSheet::show(this, confirmLabel, message, title, cancelLabel, true);
    if (!confirmed || !*alive || !self) co_return;
    QPointer<PrintersFeature> feature(&feature_);
    // The undo toast needs a window that outlasts this sheet, so the parent's window is looked up
    // now, before closing. Without a parent it is null.
    QPointer<QWidget> context(parentWidget() ? parentWidget()->window() : nullptr);
    const QString branch = branchId_;
    // From here on the order matters: the form is marked unchanged, then closed, then the deletion
    // starts. After `closeWith` just local copies are used, because the sheet may already be gone.
    setHasUnsavedChanges(false);
    closeWith(std::nullopt);
    if (feature) feature->deleteRuleWithUndo(context, rule, rule.printerName.value_or(QString()), branch);
}

// ---- setup guide ----

namespace {

// A round badge in the primary tint holding an icon or a step's number.
class GuideMark final : public QWidget {
public:
    GuideMark(int size, AppIcon icon, QString number, QWidget *parent)
        : QWidget(parent), icon_(icon), number_(std::move(number)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QColor primary = AppTheme::of(this).colors.primary;
        QColor bg = primary;
        bg.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawEllipse(rect());
        if (!number_.isEmpty()) {
            QFont f = font();
            // The digit is half the badge's height, so the 28 px step mark carries a 14 px number.
            // A badge with a number returns below and draws no icon.
            f.setPixelSize(height() / 2);
            f.setBold(true);
            p.setFont(f);
            p.setPen(primary);
            p.drawText(rect(), Qt::AlignCenter, number_);
            return;
        }
        // An inset of 18 % a side: the 72 px mark at the top leaves 72 - 2 × 12.96 = 46.08 px for
        // its icon. The last argument tells the painter whether the layout runs right to left.
        const qreal inset = width() * 0.18;
        AppIcons::paint(p, icon_, QRectF(rect()).adjusted(inset, inset, -inset, -inset), primary,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    QString number_;
};

} // namespace

// Needs no feature and keeps no state, so a plain QiroBottomSheet is filled here and no class of
// its own is derived. The caller, `show`, passes it on as the sheet to open.
QiroBottomSheet *PrintSetupGuideSheet::build() {
    auto params = sheetParams(
        QStringLiteral("راهنمای راه‌اندازی سرویس چاپ"),
        QStringLiteral("مراحل اتصال چاپگرها و پیکربندی چاپ سریع سفارش‌ها"));
    QWidget *body = newBody();
    QWidget *footer = newFooter();
    auto *sheet = new QiroBottomSheet(params);
    sheet->setBody(body);
    sheet->setFooter(footer);
    sheet->setObjectName(QStringLiteral("printSetupGuideSheet"));
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    auto *top = new GuideMark(72, AppIcon::print, QString(), body);
    top->setObjectName(QStringLiteral("guidePrintMark"));
    layout->addWidget(top, 0, Qt::AlignHCenter);
    // Number, icon, heading and text of each step, in reading order. The numbers are written out
    // in Persian digits here, so a step inserted in between means renumbering those after it.
    const QList<std::tuple<QString, AppIcon, QString, QString>> steps{
        {QStringLiteral("۱"), AppIcon::devices, QStringLiteral("اجرای نرم‌افزار Qiro Print Agent"),
         QStringLiteral(
             "نرم‌افزار عامل چاپ را روی کامپیوتر یا سیستم صندوق متصل به چاپگرها (ویندوز، مک یا لینوکس) دانلود و اجرا نمایید.")},
        {QStringLiteral("۲"), AppIcon::router, QStringLiteral("اتصال به شبکه وای‌فای مشترک"),
         QStringLiteral(
             "مطمئن شوید این دستگاه (موبایل یا تبلت) و کامپیوتر عامل چاپ به یک شبکه Wi-Fi محلی یکسان متصل هستند.")},
        {QStringLiteral("۳"), AppIcon::verifiedUser, QStringLiteral("بررسی فایروال و پورت ۹۵۰۰"),
         QStringLiteral(
             "پورت پیش‌فرض ارتباط محلی ۹۵۰۰ است. در صورت عدم اتصال، مطمئن شوید این پورت در فایروال ویندوز یا آنتی‌ویروس مسدود نشده است.")},
        {QStringLiteral("۴"), AppIcon::polyline, QStringLiteral("تنظیم قوانین مسیریابی چاپ (Rules)"),
         QStringLiteral(
             "در تب قوانین، مشخص کنید هر نوع سفارش (سالن، بیرون‌بر یا ارسال) و فاکتورها به کدام چاپگر فیزیکی فرستاده شود.")},
    };
    for (const auto &[number, icon, title, text] : steps) {
        auto *box = new AppCard(body, QMargins(12, 10, 12, 10));
        auto *content = new QWidget(box);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::m);
        // Each card carries two marks: the number at the side with no icon, and the step's icon
        // beside the heading with no number. GuideMark draws whichever it was given.
        row->addWidget(new GuideMark(28, AppIcon::none, number, content), 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        auto *heading = new QHBoxLayout;
        heading->setSpacing(AppSpacing::xs);
        heading->addWidget(new GuideMark(26, icon, QString(), content), 0, Qt::AlignVCenter);
        heading->addWidget(label(title, 14, 700, kOnSurface, content), 1);
        col->addLayout(heading);
        col->addWidget(label(text, 12, 400, kMuted, content));
        row->addLayout(col, 1);
        box->setChild(content);
        layout->addWidget(box);
    }
    auto *direct =
        new AppButton(QStringLiteral("تنظیم چاپ مستقیم (LAN)"), AppButtonType::primary, AppIcon::sensors, footer);
    direct->setObjectName(QStringLiteral("guideDirectButton"));
    // True sends the user on to the direct LAN set-up; the other button closes without a value.
    // The sheet is the context of both connections, so they end with it.
    QObject::connect(direct, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(QVariant(true)); });
    auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::text, AppIcon::none, footer);
    QObject::connect(ok, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
    footer->layout()->addWidget(direct);
    footer->layout()->addWidget(ok);
    return sheet;
}

QCoro::Task<bool> PrintSetupGuideSheet::show(QWidget *context) {
    std::function<QWidget *()> builder = [] { return static_cast<QWidget *>(build()); };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // No value, as after the plain button, counts as false, so just the direct set-up button gives
    // true.
    co_return result && result->toBool();
}

// ---- direct LAN print ----

namespace {

// A card's heading: an icon, then its title over a muted line.
QHBoxLayout *cardHeading(AppIcon icon, const QString &title, const QString &line, QWidget *content) {
    // The layout is returned without a parent, for the caller to add to its own. renderDiscovered
    // uses this to put its rescan button at the end of the same row.
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    auto *mark = new QLabel(content);
    mark->setPixmap(AppIcons::icon(icon, 22, AppTheme::of(content).colors.primary).pixmap(22, 22));
    head->addWidget(mark, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(title, 14, 700, kOnSurface, content));
    titles->addWidget(label(line, 12, 400, kMuted, content));
    head->addLayout(titles, 1);
    return head;
}

} // namespace

DirectPrintConfigSheet::DirectPrintConfigSheet(PrintersFeature &feature, QWidget *parent)
    : QiroBottomSheet(sheetParams(QStringLiteral("تنظیم چاپ مستقیم در شبکه محلی (LAN)"),
                                  QStringLiteral("پورت ۹۵۰۰، چاپ با سرعت بالا بدون نیاز به اینترنت")),
                      parent),
      feature_(feature),
      // The branch the rules section shows: with every branch selected, the
      // first one, so a freshly paired agent's key and address show here.
      branchId_(feature.rulesSelectedBranchId().value_or(feature.branchFilter())) {
    setObjectName(QStringLiteral("directPrintConfigSheet"));
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = newBody();
    QWidget *footer = newFooter();
    setBody(body);
    setFooter(footer);
    // Rebuilt before they are read: the two fields take their first text from `value()` just below
    // and do not follow later changes, so what the user types is not overwritten.
    feature_.localAgentIp().rebuild();
    feature_.localAgentKey().rebuild();
    ip_ = new AppTextController(feature_.localAgentIp().value().value_or(QString()), this);
    key_ = new AppTextController(feature_.localAgentKey().value().value_or(QString()), this);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    // An empty place for the agents found on the network, hidden until there is one.
    // renderDiscovered fills and clears this box alone, so the fields below keep their text and
    // focus.
    discovered_ = new QWidget(body);
    discovered_->setObjectName(QStringLiteral("directDiscoveredAgents"));
    auto *dl = new QVBoxLayout(discovered_);
    dl->setContentsMargins(0, 0, 0, 0);
    discovered_->hide();
    layout->addWidget(discovered_);

    auto *card = new AppCard(body, QMargins(14, 12, 14, 12));
    auto *content = new QWidget(card);
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(AppSpacing::m);
    cv->addLayout(cardHeading(AppIcon::router, QStringLiteral("آدرس IP محلی چاپگر (پورت ۹۵۰۰)"),
                              QStringLiteral("چاپ با سرعت بالا بدون نیاز به اینترنت"), content));
    // Each field empties itself from a clear button shown while it holds text.
    const auto clearButton = [content](AppTextController *controller, const char *name) {
        auto *clear = new AppIconButton(AppIcon::close, 16, 28, {}, content);
        clear->setObjectName(QString::fromLatin1(name));
        // The first state is set by hand, as textChanged reports changes and not the text the
        // field started with.
        clear->setVisible(!controller->text().isEmpty());
        // The button is a child of the content and the controller a child of the sheet. Each
        // connection has the object it acts on as its context, so it ends when that one goes.
        QObject::connect(clear, &AppIconButton::clicked, controller, [controller] { controller->setText(QString()); });
        QObject::connect(controller, &AppTextController::textChanged, clear,
                         [clear, controller] { clear->setVisible(!controller->text().isEmpty()); });
        return clear;
    };
    auto *ipField = new AppTextField(ip_, content);
    ipField->setObjectName(QStringLiteral("directIpField"));
    ipField->setHint(QStringLiteral("مثال: 192.168.1.50:9500"));
    ipField->setTextDirection(Qt::LeftToRight);
    ipField->setPrefixIcon(AppIcon::hub);
    ipField->setSuffixWidget(clearButton(ip_, "directIpClear"));
    cv->addWidget(ipField);
    auto *keyField = new AppTextField(key_, content);
    keyField->setObjectName(QStringLiteral("directKeyField"));
    keyField->setHint(QStringLiteral("کلید اتصال محلی (X-Printer-Agent-Key)"));
    keyField->setTextDirection(Qt::LeftToRight);
    keyField->setPrefixIcon(AppIcon::lock);
    keyField->setSuffixWidget(clearButton(key_, "directKeyClear"));
    // The agent's key is a secret: never shown in the clear.
    keyField->setObscureText(true);
    cv->addWidget(keyField);
    resultBox_ = new QWidget(content);
    resultBox_->setObjectName(QStringLiteral("directTestResultBox"));
    // Lets the style sheet that testConnection sets later paint this box's ground. The box stays
    // hidden until there is a result.
    resultBox_->setAttribute(Qt::WA_StyledBackground, true);
    auto *resultRow = new QHBoxLayout(resultBox_);
    resultRow->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    resultRow->setSpacing(AppSpacing::xs);
    resultIcon_ = new QLabel(resultBox_);
    resultRow->addWidget(resultIcon_, 0, Qt::AlignTop);
    result_ = label(QString(), 12, 600, kMuted, resultBox_);
    result_->setObjectName(QStringLiteral("directTestResult"));
    resultRow->addWidget(result_, 1);
    resultBox_->hide();
    cv->addWidget(resultBox_);
    card->setChild(content);
    layout->addWidget(card);
    // A typed address selects the matching discovered agent.
    connect(ip_, &AppTextController::textChanged, this, [this] { renderDiscovered(); });

    auto *row = new QHBoxLayout;
    test_ = new AppButton(QStringLiteral("تست اتصال"), AppButtonType::outline, AppIcon::refresh, footer);
    test_->setObjectName(QStringLiteral("directTestButton"));
    // Wrapped in a coroutine that drops the answer: testConnection also returns whether it
    // succeeded, which the button has no use for.
    connect(test_, &AppButton::clicked, this,
            [this] { common::spawn([this]() -> QCoro::Task<void> { co_await testConnection(); }, QString()); });
    auto *save = new AppButton(QStringLiteral("ذخیره آدرس"), AppButtonType::primary, AppIcon::none, footer);
    save->setObjectName(QStringLiteral("directSaveButton"));
    // Saving needs the right to manage printers, testing does not. The state is set once, when the
    // sheet is built.
    save->setEnabled(feature_.canManagePrinters());
    connect(save, &AppButton::clicked, this, [this] { saveAddress(); });
    test_->setFullWidth(true);
    save->setFullWidth(true);
    row->addWidget(test_, 1);
    row->addWidget(save, 1);
    static_cast<QVBoxLayout *>(footer->layout())->addLayout(row);
    // After the first frame, while the sheet is still open.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(QStringLiteral("direct_print_sheet"), QStringLiteral("printer_config"));
    });
    // Started last, because its result goes into widgets made above. The sheet can be used while
    // the search is running.
    common::spawn(scan(), QStringLiteral("direct print agent scan"));
}

// Stops the scan and the connection test at their next check if the sheet is closed while they
// wait.
DirectPrintConfigSheet::~DirectPrintConfigSheet() { *alive_ = false; }

QCoro::Task<void> DirectPrintConfigSheet::show(QWidget *context, PrintersFeature &feature) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f]() -> QWidget * { return new DirectPrintConfigSheet(*f); };
    co_await QiroBottomSheet::show(context, builder);
}

QString DirectPrintConfigSheet::endpointOf(const lan::LanDeviceInfo &agent) {
    // An agent that reports no usable port is taken to listen on 9500: port 0 gives the address
    // followed by :9500, port 9600 is kept.
    const int port = agent.port < 1 ? 9500 : agent.port;
    return agent.ipAddress + u':' + QString::number(port);
}

QCoro::Task<void> DirectPrintConfigSheet::scan() {
    const auto scanner = feature_.lanAgentScan();
    // Without a scan function the box just stays hidden; the address can still be typed.
    if (!scanner) co_return;
    const auto alive = alive_;
    // Lives outside the try block and stays empty if the scan fails, so the steps below are the
    // same for a failure and for an empty answer.
    std::vector<lan::LanDeviceInfo> found;
    try {
        found = co_await scanner();
    } catch (const std::exception &) {
        // Nothing found is shown as nothing found.
    }
    if (!*alive) co_return;
    // Replaces the former list entirely, so a rescan also removes agents that no longer answer.
    agents_ = std::move(found);
    renderDiscovered();
}

void DirectPrintConfigSheet::renderDiscovered() {
    // Runs after each scan and after each change of the address text, because the typed address
    // decides which row is marked. It draws from `agents_` and starts no scan of its own.
    auto *layout = static_cast<QVBoxLayout *>(discovered_->layout());
    clearLayout(layout);
    // With no agents the whole box disappears, heading and rescan button included, and leaves no
    // empty card behind.
    discovered_->setVisible(!agents_.empty());
    if (agents_.empty()) return;
    auto *card = new AppCard(discovered_, QMargins(14, 12, 14, 12));
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    auto *head =
        cardHeading(AppIcon::sensors, QStringLiteral("شناسایی خودکار در شبکه محلی (LAN)"),
                    QStringLiteral("سرویس‌های چاپ فعال در همین وای‌فای"), content);
    auto *rescan = new AppIconButton(AppIcon::refresh, 20, 36, {}, content);
    rescan->setObjectName(QStringLiteral("directRescanButton"));
    rescan->setToolTip(QStringLiteral("اسکن مجدد"));
    connect(rescan, &AppIconButton::clicked, this,
            [this] { common::spawn(scan(), QStringLiteral("direct print agent scan")); });
    head->addWidget(rescan, 0, Qt::AlignTop);
    v->addLayout(head);
    const QString typed = ip_->text().trimmed();
    for (const auto &agent : agents_) {
        const QString endpoint = endpointOf(agent);
        // An address typed without its port matches too, so a user who enters just the host still
        // sees the agent marked. Any other port than the agent's matches neither form.
        const bool selected = typed == endpoint || typed == agent.ipAddress;
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("directAgentRow"));
        // The rows share one object name; these two properties tell which agent a row stands for
        // and whether it is marked.
        row->setProperty("endpoint", endpoint);
        row->setProperty("selected", selected);
        if (selected) {
            // A plain widget does not paint its palette's window colour by itself; this switches
            // it on. The green is laid on at 28 / 255, about 11 %, so the text stays readable.
            row->setAutoFillBackground(true);
            QPalette pal = row->palette();
            pal.setColor(QPalette::Window, withOpacity(AppTheme::of(content).status.success, 28 / 255.0));
            row->setPalette(pal);
        }
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::s));
        auto *printerMark = new QLabel(row);
        printerMark->setPixmap(
            AppIcons::icon(AppIcon::print, 20, AppTheme::of(this).colors.onSurfaceVariant).pixmap(20, 20));
        h->addWidget(printerMark, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->addWidget(label(agent.deviceName, 13, 700, kOnSurface, row));
        QString line = endpoint;
        // The measured time is optional and is added to the line just when the scan supplied it.
        if (agent.latencyMs)
            line += QStringLiteral("، ") + common::toPersianDigits(QString::number(*agent.latencyMs)) +
                    QStringLiteral(" میلی‌ثانیه");
        auto *where = label(line, 12, 400, kMuted, row);
        where->setFont(monospaceLike(where->font()));
        where->setLayoutDirection(Qt::LeftToRight);
        where->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        texts->addWidget(where);
        h->addLayout(texts, 1);
        if (selected) {
            h->addWidget(
                new AppStatusChip(QStringLiteral("انتخاب شده"), AppStatusChipType::success, AppIcon::none, row), 0,
                Qt::AlignVCenter);
        } else {
            auto *use = new AppButton(QStringLiteral("استفاده"), AppButtonType::outline, AppIcon::none, row);
            use->setObjectName(QStringLiteral("directUseAgentButton"));
            use->setEnabled(feature_.canManagePrinters());
            connect(use, &AppButton::clicked, this, [this, endpoint] {
                // The text goes in first because saveAddress reads the fields, not an argument.
                // One press therefore selects the agent and saves it, together with whatever the
                // key field holds.
                ip_->setText(endpoint);
                saveAddress();
            });
            h->addWidget(use, 0, Qt::AlignVCenter);
        }
        v->addWidget(row);
    }
    card->setChild(content);
    layout->addWidget(card);
}

// Saves what the fields hold: the address as typed (empty included) and the
// key, which also becomes the vendor's default; an empty key clears the
// branch's own. The sheet stays open.
void DirectPrintConfigSheet::saveAddress() {
    // Both values are trimmed, so blanks from pasting are not saved. A key of blanks counts as
    // empty and takes the clearing path.
    const QString ip = ip_->text().trimmed();
    feature_.localAgentIp().setIp(ip);
    const QString key = key_->text().trimmed();
    if (key.isEmpty())
        feature_.localAgentKey().clearKey();
    else
        feature_.localAgentKey().setKey(key);
    if (feature_.tracker()) {
        common::json::Json meta = common::json::Json::object();
        meta["ip"] = ip.toStdString();
        // Records whether a key was given, not the key itself.
        meta["has_key"] = !key.isEmpty();
        feature_.tracker()->trackAction(QStringLiteral("save_ip"), ip, QStringLiteral("printer_agent"), meta);
    }
    QiroToast::showMinimal(
        QStringLiteral("آدرس و کلید سرویس چاپ با موفقیت به‌روزرسانی شد."), this);
}

QCoro::Task<bool> DirectPrintConfigSheet::testConnection() {
    // Tests what stands in the fields, saved or not, and saves nothing. The answer is true just
    // when the agent replied and, if a key was given, accepted it.
    QString address = ip_->text().trimmed();
    if (address.isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً ابتدا آدرس IP یا نام میزبان را وارد کنید."),
                               QStringLiteral("آدرس IP خالی است"), this);
        co_return false;
    }
    if (testing_) co_return false;
    // The test works on copies, as the fields stay editable while it runs; the tracking and both
    // requests see the same address.
    const QString typed = address;
    const QString key = key_->text().trimmed();
    const auto alive = alive_;
    // Set before the wait and tested above, so two tests do not overlap. The old result is hidden,
    // as it says nothing about the test now running.
    testing_ = true;
    test_->setLoading(true);
    resultBox_->hide();
    if (feature_.tracker()) {
        common::json::Json meta = common::json::Json::object();
        meta["ip"] = typed.toStdString();
        feature_.tracker()->trackAction(QStringLiteral("test_connection"), typed, QStringLiteral("printer_agent"),
                                        meta);
    }
    // The agent client completes the address (scheme, port 9500) as every print does.
    const QiroPrintAgentClient client;
    bool ok = false;
    QString text;
    // Without a key just the agent's presence can be tested, and the message says that no key was
    // entered. With one, the request also proves the key, so a failure may mean a wrong key or no
    // connection and the text names both.
    if (key.isEmpty()) {
        ok = co_await client.isAlive(typed);
        if (!*alive) co_return false;
        text =
            ok ? QStringLiteral("ارتباط اولیه با سرویس چاپ محلی برقرار شد (کلید اختصاصی وارد نشده است).")
               : QStringLiteral(
                     "عدم پاسخگویی از سرویس چاپ. مطمئن شوید برنامه روی کامپیوتر در حال اجرا است و به همان وای‌فای متصل هستید.");
    } else {
        const std::optional<QString> sent = key;
        ok = co_await client.verifyAuth(typed, sent);
        // Tested in each branch right after its wait, before a member is touched.
        if (!*alive) co_return false;
        text = ok ? QStringLiteral("ارتباط و اعتبارسنجی با سرویس چاپ محلی با موفقیت تأیید شد.")
                  : QStringLiteral(
                        "عدم موفقیت در احراز هویت یا ارتباط با سرویس چاپ. کلید اختصاصی و آدرس IP را بررسی کنید.");
    }
    testing_ = false;
    test_->setLoading(false);
    // Green words on a light green ground, or red on a faint red one.
    result_->setText(text);
    const ThemeData &theme = AppTheme::of(this);
    const QColor words = ok ? theme.status.success : theme.status.danger;
    // The label gets a role that depends on `ok`, so its words follow the theme. Icon and ground
    // take the colour as it is now.
    result_->setColorRole(
        ThemedLabel::ColorRole([ok](const ThemeData &t) { return ok ? t.status.success : t.status.danger; }));
    resultIcon_->setPixmap(
        AppIcons::icon(ok ? AppIcon::checkCircleOutline : AppIcon::errorOutline, 18, words).pixmap(18, 18));
    // The selector names the box, so the ground does not spread to the label and icon inside.
    // HexArgb writes the alpha into the colour; the default form of `name` would drop it and give
    // a solid ground.
    resultBox_->setStyleSheet(QStringLiteral("#directTestResultBox { background: %1; border-radius: 8px; }")
                                  .arg(withOpacity(words, 0.10).name(QColor::HexArgb)));
    resultBox_->show();
    if (ok)
        QiroToast::showMinimal(text, this);
    else
        QiroToast::showError(QStringLiteral("خطا در اتصال"), this, text);
    co_return ok;
}

// ---- route presets ----

namespace {

// One entry of the preset list. `type` is the name sent to the cloud and compared with `preset_`,
// and `printers` is the least number of printers a branch needs for it.
struct PresetInfo {
    QString type;
    QString title;
    QString description;
    QString summary;
    int printers;
    AppIcon icon;
};

// Shown in this order. The names are also compared as text in addPresetsContent,
// initializePrinters and apply, so renaming one here means changing it there. An unlisted name
// there is treated as a preset with a single shared printer.
const QList<PresetInfo> kPresets{
    {QStringLiteral("separateKitchenAndCashier"), QStringLiteral("تفکیک آشپزخانه و صندوق"),
     QStringLiteral(
         "ارسال فیش آماده‌سازی به چاپگر آشپزخانه و فاکتور مشتری به چاپگر صندوق"),
     QStringLiteral("۱ فیش آشپزخانه + ۱ رسید صندوق"), 2, AppIcon::polyline},
    {QStringLiteral("allInOneShared"), QStringLiteral("تک‌چاپگر مشترک (همه در یک)"),
     QStringLiteral(
         "چاپ هم‌زمان فاکتور مشتری و فیش آشپزخانه به صورت پشت‌سرهم روی یک چاپگر"),
     QStringLiteral("۱ رسید صندوق + ۱ فیش آشپزخانه روی یک دستگاه"), 1, AppIcon::print},
    {QStringLiteral("cashierOnly"), QStringLiteral("فقط رسید صندوق / مشتری"),
     QStringLiteral("چاپ تنها یک نسخه فاکتور نهایی برای تحویل به مشتری یا بایگانی صندوق"),
     QStringLiteral("۱ رسید صندوق"), 1, AppIcon::receiptLong},
    {QStringLiteral("kitchenOnly"), QStringLiteral("فقط فیش سفارش آشپزخانه"),
     QStringLiteral(
         "ارسال برگه آماده‌سازی اقلام به آشپزخانه بدون چاپ فاکتور مالی"),
     QStringLiteral("۱ فیش آشپزخانه"), 1, AppIcon::ramenDining},
};

} // namespace

// The branch's own set-up, opened without an order: `order_` stays empty, which steers rebuild and
// apply. The content follows the branch's printer list, so a listener draws it again when the list
// changes, one event turn later.
PrintRouteSetupSheet::PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, QWidget *parent)
    : QiroBottomSheet(
          sheetParams(QStringLiteral("تنظیمات و هدایت فیش سفارشات"),
                      QStringLiteral("قالب‌های هدایت خودکار فیش (پیش‌تنظیم):")),
          parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      body_(newBody()),
      footer_(newFooter()) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRouteSetupSheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto &printers = feature_.branchPrinters(branchId_);
    printers.watch(
        this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }, false);
    printers.ensureLoaded();
    // Comes before the rebuild, which uses `apply_` without a null check when there is no order.
    setUpFooter();
    rebuild();
}

// Opened for an order that is about to be printed: readiness is checked first, and applying a
// preset also prints. The subtitle reads `order` in the base class initialiser, before the member
// takes it over.
PrintRouteSetupSheet::PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, PrintRouteOrder order,
                                           QWidget *parent)
    : QiroBottomSheet(sheetParams(QStringLiteral("بررسی وضعیت چاپ"),
                                  QStringLiteral("سفارش ") + common::toPersianDigits(order.order.displayNumber())),
                      parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      order_(std::move(order)),
      body_(newBody()),
      footer_(newFooter()) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRouteSetupSheet"));
    setLayoutDirection(Qt::RightToLeft);
    // Set before the first rebuild, so the sheet opens with its spinner and not with the failure
    // view that an absent evaluation would otherwise give. The check itself starts after the first
    // frame.
    evaluating_ = true;
    rebuild();
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(order_->order.id, QStringLiteral("print_route_setup"));
        common::spawn(evaluate(), QStringLiteral("print route check"));
    });
}

// Used by the set-up without an order, whose two buttons stay the same throughout. With an order,
// rebuildForOrder makes the footer instead.
void PrintRouteSetupSheet::setUpFooter() {
    auto *row = new QHBoxLayout;
    auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer_);
    connect(cancel, &AppButton::clicked, this, [this] { closeWith(std::nullopt); });
    apply_ = new AppButton(QStringLiteral("ذخیره و اعمال"), AppButtonType::primary, AppIcon::none, footer_);
    apply_->setObjectName(QStringLiteral("presetApplyButton"));
    connect(apply_, &AppButton::clicked, this,
            [this] { common::spawn(apply(), QStringLiteral("apply print preset")); });
    row->addWidget(cancel, 1);
    row->addWidget(apply_, 1);
    static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
}

// Checked by evaluate, recheck and apply after each of their waits.
PrintRouteSetupSheet::~PrintRouteSetupSheet() { *alive_ = false; }

QCoro::Task<bool> PrintRouteSetupSheet::show(QWidget *context, PrintersFeature &feature, QString branchId) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f, branchId]() -> QWidget * {
        return new PrintRouteSetupSheet(*f, branchId);
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // True just after apply has closed the sheet with its value; cancelling gives false.
    co_return result && result->toBool();
}

QCoro::Task<bool> PrintRouteSetupSheet::show(QWidget *context, PrintersFeature &feature, QString branchId,
                                             PrintRouteOrder order) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f, branchId, order]() -> QWidget * {
        return new PrintRouteSetupSheet(*f, branchId, order);
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

void PrintRouteSetupSheet::setTitle(const QString &title) {
    // The title belongs to the base sheet and is found by its object name. If no such label
    // exists, nothing happens.
    if (auto *l = findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title"))) l->setText(title);
}

QCoro::Task<void> PrintRouteSetupSheet::evaluate() {
    const auto alive = alive_;
    // Both members are reset before the rebuild, so a second check shows the spinner and not the
    // last error. The last evaluation is kept.
    evaluating_ = true;
    evaluationError_.reset();
    rebuild();
    // Without a printing service there is nothing to ask; this is shown as a failure of the check,
    // with its own text.
    if (!order_->printing) {
        evaluating_ = false;
        evaluationError_ = QStringLiteral("چاپ روی این دستگاه راه‌اندازی نشده است.");
        rebuild();
        co_return;
    }
    std::optional<PrintReadinessEvaluation> result;
    std::optional<QString> failure;
    try {
        const orders::Order order = order_->order;
        result = co_await order_->printing->evaluateOrder(order);
    } catch (...) {
        // Turned into text at once, while the exception is at hand. A failed check leaves `result`
        // empty.
        failure = userMessage(std::current_exception());
    }
    if (!*alive) co_return;
    evaluating_ = false;
    // An evaluation is replaced just by a new one. The error is assigned in both cases, which
    // clears it after a success, and rebuildForOrder looks at the error first.
    if (result) evaluation_ = std::move(result);
    evaluationError_ = failure;
    rebuild();
}

QCoro::Task<void> PrintRouteSetupSheet::recheck() {
    // One re-check at a time, and just for an order. The flag is released at the end, after a
    // failure as well.
    if (refreshing_ || !order_) co_return;
    const auto alive = alive_;
    refreshing_ = true;
    rebuild();
    try {
        if (!branchId_.isEmpty()) {
            // What is remembered about the branch is dropped before the new evaluation, so it does
            // not repeat the old answer: first the devices, then the known endpoints, and then the
            // rules are read again.
            feature_.repository().clearDeviceCache(branchId_);
            if (order_->forgetEndpoints) order_->forgetEndpoints(branchId_);
            const QString branch = branchId_;
            co_await feature_.refreshBranchRules(branch);
        }
        // The inner coroutine has its own checks. This one is needed because calling it at all
        // already uses the sheet.
        if (*alive) co_await evaluate();
    } catch (const std::exception &) {
        // The sheet keeps showing the last evaluation.
    }
    if (!*alive) co_return;
    refreshing_ = false;
    rebuild();
}

void PrintRouteSetupSheet::choosePreset(const QString &preset) {
    preset_ = preset;
    // From now on the preset is the user's own, and initializePrinters no longer changes it to fit
    // the printers.
    presetPicked_ = true;
    rebuild();
}

void PrintRouteSetupSheet::rebuild() {
    // The two modes share the sheet but not their drawing: with an order the evaluation supplies
    // the printers, without one the branch's list does.
    if (order_) {
        rebuildForOrder();
        return;
    }
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    const auto &state = feature_.branchPrinters(branchId_).state();
    // With no list there is nothing to apply, so the button is disabled here and in the empty case
    // below. The last lines of this function enable it again.
    if (!state.hasValue()) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
        apply_->setEnabled(false);
        return;
    }
    const auto &printers = state.value();
    if (printers.empty()) {
        layout->addWidget(new EmptyStateView(
            QStringLiteral("هیچ چاپگری در این شعبه یافت نشد."),
            QStringLiteral(
                "مطمئن شوید نرم‌افزار Qiro Printer در سیستم متصل و در حال اجرا است."),
            AppIcon::cloudOff, {}, {}, body_));
        apply_->setEnabled(false);
        return;
    }
    addPresetsContent(layout, printers);
    apply_->setLoading(applying_);
    apply_->setEnabled(!applying_ && feature_.canManagePrinters());
}

namespace {

bool hardwareMissing(const PrintReadinessEvaluation &e) {
    // Answers whether the sheet should explain missing hardware instead of offering presets. The
    // four named states do so whatever is listed; in any other state an empty printer list does,
    // since a preset needs at least one printer.
    switch (e.status) {
    case PrintReadinessStatus::noAgent:
    case PrintReadinessStatus::agentOffline:
    case PrintReadinessStatus::printerOffline:
    case PrintReadinessStatus::noPrinters: return true;
    default: return e.printers.empty();
    }
}

// What the sheet says when the branch's printing hardware is missing.
struct HardwareNotice {
    QString title;
    QString message;
    AppIcon icon;
};

HardwareNotice hardwareNotice(const PrintReadinessEvaluation &evaluation) {
    // The texts belong to the same four states that hardwareMissing names. When one is added
    // there, add its text here.
    switch (evaluation.status) {
    case PrintReadinessStatus::noAgent:
        return {
            QStringLiteral("سرویس چاپ ثبت نشده است"),
            QStringLiteral(
                "هیچ سرویس چاپی (Qiro Print Agent) برای این شعبه ثبت نشده است. برای راه‌اندازی، نرم‌افزار Qiro Printer Service را روی سیستم متصل به چاپگر اجرا و جفت کنید."),
            AppIcon::router};
    case PrintReadinessStatus::agentOffline:
        return {
            QStringLiteral("سرویس چاپ در دسترس نیست"),
            QStringLiteral(
                "سرویس چاپ روی شبکه محلی یا سرور ابری پاسخ نمی‌دهد. لطفاً از روشن بودن کامپیوتر متصل به چاپگر و اجرای برنامه Qiro Printer اطمینان حاصل کنید."),
            AppIcon::wifiOff};
    case PrintReadinessStatus::noPrinters:
        return {
            QStringLiteral("چاپگری شناسایی نشد"),
            QStringLiteral(
                "سرویس چاپ فعال است، اما هیچ چاپگر فیزیکی تعریف یا متصل نشده است. از بخش تنظیمات چاپگرها، چاپگرهای خود را اضافه نمایید."),
            AppIcon::printDisabled};
    case PrintReadinessStatus::printerOffline:
        return {
            QStringLiteral("چاپگر در دسترس نیست یا آفلاین است"),
            QStringLiteral(
                "چاپگر مورد نظر پاسخ نمی‌دهد یا خاموش است. لطفاً کابل برق، اتصال شبکه (LAN/Wi-Fi) یا کابل USB چاپگر را بررسی نمایید."),
            AppIcon::printDisabled};
    default: break;
    }
    // Reached when the state itself is not a hardware fault but no printer was listed; the
    // evaluation's own message then explains it.
    return {QStringLiteral("عدم آمادگی سیستم چاپ"), evaluation.message, AppIcon::infoOutline};
}

// A 48 px icon in amber, centred.
class HardwareIcon : public QWidget {
public:
    HardwareIcon(AppIcon icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The last argument passes on the layout direction to the icon painter.
        AppIcons::paint(p, icon_, QRectF(rect()), AppTheme::of(this).status.warning,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
};

} // namespace

void PrintRouteSetupSheet::rebuildForOrder() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // An evaluation that is neither running nor present counts as failed, which is also what
    // allows `*evaluation_` on the next line: `missing` reads it just when `failed` is false.
    const bool failed = !evaluating_ && (evaluationError_ || !evaluation_);
    const bool missing = !evaluating_ && !failed && hardwareMissing(*evaluation_);
    // The footer's five forms: 0 while checking, no buttons; 1 after a failure, close; 2 with
    // hardware missing, close and re-check; 3 ready, cancel and apply; 4 ready for a user who may
    // not manage, close.
    const int kind = evaluating_ ? 0 : failed ? 1 : missing ? 2 : feature_.canManagePrinters() ? 3 : 4;
    // The footer is rebuilt only when its buttons change, so a tap never lands on a widget being replaced.
    if (kind != footerKind_) {
        footerKind_ = kind;
        auto *footer = static_cast<QVBoxLayout *>(footer_->layout());
        clearLayout(footer);
        // The old buttons leave with the cleared layout, so the pointers are emptied. The lines
        // further down test them, as just some of the forms set them again.
        apply_ = nullptr;
        cancel_ = nullptr;
        recheck_ = nullptr;
        auto *row = new QHBoxLayout;
        footer->addLayout(row);
        // Makes a button, connects it and adds it to the row. It captures by reference and is used
        // just within this block, while `onClick` is moved into the connection and lives on there.
        const auto addButton = [&](const QString &text, AppButtonType type, AppIcon icon, const char *name, int stretch,
                                   std::function<void()> onClick) {
            auto *b = new AppButton(text, type, icon, footer_);
            b->setObjectName(QString::fromLatin1(name));
            b->setFullWidth(true);
            // Never narrower than its label: the footer is only 320 wide on desktop widths.
            b->setMinimumWidth(b->sizeHint().width());
            connect(b, &AppButton::clicked, this, std::move(onClick));
            row->addWidget(b, stretch);
            return b;
        };
        const auto close = [this] { closeWith(std::nullopt); };
        if (kind == 3) {
            // The stretch of 1 to 2 gives the apply button twice the share of the cancel button.
            cancel_ = addButton(QStringLiteral("انصراف"), AppButtonType::text, AppIcon::none, "routeSetupCancelButton",
                                1, close);
            apply_ =
                addButton(QStringLiteral("ذخیره و چاپ"), AppButtonType::primary, AppIcon::none, "presetApplyButton", 2,
                          [this] { common::spawn(apply(), QStringLiteral("apply print preset and print")); });
        } else if (kind != 0) {
            addButton(QStringLiteral("بستن"), AppButtonType::secondary, AppIcon::none, "routeSetupCloseButton", 1,
                      close);
            if (kind == 2)
                recheck_ = addButton(QStringLiteral("بررسی مجدد"), AppButtonType::outline, AppIcon::refresh,
                                     "routeSetupRecheckButton", 1,
                                     [this] { common::spawn(recheck(), QStringLiteral("print route re-check")); });
        }
    }
    // Runs at each rebuild, also when the footer stayed the same, so the existing buttons take on
    // the current state. Cancel is locked while applying and the re-check button while it is
    // checking.
    if (apply_) {
        apply_->setLoading(applying_);
        apply_->setEnabled(!applying_);
    }
    if (cancel_) cancel_->setEnabled(!applying_);
    if (recheck_) {
        recheck_->setLoading(refreshing_);
        recheck_->setEnabled(!refreshing_);
    }

    // While loading the footer has no buttons; the failure names no order.
    if (auto *subtitle = findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_subtitle")))
        subtitle->setVisible(!failed);
    // Each state ends in its own return, so just one of them fills the body. The order follows the
    // flags above: checking, failed, then the two outcomes of an evaluation.
    if (evaluating_) {
        setTitle(QStringLiteral("بررسی وضعیت چاپ"));
        auto *loading = new QWidget(body_);
        loading->setObjectName(QStringLiteral("routeSetupLoading"));
        auto *box = new QVBoxLayout(loading);
        box->setContentsMargins(0, 48, 0, 48);
        box->addWidget(new AppSpinner(36, loading), 0, Qt::AlignCenter);
        layout->addWidget(loading);
        return;
    }
    if (failed) {
        setTitle(QStringLiteral("خطا در بررسی چاپ"));
        layout->addWidget(label(QStringLiteral("خطا در برقراری ارتباط: ") + evaluationError_.value_or(QString()), 13,
                                400, kErrorRed, body_));
        return;
    }
    setTitle(QStringLiteral("تنظیمات و هدایت فیش سفارشات"));
    const PrintReadinessEvaluation &evaluation = *evaluation_;
    // Done before the outcome is looked at, so the selections are also prepared when printers are
    // listed but offline. If a re-check then succeeds, the presets open with them.
    initializePrinters(evaluation.printers);
    if (!missing) {
        addPresetsContent(layout, evaluation.printers);
        return;
    }
    auto *card = new AppCard(body_, QMargins(16, 20, 16, 16));
    card->setObjectName(QStringLiteral("routeSetupHardwareCard"));
    const ThemeData &theme = AppTheme::of(body_);
    card->setBackgroundColor(withOpacity(theme.colors.surfaceContainerHighest, 0.35));
    card->setBorderRole([](const ThemeData &t) { return withOpacity(t.colors.outline, 0.2); });
    auto *content = new QWidget(card);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    // The notice is a set of copies, so the labels made from it do not depend on the evaluation,
    // which a re-check replaces.
    const HardwareNotice notice = hardwareNotice(evaluation);
    v->addWidget(new HardwareIcon(notice.icon, content), 0, Qt::AlignHCenter);
    auto *title = label(notice.title, 16, 700, kOnSurface, content);
    title->setObjectName(QStringLiteral("routeSetupHardwareTitle"));
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto *message = label(notice.message, 13, 400, kMuted, content);
    message->setObjectName(QStringLiteral("routeSetupHardwareMessage"));
    message->setAlignment(Qt::AlignCenter);
    v->addWidget(message);
    v->addSpacing(4);
    auto *manage =
        new AppButton(QStringLiteral("تنظیمات و مدیریت چاپگرها"), AppButtonType::primary, AppIcon::settings, content);
    manage->setObjectName(QStringLiteral("routeSetupManagePrinters"));
    manage->setFullWidth(true);
    connect(manage, &AppButton::clicked, this, [this] {
        // The callback is copied out first, because `order_` may be gone once the sheet has
        // closed. It runs one event turn later and without the sheet as context, so it still runs
        // after the sheet's end.
        const auto open = order_->openPrinters;
        closeWith(std::nullopt);
        if (open) QTimer::singleShot(0, open);
    });
    v->addWidget(manage);
    card->setChild(content);
    layout->addWidget(card);
}

namespace {

// The printer mark beside each printer of a select's list.
class PrinterListGlyph : public QWidget {
public:
    explicit PrinterListGlyph(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintPrinterGlyph(p, QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant);
    }
};

} // namespace

// A selection stays while its printer is listed; the preset follows two distinct
// printers once per opened sheet, at the first evaluation that lists printers.
void PrintRouteSetupSheet::initializePrinters(const std::vector<PrintAgentPrinterModel> &printers) {
    // An empty list decides nothing and does not use up the one-time choice of the preset; the
    // next list that has printers does.
    if (printers.empty()) return;
    // First choice of the printers: by their names, else in list order.
    const auto has = [&](const QString &id) {
        return std::any_of(printers.begin(), printers.end(), [&](const auto &p) { return p.id == id; });
    };
    // Walks the printers on the outside and the words inside, so the first printer in the list
    // that has any of the words wins, not the first word. Names are lower-cased, so the words must
    // be in lower case.
    const auto firstNamed = [&](QStringList words) -> QString {
        for (const auto &p : printers)
            for (const QString &w : words)
                if (p.name.toLower().contains(w)) return p.id;
        return {};
    };
    // An id no longer listed, or none yet, is replaced: by a printer named for the till or the
    // invoice, else by the first. A valid choice of the user is left alone.
    if (!has(cashier_)) {
        cashier_ = firstNamed({QStringLiteral("cashier"), QStringLiteral("صندوق"), QStringLiteral("فاکتور")});
        if (cashier_.isEmpty()) cashier_ = printers.front().id;
    }
    if (!has(kitchen_)) {
        kitchen_ = firstNamed({QStringLiteral("kitchen"), QStringLiteral("آشپزخانه")});
        // Without a matching name the second printer is taken, so that two nameless printers are
        // shared out between till and kitchen. With just one, both point to it.
        if (kitchen_.isEmpty()) kitchen_ = printers.size() > 1 ? printers[1].id : printers.front().id;
    }
    if (printersInitialized_) return;
    printersInitialized_ = true;
    // With [Front, Kitchen] no name fits the till, so it gets Front, and the kitchen gets Kitchen.
    // Two different printers then turn the default of one shared printer into separate ones,
    // unless the user has already picked a preset.
    if (!presetPicked_ && printers.size() > 1 && preset_ == QLatin1String("allInOneShared") && kitchen_ != cashier_)
        preset_ = QStringLiteral("separateKitchenAndCashier");
}

void PrintRouteSetupSheet::addPresetsContent(QVBoxLayout *layout, const std::vector<PrintAgentPrinterModel> &printers) {
    initializePrinters(printers); // the branch's own set-up has no order evaluation before it
    layout->addWidget(label(
        QStringLiteral("سرویس چاپ آماده است (") + common::toPersianDigits(QString::number(printers.size())) +
            QStringLiteral(" چاپگر متصل شناسایی شد)"),
        13, 700, [](const ThemeData &t) { return ThemeContextX::successText(t); }, body_));
    layout->addWidget(label(
        QStringLiteral(
            "یک الگوی استاندارد برای هدایت فاکتور و فیش‌های این شعبه انتخاب کنید:"),
        12, 400, kMuted, body_));
    // Each card is made anew at each build, so the highlight, the radio and the icon colour are
    // all read from `preset_` here.
    for (const auto &preset : kPresets) {
        // A preset that needs two printers is offered only where there are two.
        if (preset.printers > static_cast<int>(printers.size())) continue;
        auto *card = new AppCard(body_, QMargins(12, 10, 12, 10));
        card->setObjectName(QStringLiteral("preset_") + preset.type);
        card->setTappable(true);
        const auto &colors = AppTheme::of(body_).colors;
        if (preset.type == preset_) {
            // `shownPreset_` is the preset drawn at the last build. The fade runs just when the
            // choice has changed since; the first build and rebuilds for other reasons set the
            // colour at once.
            if (!shownPreset_.isEmpty() && shownPreset_ != preset_) {
                // The newly chosen card takes its highlight over 180 ms.
                auto *fade = new QVariantAnimation(card);
                fade->setDuration(180);
                // Starts from the border the card would have without the highlight. That colour is
                // also set explicitly below, so the card does not change before the first step of
                // the animation.
                fade->setStartValue(card->effectiveBorderColor());
                fade->setEndValue(colors.primary);
                connect(fade, &QVariantAnimation::valueChanged, card,
                        [card](const QVariant &v) { card->setBorderColor(v.value<QColor>()); });
                card->setBorderColor(card->effectiveBorderColor());
                fade->start(); // goes with its card at the next build
            } else {
                card->setBorderColor(colors.primary);
            }
        }
        const QString type = preset.type;
        // A tap on the card is counted; the radio itself only chooses.
        connect(card, &AppCard::tapped, this, [this, type] {
            if (feature_.tracker()) feature_.tracker()->trackClick(type, QStringLiteral("print_preset"));
            // The type is copied and the choice delayed, because choosePreset rebuilds the body
            // and with it the card that was tapped.
            QTimer::singleShot(0, this, [this, type] { choosePreset(type); });
        });
        auto *content = new QWidget(card);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::sm);
        auto *radio = new AppRadio(type, preset_, content);
        radio->setObjectName(QStringLiteral("presetRadio_") + type);
        radio->setOnChanged([this](const QString &v) { QTimer::singleShot(0, this, [this, v] { choosePreset(v); }); });
        row->addWidget(radio, 0, Qt::AlignTop);
        auto *glyph = new QLabel(content);
        glyph->setPixmap(
            AppIcons::icon(preset.icon, 22, preset.type == preset_ ? colors.primary : colors.onSurfaceVariant)
                .pixmap(22, 22));
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        texts->addWidget(label(preset.title, 14, 700, kOnSurface, content));
        texts->addWidget(label(preset.description, 12, 400, kMuted, content));
        texts->addWidget(label(
            preset.summary, 11, 600, [](const ThemeData &t) { return t.colors.primary; }, content));
        row->addLayout(texts, 1);
        card->setChild(content);
        layout->addWidget(card);
    }
    // Updated after the loop, as the loop compares with the value from the previous build.
    shownPreset_ = preset_;
    QList<SearchSelectItem> items;
    for (const auto &p : printers) {
        SearchSelectItem item;
        item.value = p.id;
        item.label = p.name;
        item.subtitle = p.deviceName.value_or(p.branchName.value_or(QString()));
        // A function and not a widget: the list asks for a new glyph when it needs one, and one
        // widget could not stand in several rows.
        item.leading = [] { return new PrinterListGlyph; };
        items << item;
    }
    // Makes a field for one of the two selections. `slot` points to the member `cashier_` or
    // `kitchen_`, which lives as long as the sheet, so the handler can keep the pointer.
    const auto select = [&](const QString &title, const char *name, QString *slot) {
        auto *field = new AppSelectInputField(body_);
        field->setObjectName(QString::fromLatin1(name));
        field->setLabel(title);
        field->setPlaceholder(QStringLiteral("انتخاب چاپگر..."));
        // The label above the field ends in a colon, the title of the opened list should not; it
        // is removed from a copy.
        field->setTitle(QString(title).remove(QLatin1Char(':')).trimmed());
        field->setSearchHint(QStringLiteral("جستجوی چاپگر..."));
        // Three printers can be seen at a glance; a search box appears from the fourth on.
        field->setShowSearch(printers.size() > 3);
        field->setItems(items);
        field->setValue(*slot);
        field->setOnChanged([this, slot](const std::optional<QString> &v) {
            // Clearing the field changes nothing, so a selection is not emptied from here. A new
            // one is stored at once and drawn at the next event turn, as the rebuild replaces this
            // field.
            if (!v) return;
            *slot = *v;
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        return field;
    };
    // The fields follow what the preset needs: two for separate printers, the kitchen's for
    // kitchen slips alone, and one for the rest. That last one writes to `cashier_`, which apply
    // then uses for both places.
    if (preset_ == QLatin1String("separateKitchenAndCashier")) {
        layout->addWidget(label(QStringLiteral("تخصیص چاپگرها:"), 13, 700, kOnSurface, body_));
        auto *pair = new QHBoxLayout;
        pair->setSpacing(AppSpacing::sm);
        pair->addWidget(select(QStringLiteral("چاپگر صندوق:"), "presetCashierSelect", &cashier_), 1);
        pair->addWidget(select(QStringLiteral("چاپگر آشپزخانه:"), "presetKitchenSelect", &kitchen_), 1);
        layout->addLayout(pair);
    } else if (preset_ == QLatin1String("kitchenOnly")) {
        layout->addWidget(select(QStringLiteral("چاپگر آشپزخانه:"), "presetKitchenSelect", &kitchen_));
    } else {
        layout->addWidget(select(QStringLiteral("چاپگر مورد نظر:"), "presetCashierSelect", &cashier_));
    }
    layout->addWidget(label(
        QStringLiteral(
            "اعمال این الگو، قوانین قبلی این شعبه را جایگزین می‌کند تا از چاپ تکراری جلوگیری شود."),
        12, 400, [](const ThemeData &t) { return ThemeContextX::warningText(t); }, body_));
}

QCoro::Task<void> PrintRouteSetupSheet::apply() {
    // A second press while the rules are being saved, or the order is being printed, ends here.
    if (applying_) co_return;
    // The button may still be enabled from an earlier build when the right has gone, and the form
    // for orders does not look at the right when it enables it. So it is tested again here, with a
    // message.
    if (!feature_.canManagePrinters()) {
        QiroToast::showWarning(
            QStringLiteral("شما دسترسی لازم برای ویرایش تنظیمات چاپ را ندارید. لطفاً با مدیر مجموعه تماس بگیرید."),
            QStringLiteral("دسترسی محدود"), this);
        co_return;
    }
    // The cloud is sent a printer for both places whatever the preset. With cashier_ = A and
    // kitchen_ = B, separate printers send A and B, kitchen slips alone send B and B, and the
    // other presets send A and A.
    const bool separate = preset_ == QLatin1String("separateKitchenAndCashier");
    const bool kitchenOnly = preset_ == QLatin1String("kitchenOnly");
    const QString cashier = kitchenOnly ? kitchen_ : cashier_;
    const QString kitchen = separate || kitchenOnly ? kitchen_ : cashier_;
    // Both are empty just as long as no printer has been listed and chosen; the message names the
    // fields the current preset shows.
    if (cashier.isEmpty() || kitchen.isEmpty()) {
        QiroToast::showWarning(kitchenOnly ? QStringLiteral("لطفاً چاپگر آشپزخانه را انتخاب نمایید.")
                               : separate ? QStringLiteral("لطفاً چاپگر صندوق و چاپگر آشپزخانه را انتخاب نمایید.")
                                          : QStringLiteral("لطفاً چاپگر مورد نظر را انتخاب نمایید."),
                               QStringLiteral("انتخاب چاپگر"), this);
        co_return;
    }
    Json payload = Json::object();
    payload["branch_id"] = branchId_.toStdString();
    // The venue is known just from an order and is left out when that order has none.
    if (order_) {
        if (const QString venue = order_->order.venueId.value_or(QString()); !venue.isEmpty())
            payload["venue_id"] = venue.toStdString();
    }
    payload["vendor_id"] = feature_.vendorId().toStdString();
    payload["preset_type"] = preset_.toStdString();
    payload["cashier_printer_id"] = cashier.toStdString();
    payload["kitchen_printer_id"] = kitchen.toStdString();
    // Set before the rebuild, which locks the buttons. It stays set through the printing below and
    // is released on the failure path or just before closing.
    applying_ = true;
    rebuild();
    const auto alive = alive_;
    // Recorded before the request, so an attempt that fails is counted too. The order's id is
    // added when there is one.
    if (feature_.tracker())
        feature_.tracker()->trackAction(QStringLiteral("apply_preset_") + preset_,
                                        order_ ? std::optional<QString>(order_->order.id) : std::nullopt,
                                        QStringLiteral("print_rule"));
    std::exception_ptr failure;
    try {
        co_await feature_.applyPreset(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return; // closed while saving: the rules stay, nothing prints
    if (failure) {
        // The rules were not saved, so nothing is printed. The sheet stays open with the choices
        // as they were and can be applied again.
        applying_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ثبت قوانین"), this, userMessage(failure));
        co_return;
    }
    // Printing comes after the rules are saved, so the order goes out by the new routing. In the
    // set-up without an order this block is skipped and the sheet closes straight away.
    if (order_ && order_->printing) {
        QiroToast::showInfo(QStringLiteral("در حال ارسال دستور چاپ..."), this);
        // Order and attempt id are named locals, so they live in the coroutine through the wait.
        // The id is new for each press, which keeps two presses apart as two attempts.
        const orders::Order order = order_->order;
        const QString attempt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const PrintResult result = co_await order_->printing->printManual(order, attempt);
        if (!*alive) co_return;
        // The outcome is just reported. A failed print does not keep the sheet open, because the
        // rules have been saved by then.
        if (result.success)
            QiroToast::showMinimal(
                common::toPersianDigits(result.message.value_or(QStringLiteral("دستور چاپ با موفقیت انجام شد."))),
                this);
        else
            QiroToast::showError(QStringLiteral("خطا در چاپ"), this,
                                 result.error.value_or(QStringLiteral("ارسال به چاپگر با خطا مواجه شد.")));
    }
    applying_ = false;
    // True stands for "rules applied", whether or not the order was printed; `show` passes it on
    // to its caller.
    closeWith(QVariant(true));
}

} // namespace qiro::app::printers
