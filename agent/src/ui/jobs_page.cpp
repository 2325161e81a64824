/*
 * Lists the jobs the agent reports, shows the picture and error of the selected one, and sends the
 * operator's actions back as registry commands. Button states and the error detail are looked up
 * by job id in m_jobs, the last list read, which reload() replaces whole. Clicks lead to retry(),
 * cancel() or reconcile(), the last two after a confirm question, and a success ends in another
 * reload(). Agent changes reach the same reload() through the single loop in followChanges(). The
 * coroutines may outlive the page, so they test a QPointer after an await before touching members.
 */
#include "ui/jobs_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "ui/agent_status_model.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/page_support.h"

#include <QBoxLayout>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {

// The order is the table's column order and has to match the header labels set in the constructor.
// ColCount comes last, so it equals the number of real columns, 6, and sizes the table.
enum Column { ColReceived, ColKind, ColPrinter, ColState, ColAttempts, ColError, ColCount };

// The Persian text whole, then the code and what the agent recorded, which a
// support call may need word for word.
QString errorDetailText(const Json &job) {
    // With both code and message the result is the Persian text, a line break, then "CODE:
    // message"; with a code alone the colon is left out. Without a code the bare message is
    // returned, and if that is empty too, updateActions() hides the detail label.
    const QString code = lenient::textFormOr(job, "last_error_code");
    const QString message = lenient::textFormOr(job, "last_error_message");
    if (code.isEmpty()) return message;
    QString text = jobErrorText(code, lenient::textFormOr(job, "printer_name"));
    text += QStringLiteral("\n") + code;
    if (!message.isEmpty()) text += QStringLiteral(": ") + message;
    return text;
}

// A job a restart cut off while it was being submitted: only the operator
// knows whether its paper came out.
bool uncertain(const QString &state, const QString &code) {
    // The state alone is not enough: a FAILED job with another code can be retried but gets no
    // printed / not printed buttons.
    return state == QLatin1String("FAILED") && code == QLatin1String("RESTART_RECONCILIATION_REQUIRED");
}

// A job a restart cut off stays retryable: the agent's refusal then points
// the operator to the printed / not printed answer.
bool retryable(const QString &state) {
    // RETRY_WAIT and WAITING_FOR_PRINTER are cancellable as well, so such a job has both buttons
    // enabled; FAILED and CANCELLED can be retried but not cancelled.
    return state == QLatin1String("FAILED") || state == QLatin1String("RETRY_WAIT") ||
           state == QLatin1String("CANCELLED") || state == QLatin1String("WAITING_FOR_PRINTER");
}

// Still in the queue and not yet handed to the printer.
bool cancellable(const QString &state) {
    // Built once, at the first call. A state missing here, or the empty state of no selection,
    // leaves the cancel button disabled.
    static const QStringList states = {
        QStringLiteral("RECEIVED"),  QStringLiteral("VALIDATED"), QStringLiteral("WAITING_FOR_PRINTER"),
        QStringLiteral("RENDERING"), QStringLiteral("READY"),     QStringLiteral("RETRY_WAIT")};
    return states.contains(state);
}

} // namespace

