/*
 * Shows the configured printers, edits them in a form, and runs connection checks and test prints,
 * each through a named command sent to the registry. Signal handlers spawn coroutines that await
 * callCommand(), look at a QPointer to learn whether the page still exists, and then update
 * widgets. m_printers holds the last list read; a list row carries its printer's id, and the
 * buttons act through that id. m_editing holds a copy of the printer in the form, or null for a
 * new one, and decides whether save() sends an id. After a save or a delete, reload() rebuilds the
 * list before the result is reported.
 */
#include "ui/printers_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/page_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {

// toStdString() yields UTF-8, which is what Json strings hold, so Persian names and roles pass
// into command arguments unchanged.
std::string s(const QString &v) { return v.toStdString(); }

// The mark is stored as the text "true" or "false", so passing false actively takes an earlier
// mark away; openForm() and validateForm() depend on that.
void markError(QWidget *field, bool error) { setStyleProperty(field, "error", error ? "true" : "false"); }

// Layout values the form does not edit; an edit sends them back unchanged.
constexpr const char *kKeptKeys[] = {"system_name",     "printable_width_px", "margin_left_px",
                                     "margin_right_px", "font_scale",         "line_spacing_px"};

} // namespace

// Builds the widgets first and connects signals last. Filling m_type already changes its current
// index, and showEndpointRows() must not run before the form layout has the rows it shows and
// hides. No command is sent from here; activate() does the first reading.
PrintersPage::PrintersPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(
          QStringLiteral("printersPage"), QStringLiteral("چاپگرها"),
          QStringLiteral("چاپگرهایی که این رایانه فیش‌ها را روی آن‌ها چاپ "
                         "می‌کند."),
          registry, model, parent) {
    auto *listCard = makeCard();
    auto *listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(20, 16, 20, 16);
    listLayout->setSpacing(10);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("printerList"));
    m_list->setMinimumHeight(150);
    listLayout->addWidget(m_list);
    m_empty = makeLabel(QStringLiteral("هنوز چاپگری افزوده نشده است. با «افزودن چاپگر» شروع کنید."),
                        QStringLiteral("caption"));
    m_empty->setObjectName(QStringLiteral("noPrintersLabel"));
    listLayout->addWidget(m_empty);
    // Kept as a member because resizeEvent() changes its direction when the page becomes narrow or
    // wide.
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actions->setSpacing(8);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_add = makeButton(QStringLiteral("افزودن چاپگر"), QStringLiteral("primary"), QStringLiteral("addPrinterButton"));
    m_edit = makeButton(QStringLiteral("ویرایش"), QString(), QStringLiteral("editPrinterButton"));
    m_probe = makeButton(QStringLiteral("بررسی اتصال"), QString(), QStringLiteral("probePrinterButton"));
    m_test = makeButton(QStringLiteral("چاپ آزمایشی"), QString(), QStringLiteral("testPrintButton"));
    m_delete = makeButton(QStringLiteral("حذف"), QStringLiteral("danger"), QStringLiteral("deletePrinterButton"));
    for (QPushButton *b : {m_add, m_edit, m_probe, m_test})
        actions->addWidget(b);
    actions->addStretch(1);
    // Delete sits in a layout of its own, so that turning m_actions to top-to-bottom moves this
    // button alone to a second line while the other four stay side by side.
    auto *dangerActions = new QHBoxLayout;
    dangerActions->addStretch(1);
    dangerActions->addWidget(m_delete);
    m_actions->addLayout(actions, 1);
    m_actions->addLayout(dangerActions);
    listLayout->addLayout(m_actions);
    m_confirm = new ConfirmStrip(QStringLiteral("deletePrinterConfirm"));
    listLayout->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("printersFeedback"));
    listLayout->addWidget(m_feedback);
    // Holds the column of cards and, beside it, the test print's picture; resizeEvent() stacks the
    // two on a narrow page.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *row = m_row;
    row->setSpacing(16);
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(listCard);

    // A test job that names a role instead of a printer, as the cloud's jobs can.
    auto *roleCard = makeCard();
    roleCard->setObjectName(QStringLiteral("roleTestCard"));
    auto *roleLayout = new QVBoxLayout(roleCard);
    roleLayout->setContentsMargins(20, 16, 20, 16);
    roleLayout->setSpacing(10);
    roleLayout->addWidget(makeLabel(QStringLiteral("چاپ آزمایشی برای یک نقش"), QStringLiteral("sectionTitle")));
    roleLayout->addWidget(makeLabel(
        QStringLiteral(
            "کار آزمایشی به چاپگری می‌رود که این نقش را دارد، همان‌طور "
            "که کارهای سرور ابری نقش چاپگر را نام می‌برند."),
        QStringLiteral("caption")));
    auto *roleRow = new QHBoxLayout;
    roleRow->setSpacing(8);
    m_role = new FormComboBox;
    m_role->setObjectName(QStringLiteral("testRoleCombo"));
    // Editable, so a role that is not among the suggestions can still be tested.
    m_role->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list as if it were a suggested
    // role.
    m_role->setInsertPolicy(QComboBox::NoInsert);
    m_role->lineEdit()->setPlaceholderText(QStringLiteral("مثلاً آشپزخانه"));
    m_roleTest = makeButton(QStringLiteral("چاپ آزمایشی برای این نقش"), QString(), QStringLiteral("testRoleButton"));
    roleRow->addWidget(m_role, 1);
    roleRow->addWidget(m_roleTest);
    roleLayout->addLayout(roleRow);
    m_roleFeedback = new ActionFeedback(QStringLiteral("roleTestFeedback"));
    roleLayout->addWidget(m_roleFeedback);
    row->addLayout(column, 1);
    body()->addLayout(row);

    // The add/edit form.
    auto *formCard = makeCard();
    m_form = formCard;
    formCard->setObjectName(QStringLiteral("printerForm"));
    auto *formOuter = new QVBoxLayout(formCard);
    formOuter->setContentsMargins(20, 16, 20, 16);
    m_formTitle = makeLabel(QString(), QStringLiteral("sectionTitle"));
    formOuter->addWidget(m_formTitle);
    m_formLayout = new QFormLayout;
    m_formLayout->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_formLayout->setHorizontalSpacing(16);
    m_formLayout->setVerticalSpacing(10);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("printerNameField"));
    m_name->setPlaceholderText(QStringLiteral("مثلاً صندوق یا آشپزخانه"));
    m_type = new FormComboBox;
    m_type->setObjectName(QStringLiteral("endpointTypeCombo"));
    // The label is for the reader and the key is the item's data. The rest of the page compares
    // and saves the key, so a label can change without touching that logic.
    for (const char *key : {"escpos_tcp", "ipp", "system_queue"})
        m_type->addItem(endpointTypeText(QString::fromLatin1(key)), QString::fromLatin1(key));
    m_host = new QLineEdit;
    m_host->setObjectName(QStringLiteral("printerHostField"));
    m_host->setPlaceholderText(QStringLiteral("192.168.1.50"));
    // Addresses read left to right even when the text around them runs right to left.
    m_host->setLayoutDirection(Qt::LeftToRight);
    m_port = new QSpinBox;
    m_port->setObjectName(QStringLiteral("printerPortField"));
    // The spin box clamps to this range, so validateForm() needs no check of its own for the port.
    m_port->setRange(1, 65535);
    m_port->setValue(9100);
    m_port->setLayoutDirection(Qt::LeftToRight);
    m_profile = new FormComboBox;
    m_profile->setObjectName(QStringLiteral("printerProfileCombo"));
    // The field and its button share one widget, so showEndpointRows() can hide the whole row,
    // label included, through a single pointer. The queue row works the same way.
    m_uriRow = new QWidget;
    {
        auto *row = new QHBoxLayout(m_uriRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_uri = new QLineEdit;
        m_uri->setObjectName(QStringLiteral("printerUriField"));
        m_uri->setPlaceholderText(QStringLiteral("ipp://192.168.1.60:631/ipp/print"));
        m_uri->setLayoutDirection(Qt::LeftToRight);
        m_probeIpp = makeButton(QStringLiteral("بررسی IPP"), QString(), QStringLiteral("probeIppButton"));
        row->addWidget(m_uri, 1);
        row->addWidget(m_probeIpp);
    }
    m_queueRow = new QWidget;
    {
        auto *row = new QHBoxLayout(m_queueRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_queue = new FormComboBox;
        m_queue->setObjectName(QStringLiteral("systemQueueCombo"));
        m_refreshQueues =
            makeButton(QStringLiteral("بازخوانی فهرست"), QString(), QStringLiteral("refreshQueuesButton"));
        row->addWidget(m_queue, 1);
        row->addWidget(m_refreshQueues);
    }
    m_paper = new FormComboBox;
    m_paper->setObjectName(QStringLiteral("paperProfileCombo"));
    m_paper->addItem(QStringLiteral("حرارتی ۸۰ میلی‌متری"), QStringLiteral("thermal_80mm"));
    m_paper->addItem(QStringLiteral("حرارتی ۵۸ میلی‌متری"), QStringLiteral("thermal_58mm"));
    m_paper->addItem(QStringLiteral("A4"), QStringLiteral("a4"));
    auto *paperRow = new QWidget;
    {
        auto *row = new QHBoxLayout(paperRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_paperSample =
            makeButton(QStringLiteral("نمونهٔ فیش روی این کاغذ"), QString(), QStringLiteral("paperSampleButton"));
        row->addWidget(m_paper, 1);
        row->addWidget(m_paperSample);
    }
    m_enabled = new QCheckBox(QStringLiteral("فعال؛ کارهای چاپ به این چاپگر فرستاده شوند"));
    m_enabled->setObjectName(QStringLiteral("printerEnabledCheck"));
    m_enabled->setChecked(true);
    m_formLayout->addRow(QStringLiteral("نام"), m_name);
    m_formLayout->addRow(QStringLiteral("نوع اتصال"), m_type);
    m_formLayout->addRow(QStringLiteral("نشانی چاپگر"), m_host);
    m_formLayout->addRow(QStringLiteral("درگاه"), m_port);
    m_formLayout->addRow(QStringLiteral("مدل چاپگر"), m_profile);
    m_formLayout->addRow(QStringLiteral("نشانی IPP"), m_uriRow);
    m_formLayout->addRow(QStringLiteral("صف چاپ سیستم"), m_queueRow);
    m_formLayout->addRow(QStringLiteral("کاغذ"), paperRow);
    // The sample stays inside the form: beside it the page would not fit.
    m_paperPreview = new PreviewImage(QStringLiteral("paperSamplePreview"));
    m_paperPreview->setMinimumHeight(360);
    m_formLayout->addRow(QString(), m_paperPreview);
    m_formLayout->addRow(QString(), m_enabled);
    formOuter->addLayout(m_formLayout);
    m_formFeedback = new ActionFeedback(QStringLiteral("printerFormFeedback"));
    formOuter->addWidget(m_formFeedback);
    auto *formActions = new QHBoxLayout;
    m_save = makeButton(QStringLiteral("ذخیره"), QStringLiteral("primary"), QStringLiteral("savePrinterButton"));
    m_cancel = makeButton(QStringLiteral("انصراف"), QString(), QStringLiteral("cancelPrinterButton"));
    formActions->addWidget(m_save);
    formActions->addWidget(m_cancel);
    formActions->addStretch(1);
    formOuter->addLayout(formActions);
    // Stays hidden until openForm() has filled it.
    formCard->hide();
    column->addWidget(formCard);
    column->addWidget(roleCard);
    column->addStretch(1);

    // The picture of the last test print.
    m_previewCard = makeCard();
    m_previewCard->setObjectName(QStringLiteral("testPrintCard"));
    auto *previewLayout = new QVBoxLayout(m_previewCard);
    previewLayout->setContentsMargins(20, 16, 20, 16);
    previewLayout->addWidget(
        makeLabel(QStringLiteral("پیش‌نمایش چاپ آزمایشی"), QStringLiteral("sectionTitle")));
    m_previewCaption = makeLabel(QString(), QStringLiteral("caption"));
    previewLayout->addWidget(m_previewCaption);
    m_preview = new PreviewImage(QStringLiteral("testPrintPreview"));
    m_preview->setMinimumHeight(420);
    m_preview->setMinimumWidth(300);
    previewLayout->addWidget(m_preview);
    m_previewCard->hide();
    // Caps the card's width while it stands beside the list; resizeEvent() lifts the cap when the
    // card moves underneath.
    m_previewCard->setMaximumWidth(kPreviewCardWidth);
    row->addWidget(m_previewCard, 0, Qt::AlignTop);
    body()->addStretch(1);

    // Also runs when reload() selects a row in code, not just on a click.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { updateActions(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        // The null check matters: openForm(nullptr) means "new printer", so without it a missing
        // record would open an empty form instead of doing nothing.
        if (const Json *p = printerById(selectedPrinterId())) openForm(p);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { openForm(nullptr); });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (const Json *p = printerById(selectedPrinterId())) openForm(p);
    });
    // The id and name are copied into the confirmed action. The selection may move or reload() may
    // replace m_printers before the answer comes, and the printer named in the question must still
    // be the one deleted.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const QString id = selectedPrinterId();
        const Json *p = printerById(id);
        if (!p) return;
        const QString name = lenient::textFormOr(*p, "name");
        m_confirm->ask(
            QStringLiteral(
                "چاپگر «%1» حذف شود؟ کارهایی که برای آن فرستاده شده‌اند "
                "دیگر "
                "چاپ "
                "نمی‌شوند.")
                .arg(name),
            QStringLiteral("بله، حذف شود"),
            [this, id, name] { common::spawn(remove(id, name), QStringLiteral("agent window delete printer")); });
    });
    connect(m_probe, &QPushButton::clicked, this,
            [this] { common::spawn(probe(selectedPrinterId()), QStringLiteral("agent window probe printer")); });
    connect(m_test, &QPushButton::clicked, this,
            [this] { common::spawn(testPrint(selectedPrinterId()), QStringLiteral("agent window test print")); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { showEndpointRows(); });
    connect(m_probeIpp, &QPushButton::clicked, this,
            [this] { common::spawn(probeIpp(), QStringLiteral("agent window probe ipp")); });
    connect(m_refreshQueues, &QPushButton::clicked, this,
            [this] { common::spawn(loadSystemQueues(), QStringLiteral("agent window system queues")); });
    // save() does not check the fields itself, so it is spawned only after validateForm() has
    // accepted them.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (validateForm()) common::spawn(save(), QStringLiteral("agent window save printer"));
    });
    connect(m_cancel, &QPushButton::clicked, this, &PrintersPage::closeForm);
    connect(m_roleTest, &QPushButton::clicked, this,
            [this] { common::spawn(testPrintForRole(), QStringLiteral("agent window role test print")); });
    connect(m_paperSample, &QPushButton::clicked, this,
            [this] { common::spawn(previewPaperSample(), QStringLiteral("agent window paper sample")); });
    // No row is selected yet, so this starts the edit, delete, probe and test buttons disabled.
    updateActions();
}

