/*
 * Runs the pairing of this computer with an account: it asks for a session, shows its code and QR
 * picture, and polls until the answer is paired, an error or too late. start() opens a session, a
 * single-shot timer leads to poll(), and stopSession() closes it whatever the reason.
 * m_sessionOpen and m_identifier tie these together, and a poll answer is used only if both still
 * match after the wait. Which panel is visible follows the status model through render(), not the
 * poll itself. The coroutines hold a QPointer to the page and check it after each wait, before
 * touching members.
 */
#include "ui/pairing_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/page_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {
// The cloud decides when a session has expired; past its expiry the window
// asks a little longer, then gives up by itself.
constexpr qint64 kExpiryGraceSecs = 30;
// In pixels. The label is 16 larger, 236 in all, which leaves a white margin of at least 8 around
// a picture of this size.
constexpr int kQrSide = 220;
} // namespace

// The poll interval is raised to at least 10 ms, so a zero or negative value cannot make the timer
// fire without pause.
PairingPage::PairingPage(CommandRegistry &registry, AgentStatusModel &model, int pollIntervalMs, QWidget *parent)
    : AgentPage(QStringLiteral("pairingPage"), QStringLiteral("جفت‌سازی با حساب قیرو"),
                QStringLiteral(
                    "پس از جفت‌سازی، سفارش‌های شعبه از سرور قیرو به این "
                    "رایانه "
                    "می‌رسند "
                    "و "
                    "چاپ "
                    "می‌شوند."),
                registry, model, parent),
      m_pollIntervalMs(std::max(10, pollIntervalMs)) {
    // Paired.
    m_pairedPanel = makeCard();
    {
        auto *layout = new QVBoxLayout(m_pairedPanel);
        layout->setContentsMargins(20, 16, 20, 16);
        auto *title = makeLabel(QStringLiteral("این رایانه با حساب قیرو جفت شده است."), QStringLiteral("sectionTitle"));
        title->setObjectName(QStringLiteral("pairedTitle"));
        layout->addWidget(title);
        m_pairedText = makeLabel(QString(), QStringLiteral("caption"));
        m_pairedText->setObjectName(QStringLiteral("pairedDetails"));
        layout->addWidget(m_pairedText);
        auto *row = new QHBoxLayout;
        m_unpair = makeButton(QStringLiteral("لغو جفت‌سازی"), QStringLiteral("danger"),
                              QStringLiteral("unpairButton"));
        row->addWidget(m_unpair);
        row->addStretch(1);
        layout->addLayout(row);
    }
    body()->addWidget(m_pairedPanel);

    // Not paired: start a session.
    m_unpairedPanel = makeCard();
    {
        auto *layout = new QVBoxLayout(m_unpairedPanel);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(10);
        layout->addWidget(
            makeLabel(QStringLiteral("این رایانه هنوز به حساب قیرو وصل نشده است."), QStringLiteral("sectionTitle")));
        layout->addWidget(makeLabel(
            QStringLiteral("«شروع جفت‌سازی» را بزنید، سپس در برنامهٔ قیرو به "
                           "«سرویس چاپ» "
                           "بروید "
                           "و کد نشان‌داده‌شده را "
                           "وارد کنید یا QR را با تلفن همراه بخوانید."),
            QStringLiteral("caption")));
        auto *row = new QHBoxLayout;
        m_start = makeButton(QStringLiteral("شروع جفت‌سازی"), QStringLiteral("primary"),
                             QStringLiteral("startPairingButton"));
        row->addWidget(m_start);
        row->addStretch(1);
        layout->addLayout(row);

        // Sits inside the unpaired panel, so it disappears with it once paired. It stays hidden
        // until start() has a code to show.
        m_sessionPanel = new QWidget;
        auto *session = new QHBoxLayout(m_sessionPanel);
        session->setContentsMargins(0, 8, 0, 0);
        session->setSpacing(24);
        m_qr = new QLabel;
        m_qr->setObjectName(QStringLiteral("pairingQr"));
        m_qr->setFixedSize(kQrSide + 16, kQrSide + 16);
        m_qr->setAlignment(Qt::AlignCenter);
        m_qr->setStyleSheet(QStringLiteral("background:#ffffff;border-radius:12px;"));
        session->addWidget(m_qr);
        auto *codeColumn = new QVBoxLayout;
        codeColumn->addWidget(makeLabel(QStringLiteral("کد جفت‌سازی"), QStringLiteral("fieldName")));
        m_code = makeLabel(QString(), QStringLiteral("code"));
        m_code->setObjectName(QStringLiteral("pairingCode"));
        m_code->setWordWrap(false);
        m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setLeftToRight(m_code);
        codeColumn->addWidget(m_code);
        m_expiry = makeLabel(QString(), QStringLiteral("caption"));
        m_expiry->setObjectName(QStringLiteral("pairingExpiry"));
        codeColumn->addWidget(m_expiry);
        codeColumn->addWidget(makeLabel(QStringLiteral("در انتظار تأیید از برنامهٔ قیرو…"), QStringLiteral("caption")));
        auto *cancelRow = new QHBoxLayout;
        m_cancel = makeButton(QStringLiteral("انصراف"), QString(), QStringLiteral("cancelPairingButton"));
        cancelRow->addWidget(m_cancel);
        cancelRow->addStretch(1);
        codeColumn->addLayout(cancelRow);
        codeColumn->addStretch(1);
        session->addLayout(codeColumn, 1);
        m_sessionPanel->hide();
        layout->addWidget(m_sessionPanel);
    }
    body()->addWidget(m_unpairedPanel);

    m_confirm = new ConfirmStrip(QStringLiteral("unpairConfirm"));
    body()->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("pairingFeedback"));
    body()->addWidget(m_feedback);
    body()->addStretch(1);

    m_pollTimer = new QTimer(this);
    // Single shot, so the wait begins after an answer has been handled; a slow server does not
    // cause polls to pile up.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this,
            [this] { common::spawn(poll(), QStringLiteral("agent window pairing poll")); });
    m_expiryTimer = new QTimer(this);
    m_expiryTimer->setInterval(1000);
    connect(m_expiryTimer, &QTimer::timeout, this, &PairingPage::tickExpiry);

    connect(m_start, &QPushButton::clicked, this,
            [this] { common::spawn(start(), QStringLiteral("agent window pairing start")); });
    // Cancelling is local: no command is sent. An answer still on its way is dropped by poll()
    // because the session is no longer open.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        stopSession();
        m_feedback->clear();
    });
    // The click merely opens the question; unpair() starts from the callback once the user
    // confirms.
    connect(m_unpair, &QPushButton::clicked, this, [this] {
        m_confirm->ask(
            QStringLiteral(
                "با لغو جفت‌سازی، سفارش‌های سرور دیگر به این رایانه "
                "نمی‌رسند "
                "تا "
                "دوباره "
                "جفت "
                "شود. "
                "ادامه می‌دهید؟"),
            QStringLiteral("بله، لغو جفت‌سازی"),
            [this] { common::spawn(unpair(), QStringLiteral("agent window unpair")); });
    });
    connect(&m_model, &AgentStatusModel::changed, this, &PairingPage::render);
    // Called last because render() uses the panels, the start button and the feedback, and a
    // status may already be there before the first change signal.
    render();
}

