/*
 * Lets the user pick a ready-made or saved template, edit its JSON and see the result drawn.
 * reload() fetches both sets and builds one list whose rows point back into the two arrays;
 * showEntry() copies the chosen one into the fields, and edits restart a timer that ends in
 * renderPreview(). save() and remove() send a command and then reload the list. m_editingId ties
 * them together: while it is empty the text belongs to no saved template, so saving sends no id
 * and deleting is off. The coroutines check after each wait that the page still exists.
 */
#include "ui/templates_page.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/page_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

namespace {

// Data kept on each list row: RoleSource tells which array it came from, and RoleIndex is the
// position in that array, not the row number, since headers shift the rows.
enum EntryRole { RoleSource = Qt::UserRole, RoleIndex };
// kHeader is 0, which is also what toInt() gives for a row without data, so such a row counts as a
// header and can't be mistaken for a template.
constexpr int kPreset = 1, kCustom = 2, kHeader = 0;
constexpr int kPreviewDelayMs = 400;

// The kinds offered from the start. showEntry() adds a further one when a template uses a kind
// that is not listed here.
const char *const kKinds[] = {"classic_boxed_receipt",  "kitchen_ticket", "takeaway_grid_receipt",
                              "modern_barcode_receipt", "bar_ticket",     "test_print"};

// Adds a title row. Without item flags it can't be selected or clicked into, and passing the list
// to the constructor already appends the row.
void addHeader(QListWidget *list, const QString &text) {
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::NoItemFlags);
    item->setData(RoleSource, kHeader);
    QFont f = agentFont(12, 600);
    item->setFont(f);
}

} // namespace

TemplatesPage::TemplatesPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(
          QStringLiteral("templatesPage"), QStringLiteral("قالب‌های فیش"),
          QStringLiteral(
              "ظاهر فیش‌ها را از یک قالب آماده شروع کنید، JSON آن را "
              "ویرایش "
              "کنید "
              "و "
              "نتیجه "
              "را "
              "همان‌جا "
              "ببینید. قالب پیش‌فرض هر نوع برای فیش‌های همان نوع به کار "
              "می‌رود."),
          registry, model, parent) {
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_row->setSpacing(16);
    auto *row = m_row;

    auto *listCard = makeCard();
    auto *listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(14, 14, 14, 14);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("templateList"));
    m_list->setFixedWidth(kListWidth);
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideNone);
    listLayout->addWidget(m_list);
    row->addWidget(listCard, 0);

    auto *editCard = makeCard();
    auto *edit = new QVBoxLayout(editCard);
    edit->setContentsMargins(16, 14, 16, 14);
    edit->setSpacing(8);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("templateNameField"));
    m_name->setPlaceholderText(QStringLiteral("نام قالب"));
    m_kind = new FormComboBox;
    m_kind->setObjectName(QStringLiteral("templateKindCombo"));
    for (const char *kind : kKinds)
        m_kind->addItem(jobKindText(QString::fromLatin1(kind)), QString::fromLatin1(kind));
    // Sizes the combo for eight characters instead of its longest entry, so a long kind name can't
    // widen the editor column.
    m_kind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_kind->setMinimumContentsLength(8);
    edit->addWidget(m_name);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_kind, 1);
    m_default = new QCheckBox(QStringLiteral("پیش‌فرض این نوع"));
    m_default->setObjectName(QStringLiteral("templateDefaultCheck"));
    kindRow->addWidget(m_default);
    edit->addLayout(kindRow);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("templateEditor"));
    m_editor->setLayoutDirection(Qt::LeftToRight);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_editor->setFont(mono);
    m_editor->setMinimumHeight(340);
    // Tab puts a tab character into the JSON instead of moving the focus to the next field.
    m_editor->setTabChangesFocus(false);
    edit->addWidget(m_editor, 1);
    m_jsonError = makeLabel(QString(), QStringLiteral("caption"));
    m_jsonError->setObjectName(QStringLiteral("templateJsonError"));
    m_jsonError->hide();
    edit->addWidget(m_jsonError);
    auto *actions = new QHBoxLayout;
    m_save = makeButton(QStringLiteral("ذخیره"), QStringLiteral("primary"), QStringLiteral("saveTemplateButton"));
    m_setDefault =
        makeButton(QStringLiteral("پیش‌فرض کن"), QString(), QStringLiteral("setDefaultTemplateButton"));
    m_delete = makeButton(QStringLiteral("حذف"), QStringLiteral("danger"), QStringLiteral("deleteTemplateButton"));
    actions->addWidget(m_save);
    actions->addWidget(m_setDefault);
    actions->addStretch(1);
    actions->addWidget(m_delete);
    edit->addLayout(actions);
    m_confirm = new ConfirmStrip(QStringLiteral("deleteTemplateConfirm"));
    edit->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("templatesFeedback"));
    edit->addWidget(m_feedback);
    row->addWidget(editCard, 1);

    m_previewCard = makeCard();
    auto *previewCard = m_previewCard;
    auto *previewLayout = new QVBoxLayout(previewCard);
    previewLayout->setContentsMargins(14, 14, 14, 14);
    previewLayout->addWidget(makeLabel(QStringLiteral("پیش‌نمایش زنده"), QStringLiteral("sectionTitle")));
    m_preview = new PreviewImage(QStringLiteral("templatePreview"));
    m_preview->setPlaceholder(QStringLiteral("یک قالب را برگزینید."));
    m_preview->setMinimumWidth(220);
    previewLayout->addWidget(m_preview, 1);
    previewCard->setMaximumWidth(kPreviewCardWidth);
    row->addWidget(previewCard, 0);
    body()->addLayout(row, 1);

    // Holds back drawing until typing pauses. Each start() begins the 400 ms anew: with keys at 0,
    // 300 and 600 ms, the timer fires once, at 1000 ms.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kPreviewDelayMs);
    connect(m_debounce, &QTimer::timeout, this,
            [this] { common::spawn(renderPreview(), QStringLiteral("agent window template preview")); });
    connect(m_editor, &QPlainTextEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(m_kind, &QComboBox::currentIndexChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(m_list, &QListWidget::currentRowChanged, this, &TemplatesPage::showEntry);
    connect(m_save, &QPushButton::clicked, this,
            [this] { common::spawn(save(m_default->isChecked()), QStringLiteral("agent window save template")); });
    // Saves the name, kind and JSON as they stand in the fields, along with the default mark. On a
    // ready-made template this therefore creates a saved one.
    connect(m_setDefault, &QPushButton::clicked, this,
            [this] { common::spawn(save(true), QStringLiteral("agent window default template")); });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_editingId.isEmpty()) return;
        // The id and name are copied when the question is asked, so the answer acts on the
        // template that the question named, whatever m_editingId holds by then.
        const QString id = m_editingId, name = m_name->text();
        m_confirm->ask(
            QStringLiteral("قالب «%1» حذف شود؟").arg(name), QStringLiteral("بله، حذف شود"),
            [this, id, name] { common::spawn(remove(id, name), QStringLiteral("agent window delete template")); });
    });
    m_delete->setEnabled(false);
}