// Passes the current selection to reload(), which would otherwise lose it when rebuilding the
// rows. Profiles are asked for until one load has succeeded, while printers and roles are read
// again on each call. None of the three is awaited here, so no code may count on the order of
// their replies.
void PrintersPage::activate() {
    common::spawn(reload(selectedPrinterId()), QStringLiteral("agent window printers"));
    if (!m_profilesLoaded) common::spawn(loadProfiles(), QStringLiteral("agent window printer profiles"));
    common::spawn(loadRoles(), QStringLiteral("agent window suggested roles"));
}

// The roles offered: the agent's own names and those the cloud suggested.
QCoro::Task<void> PrintersPage::loadRoles() {
    // The page can be destroyed while the command is pending. QPointer then turns null, and after
    // a co_await no member may be touched before it is checked. The page's other coroutines follow
    // the same rule.
    QPointer<PrintersPage> self(this);
    auto task = callCommand(m_registry, QStringLiteral("get_suggested_roles"), Json::object(), m_roleFeedback,
                            QString(), QStringLiteral("نقش‌های پیشنهادی خوانده نشد."));
    std::optional<Json> roles = co_await task;
    // A failed or malformed reply leaves the roles already in the box as they are.
    if (!self || !roles || !roles->is_array()) co_return;
    // Clearing the box empties its edit text, and the first item added to an empty box becomes
    // current. The typed text is therefore saved and put back last. If nothing was typed, the
    // field ends empty again rather than showing the first suggested role.
    const QString typed = m_role->currentText();
    const QSignalBlocker blocker(m_role);
    m_role->clear();
    for (const auto &role : *roles)
        if (role.is_string()) m_role->addItem(QString::fromStdString(role.get<std::string>()));
    m_role->setEditText(typed);
}

