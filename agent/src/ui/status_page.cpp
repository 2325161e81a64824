/*
 * Builds the status widgets once and from then on only changes their text, style and visibility.
 * The shared status model is the source: render() copies its JSON into the labels and runs again
 * at each changed signal. activate() asks the model for fresh data, and reconnect() runs a command
 * and puts the reply back into the model instead of writing the labels itself. The page keeps no
 * copy of the status, so what is on screen is what the model held at the last render.
 */
#include "ui/status_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/page_support.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {

// Makes a one-line state label that starts in the neutral style; render() later swaps the "chip"
// property to recolour it. It has no parent yet and gets one when its layout is put on a card.
QLabel *chip(const QString &objectName) {
    auto *label = makeLabel(QString());
    label->setObjectName(objectName);
    label->setWordWrap(false);
    label->setProperty("chip", QStringLiteral("neutral"));
    return label;
}

// Builds a framed number with its caption and returns just the number's label, since that is the
// part render() has to update. The stretch of 1 gives each tile in the row an equal share of the
// width.
QLabel *tile(QHBoxLayout *row, const QString &caption, const QString &objectName) {
    auto *frame = new QFrame;
    frame->setProperty("tile", true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *value = makeLabel(faNumber(0), QStringLiteral("bigValue"));
    value->setObjectName(objectName);
    layout->addWidget(value);
    layout->addWidget(makeLabel(caption, QStringLiteral("caption")));
    row->addWidget(frame, 1);
    return value;
}

} // namespace