// Side by side the editor was left less than its fields need, and the page
// scrolled sideways: below this width the list, the editor and the picture
// stand one under the other.
void TemplatesPage::resizeEvent(QResizeEvent *event) {
    AgentPage::resizeEvent(event);
    const bool narrow = width() < kSideBySideWidth;
    m_row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow) {
        // setFixedWidth() sets both the minimum and the maximum width, so both have to be released
        // before the list can fill the page. The wide branch likewise lifts the height limit set
        // here.
        m_list->setMinimumWidth(0);
        m_list->setMaximumSize(QWIDGETSIZE_MAX, kStackedListHeight);
    } else {
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
        m_list->setFixedWidth(kListWidth);
    }
    m_previewCard->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : kPreviewCardWidth);
}

// Loads when the list is still empty. reload() adds its header rows in any case, so after it has
// run, coming back to the page leaves the list and any unsaved text alone.
void TemplatesPage::activate() {
    if (m_list->count() == 0) common::spawn(reload(), QStringLiteral("agent window templates"));
}

// Fetches the ready-made and then the saved templates, and rebuilds the list. With selectId it
// opens that saved template afterwards; an empty one leaves the choice to the rule near the end.
QCoro::Task<void> TemplatesPage::reload(QString selectId) {
    QPointer<TemplatesPage> self(this);
    auto presetsTask =
        callCommand(m_registry, QStringLiteral("get_builtin_template_presets"), Json::object(), m_feedback, QString(),
                    QStringLiteral("قالب‌های آماده خوانده نشد."));
    std::optional<Json> presets = co_await presetsTask;
    if (!self) co_return;
    auto customTask =
        callCommand(m_registry, QStringLiteral("list_custom_templates"), Json::object(), m_feedback, QString(),
                    QStringLiteral("قالب‌های ذخیره‌شده خوانده نشد."));
    std::optional<Json> custom = co_await customTask;
    if (!self) co_return;
    // A failed call or a reply that is not an array leaves the earlier set in place, so one
    // failure doesn't empty the other half of the list.
    if (presets && presets->is_array()) m_presets = std::move(*presets);
    if (custom && custom->is_array()) m_custom = std::move(*custom);

    // Clearing and filling the list changes its current row, and each change would call
    // showEntry() and overwrite the editor. The blocker lasts to the end of the function, so the
    // final selection has to call showEntry() by hand.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    int selectRow = -1;
    addHeader(m_list, QStringLiteral("قالب‌های ذخیره‌شده"));
    if (m_custom.empty()) {
        auto *none = new QListWidgetItem(QStringLiteral("هنوز قالبی ذخیره نشده است."), m_list);
        none->setFlags(Qt::NoItemFlags);
        none->setData(RoleSource, kHeader);
    }
    for (size_t i = 0; i < m_custom.size(); ++i) {
        const auto &t = m_custom[i];
        QString text =
            lenient::textFormOr(t, "name") + QStringLiteral("\n") + jobKindText(lenient::textFormOr(t, "kind"));
        if (lenient::flagOr(t, "is_default", false)) text += QStringLiteral("، پیش‌فرض");
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(RoleSource, kCustom);
        item->setData(RoleIndex, int(i));
        // The item has just been appended, so its row is count() - 1. With two saved templates the
        // header is row 0 and they are rows 1 and 2 with indexes 0 and 1; the next header is row 3
        // and the first ready-made one row 4.
        if (!selectId.isEmpty() && lenient::textFormOr(t, "id") == selectId) selectRow = m_list->count() - 1;
    }
    addHeader(m_list, QStringLiteral("قالب‌های آماده"));
    int firstPreset = -1;
    for (size_t i = 0; i < m_presets.size(); ++i) {
        const auto &p = m_presets[i];
        auto *item = new QListWidgetItem(lenient::textFormOr(p, "display_name"), m_list);
        item->setToolTip(lenient::textFormOr(p, "description"));
        item->setData(RoleSource, kPreset);
        item->setData(RoleIndex, int(i));
        if (firstPreset < 0) firstPreset = m_list->count() - 1;
    }
    // With no requested template found, the first ready-made one is opened only if no saved
    // template is being edited and the editor is empty. Otherwise nothing is selected, which
    // protects text the user has typed.
    if (selectRow < 0) selectRow = m_editingId.isEmpty() && m_editor->toPlainText().isEmpty() ? firstPreset : -1;
    if (selectRow >= 0) {
        m_list->setCurrentRow(selectRow);
        showEntry(selectRow);
    }
}