PairingPage::~PairingPage() = default;

// True for as long as a session is open, including the pauses between polls; whether a request is
// in flight is kept separately in m_pollRunning.
bool PairingPage::polling() const { return m_sessionOpen; }

// Shared by poll() and render(), as either may be first to learn of the pairing.
static void showPairedFeedback(ActionFeedback *feedback) {
    feedback->showSuccess(QStringLiteral(
        "جفت‌سازی انجام شد. سفارش‌های شعبه از این پس اینجا چاپ می‌شوند."));
}

// Lets another part of the window ask for a code. Without a status it is not known whether a
// pairing exists, so the wish is remembered and render() repeats the call when a status arrives;
// several early requests merge into one.
void PairingPage::requestSession() {
    if (!m_model.hasStatus()) {
        m_sessionWanted = true;
        return;
    }
    // Cleared before anything is emitted or started, so a render() set off by that does not take
    // up the same request again.
    m_sessionWanted = false;
    if (m_model.paired()) {
        // True means no session is needed because the device is paired; start() sends false when a
        // session could not be obtained.
        emit sessionUnavailable(true);
        return;
    }
    if (m_sessionOpen) {
        emit sessionShown(m_identifier);
        return;
    }
    // A start already on its way tells when it ends.
    if (!m_start->isEnabled()) return;
    common::spawn(start(), QStringLiteral("agent window pairing start on request"));
}

