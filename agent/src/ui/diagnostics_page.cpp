/*
 * Shows a summary of the installation and has the agent write a diagnostics bundle, either to a
 * path the user picks or to a place the agent chooses. The page does no file work on the bundle
 * itself: it checks the path, then runs registry commands as coroutines whose results land in the
 * labels or the feedback line. Each coroutine holds a guarded pointer to the page and tests it
 * after waiting, since the page may be gone by then. The summary and the exports report to
 * separate feedback widgets.
 */
#include "ui/diagnostics_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "ui/page_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {

// Proposes a file in the documents folder, or in the home folder when the platform names none or
// the named one does not exist. The name carries the minute: at 14:07 it ends in -1407.zip, so two
// proposals within one minute are the same.
QString defaultBundlePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("qiro-agent-diagnostics-%1.zip")
                                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"))));
}

} // namespace

// Lays out two cards, the summary above the export, and then connects the buttons. Nothing is read
// here; the labels are filled by reload(), which activate() or the refresh button starts.
DiagnosticsPage::DiagnosticsPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(QStringLiteral("diagnosticsPage"), QStringLiteral("عیب‌یابی"),
                QStringLiteral(
                    "اگر پشتیبانی قیرو خواست، بستهٔ عیب‌یابی را بسازید و "
                    "برایشان "
                    "بفرستید. "
                    "این "
                    "بسته "
                    "کلید "
                    "و "
                    "رمزی ندارد."),
                registry, model, parent) {
    auto *summary = makeCard();
    auto *grid = new QGridLayout(summary);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(makeLabel(QStringLiteral("خلاصهٔ نصب"), QStringLiteral("sectionTitle")), 1);
    m_refresh =
        makeButton(QStringLiteral("بازخوانی"), QStringLiteral("text"), QStringLiteral("refreshDiagnosticsButton"));
    header->addWidget(m_refresh);
    grid->addLayout(header, 0, 0, 1, 4);
    m_version = addField(grid, 1, QStringLiteral("نسخه"), QStringLiteral("diagVersionValue"));
    m_os = addField(grid, 2, QStringLiteral("سیستم"), QStringLiteral("diagOsValue"));
    m_uptime = addField(grid, 3, QStringLiteral("زمان روشن بودن"), QStringLiteral("diagUptimeValue"));
    m_jobsStored =
        addField(grid, 4, QStringLiteral("کارهای نگه‌داشته"), QStringLiteral("diagJobsValue"));
    // The trailing 2 puts these fields in the second half of the grid, beside rows 1 to 3 of the
    // first half.
    m_deviceId = addField(grid, 1, QStringLiteral("شناسهٔ دستگاه"), QStringLiteral("diagDeviceIdValue"), 2);
    m_installationId = addField(grid, 2, QStringLiteral("شناسهٔ نصب"), QStringLiteral("diagInstallationValue"), 2);
    m_dbSize = addField(grid, 3, QStringLiteral("اندازهٔ پایگاه داده"), QStringLiteral("diagDbSizeValue"), 2);
    m_dbPath = addField(grid, 5, QStringLiteral("پایگاه داده"), QStringLiteral("diagDbPathValue"));
    // Placed again with a span of three columns, 1 to 3, because a path needs more room than half
    // the grid. The log folder below gets the same.
    grid->addWidget(m_dbPath, 5, 1, 1, 3);
    m_logDir = addField(grid, 6, QStringLiteral("پوشهٔ گزارش‌ها"), QStringLiteral("diagLogDirValue"));
    grid->addWidget(m_logDir, 6, 1, 1, 3);
    // Columns 1 and 3 share the spare width equally; the other two stay as narrow as their
    // content.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (QLabel *l : {m_deviceId, m_installationId, m_dbPath, m_logDir, m_version})
        setLeftToRight(l);
    m_summaryFeedback = new ActionFeedback(QStringLiteral("diagnosticsSummaryFeedback"));
    grid->addWidget(m_summaryFeedback, 7, 0, 1, 4);
    body()->addWidget(summary);

    auto *exportCard = makeCard();
    auto *exportLayout = new QVBoxLayout(exportCard);
    exportLayout->setContentsMargins(20, 16, 20, 16);
    exportLayout->setSpacing(10);
    exportLayout->addWidget(makeLabel(QStringLiteral("بستهٔ عیب‌یابی"), QStringLiteral("sectionTitle")));
    exportLayout->addWidget(
        makeLabel(QStringLiteral("یک پروندهٔ ZIP با مشخصات سیستم، چاپگرها، آمار پایگاه داده و گزارش کار عامل چاپ."),
                  QStringLiteral("caption")));
    auto *pathRow = new QHBoxLayout;
    // The proposal is made once, when the page is built. Exporting a second time with the field
    // untouched therefore meets the file written first, and requestExport() asks before replacing
    // it.
    m_path = new QLineEdit(defaultBundlePath());
    m_path->setObjectName(QStringLiteral("exportPathField"));
    // A path is typed and read left to right, although the page around it is mirrored.
    m_path->setLayoutDirection(Qt::LeftToRight);
    m_choose = makeButton(QStringLiteral("انتخاب محل…"), QString(), QStringLiteral("choosePathButton"));
    m_export = makeButton(QStringLiteral("ساخت بسته"), QStringLiteral("primary"), QStringLiteral("exportButton"));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_choose);
    pathRow->addWidget(m_export);
    exportLayout->addLayout(pathRow);
    auto *logsRow = new QHBoxLayout;
    m_exportToLogs = makeButton(QStringLiteral("ساخت در پوشهٔ گزارش‌ها"), QString(),
                                QStringLiteral("exportToLogsButton"));
    logsRow->addWidget(m_exportToLogs);
    logsRow->addStretch(1);
    exportLayout->addLayout(logsRow);

    // A folder chooser inside the window: no separate dialog, no nested loop.
    m_chooser = new QWidget;
    m_chooser->setObjectName(QStringLiteral("exportFileChooser"));
    auto *chooserLayout = new QVBoxLayout(m_chooser);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->addWidget(makeLabel(QStringLiteral("پوشهٔ مقصد را برگزینید؛ نام پرونده همان که نوشته شده "
                                                      "می‌ماند."),
                                       QStringLiteral("caption")));
    m_folderTree = new QTreeView;
    m_folderTree->setObjectName(QStringLiteral("exportFolderTree"));
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setMinimumHeight(260);
    chooserLayout->addWidget(m_folderTree);
    // Hidden explicitly, so showing the page does not bring it up with its parent; toggleChooser()
    // is what opens it.
    m_chooser->hide();
    exportLayout->addWidget(m_chooser);

    // The overwrite question appears inside the card, so requestExport() returns at once instead
    // of blocking on a dialog.
    m_confirm = new ConfirmStrip(QStringLiteral("overwriteBundleConfirm"));
    exportLayout->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("exportFeedback"));
    exportLayout->addWidget(m_feedback);
    body()->addWidget(exportCard);
    // The stretch takes the leftover height and keeps both cards at the top.
    body()->addStretch(1);

    // A slot cannot wait for a coroutine, so it is handed to spawn with a name for the task.
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { common::spawn(reload(), QStringLiteral("agent window diagnostics")); });
    connect(m_choose, &QPushButton::clicked, this, &DiagnosticsPage::toggleChooser);
    connect(m_export, &QPushButton::clicked, this, &DiagnosticsPage::requestExport);
    connect(m_exportToLogs, &QPushButton::clicked, this,
            [this] { common::spawn(exportToLogFolder(), QStringLiteral("agent window export to logs")); });
    // Enter in the path field takes the same route as the export button, with the same checks.
    connect(m_path, &QLineEdit::returnPressed, this, &DiagnosticsPage::requestExport);
}

