// Support and the tutorial in the real composition root against the stand-in
// cloud: a ticket opened with two pictures (exact bodies) and the team's
// scripted answer arriving in the open conversation; a reply whose answer was
// lost and that is retried is stored once; the status chips and the search;
// closing a ticket from its information; the channel links; the tutorial's
// reset (here and in the cloud) and, with the switch on, the employees
// tutorial over its add button. Screenshots of every page and sheet.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/errors/app_error.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/support/data/support_repository.h"
#include "features/support/module/support_module.h"
#include "features/support/presentation/support_cards.h"
#include "features/support/presentation/support_hub_page.h"
#include "features/support/presentation/support_sheets.h"
#include "features/support/presentation/support_ui.h"
#include "features/support/state/support_state.h"
#include "features/tutorial/data/tutorial_progress.h"
#include "features/tutorial/module/tutorial_module.h"
#include "features/tutorial/presentation/tutorial_overlay.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/search_select.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/page_states.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace sup = qiro::app::support;

namespace {

// The fakes the root is given, made before it.
struct SupportFakes {
    // Both pointers are borrowed: the unique_ptrs go to the composition root's options. They are
    // null until the adjust callback has run.
    FakeImagePicker *picker = nullptr;
    FakeUrlLauncher *launcher = nullptr;
};

// The order of the bases matters. SupportFakes is initialised first, so its null defaults cannot
// overwrite pointers that the adjust callback sets while PageHarness is being built.
struct Harness : SupportFakes, apptest::PageHarness {
    explicit Harness(bool tutorialsOn = false) : SupportFakes(), apptest::PageHarness(pageOptions(this, tutorialsOn)) {}
    void signIn() { signInAtCentre(); }
    // Static because it runs while the bases are still being built. It only stores self for later;
    // the callback reads self->cloud, so the cloud must exist by the time the callback is called.
    static Options pageOptions(Harness *self, bool tutorialsOn) {
        Options o{.height = 860, .shots = {.prefix = QStringLiteral("support")}};
        o.adjust = [self, tutorialsOn](CompositionRootOptions &r) {
            // The team's scripted answer gets no delay of its own, so a test waits only for the
            // poll that fetches it.
            qiro::testkit::setStandInSupportAnswerDelay(*self->cloud, 0);
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
            auto fakeLauncher = std::make_unique<FakeUrlLauncher>();
            self->launcher = fakeLauncher.get();
            r.urlLauncher = std::move(fakeLauncher);
            // Without the flag the option keeps its default, which the reset test relies on to see
            // no tutorial start.
            if (tutorialsOn) r.tutorialsEnabled = [] { return true; };
        };
        return o;
    }
    // Waits while the test clock moves on, so timers on it (the queue's gap,
    // retries, polls) run too.
    bool waitTicking(const std::function<bool()> &done, int timeoutMs = 15000) {
        // Qt calls the predicate again and again while it handles events, and each call moves the
        // test clock 50 ms. The limit of 15000 ms is real time, so the test clock may run much
        // further or less far than that.
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(50));
                return done();
            },
            timeoutMs);
    }
    // Writes a 64 by 48 picture of one colour into the harness's folder; the suffix of the name
    // selects the format. The file must still exist when the picker's answer is used.
    QString picture(const QString &name, QColor colour) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(name);
        img.save(path);
        return path;
    }
    sup::SupportHubPage *openSupport() {
        view->router().go(QStringLiteral("/support"));
        auto *page = waitFind<sup::SupportHubPage>(QStringLiteral("support_hub_page"));
        // Waits for the first sample ticket as well, so that callers find a loaded list. The
        // result is dropped: a missing card shows up only in the checks that follow.
        if (page) (void)waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0001"));
        return page;
    }
};

using apptest::press;
using apptest::shootAll;
using apptest::tap;
using apptest::typeInto;

// Compares JSON as text, so that a failed QCOMPARE prints both bodies.
QString dumped(const Json &j) { return QString::fromStdString(j.dump()); }

// Counts exact matches of the text. The tests use it to tell a message shown once from one that
// appears twice.
int countOf(const QList<sup::SupportMessage> &messages, const QString &text) {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&text](const sup::SupportMessage &m) { return m.message == text; }));
}

// Keeps the titles in order and drops the details. Warnings get a prefix so that a test can tell
// them from errors with the same title; undo toasts are not recorded and return a null handle.
class RecordingToasts : public ToastService {
public:
    QPointer<ToastHandle> showUndo(QWidget *, const QString &, UndoActions) override { return nullptr; }
    void showError(QWidget *, const QString &title, const QString &) override { titles << title; }
    void showMinimal(QWidget *, const QString &message) override { titles << message; }
    void showWarning(QWidget *, const QString &title, const QString &) override {
        titles << QStringLiteral("warning: ") + title;
    }
    QStringList titles;
};

} // namespace