// Sends a test job that names a role and no printer id. The text is trimmed first, so a role of
// spaces alone counts as empty and no command is sent.
QCoro::Task<void> PrintersPage::testPrintForRole() {
    QPointer<PrintersPage> self(this);
    const QString role = m_role->currentText().trimmed();
    if (role.isEmpty()) {
        m_roleFeedback->showError(QStringLiteral("نقش چاپگر را بنویسید یا انتخاب کنید."));
        co_return;
    }
    Json args = Json::object();
    args["printerRole"] = s(role);
    // Disabled until the reply, so a second click cannot queue a second job meanwhile. It is
    // enabled again before the reply is examined, so a failed command does not leave the button
    // dead.
    m_roleTest->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("submit_test_job"), std::move(args), m_roleFeedback,
                            QStringLiteral("در حال فرستادن چاپ آزمایشی…"), QStringLiteral("چاپ آزمایشی فرستاده نشد."));
    std::optional<Json> queued = co_await task;
    if (!self) co_return;
    m_roleTest->setEnabled(true);
    if (!queued) co_return;
    m_roleFeedback->showSuccess(
        QStringLiteral("چاپ آزمایشی برای نقش «%1» به صف چاپ رفت. نتیجه را در «کارهای چاپ» ببینید.").arg(role));
    m_model.refresh();
}

