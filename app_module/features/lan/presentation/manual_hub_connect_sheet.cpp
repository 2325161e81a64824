/*
 * Runs the sheet where a user types a hub's address and port. Submitting starts handleConnect,
 * which probes the address, accepts only a hub of the same vendor, hands it to the worker and
 * closes the sheet. Failures are stored in error_, and render turns error_ and connecting_ into
 * the visible error box and button state, so a change to either shows only after render. The probe
 * can outlast the sheet, which is why the coroutine checks a shared flag when it resumes.
 */
#include "features/lan/presentation/manual_hub_connect_sheet.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/lan_devices_parts.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::lan {

using namespace devices_parts;

namespace {} // namespace

ManualHubConnectSheet::ManualHubConnectSheet(LanDiscoveryService &discovery, HubWorkerClient &worker,
                                             InteractionTracker *tracker, QWidget *parent)
    : QiroBottomSheet(titled(QStringLiteral("اتصال دستی به هاب مرکزی"),
                             QStringLiteral("آدرس IP هاب نمایش داده شده در نسخه دسکتاپ را وارد نمایید.")),
                      parent),
      discovery_(discovery),
      worker_(worker),
      tracker_(tracker),
      body_(newColumn(AppSpacing::md)),
      footer_(newColumn()) {
    setObjectName(QStringLiteral("manualHubConnectSheet"));
    setBody(body_);
    setFooter(footer_);
    setLayoutDirection(Qt::RightToLeft);
    address_ = new AppTextController({}, this);
    // The same number parseLanPort falls back to, so clearing the field and leaving it untouched
    // both probe 9600.
    port_ = new AppTextController(QStringLiteral("9600"), this);
    addressField_ = new AppTextField(address_, body_);
    addressField_->setObjectName(QStringLiteral("lanAddressField"));
    addressField_->setLabel(QStringLiteral("آدرس IP هاب"));
    addressField_->setHint(QStringLiteral("مثال: 192.168.1.50 یا 10.0.2.2"));
    addressField_->setLayoutDirection(Qt::LeftToRight);
    // A number field: Persian digits in groups of three, read back by parseLanPort.
    portField_ = new AppTextField(port_, body_);
    portField_->setKeyboardType(AppKeyboardType::number);
    portField_->setFormatAsPersianNumber(true);
    portField_->setUseGrouping(true);
    portField_->setObjectName(QStringLiteral("lanPortField"));
    portField_->setLabel(QStringLiteral("پورت ارتباطی"));
    portField_->setHint(QStringLiteral("9600"));
    portField_->setLayoutDirection(Qt::LeftToRight);
    // Editing the address removes a stale error. Without an error it returns early, so ordinary
    // typing does not trigger a render.
    connect(address_, &AppTextController::textChanged, this, [this] {
        if (!error_) return;
        error_.reset();
        render();
    });
    submit_ =
        new AppButton(QStringLiteral("بررسی و اتصال"), AppButtonType::primary, AppIcon::checkCircleOutline, footer_);
    submit_->setObjectName(QStringLiteral("lanManualSubmit"));
    submit_->setFullWidth(true);
    // A click handler cannot await, so the attempt runs as a spawned task.
    connect(submit_, &AppButton::clicked, this,
            [this] { common::spawn(handleConnect(), QStringLiteral("[LanDevicesPage] manual connect")); });
    footer_->layout()->addWidget(submit_);
    // The cast is unchecked and relies on newColumn giving the widget a QVBoxLayout.
    auto *bl = static_cast<QVBoxLayout *>(body_->layout());
    bl->addWidget(addressField_);
    auto *chips = new QHBoxLayout;
    for (const auto &[label, value] :
         {std::pair{"10.0.2.2 (شبیه‌ساز)", "10.0.2.2"}, std::pair{"127.0.0.1 (محلی)", "127.0.0.1"}}) {
        auto *chip = new AppButton(QString::fromUtf8(label), AppButtonType::secondary, AppIcon::none, body_);
        chip->setLabelFont(AppTypography::font(12, 500));
        chip->setHeight(34);
        chip->setObjectName(QStringLiteral("lanQuickFill"));
        const QString text = QString::fromLatin1(value);
        connect(chip, &AppButton::clicked, this, [this, text] {
            // setText can fire textChanged, whose handler above clears the error. The copy taken
            // beforehand lets the error be put back; if the handler did not run, error_ is still
            // set and nothing needs restoring.
            const std::optional<QString> keep = error_;
            address_->setText(text);
            if (keep && !error_) {
                error_ = keep; // the quick fills leave the error as it is
                render();
            }
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    bl->addLayout(chips);
    bl->addWidget(portField_);
    // Must come after submit_ is created, because render sets the loading state on it.
    render();
}

// Tells a suspended handleConnect, which holds its own share of the flag, that the members are
// gone.
ManualHubConnectSheet::~ManualHubConnectSheet() { *alive_ = false; }

// Replaces the error box instead of updating it, so repeated calls leave at most one current box.
void ManualHubConnectSheet::render() {
    if (errorBox_) {
        // deleteLater waits for the event loop, so the old box is hidden at once to keep it from
        // showing beside the new one.
        errorBox_->hide();
        errorBox_->deleteLater();
        errorBox_ = nullptr;
    }
    if (error_) {
        auto *box = new AppCard(body_, QMargins(12, 10, 12, 10));
        box->setObjectName(QStringLiteral("lanManualError"));
        followThemeOf(box, [box](const ThemeData &t) {
            box->setBackgroundColor(withOpacity(kLanRed(t), 0.1));
            box->setBorderColor(kLanRed(t));
        });
        box->setChild(lanLabel(*error_, 13, 500, kLanRed, box));
        // The box is added last, so it appears below the port field.
        body_->layout()->addWidget(box);
        errorBox_ = box;
    }
    submit_->setLoading(connecting_);
}

QCoro::Task<void> ManualHubConnectSheet::show(QWidget *context, LanDiscoveryService &discovery, HubWorkerClient &worker,
                                              InteractionTracker *tracker) {
    QPointer<LanDiscoveryService> d(&discovery);
    QPointer<HubWorkerClient> w(&worker);
    std::function<QWidget *()> builder = [d, w, tracker]() -> QWidget * {
        return new ManualHubConnectSheet(*d, *w, tracker);
    };
    // The value given to closeWith is not passed on, since this task returns nothing.
    co_await QiroBottomSheet::show(context, builder);
}

QCoro::Task<void> ManualHubConnectSheet::handleConnect() {
    // Trimming makes an address of spaces count as empty, which is refused before the loading
    // state or a probe begins.
    const QString address = address_->text().trimmed();
    const int port = parseLanPort(port_->text());
    if (address.isEmpty()) {
        error_ = QStringLiteral("لطفاً آدرس IP را وارد نمایید");
        render();
        co_return;
    }
    connecting_ = true;
    error_.reset();
    render();
    // This copy lives in the coroutine's frame and so survives the sheet. Reading alive_ itself
    // after the wait would touch a destroyed object.
    const std::shared_ptr<bool> alive = alive_;
    try {
        const std::optional<LanDeviceInfo> device =
            co_await discovery_.probeHost(address, port, std::chrono::milliseconds(3000));
        // This check has to precede every use of a member after the wait, because the user may
        // have closed the sheet during the probe.
        if (!*alive) co_return;
        // The failure branches call render, which frees the button. The success branch does not,
        // so the button keeps its loading look until the sheet closes.
        connecting_ = false;
        if (!device) {
            error_ = QStringLiteral("هاب روی این آدرس پاسخ نداد. لطفاً از اتصال به شبکه یکسان و روشن بودن هاب "
                                    "اطمینان حاصل فرمایید.");
            render();
            co_return;
        }
        // Answering is not enough: a print agent is refused here as well as a hub of another
        // vendor, and both get the same text.
        if (!device->isSameVendor || device->role != LanDeviceRole::hub) {
            error_ = QStringLiteral(
                "کسب‌وکار این هاب با حساب کاربری شما همخوانی ندارد.");
            render();
            co_return;
        }
        if (tracker_)
            tracker_->trackClick(device->ipAddress, QStringLiteral("lan_hub"),
                                 Json::object({{"action", "manual_connect"}}));
        // The worker checks the endpoint again before its token goes there.
        common::spawn(worker_.connectToHub(*device), QStringLiteral("[LanDevicesPage] manual connect"));
        // The toast is attached to the parent when there is one, as the sheet itself is about to
        // close.
        QiroToast::showSuccess(parentWidget() ? parentWidget() : this, std::nullopt,
                               QStringLiteral("در حال برقراری ارتباط با ") + device->deviceName +
                                   QStringLiteral("..."));
        closeWith(QVariant(true));
    } catch (const std::exception &e) {
        // A failed probe may also resume after the sheet is gone, so the flag is checked here
        // again before any member is used.
        if (!*alive) co_return;
        connecting_ = false;
        error_ = QStringLiteral("خطا در برقراری ارتباط: ") + userMessage(e);
        render();
    }
}

} // namespace qiro::app::lan
