/*
 * Builds a sidebar beside a stack of seven pages and keeps the two in step: the selected
 * navigation row is the page's index, and the row-change handler switches the stack and activates
 * the page. Changes in the status model redraw the header chip, the logo and the window icon.
 * Show, hide and minimise events pass through one filter that reports a change of sight once. A
 * close is turned into hiding or minimising unless the program is quitting.
 */
#include "ui/agent_window.h"

#include "ui/agent_icons.h"
#include "ui/agent_texts.h"
#include "ui/agent_theme.h"
#include "ui/diagnostics_page.h"
#include "ui/jobs_page.h"
#include "ui/local_key_page.h"
#include "ui/page_support.h"
#include "ui/pairing_page.h"
#include "ui/printers_page.h"
#include "ui/status_page.h"
#include "ui/templates_page.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiro::agent::ui {

// The order of the last steps matters: the pages exist before setDark looks at the stack, and the
// row handler is connected before the first row is selected.
AgentWindow::AgentWindow(CommandRegistry &registry, AgentStatusModel &model, Options options, QWidget *parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("agentWindow"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    setWindowIcon(agentIcon(AgentIconState::Unpaired));
    // Mirrored, the row of sidebar and pages starts at the right edge, so the sidebar added first
    // lies on the right.
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground, true);
    resize(1180, 780);
    setMinimumSize(800, 600);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setAttribute(Qt::WA_StyledBackground, true);
    // At the minimum window width of 800 the pages still get 800 - 230 = 570 pixels.
    sidebar->setFixedWidth(230);
    auto *side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 20, 0, 16);
    side->setSpacing(6);
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(18, 0, 18, 0);
    m_logo = new QLabel;
    m_logo->setPixmap(agentIcon(AgentIconState::Unpaired).pixmap(32, 32));
    brand->addWidget(m_logo);
    brand->addWidget(makeLabel(QString::fromUtf8(kAppTitle), QStringLiteral("appTitle")), 1);
    side->addLayout(brand);
    m_stateChip = makeLabel(QString());
    m_stateChip->setObjectName(QStringLiteral("windowStateChip"));
    m_stateChip->setWordWrap(false);
    // A plain property is enough here because the style sheet is applied later in this
    // constructor. Once it is in force, a changed property needs the re-polish of
    // setStyleProperty.
    m_stateChip->setProperty("chip", QStringLiteral("neutral"));
    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(18, 4, 18, 8);
    chipRow->addWidget(m_stateChip);
    chipRow->addStretch(1);
    side->addLayout(chipRow);

    m_nav = new QListWidget;
    m_nav->setObjectName(QStringLiteral("navigation"));
    m_nav->setFocusPolicy(Qt::StrongFocus);
    // The titles follow the order of the Page enum and of the widgets added to the stack below:
    // row 4 is Jobs in all three. A new page has to go in at the same position in each.
    for (const QString &title : {QStringLiteral("وضعیت"), QStringLiteral("جفت‌سازی"),
                                 QStringLiteral("کلید محلی"), QStringLiteral("چاپگرها"), QStringLiteral("کارهای چاپ"),
                                 QStringLiteral("قالب‌ها"), QStringLiteral("عیب‌یابی")})
        m_nav->addItem(title);
    side->addWidget(m_nav, 1);
    m_themeButton = makeButton(QString(), QStringLiteral("text"), QStringLiteral("themeToggleButton"));
    auto *themeRow = new QHBoxLayout;
    themeRow->setContentsMargins(12, 0, 12, 0);
    themeRow->addWidget(m_themeButton);
    themeRow->addStretch(1);
    side->addLayout(themeRow);
    root->addWidget(sidebar);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->addWidget(new StatusPage(registry, model));
    m_pages->addWidget(new PairingPage(registry, model, options.pairingPollIntervalMs));
    m_pages->addWidget(new LocalKeyPage(registry, model));
    m_pages->addWidget(new PrintersPage(registry, model));
    m_pages->addWidget(new JobsPage(registry, model));
    m_pages->addWidget(new TemplatesPage(registry, model));
    m_pages->addWidget(new DiagnosticsPage(registry, model));
    root->addWidget(m_pages, 1);

    connect(m_nav, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list reports row -1 when nothing is current, and page() would then give null to call
        // activate() on.
        if (row < 0 || row >= PageCount) return;
        m_pages->setCurrentIndex(row);
        page(Page(row))->activate();
    });
    // The click announces the change, while setDark() itself stays silent, so applying a stored
    // choice from code does not emit darkChanged.
    connect(m_themeButton, &QPushButton::clicked, this, [this] {
        setDark(!m_dark);
        emit darkChanged(m_dark);
    });
    connect(&m_model, &AgentStatusModel::changed, this, &AgentWindow::renderHeader);
    setDark(false);
    // Goes from no row to row 0, so the handler above activates the status page.
    m_nav->setCurrentRow(Status);
    renderHeader();
}