// The built-in sample receipt at the width of the paper chosen in the form.
QCoro::Task<void> PrintersPage::previewPaperSample() {
    QPointer<PrintersPage> self(this);
    const QString paper = m_paper->currentData().toString();
    Json args = Json::object();
    args["kind"] = "classic_boxed_receipt";
    // The sample has two widths: thermal_58mm gives "58mm", any other choice gives "80mm".
    args["paperWidth"] = paper == QLatin1String("thermal_58mm") ? "58mm" : "80mm";
    m_paperSample->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("preview_sample_receipt"), std::move(args), m_formFeedback,
                            QString(), QStringLiteral("نمونهٔ فیش ساخته نشد."));
    std::optional<Json> preview = co_await task;
    if (!self) co_return;
    m_paperSample->setEnabled(true);
    if (!preview || !preview->is_string()) co_return;
    const QImage picture = imageFromDataUrl(QString::fromStdString(preview->get<std::string>()));
    // The row is hidden by openForm() and appears once a reply holding a string has arrived. An
    // image that cannot be decoded still shows the row, with the placeholder text.
    m_formLayout->setRowVisible(m_paperPreview, true);
    if (picture.isNull())
        m_paperPreview->setPlaceholder(QStringLiteral("پیش‌نمایش در دسترس نیست."));
    else
        m_paperPreview->setImage(picture);
}

// A narrow page left the buttons' row and the test print's picture beside
// the list wider than the page, which then scrolled sideways: the delete
// button takes a line of its own and the picture goes under the list.
void PrintersPage::resizeEvent(QResizeEvent *event) {
    AgentPage::resizeEvent(event);
    // The comparison is strict: at exactly kSideBySideWidth the page keeps its side-by-side
    // layout.
    const bool narrow = width() < kSideBySideWidth;
    m_actions->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Under the list the picture may use the full width, so the cap is raised to Qt's maximum;
    // back on a wide page it returns to kPreviewCardWidth.
    m_previewCard->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : kPreviewCardWidth);
}

