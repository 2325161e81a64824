/*
 * Shows the stored address and key of the local print agent, offers the agents found on the LAN
 * and can try the connection. The constructor reads both values once into two text controllers,
 * and from then on those controllers are what the methods share: renderDiscovered() matches the
 * found agents against the address, testConnection() tries what the fields hold, and saveAddress()
 * writes it back to the feature. Testing saves nothing, and saving does not test. scan() and
 * testConnection() can still be waiting when the sheet closes, so each checks a shared alive flag
 * after its wait, before it touches a member.
 */
#include "features/printers/presentation/direct_print_config_sheet.h"
#include "features/printers/presentation/printer_sheet_parts.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/printers/presentation/printer_glyph.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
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

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::printers {

using namespace sheet_parts;

namespace {

// A card's heading: an icon, then its title over a muted line.
QHBoxLayout *cardHeading(AppIcon icon, const QString &title, const QString &line, QWidget *content) {
    // The layout is made without a parent, so the caller has to add it to a layout. The labels
    // belong to content from the start, and content also supplies the theme colour of the icon.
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
    : QiroBottomSheet(QiroBottomSheet::titled(QStringLiteral("تنظیم چاپ مستقیم در شبکه محلی (LAN)"),
                                              QStringLiteral("پورت ۹۵۰۰ • چاپ با سرعت بالا بدون نیاز به اینترنت")),
                      parent),
      feature_(feature),
      // The branch the rules section shows: with every branch selected, the
      // first one, so a freshly paired agent's key and address show here.
      branchId_(feature.rulesSelectedBranchId().value_or(feature.branchFilter())) {
    setObjectName(QStringLiteral("directPrintConfigSheet"));
    setLayoutDirection(Qt::RightToLeft);
    QWidget *body = QiroBottomSheet::newColumn(AppSpacing::md);
    QWidget *footer = QiroBottomSheet::newColumn(AppSpacing::sm);
    setBody(body);
    setFooter(footer);
    // Both values are rebuilt before they are read, because the controllers take their starting
    // text here and nothing later in the sheet refreshes them from the feature. An unset value
    // becomes an empty field.
    feature_.localAgentIp().rebuild();
    feature_.localAgentKey().rebuild();
    ip_ = new AppTextController(feature_.localAgentIp().value().value_or(QString()), this);
    key_ = new AppTextController(feature_.localAgentKey().value().value_or(QString()), this);
    // The cast is unchecked, here and for the footer below: both columns made by newColumn must
    // keep a QVBoxLayout as their layout.
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    // Stays hidden until a scan has found an agent. renderDiscovered() owns what is inside it and
    // switches its visibility.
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
        clear->setVisible(!controller->text().isEmpty());
        // Each connection has the object it acts on as its context, so it ends when that object is
        // destroyed. Visibility follows the text rather than the click, so typing into an emptied
        // field brings the button back.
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
    // Lets the widget paint the background that testConnection() sets through a style sheet once
    // it has a result.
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
    // testConnection() answers with a bool for callers that await it. The button has no use for
    // it, so the wrapper drops it and gives a Task<void>.
    connect(test_, &AppButton::clicked, this,
            [this] { common::spawn([this]() -> QCoro::Task<void> { co_await testConnection(); }, QString()); });
    auto *save = new AppButton(QStringLiteral("ذخیره آدرس"), AppButtonType::primary, AppIcon::none, footer);
    save->setObjectName(QStringLiteral("directSaveButton"));
    // The permission is read once, when the sheet is built. Testing is not tied to it, since a
    // test changes no stored value.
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
    // Started last: a scan may finish without waiting, and renderDiscovered() needs discovered_
    // and ip_ to be in place by then.
    common::spawn(scan(), QStringLiteral("direct print agent scan"));
}

// Coroutines hold their own copy of the shared pointer, so they can still read the flag after the
// sheet and its members are gone.
DirectPrintConfigSheet::~DirectPrintConfigSheet() { *alive_ = false; }

QCoro::Task<void> DirectPrintConfigSheet::show(QWidget *context, PrintersFeature &feature) {
    QPointer<PrintersFeature> f(&feature);
    std::function<QWidget *()> builder = [f]() -> QWidget * { return new DirectPrintConfigSheet(*f); };
    co_await QiroBottomSheet::show(context, builder);
}

QString DirectPrintConfigSheet::endpointOf(const lan::LanDeviceInfo &agent) {
    const int port = agent.port < 1 ? 9500 : agent.port;
    return agent.ipAddress + u':' + QString::number(port);
}

QCoro::Task<void> DirectPrintConfigSheet::scan() {
    const auto scanner = feature_.lanAgentScan();
    // Without a scan function the list stays as it is and the section is not drawn again.
    if (!scanner) co_return;
    // Copied into the coroutine before the wait, because alive_ itself is a member and may not be
    // read once the sheet is destroyed.
    const auto alive = alive_;
    std::vector<lan::LanDeviceInfo> found;
    try {
        found = co_await scanner();
    } catch (const std::exception &) {
        // Nothing found is shown as nothing found.
    }
    if (!*alive) co_return;
    // Replaces the list after a failed scan too: found is then empty, so agents from an earlier
    // scan disappear and the section hides.
    agents_ = std::move(found);
    renderDiscovered();
}

// Draws the whole section anew from agents_ and the address field. It runs after a scan and on
// each change of the address text, so a row must keep no state of its own.
void DirectPrintConfigSheet::renderDiscovered() {
    auto *layout = static_cast<QVBoxLayout *>(discovered_->layout());
    clearLayout(layout);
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
    // Trimmed in the same way as in saveAddress() and testConnection(), so that spaces around a
    // pasted address do not spoil the match.
    const QString typed = ip_->text().trimmed();
    for (const auto &agent : agents_) {
        const QString endpoint = endpointOf(agent);
        const bool selected = typed == endpoint || typed == agent.ipAddress;
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("directAgentRow"));
        row->setProperty("endpoint", endpoint);
        row->setProperty("selected", selected);
        if (selected) {
            row->setAutoFillBackground(true);
            QPalette pal = row->palette();
            // 28 of 255 is an opacity of about 0.11, so the row gets a light tint and its text
            // stays readable.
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
        if (agent.latencyMs)
            line += QStringLiteral(" • ") + common::toPersianDigits(QString::number(*agent.latencyMs)) +
                    QStringLiteral("ms");
        // The sheet runs right to left, but an address has to read left to right. With that
        // direction set on the label, the leading edge is the left one.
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
            // Choosing an agent saves at once, without a press of the save button. saveAddress()
            // takes both fields, so the key typed at that moment is stored along with the new
            // address.
            connect(use, &AppButton::clicked, this, [this, endpoint] {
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
    // The address is stored without a check of its form or a connection attempt; only the spaces
    // around it are removed.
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
        // The event carries the address but says of the key only whether there is one, so the
        // secret stays out of the analytics.
        meta["has_key"] = !key.isEmpty();
        feature_.tracker()->trackAction(QStringLiteral("save_ip"), ip, QStringLiteral("printer_agent"), meta);
    }
    QiroToast::showMinimal(
        QStringLiteral("آدرس و کلید سرویس چاپ با موفقیت به‌روزرسانی شد."), this);
}

// Tries what the fields hold now, saved or not. It answers false without contacting the agent when
// the address is empty or another test is running, and also when the sheet closes during the wait.
QCoro::Task<bool> DirectPrintConfigSheet::testConnection() {
    QString address = ip_->text().trimmed();
    if (address.isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً ابتدا آدرس IP یا نام میزبان را وارد کنید."),
                               QStringLiteral("آدرس IP خالی است"), this);
        co_return false;
    }
    if (testing_) co_return false;
    const QString typed = address;
    const QString key = key_->text().trimmed();
    const auto alive = alive_;
    // Set before the first wait, so a second press meanwhile stops at the check above and two
    // tests cannot run side by side.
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
    // Without a key the test can only ask whether the agent answers, and the success text says
    // that no key was entered. With a key it goes through verifyAuth, so a failure may come from
    // the key as well as from the address, and its text names both.
    if (key.isEmpty()) {
        ok = co_await client.isAlive(typed);
        // The sheet may have been destroyed during the wait. From here on members are used, so the
        // flag in the local copy is read first; the same holds for the other branch.
        if (!*alive) co_return false;
        text =
            ok ? QStringLiteral("ارتباط اولیه با سرویس چاپ محلی برقرار شد (کلید اختصاصی وارد نشده است).")
               : QStringLiteral(
                     "عدم پاسخگویی از سرویس چاپ. مطمئن شوید برنامه روی کامپیوتر در حال اجرا است و به همان وای‌فای متصل هستید.");
    } else {
        const std::optional<QString> sent = key;
        ok = co_await client.verifyAuth(typed, sent);
        if (!*alive) co_return false;
        text = ok ? QStringLiteral("ارتباط و اعتبارسنجی با سرویس چاپ محلی با موفقیت تأیید شد.")
                  : QStringLiteral(
                        "عدم موفقیت در احراز هویت یا ارتباط با سرویس چاپ. کلید اختصاصی و آدرس IP را بررسی کنید.");
    }
    testing_ = false;
    test_->setLoading(false);
    // Green words on a light green ground, or red on a faint red one.
    result_->setText(text);
    // The icon and the ground below take the colour of the theme as it is at this moment, while
    // the label is given a function that picks the colour from a theme.
    const ThemeData &theme = AppTheme::of(this);
    const QColor words = ok ? theme.status.success : theme.status.danger;
    result_->setColorRole(
        ThemedLabel::ColorRole([ok](const ThemeData &t) { return ok ? t.status.success : t.status.danger; }));
    resultIcon_->setPixmap(
        AppIcons::icon(ok ? AppIcon::checkCircleOutline : AppIcon::errorOutline, 18, words).pixmap(18, 18));
    // HexArgb writes the alpha first, as #AARRGGBB, so the 0.10 opacity survives in the style
    // sheet. The selector names the box itself, which keeps the background off the icon and the
    // label inside it.
    resultBox_->setStyleSheet(QStringLiteral("#directTestResultBox { background: %1; border-radius: 8px; }")
                                  .arg(withOpacity(words, 0.10).name(QColor::HexArgb)));
    resultBox_->show();
    if (ok)
        QiroToast::showMinimal(text, this);
    else
        QiroToast::showError(QStringLiteral("خطا در اتصال"), this, text);
    co_return ok;
}

} // namespace qiro::app::printers