// The window calls this when the page is selected, so the figures are read afresh on each visit.
void DiagnosticsPage::activate() { common::spawn(reload(), QStringLiteral("agent window diagnostics")); }

// The first opening builds the folder model and later ones reuse it. Every opening moves the
// selection to the folder now written in the path field.
void DiagnosticsPage::toggleChooser() {
    if (m_chooser->isVisible()) {
        m_chooser->hide();
        return;
    }
    if (!m_folders) {
        // Built on first use: the model watches the file system from then on.
        m_folders = new QFileSystemModel(this);
        // Folders and drives only: the user picks a destination here, and the file name comes from
        // the path field.
        m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        // Starts the model's loading and watching. The tree is given no root index, so it shows
        // the model from the top.
        m_folders->setRootPath(QDir::rootPath());
        m_folderTree->setModel(m_folders);
        // Columns exist only once the model is set. Hiding all from 1 on leaves the folder name in
        // column 0.
        for (int column = 1; column < m_folders->columnCount(); ++column)
            m_folderTree->hideColumn(column);
        // Connected after setModel(), which gives the view a new selection model; an earlier
        // connection would be to the old one.
        connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &index) {
                    if (!index.isValid()) return;
                    // Only the folder is replaced: with /a/x.zip in the field, choosing /b gives
                    // /b/x.zip. A field that is empty or ends in a slash has no file name, so the
                    // proposed one is used.
                    QString name = QFileInfo(m_path->text().trimmed()).fileName();
                    if (name.isEmpty()) name = QFileInfo(defaultBundlePath()).fileName();
                    m_path->setText(QDir(m_folders->filePath(index)).filePath(name));
                });
    }
    const QFileInfo current(m_path->text().trimmed());
    // A folder that does not exist falls back to the home folder.
    const QModelIndex folder = m_folders->index(current.dir().exists() ? current.dir().path() : QDir::homePath());
    // Changing the current folder here also runs the handler above, so the path field is rewritten
    // just as if the user had clicked. With a missing folder in the field, the path can thus move
    // to the home folder while its file name stays.
    m_folderTree->setCurrentIndex(folder);
    m_folderTree->scrollTo(folder);
    m_chooser->show();
}

