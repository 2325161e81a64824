// The support records and queries as the cloud gives them, and the
// tutorial's files, role rules, tooltip placement and spotlight geometry.

#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include "common/text/persian_digits.h"
#include "features/auth/domain/vendor_context_state.h"
#include "features/support/data/support_models.h"
#include "features/support/data/support_repository.h"
#include "features/tutorial/data/tutorial_config.h"
#include "features/tutorial/presentation/tutorial_painters.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "shared/components/qiro_theme_reveal_host.h"

using namespace qiro::app;
using Json = qiro::common::json::Json;

namespace {
// Goes through UTF-8, as the fromStdString calls on the way back do, so the Persian text in the
// rows survives both directions.
Json parsed(const QString &text) { return Json::parse(text.toStdString()); }
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot of the same name. That slot then runs once per row, and QFETCH picks up
// values by column name and type, so a renamed or retyped column must change in both.
class SupportTutorialDataTest : public QObject {
    Q_OBJECT

private slots:
    // The query column is compared as serialized text, so the order of keys is checked along with
    // their values.
    void ticketListQuery_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        QTest::newRow("all sends no status") << "all"
                                             << ""
                                             << R"({"page":1,"per_page":15})";
        // An empty status acts like "all", and a search of nothing but spaces is trimmed away, so
        // neither key is sent.
        QTest::newRow("empty status, blank search") << ""
                                                    << "   "
                                                    << R"({"page":1,"per_page":15})";
        // The status list travels as one comma-joined string rather than an array, while the
        // search loses its outer spaces.
        QTest::newRow("two statuses, trimmed search")
            << "resolved,closed"
            << "  چاپگر "
            << R"({"page":1,"per_page":15,"status":"resolved,closed","search":"چاپگر"})";
    }
    void ticketListQuery() {
        QFETCH(QString, status);
        QFETCH(QString, search);
        QFETCH(QString, query);
        const Json q = support::SupportRepository::ticketsQuery(1, search, status);
        QCOMPARE(QString::fromStdString(q.dump()), query);
    }

