// The agent as a user meets it: the real window on the real commands, a fake
// cloud with the pairing routes and a printer simulator on loopback, driven
// only by clicks and key presses on the window's widgets. The test plays the
// vendor's side of the pairing through the cloud's store.

#include "../commands/agent_fixture.h"

#include "common/fonts/fonts.h"
#include "common/text/persian_digits.h"
#include "db/intake.h"
#include "domain/server_print_job.h"
#include "testkit/printer/printer_simulator.h"
#include "ui/agent_status_model.h"
#include "ui/agent_window.h"
#include "ui/agent_window_shell.h"
#include "ui/page_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <zip.h>

#include <memory>

using namespace qiro::agent;
using namespace qiro::agent::ui;
using qiro::agent::test::AgentFixture;
using qiro::testkit::PrinterSimulator;

namespace {

// Milliseconds. The QTRY checks poll and move on as soon as their condition holds, so this bounds
// how long a failing step takes, not how long a passing one does.
constexpr int kWait = 30000;

// Names come back in archive order, and the callers compare them with an ordered list, so a bundle
// with the right files in another order fails too. An archive that can't be opened gives an empty
// list, which fails the same comparison.
QStringList zipEntries(const QString &path) {
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return {};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    return names;
}

// A customer's receipt of `items` lines, numbered `number`.
Json receiptPayload(const QString &number, int items) {
    Json lines = Json::array();
    // Quantities cycle 1, 2, 3 and prices climb by 5000, so neighbouring lines differ: the tenth
    // line (i = 9) has quantity 1 and price 165000. More items make a taller ticket, which the
    // preview test relies on.
    for (int i = 0; i < items; ++i)
        lines.push_back(Json{{"name", QStringLiteral("غذای %1").arg(i + 1).toStdString()},
                             {"quantity", 1 + i % 3},
                             {"unit_price", 120000 + 5000 * i}});
    return Json{{"store_name", "رستوران باغ انار"}, {"order_number", number.toStdString()}, {"items", lines}};
}

// Looks for ASCII letters only, so digits, punctuation and the dash that stands for "no error"
// pass.
bool hasLatin(const QString &text) { return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))); }