void PairingPage::render() {
    if (m_sessionWanted && m_model.hasStatus()) requestSession();
    const bool paired = m_model.paired();
    m_pairedPanel->setVisible(paired);
    m_unpairedPanel->setVisible(!paired);
    if (paired) {
        // The agent's state may report the pairing before this page's own
        // poll answers; that answer is then dropped, so say it here.
        if (m_sessionOpen) {
            stopSession();
            showPairedFeedback(m_feedback);
        }
        const auto &s = m_model.status();
        // The device id line is always there, while branch and name lines appear only when the
        // status has them.
        QString details = QStringLiteral("شناسهٔ دستگاه: ") + lenient::textFormOr(s, "device_id");
        const QString location = lenient::textFormOr(s, "location_id");
        if (!location.isEmpty()) details += QStringLiteral("\nشناسهٔ شعبه: ") + location;
        const QString name = lenient::textFormOr(s, "device_name");
        if (!name.isEmpty()) details += QStringLiteral("\nنام دستگاه: ") + name;
        m_pairedText->setText(details);
    }
}

// May be called with no session open. It leaves the feedback line alone, so callers show their
// message after it and an error already shown stays visible. m_identifier keeps its old value;
// m_sessionOpen is what says whether it still counts.
void PairingPage::stopSession() {
    m_sessionOpen = false;
    m_pollTimer->stop();
    m_expiryTimer->stop();
    m_sessionPanel->hide();
    m_start->setEnabled(true);
}

void PairingPage::tickExpiry() {
    // Without a usable expiry there is no countdown and no giving up by time; the session then
    // ends through a poll answer, a cancel or a new start.
    if (!m_expiresAt.isValid()) {
        m_expiry->clear();
        return;
    }
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(m_expiresAt);
    if (left > 0) {
        // Minutes are not folded into hours: 125 seconds show as 02:05 and 3700 as 61:40, in
        // Persian digits.
        m_expiry->setText(QStringLiteral("اعتبار کد: ") +
                          common::toPersianDigits(QStringLiteral("%1:%2")
                                                      .arg(left / 60, 2, 10, QLatin1Char('0'))
                                                      .arg(left % 60, 2, 10, QLatin1Char('0'))));
        return;
    }
    m_expiry->setText(QStringLiteral("زمان اعتبار کد به پایان رسیده است."));
    // Up to and including 30 seconds past expiry the polls go on, so a confirmation made at the
    // last moment can still arrive; at 31 the session is closed.
    if (-left > kExpiryGraceSecs) {
        stopSession();
        m_feedback->showError(QStringLiteral(
            "زمان کد جفت‌سازی به پایان رسید؛ برای کد تازه دوباره شروع "
            "کنید."));
    }
}

void PairingPage::schedulePoll() {
    // Starting a running QTimer restarts it, so at most one poll is waiting to fire.
    if (m_sessionOpen) m_pollTimer->start(m_pollIntervalMs);
}