// Builds the widgets, then connects them, and calls updateActions() last because it writes to
// buttons and labels that must exist by then. Widgets created without a parent get one through the
// layouts they are added to.
JobsPage::JobsPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(
          QStringLiteral("jobsPage"), QStringLiteral("کارهای چاپ"),
          QStringLiteral(
              "پنجاه کار آخری که این رایانه دریافت کرده است، تازه‌ترین "
              "در "
              "بالا."),
          registry, model, parent) {
    // resizeEvent() turns this layout between side by side and stacked, so its direction here is
    // just the starting one.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_row->setSpacing(16);
    auto *listCard = makeCard();
    auto *listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(16, 14, 16, 14);
    auto *actions = new QHBoxLayout;
    m_refresh = makeButton(QStringLiteral("بازخوانی"), QString(), QStringLiteral("refreshJobsButton"));
    m_retry = makeButton(QStringLiteral("تلاش دوباره"), QStringLiteral("primary"), QStringLiteral("retryJobButton"));
    m_cancel = makeButton(QStringLiteral("لغو کار"), QString(), QStringLiteral("cancelJobButton"));
    m_printed = makeButton(QStringLiteral("چاپ شد"), QString(), QStringLiteral("markPrintedButton"));
    m_notPrinted = makeButton(QStringLiteral("چاپ نشد"), QString(), QStringLiteral("markNotPrintedButton"));
    actions->addWidget(m_retry);
    actions->addWidget(m_cancel);
    actions->addWidget(m_printed);
    actions->addWidget(m_notPrinted);
    actions->addWidget(m_refresh);
    actions->addStretch(1);
    listLayout->addLayout(actions);
    // One strip is shared by the cancel, printed and not printed buttons; each click hands it its
    // own question and action.
    m_confirm = new ConfirmStrip(QStringLiteral("jobActionConfirm"));
    listLayout->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("jobsFeedback"));
    listLayout->addWidget(m_feedback);
    m_table = new QTableWidget(0, ColCount);
    m_table->setObjectName(QStringLiteral("jobsTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("زمان دریافت"), QStringLiteral("نوع"), QStringLiteral("چاپگر"),
                                        QStringLiteral("وضعیت"), QStringLiteral("تلاش"), QStringLiteral("خطا")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for the whole header above, which would otherwise set this column back
    // to ResizeToContents.
    m_table->horizontalHeader()->setSectionResizeMode(ColError, QHeaderView::Stretch);
    m_table->setMinimumHeight(360);
    // The error column takes what the others leave and its Persian text
    // wraps there, the row growing to hold it; the other columns fit their text.
    m_table->setWordWrap(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setTextElideMode(Qt::ElideRight);
    // Whatever does not fit scrolls rather than being cut off.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listLayout->addWidget(m_table, 1);
    m_empty = makeLabel(QStringLiteral("هنوز کار چاپی نرسیده است."), QStringLiteral("caption"));
    m_empty->setObjectName(QStringLiteral("noJobsLabel"));
    listLayout->addWidget(m_empty);
    m_row->addWidget(listCard, 1);

    m_previewCard = makeCard();
    auto *previewCard = m_previewCard;
    auto *previewLayout = new QVBoxLayout(previewCard);
    previewLayout->setContentsMargins(16, 14, 16, 14);
    m_previewTitle = makeLabel(QStringLiteral("پیش‌نمایش کار"), QStringLiteral("sectionTitle"));
    m_previewTitle->setObjectName(QStringLiteral("jobPreviewTitle"));
    previewLayout->addWidget(m_previewTitle);
    m_preview = new PreviewImage(QStringLiteral("jobPreview"));
    m_preview->setPlaceholder(QStringLiteral("یک کار را برگزینید."));
    m_preview->setMinimumWidth(220);
    // The same 300 stands in resizeEvent(), which sets the limit again on each resize; change both
    // together.
    previewCard->setMaximumWidth(300);
    previewLayout->addWidget(m_preview, 1);
    m_errorDetail = makeLabel(QString(), QStringLiteral("caption"));
    m_errorDetail->setObjectName(QStringLiteral("jobErrorDetail"));
    m_errorDetail->setWordWrap(true);
    // Lets the operator copy the code and message out of the label.
    m_errorDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorDetail->hide();
    previewLayout->addWidget(m_errorDetail);
    m_row->addWidget(previewCard, 0);
    body()->addLayout(m_row, 1);

    connect(m_refresh, &QPushButton::clicked, this,
            [this] { common::spawn(reload(), QStringLiteral("agent window jobs")); });
    // Retry runs without a confirm question. With no row selected the id is empty and retry()
    // returns at once.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { common::spawn(retry(selectedJobId()), QStringLiteral("agent window retry job")); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Taken at the click and captured by value, so the answer applies to the job the question
        // was about, even if a reload has moved its row since.
        const QString id = selectedJobId();
        m_confirm->ask(
            QStringLiteral(
                "این کار از صف چاپ برداشته می‌شود و چاپ نخواهد شد. ادامه می‌دهید؟"),
            QStringLiteral("بله، لغو شود"),
            [this, id] { common::spawn(cancel(id), QStringLiteral("agent window cancel job")); });
    });
    connect(m_printed, &QPushButton::clicked, this, [this] {
        const QString id = selectedJobId();
        m_confirm->ask(
            QStringLiteral(
                "برگهٔ این کار از چاپگر بیرون آمده است؟ کار چاپ‌شده ثبت می‌شود و "
                "دوباره چاپ نمی‌شود."),
            QStringLiteral("بله، چاپ شد"),
            [this, id] { common::spawn(reconcile(id, true), QStringLiteral("agent window reconcile job")); });
    });
    // Shares reconcile() with the printed button; the false it passes is what tells the agent that
    // no paper came out.
    connect(m_notPrinted, &QPushButton::clicked, this, [this] {
        const QString id = selectedJobId();
        m_confirm->ask(
            QStringLiteral(
                "برگه‌ای از چاپگر بیرون نیامده است؟ کار دوباره به صف می‌رود و چاپ می‌شود."),
            QStringLiteral("بله، دوباره چاپ شود"),
            [this, id] { common::spawn(reconcile(id, false), QStringLiteral("agent window reconcile job")); });
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        m_confirm->dismiss(); // a question asked about another job
        updateActions();
        const QString id = selectedJobId();
        // Selecting the job whose picture was last asked for starts no new request. When the
        // selection is cleared the earlier picture stays.
        if (!id.isEmpty() && id != m_previewFor) common::spawn(preview(id), QStringLiteral("agent window job preview"));
    });
    // Job states move with the agent's state; re-read while the page shows.
    connect(&m_registry, &CommandRegistry::agentStateChanged, this, [this] {
        // A change that comes while the page is hidden is not remembered here; activate() reads
        // the list afresh.
        if (isVisible()) followChange();
    });
    // No job is loaded yet, so this disables retry and cancel, hides the two answer buttons and
    // shows the empty label.
    updateActions();
}