    void ticketRecord_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("admin");
        QTest::newRow("unknown values") << R"({"id":"t","status":"x","priority":"y","category":"z"})"
                                        << "open"
                                        << "normal"
                                        << "general"
                                        << "<none>" << false;
        // An empty preview still counts as given, so the "m" in latest_message must not replace
        // it.
        QTest::newRow("empty preview kept")
            << R"({"status":"closed","latest_message_preview":"","latest_message":{"message":"m"}})"
            << "closed"
            << "normal"
            << "general"
            << "" << false;
        // With no preview key the text comes from latest_message. The admin object has no name
        // here, which makes the reader supply the default name compared below.
        QTest::newRow("preview from the latest message")
            << R"({"priority":"urgent","category":"hardware_printers","latest_message":{"message":"m"},"assigned_admin":{"id":"a"}})"
            << "open"
            << "urgent"
            << "hardware_printers"
            << "m" << true;
        // An admin of the wrong kind is read as no admin, unlike a wrong kind in subject, which
        // throws.
        QTest::newRow("admin as text is none") << R"({"assigned_admin":"sara"})"
                                               << "open"
                                               << "normal"
                                               << "general"
                                               << "<none>" << false;
    }
    void ticketRecord() {
        QFETCH(QString, json);
        QFETCH(QString, status);
        QFETCH(QString, priority);
        QFETCH(QString, category);
        QFETCH(QString, preview);
        QFETCH(bool, admin);
        // Taken before the read and moved back a second, so a createdAt cut to whole seconds would
        // still pass.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const support::SupportTicket t = support::SupportTicket::fromJson(parsed(json));
        QCOMPARE(support::statusWire(t.status), status);
        QCOMPARE(support::priorityWire(t.priority), priority);
        QCOMPARE(support::categoryKey(t.category), category);
        QCOMPARE(t.latestMessagePreview.value_or(QStringLiteral("<none>")), preview);
        // A mismatch here leaves the test at once, so the name is never read from an empty
        // optional.
        QCOMPARE(t.assignedAdmin.has_value(), admin);
        if (admin) QCOMPARE(t.assignedAdmin->name, QStringLiteral("کارشناس پشتیبانی"));
        QVERIFY(t.createdAt >= before); // no date: the time it was read
    }

    void wrongMemberKindsFailTheRead() {
        // A missing subject is accepted, as the ticket rows show, but one that is present with the
        // wrong kind throws.
        QVERIFY_THROWS_EXCEPTION(support::SupportReadError,
                                 support::SupportTicket::fromJson(parsed(R"({"subject":7})")));
        QVERIFY_THROWS_EXCEPTION(support::SupportReadError, support::SupportMessage::fromJson(parsed(R"({"id":12})")));
        // A count written as text is refused, not converted, even though "3" would parse as a
        // number.
        QVERIFY_THROWS_EXCEPTION(support::SupportReadError,
                                 support::SupportSummary::fromJson(parsed(R"({"open_tickets_count":"3"})")));
        // A fractional count is cut, not rounded: 2.9 gives 2. The working hours are missing from
        // this record, so the default text appears.
        const support::SupportSummary s = support::SupportSummary::fromJson(parsed(R"({"open_tickets_count":2.9})"));
        QCOMPARE(s.openTicketsCount, 2);
        QCOMPARE(s.workingHours, QStringLiteral("همه‌روزه از ۹ صبح تا ۱۲ شب"));
    }

    void newTicketBodyKeepsOnlyWhatIsGiven() {
        // The empty fourth and last members must leave no key in the body; the other four appear
        // in the order compared below.
        support::NewTicket t{QStringLiteral("s"), QStringLiteral("technical"), QStringLiteral("m"),
                             QString(),           QStringLiteral("normal"),    {}};
        QCOMPARE(QString::fromStdString(support::SupportRepository::createBody(t).dump()),
                 QStringLiteral(R"({"subject":"s","category":"technical","message":"m","priority":"normal"})"));
        // The input carries both an upload id and the bytes, and the payload drops the bytes. The
        // mime type is passed on as given: image/jpeg stays although the name ends in .png.
        const Json payload = support::attachmentPayload(
            parsed(R"({"staged_upload_id":"u1","bytes":"AAAA","name":"a.png","size":3,"mime_type":"image/jpeg"})"));
        QCOMPARE(QString::fromStdString(payload.dump()),
                 QStringLiteral(R"({"staged_upload_id":"u1","name":"a.png","size":3,"mime_type":"image/jpeg"})"));
    }

    void tutorialStepReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("order");
        QTest::addColumn<double>("padding");
        QTest::addColumn<int>("position");
        QTest::newRow("no keys") << "{}" << 0 << 8.0 << int(tutorial::TooltipPosition::autoPlace);
        // Order may come as text, so "7" gives 7, and the position is matched without regard to
        // case. The keys mix snake case and camel case, and both spellings are read.
        QTest::newRow("order as text, padding 12")
            << R"({"order":"7","highlight_padding":12,"tooltipPosition":"ABOVE"})" << 7 << 12.0
            << int(tutorial::TooltipPosition::above);
        // The number rules differ by field: order 7.0 is not taken as an integer and falls to 0,
        // and padding "12" is not taken as a number and stays 8.0. "top" is no known position, so
        // placement is automatic.
        QTest::newRow("order 7.0, padding as text")
            << R"({"order":7.0,"highlightPadding":"12","tooltip_position":"top"})" << 0 << 8.0
            << int(tutorial::TooltipPosition::autoPlace);
    }
    void tutorialStepReading() {
        QFETCH(QString, json);
        QFETCH(int, order);
        QFETCH(double, padding);
        QFETCH(int, position);
        const tutorial::TutorialStep s = tutorial::TutorialStep::fromJson(parsed(json));
        QCOMPARE(s.order, order);
        QCOMPARE(s.highlightPadding, padding);
        QCOMPARE(int(s.tooltipPosition), position);
        // These members are optionals, so the negation checks that nothing was set, not that a
        // stored value is false.
        QVERIFY(!s.showPreviousButton && !s.action && !s.requiredPermission);
    }

    // Each tutorial value prints as its type, a dot and its name.
    void tutorialEnumsPrintWithTheirType() {
        QCOMPARE(tutorial::textOf(tutorial::TriggerType::pageView), QStringLiteral("TriggerType.pageView"));
        QCOMPARE(tutorial::textOf(tutorial::TriggerType::elementPress), QStringLiteral("TriggerType.elementPress"));
        // auto is a C++ keyword and can't name an enumerator, so the printed name differs from
        // autoPlace.
        QCOMPARE(tutorial::textOf(tutorial::TooltipPosition::autoPlace), QStringLiteral("TooltipPosition.auto"));
        QCOMPARE(tutorial::textOf(tutorial::TooltipPosition::trailing), QStringLiteral("TooltipPosition.trailing"));
        QCOMPARE(tutorial::textOf(tutorial::StepActionType::pressElement),
                 QStringLiteral("StepActionType.pressElement"));
        QString printed;
        // nospace keeps QDebug from adding a space after the value, which would break the exact
        // compare. The temporary ends with the statement, so its text has reached the string by
        // the next line.
        QDebug(&printed).nospace() << tutorial::StepActionType::navigate;
        QCOMPARE(printed, QStringLiteral("StepActionType.navigate"));
    }

    // The first previous-button key given decides; a value that is no boolean is refused, not defaulted.
    void previousButtonSetting_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "true", "false", "absent" or "refused"
        QTest::newRow("first key wins") << R"({"showPreviousButton":false,"allow_previous":true})"
                                        << "false";
        // A null counts as not given, so the search moves on to the next key.
        QTest::newRow("null falls through") << R"({"show_previous_button":null,"allowPrevious":true})"
                                            << "true";
        // show_previous is not one of the accepted keys and is ignored without an error.
        QTest::newRow("none given") << R"({"show_previous":true})"
                                    << "absent";
        QTest::newRow("digit") << R"({"allow_previous":1})"
                               << "refused";
        QTest::newRow("text") << R"({"allowPrevious":"true"})"
                              << "refused";
        // The wrong "no" stops the read at once; the valid true under the later key can't rescue
        // it.
        QTest::newRow("later key is not read past a wrong one")
            << R"({"showPreviousButton":"no","allow_previous":true})"
            << "refused";
        QTest::newRow("object") << R"({"show_previous_button":{}})"
                                << "refused";
    }
    void previousButtonSetting() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Both readers must throw for these rows. The return is needed because the reads below
        // would throw again, outside any check.
        if (expected == QLatin1String("refused")) {
            QVERIFY_THROWS_EXCEPTION(tutorial::TutorialReadError, tutorial::TutorialStep::fromJson(parsed(json)));
            QVERIFY_THROWS_EXCEPTION(tutorial::TutorialReadError, tutorial::TutorialConfig::fromJson(parsed(json)));
            return;
        }
        // A step keeps three states: true, false and absent. The whole config has only two, so
        // absent becomes false there.
        const auto step = tutorial::TutorialStep::fromJson(parsed(json)).showPreviousButton;
        QCOMPARE(step.has_value(), expected != QLatin1String("absent"));
        QCOMPARE(step.value_or(false), expected == QLatin1String("true"));
        QCOMPARE(tutorial::TutorialConfig::fromJson(parsed(json)).showPreviousButton,
                 expected == QLatin1String("true"));
    }

    void tutorialFilesAndWriting() {
        // One file out of four should load. bad.json has a button setting that is refused,
        // list.json holds an array instead of an object, and b.JSON has its extension in upper
        // case. Within a.json the null button key falls through to allow_previous.
        const QMap<QString, QByteArray> files{
            {QStringLiteral("assets/tutorials/a.json"),
             R"({"id":"a","routePattern":"/x","trigger":{"type":"PageView"},"show_previous_button":null,
                 "allow_previous":true,"steps":["text",{"step_id":"s1"},{"step_id":"s2","action":{"type":"navigate"}}]})"},
            {QStringLiteral("assets/tutorials/bad.json"), R"({"id":"bad","show_previous_button":"yes"})"},
            {QStringLiteral("assets/tutorials/list.json"), "[1]"},
            {QStringLiteral("assets/tutorials/b.JSON"), R"({"id":"b"})"}};
        // The loader takes two callbacks, one that reads a path and one that lists the paths. Both
        // hold files by reference, so the map must outlive the loader.
        const tutorial::TutorialConfigLoader loader(
            [&files](const QString &p) -> std::optional<QByteArray> {
                // Indexing a const QMap with an unknown key gives an empty value, so without this
                // check a missing file would look like an empty one.
                if (!files.contains(p)) return std::nullopt;
                return files[p];
            },
            [&files]() -> std::optional<QStringList> { return files.keys(); });
        const QList<tutorial::TutorialConfig> all = loader.loadAllConfigs();
        // The refused file doesn't end the load; the good one is still returned.
        QCOMPARE(all.size(), 1);
        QVERIFY(all[0].showPreviousButton);
        // The steps array has three entries, and the plain "text" one is skipped.
        QCOMPARE(all[0].steps.size(), 2);
        // Defaults are written out, but unset optionals such as the action and the previous button
        // leave no key. The padding prints as 8.0 because it is a floating-point value.
        QCOMPARE(QString::fromStdString(all[0].steps[0].toJson().dump()),
                 QStringLiteral(R"({"step_id":"s1","target_key":"","title":"","message":"","tooltip_position":"auto",)"
                                R"("highlight_padding":8.0,"order":0})"));
        // "PageView" is accepted on reading and comes back in the one written form, page_view.
        QCOMPARE(QString::fromStdString(all[0].toJson()["trigger"].dump()), QStringLiteral(R"({"type":"page_view"})"));
        // The built-in files all read, with step ids unique across them.
        const QList<tutorial::TutorialConfig> builtIn = tutorial::TutorialConfigLoader().loadAllConfigs();
        // A loader built without callbacks reads the built-in files. Adding or removing one means
        // changing this number.
        QCOMPARE(builtIn.size(), 5);
        QSet<QString> ids;
        for (const tutorial::TutorialConfig &c : builtIn) {
            ids << c.id;
            for (const tutorial::TutorialStep &s : c.steps) {
                // The set holds config ids as well, so a step may not reuse the id of its own
                // tutorial or an earlier one either. The message names the clashing step.
                QVERIFY2(!ids.contains(s.stepId), qPrintable(s.stepId));
                ids << s.stepId;
            }
        }
    }

    void roleRulesKeepSteps() {
        VendorContextState waiter;
        // Holding inventory.manage is enough for a step that asks for inventory.view, which is why
        // "b" is kept below.
        waiter.permissions = {QStringLiteral("inventory.manage")};
        QList<tutorial::TutorialStep> steps;
        const auto step = [](const char *id, const char *permission, int order) {
            tutorial::TutorialStep s;
            s.stepId = QString::fromLatin1(id);
            // A null permission leaves the optional unset, while "" sets it to an empty string.
            // Both cases are needed, since filterSteps must treat each as open to everyone.
            if (permission) s.requiredPermission = QString::fromLatin1(permission);
            s.order = order;
            return s;
        };
        steps << step("b", "inventory.view", 2) << step("a", nullptr, 1) << step("c", "reports", 0) << step("d", "", 1);
        QStringList kept;
        for (const tutorial::TutorialStep &s : tutorial::filterSteps(steps, waiter))
            kept << s.stepId;
        // "c" is dropped for lack of its permission although its order is lowest. The rest are
        // sorted by order, and "a" stays ahead of "d" because ties at 1 keep their input order.
        QCOMPARE(kept, (QStringList{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")}));
    }

    void tooltipPlacement_data() {
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<int>("position");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QRectF>("card"); // left, top, width (height unused)
        // The card takes the screen less 16 on each side: 400 - 32 = 368. Its top is the target's
        // bottom plus 16: 140 + 16 = 156.
        QTest::newRow("narrow screen") << QRectF(100, 100, 50, 40) << int(tutorial::TooltipPosition::autoPlace)
                                       << QSizeF(400, 800) << QRectF(16, 156, 368, 0);
        // Centred on 1170, a card 380 wide would start at 980 and run off the screen, so it is
        // pulled back to 1200 - 16 - 380 = 804.
        QTest::newRow("wide screen, centred and kept 16 in")
            << QRectF(1150, 100, 40, 40) << int(tutorial::TooltipPosition::autoPlace) << QSizeF(1200, 800)
            << QRectF(804, 156, 380, 0);
        // Only 60 remains below the target's bottom at 740, so the card goes above. The top of 479
        // is 700 - 16 - 205, which shows that a card height of 205 is assumed.
        QTest::newRow("too little room below") << QRectF(500, 700, 40, 40) << int(tutorial::TooltipPosition::autoPlace)
                                               << QSizeF(1200, 800) << QRectF(330, 479, 380, 0);
        // Leading puts the card to the right of the target. Here it would end at 1040 + 16 + 380 =
        // 1436, past 1200, so automatic placement takes over and the left edge is held at 804.
        QTest::newRow("leading without room falls back")
            << QRectF(1000, 100, 40, 40) << int(tutorial::TooltipPosition::leading) << QSizeF(1200, 800)
            << QRectF(804, 156, 380, 0);
        // Left is 140 + 16 = 156. The card is centred on the target's middle at 320, so its top is
        // 320 - 205 / 2 = 217.5.
        QTest::newRow("leading beside") << QRectF(100, 300, 40, 40) << int(tutorial::TooltipPosition::leading)
                                        << QSizeF(1200, 800) << QRectF(156, 217.5, 380, 0);
    }
    void tooltipPlacement() {
        QFETCH(QRectF, target);
        QFETCH(int, position);
        QFETCH(QSizeF, screen);
        QFETCH(QRectF, card);
        const tutorial::TooltipPlacement at =
            tutorial::placeTooltip(target, tutorial::TooltipPosition(position), QMarginsF(), screen);
        QCOMPARE(at.left, card.left());
        QCOMPARE(at.top, card.top());
        QCOMPARE(at.width, card.width());
    }

    // On a narrow card "قبلی" and "بعدی" shrink together; "رد کردن" keeps its size.
    void tooltipButtonsShrinkTogetherWhenNarrow() {
        tutorial::TutorialTooltip::Inputs in;
        in.step.title = QStringLiteral("منو");
        in.step.message = QStringLiteral("اینجا منوی شماست.");
        in.currentIndex = 1;
        in.totalSteps = 3;
        in.showPrevious = true;
        in.onPrevious = [] {};
        // Placed as the overlay places it: a child given its width.
        QWidget host;
        host.resize(500, 400);
        // The host owns the card and deletes it when the test ends.
        auto *card = new tutorial::TutorialTooltip(in, &host);
        card->setFixedWidth(380);
        host.show();
        // Lets pending show and layout events run; before that the button widths aren't settled.
        QCoreApplication::processEvents();
        QCOMPARE(card->navigationScale(), 1.0);
        auto *skip = card->findChild<QPushButton *>(QStringLiteral("tutorial_tooltip_skip"));
        auto *previous = card->findChild<QPushButton *>(QStringLiteral("tutorial_tooltip_previous"));
        auto *next = card->findChild<QPushButton *>(QStringLiteral("tutorial_tooltip_next"));
        QVERIFY(skip && previous && next);
        const int skipWidth = skip->width();
        // The ratio at full size is the reference for checking that the two navigation buttons
        // shrink by the same factor.
        const double ratio = double(previous->width()) / next->width();
        card->setFixedWidth(210);
        QCoreApplication::processEvents();
        QVERIFY(card->navigationScale() < 1.0);
        QCOMPARE(skip->width(), skipWidth);
        // Widths are whole pixels, so the ratio can shift slightly after scaling; 0.1 allows for
        // that.
        QVERIFY(qAbs(double(previous->width()) / next->width() - ratio) < 0.1);
        QVERIFY(next->geometry().right() <= card->width());
        // The scale must follow the current width, returning to exactly 1 rather than staying at
        // the narrow value.
        card->setFixedWidth(380);
        QCoreApplication::processEvents();
        QCOMPARE(card->navigationScale(), 1.0);
    }

    void spotlightAndRipple() {
        // From 0 to 1 both the outset and the opacity of the glow double.
        QCOMPARE(tutorial::spotlightGlowOutset(0), 2.0);
        QCOMPARE(tutorial::spotlightGlowOpacity(0), 0.35);
        QCOMPARE(tutorial::spotlightGlowOutset(1), 4.0);
        QCOMPARE(tutorial::spotlightGlowOpacity(1), 0.70);
        // The theme switch's ring: the one painter its reveal draws with.
        QVERIFY(!RippleWavePainter::opacity(10, 0.98));
        QCOMPARE(*RippleWavePainter::opacity(10, 0.5), 0.175);
        // A first argument of 0 gives no value even at 0.5, where 10 gives one.
        QVERIFY(!RippleWavePainter::opacity(0, 0.5));
        // The hole is left undimmed, the rest dimmed.
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is filled first; white makes any dimming
        // visible.
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // The hole spans 50 to 150 on both axes, so (100, 100) lies inside it and (5, 5) well
        // outside.
        tutorial::paintSpotlight(p, QSizeF(200, 200),
                                 {QRectF(50, 50, 100, 100), 14, QColor(0, 0, 0, 191), QColor(0x5EBB9D), 0.5});
        // Painting must be finished before the pixels are read back.
        p.end();
        QCOMPARE(canvas.pixelColor(100, 100), QColor(Qt::white));
        // Black at alpha 191 over white leaves about 255 - 191 = 64, under the limit of 80.
        QVERIFY(canvas.pixelColor(5, 5).lightness() < 80);
        QCOMPARE(qiro::common::toPersianDigits(12), QStringLiteral("۱۲"));
    }
};

// The tooltip test creates widgets, so the main made here has to set up a QApplication. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SupportTutorialDataTest)
#include "tst_support_tutorial_data.moc"
