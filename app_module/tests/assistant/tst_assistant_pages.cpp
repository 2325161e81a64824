// The assistant in the real composition root against the stand-in: the
// floating button for users who may use it, a streamed reply typed out in the
// sheet, the report with its charts and cards, a food proposed and created
// once confirmed (the catalog then holds it), the menu-link confirmation card,
// and a food's photo enhanced from its form and saved with it. Screenshots of
// the chat with each card kind and of the enhance sheet.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/http/http_request.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"
#include "features/assistant/module/assistant_module.h"
#include "features/assistant/presentation/ai_before_after_slider.h"
#include "features/assistant/presentation/ai_chat_sheet.h"
#include "features/assistant/presentation/ai_chat_widgets.h"
#include "features/assistant/presentation/ai_enhance_sheet.h"
#include "features/assistant/presentation/upload_custom_template_sheet.h"
#include "features/assistant/state/ai_chat_notifier.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/lan/module/lan_hub_module.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using namespace qiro::app::assistant;
using namespace std::chrono_literals;
using Json = qiro::common::json::Json;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;

namespace {

// The picker the root is given, made before it.
struct AssistantFakes {
    FakeImagePicker *picker = nullptr;
};

struct Harness : AssistantFakes, apptest::PageHarness {
    Harness() : AssistantFakes(), apptest::PageHarness(pageOptions(this)) {}
    static Options pageOptions(Harness *self) {
        // The chat may stand in a window of its own: looked for and shot in every window.
        Options o{.height = 860,
                  .shots = {.prefix = QStringLiteral("assistant"), .settleMs = 300},
                  .waitMs = 15000,
                  .findInAnyWindow = true};
        o.adjust = [self](CompositionRootOptions &r) {
            r.urlLauncher = std::make_unique<FakeUrlLauncher>();
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
        };
        return o;
    }
    AiChatNotifier &chat() { return root().assistantModule().chat(); }
    int cloudCount(const char *sql) {
        auto st = cloud->db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }
    void signIn(const QString &phone = standin::kOwnerPhone) { signInAtCentre(phone); }
    // Sends through the sheet's input bar and waits for the whole reply.
    bool ask(AiChatSheet *sheet, const QString &text) {
        const qsizetype before = chat().messages().size();
        sheet->inputBar()->field()->setPlainText(text);
        QTest::mouseClick(sheet->inputBar()->sendButton(), Qt::LeftButton);
        return QTest::qWaitFor(
            [&] { return chat().messages().size() >= before + 2 && !chat().isStreaming() && !sheet->isBusy(); }, 20000);
    }
    // Lets the typewriter finish on the test clock.
    void typeOut() {
        for (int i = 0; i < 400; ++i) {
            clock.advance(22ms);
            QCoreApplication::processEvents();
        }
    }
};

AiChatSheet *openChat(Harness &h) {
    auto *fab = h.waitFind<QAbstractButton>(QStringLiteral("ai_fab"));
    if (!fab) return nullptr;
    QTest::mouseClick(fab, Qt::LeftButton);
    AiChatSheet *sheet = h.waitFind<AiChatSheet>(QStringLiteral("ai_chat_sheet"));
    // The messages take the spinner's place once the sheet has come in.
    if (sheet) h.clock.advance(300ms);
    return sheet;
}

} // namespace

class TestAssistantPages : public QObject {
    Q_OBJECT

private slots:
    void chatProposesAndCreatesAFood() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        AiChatSheet *sheet = openChat(h);
        QVERIFY(sheet);
        QVERIFY(sheet->emptyState()->isVisible());
        h.shootAll(QStringLiteral("chat_empty"));