// Beside a narrow table the preview left the state column no room: below
// this width the preview goes under the list.
void JobsPage::resizeEvent(QResizeEvent *event) {
    AgentPage::resizeEvent(event);
    // At a width of 899 the preview goes below the list, at 900 beside it. Stacked, it may use the
    // full width, so the limit of 300 is lifted.
    const bool narrow = width() < kSideBySideWidth;
    m_row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_previewCard->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 300);
}

void JobsPage::activate() { common::spawn(reload(), QStringLiteral("agent window jobs")); }

QString JobsPage::selectedJobId() const {
    // reload() stores the job id as UserRole data in the first column, so a selection leads to its
    // job without counting on row numbers. Single selection means the first row is the selected
    // one; with none the id is empty.
    const auto rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const auto *item = m_table->item(rows.first().row(), ColReceived);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Works out the buttons and the error detail from the selected job. It runs after a selection
// change, a reload and a finished action, so a button that retry() or cancel() switched off gets
// its proper state back here.
void JobsPage::updateActions() {
    // These stay empty when nothing is selected or the id is no longer in m_jobs; an empty state
    // is neither retryable nor cancellable.
    QString state, code, detail;
    const QString id = selectedJobId();
    for (const auto &job : m_jobs)
        if (lenient::textFormOr(job, "id") == id) {
            state = lenient::textFormOr(job, "state");
            code = lenient::textFormOr(job, "last_error_code");
            detail = errorDetailText(job);
        }
    m_errorDetail->setText(detail);
    m_errorDetail->setVisible(!detail.isEmpty());
    m_retry->setEnabled(!id.isEmpty() && retryable(state));
    m_cancel->setEnabled(!id.isEmpty() && cancellable(state));
    // These two are shown or hidden rather than enabled or disabled; reconcile() looks after their
    // enabled state itself.
    const bool settle = !id.isEmpty() && uncertain(state, code);
    m_printed->setVisible(settle);
    m_notPrinted->setVisible(settle);
    m_empty->setVisible(m_jobs.empty());
}

void JobsPage::followChange() {
    // A loop is already running, so a mark is enough to make it read once more. Ten changes during
    // one read cost one further read, not ten.
    if (m_following) {
        m_changedAgain = true;
        return;
    }
    // Set before the loop starts, so a change that arrives while it sleeps or reads finds it
    // running and starts no second one.
    m_following = true;
    common::spawn(followChanges(), QStringLiteral("agent window jobs"));
}

// A queue at work announces a change with every job: reading and rebuilding
// the table after each one overlapped reads (an older list could land last)
// and kept the event thread busy while someone watched.
QCoro::Task<void> JobsPage::followChanges() {
    QPointer<JobsPage> self(this);
    do {
        const auto since = std::chrono::steady_clock::now() - m_lastFollow;
        // The pause counts from the end of the last read in this loop: if kBurstPause were 500 ms
        // and that read ended 200 ms ago, the sleep would last 300 ms. A zero time point means
        // there was no such read yet, and the first goes ahead without waiting.
        if (m_lastFollow.time_since_epoch().count() != 0 && since < AgentStatusModel::kBurstPause) {
            co_await QCoro::sleepFor(AgentStatusModel::kBurstPause - since);
            if (!self) co_return;
        }
        // Cleared before the read, not after it: a change that arrives during the read may be
        // missing from the result and has to bring another round. Changes noted during the sleep
        // are covered by the read that follows.
        m_changedAgain = false;
        auto task = reload();
        co_await task;
        if (!self) co_return;
        m_lastFollow = std::chrono::steady_clock::now();
    } while (m_changedAgain);
    // No await lies between the loop's last test and this line, so on the event thread no change
    // can fall in between and be lost.
    m_following = false;
}

// Fetches the list and rebuilds the table, selecting the same job again if it is still listed. A
// failed call or a reply that is not an array leaves the table and m_jobs as they were.
QCoro::Task<void> JobsPage::reload() {
    QPointer<JobsPage> self(this);
    m_refresh->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("list_recent_jobs"), Json::object(), m_feedback, QString(),
                            QStringLiteral("فهرست کارهای چاپ خوانده نشد."));
    std::optional<Json> jobs = co_await task;
    if (!self) co_return;
    // Comes before the checks on the reply, so a failed read does not leave the button disabled.
    m_refresh->setEnabled(true);
    if (!jobs || !jobs->is_array()) co_return;
    // Read after the await, so a row chosen while the call ran counts, and before the refill
    // overwrites the ids stored in the rows.
    const QString keep = selectedJobId();
    m_jobs = std::move(*jobs);
    // Without this, filling and selecting again could emit itemSelectionChanged, whose handler
    // dismisses an open confirm question and may start a preview.
    const QSignalBlocker blocker(m_table);
    // Must come before the cells are set, as an item needs an existing row. A shorter list also
    // drops its surplus rows here.
    m_table->setRowCount(int(m_jobs.size()));
    int row = 0, keepRow = -1;
    for (const auto &job : m_jobs) {
        const QString id = lenient::textFormOr(job, "id");
        const QString state = lenient::textFormOr(job, "state");
        QString printer = lenient::textFormOr(job, "printer_name");
        if (printer.isEmpty()) printer = QStringLiteral("—");
        const QString error =
            jobErrorText(lenient::textFormOr(job, "last_error_code"), lenient::textFormOr(job, "printer_name"));
        const QString errorTip = errorDetailText(job);
        // The table takes ownership of the item and deletes the one it replaces. The item is
        // returned so that a call can add data or, for the error column, put the full detail in
        // place of the default tooltip.
        auto set = [&](int col, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setToolTip(text);
            m_table->setItem(row, col, item);
            return item;
        };
        set(ColReceived, faDateTime(lenient::textFormOr(job, "received_at")))->setData(Qt::UserRole, id);
        set(ColKind, jobKindText(lenient::textFormOr(job, "kind")));
        set(ColPrinter, printer);
        auto *stateItem = set(ColState, jobStateText(state));
        stateItem->setData(Qt::UserRole, state);
        const auto &theme = AgentTheme::forDark(window()->property("agentDark").toBool());
        const QString chip = jobStateChip(state);
        // Any chip name other than these three gets the muted colour.
        stateItem->setForeground(chip == QLatin1String("success")   ? theme.successText
                                 : chip == QLatin1String("danger")  ? theme.dangerText
                                 : chip == QLatin1String("warning") ? theme.warningText
                                                                    : theme.onSurfaceVariant);
        set(ColAttempts, faNumber(lenient::truncatedOr<qint64>(job, "attempt_count", 0)));
        set(ColError, error.isEmpty() ? QStringLiteral("—") : error)->setToolTip(errorTip);
        if (id == keep) keepRow = row;
        ++row;
    }
    // The job may have moved: one selected in row 0 is found in row 1 once a newer job is listed
    // above it.
    if (keepRow >= 0) m_table->selectRow(keepRow);
    // Called by hand because the table's signal is blocked, and the selected job's state may have
    // changed even if the selection did not.
    updateActions();
    // Draws the picture again for the job that is still selected; the blocked selection signal
    // would not ask for it.
    if (keepRow >= 0 && keep == m_previewFor) common::spawn(preview(keep), QStringLiteral("agent window job preview"));
}