QCoro::Task<void> PairingPage::start() {
    QPointer<PairingPage> self(this);
    // Closes an earlier session first. This also enables the start button, so disabling it has to
    // come after.
    stopSession();
    // Besides blocking a second click, the disabled button is how requestSession() recognises that
    // a start is already under way.
    m_start->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("start_pairing_session"), Json::object(), m_feedback,
                            QStringLiteral("در حال گرفتن کد جفت‌سازی از سرور…"),
                            QStringLiteral("جفت‌سازی آغاز نشد."));
    std::optional<Json> session = co_await task;
    if (!self) co_return;
    m_start->setEnabled(true);
    // callCommand() has already put the error on the feedback line; what remains is to tell
    // whoever requested the session.
    if (!session) {
        emit sessionUnavailable(false);
        co_return;
    }

    m_identifier = lenient::textFormOr(*session, "pairing_identifier");
    m_code->setText(m_identifier);
    const QByteArray svg = lenient::textFormOr(*session, "qr_svg").toUtf8();
    // The server's SVG is preferred. If it is absent or invalid, a code is drawn here from the
    // identifier alone, and if that fails too a text takes its place; the typed code works in any
    // case.
    QImage qr = imageFromSvg(svg, kQrSide);
    if (qr.isNull()) qr = qrImage(m_identifier, kQrSide);
    if (qr.isNull()) {
        m_qr->setText(QStringLiteral("QR در دسترس نیست"));
    } else {
        m_qr->setPixmap(QPixmap::fromImage(qr));
    }
    m_expiresAt = {};
    // A remaining time is preferred over a moment: added to this computer's clock, it gives a
    // correct countdown even when that clock is off. With expires_at a wrong clock shifts the
    // countdown, and text that does not parse leaves the expiry invalid.
    if (lenient::present(*session, "expires_in")) {
        m_expiresAt = QDateTime::currentDateTimeUtc().addSecs(lenient::truncatedOr<qint64>(*session, "expires_in", 0));
    } else {
        m_expiresAt = QDateTime::fromString(lenient::textFormOr(*session, "expires_at"), Qt::ISODateWithMs);
    }
    // Must be set before schedulePoll(), which does nothing while no session is open.
    m_sessionOpen = true;
    m_sessionPanel->show();
    m_start->setText(QStringLiteral("کد تازه"));
    m_feedback->clear();
    // Fills in the countdown now, as the timer first fires a second later.
    tickExpiry();
    m_expiryTimer->start();
    schedulePoll();
    emit sessionShown(m_identifier);
}

QCoro::Task<void> PairingPage::poll() {
    // A timer shot that comes after a close, or while another request is unanswered, is ignored.
    if (!m_sessionOpen || m_pollRunning) co_return;
    QPointer<PairingPage> self(this);
    m_pollRunning = true;
    // A copy, because m_identifier may belong to a newer session by the time the answer arrives.
    const QString identifier = m_identifier;
    Json args = Json::object();
    args["pairingIdentifier"] = identifier.toStdString();
    // The empty busy text keeps the feedback line from flashing at each poll.
    auto task = callCommand(m_registry, QStringLiteral("poll_pairing_session"), std::move(args), m_feedback, QString(),
                            QStringLiteral("وضعیت جفت‌سازی خوانده نشد."));
    std::optional<Json> result = co_await task;
    if (!self) co_return;
    m_pollRunning = false;
    // A newer session or a cancel made this answer stale.
    if (!m_sessionOpen || identifier != m_identifier) co_return;
    // One failed poll ends the session; the reason is already on the feedback line.
    if (!result) {
        stopSession();
        co_return;
    }
    const QString status = lenient::textFormOr(*result, "status");
    if (status == QLatin1String("paired")) {
        // The session is closed before the model refreshes, so a render() that follows does not
        // find it open and report the pairing a second time.
        stopSession();
        showPairedFeedback(m_feedback);
        m_model.refresh();
        co_return;
    }
    if (status == QLatin1String("error")) {
        stopSession();
        const QString error = lenient::textFormOr(*result, "error");
        m_feedback->showError(failureLine(QStringLiteral("جفت‌سازی انجام نشد."), error), error);
        co_return;
    }
    // Any status other than paired or error counts as still waiting.
    schedulePoll();
}

QCoro::Task<void> PairingPage::unpair() {
    QPointer<PairingPage> self(this);
    m_unpair->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("unpair_device"), Json::object(), m_feedback,
                            QStringLiteral("در حال لغو جفت‌سازی…"),
                            QStringLiteral("لغو جفت‌سازی انجام نشد."));
    std::optional<Json> status = co_await task;
    if (!self) co_return;
    m_unpair->setEnabled(true);
    // On failure the model is untouched, so the paired panel stays and the user can try again.
    if (!status) co_return;
    // The command's answer is itself the new status, so it goes straight into the model without a
    // refresh.
    m_model.setStatus(std::move(*status));
    // start() had changed this label to offer a fresh code; after unpairing the next click is a
    // first start again.
    m_start->setText(QStringLiteral("شروع جفت‌سازی"));
    m_feedback->showSuccess(QStringLiteral("جفت‌سازی لغو شد."));
}

} // namespace qiro::agent::ui