// Copies the template behind a row into the fields and draws it. Headers, the "nothing saved" row
// and a row of -1 lead to no entry and return early, leaving the fields untouched.
void TemplatesPage::showEntry(int row) {
    const auto *item = m_list->item(row);
    if (!item) return;
    const int source = item->data(RoleSource).toInt();
    const int index = item->data(RoleIndex).toInt();
    const Json *entry = nullptr;
    if (source == kPreset && index < int(m_presets.size())) entry = &m_presets[size_t(index)];
    if (source == kCustom && index < int(m_custom.size())) entry = &m_custom[size_t(index)];
    if (!entry) return;
    m_confirm->dismiss();
    m_feedback->clear();
    // A ready-made template clears the id, so a later save() stores a new template under the
    // user's name rather than changing an existing one.
    m_editingId = source == kCustom ? lenient::textFormOr(*entry, "id") : QString();
    m_name->setText(source == kCustom ? lenient::textFormOr(*entry, "name")
                                      : lenient::textFormOr(*entry, "display_name"));
    const QString kind = lenient::textFormOr(*entry, "kind");
    // An unknown kind is added first; without it findData() would return -1, the combo would show
    // no choice, and a save would lose the template's kind.
    if (m_kind->findData(kind) < 0) m_kind->addItem(jobKindText(kind), kind);
    {
        const QSignalBlocker blocker(m_kind);
        m_kind->setCurrentIndex(m_kind->findData(kind));
    }
    m_default->setChecked(source == kCustom && lenient::flagOr(*entry, "is_default", false));
    const Json templateJson = entry->contains("template_json") ? entry->at("template_json") : Json();
    // Setting the text emits textChanged and so starts the preview timer. It is stopped below, or
    // the same text would be drawn a second time 400 ms later.
    m_editor->setPlainText(templateJson.is_null() ? QString()
                                                  : QString::fromStdString(common::json::dumpPretty(templateJson)));
    m_delete->setEnabled(!m_editingId.isEmpty());
    // Show the picture at once rather than after the typing pause.
    m_debounce->stop();
    common::spawn(renderPreview(), QStringLiteral("agent window template preview"));
}