// An empty string stands for "nothing selected". printerById(), updateActions(), probe() and
// testPrint() all treat it so; a row whose record has no id therefore counts as unselected too.
QString PrintersPage::selectedPrinterId() const {
    const auto *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The result points into m_printers and becomes invalid once reload() replaces the list. Use it at
// once, or copy what is needed, as openForm() does; do not hold it across a co_await. Null means
// an empty id or no such printer.
const Json *PrintersPage::printerById(const QString &id) const {
    if (id.isEmpty()) return nullptr;
    for (const auto &p : m_printers)
        if (lenient::textFormOr(p, "id") == id) return &p;
    return nullptr;
}

// Derives the buttons' state from the selection alone. probe() and testPrint() also call it after
// their command to undo their own disabling, because the selection may have gone while they waited
// and plainly enabling the button would then be wrong.
void PrintersPage::updateActions() {
    const bool selected = !selectedPrinterId().isEmpty();
    for (QPushButton *b : {m_edit, m_delete, m_probe, m_test})
        b->setEnabled(selected);
    // The hint and the list exclude each other, depending on whether any printer is known.
    m_empty->setVisible(m_printers.empty());
    m_list->setVisible(!m_printers.empty());
}

// Reads the printers anew and rebuilds the rows, then selects the printer with selectId. The id is
// taken by value because the coroutine outlives the caller's expression. On a failed reply or one
// that is not an array, the old list and rows stay.
QCoro::Task<void> PrintersPage::reload(QString selectId) {
    QPointer<PrintersPage> self(this);
    auto task = callCommand(m_registry, QStringLiteral("list_printer_configs"), Json::object(), m_feedback, QString(),
                            QStringLiteral("فهرست چاپگرها خوانده نشد."));
    std::optional<Json> list = co_await task;
    if (!self || !list || !list->is_array()) co_return;
    // Stored before the rows are rebuilt: selecting a row below fires currentRowChanged, and
    // updateActions() then reads m_printers.
    m_printers = std::move(*list);
    m_list->clear();
    for (const auto &p : m_printers) {
        const QString type = lenient::textFormOr(p, "endpoint_type");
        // A network printer's address and port read in Persian digits; a queue name or URI stays as typed.
        QString endpoint = lenient::textFormOr(p, "endpoint_display");
        if (type == QLatin1String("escpos_tcp")) endpoint = common::toPersianDigits(endpoint);
        // The name takes the first line; type, endpoint and paper share the second, joined by
        // Persian commas.
        QString line = lenient::textFormOr(p, "name") + QStringLiteral("\n") + endpointTypeText(type) +
                       QStringLiteral("، ") + endpoint + QStringLiteral("، ") +
                       paperLabelText(lenient::textFormOr(p, "paper_profile"));
        // A record without the field counts as enabled, the same default openForm() uses.
        if (!lenient::flagOr(p, "enabled", true)) line += QStringLiteral("، غیرفعال");
        // Giving the list as parent appends the item and hands over its ownership, so no addItem()
        // follows.
        auto *item = new QListWidgetItem(line, m_list);
        item->setData(Qt::UserRole, lenient::textFormOr(p, "id"));
        if (lenient::textFormOr(p, "id") == selectId) m_list->setCurrentItem(item);
    }
    // With no id given, or one that is gone (as after a delete), the first row is selected, so the
    // buttons have a printer to act on whenever the list is not empty.
    if (!m_list->currentItem() && m_list->count() > 0) m_list->setCurrentRow(0);
    updateActions();
}

QCoro::Task<void> PrintersPage::loadProfiles() {
    QPointer<PrintersPage> self(this);
    auto task = callCommand(m_registry, QStringLiteral("list_printer_profiles"), Json::object(), m_formFeedback,
                            QString(), QStringLiteral("فهرست مدل‌های چاپگر خوانده نشد."));
    std::optional<Json> profiles = co_await task;
    if (!self || !profiles || !profiles->is_array()) co_return;
    // clear() drops the selection, so the chosen profile id is remembered and looked up again
    // afterwards.
    const QString keep = m_profile->currentData().toString();
    m_profile->clear();
    for (const auto &p : *profiles)
        m_profile->addItem(lenient::textFormOr(p, "display_name"), lenient::textFormOr(p, "id"));
    // With nothing chosen before, the generic 80 mm profile is picked. If the wanted id is not in
    // the reply, the index is -1 and the box stays on its first entry.
    const int index = m_profile->findData(keep.isEmpty() ? QStringLiteral("generic_80mm_203dpi") : keep);
    if (index >= 0) m_profile->setCurrentIndex(index);
    // Set after a usable reply only, so a failed load is tried again at the next activate().
    m_profilesLoaded = true;
}

// Refills the box with the system's print queues and selects keep again, or the queue current when
// the call began if keep is empty. The box is cleared after a valid reply has arrived, so a
// failure leaves the earlier entries.
QCoro::Task<void> PrintersPage::loadSystemQueues(QString keep) {
    QPointer<PrintersPage> self(this);
    if (keep.isEmpty()) keep = m_queue->currentData().toString();
    m_refreshQueues->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("list_system_printers"), Json::object(), m_formFeedback,
                            QStringLiteral("در حال خواندن صف‌های چاپ سیستم…"),
                            QStringLiteral("صف‌های چاپ سیستم خوانده نشد."));
    std::optional<Json> queues = co_await task;
    if (!self) co_return;
    m_refreshQueues->setEnabled(true);
    if (!queues || !queues->is_array()) co_return;
    m_queue->clear();
    for (const auto &q : *queues) {
        const QString name = lenient::textFormOr(q, "name");
        QString text = name;
        if (lenient::flagOr(q, "is_default", false)) text += QStringLiteral(" (پیش‌فرض)");
        const QString state = lenient::textFormOr(q, "state");
        // A state is shown only when it says something unusual: an empty one and "ready" add
        // nothing to the label.
        if (!state.isEmpty() && state != QLatin1String("ready")) text += QStringLiteral(" — ") + state;
        // The data is the bare queue name. save() sends that, so the default mark and the state in
        // the label never reach the configuration.
        m_queue->addItem(text, name);
    }
    // A queue to keep that the system no longer reports is added back instead of being swapped for
    // another. With keep "Office" and a reply holding just "Bar", the box ends with Bar and
    // Office, and Office is current.
    if (!keep.isEmpty() && m_queue->findData(keep) < 0) m_queue->addItem(keep, keep);
    if (!keep.isEmpty()) m_queue->setCurrentIndex(m_queue->findData(keep));
    if (m_queue->count() == 0) m_formFeedback->showInfo(QStringLiteral("این رایانه صف چاپی ندارد."));
}

QString PrintersPage::currentEndpointType() const { return m_type->currentData().toString(); }

// Shows the rows the chosen type uses: host, port and profile for escpos_tcp, the URI for ipp, the
// queue for system_queue. Hidden fields keep their contents, so switching the type back and forth
// loses nothing that was typed; save() leaves them out.
void PrintersPage::showEndpointRows() {
    const QString type = currentEndpointType();
    const bool escpos = type == QLatin1String("escpos_tcp");
    m_formLayout->setRowVisible(m_host, escpos);
    m_formLayout->setRowVisible(m_port, escpos);
    m_formLayout->setRowVisible(m_profile, escpos);
    m_formLayout->setRowVisible(m_uriRow, type == QLatin1String("ipp"));
    m_formLayout->setRowVisible(m_queueRow, type == QLatin1String("system_queue"));
    // Queues are read when they are first needed. Once the box has an entry, reading them again is
    // left to the refresh button; on a computer without queues the box stays empty and each call
    // with this type asks again.
    if (type == QLatin1String("system_queue") && m_queue->count() == 0)
        common::spawn(loadSystemQueues(), QStringLiteral("agent window system queues"));
}