class SupportPagesTest : public QObject {
    Q_OBJECT

private slots:
    // The cards are built before they join the page; their pills still paint
    // in the theme the page is shown in.
    void pillsTakeTheShownTheme() {
        Harness h;
        h.signIn();
        // Dark is applied before the page opens, so cards built outside the window have to pick it
        // up when they join it.
        AppTheme::apply(&h.window, AppTheme::dark());
        QVERIFY(h.openSupport());
        const ThemeData &dark = AppTheme::dark();
        const auto colourOf = [&](const QString &name) {
            // The cast is unchecked, so each name passed in must belong to a SupPill that exists.
            return static_cast<sup::SupPill *>(h.waitFind<QWidget>(name))->colour();
        };
        QCOMPARE(colourOf(QStringLiteral("support_ticket_unread_spt-0001")), dark.status.warning);
        QCOMPARE(colourOf(QStringLiteral("support_ticket_number_spt-0001")), dark.colors.onSurfaceVariant);
        QCOMPARE(colourOf(QStringLiteral("support_hero_open")), dark.colors.primary);
        QCOMPARE(h.waitFind<sup::SupDot>(QStringLiteral("support_hero_online_dot"))->colour(), dark.status.active);
        // The page is already shown here: pills have to follow a later change of theme too, not
        // just the theme at creation.
        AppTheme::apply(&h.window, AppTheme::light());
        QCOMPARE(colourOf(QStringLiteral("support_hero_unread")), AppTheme::light().status.warning);
    }