// The id is taken by value so that it lives in the coroutine's frame; the caller's temporary is
// gone by the time the call returns.
QCoro::Task<void> JobsPage::retry(QString id) {
    if (id.isEmpty()) co_return;
    QPointer<JobsPage> self(this);
    Json args = Json::object();
    args["jobId"] = id.toStdString();
    // Switched off as the call starts. updateActions() after the await sets it again from the
    // job's last known state, on failure too, which is why it comes before the test of the result.
    m_retry->setEnabled(false);
    auto task =
        callCommand(m_registry, QStringLiteral("retry_job"), std::move(args), m_feedback,
                    QStringLiteral("در حال فرستادن دوبارهٔ کار به صف…"), QStringLiteral("تلاش دوباره انجام نشد."));
    std::optional<Json> done = co_await task;
    if (!self) co_return;
    updateActions();
    if (!done) co_return;
    m_feedback->showSuccess(QStringLiteral("کار دوباره به صف چاپ رفت."));
    auto reloadTask = reload();
    co_await reloadTask;
}

QCoro::Task<void> JobsPage::cancel(QString id) {
    if (id.isEmpty()) co_return;
    QPointer<JobsPage> self(this);
    Json args = Json::object();
    args["jobId"] = id.toStdString();
    m_cancel->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("cancel_job"), std::move(args), m_feedback,
                            QStringLiteral("در حال لغو کار…"), QStringLiteral("کار لغو نشد."));
    std::optional<Json> done = co_await task;
    // finishAction() touches members straight away, so the page has to be tested before it is
    // called.
    if (!self) co_return;
    auto finish = finishAction(std::move(done), QStringLiteral("کار از صف چاپ برداشته شد."));
    co_await finish;
}