StatusPage::StatusPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(QStringLiteral("statusPage"), QStringLiteral("وضعیت عامل چاپ"),
                QStringLiteral(
                    "جفت‌سازی با حساب قیرو، اتصال به سرور و کارهای چاپ این "
                    "رایانه."),
                registry, model, parent) {
    auto *stateCard = makeCard();
    auto *stateLayout = new QVBoxLayout(stateCard);
    stateLayout->setContentsMargins(20, 16, 20, 16);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_pairingChip = chip(QStringLiteral("pairingStateChip"));
    m_connectionChip = chip(QStringLiteral("connectionStateChip"));
    m_printerChip = chip(QStringLiteral("printerErrorChip"));
    chips->addWidget(m_pairingChip);
    chips->addWidget(m_connectionChip);
    chips->addWidget(m_printerChip);
    // The stretch takes the free space, which keeps the chips together and pushes the button to
    // the far end of the row.
    chips->addStretch(1);
    m_reconnect =
        makeButton(QStringLiteral("اتصال دوباره"), QStringLiteral("primary"), QStringLiteral("reconnectButton"));
    chips->addWidget(m_reconnect);
    stateLayout->addLayout(chips);
    m_feedback = new ActionFeedback(QStringLiteral("statusFeedback"));
    stateLayout->addWidget(m_feedback);
    body()->addWidget(stateCard);

    auto *jobs = new QHBoxLayout;
    jobs->setSpacing(12);
    m_pending = tile(jobs, QStringLiteral("کار در صف"), QStringLiteral("pendingJobsValue"));
    m_active = tile(jobs, QStringLiteral("در حال چاپ"), QStringLiteral("activeJobsValue"));
    m_today = tile(jobs, QStringLiteral("چاپ‌شدهٔ امروز"), QStringLiteral("todayJobsValue"));
    body()->addLayout(jobs);

    auto *details = makeCard();
    auto *grid = new QGridLayout(details);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->addWidget(makeLabel(QStringLiteral("جزئیات اتصال"), QStringLiteral("sectionTitle")), 0, 0, 1, 4);
    m_deviceName = addField(grid, 1, QStringLiteral("نام دستگاه"), QStringLiteral("deviceNameValue"));
    m_deviceId = addField(grid, 2, QStringLiteral("شناسهٔ دستگاه"), QStringLiteral("deviceIdValue"));
    m_serverUrl = addField(grid, 3, QStringLiteral("نشانی سرور"), QStringLiteral("serverUrlValue"));
    m_version = addField(grid, 4, QStringLiteral("نسخه"), QStringLiteral("versionValue"));
    m_lanIp = addField(grid, 1, QStringLiteral("نشانی شبکهٔ محلی"), QStringLiteral("lanIpValue"), 2);
    m_localPort = addField(grid, 2, QStringLiteral("درگاه محلی"), QStringLiteral("localPortValue"), 2);
    m_rest = addField(grid, 3, QStringLiteral("پیوند سرور"), QStringLiteral("restStatusValue"), 2);
    m_ws = addField(grid, 4, QStringLiteral("پیوند بی‌درنگ"), QStringLiteral("wsStatusValue"), 2);
    m_wsError = addField(grid, 5, QStringLiteral("آخرین خطای اتصال"), QStringLiteral("lastWsErrorValue"));
    // Row 5 has no second field beside it, so the label is added again with a span of three
    // columns, 1 to 3. Qt moves a widget that is added twice, and a long error text gets the whole
    // row.
    grid->addWidget(m_wsError, 5, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Addresses and ids read left to right.
    for (QLabel *l : {m_deviceId, m_serverUrl, m_lanIp, m_localPort, m_wsError, m_version})
        setLeftToRight(l);
    body()->addWidget(details);
    body()->addStretch(1);

    connect(m_reconnect, &QPushButton::clicked, this,
            [this] { common::spawn(reconnect(), QStringLiteral("agent window reconnect")); });
    // The connection covers later changes. The direct call below it is needed as well, because a
    // status the model already holds would not be announced again for a page built afterwards.
    connect(&m_model, &AgentStatusModel::changed, this, &StatusPage::render);
    render();
}

// Draws nothing itself; new data reaches the labels through the model's changed signal.
void StatusPage::activate() { m_model.refresh(); }

// Has two paths. Without a status it shows a loading text, hides the other two chips and leaves
// the detail fields as they are; with one it refills everything from the JSON.
void StatusPage::render() {
    const auto &s = m_model.status();
    if (!m_model.hasStatus()) {
        m_pairingChip->setText(QStringLiteral("در حال خواندن وضعیت…"));
        m_connectionChip->hide();
        m_printerChip->hide();
        // The model's error is reported here only while there is no status at all. Once one has
        // been read, this branch is skipped and the fields go on showing what the model holds.
        if (!m_model.lastError().isEmpty())
            m_feedback->showError(QStringLiteral("وضعیت عامل چاپ خوانده نشد."), m_model.lastError());
        return;
    }
    const QString pairing = lenient::textFormOr(s, "pairing_state");
    const QString connection = lenient::textFormOr(s, "connection_state");
    m_pairingChip->setText(pairingStateText(pairing));
    // Only the exact text "paired" gets the success style; any other value stays neutral.
    setStyleProperty(m_pairingChip, "chip",
                     pairing == QLatin1String("paired") ? QStringLiteral("success") : QStringLiteral("neutral"));
    // Undoes the hide() of the path without a status; otherwise the chip would stay hidden after
    // the first status arrives.
    m_connectionChip->show();
    m_connectionChip->setText(connectionStateText(connection));
    setStyleProperty(m_connectionChip, "chip", connectionStateChip(connection));
    const QStringList failing = m_model.printersInError();
    // The chip appears only when at least one printer is failing. Its text is set either way,
    // which does no harm while it is hidden. With printers A and B failing, both names follow the
    // prefix, parted by a Persian comma.
    m_printerChip->setVisible(!failing.isEmpty());
    m_printerChip->setText(QStringLiteral("خطای چاپگر: ") + failing.join(QStringLiteral("، ")));
    setStyleProperty(m_printerChip, "chip", QStringLiteral("danger"));

    auto orDash = [](const QString &v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    m_deviceName->setText(orDash(lenient::textFormOr(s, "device_name")));
    m_deviceId->setText(orDash(lenient::textFormOr(s, "device_id")));
    m_serverUrl->setText(orDash(lenient::textFormOr(s, "server_url")));
    // Numbers in Persian digits; a port has no thousands sign.
    m_version->setText(orDash(common::toPersianDigits(lenient::textFormOr(s, "app_version"))));
    m_lanIp->setText(orDash(common::toPersianDigits(lenient::textFormOr(s, "lan_ip"))));
    // Presence is tested first because the fallback of 0 would otherwise be shown as if it were a
    // real port. A missing port gives a dash, and 8080 gives the four Persian digits with no
    // separator.
    m_localPort->setText(lenient::present(s, "local_port")
                             ? common::toPersianDigits(lenient::truncatedOr<qint64>(s, "local_port", 0))
                             : QStringLiteral("—"));
    m_rest->setText(linkStatusText(lenient::textFormOr(s, "rest_status")));
    m_ws->setText(linkStatusText(lenient::textFormOr(s, "ws_status")));
    m_wsError->setText(orDash(lenient::textFormOr(s, "last_ws_error")));
    // Unlike the port, a missing count is shown as zero.
    m_pending->setText(faNumber(lenient::truncatedOr<qint64>(s, "pending_jobs_count", 0)));
    m_active->setText(faNumber(lenient::truncatedOr<qint64>(s, "active_jobs_count", 0)));
    m_today->setText(faNumber(lenient::truncatedOr<qint64>(s, "total_jobs_today", 0)));
}

// Runs the reconnect command and hands its reply to the model. The QPointer turns null if the page
// is destroyed during the wait, which is the one way to know afterwards that the members can still
// be used.
QCoro::Task<void> StatusPage::reconnect() {
    QPointer<StatusPage> self(this);
    // Disabled before the wait so a second click can't start another reconnect, and enabled again
    // below before the result is looked at, so a failure leaves the button usable too.
    m_reconnect->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("reconnect_server"), Json::object(), m_feedback,
                            QStringLiteral("در حال اتصال دوباره به سرور…"), QStringLiteral("اتصال دوباره انجام نشد."));
    std::optional<Json> result = co_await task;
    if (!self) co_return;
    m_reconnect->setEnabled(true);
    // No message is needed here: the failure text and the feedback widget were already given to
    // callCommand.
    if (!result) co_return;
    m_model.setStatus(std::move(*result));
    m_feedback->showSuccess(QStringLiteral("درخواست اتصال دوباره فرستاده شد."));
}

} // namespace qiro::agent::ui