    void ticketWithTwoPicturesGetsTheTeamsAnswer() {
        Harness h;
        h.signIn();
        sup::SupportHubPage *page = h.openSupport();
        QVERIFY(page);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_hero_card")));
        // The sample ticket waiting for the café: its number badge and its unread count.
        const auto pillText = [&](const QString &name) {
            return static_cast<sup::SupPill *>(h.waitFind<QWidget>(name))->text();
        };
        QCOMPARE(pillText(QStringLiteral("support_ticket_unread_spt-0001")), QStringLiteral("1 جدید"));
        QCOMPARE(pillText(QStringLiteral("support_ticket_number_spt-0001")), QStringLiteral("TK-140501"));
        shootAll(&h.window, QStringLiteral("hub"));

        // The shell's action button offers the new ticket.
        auto *dial = h.waitFind<SpeedDialRegistrar>(QStringLiteral("support_speed_dial"));
        QVERIFY(dial);
        QCOMPARE(dial->config().options.size(), 1);
        QCOMPARE(dial->config().options[0].label, QStringLiteral("تیکت جدید"));
        // Runs the option's action directly, without opening the dial or clicking its entry.
        dial->config().options[0].onTap();
        QApplication::processEvents();
        // The cast gives null for any other kind of sheet, so the check below covers both "a sheet
        // opened" and "the right one".
        auto *sheet = qobject_cast<sup::NewTicketSheet *>(page->topSheet());
        QVERIFY(sheet);
        // Nothing is sent without a subject and a message.
        press(h.find<QAbstractButton>(QStringLiteral("support_new_submit")));
        // The form was sent empty: the error has to appear and the sheet has to stay open for the
        // steps below.
        QVERIFY(h.find<QWidget>(QStringLiteral("support_new_subject_error")));
        // The spaces around the subject are deliberate; the expected body below has the text
        // without them.
        h.find<QLineEdit>(QStringLiteral("support_new_subject"))
            ->setText(QStringLiteral("  چاپگر فیش قطع می‌شود "));
        h.find<QPlainTextEdit>(QStringLiteral("support_new_message"))
            ->setPlainText(
                QStringLiteral("از صبح چاپگر صندوق هر چند دقیقه قطع می‌شود."));
        press(h.find<QAbstractButton>(QStringLiteral("support_new_priority_high")));
        // The branch is the app's picker, like the department; none chosen is every branch.
        auto *branch = h.find<AppSelectInputField>(QStringLiteral("support_new_branch"));
        QVERIFY(branch);
        QVERIFY(!branch->value());
        branch->choose(standin::kBranchNorthId);
        QCOMPARE(branch->value(), std::optional<QString>(standin::kBranchNorthId));
        // Two answers are queued, one for each time the picker is opened, so the pictures arrive
        // one by one.
        h.picker->answers << PickedImageFile{h.picture(QStringLiteral("receipt.png"), QColor(0xF59E0B))}
                          << PickedImageFile{h.picture(QStringLiteral("screen.png"), QColor(0x229ED9))};
        press(h.find<QAbstractButton>(QStringLiteral("support_attachments_dropzone")));
        // Waits for one picture before asking for the next, which keeps the order of the
        // attachments fixed for the comparison of the body.
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachments().pending().size() == 1; }, 10000));
        press(h.waitFind<QAbstractButton>(QStringLiteral("support_attachments_add")));
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachments().pending().size() == 2; }, 10000));
        shootAll(&h.window, QStringLiteral("new_ticket"));
        // Taken before sending, as the new-ticket sheet gives way to the conversation afterwards
        // and may no longer exist.
        const QList<Json> payloads = sheet->attachments().payloads();
        press(h.find<QAbstractButton>(QStringLiteral("support_new_submit")));
        // The list is loaded from the same path with GET, so the wait has to look for a POST and
        // not for just any request.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !h.cloud->fake()
                            .requestsTo(QStringLiteral("/v1/vendor/support/tickets"), QStringLiteral("POST"))
                            .isEmpty();
            },
            10000));
        const auto posts =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/support/tickets"), QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // The category was never chosen in the test, so "technical" is the form's preset. Priority
        // and branch come from the choices above.
        Json expected =
            Json::object({{"subject", "چاپگر فیش قطع می‌شود"},
                          {"category", "technical"},
                          {"message", "از صبح چاپگر صندوق هر چند دقیقه قطع می‌شود."},
                          {"branch_id", standin::kBranchNorthId.toStdString()},
                          {"priority", "high"}});
        expected["attachments"] = Json::array({payloads[0], payloads[1]});
        QCOMPARE(dumped(posts.last().json()), dumped(expected));
        // The payload must not carry a field named "bytes".
        QCOMPARE(dumped(payloads[0]).contains(QStringLiteral("\"bytes\"")), false);

        // The new ticket's conversation opens with both pictures.
        sup::TicketConversationSheet *conversation = nullptr;
        // The assignment inside the condition keeps the pointer for the steps below once the right
        // sheet is on top.
        QVERIFY(QTest::qWaitFor(
            [&] { return (conversation = qobject_cast<sup::TicketConversationSheet *>(page->topSheet())) != nullptr; },
            10000));
        // The sheet opens before its messages are there; reading the thread makes sense only once
        // the phase is data.
        QVERIFY(QTest::qWaitFor([&] { return conversation->conversation().phase() == sup::LoadPhase::data; }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return h.window.findChildren<QWidget *>(QStringLiteral("support_message_picture")).size() == 2; },
            10000));
        // A picture of the thread opens whole in its preview, which closes again.
        tap(h.window.findChildren<QWidget *>(QStringLiteral("support_message_picture")).first());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_image_preview")));
        {
            // Its wheel zooms out again from the top of a zoomed picture: the
            // app-wide wheel smoothing leaves the preview's own wheel alone.
            QiroAppScrollBehavior::install();
            auto *picture = h.waitFind<QLabel>(QStringLiteral("support_image_preview_picture"));
            // QScrollArea makes its viewport the parent of the widget it shows, so the second
            // parent up from the label is the scroll area.
            auto *view = qobject_cast<QScrollArea *>(picture->parentWidget()->parentWidget());
            QVERIFY(view);
            QVERIFY(view->window()->width() >= 600);
            // The steps below compare pixmap widths, so they need the loaded picture first. The
            // source is 64 px wide, which is above the 48 px asked for here.
            QVERIFY(QTest::qWaitFor([&] { return picture->pixmap().width() > 48; }, 10000));
            // One notch is an angle delta of 120; positive values zoom in and negative ones zoom
            // out. The event goes to the viewport, where a real wheel event would arrive.
            auto wheel = [&](int notches) {
                const QPointF at(20, 20);
                QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view->viewport(), &e);
            };
            wheel(1);
            wheel(1);
            const int zoomed = picture->pixmap().width();
            // The picture now overflows the view and stands at the very top. A wheel that merely
            // scrolled would move the bar on the next step, while the preview's own wheel has to
            // shrink the picture.
            QVERIFY(view->verticalScrollBar()->maximum() > 0);
            QCOMPARE(view->verticalScrollBar()->value(), 0);
            wheel(-1);
            QVERIFY(picture->pixmap().width() < zoomed);
        }
        press(h.waitFind<QAbstractButton>(QStringLiteral("support_image_preview_close")));
        // Closing the preview must uncover the same conversation object, not a new one.
        QVERIFY(QTest::qWaitFor([&] { return page->topSheet() == conversation; }, 5000));

        // A reply, then the team's answer arrives by the conversation's poll.
        const QString reply = QStringLiteral("عکس فیش را فرستادم.");
        h.find<QPlainTextEdit>(QStringLiteral("support_reply_text"))->setPlainText(reply);
        press(h.find<QAbstractButton>(QStringLiteral("support_reply_send")));
        const QString ticketId = conversation->conversation().ticketId();
        const QString replyPath = QStringLiteral("/v1/vendor/support/tickets/") + ticketId + QStringLiteral("/reply");
        // The path holds the id of the ticket just created, so this wait cannot be met by a reply
        // to another ticket.
        QVERIFY(h.cloud->fake().waitForRequest(replyPath, 10000));
        const auto replies = h.cloud->fake().requestsTo(replyPath, QStringLiteral("POST"));
        QCOMPARE(dumped(replies.last().json()), dumped(Json::object({{"message", reply.toStdString()}})));
        // The key is the temporary id that the message has in the thread until the cloud has
        // answered.
        QVERIFY(replies.last().header("idempotency-key").startsWith("temp-"));
        // Exactly one message may have this text, and it must be marked as sent: the local copy
        // turns into the stored one and does not stay beside it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto &d = conversation->conversation().detail();
                return d && countOf(d->messages, reply) == 1 &&
                       d->messages.last().delivery == sup::DeliveryStatus::sent;
            },
            10000));
        // The poll's timer hangs on the test clock, so a plain wait would never see the answer. A
        // last message that is not the vendor's is the team's.
        QVERIFY(h.waitTicking([&] {
            const auto &d = conversation->conversation().detail();
            return d && !d->messages.last().isVendor();
        }));
        // With the team's answer the ticket waits for the café again.
        QCOMPARE(conversation->conversation().detail()->ticket.status, sup::TicketStatus::waitingVendor);
        shootAll(&h.window, QStringLiteral("conversation"));

        // Closed from its information, after one question.
        press(h.find<QAbstractButton>(QStringLiteral("support_conversation_info")));
        auto *info = h.waitFind<QWidget>(QStringLiteral("support_info_sheet"));
        QVERIFY(info);
        // Each row but the first sits under a painted 1 px line.
        const QList<QWidget *> lines = info->findChildren<QWidget *>(QStringLiteral("support_info_divider"));
        QVERIFY(lines.size() >= 5);
        // Lines have no width before the layout has run, so the grab below must wait for it.
        QTRY_VERIFY(lines.first()->isVisible() && lines.first()->width() > 10);
        const QImage drawn = lines.first()->grab().toImage();
        // The grab is in device pixels: at a ratio of 1 the image is 1 pixel high, at a ratio of 2
        // it is 2.
        QCOMPARE(drawn.height(), 1 * qRound(drawn.devicePixelRatio()));
        // A widget that paints nothing would leave this pixel transparent; any alpha above 0
        // proves that the line is drawn.
        QVERIFY(qAlpha(drawn.pixel(drawn.width() / 2, 0)) > 0);
        shootAll(&h.window, QStringLiteral("info"));
        press(h.find<QAbstractButton>(QStringLiteral("support_info_close_ticket")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_close_question")));
        shootAll(&h.window, QStringLiteral("close_question"));
        press(h.find<QAbstractButton>(QStringLiteral("support_close_confirm")));
        QVERIFY(h.cloud->fake().waitForRequest(
            QStringLiteral("/v1/vendor/support/tickets/") + ticketId + QStringLiteral("/close"), 10000));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_conversation_closed")));
        // Closing the ticket also closes the question and the information sheet, which leaves the
        // conversation on top.
        QVERIFY(!h.find<QWidget>(QStringLiteral("support_info_sheet")));
        QCOMPARE(page->topSheet(), conversation);
        shootAll(&h.window, QStringLiteral("conversation_closed"));
    }

    // A ticket id goes into the path as one segment: one holding "/", "?" or
    // "#" reaches no other ticket's route.
    void ticketIdsStayOneSegmentOfThePath() {
        Harness h;
        h.signIn();
        // A repository of its own over the signed-in client, so the calls go out without any page
        // in between.
        sup::SupportRepository repo(h.root().apiClient());
        // Drops the requests made by signing in, so the list compared at the end holds only the
        // three calls below.
        h.cloud->fake().clearRequests();
        // Runs a task to its end and returns true only for an AppError that is not a network
        // error. A connection that failed would say nothing about the route, so it does not count
        // as a refusal.
        const auto refused = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (const AppError &e) {
                return e.code() != AppErrorCode::networkError;
            }
            return false;
        };
        QVERIFY(refused(repo.getTicketDetail(QStringLiteral("spt-0001/reply"))));
        QVERIFY(refused(repo.closeTicket(QStringLiteral("spt-0001?all=1"))));
        QVERIFY(refused(repo.replyTicket(QStringLiteral("spt-0001#"), QStringLiteral("x"), {}, QStringLiteral("k"))));
        QStringList sent;
        // The filter looks at the path, but rawPath is kept, because only the raw form still shows
        // the percent escapes.
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.startsWith(QLatin1String("/v1/vendor/support/tickets/")))
                sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        // Each special character is escaped inside the id's segment: "/" as %2F, "?" as %3F and
        // "#" as %23. The "/close" and "/reply" after it are real separators.
        QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/support/tickets/spt-0001%2Freply"),
                                    QStringLiteral("PATCH /v1/vendor/support/tickets/spt-0001%3Fall%3D1/close"),
                                    QStringLiteral("POST /v1/vendor/support/tickets/spt-0001%23/reply")}));
    }

    // The first load turns a 28 px ring in the thread; the messages take its place.
    void firstLoadShowsTheRing() {
        Harness h;
        h.signIn();
        sup::SupportHubPage *page = h.openSupport();
        QVERIFY(page);
        // Holds back the next GET of this ticket by 1500 ms. It must be set before the card is
        // pressed, or the ring could be gone before the test looks for it.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/support/tickets/spt-0001"),
                                  std::chrono::milliseconds(1500), 1, QStringLiteral("GET"));
        press(h.waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0001")));
        auto *conversation = qobject_cast<sup::TicketConversationSheet *>(page->topSheet());
        QVERIFY(conversation);
        auto *ring = h.waitFind<qiro::app::AppSpinner>(QStringLiteral("support_conversation_loading"));
        QVERIFY(ring);
        QCOMPARE(ring->size(), QSize(28, 28));
        QVERIFY(QTest::qWaitFor([&] { return conversation->conversation().phase() == sup::LoadPhase::data; }, 10000));
        QTRY_VERIFY(!h.find<QWidget>(QStringLiteral("support_conversation_loading")));
    }

    void aRetriedReplyWhoseAnswerWasLostIsStoredOnce() {
        Harness h;
        h.signIn();
        sup::SupportHubPage *page = h.openSupport();
        QVERIFY(page);
        press(h.waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0001")));
        auto *conversation = qobject_cast<sup::TicketConversationSheet *>(page->topSheet());
        QVERIFY(conversation);
        QVERIFY(QTest::qWaitFor([&] { return conversation->conversation().phase() == sup::LoadPhase::data; }, 10000));
        const QString path = QStringLiteral("/v1/vendor/support/tickets/spt-0001/reply");
        sup::SupportRepository &repo = h.root().supportModule().state().repository();
        // While no detail is loaded the state counts as sending, so a wait for sent or failed
        // simply goes on.
        const auto lastDelivery = [&] {
            const auto &d = conversation->conversation().detail();
            return d ? d->messages.last().delivery : sup::DeliveryStatus::sending;
        };

        // The cloud stores the reply but its answer is lost; the network layer
        // sends the request again by itself, with the same key.
        qiro::testkit::loseNextStandInSupportReplyAnswers(*h.cloud, 1);
        const QString first = QStringLiteral("عرض کاغذ ۸۰ میلی‌متر است.");
        h.find<QPlainTextEdit>(QStringLiteral("support_reply_text"))->setPlainText(first);
        press(h.find<QAbstractButton>(QStringLiteral("support_reply_send")));
        QVERIFY(QTest::qWaitFor([&] { return lastDelivery() == sup::DeliveryStatus::sent; }, 15000));
        auto sent = h.cloud->fake().requestsTo(path, QStringLiteral("POST"));
        // Two requests for one press of the button: the first was stored but lost its answer, the
        // second is the automatic repeat.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("idempotency-key"), sent[1].header("idempotency-key"));
        // Asks the cloud afresh instead of reading the open sheet, so a reply stored twice could
        // not stay hidden behind the local copy.
        QCOMPARE(countOf(waitFor(repo.getTicketDetail(QStringLiteral("spt-0001"))).messages, first), 1);

        // A reply that fails shows its mark; the retry sends the same key.
        h.cloud->fake().failNext(path, 503, 1, {}, QStringLiteral("POST"));
        const QString second = QStringLiteral("چاپگر را هم خاموش و روشن کردم.");
        h.find<QPlainTextEdit>(QStringLiteral("support_reply_text"))->setPlainText(second);
        press(h.find<QAbstractButton>(QStringLiteral("support_reply_send")));
        // One 503 is enough to mark the reply as failed, so this error is not repeated
        // automatically as the lost answer was.
        QVERIFY(QTest::qWaitFor([&] { return lastDelivery() == sup::DeliveryStatus::failed; }, 15000));
        // The id has to be read now, while the message is still local; it names the retry button
        // and is also the idempotency key.
        const QString localId = conversation->conversation().detail()->messages.last().id;
        shootAll(&h.window, QStringLiteral("conversation_failed"));
        press(h.waitFind<QAbstractButton>(QStringLiteral("support_retry_") + localId));
        QVERIFY(QTest::qWaitFor([&] { return lastDelivery() == sup::DeliveryStatus::sent; }, 15000));
        sent = h.cloud->fake().requestsTo(path, QStringLiteral("POST"));
        // Two requests from the first reply and two from the second: the failed one and the retry.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[2].header("idempotency-key"), localId.toUtf8());
        QCOMPARE(sent[3].header("idempotency-key"), localId.toUtf8());
        // The thread holds each reply once after a reload.
        waitFor(conversation->conversation().refresh(true));
        // The reload replaces the local thread with the cloud's, where a leftover local copy would
        // show as a second match.
        QCOMPARE(countOf(conversation->conversation().detail()->messages, first), 1);
        QCOMPARE(countOf(conversation->conversation().detail()->messages, second), 1);
    }

    void chipsAndSearchFilterTheList() {
        Harness h;
        h.signIn();
        sup::SupportHubPage *page = h.openSupport();
        QVERIFY(page);
        const QString path = QStringLiteral("/v1/vendor/support/tickets");
        press(h.find<QAbstractButton>(QStringLiteral("support_chip_resolved_closed")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0003")));
        // The old cards may still be visible for a moment after the new one appears, so the test
        // waits until the filtered-out ticket has gone.
        QVERIFY(
            QTest::qWaitFor([&] { return !h.find<QWidget>(QStringLiteral("support_ticket_card_spt-0001")); }, 10000));
        // One chip covers two statuses, sent as a single value separated by a comma.
        QCOMPARE(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).last().queryValue(u"status"),
                 QStringLiteral("resolved,closed"));
        press(h.find<QAbstractButton>(QStringLiteral("support_chip_all")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0001")));
        // Counted after the chips have made their requests, so that the search can be measured as
        // exactly one more.
        const int before = static_cast<int>(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size());
        // The spaces around the word are there to be trimmed; the query below carries the word
        // alone.
        typeInto(h.find<QLineEdit>(QStringLiteral("support_search")), QStringLiteral(" زیرزمین "));
        // One request for the whole word, 350 ms after the last key.
        h.clock.advance(std::chrono::milliseconds(349));
        QApplication::processEvents();
        // At 349 ms nothing may have gone out; the next millisecond reaches the 350 ms delay.
        QCOMPARE(static_cast<int>(h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size()), before);
        h.clock.advance(std::chrono::milliseconds(1));
        QVERIFY(h.cloud->fake().waitForRequest(path, 10000, before + 1));
        const auto last = h.cloud->fake().requestsTo(path, QStringLiteral("GET")).last();
        QCOMPARE(last.queryValue(u"search"), QStringLiteral("زیرزمین"));
        // The "all" chip is selected again, so the status filter must be gone and not sent along
        // with the search.
        QVERIFY(last.queryValue(u"status").isEmpty());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_empty")));
        // The text has to be the one for filters without a match, as tickets do exist.
        QCOMPARE(h.find<QLabel>(QStringLiteral("support_empty_description"))->text(),
                 QStringLiteral("هیچ تیکتی با فیلترهای انتخاب شده یافت نشد."));
        shootAll(&h.window, QStringLiteral("hub_empty"));
    }

    // On a narrow window the bottom bar and the new-ticket button float over the list:
    // the last ticket scrolls clear of both.
    void theLastTicketScrollsClearOfTheFloatingButtons() {
        Harness h;
        h.signIn();
        QVERIFY(h.openSupport());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("support_ticket_card_spt-0001")));
        auto *scroll = h.find<QScrollArea>(QStringLiteral("support_scroll"));
        QVERIFY(scroll);
        h.window.resize(600, 560); // short enough that the tickets overflow
        using Metrics = QiroBottomNavigationMetrics;
        // Scrolls to the end, finds the lowest bottom edge of a visible ticket card and returns
        // the room left under it. With a viewport 500 px high and a last card ending at 350, that
        // is 150. Without a visible card it returns -1, which fails the check.
        const auto roomBelowLastTicket = [&] {
            // Set again on each call, because the maximum changes while the layout settles after
            // the resize.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            int lowest = 0;
            for (QWidget *card : scroll->widget()->findChildren<QWidget *>())
                if (card->objectName().startsWith(QStringLiteral("support_ticket_card_")) && card->isVisible())
                    lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
            return lowest > 0 ? scroll->viewport()->height() - lowest : -1;
        };
        // Tries again until the new layout is in place; if it never fits, the message gives the
        // room that was measured.
        QTRY_VERIFY2(roomBelowLastTicket() >= Metrics::kBarSpace + Metrics::kFab,
                     qPrintable(QString::number(roomBelowLastTicket())));
    }

    void channelLinks_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("system"); // 0 opens it, 1 has nothing to open it with, 2 fails
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("toast"); // empty: none
        const QString noApp = QStringLiteral("warning: عدم امکان بازگشایی پیوند");
        const QString failed = QStringLiteral("خطا");
        // The plus, spaces, brackets and dash go, and so do the two Persian digits: 98, 21, 9100
        // and 34 remain.
        QTest::newRow("phone keeps digits only") << "phone"
                                                 << "+98 (21) 9100-۱۲34" << 0 << "tel:9821910034"
                                                 << "";
        QTest::newRow("https chat link") << "whatsapp"
                                         << "https://wa.me/982191001234" << 0 << "https://wa.me/982191001234"
                                         << "";
        // The address is handed over, so it is recorded, and the refusal then shows as a warning
        // and not as an error.
        QTest::newRow("nothing opens it") << "whatsapp"
                                          << "https://wa.me/982191001234" << 1 << "https://wa.me/982191001234" << noApp;
        QTest::newRow("the system's call fails") << "telegram"
                                                 << "https://t.me/qiro_support" << 2 << "" << failed;
        QTest::newRow("a phone without digits") << "phone"
                                                << "تماس" << 0 << "" << failed;
        // The launcher would open anything in this row, so an empty record means that the card
        // itself refused the link.
        QTest::newRow("plain http refused") << "telegram"
                                            << "http://t.me/qiro_support" << 0 << "" << failed;
        QTest::newRow("another scheme refused") << "whatsapp"
                                                << "file:///etc/passwd" << 0 << "" << failed;
    }
    void channelLinks() {
        QFETCH(QString, channel);
        QFETCH(QString, link);
        QFETCH(int, system);
        QFETCH(QString, opened);
        QFETCH(QString, toast);
        sup::SupportSummary summary;
        // The three links get the same value, so one row can test any channel by its name alone.
        summary.hotlinePhone = link;
        summary.whatsappUrl = link;
        summary.telegramUrl = link;
        FakeUrlLauncher launcher;
        // Turns the column into the fake's two switches: 0 gives opens without fails, 1 clears
        // opens, and 2 sets fails.
        launcher.opens = system != 1;
        launcher.fails = system == 2;
        RecordingToasts toasts;
        sup::SupportHeroCard card(summary, sup::HeroCardServices{launcher, toasts, nullptr});
        card.openChannel(channel);
        QCOMPARE(launcher.launched, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        // The whole list is compared, so a second toast or an unexpected one on success also fails
        // the row.
        QCOMPARE(toasts.titles, toast.isEmpty() ? QStringList{} : QStringList{toast});
    }

    void tutorialResetForgetsProgressHereAndInTheCloud() {
        Harness h;
        h.signIn();
        tutorial::TutorialModule &tutorials = h.root().tutorialModule();
        tutorial::TutorialRepository &repo = tutorials.repository();
        waitFor(repo.markCompleted(QStringLiteral("employees_add")));
        waitFor(repo.markCompleted(QStringLiteral("employees_intro")));
        const QString progress = QStringLiteral("/v1/vendor/tutorial-progress");
        // Waits for both uploads, so that the last PATCH read below is the one for
        // employees_intro.
        QVERIFY(h.cloud->fake().waitForRequest(progress, 10000, 2));
        QCOMPARE(dumped(h.cloud->fake().requestsTo(progress, QStringLiteral("PATCH")).last().json()),
                 QStringLiteral(R"({"completed_id":"employees_intro"})"));
        // The key contains the user's id, so progress is kept apart for each account on the
        // device.
        const QString key =
            QStringLiteral("qiro.tutorial.") + standin::kOwnerUserId + QStringLiteral(".completed.employees_intro");
        QCOMPARE(h.root().sharedPreferences().getBool(key), std::optional<bool>(true));
        // With the switch off a page view starts nothing.
        h.view->router().go(QStringLiteral("/employees"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("employees_page")));
        QVERIFY(!tutorials.controller().isActive());
        QVERIFY(!h.find<QWidget>(QStringLiteral("tutorial_overlay")));

        // The reset forgets both, here and in the cloud.
        qiro::common::spawn(tutorials.resetAllTutorials(), QStringLiteral("tutorial reset"));
        // The reset was started with spawn and runs in the background, so its effects have to be
        // waited for.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !repo.isCompleted(QStringLiteral("employees_intro")) &&
                       !repo.isCompleted(QStringLiteral("employees_add"));
            },
            10000));
        // The key must be gone altogether, not merely set to false.
        QVERIFY(!h.root().sharedPreferences().containsKey(key));
        QVERIFY(h.cloud->fake().waitForRequest(progress + QStringLiteral("/employees_intro"), 10000));
        QVERIFY(h.cloud->fake().waitForRequest(progress + QStringLiteral("/employees_add"), 10000));
        // Fetches the list anew from the cloud on each try: a request that has arrived does not by
        // itself show that nothing is left.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList left =
                    waitFor(tutorial::TutorialRemoteApi(h.root().cloud().apiClient()).fetchCompletedIds());
                return left.isEmpty();
            },
            10000));
    }

    // A completion the preferences refuse to keep reaches the caller.
    void tutorialCompletionThatCannotBeKeptFails() {
        Harness h;
        h.signIn();
        auto backend = std::make_unique<MemoryPreferencesBackend>();
        // Makes the preferences refuse each write, while the cloud and the signed-in user stay
        // usable.
        backend->failWrites = true;
        SharedPreferences prefs(std::move(backend));
        tutorial::TutorialRemoteApi remote(h.root().cloud().apiClient());
        // Built by hand, because the app's own repository uses preferences that do accept writes.
        tutorial::TutorialRepository repo(remote, prefs, [] { return std::optional<QString>(standin::kOwnerUserId); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitFor(repo.markCompleted(QStringLiteral("employees_add"))));
    }

    void employeesTutorialSpotlightsTheAddButton() {
        Harness h(true);
        h.signIn();
        tutorial::TutorialController &controller = h.root().tutorialModule().controller();
        h.view->router().go(QStringLiteral("/employees"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("employees_page")));
        // Needs the moving clock: the tutorial starts after the page is shown and not in the same
        // step.
        QVERIFY(h.waitTicking([&] { return controller.isActive(); }));
        QCOMPARE(controller.current().tutorialId, std::optional<QString>(QStringLiteral("employees_intro")));
        tutorial::TutorialOverlay *overlay = nullptr;
        // All three must hold together, as the overlay can exist before it has a spotlight or a
        // tooltip.
        QVERIFY(h.waitTicking([&] {
            overlay = h.find<tutorial::TutorialOverlay>(QStringLiteral("tutorial_overlay"));
            return overlay && overlay->shownRect() && h.find<QWidget>(QStringLiteral("tutorial_tooltip"));
        }));
        // The spotlight sits on the page's add dial in the shell, grown by the step's padding.
        QWidget *add = h.root().tutorialKeys().targetFor(QStringLiteral("fab_add_employee"));
        // The target is a widget that contains the dial, so the button is looked for among its
        // children.
        QVERIFY(add && add->findChild<SpeedDialFab *>());
        // Both corners are mapped to the window and subtracted, which gives the target's position
        // in the overlay's own coordinates, as used by shownRect.
        const QPoint at = add->mapTo(&h.window, QPoint(0, 0)) - overlay->mapTo(&h.window, QPoint(0, 0));
        // The padding is 8 px on each side: a target at (500, 700) gives a spotlight starting at
        // (492, 692).
        QCOMPARE(overlay->shownRect()->topLeft(), QPointF(at) - QPointF(8, 8));
        QCOMPARE(h.find<QLabel>(QStringLiteral("tutorial_tooltip_counter"))->text(), QStringLiteral("گام ۱ از ۱"));
        // The only step is also the first, so there is nothing to go back to.
        QVERIFY(!h.find<QWidget>(QStringLiteral("tutorial_tooltip_previous")));
        overlay->setGlowValue(0.6);
        shootAll(&h.window, QStringLiteral("tutorial_overlay"));
        press(h.waitFind<QAbstractButton>(QStringLiteral("tutorial_tooltip_next")));
        QVERIFY(h.waitTicking([&] { return !controller.isActive(); }));
        tutorial::TutorialRepository &repo = h.root().tutorialModule().repository();
        // Finishing the single step records two ids, the add button's and the introduction's.
        QVERIFY(repo.isCompleted(QStringLiteral("employees_add")));
        QVERIFY(repo.isCompleted(QStringLiteral("employees_intro")));
        // The overlay may outlast the active state for a while, so its removal is waited for
        // separately with the clock moving.
        QVERIFY(h.waitTicking([&] { return !h.find<QWidget>(QStringLiteral("tutorial_overlay")); }));
    }
};

// Unlike a guiless main, this one creates a QApplication, which the widgets, pixmaps and
// screenshots here need.
QTEST_MAIN(SupportPagesTest)
#include "tst_support_pages.moc"