// Brings the typed path into its final form first and checks it afterwards, so the checks, the
// question and the command all see the same path.
void DiagnosticsPage::requestExport() {
    QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        m_feedback->showError(QStringLiteral("محل ذخیرهٔ بسته را بنویسید یا انتخاب کنید."));
        return;
    }
    // Only a name without a suffix is extended: bundle becomes bundle.zip, while bundle.tar stays
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".zip");
    // A relative name is resolved against this process's working directory, and the result is
    // written back so the user sees where the file will go.
    path = QFileInfo(path).absoluteFilePath();
    m_path->setText(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        m_feedback->showError(QStringLiteral("این مسیر یک پوشه است؛ نام پرونده را هم بنویسید."));
        return;
    }
    // The folder must already be there; it is not created here, and the missing one is named in
    // the message.
    if (!info.dir().exists()) {
        m_feedback->showError(QStringLiteral("پوشهٔ این مسیر وجود ندارد."), info.dir().path());
        return;
    }
    if (info.exists()) {
        // The export is not started here but handed over as the action for the answer. The path is
        // captured by value, so editing the field meanwhile does not change which file is
        // replaced.
        m_confirm->ask(QStringLiteral("پرونده‌ای با این نام هست. جایگزین شود؟"),
                       QStringLiteral("جایگزین شود"),
                       [this, path] { common::spawn(exportBundle(path), QStringLiteral("agent window export")); });
        return;
    }
    common::spawn(exportBundle(path), QStringLiteral("agent window export"));
}