// Fills the form from a printer, or with defaults when existing is null. Everything is read from
// the pointer before returning, and a copy goes into m_editing, so a later reload() may replace
// the list while the form is open.
void PrintersPage::openForm(const Json *existing) {
    // Withdraws a delete question still open, as the user has moved on to the form.
    m_confirm->dismiss();
    m_formFeedback->clear();
    // The form needs the width the last test print's picture takes.
    m_previewCard->hide();
    // Null for a new printer: save() then finds no id and no layout values to carry over.
    m_editing = existing ? *existing : Json();
    m_formTitle->setText(existing ? QStringLiteral("ویرایش «%1»").arg(lenient::textFormOr(*existing, "name"))
                                  : QStringLiteral("چاپگر تازه"));
    m_name->setText(existing ? lenient::textFormOr(*existing, "name") : QString());
    const QString type = existing ? lenient::textFormOr(*existing, "endpoint_type") : QStringLiteral("escpos_tcp");
    // findData() gives -1 for an unknown type; max() turns that into 0, the first entry,
    // escpos_tcp.
    m_type->setCurrentIndex(std::max(0, m_type->findData(type)));
    m_host->setText(existing ? lenient::textFormOr(*existing, "host") : QString());
    // A missing port becomes 9100. A stored one goes through the spin box's range, so 0 would show
    // as 1 and 70000 as 65535.
    m_port->setValue(existing && lenient::present(*existing, "port")
                         ? int(lenient::truncatedOr<qint64>(*existing, "port", 0))
                         : 9100);
    const QString profile = existing ? lenient::textFormOr(*existing, "profile_id") : QString();
    const int profileIndex = m_profile->findData(profile.isEmpty() ? QStringLiteral("generic_80mm_203dpi") : profile);
    if (profileIndex >= 0) m_profile->setCurrentIndex(profileIndex);
    m_uri->setText(existing ? lenient::textFormOr(*existing, "uri") : QString());
    const QString queue = existing ? lenient::textFormOr(*existing, "queue_name") : QString();
    if (!queue.isEmpty()) {
        // A box can select only what it contains, so a saved queue that is not listed is added
        // first.
        if (m_queue->findData(queue) < 0) m_queue->addItem(queue, queue);
        m_queue->setCurrentIndex(m_queue->findData(queue));
    }
    const QString paper =
        existing ? paperKeyForLabel(lenient::textFormOr(*existing, "paper_profile")) : QStringLiteral("thermal_80mm");
    // A custom paper has no fixed entry: it is offered only while that printer is edited.
    const int customIndex = m_paper->findData(QStringLiteral("custom"));
    if (customIndex >= 0) m_paper->removeItem(customIndex);
    // Dereferencing existing is sound here: a new printer's paper is thermal_80mm, so "custom" can
    // come from an existing record only.
    if (paper == QLatin1String("custom"))
        m_paper->addItem(paperLabelText(lenient::textFormOr(*existing, "paper_profile")), QStringLiteral("custom"));
    m_paper->setCurrentIndex(std::max(0, m_paper->findData(paper)));
    m_enabled->setChecked(existing ? lenient::flagOr(*existing, "enabled", true) : true);
    // Removes marks left by an earlier failed attempt. The casts give the braced list one common
    // element type.
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_uri)})
        markError(w, false);
    // Called directly because m_type emits no change signal when the new printer has the same type
    // as the one shown before.
    showEndpointRows();
    // Any sample shown earlier belongs to another use of the form.
    m_formLayout->setRowVisible(m_paperPreview, false);
    m_form->show();
    m_name->setFocus();
}

// Forgetting m_editing matters as much as hiding: remove() compares its id to decide whether the
// form shows the deleted printer.
void PrintersPage::closeForm() {
    m_form->hide();
    m_editing = Json();
    m_formFeedback->clear();
}

// Reports one problem at a time: the name first, then the field the chosen type requires. Text is
// trimmed as save() trims it, so a name of spaces is refused rather than saved empty. Returns true
// when nothing is missing.
bool PrintersPage::validateForm() {
    const QString type = currentEndpointType();
    QString problem;
    QWidget *field = nullptr;
    if (m_name->text().trimmed().isEmpty()) {
        problem = QStringLiteral("نام چاپگر را وارد کنید.");
        field = m_name;
    } else if (type == QLatin1String("escpos_tcp") && m_host->text().trimmed().isEmpty()) {
        problem = QStringLiteral("نشانی شبکهٔ چاپگر را وارد کنید.");
        field = m_host;
    } else if (type == QLatin1String("ipp") && m_uri->text().trimmed().isEmpty()) {
        problem = QStringLiteral("نشانی IPP را وارد کنید.");
        field = m_uri;
    } else if (type == QLatin1String("system_queue") && m_queue->currentData().toString().trimmed().isEmpty()) {
        problem = QStringLiteral("یک صف چاپ سیستم را انتخاب کنید.");
        field = m_queue;
    }
    // Every text field is set on each run, so a field corrected since the last attempt loses its
    // mark while the faulty one gets it. The queue box is not in this list: a missing queue is
    // reported through the message and the focus.
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_uri)})
        markError(w, w == field);
    if (problem.isEmpty()) return true;
    m_formFeedback->showError(problem);
    if (field) field->setFocus();
    return false;
}