// The picture the label shows, in one pixel format to compare.
QImage shown(const QLabel *label) { return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

// Qt Test runs the slots in the order they are declared, on one agent and one window, and what a
// slot stores stays for the next. The first must come first: it pairs the agent with branch-1,
// which the later jobs name as their location, and it expects exactly one printer and one job.
// Later slots find their rows by job id, because the table already holds earlier ones.
class WindowE2eTest : public QObject {
    Q_OBJECT

    AgentFixture m_agent;
    // A pointer, because the shell takes the agent's registry and is built only once the agent has
    // started.
    std::unique_ptr<AgentWindowShell> m_shell;

    AgentWindow *win() const { return m_shell->window(); }

    // Looks a widget up by its object name anywhere under the window. A miss returns null and logs
    // the name, so a null check that fails in click or typeInto can be traced to the widget that
    // was missing.
    template <class T>
    T *find(const QString &name) const {
        T *w = win()->findChild<T *>(name);
        if (!w) qWarning("no widget %s", qPrintable(name));
        return w;
    }
    ActionFeedback *feedback(const QString &name) const { return find<ActionFeedback>(name); }

    void click(QWidget *w) {
        QVERIFY(w);
        // A disabled button ignores a mouse click and a hidden one can't be reached by a user, so
        // the click waits for the page to bring the widget to a usable state.
        QTRY_VERIFY2_WITH_TIMEOUT(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()), kWait);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    void openPage(AgentWindow::Page page) {
        auto *nav = find<QListWidget>(QStringLiteral("navigation"));
        // List rows are not widgets of their own: the click goes to the list's viewport, at the
        // centre of the row. The enum value is used as the row number, so the navigation list must
        // keep the order of AgentWindow::Page.
        const QRect rect = nav->visualItemRect(nav->item(int(page)));
        QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_COMPARE_WITH_TIMEOUT(win()->currentPage(), page, kWait);
    }

    // Key presses for any text: Persian letters travel as the key event's text.
    static void typeInto(QWidget *w, const QString &text) {
        QVERIFY(w);
        w->setFocus();
        // Select all, then delete, so the typed text replaces what the field held. The port's spin
        // box shows a number from the start, and the digits would otherwise be added to it.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        for (const QChar c : text) {
            // Printable ASCII, 0x20 to 0x7e, has a key code to press: "1" goes this way, while "ص"
            // takes the other branch. The loop steps by UTF-16 unit, so a character outside the
            // basic plane would arrive as two events.
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase() {
        // Before the window exists, so that no widget is laid out without these fonts.
        qiro::common::fonts::registerFonts();
        QVERIFY(m_agent.home.isValid());
        m_agent.start();
        AgentWindowShellOptions options;
        // A short interval, so the window notices the vendor's confirmation soon after the test
        // gives it.
        options.pairingPollIntervalMs = 50;
        // Inside the fixture's home folder, so the run neither reads nor changes the window
        // settings of the person running it.
        options.settingsFile = m_agent.home.filePath(QStringLiteral("window.ini"));
        m_shell = std::make_unique<AgentWindowShell>(m_agent.registry(), options);
        QVERIFY(QTest::qWaitForWindowExposed(win()));
        // The status arrives while the event loop runs. The tests begin once the window has heard
        // from the agent.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->status()->hasStatus(), kWait);
    }

    void cleanupTestCase() {
        // The window goes first, because it works on the agent's registry; stopping the agent
        // under a live window would leave it calling into a stopped agent.
        m_shell.reset();
        m_agent.stop();
    }

    // Pair, add a printer on the simulator, print a test page that comes out
    // as its preview, find the job, and export the diagnostics bundle.
    void pairPrintAndExport() {
        // Pairing: the page shows the code; the vendor confirms it in the app.
        openPage(AgentWindow::Pairing);
        click(find<QPushButton>(QStringLiteral("startPairingButton")));
        auto *code = find<QLabel>(QStringLiteral("pairingCode"));
        QTRY_VERIFY_WITH_TIMEOUT(code->isVisible() && code->text().size() == 6, kWait);
        // The code is read off the label, so this also proves that what the user sees is what the
        // cloud accepts.
        QCOMPARE(m_agent.pairing->confirmCode(code->text(), QStringLiteral("v1"), QStringLiteral("branch-1")), 200);
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("pairedTitle"))->isVisible(), kWait);
        QCOMPARE(feedback(QStringLiteral("pairingFeedback"))->kind(), QStringLiteral("success"));

        // A printer on the simulator, typed in the form.
        PrinterSimulator printer;
        openPage(AgentWindow::Printers);
        click(find<QPushButton>(QStringLiteral("addPrinterButton")));
        // The profile list fills after the form opens, so the form is not filled in until there is
        // a profile to save with.
        QTRY_VERIFY_WITH_TIMEOUT(find<QComboBox>(QStringLiteral("printerProfileCombo"))->count() > 0, kWait);
        typeInto(find<QLineEdit>(QStringLiteral("printerNameField")), QStringLiteral("صندوق"));
        typeInto(find<QLineEdit>(QStringLiteral("printerHostField")), QStringLiteral("127.0.0.1"));
        typeInto(find<QSpinBox>(QStringLiteral("printerPortField")), QString::number(printer.port()));
        click(find<QPushButton>(QStringLiteral("savePrinterButton")));
        auto *list = find<QListWidget>(QStringLiteral("printerList"));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, kWait);
        const QString address = qiro::common::toPersianDigits(QStringLiteral("127.0.0.1:%1").arg(printer.port()));
        QVERIFY2(list->item(0)->text().contains(address), qPrintable(list->item(0)->text()));

        // The test print: the paper the printer cut is the picture shown.
        click(find<QPushButton>(QStringLiteral("testPrintButton")));
        auto *preview = find<PreviewImage>(QStringLiteral("testPrintPreview"));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->image().isNull(), kWait);
        QVERIFY(preview->isVisible());
        QVERIFY(printer.waitForCut(1, kWait));
        const QImage picture = preview->image();
        const QImage ticket = printer.tickets().first();
        QCOMPARE(ticket.width(), picture.width());
        // The paper may run on below the picture, but not stop short of it. The extra rows must be
        // blank: with a picture of 300 rows and a ticket of 340, a dot in rows 300 to 339 counts
        // as a difference.
        QVERIFY(ticket.height() >= picture.height());
        int differing = 0, inked = 0;
        for (int y = 0; y < ticket.height(); ++y) {
            for (int x = 0; x < ticket.width(); ++x) {
                const bool dot = qGray(ticket.pixel(x, y)) < 128;
                // The height test comes first, so the picture is not read past its last row. Both
                // sides are cut at grey 128, which compares ink with no ink rather than shades.
                const bool expected = y < picture.height() && qGray(picture.pixel(x, y)) < 128;
                differing += dot != expected;
                inked += dot;
            }
        }
        // Two blank images would match dot for dot, so the ticket must carry real ink before the
        // comparison means anything.
        QVERIFY(inked > 1000);
        QCOMPARE(differing, 0);

        // The job in Jobs, on that printer.
        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("چاپ آزمایشی"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("صندوق"));

        // The bundle, to a path typed in the Diagnostics page.
        openPage(AgentWindow::Diagnostics);
        const QString path = m_agent.home.filePath(QStringLiteral("bundle.zip"));
        typeInto(find<QLineEdit>(QStringLiteral("exportPathField")), path);
        click(find<QPushButton>(QStringLiteral("exportButton")));
        auto *exported = feedback(QStringLiteral("exportFeedback"));
        // Waits for an outcome of either kind, not for success, so a failed export is reported at
        // once with its text and detail instead of running into the timeout.
        QTRY_VERIFY2_WITH_TIMEOUT(exported->kind() != QLatin1String("busy") && !exported->kind().isEmpty(),
                                  qPrintable(exported->kind()), kWait);
        QVERIFY2(exported->kind() == QLatin1String("success"),
                 qPrintable(exported->text() + QStringLiteral(" | ") + exported->detail()));
        QCOMPARE(zipEntries(path),
                 QStringList({"system_info.txt", "printers.json", "database_stats.txt", "application.log"}));
    }

    // Two receipts selected in turn: the pane shows each one's own picture
    // (it kept the first while the second had the same width). A ticket
    // longer than any printed says why in Persian, and the kinds and errors
    // in the list are Persian and whole.
    void jobsShowTheJobSelected() {
        // Stores a job through the agent's own intake, without the cloud, and returns the agent's
        // id for it. The braces are left off because the table keeps its ids in that form.
        auto ingest = [this](const QString &id, const QString &kind, const Json &payload) {
            ServerPrintJob job;
            job.id = id;
            job.location_id = QStringLiteral("branch-1");
            job.kind = kind;
            job.created_at = QDateTime::currentDateTimeUtc();
            job.payload = payload;
            return ingestPrintJob(m_agent.state->pool, job).job.id.toString(QUuid::WithoutBraces);
        };
        Json runaway = receiptPayload(QStringLiteral("۹۰۰۴"), 1);
        // Five characters repeated 12000 times make one item name of 60000 characters, which wraps
        // into a ticket well past the length limit.
        runaway["items"][0]["name"] = QStringLiteral("کباب ").repeated(12000).toStdString();
        const QString tenItems = ingest(QStringLiteral("srv-ten"), QStringLiteral("customer_receipt"),
                                        receiptPayload(QStringLiteral("۹۰۰۲"), 10));
        const QString twoItems = ingest(QStringLiteral("srv-two"), QStringLiteral("customer_receipt"),
                                        receiptPayload(QStringLiteral("۹۰۰۳"), 2));
        const QString tooLong = ingest(QStringLiteral("srv-long"), QStringLiteral("customer_receipt"), runaway);
        // Nothing announced these jobs to the queue, so it is woken to look for them.
        m_agent.state->orchestrator->wake();

        openPage(AgentWindow::Jobs);
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        // The row is looked up afresh at each use, since a refresh of the table can move it. An
        // absent job gives -1, so the tests wait for their rows before they touch an item.
        auto rowOf = [table](const QString &id) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 0)->data(Qt::UserRole).toString() == id) return row;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tooLong) >= 0 && rowOf(tenItems) >= 0 && rowOf(twoItems) >= 0, kWait);
        // The queue finds fault with the runaway ticket: wait for its error in the list.
        QTRY_VERIFY_WITH_TIMEOUT(table->item(rowOf(tooLong), 5)->text() != QStringLiteral("—"), kWait);
        // A narrow and a wide window: the error column wraps differently at each, so the row
        // heights have to follow the resize.
        for (const int width : {850, 1400}) {
            win()->resize(width, 871);
            QTRY_COMPARE_WITH_TIMEOUT(table->window()->width(), width, kWait);
            // Lets layout work still queued by the resize finish before cells are measured.
            QCoreApplication::processEvents();
            for (int row = 0; row < table->rowCount(); ++row) {
                QVERIFY2(!hasLatin(table->item(row, 1)->text()), qPrintable(table->item(row, 1)->text()));
                // The error's text wraps in its cell, none of it cut off.
                const QTableWidgetItem *error = table->item(row, 5);
                QVERIFY2(!hasLatin(error->text()), qPrintable(error->text()));
                const QRect cell = table->visualItemRect(error);
                // The cell's text room, as the style lays an item's text out.
                const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
                // Measures the wrapped text in the width left between the two margins: a 200 pixel
                // cell with a margin of 3 leaves 194. The height of 10000 is only ample room, so
                // that the result is the text's own height.
                const QRect needed = table->fontMetrics().boundingRect(QRect(0, 0, cell.width() - 2 * margin, 10000),
                                                                       Qt::TextWordWrap, error->text());
                QVERIFY2(cell.height() >= needed.height(), qPrintable(QStringLiteral("%1 at %2: %3 < %4")
                                                                          .arg(error->text())
                                                                          .arg(width)
                                                                          .arg(cell.height())
                                                                          .arg(needed.height())));
            }
        }
        QCOMPARE(table->item(rowOf(tenItems), 1)->text(), QStringLiteral("فاکتور مشتری"));

        auto *preview = find<PreviewImage>(QStringLiteral("jobPreview"));
        // Searched under this preview and not the whole window, which holds other previews that
        // may have a label of the same name.
        auto *label = preview->findChild<QLabel *>(QStringLiteral("previewImage"));
        auto select = [&](const QString &id) {
            const QRect rect = table->visualItemRect(table->item(rowOf(id), 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        };
        // The label draws a scaled copy, so the test scales the preview's image to the same width
        // in the same way and compares pixels. This catches a label that still shows the previous
        // job after image() has changed.
        auto showsItsImage = [&] {
            const QImage image = preview->image();
            if (image.isNull() || label->pixmap().isNull()) return false;
            const QImage scaled = image.scaledToWidth(label->pixmap().width(), Qt::SmoothTransformation);
            return shown(label) == scaled.convertToFormat(QImage::Format_RGB32);
        };
        select(tenItems);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->image().isNull(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(showsItsImage(), kWait);
        const QImage ten = preview->image();
        const QImage tenShown = shown(label);
        QCOMPARE(find<QLabel>(QStringLiteral("jobPreviewTitle"))->text(),
                 QStringLiteral("پیش‌نمایش: فاکتور مشتری"));

        select(twoItems);
        // The old picture stays up until the new one is ready, so waiting for a non-null image
        // alone could pass on the ten-line receipt.
        QTRY_VERIFY_WITH_TIMEOUT(preview->image() != ten && !preview->image().isNull(), kWait);
        // Both receipts have the same width, so the height tells two lines from ten.
        QVERIFY(preview->image().height() < ten.height());
        QTRY_VERIFY_WITH_TIMEOUT(showsItsImage(), kWait);
        QVERIFY(shown(label) != tenShown);

        select(tooLong);
        // A failed preview must clear the picture as well as explain itself; otherwise the last
        // receipt would pass for this job's.
        QTRY_VERIFY_WITH_TIMEOUT(label->pixmap().isNull() && !label->text().isEmpty(), kWait);
        QVERIFY2(label->text().startsWith(QStringLiteral("پیش‌نمایش ساخته نشد.")),
                 qPrintable(label->text()));
        // The reason names the limit, two metres, in Persian digits.
        QVERIFY2(label->text().contains(QStringLiteral("۲ متر")), qPrintable(label->text()));
        QVERIFY2(!hasLatin(label->text()), qPrintable(label->text()));

        // Back to the first: its own picture again, not the last one drawn.
        select(tenItems);
        QTRY_VERIFY_WITH_TIMEOUT(showsItsImage() && shown(label) == tenShown, kWait);
    }

    // From the jobs page to the queue: a job still waiting is cancelled, and
    // a job a restart cut off, answered "not printed", is queued again.
    void jobsPageCancelsAndSettles() {
        auto &orchestrator = *m_agent.state->orchestrator;
        // With claims halted the new jobs stay where the test puts them; a running queue could
        // take the waiting job before it is cancelled.
        orchestrator.halt_new_claims();
        // A failed check returns from the slot at once, so a guard restores the queue on every way
        // out. Otherwise the next test would run with claims still halted.
        auto resume = qScopeGuard([&] {
            orchestrator.resume_claims();
            orchestrator.wake();
        });
        auto ingest = [this](const QString &id) {
            ServerPrintJob job;
            job.id = id;
            job.location_id = QStringLiteral("branch-1");
            job.kind = QStringLiteral("customer_receipt");
            job.created_at = QDateTime::currentDateTimeUtc();
            job.payload = receiptPayload(id, 1);
            return ingestPrintJob(m_agent.state->pool, job).job.id.toString(QUuid::WithoutBraces);
        };
        const QString waiting = ingest(QStringLiteral("srv-wait"));
        const QString cut = ingest(QStringLiteral("srv-cut"));
        {
            // Puts the job straight into the state that a restart in mid-print leaves behind. The
            // block gives the writer back before the window and the queries below need the
            // database.
            auto lease = m_agent.state->pool.writer();
            lease
                ->prepare("UPDATE print_jobs SET state = 'FAILED', last_error_code = "
                          "'RESTART_RECONCILIATION_REQUIRED' WHERE id = ?")
                .bindAll(cut.toStdString())
                .exec();
            // As every writer of a job does: what the window lists follows.
            m_agent.state->pool.touchJob(QUuid::fromString(cut));
        }
        // Reads the database rather than the table, so the checks prove that the action reached
        // the queue and not just the screen. A missing row gives an empty string, which matches no
        // expected state.
        auto stateOf = [this](const QString &id) {
            auto lease = m_agent.state->pool.reader();
            auto st = lease->prepare("SELECT state FROM print_jobs WHERE id = ?");
            st.bindAll(id.toStdString());
            return st.step() ? st.qtextAt(0) : QString();
        };

        openPage(AgentWindow::Jobs);
        click(find<QPushButton>(QStringLiteral("refreshJobsButton")));
        auto *table = find<QTableWidget>(QStringLiteral("jobsTable"));
        auto rowOf = [table](const QString &id) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 0)->data(Qt::UserRole).toString() == id) return row;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(waiting) >= 0 && rowOf(cut) >= 0, kWait);
        auto select = [&](const QString &id) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualItemRect(table->item(rowOf(id), 1)).center());
        };
        ConfirmStrip *confirm = nullptr;
        // The strips are told apart by a property, not by object name, so find() can't be used
        // here.
        for (auto *strip : win()->findChildren<ConfirmStrip *>())
            if (strip->property("stripName").toString() == QLatin1String("jobActionConfirm")) confirm = strip;
        QVERIFY(confirm);

        select(waiting);
        click(find<QPushButton>(QStringLiteral("cancelJobButton")));
        // The first click only asks; the job changes once the strip is confirmed. click() waits
        // for the strip's button to show.
        click(confirm->confirmButton());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(waiting), QStringLiteral("CANCELLED"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(feedback(QStringLiteral("jobsFeedback"))->kind(), QStringLiteral("success"), kWait);

        select(cut);
        click(find<QPushButton>(QStringLiteral("markNotPrintedButton")));
        click(confirm->confirmButton());
        // The job is back in line and stays there because claims are halted. With the queue
        // running it could leave VALIDATED between two polls and the wait would miss it.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(cut), QStringLiteral("VALIDATED"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!find<QPushButton>(QStringLiteral("markNotPrintedButton"))->isVisible(), kWait);
    }

    // The printers page offers the agent's suggested roles and queues a test
    // job for a role; the form shows the sample receipt at its paper's width;
    // the diagnostics page builds the bundle in the log folder.
    void rolesSamplesAndTheLogFolderBundle() {
        openPage(AgentWindow::Printers);
        auto *roles = find<QComboBox>(QStringLiteral("testRoleCombo"));
        QTRY_COMPARE_WITH_TIMEOUT(roles->count(), 7, kWait);
        // Confirms which role sits at index 1 before it is chosen, since the query below looks for
        // that role by name.
        QCOMPARE(roles->itemText(1), QStringLiteral("آشپزخانه"));
        roles->setCurrentIndex(1);
        click(find<QPushButton>(QStringLiteral("testRoleButton")));
        auto *queued = feedback(QStringLiteral("roleTestFeedback"));
        QTRY_COMPARE_WITH_TIMEOUT(queued->kind(), QStringLiteral("success"), kWait);
        bool found = false;
        {
            auto lease = m_agent.state->pool.reader();
            // A null target shows that the job was addressed to the role and not to one printer.
            // Exactly one is expected, so a click that queued two jobs fails as well.
            auto st = lease->prepare("SELECT COUNT(*) FROM print_jobs WHERE kind = 'test_print' AND printer_role = ? "
                                     "AND target_printer_id IS NULL");
            st.bindAll(std::string("آشپزخانه"));
            found = st.step() && st.int64At(0) == 1;
        }
        QVERIFY(found);

        click(find<QPushButton>(QStringLiteral("addPrinterButton")));
        auto *paper = find<QComboBox>(QStringLiteral("paperProfileCombo"));
        auto *preview = find<PreviewImage>(QStringLiteral("paperSamplePreview"));
        // The two papers give different widths, 384 and 576 dots, so the second wait can't be
        // satisfied by the first sample still on show.
        for (const auto &[key, width] : {std::pair{"thermal_58mm", 384}, std::pair{"thermal_80mm", 576}}) {
            // Chosen by the profile's key, so the order and the labels of the list may change
            // freely.
            paper->setCurrentIndex(paper->findData(QString::fromLatin1(key)));
            click(find<QPushButton>(QStringLiteral("paperSampleButton")));
            QTRY_COMPARE_WITH_TIMEOUT(preview->image().width(), width, kWait);
        }
        // Leaves the form without saving; it was opened only for its samples.
        click(find<QPushButton>(QStringLiteral("cancelPrinterButton")));

        openPage(AgentWindow::Diagnostics);
        click(find<QPushButton>(QStringLiteral("exportToLogsButton")));
        auto *exported = feedback(QStringLiteral("exportFeedback"));
        QTRY_COMPARE_WITH_TIMEOUT(exported->kind(), QStringLiteral("success"), kWait);
        const QString bundle = QDir(m_agent.state->logDir).filePath(QStringLiteral("diagnostics-bundle.zip"));
        // The user has to find the file, so the message must give its full path, written with the
        // platform's own separators.
        QVERIFY2(exported->text().contains(QDir::toNativeSeparators(bundle)), qPrintable(exported->text()));
        QCOMPARE(zipEntries(bundle),
                 QStringList({"system_info.txt", "printers.json", "database_stats.txt", "application.log"}));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(WindowE2eTest)
#include "tst_window_e2e.moc"