// Turns the parser's exception into an empty result, so callers can test it without a try block.
// The error text is written only on failure, and error may be null.
std::optional<Json> TemplatesPage::parsedEditor(QString *error) const {
    try {
        return common::json::parseStrict(m_editor->toPlainText().toUtf8());
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// Draws what is in the editor now, saved or not. Text that does not parse shows the error and
// sends no command, and the last picture stays up while the user is in the middle of an edit.
QCoro::Task<void> TemplatesPage::renderPreview() {
    QPointer<TemplatesPage> self(this);
    QString error;
    std::optional<Json> templateJson = parsedEditor(&error);
    if (!templateJson) {
        m_jsonError->setText(QStringLiteral("JSON قالب درست نیست: ") + error);
        m_jsonError->show();
        co_return;
    }
    m_jsonError->hide();
    // Numbers each request so that late replies can be told apart. If edit 1 is answered after
    // edit 2 was sent, its number 1 no longer equals m_previewSeq, 2, and its picture is dropped.
    const quint64 seq = ++m_previewSeq;
    Json input = Json::object();
    input["template_json"] = std::move(*templateJson);
    // Sends the item's data, which is the kind's identifier; the visible text is a translated
    // label.
    input["kind"] = m_kind->currentData().toString().toStdString();
    Json args = Json::object();
    args["input"] = std::move(input);
    auto task = callCommand(m_registry, QStringLiteral("render_template_preview"), std::move(args), m_feedback,
                            QString(), QStringLiteral("پیش‌نمایش قالب ساخته نشد."));
    std::optional<Json> preview = co_await task;
    // Only the newest edit's picture counts.
    if (!self || seq != m_previewSeq || !preview) co_return;
    const QImage picture = imageFromDataUrl(lenient::textFormOr(*preview, "png_base64"));
    if (picture.isNull()) {
        m_preview->setPlaceholder(QStringLiteral("پیش‌نمایش در دسترس نیست."));
        co_return;
    }
    m_preview->setImage(picture);
    // Counts pictures really shown; replies that were dropped or could not be decoded do not add
    // to it.
    ++m_previewsRendered;
}

// Creates or updates a template from the fields. The checks below come before any command, and the
// name is tested first, so with both name and JSON wrong the name is reported.
QCoro::Task<void> TemplatesPage::save(bool makeDefault) {
    QPointer<TemplatesPage> self(this);
    QString error;
    std::optional<Json> templateJson = parsedEditor(&error);
    if (m_name->text().trimmed().isEmpty()) {
        m_feedback->showError(QStringLiteral("نام قالب را وارد کنید."));
        co_return;
    }
    if (!templateJson) {
        m_feedback->showError(QStringLiteral("JSON قالب درست نیست؛ پیش از ذخیره آن را درست کنید."), error);
        co_return;
    }
    Json input = Json::object();
    // The id is sent only for a template that is already saved; leaving it out marks this one as
    // new.
    if (!m_editingId.isEmpty()) input["id"] = m_editingId.toStdString();
    input["name"] = m_name->text().trimmed().toStdString();
    input["kind"] = m_kind->currentData().toString().toStdString();
    input["template_json"] = std::move(*templateJson);
    input["is_default"] = makeDefault;
    Json args = Json::object();
    args["input"] = std::move(input);
    // Both buttons run this method, so both are disabled while it waits; otherwise a second click
    // on a new template could send it twice.
    m_save->setEnabled(false);
    m_setDefault->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("save_custom_template"), std::move(args), m_feedback,
                            QStringLiteral("در حال ذخیرهٔ قالب…"), QStringLiteral("قالب ذخیره نشد."));
    std::optional<Json> saved = co_await task;
    if (!self) co_return;
    m_save->setEnabled(true);
    m_setDefault->setEnabled(true);
    if (!saved) co_return;
    const QString id = lenient::textFormOr(*saved, "id");
    // Taken from the reply because a new template has no id until then. From here on, saving again
    // sends this id and no longer counts as new.
    m_editingId = id;
    auto reloadTask = reload(id);
    co_await reloadTask;
    if (!self) co_return;
    // Has to come after the reload, since showEntry() clears the feedback when the saved template
    // is selected again.
    m_feedback->showSuccess(
        makeDefault ? QStringLiteral("قالب ذخیره شد و پیش‌فرض این نوع فیش است.")
                    : QStringLiteral("قالب ذخیره شد."));
}

// Deletes a saved template after the user has confirmed; the name is passed along just for the
// closing message.
QCoro::Task<void> TemplatesPage::remove(QString id, QString name) {
    QPointer<TemplatesPage> self(this);
    Json args = Json::object();
    args["id"] = id.toStdString();
    auto task = callCommand(m_registry, QStringLiteral("delete_custom_template"), std::move(args), m_feedback,
                            QStringLiteral("در حال حذف قالب…"), QStringLiteral("قالب حذف نشد."));
    std::optional<Json> done = co_await task;
    if (!self || !done) co_return;
    // Emptying both the id and the editor meets the condition in reload() for opening the first
    // ready-made template, so the deleted text does not linger in the editor when there is one to
    // show.
    m_editingId.clear();
    m_editor->clear();
    auto reloadTask = reload();
    co_await reloadTask;
    if (!self) co_return;
    m_feedback->showSuccess(QStringLiteral("قالب «%1» حذف شد.").arg(name));
}

} // namespace qiro::agent::ui