// Reads the summary and fills the labels. When no result comes back the labels keep their earlier
// values, and the failure text goes to the summary's own feedback widget.
QCoro::Task<void> DiagnosticsPage::reload() {
    QPointer<DiagnosticsPage> self(this);
    auto task = callCommand(m_registry, QStringLiteral("get_diagnostics_summary"), Json::object(), m_summaryFeedback,
                            QString(), QStringLiteral("خلاصهٔ نصب خوانده نشد."));
    std::optional<Json> summary = co_await task;
    // The page is tested first: if it was destroyed during the wait, no member may be touched.
    if (!self || !summary) co_return;
    const Json &s = *summary;
    // An empty text shows as a dash, so the reader can tell a value that is not known from a label
    // not yet filled.
    auto orDash = [](const QString &v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    m_version->setText(orDash(common::toPersianDigits(lenient::textFormOr(s, "app_version"))));
    m_os->setText(lenient::textFormOr(s, "os") + QStringLiteral(" / ") + lenient::textFormOr(s, "arch"));
    // Zero is the fallback given for the numeric fields, so these labels always get a figure.
    m_uptime->setText(faDuration(quint64(lenient::truncatedOr<qint64>(s, "uptime_seconds", 0))));
    m_jobsStored->setText(faNumber(lenient::truncatedOr<qint64>(s, "total_jobs_stored", 0)));
    m_deviceId->setText(orDash(lenient::textFormOr(s, "device_id")));
    m_installationId->setText(orDash(lenient::textFormOr(s, "installation_id")));
    m_dbSize->setText(faBytes(quint64(lenient::truncatedOr<qint64>(s, "db_size_bytes", 0))));
    m_dbPath->setText(orDash(lenient::textFormOr(s, "db_path")));
    m_logDir->setText(orDash(lenient::textFormOr(s, "log_dir")));
}

// The path is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<void> DiagnosticsPage::exportBundle(QString path) {
    QPointer<DiagnosticsPage> self(this);
    // The button stays off while the command runs, so a second click cannot start another export.
    m_export->setEnabled(false);
    Json args = Json::object();
    // The conversion yields UTF-8, so folder names in Persian reach the command intact.
    args["destPath"] = path.toStdString();
    auto task = callCommand(m_registry, QStringLiteral("export_diagnostics_bundle"), std::move(args), m_feedback,
                            QStringLiteral("در حال ساخت بستهٔ عیب‌یابی…"),
                            QStringLiteral("بستهٔ عیب‌یابی ساخته نشد."));
    std::optional<Json> done = co_await task;
    if (!self) co_return;
    // Switched on before the result is looked at, so a failed export can be tried again.
    m_export->setEnabled(true);
    if (!done) co_return;
    // The path reads left to right inside the Persian sentence (its first slash stays first).
    m_feedback->showSuccess(QStringLiteral("بستهٔ عیب‌یابی ذخیره شد: ") + QChar(0x2066) + path +
                            QChar(0x2069));
}

// The agent's own place for the bundle, beside its logs: the path comes back
// from the agent.
QCoro::Task<void> DiagnosticsPage::exportToLogFolder() {
    QPointer<DiagnosticsPage> self(this);
    m_exportToLogs->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("export_diagnostics"), Json::object(), m_feedback,
                            QStringLiteral("در حال ساخت بستهٔ عیب‌یابی…"),
                            QStringLiteral("بستهٔ عیب‌یابی ساخته نشد."));
    std::optional<Json> done = co_await task;
    if (!self) co_return;
    m_exportToLogs->setEnabled(true);
    // The path is expected as a plain JSON string. With any other reply there is no place to name,
    // so no success message is shown.
    if (!done || !done->is_string()) co_return;
    const QString path = QString::fromStdString(done->get<std::string>());
    // U+2066 opens a left-to-right isolate and U+2069 closes it, which keeps the path's slashes in
    // order within the right-to-left sentence.
    m_feedback->showSuccess(QStringLiteral("بستهٔ عیب‌یابی ذخیره شد: ") + QChar(0x2066) + path +
                            QChar(0x2069));
}

} // namespace qiro::agent::ui
