/*
 * Lets the user choose how a branch's receipts are spread over its printers, saves that as a
 * preset and, when opened for an order, prints the order too. The branch form watches the branch's
 * printer list and draws from it; the order form first runs evaluate() and shows progress, a
 * failure, a hardware notice or the presets. Both redraw through rebuild(), which clears the body
 * and builds it anew from the member state, so handlers change a member first and then rebuild.
 * apply() sends the chosen preset and closes with true once it is saved. Coroutines keep a copy of
 * alive_ and test it after each wait before touching the sheet.
 */
#include "features/printers/presentation/print_route_setup_sheet.h"
#include "core/errors/network_exception_mapper.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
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

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// One preset card. The table order is the order of the cards on the sheet.
struct PresetInfo {
    // The key of the preset: compared with preset_, used in the widgets' object names and sent as
    // preset_type. A changed spelling must also be changed in the comparisons in
    // initializePrinters(), addPresetsContent() and apply().
    QString type;
    QString title;
    QString description;
    QString summary;
    // The smallest number of listed printers for which the card is shown. With one printer, 2 > 1
    // drops the first preset and three cards remain.
    int printers;
    AppIcon icon;
};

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

// The form for a branch's own settings, without an order. order_ stays empty, and that is what
// rebuild() and apply() go by.
PrintRouteSetupSheet::PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, QWidget *parent)
    : QiroBottomSheet(QiroBottomSheet::titled(
                          QStringLiteral("تنظیمات و هدایت فیش سفارشات"),
                          QStringLiteral("قالب‌های هدایت خودکار فیش (پیش‌تنظیم):")),
                      parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      body_(QiroBottomSheet::newColumn(AppSpacing::md)),
      footer_(QiroBottomSheet::newColumn(AppSpacing::sm)) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRouteSetupSheet"));
    setLayoutDirection(Qt::RightToLeft);
    auto &printers = feature_.branchPrinters(branchId_);
    // The redraw is posted to the event loop. So a notice that arrives during ensureLoaded()
    // cannot run rebuild() before setUpFooter() has created apply_, and several steps of one
    // change are finished before the body is drawn. With the sheet as context object, a pending
    // redraw is dropped when the sheet is destroyed.
    printers.watch(
        this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }, false);
    printers.ensureLoaded();
    // Must come before rebuild(), which uses apply_ without a null check in this form.
    setUpFooter();
    rebuild();
}

// The form for one order. It does not watch the printer list: the printers come from the
// evaluation, and the footer is built by rebuildForOrder() to suit each state.
PrintRouteSetupSheet::PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, PrintRouteOrder order,
                                           QWidget *parent)
    : QiroBottomSheet(
          QiroBottomSheet::titled(QStringLiteral("بررسی وضعیت چاپ"),
                                  QStringLiteral("سفارش ") + common::toPersianDigits(order.order.displayNumber())),
          parent),
      feature_(feature),
      branchId_(std::move(branchId)),
      order_(std::move(order)),
      body_(QiroBottomSheet::newColumn(AppSpacing::md)),
      footer_(QiroBottomSheet::newColumn(AppSpacing::sm)) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("printRouteSetupSheet"));
    setLayoutDirection(Qt::RightToLeft);
    // Set before the first drawing, so the sheet opens with the spinner. Otherwise the missing
    // evaluation would count as a failure.
    evaluating_ = true;
    rebuild();
    // The check starts from the event loop, after the constructor is done. If the sheet is gone by
    // then, neither the view is counted nor the check started.
    QTimer::singleShot(0, this, [this] {
        if (InteractionTracker *tracker = feature_.tracker())
            tracker->trackView(order_->order.id, QStringLiteral("print_route_setup"));
        common::spawn(evaluate(), QStringLiteral("print route check"));
    });
}

// Footer of the branch form, built once; rebuild() only switches the apply button's state. Cancel
// closes without a result, which show() reports as false.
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