        // The sixth suggestion proposes a food; the reply streams and types out.
        auto *starter = h.find<QPushButton>(QStringLiteral("ai_starter_5"));
        QVERIFY(starter);
        QTest::mouseClick(starter, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !h.chat().isStreaming() && !sheet->isBusy(); }, 20000));
        QVERIFY(!sheet->emptyState()->isVisible());
        const AiChatMessage proposal = h.chat().messages().last();
        QVERIFY(proposal.content.contains(QStringLiteral("آیا مایلید")));
        AiChatBubble *bubble = sheet->bubbleOf(proposal.id);
        QVERIFY(bubble);
        QVERIFY(bubble->typewriter()->visibleCount() < proposal.content.size());
        h.typeOut();
        QVERIFY(bubble->typewriter()->isCompleted());
        QVERIFY(bubble->typewriter()->view()->toPlainText().contains(QStringLiteral("برگر دوبل")));
        h.shootAll(QStringLiteral("chat_proposal"));

        // Agreeing through the follow-up chip creates the food on the stand-in.
        auto *yes = h.waitFind<QPushButton>(QStringLiteral("ai_follow_up_0"));
        QVERIFY(yes);
        QVERIFY(yes->text().startsWith(QStringLiteral("بله")));
        QTest::mouseClick(yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return h.chat().messages().size() == 4 && !sheet->isBusy(); }, 20000));
        const AiChatMessage done = h.chat().messages().last();
        QCOMPARE(done.executedActions.value(0).tool, QStringLiteral("create_food"));
        QVERIFY(done.executedActions.value(0).isSuccess());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_action_card_create_food")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_highlight_card")));
        h.typeOut();
        h.shootAll(QStringLiteral("chat_created_food"));
        // The catalog holds it.
        const Json created = done.executedActions.value(0).value("food");
        const QString path =
            QStringLiteral("/v1/vendor/foods/") + QString::fromStdString(created["id"].get<std::string>());
        const auto food = waitFor(h.root().cloud().apiClient().get(path));
        QCOMPARE(QString::fromStdString(food.data.value("name", std::string())), QStringLiteral("برگر دوبل"));
        // The highlight's shortcut: the food's form in its full-screen sheet over the chat, which stays.
        auto *open = h.waitFind<QAbstractButton>(QStringLiteral("ai_highlight_edit"));
        QVERIFY(open);
        const QString before = h.view->router().location();
        QTest::mouseClick(open, Qt::LeftButton);
        QiroBottomSheet *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))); },
                                10000));
        QVERIFY(h.find<QWidget>(QStringLiteral("ai_chat_sheet")));
        QCOMPARE(h.view->router().location(), before);
        // It holds the created food.
        auto *name = h.waitFind<AppTextField>(QStringLiteral("food_form_name"));
        QVERIFY(name);
        QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("برگر دوبل"), 10000);
        h.shootAll(QStringLiteral("chat_food_form"));
        form->closeWith(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(h.find<QWidget>(QStringLiteral("ai_chat_sheet")));
    }

    // After a sign-out the owner of another vendor opens the chat: empty, and
    // the first account's conversation is not carried on.
    void anotherAccountStartsWithAnEmptyChat() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        AiChatSheet *sheet = openChat(h);
        QVERIFY(sheet);
        auto *starter = h.find<QPushButton>(QStringLiteral("ai_starter_5"));
        QVERIFY(starter);
        QTest::mouseClick(starter, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !h.chat().isStreaming() && !sheet->isBusy(); }, 20000));
        QVERIFY(!h.chat().messages().isEmpty());
        QVERIFY(h.chat().conversationId());

        waitFor(h.auth().signout());
        h.signInAtCentre(standin::kOtherOwnerPhone);
        h.view->router().go(QStringLiteral("/foods"));
        sheet = openChat(h);
        QVERIFY(sheet);
        QVERIFY(h.chat().messages().isEmpty());
        QVERIFY(!h.chat().conversationId());
        QVERIFY(sheet->emptyState()->isVisible());
    }

    void reportShowsChartsAndCards() {
        Harness h;
        h.signIn();
        AiChatSheet *sheet = openChat(h);
        QVERIFY(sheet);
        QVERIFY(h.ask(sheet, QStringLiteral("گزارش فروش هفته را نشان بده")));
        h.typeOut();
        for (const char *name : {"ai_chart_card_line", "ai_chart_card_bar", "ai_sales_card", "ai_popular_card",
                                 "ai_metrics_strip", "ai_dependency_chain"})
            QVERIFY2(h.waitFind<QWidget>(QString::fromLatin1(name)), name);
        // The chain counts its steps in plain digits.
        const QString chain = h.find<QLabel>(QStringLiteral("ai_dependency_chain_heading"))->text();
        QVERIFY2(chain.contains(QRegularExpression(QStringLiteral("\\([0-9]+ مرحله\\)$"))), qPrintable(chain));
        h.shootAll(QStringLiteral("chat_sales_report"));
        // Each chart reports being seen, named after its tool and kind.
        QApplication::processEvents();
        waitFor(h.root().interactionTracker().flush());
        bool seen = false;
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"))) {
            const QString body = QString::fromStdString(r.json().dump());
            seen = seen || (body.contains(QStringLiteral("\"ai_chart\"")) && body.contains(QStringLiteral("_line\"")));
        }
        QVERIFY(seen);

        QVERIFY(h.ask(sheet, QStringLiteral("وضعیت انبار چطور است؟")));
        h.typeOut();
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_inventory_card")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_chart_card_pie")));
        h.shootAll(QStringLiteral("chat_inventory"));

        // A proposed menu link asks on a card for the menu the reply names first, with no other
        // menu offered; confirming sends the sentence for that menu, and the category is on it.
        h.cloud->db().exec(
            "INSERT INTO catalog_records (kind, id, vendor_id, sort_order, data) VALUES "
            "('category', 'cat-desserts', 'ven-0001', 99, '{\"id\":\"cat-desserts\",\"name\":\"دسرها\"}')");
        QVERIFY(h.ask(sheet, QStringLiteral("کدام دسته در منو نیست؟")));
        h.typeOut();
        auto *confirm = h.waitFind<QAbstractButton>(QStringLiteral("ai_confirmation_confirm"));
        QVERIFY(confirm);
        // One menu, so no row of choices.
        QVERIFY(!h.find<QWidget>(QStringLiteral("ai_confirmation_menus")));
        const QRegularExpression named(QStringLiteral("^تایید و اتصال به «(.+)»$"));
        const QRegularExpressionMatch m = named.match(confirm->text());
        QVERIFY2(m.hasMatch(), qPrintable(confirm->text()));
        const QString menu = m.captured(1);
        QDir().mkpath(qiro_test_paths::binaryDir() + QStringLiteral("/screenshots"));
        confirm->parentWidget()->grab().save(qiro_test_paths::binaryDir() +
                                             QStringLiteral("/screenshots/assistant_confirmation_card_waiting.png"));
        h.shootAll(QStringLiteral("chat_confirmation"));
        const qsizetype before = h.chat().messages().size();
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return h.chat().messages().size() >= before + 2 && !sheet->isBusy(); }, 20000));
        QCOMPARE(h.chat().messages()[before].content,
                 QStringLiteral("دسته‌بندی «دسرها» را به منوی «") + menu +
                     QStringLiteral("» متصل کن"));
        QCOMPARE(h.cloudCount(QStringLiteral("SELECT COUNT(*) FROM catalog_links l JOIN catalog_records m ON "
                                             "m.id = l.parent AND m.kind = 'menu' WHERE l.kind = 'menu_category' "
                                             "AND l.child = 'cat-desserts' AND json_extract(m.data, '$.name') = '%1'")
                                  .arg(menu)
                                  .toUtf8()
                                  .constData()),
                 1);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_confirmation_sent")));
        // Once sent the card turns green and its header shows the check.
        auto *card = h.waitFind<AiInChatConfirmationCard>(QStringLiteral("ai_confirmation_card"));
        QVERIFY(card && card->isSubmitted());
        QDir().mkpath(qiro_test_paths::binaryDir() + QStringLiteral("/screenshots"));
        card->grab().save(qiro_test_paths::binaryDir() +
                          QStringLiteral("/screenshots/assistant_confirmation_card_sent.png"));
        QCOMPARE(card->borderColor().rgb() & 0xFFFFFF, QColor(0x168A52).rgb() & 0xFFFFFF);
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("ai_confirmation_header_done")));
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("ai_confirmation_pairing")));
        h.shootAll(QStringLiteral("chat_confirmation_sent"));

        // The guide's links: plain http stays inert, nothing reaches the browser.
        QVERIFY(h.ask(sheet, QStringLiteral("سلام")));
        h.typeOut();
        AiChatBubble *guide = sheet->bubbleOf(h.chat().messages().last().id);
        QVERIFY(guide);
        emit guide->typewriter()->view()->anchorClicked(QUrl(QStringLiteral("http://example.com/guide")));
        QCoreApplication::processEvents();
        QVERIFY(!h.find<QWidget>(QStringLiteral("qiro_confirm_sheet")));
        h.shootAll(QStringLiteral("chat_guide"));
    }

    // At 850 px the cards' chip rows wrap where they must: no chip is cut, leaves its card or covers another.
    void cardChipsFitANarrowWindow() {
        Harness h;
        h.signIn();
        h.window.resize(850, 860);
        AiChatSheet *sheet = openChat(h);
        QVERIFY(sheet);
        const auto check = [&](const QString &holder, const QString &chipName) {
            QWidget *card = h.waitFind<QWidget>(holder);
            QVERIFY2(card, qPrintable(holder));
            QApplication::processEvents();
            QList<QWidget *> chips;
            for (QWidget *w : card->findChildren<QWidget *>(chipName))
                if (w->isVisible()) chips << w;
            QVERIFY2(!chips.isEmpty(), qPrintable(holder));
            const QString fault = apptest::chipLayoutFault(chips);
            QVERIFY2(fault.isEmpty(), qPrintable(holder + QStringLiteral(": ") + fault));
        };
        QVERIFY(h.ask(sheet, QStringLiteral("گزارش فروش هفته را نشان بده")));
        h.typeOut();
        check(QStringLiteral("ai_sales_card"), QStringLiteral("ai_pill"));
        check(QStringLiteral("ai_popular_card"), QStringLiteral("ai_pill"));
        QVERIFY(h.ask(sheet, QStringLiteral("وضعیت انبار چطور است؟")));
        h.typeOut();
        check(QStringLiteral("ai_inventory_card"), QStringLiteral("ai_inventory_tile"));
        QVERIFY(h.ask(sheet, QStringLiteral("کدام دسته در منو نیست؟")));
        h.typeOut();
        apptest::shoot(&h.window, QStringLiteral("chat_confirmation_850"), false, 850, QStringLiteral("assistant"),
                       860);
        auto *confirm = h.waitFind<QAbstractButton>(QStringLiteral("ai_confirmation_confirm"));
        QVERIFY(confirm);
        const qsizetype before = h.chat().messages().size();
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return h.chat().messages().size() >= before + 2 && !sheet->isBusy(); }, 20000));
        h.typeOut();
        check(QStringLiteral("ai_action_card_attach_category_to_menu"), QStringLiteral("ai_change_chip"));
    }

    // Rows the stand-in does not send: a food's two changes and six other menus on the
    // confirmation card, in a card as wide as the chat's at 850 px and in a narrow one.
    // Another menu chosen on a chip is the one the strip pairs with the category
    // and the button names; a menu offered twice is one chip.
    void confirmationCardChipChoosesTheMenu() {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&host, AppTheme::light());
        auto *col = new QVBoxLayout(&host);
        auto *card = new AiInChatConfirmationCard(QStringLiteral("تایید"), QStringLiteral("توضیح"),
                                                  QStringLiteral("دسرها"), QStringLiteral("منوی اصلی"),
                                                  {QStringLiteral("منوی اصلی"), QStringLiteral("منوی صبحانه")}, &host);
        col->addWidget(card);
        host.resize(420, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QStringList sent;
        connect(card, &AiInChatConfirmationCard::confirmed, this, [&sent](const QString &m) { sent << m; });
        // The card builds its body again on a choice; the old one goes later.
        const auto settled = [card] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return card;
        };
        const auto chip = [&](int i) {
            return settled()->findChild<AppSelectableChip *>(QStringLiteral("ai_confirmation_menu_%1").arg(i));
        };
        const auto button = [&] {
            return settled()->findChild<QAbstractButton *>(QStringLiteral("ai_confirmation_confirm"));
        };
        const auto strip = [&] { return settled()->findChild<QWidget *>(QStringLiteral("ai_confirmation_pairing")); };
        QVERIFY(chip(0) && chip(1) && !chip(2));
        QVERIFY(chip(0)->isSelected() && !chip(1)->isSelected());
        QCOMPARE(button()->text(), QStringLiteral("تایید و اتصال به «منوی اصلی»"));
        QCOMPARE(strip()->accessibleName(), QStringLiteral("دسرها ← منوی اصلی"));
        apptest::tap(chip(1));
        QTRY_VERIFY(chip(1) && chip(1)->isSelected());
        QVERIFY(!chip(0)->isSelected());
        QCOMPARE(button()->text(), QStringLiteral("تایید و اتصال به «منوی صبحانه»"));
        QCOMPARE(strip()->accessibleName(), QStringLiteral("دسرها ← منوی صبحانه"));
        // Tapping the chosen chip again keeps it chosen.
        apptest::tap(chip(1));
        QApplication::processEvents();
        QVERIFY(chip(1)->isSelected());
        QTest::mouseClick(button(), Qt::LeftButton);
        QCOMPARE(sent, QStringList{QStringLiteral("منوی صبحانه")});
        QVERIFY(!chip(0) && !button());
        QCOMPARE(strip()->accessibleName(), QStringLiteral("دسرها ← منوی صبحانه"));
    }

    void chipRowsWrapWhenTheyDoNotFit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("850 px window") << 760 << false;
        QTest::newRow("narrow card") << 300 << true;
    }
    void chipRowsWrapWhenTheyDoNotFit() {
        QFETCH(int, width);
        QFETCH(bool, wraps);
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&host, AppTheme::light());
        auto *col = new QVBoxLayout(&host);
        qiro::common::FakeClock clock;
        const AiExecutedAction action = AiExecutedAction::fromJson(Json::parse(
            R"({"tool":"update_food","status":"success","data":{"changes":{"base_price":1,"availability_status":1},)"
            R"("previous_formatted_price":"۱۸۰٬۰۰۰ تومان","formatted_price":"۲۲۰٬۰۰۰ تومان",)"
            R"("availability_status":"out_of_stock"}})"));
        QWidget *card = buildActionCard(action, AiChatViewDeps{clock}, &host);
        col->addWidget(card);
        QStringList menus;
        for (int i = 1; i <= 6; ++i)
            menus << QStringLiteral("منوی ویژه شماره %1").arg(i);
        auto *confirmation =
            new AiInChatConfirmationCard(QStringLiteral("تایید"), QStringLiteral("توضیح"),
                                         QStringLiteral("نوشیدنی‌ها"), menus.first(), menus, &host);
        col->addWidget(confirmation);
        col->addStretch(1);
        host.resize(width, 1200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        for (const auto &[parent, name] :
             {std::pair<QWidget *, QString>{card, QStringLiteral("ai_change_chip")},
              {confirmation->findChild<QWidget *>(QStringLiteral("ai_confirmation_menus")), QString()}}) {
            QVERIFY(parent);
            QList<QWidget *> chips;
            for (QWidget *w : parent->findChildren<QWidget *>(name, Qt::FindDirectChildrenOnly))
                if (w->isVisible() && (!name.isEmpty() || qobject_cast<AppSelectableChip *>(w))) chips << w;
            QVERIFY(chips.size() >= 2);
            const QString fault = apptest::chipLayoutFault(chips);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            if (wraps) QVERIFY(chips.first()->y() != chips.last()->y());
        }
    }

    // "How much did we sell today?" is answered from the café's own orders,
    // in Persian digits, with its follow-ups in one row.
    void todaysSalesFromTheCafesOrders() {
        Harness h;
        h.signIn();
        AiChatSheet *sheet = openChat(h);
        QVERIFY(sheet);
        // Today's selling orders of the vendor, as the order routes hold them.
        double total = 0;
        qint64 count = 0;
        const QDate today = QDateTime::currentDateTime().addSecs(-4 * 3600).date();
        for (const Json &o : qiro::testkit::standInOrders(*h.cloud)) {
            const std::string st = o.value("status", std::string());
            if (o.value("business_date", std::string()) != today.toString(Qt::ISODate).toStdString()) continue;
            if (st != "confirmed" && st != "preparing" && st != "ready" && st != "delivered") continue;
            total += o.value("total", 0.0);
            ++count;
        }
        QVERIFY(count > 0);
        // The floating button steps aside while the chat (a sheet) is open.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ai_fab")), 5000);
        // The question shows at once with its sending line (a spinner and the words) until the reply starts.
        sheet->inputBar()->field()->setPlainText(QStringLiteral("فروش امروز چقدر بود؟"));
        QTest::mouseClick(sheet->inputBar()->sendButton(), Qt::LeftButton);
        const AiChatMessage asked = h.chat().messages().value(h.chat().messages().size() - 2);
        QVERIFY(asked.isOptimistic);
        AiChatBubble *question = sheet->bubbleOf(asked.id);
        QVERIFY(question);
        auto *sending = question->findChild<QWidget *>(QStringLiteral("ai_bubble_sending"));
        QVERIFY(sending && sending->isVisibleTo(question));
        QVERIFY(question->findChild<QWidget *>(QStringLiteral("ai_bubble_sending_spinner")));
        QVERIFY(QTest::qWaitFor([&] { return !h.chat().isStreaming() && !sheet->isBusy(); }, 20000));
        QVERIFY(!sending->isVisibleTo(question));
        h.typeOut();
        const AiChatMessage reply = h.chat().messages().last();
        const QString amount = qiro::common::toPersianDigits(QLocale(QLocale::English).toString(qint64(total)))
                                   .replace(u',', QChar(0x066C));
        QVERIFY2(reply.content.contains(amount), qPrintable(reply.content));
        QVERIFY(reply.content.contains(qiro::common::toPersianDigits(count) + QStringLiteral(" سفارش")));
        QVERIFY(!reply.content.contains(QRegularExpression(QStringLiteral("[0-9]"))));
        QVERIFY(!reply.content.contains(QStringLiteral("پیتزا")));
        QCOMPARE(reply.executedActions.value(0).tool, QStringLiteral("get_sales_analytics_summary"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_sales_card")));
        // The follow-ups stand side by side in one row.
        auto *first = h.waitFind<QAbstractButton>(QStringLiteral("ai_follow_up_0"));
        auto *second = h.waitFind<QAbstractButton>(QStringLiteral("ai_follow_up_1"));
        QVERIFY(first && second);
        QCOMPARE(first->mapTo(sheet, QPoint()).y(), second->mapTo(sheet, QPoint()).y());
        h.shootAll(QStringLiteral("chat_sales_today"));
    }

    void enhancedPhotoJoinsTheFoodForm() {
        Harness h;
        h.signIn();
        const QString path = QStringLiteral("/v1/vendor/foods");
        const auto foods = waitFor(h.root().cloud().apiClient().get(path));
        const Json list = foods.data.is_array() ? foods.data : foods.data.value("data", Json::array());
        QVERIFY(!list.empty());
        const QString foodId = QString::fromStdString(list[0]["id"].get<std::string>());
        h.view->router().go(QStringLiteral("/foods/") + foodId + QStringLiteral("/edit"));
        auto *enhance = h.waitFind<QAbstractButton>(QStringLiteral("food_gallery_ai_enhance"));
        QVERIFY(enhance);
        QTest::mouseClick(enhance, Qt::LeftButton);
        auto *sheet = h.waitFind<FoodAiEnhanceSheet>(QStringLiteral("food_ai_enhance_sheet"));
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->selectedTemplateId().has_value(); }, 15000));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_template_tpl-wood")));
        // The tabs count their templates in Persian digits.
        qsizetype systemCount = 0;
        for (const auto &t : h.root().assistantModule().imageTemplates().templates())
            systemCount += t.isSystem ? 1 : 0;
        QVERIFY(systemCount > 0);
        QCOMPARE(h.find<QPushButton>(QStringLiteral("ai_enhance_tab_0"))->text(),
                 QStringLiteral("قالب‌های سیستم (") + qiro::common::toPersianDigits(systemCount) +
                     QStringLiteral(")"));
        h.shootAll(QStringLiteral("enhance_sheet"));
        // The generate button sits in the sheet's footer bar, not in the scrolling body.
        QVERIFY(sheet->footer() && !sheet->isAncestorOf(sheet->footer()));
        QVERIFY(sheet->footer()->isAncestorOf(h.find<QAbstractButton>(QStringLiteral("ai_enhance_generate"))));
        // The options are the app's choice chips: one mood at most, the chosen one tapped again clears it,
        // the plate toggles.
        const auto chip = [&](const char *name) { return h.waitFind<AppSelectableChip>(QString::fromLatin1(name)); };
        apptest::tap(chip("ai_option_mood_0"));
        QCOMPARE(sheet->options().lightingMood.value_or(QString()), QStringLiteral("warm sunset golden light"));
        apptest::tap(chip("ai_option_mood_2"));
        QCOMPARE(sheet->options().lightingMood.value_or(QString()),
                 QStringLiteral("moody ambient luxury evening dining glow"));
        QVERIFY(chip("ai_option_mood_2")->isSelected() && !chip("ai_option_mood_0")->isSelected());
        apptest::tap(chip("ai_option_mood_2"));
        QVERIFY(!sheet->options().lightingMood.has_value());
        const bool plate = sheet->options().preservePlate;
        apptest::tap(chip("ai_option_plate"));
        QCOMPARE(sheet->options().preservePlate, !plate);
        QCOMPARE(chip("ai_option_plate")->isSelected(), !plate);
        // The style notes: two lines, cut at 150 characters, counted, and kept in the options.
        apptest::tap(h.find<AppSelectableChip>(QStringLiteral("ai_option_notes_toggle")));
        auto *notes = h.waitFind<AppTextField>(QStringLiteral("ai_option_notes"));
        QVERIFY(notes && notes->plainTextEdit());
        notes->plainTextEdit()->setFocus();
        QTest::keyClicks(notes->plainTextEdit(), QString(160, u'a'));
        QCOMPARE(notes->controller()->text().size(), 150);
        QCOMPARE(sheet->options().customNotes.value_or(QString()).size(), 150);
        QCOMPARE(h.find<QLabel>(QStringLiteral("ai_option_notes_counter"))->text(), QStringLiteral("۱۵۰/۱۵۰"));
        QTest::mouseClick(h.find<QAbstractButton>(QStringLiteral("ai_enhance_generate")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->result().has_value(); }, 20000));
        auto *slider = h.waitFind<AiBeforeAfterSlider>(QStringLiteral("ai_before_after"));
        QVERIFY(slider);
        // Square like the pictures it compares, so neither is cut to a band.
        QCOMPARE(slider->width(), slider->height());
        QVERIFY(QTest::qWaitFor([&] { return slider->hasAfter(); }, 15000));
        QVERIFY(sheet->result()->stagedId.startsWith(QStringLiteral("upl-ai-")));
        h.shootAll(QStringLiteral("enhance_result"));
        const QString staged = sheet->result()->stagedId;
        QTest::mouseClick(h.find<QAbstractButton>(QStringLiteral("ai_enhance_accept_main")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QWidget>(QStringLiteral("food_ai_enhance_sheet")); }, 10000));
        // The picture joins the form's gallery first, as its main picture.
        auto *gallery = h.find<FoodImageGalleryPicker>();
        QVERIFY(gallery);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto &items = gallery->params().items;
                return !items.empty() && items.front().stagedUploadId == staged;
            },
            10000));
        QCOMPARE(gallery->params().primaryIndex, 0);

        // The form saves the new picture as its main one.
        auto *save = h.waitFind<QWidget>(QStringLiteral("food_form_save"));
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        const QString foodPath = QStringLiteral("/v1/vendor/foods/") + foodId;
        QVERIFY(QTest::qWaitFor([&] { return !h.cloud->fake().requestsTo(foodPath, QStringLiteral("PUT")).isEmpty(); },
                                15000));
        const Json body = h.cloud->fake().requestsTo(foodPath, QStringLiteral("PUT")).last().json();
        QCOMPARE(QString::fromStdString(body.value("main_staged_upload_id", std::string())), staged);
    }

    // The enhance sheet's add card opens the upload sheet: both checks before
    // saving, the photo and texts in one multipart form, and the new template
    // first in the list and chosen.
    void customTemplateUploadedFromTheEnhanceSheet() {
        Harness h;
        h.signIn();
        const auto foods = waitFor(h.root().cloud().apiClient().get(QStringLiteral("/v1/vendor/foods")));
        const Json list = foods.data.is_array() ? foods.data : foods.data.value("data", Json::array());
        QVERIFY(!list.empty());
        const QString foodId = QString::fromStdString(list[0]["id"].get<std::string>());
        h.view->router().go(QStringLiteral("/foods/") + foodId + QStringLiteral("/edit"));
        auto *enhanceButton = h.waitFind<QAbstractButton>(QStringLiteral("food_gallery_ai_enhance"));
        QVERIFY(enhanceButton);
        QTest::mouseClick(enhanceButton, Qt::LeftButton);
        auto *enhance = h.waitFind<FoodAiEnhanceSheet>(QStringLiteral("food_ai_enhance_sheet"));
        QVERIFY(enhance);
        QVERIFY(QTest::qWaitFor([&] { return enhance->selectedTemplateId().has_value(); }, 15000));
        enhance->setTab(1);
        auto *add = h.waitFind<QPushButton>(QStringLiteral("ai_enhance_add_template"));
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        auto *sheet = h.waitFind<UploadCustomTemplateSheet>(QStringLiteral("ai_upload_template_sheet"));
        QVERIFY(sheet);
        QVERIFY(!sheet->isDirty());
        // The save button stands in the sheet's footer bar, in sight without scrolling the form.
        auto *save = qobject_cast<AppButton *>(sheet->footer()->findChild<QWidget *>(QStringLiteral("ai_upload_save")));
        QVERIFY(save && save->isVisible() && !sheet->isAncestorOf(save));
        QCOMPARE(save->leadingIcon(), AppIcon::check);
        h.shootAll(QStringLiteral("upload_template_empty"));

        // A title of spaces makes the sheet dirty yet is refused before the
        // missing picture.
        auto *title = sheet->findChild<QLineEdit *>(QStringLiteral("ai_upload_title"));
        title->setText(QStringLiteral("   "));
        QVERIFY(sheet->isDirty());
        const QString templatesPath = QStringLiteral("/v1/vendor/ai/image-templates");
        QTest::mouseClick(sheet->footer()->findChild<QWidget *>(QStringLiteral("ai_upload_save")), Qt::LeftButton);
        QVERIFY(!sheet->isSubmitting());
        title->setText(QStringLiteral("  میز چوبی شعبه  "));
        QTest::mouseClick(sheet->footer()->findChild<QWidget *>(QStringLiteral("ai_upload_save")), Qt::LeftButton);
        QVERIFY(!sheet->isSubmitting());

        // The photo comes through the shared picker sheet.
        const QString file = h.dir.filePath(QStringLiteral("backdrop.png"));
        QImage backdrop(320, 180, QImage::Format_RGB32);
        backdrop.fill(QColor(150, 100, 60));
        QVERIFY(backdrop.save(file));
        h.picker->answers << PickedImageFile{file};
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("ai_upload_image")), Qt::LeftButton);
        auto *picker = h.waitFind<AppImagePickerSheet>(QString());
        QVERIFY(picker);
        QTest::mouseClick(picker->galleryCard(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->hasImage(); }, 15000));
        sheet->setCategory(QStringLiteral("boards"));
        sheet->setAspectRatio(QStringLiteral("16:9"));
        sheet->findChild<QTextEdit *>(QStringLiteral("ai_upload_hint"))->setPlainText(QStringLiteral("  "));
        h.shootAll(QStringLiteral("upload_template_filled"));
        QVERIFY(h.cloud->fake().requestsTo(templatesPath, QStringLiteral("POST")).isEmpty());

        QTest::mouseClick(sheet->footer()->findChild<QWidget *>(QStringLiteral("ai_upload_save")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<UploadCustomTemplateSheet>(); }, 20000));
        const auto posts = h.cloud->fake().requestsTo(templatesPath, QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // One multipart form: the photo as "image" under its file name and the trimmed texts; an
        // empty hint sends no field.
        QVERIFY(posts.first().header("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(posts.first().body.contains("name=\"image\"; filename=\"backdrop.png\""));
        qiro::common::http::HttpRequest form;
        form.headers = posts.first().headers;
        form.body = posts.first().body;
        const auto parts = qiro::testkit::routes::multipartFormParts(form);
        QCOMPARE(parts.size(), std::size_t(4));
        QCOMPARE(QString::fromUtf8(parts.at(QStringLiteral("title"))), QStringLiteral("میز چوبی شعبه"));
        QCOMPARE(parts.at(QStringLiteral("category")), QByteArray("boards"));
        QCOMPARE(parts.at(QStringLiteral("aspect_ratio")), QByteArray("16:9"));
        QImage sent;
        QVERIFY(sent.loadFromData(parts.at(QStringLiteral("image"))));
        QCOMPARE(sent.size(), QSize(320, 180));
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/media/upload-chunk")).isEmpty());

        // The template leads the list, shows the uploaded photo and is chosen.
        const auto &templates = h.root().assistantModule().imageTemplates().templates();
        QVERIFY(!templates.isEmpty());
        QCOMPARE(templates.first().title, QStringLiteral("میز چوبی شعبه"));
        QVERIFY(templates.first().imageUrl.contains(QStringLiteral("/stand-in-media/") + templates.first().id));
        QVERIFY(QTest::qWaitFor([&] { return enhance->selectedTemplateId() == templates.first().id; }, 10000));
    }

    // A sheet a page lays over itself (the tables page's group form) has the
    // button step aside until it closes.
    void buttonKeepsOffAPagesOwnSheet() {
        Harness h;
        h.signIn();
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("ai_fab")));
        h.view->router().go(QStringLiteral("/tables"));
        // The page's adds sit in the shell's speed dial (a registrar never shown itself).
        SpeedDialRegistrar *dial = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if ((dial = top->findChild<SpeedDialRegistrar *>(QStringLiteral("tables_speed_dial")))) return true;
                return false;
            },
            10000));
        QVERIFY(h.find<QWidget>(QStringLiteral("ai_fab")));
        bool opened = false;
        for (const SpeedDialOption &o : dial->config().options)
            if (o.label == QStringLiteral("گروه جدید")) {
                o.onTap();
                opened = true;
            }
        QVERIFY(opened);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("group_form")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("ai_fab")), 5000);
        apptest::press(h.find<QAbstractButton>(QStringLiteral("group_form_cancel")));
        // A new group holding a branch or venue the form chose itself asks before it is left.
        AppConfirmDialog *ask = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                ask = h.find<AppConfirmDialog>(QStringLiteral("app_confirm_dialog"));
                return ask || !h.find<QWidget>(QStringLiteral("group_form"));
            },
            5000));
        if (ask) apptest::press(ask->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("group_form")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("ai_fab")), 5000);
    }

    void buttonFollowsTheAssistantRight() {
        Harness h;
        h.signIn(standin::kWaiterPhone);
        (void)QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("ai_fab")) != nullptr; }, 3000);
        QVERIFY(!h.find<QWidget>(QStringLiteral("ai_fab")));
        QVERIFY(!h.root().assistantModule().hasAccess());
    }
};

QTEST_MAIN(TestAssistantPages)
#include "tst_assistant_pages.moc"