QCoro::Task<void> JobsPage::reconcile(QString id, bool wasPrinted) {
    if (id.isEmpty()) co_return;
    QPointer<JobsPage> self(this);
    Json args = Json::object();
    args["jobId"] = id.toStdString();
    args["wasPrinted"] = wasPrinted;
    // updateActions() changes just the visibility of these two, so they must be enabled again by
    // hand after the await, whatever the result; otherwise the next uncertain job would show dead
    // buttons.
    m_printed->setEnabled(false);
    m_notPrinted->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("reconcile_job"), std::move(args), m_feedback,
                            QStringLiteral("در حال ثبت وضعیت کار…"), QStringLiteral("وضعیت کار ثبت نشد."));
    std::optional<Json> done = co_await task;
    if (!self) co_return;
    m_printed->setEnabled(true);
    m_notPrinted->setEnabled(true);
    auto finish = finishAction(std::move(done), wasPrinted ? QStringLiteral("کار چاپ‌شده ثبت شد.")
                                                           : QStringLiteral("کار دوباره به صف چاپ رفت."));
    co_await finish;
}

// Common end of cancel() and reconcile(). The buttons are worked out again for either outcome; an
// empty result means the action failed, so no success text and no reload follow. Members are not
// touched after the last await, so no QPointer is needed here.
QCoro::Task<void> JobsPage::finishAction(std::optional<Json> done, QString success) {
    updateActions();
    if (!done) co_return;
    m_feedback->showSuccess(success);
    auto reloadTask = reload();
    co_await reloadTask;
}

QCoro::Task<void> JobsPage::preview(QString id) {
    QPointer<JobsPage> self(this);
    // Marks the newest request. If job A is selected and then B, A's late reply finds B here and
    // is dropped, so it cannot replace B's picture.
    m_previewFor = id;
    Json args = Json::object();
    args["jobId"] = id.toStdString();
    auto task = callCommand(m_registry, QStringLiteral("get_job_preview"), std::move(args), m_feedback, QString(),
                            QStringLiteral("پیش‌نمایش کار ساخته نشد."));
    std::optional<Json> preview = co_await task;
    if (!self || m_previewFor != id) co_return;
    // Here the command itself gave no reply; a reply without a usable picture is handled further
    // down.
    if (!preview) {
        m_preview->setPlaceholder(QStringLiteral("پیش‌نمایش در دسترس نیست."));
        co_return;
    }
    const QImage picture = imageFromDataUrl(lenient::textFormOr(*preview, "png_base64"));
    // Set before the picture is tested, so the title names the job's kind even when a placeholder
    // takes the picture's place.
    m_previewTitle->setText(QStringLiteral("پیش‌نمایش: ") +
                            jobKindText(lenient::textFormOr(*preview, "kind")));
    if (picture.isNull()) {
        // The drawing's own words are the agent's English: the log keeps them.
        const QString error = lenient::textFormOr(*preview, "error");
        qWarning("[agent window] job preview not drawn: %s", qPrintable(error));
        m_preview->setPlaceholder(failureLine(QStringLiteral("پیش‌نمایش ساخته نشد."), error));
    } else
        m_preview->setImage(picture);
}

} // namespace qiro::agent::ui