// Collects the form into one input object and sends it. All widgets are read before the first
// co_await, so changes made while the command runs do not reach the request.
QCoro::Task<void> PrintersPage::save() {
    QPointer<PrintersPage> self(this);
    Json input = Json::object();
    const QString editingId = lenient::textFormOr(m_editing, "id");
    // An id marks the input as an edit of that printer; a new printer is sent without one.
    if (!editingId.isEmpty()) input["id"] = s(editingId);
    input["name"] = s(m_name->text().trimmed());
    const QString type = currentEndpointType();
    input["endpoint_type"] = s(type);
    // Only the fields of the chosen type go out. A printer switched from escpos_tcp to ipp is sent
    // with its URI, without the old host, port or profile.
    if (type == QLatin1String("escpos_tcp")) {
        input["host"] = s(m_host->text().trimmed());
        input["port"] = m_port->value();
        // The box has no data until the profiles are loaded; the key is then omitted rather than
        // sent empty.
        if (!m_profile->currentData().toString().isEmpty())
            input["profile_id"] = s(m_profile->currentData().toString());
    } else if (type == QLatin1String("ipp")) {
        input["uri"] = s(m_uri->text().trimmed());
    } else {
        input["queue_name"] = s(m_queue->currentData().toString());
    }
    input["paper_profile"] = s(m_paper->currentData().toString());
    // The presence check comes first because m_editing is null for a new printer, and because
    // indexing a non-const Json with a missing key would insert it.
    for (const char *key : kKeptKeys)
        if (lenient::present(m_editing, key)) input[key] = m_editing[key];
    input["enabled"] = m_enabled->isChecked();
    Json args = Json::object();
    args["input"] = std::move(input);

    m_save->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("save_printer_config"), std::move(args), m_formFeedback,
                            QStringLiteral("در حال ذخیرهٔ چاپگر…"), QStringLiteral("چاپگر ذخیره نشد."));
    std::optional<Json> saved = co_await task;
    if (!self) co_return;
    m_save->setEnabled(true);
    // On failure the form stays open with what was entered, so the user can correct it and save
    // again.
    if (!saved) co_return;
    // Taken from the reply, since a new printer had no id in the form; reload() uses it to select
    // the saved row.
    const QString id = lenient::textFormOr(*saved, "id");
    const QString name = lenient::textFormOr(*saved, "name");
    closeForm();
    auto reloadTask = reload(id);
    co_await reloadTask;
    // reload() suspends as well, so the page may have gone during this second wait even though the
    // first check passed.
    if (!self) co_return;
    // Shown after reload(), which reports through the same m_feedback.
    m_feedback->showSuccess(QStringLiteral("چاپگر «%1» ذخیره شد.").arg(name));
    m_model.refresh();
}

QCoro::Task<void> PrintersPage::remove(QString id, QString name) {
    QPointer<PrintersPage> self(this);
    Json args = Json::object();
    args["id"] = s(id);
    auto task = callCommand(m_registry, QStringLiteral("delete_printer_config"), std::move(args), m_feedback,
                            QStringLiteral("در حال حذف چاپگر…"), QStringLiteral("چاپگر حذف نشد."));
    std::optional<Json> done = co_await task;
    if (!self || !done) co_return;
    // If the form is open on the printer just deleted it is closed, since saving would send an id
    // that no longer exists. A form open on another printer, or a new one, stays.
    if (lenient::textFormOr(m_editing, "id") == id) closeForm();
    auto reloadTask = reload();
    co_await reloadTask;
    if (!self) co_return;
    m_feedback->showSuccess(QStringLiteral("چاپگر «%1» حذف شد.").arg(name));
}

QCoro::Task<void> PrintersPage::probe(QString id) {
    if (id.isEmpty()) co_return;
    QPointer<PrintersPage> self(this);
    Json args = Json::object();
    args["id"] = s(id);
    m_probe->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("probe_printer"), std::move(args), m_feedback,
                            QStringLiteral("در حال بررسی اتصال چاپگر…"), QStringLiteral("اتصال چاپگر بررسی نشد."));
    std::optional<Json> result = co_await task;
    if (!self) co_return;
    // Not a plain setEnabled(true): the row may have been deselected or removed during the check.
    updateActions();
    if (!result) co_return;
    // Two failures are kept apart: a command that gave no result has returned above, while a
    // completed check that found the printer unreachable is reported below with its own error.
    if (lenient::flagOr(*result, "is_reachable", false)) {
        QString text = QStringLiteral("چاپگر در دسترس است");
        if (lenient::present(*result, "latency_ms"))
            text += QStringLiteral(" (پاسخ در %1 میلی‌ثانیه)")
                        .arg(faNumber(lenient::truncatedOr<qint64>(*result, "latency_ms", 0)));
        m_feedback->showSuccess(text + QStringLiteral("."));
    } else {
        const QString error = lenient::textFormOr(*result, "error");
        m_feedback->showError(failureLine(QStringLiteral("چاپگر در دسترس نیست."), error), error);
    }
}