// Coroutines still waiting share this flag. They read it through their own copy of the pointer,
// which stays valid after the sheet's members are gone.
PrintRouteSetupSheet::~PrintRouteSetupSheet() { *alive_ = false; }

// True means that the preset was saved; a close without a result gives false.
QCoro::Task<bool> PrintRouteSetupSheet::show(QWidget *context, PrintersFeature &feature, QString branchId) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f, branchId]() -> QWidget * {
        return new PrintRouteSetupSheet(*f, branchId);
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

// Here too, true speaks of the saved preset only: a failed print after the save is told by a toast
// and still gives true.
QCoro::Task<bool> PrintRouteSetupSheet::show(QWidget *context, PrintersFeature &feature, QString branchId,
                                             PrintRouteOrder order) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f, branchId, order]() -> QWidget * {
        return new PrintRouteSetupSheet(*f, branchId, order);
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

// Changes the header in place by finding its label by object name; without such a label nothing
// happens.
void PrintRouteSetupSheet::setTitle(const QString &title) {
    if (auto *l = findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title"))) l->setText(title);
}

// Asks whether the order can be printed and stores either an evaluation or an error text. Runs on
// opening and again from recheck(), and redraws before and after the wait.
QCoro::Task<void> PrintRouteSetupSheet::evaluate() {
    // Copied into the coroutine's frame before the wait, as alive_ itself cannot be read once the
    // sheet is destroyed.
    const auto alive = alive_;
    evaluating_ = true;
    evaluationError_.reset();
    rebuild();
    // Without a printing service there is nothing to ask, so the check ends at once as a failure
    // with its own text.
    if (!order_->printing) {
        evaluating_ = false;
        evaluationError_ = QStringLiteral("چاپ روی این دستگاه راه‌اندازی نشده است.");
        rebuild();
        co_return;
    }
    // The outcome is gathered in locals, because the sheet may have gone during the wait; members
    // are written only after the test of `alive`.
    std::optional<PrintReadinessEvaluation> result;
    std::optional<QString> failure;
    try {
        // A copy in the coroutine's frame, so the order outlives the wait even if the sheet and
        // its order_ do not.
        const orders::Order order = order_->order;
        result = co_await order_->printing->evaluateOrder(order);
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!*alive) co_return;
    evaluating_ = false;
    // After a failure the earlier evaluation is kept, but rebuildForOrder() looks at the error
    // first, so the failure is what shows.
    if (result) evaluation_ = std::move(result);
    evaluationError_ = failure;
    rebuild();
}

// Repeats the check with fresh data, for a user who has just switched on or connected the
// hardware. A second tap during the run returns at once.
QCoro::Task<void> PrintRouteSetupSheet::recheck() {
    if (refreshing_ || !order_) co_return;
    const auto alive = alive_;
    refreshing_ = true;
    rebuild();
    try {
        if (!branchId_.isEmpty()) {
            // The cached devices and endpoints are dropped before the rules are refreshed, so the
            // evaluation that follows does not rest on what was known before the hardware changed.
            // Without a branch id there is nothing to drop, and only the evaluation runs.
            feature_.repository().clearDeviceCache(branchId_);
            if (order_->forgetEndpoints) order_->forgetEndpoints(branchId_);
            const QString branch = branchId_;
            co_await feature_.refreshBranchRules(branch);
        }
        // refreshing_ stays true through the nested evaluation. Its redraws replace the footer by
        // the empty one of the loading state; if the hardware is still missing, the button comes
        // back busy until the last rebuild below.
        if (*alive) co_await evaluate();
    } catch (const std::exception &) {
        // The sheet keeps showing the last evaluation.
    }
    if (!*alive) co_return;
    // Reached after success and after a caught failure alike, so the button is freed in both
    // cases.
    refreshing_ = false;
    rebuild();
}

// Remembers that the choice is the user's, so initializePrinters() no longer replaces it with the
// preset for two printers.
void PrintRouteSetupSheet::choosePreset(const QString &preset) {
    preset_ = preset;
    presetPicked_ = true;
    rebuild();
}

// Draws the body for the current state. It clears widgets whose own signals may have led here,
// which is why handlers inside the body post their call instead of making it directly.
void PrintRouteSetupSheet::rebuild() {
    if (order_) {
        rebuildForOrder();
        return;
    }
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    const auto &state = feature_.branchPrinters(branchId_).state();
    // No list yet: there is nothing to choose from, so saving is blocked as well.
    if (!state.hasValue()) {
        layout->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
        apply_->setEnabled(false);
        return;
    }
    const auto &printers = state.value();
    // A loaded but empty list is told apart from one still loading; both keep the apply button
    // off.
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
    // A user without the right still sees the presets but cannot save them.
    apply_->setEnabled(!applying_ && feature_.canManagePrinters());
}

namespace {

// Decides between the hardware notice and the presets. Apart from the four named states, an
// evaluation without printers counts as missing too, whatever its status, since the presets need
// at least one printer to offer.
bool hardwareMissing(const PrintReadinessEvaluation &e) {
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

// Title, text and icon for each of the states hardwareMissing() names. The fallback serves other
// states that list no printers, and shows the evaluation's own message under a general title.
HardwareNotice hardwareNotice(const PrintReadinessEvaluation &evaluation) {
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
    return {QStringLiteral("عدم آمادگی سیستم چاپ"), evaluation.message, AppIcon::infoOutline};
}

// A 48 px icon in amber, centred.
class HardwareIcon : public QWidget {
public:
    // The widget takes the icon's size, so paintEvent() can fill its whole rectangle.
    HardwareIcon(AppIcon icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour and the layout direction are read at paint time, so both follow the sheet's
        // current settings.
        AppIcons::paint(p, icon_, QRectF(rect()), AppTheme::of(this).status.warning,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
};

} // namespace

// Draws the order form: works out the state, renews the footer if needed, sets its buttons and
// then fills the body. The order of the tests matters, as each one relies on those before it.
void PrintRouteSetupSheet::rebuildForOrder() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // An error wins over an older evaluation, and no evaluation at all counts as a failure. Past
    // this test evaluation_ is certain to hold a value, so the next line may dereference it.
    const bool failed = !evaluating_ && (evaluationError_ || !evaluation_);
    const bool missing = !evaluating_ && !failed && hardwareMissing(*evaluation_);
    // 0 loading, 1 failed, 2 hardware missing, 3 presets with the right to save, 4 presets without
    // it. An evaluation with status noPrinters gives 2 even to a user who may manage printers,
    // because missing hardware is tested first.
    const int kind = evaluating_ ? 0 : failed ? 1 : missing ? 2 : feature_.canManagePrinters() ? 3 : 4;
    // The footer is rebuilt only when its buttons change, so a tap never lands on a widget being replaced.
    if (kind != footerKind_) {
        footerKind_ = kind;
        auto *footer = static_cast<QVBoxLayout *>(footer_->layout());
        clearLayout(footer);
        // The old buttons went with the cleared footer. The pointers are reset so that the null
        // checks below skip the buttons which the new state does not have.
        apply_ = nullptr;
        cancel_ = nullptr;
        recheck_ = nullptr;
        auto *row = new QHBoxLayout;
        footer->addLayout(row);
        // Captures the row by reference and is used only during this call. The click handler is
        // moved into the connection and must therefore capture by value.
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
        // Kind 3 offers cancel and save in the ratio 1 to 2. Kinds 1, 2 and 4 get a close button,
        // kind 2 also the re-check, and kind 0 keeps an empty row.
        if (kind == 3) {
            cancel_ = addButton(QStringLiteral("انصراف"), AppButtonType::text, AppIcon::none, "routeSetupCancelButton",
                                1, close);
            apply_ =
                addButton(QStringLiteral("ذخیره و چاپ"), AppButtonType::primary, AppIcon::print, "presetApplyButton", 2,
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
    // Runs on every redraw, also when the footer was kept, since the busy flags change without a
    // change of kind. The right to save needs no test here: the button exists only in kind 3.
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
    // evaluation_ may still be empty in this state, so the method returns before anything reads
    // it.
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
        // The text may be absent when there is simply no evaluation; the general line then stands
        // alone.
        layout->addWidget(label(QStringLiteral("خطا در برقراری ارتباط: ") + evaluationError_.value_or(QString()), 13,
                                400, kErrorRed, body_));
        return;
    }
    setTitle(QStringLiteral("تنظیمات و هدایت فیش سفارشات"));
    const PrintReadinessEvaluation &evaluation = *evaluation_;
    // Done before the branch below, so a state such as printerOffline that lists printers already
    // gets its first choices. The second call from addPresetsContent() then finds them listed and
    // leaves them.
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
        // Copied out first, because the sheet may be destroyed once it closes. The timer has no
        // context object for the same reason: the printers page must open even though the sheet is
        // gone.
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
    // An empty list changes nothing: earlier selections are kept, and the one-time choice of the
    // preset waits for a list with printers.
    if (printers.empty()) return;
    // First choice of the printers: by their names, else in list order.
    const auto has = [&](const QString &id) {
        return std::any_of(printers.begin(), printers.end(), [&](const auto &p) { return p.id == id; });
    };
    // The printers form the outer loop, so the first printer in the list that matches any word
    // wins, not the first word. Names are lowered before the search, so the words must be given in
    // lower case.
    const auto firstNamed = [&](QStringList words) -> QString {
        for (const auto &p : printers)
            for (const QString &w : words)
                if (p.name.toLower().contains(w)) return p.id;
        return {};
    };
    // For "Kitchen" and "Cashier" in this order, the names give the second printer to the cashier
    // and the first to the kitchen. For "P1" and "P2" no word fits, so the cashier takes the first
    // and the kitchen the second. A single printer serves both.
    if (!has(cashier_)) {
        cashier_ = firstNamed({QStringLiteral("cashier"), QStringLiteral("صندوق"), QStringLiteral("فاکتور")});
        if (cashier_.isEmpty()) cashier_ = printers.front().id;
    }
    if (!has(kitchen_)) {
        kitchen_ = firstNamed({QStringLiteral("kitchen"), QStringLiteral("آشپزخانه")});
        if (kitchen_.isEmpty()) kitchen_ = printers.size() > 1 ? printers[1].id : printers.front().id;
    }
    // The selections above are checked on every call, as a printer may leave the list. The preset
    // is adjusted once only, so a later redraw cannot undo it.
    if (printersInitialized_) return;
    printersInitialized_ = true;
    // Only the shared preset is replaced, and only if the user has not picked one and the two
    // selections differ; splitting the receipts has no use when both lead to the same printer.
    if (!presetPicked_ && printers.size() > 1 && preset_ == QLatin1String("allInOneShared") && kitchen_ != cashier_)
        preset_ = QStringLiteral("separateKitchenAndCashier");
}

// Fills the body with the preset cards and then the printer fields that the chosen preset needs.
// Shared by both forms, which pass in the printers from their own source.
void PrintRouteSetupSheet::addPresetsContent(QVBoxLayout *layout, const std::vector<PrintAgentPrinterModel> &printers) {
    initializePrinters(printers); // the branch's own set-up has no order evaluation before it
    layout->addWidget(label(
        // This count reads in ASCII digits.
        QStringLiteral("سرویس چاپ آماده است (") + QString::number(printers.size()) +
            QStringLiteral(" چاپگر متصل شناسایی شد)"),
        13, 700, [](const ThemeData &t) { return ThemeContextX::successText(t); }, body_));
    layout->addWidget(label(
        QStringLiteral(
            "یک الگوی استاندارد برای هدایت فاکتور و فیش‌های این شعبه انتخاب کنید:"),
        12, 400, kMuted, body_));
    for (const auto &preset : kPresets) {
        // A preset that needs two printers is offered only where there are two.
        if (preset.printers > static_cast<int>(printers.size())) continue;
        auto *card = new AppCard(body_, QMargins(12, 10, 12, 10));
        card->setObjectName(QStringLiteral("preset_") + preset.type);
        card->setTappable(true);
        const auto &colors = AppTheme::of(body_).colors;
        if (preset.type == preset_) {
            // shownPreset_ is what the last build highlighted. If it was "allInOneShared" and
            // preset_ is now "cashierOnly", the new card fades in; a redraw for another reason
            // finds them equal and colours the border at once. On the first build it is empty, so
            // nothing fades.
            if (!shownPreset_.isEmpty() && shownPreset_ != preset_) {
                // The newly chosen card takes its highlight over 180 ms.
                auto *fade = new QVariantAnimation(card);
                fade->setDuration(180);
                fade->setStartValue(card->effectiveBorderColor());
                fade->setEndValue(colors.primary);
                connect(fade, &QVariantAnimation::valueChanged, card,
                        [card](const QVariant &v) { card->setBorderColor(v.value<QColor>()); });
                // Holds the starting colour until the animation delivers its first value.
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
            // Posted, as choosePreset() rebuilds the body and so clears the very card whose signal
            // is being handled.
            QTimer::singleShot(0, this, [this, type] { choosePreset(type); });
        });
        auto *content = new QWidget(card);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::sm);
        auto *radio = new AppRadio(type, preset_, content);
        radio->setObjectName(QStringLiteral("presetRadio_") + type);
        // Posted for the same reason as the card's tap: the radio belongs to the content that is
        // cleared.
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
    // Noted only after all cards are built, since each of them compares with the previous build's
    // value.
    shownPreset_ = preset_;
    QList<SearchSelectItem> items;
    for (const auto &p : printers) {
        SearchSelectItem item;
        item.value = p.id;
        item.label = p.name;
        // Tells printers with the same name apart by their device, else by their branch; with
        // neither the line stays empty.
        item.subtitle = p.deviceName.value_or(p.branchName.value_or(QString()));
        // A function instead of a widget, so that each list entry can have a glyph of its own.
        item.leading = [] { return new PrinterListGlyph; };
        items << item;
    }
    // `slot` points to cashier_ or kitchen_. These are members, so the pointer stays valid in the
    // change handler for as long as the sheet exists, while the other captures serve only this
    // call.
    const auto select = [&](const QString &title, const char *name, QString *slot) {
        auto *field = new AppSelectInputField(body_);
        field->setObjectName(QString::fromLatin1(name));
        field->setLabel(title);
        field->setPlaceholder(QStringLiteral("انتخاب چاپگر..."));
        // The title is the field's label without its colon.
        field->setTitle(QString(title).remove(QLatin1Char(':')).trimmed());
        field->setSearchHint(QStringLiteral("جستجوی چاپگر..."));
        // Up to three printers are listed without a search box; the fourth brings it in.
        field->setShowSearch(printers.size() > 3);
        field->setItems(items);
        field->setValue(*slot);
        // A cleared field is ignored, so the selection keeps its last printer. The redraw is
        // posted because it replaces the field that is reporting the change.
        field->setOnChanged([this, slot](const std::optional<QString> &v) {
            if (!v) return;
            *slot = *v;
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        return field;
    };
    // The split preset shows both fields, the kitchen preset only kitchen_, and the two others
    // only cashier_. A hidden selection keeps its value and is there again when the preset changes
    // back. apply() maps the same members to the two printer ids, so both places must agree.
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

// Saves the preset and, for an order with a printing service, prints it. The sheet stays open
// after a failed save, so the user can try again; after a successful one it closes.
QCoro::Task<void> PrintRouteSetupSheet::apply() {
    if (applying_) co_return;
    // The button shows the rights as they were at the last redraw, so they are read again at the
    // tap.
    if (!feature_.canManagePrinters()) {
        QiroToast::showWarning(
            QStringLiteral("شما دسترسی لازم برای ویرایش تنظیمات چاپ را ندارید. لطفاً با مدیر مجموعه تماس بگیرید."),
            QStringLiteral("دسترسی محدود"), this);
        co_return;
    }
    const bool separate = preset_ == QLatin1String("separateKitchenAndCashier");
    const bool kitchenOnly = preset_ == QLatin1String("kitchenOnly");
    // Both ids are always sent, also when a preset uses one printer. With cashier_ = A and
    // kitchen_ = B, the split preset sends A and B, kitchenOnly sends B and B, and the other two
    // send A and A.
    const QString cashier = kitchenOnly ? kitchen_ : cashier_;
    const QString kitchen = separate || kitchenOnly ? kitchen_ : cashier_;
    // Possible when no printers have been listed yet, as initializePrinters() then has not filled
    // the selections.
    if (cashier.isEmpty() || kitchen.isEmpty()) {
        QiroToast::showWarning(kitchenOnly ? QStringLiteral("لطفاً چاپگر آشپزخانه را انتخاب نمایید.")
                               : separate ? QStringLiteral("لطفاً چاپگر صندوق و چاپگر آشپزخانه را انتخاب نمایید.")
                                          : QStringLiteral("لطفاً چاپگر مورد نظر را انتخاب نمایید."),
                               QStringLiteral("انتخاب چاپگر"), this);
        co_return;
    }
    Json payload = Json::object();
    payload["branch_id"] = branchId_.toStdString();
    // The venue is known only through an order, and the key is left out when the order has none.
    if (order_) {
        if (const QString venue = order_->order.venueId.value_or(QString()); !venue.isEmpty())
            payload["venue_id"] = venue.toStdString();
    }
    payload["vendor_id"] = feature_.vendorId().toStdString();
    payload["preset_type"] = preset_.toStdString();
    payload["cashier_printer_id"] = cashier.toStdString();
    payload["kitchen_printer_id"] = kitchen.toStdString();
    // Set before the first wait, so a second tap returns at the top of the method. It stays set
    // through the printing, which keeps the buttons off until the sheet closes.
    applying_ = true;
    rebuild();
    const auto alive = alive_;
    // Counted before the request, so attempts that fail are included. Without an order the action
    // carries no id.
    if (feature_.tracker())
        feature_.tracker()->trackAction(QStringLiteral("apply_preset_") + preset_,
                                        order_ ? std::optional<QString>(order_->order.id) : std::nullopt,
                                        QStringLiteral("print_rule"));
    // The exception is carried out of the handler, so that whether the sheet still exists is
    // tested first, for success and failure alike.
    std::exception_ptr failure;
    try {
        co_await feature_.applyPreset(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return; // closed while saving: the rules stay, nothing prints
    if (failure) {
        // Released before the redraw, which turns the apply button back on for another try.
        applying_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ثبت قوانین"), this, userMessage(failure));
        co_return;
    }
    // Reached only after the rules are saved. The branch form has no order and goes straight to
    // closing.
    if (order_ && order_->printing) {
        QiroToast::showInfo(QStringLiteral("در حال ارسال دستور چاپ..."), this);
        const orders::Order order = order_->order;
        // A new id for each run of apply(), so saving again after a failure counts as an attempt
        // of its own.
        const QString attempt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const PrintResult result = co_await order_->printing->printManual(order, attempt);
        // Closed while printing: the outcome is not shown, as the toasts need the sheet.
        if (!*alive) co_return;
        if (result.success)
            QiroToast::showMinimal(
                common::toPersianDigits(result.message.value_or(QStringLiteral("دستور چاپ با موفقیت انجام شد."))),
                this);
        else
            QiroToast::showError(QStringLiteral("خطا در چاپ"), this,
                                 result.error.value_or(QStringLiteral("ارسال به چاپگر با خطا مواجه شد.")));
    }
    applying_ = false;
    // True even if printing failed, because the preset itself has been saved.
    closeWith(QVariant(true));
}

} // namespace qiro::app::printers