// Goes through the list so that the highlighted row and the page stay together. Asking for the row
// that is already current changes nothing and does not activate the page again.
void AgentWindow::showPage(Page page) { m_nav->setCurrentRow(int(page)); }

AgentWindow::Page AgentWindow::currentPage() const { return Page(m_pages->currentIndex()); }

// Null for an index the stack does not hold, such as PageCount.
AgentPage *AgentWindow::page(Page page) const { return qobject_cast<AgentPage *>(m_pages->widget(int(page))); }

void AgentWindow::setDark(bool dark) {
    m_dark = dark;
    applyAgentTheme(this, AgentTheme::forDark(dark));
    // The button names the look a click leads to, not the present one.
    m_themeButton->setText(dark ? QStringLiteral("☀  نمای روشن") : QStringLiteral("☾  نمای تیره"));
    // The job states are coloured for the theme when drawn.
    if (m_pages && currentPage() == Jobs) page(Jobs)->activate();
}

void AgentWindow::renderHeader() {
    // Until a status has been read only the chip's text is set; its colour and the icons stay as
    // they were.
    if (!m_model.hasStatus()) {
        m_stateChip->setText(QStringLiteral("در حال خواندن…"));
        return;
    }
    const AgentIconState state = iconStateFor(m_model);
    m_stateChip->setText(stateSummary(m_model));
    // A state not named here falls through to the warning colour.
    setStyleProperty(m_stateChip, "chip",
                     state == AgentIconState::Connected      ? QStringLiteral("success")
                     : state == AgentIconState::PrinterError ? QStringLiteral("danger")
                     : state == AgentIconState::Unpaired     ? QStringLiteral("neutral")
                                                             : QStringLiteral("warning"));
    setWindowIcon(agentIcon(state));
    m_logo->setPixmap(agentIcon(state).pixmap(32, 32));
}

// Several events can report the same state, so only a real change is passed on.
void AgentWindow::noteSight(bool now) {
    if (now == m_inSight) return;
    m_inSight = now;
    emit inSightChanged(now);
}

void AgentWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A window can be shown minimised, which does not count as in sight.
    noteSight(!isMinimized());
}

// Hidden, or minimised where the desktop hides a minimised window.
void AgentWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    noteSight(false);
}

void AgentWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A minimised window may still be visible to Qt and get no hide event, so the state change is
    // checked too. A hidden window stays out of sight whatever its state.
    if (event->type() == QEvent::WindowStateChange) noteSight(isVisible() && !isMinimized());
}

void AgentWindow::closeEvent(QCloseEvent *event) {
    if (m_quitting) {
        event->accept();
        return;
    }
    // The agent keeps printing; the window only goes out of sight.
    event->ignore();
    // The callback is asked at each close, so a tray that appeared later counts. With no callback
    // set the window is hidden.
    if (m_hidesToTray && !m_hidesToTray()) {
        showMinimized();
        return;
    }
    // A window in sight gets its hide event within this call, so inSightChanged(false) goes out
    // before hiddenToTray.
    hide();
    emit hiddenToTray();
}

} // namespace qiro::agent::ui