// Asks the address typed in the form, not a saved printer, so a URI can be tried before saving.
// The empty check is repeated here because validateForm() runs for save alone.
QCoro::Task<void> PrintersPage::probeIpp() {
    QPointer<PrintersPage> self(this);
    const QString uri = m_uri->text().trimmed();
    if (uri.isEmpty()) {
        markError(m_uri, true);
        m_formFeedback->showError(QStringLiteral("نشانی IPP را وارد کنید."));
        co_return;
    }
    markError(m_uri, false);
    Json args = Json::object();
    args["uri"] = s(uri);
    m_probeIpp->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("probe_ipp_printer"), std::move(args), m_formFeedback,
                            QStringLiteral("در حال پرسیدن از چاپگر IPP…"), QStringLiteral("چاپگر IPP بررسی نشد."));
    std::optional<Json> result = co_await task;
    if (!self) co_return;
    m_probeIpp->setEnabled(true);
    if (!result) co_return;
    if (lenient::flagOr(*result, "is_reachable", false)) {
        // Gathers just the facts the printer gave. With a model and a latency but no state, the
        // message lists two parts and leaves no gap for the third.
        QStringList facts;
        if (lenient::present(*result, "printer_make_and_model"))
            facts << lenient::textFormOr(*result, "printer_make_and_model");
        if (lenient::present(*result, "printer_state"))
            facts << QStringLiteral("وضعیت: ") + lenient::textFormOr(*result, "printer_state");
        if (lenient::present(*result, "latency_ms"))
            facts << QStringLiteral("%1 میلی‌ثانیه")
                         .arg(faNumber(lenient::truncatedOr<qint64>(*result, "latency_ms", 0)));
        m_formFeedback->showSuccess(QStringLiteral("چاپگر IPP پاسخ داد: ") + facts.join(QStringLiteral("، ")));
    } else {
        const QString error = lenient::textFormOr(*result, "error");
        m_formFeedback->showError(failureLine(QStringLiteral("چاپگر IPP پاسخ نداد."), error), error);
    }
}

// Queues a test page, then looks for a picture to show: first the queued job's own preview, then a
// rendered sample, then a placeholder. Once the job is queued, trouble with the picture does not
// turn the result into a failure.
QCoro::Task<void> PrintersPage::testPrint(QString id) {
    if (id.isEmpty()) co_return;
    QPointer<PrintersPage> self(this);
    Json args = Json::object();
    args["printerId"] = s(id);
    m_test->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("test_print"), std::move(args), m_feedback,
                            QStringLiteral("در حال فرستادن چاپ آزمایشی…"), QStringLiteral("چاپ آزمایشی فرستاده نشد."));
    std::optional<Json> queued = co_await task;
    if (!self) co_return;
    updateActions();
    if (!queued) co_return;
    // The busy text stands through the lookups below. Those pass no feedback target, so their
    // failures stay silent and simply lead to the next fallback.
    m_feedback->showBusy(
        QStringLiteral("چاپ آزمایشی در صف است؛ در حال ساخت پیش‌نمایش…"));

    // The picture of the queued job itself: the newest test job of this printer.
    auto jobsTask =
        callCommand(m_registry, QStringLiteral("list_recent_jobs"), Json::object(), nullptr, QString(), QString());
    std::optional<Json> jobs = co_await jobsTask;
    if (!self) co_return;
    QString jobId;
    if (jobs && jobs->is_array()) {
        for (const auto &job : *jobs) {
            // The first match ends the search, so finding the newest job relies on the reply
            // listing newer jobs first. Ids are compared without regard to case, so one written
            // "AB12" in the job still matches "ab12" here.
            if (lenient::textFormOr(job, "kind") == QLatin1String("test_print") &&
                lenient::textFormOr(job, "target_printer_id").compare(id, Qt::CaseInsensitive) == 0) {
                jobId = lenient::textFormOr(job, "id");
                break;
            }
        }
    }
    QImage picture;
    QString caption;
    if (!jobId.isEmpty()) {
        Json previewArgs = Json::object();
        previewArgs["jobId"] = s(jobId);
        auto previewTask = callCommand(m_registry, QStringLiteral("get_job_preview"), std::move(previewArgs), nullptr,
                                       QString(), QString());
        std::optional<Json> preview = co_await previewTask;
        if (!self) co_return;
        if (preview) {
            picture = imageFromDataUrl(lenient::textFormOr(*preview, "png_base64"));
            caption = QStringLiteral("همان برگه‌ای که برای چاپگر فرستاده شد.");
        }
    }
    // Reached when no matching job was found, when its preview failed, and when its image could
    // not be decoded: in each case picture is still null.
    if (picture.isNull()) {
        // No job to show (already pruned): the printer's sample test page.
        Json input = Json::object();
        input["printer_id"] = s(id);
        input["kind"] = "test_print";
        Json previewArgs = Json::object();
        previewArgs["input"] = std::move(input);
        auto previewTask = callCommand(m_registry, QStringLiteral("render_receipt_preview"), std::move(previewArgs),
                                       nullptr, QString(), QString());
        std::optional<Json> preview = co_await previewTask;
        if (!self) co_return;
        if (preview) {
            picture = imageFromDataUrl(lenient::textFormOr(*preview, "png_base64"));
            caption = QStringLiteral("نمونهٔ برگهٔ آزمایشی این چاپگر.");
        }
    }
    // The card appears even without a picture, so the placeholder can say that no preview is
    // available.
    m_previewCard->show();
    m_previewCaption->setText(caption);
    if (picture.isNull())
        m_preview->setPlaceholder(QStringLiteral("پیش‌نمایش در دسترس نیست."));
    else
        m_preview->setImage(picture);
    // Replaces the busy text. It confirms that the job was queued, not that paper came out, and so
    // points to the jobs page for the outcome.
    m_feedback->showSuccess(QStringLiteral("چاپ آزمایشی به صف چاپ رفت. نتیجه را در «کارهای چاپ» ببینید."));
    m_model.refresh();
}

} // namespace qiro::agent::ui
