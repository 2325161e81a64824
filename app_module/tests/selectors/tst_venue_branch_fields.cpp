/*
 * Drives the venue and branch selector widgets and checks which ids they hand to their callbacks
 * and which controls they show. A case fills a Params value, points its callback at a local list,
 * builds the field and compares the list around flushFrame(), because a choice made on the user's
 * behalf is reported from the event loop and not from the constructor. Choices made through a
 * select's choose() are compared at once, with no flush between. The callbacks hold references to
 * locals, so a pending report has to be delivered or dropped before the case returns.
 */
#include <QApplication>
#include <QtTest>

#include <memory>

#include "core/theme/app_theme.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"

using namespace qiro::app;

namespace {

// b1 and b2 share venue v1 while bx is alone in v2, so one list serves both the "several branches"
// and the "only one branch" cases, depending on the venue filter.
const QList<BranchLookupItem> kBranches{
    {"b1", QStringLiteral("شعبه ونک"), "v1", QStringLiteral("کافه مرکزی")},
    {"b2", QStringLiteral("شعبه تجریش"), "v1", QStringLiteral("کافه مرکزی")},
    {"bx", QStringLiteral("شعبه ساحل"), "v2", QStringLiteral("رستوران ساحل")},
};

// The result follows the order of kBranches, not of ids: {"b2", "b1"} still gives b1, b2. An id
// that is not in the table is skipped without a message.
QList<BranchLookupItem> branchesWith(const QStringList &ids) {
    QList<BranchLookupItem> out;
    for (const auto &b : kBranches)
        if (ids.contains(b.id)) out.append(b);
    return out;
}

// Lets the zero-delay timers of "after the frame" run.
void flushFrame() {
    // A handler run in one pass may start another zero-delay timer or post an event, which then
    // gets its turn in a later pass.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Themed right-to-left host for the fields. A field built with &w as parent is destroyed with it,
// so those cases never delete their field.
struct Window {
    QWidget w;
    Window() {
        // Child widgets inherit the layout direction, so with this set here the fields need no
        // direction of their own.
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        w.resize(390, 600);
        w.show();
    }
};

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with fresh locals.
class TestVenueBranchFields : public QObject {
    Q_OBJECT
private slots:
    // "reported" holds what the field sends unprompted within the first frame; the choice made by
    // hand in the two-venue row is checked separately.
    void venueField_data() {
        QTest::addColumn<int>("venueCount");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("showsSelect");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("no venues") << 0 << QString() << false << QStringList();
        // A single venue needs no select, yet the form still has to learn its id, so v1 is
        // reported. With v1 already chosen, as in the next row, there is nothing new to tell.
        QTest::newRow("one venue, none chosen") << 1 << QString() << false << QStringList{"v1"};
        QTest::newRow("one venue, chosen") << 1 << "v1" << false << QStringList();
        QTest::newRow("two venues") << 2 << QString() << true << QStringList();
    }
    void venueField() {
        QFETCH(int, venueCount);
        QFETCH(QString, selected);
        QFETCH(bool, showsSelect);
        QFETCH(QStringList, reported);
        Window win;
        QStringList calls;
        VenueSelectorField::Params p;
        // Ids start at v1, so a count of 2 gives v1 and v2; the choice of v2 further down depends
        // on this numbering.
        for (int i = 1; i <= venueCount; ++i)
            p.venues.append({QStringLiteral("v%1").arg(i), QStringLiteral("مجموعه %1").arg(i), 1});
        // An empty table cell means "nothing chosen", so the parameter keeps its default and is
        // not given an empty id.
        if (!selected.isEmpty()) p.selectedVenueId = selected;
        p.onChanged = [&](const QString &id) { calls.append(id); };
        auto *field = new VenueSelectorField(p, &win.w);
        QCOMPARE(field->select() != nullptr, showsSelect);
        QVERIFY(calls.isEmpty()); // never during the build
        flushFrame();
        QCOMPARE(calls, reported);
        if (showsSelect) {
            // The only row that gets here expects no automatic report, so calls is still empty and
            // the comparison below also proves that choose() reports exactly once.
            QCOMPARE(field->select()->items().size(), venueCount);
            field->select()->choose(QStringLiteral("v2"));
            QCOMPARE(calls, QStringList{"v2"});
        }
    }

    // The venue choice reaches the form even when the field is gone already.
    void venueAutoSelectSurvivesRemoval() {
        QStringList calls;
        VenueSelectorField::Params p;
        p.venues = {{"v1", QStringLiteral("تنها مجموعه"), 2}};
        p.onChanged = [&](const QString &id) { calls.append(id); };
        // The field is gone before the event loop turns, so the report cannot depend on the widget
        // being alive. The branch fields follow the opposite rule, checked in
        // autoSelectDroppedAfterRemoval().
        delete new VenueSelectorField(p);
        flushFrame();
        QCOMPARE(calls, QStringList{"v1"});
    }

    // An empty venueId or selected cell stands for "not set". Unlike a venue, the first of several
    // branches is chosen automatically.
    void branchSingle_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("venueId");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("showsSelect");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("two, none chosen") << QStringList{"b1", "b2"} << ""
                                          << "" << true << QStringList{"b1"};
        QTest::newRow("two, second chosen") << QStringList{"b1", "b2"} << ""
                                            << "b2" << true << QStringList();
        // "gone" matches neither offered branch, so it counts as no choice and the first one, b1,
        // is reported.
        QTest::newRow("unknown id replaced") << QStringList{"b1", "b2"} << ""
                                             << "gone" << true << QStringList{"b1"};
        QTest::newRow("one branch") << QStringList{"b1"} << ""
                                    << "" << false << QStringList{"b1"};
        QTest::newRow("one branch chosen") << QStringList{"b1"} << ""
                                           << "b1" << false << QStringList();
        // b1 belongs to v1 and falls out under the v2 filter. Only bx remains, so the old choice
        // is replaced and no select is needed for a single option.
        QTest::newRow("venue filter leaves one") << QStringList{"b1", "b2", "bx"} << "v2"
                                                 << "b1" << false << QStringList{"bx"};
        // No branch is left to choose, so the field stays silent and does not report an empty id.
        QTest::newRow("venue filter leaves none") << QStringList{"b1", "b2"} << "v9"
                                                  << "" << false << QStringList();
    }
    void branchSingle() {
        QFETCH(QStringList, ids);
        QFETCH(QString, venueId);
        QFETCH(QString, selected);
        QFETCH(bool, showsSelect);
        QFETCH(QStringList, reported);
        Window win;
        QStringList calls;
        BranchSelectorField::Params p;
        p.branches = branchesWith(ids);
        if (!venueId.isEmpty()) p.venueId = venueId;
        if (!selected.isEmpty()) p.selectedBranchId = selected;
        p.onChanged = [&](const QString &id) { calls.append(id); };
        auto *field = new BranchSelectorField(p, nullptr, &win.w);
        QCOMPARE(field->select() != nullptr, showsSelect);
        // A report sent from the constructor would reach the form while it is still building its
        // own widgets.
        QVERIFY(calls.isEmpty());
        flushFrame();
        QCOMPARE(calls, reported);
        if (showsSelect) {
            // In the rows that show a select the first item is b1, whose venue name serves as the
            // subtitle.
            const auto items = field->select()->items();
            QCOMPARE(items.first().subtitle, QStringLiteral("کافه مرکزی"));
            QCOMPARE(items.first().icon, AppIcon::storefront);
            QCOMPARE(field->select()->dialogTitle(), QStringLiteral("انتخاب شعبه"));
        }
    }

    // The lookup source: nothing while loading or failed, the list once loaded.
    void branchLookupStates() {
        Window win;
        QStringList calls;
        // The source and the field share the window as parent. The source starts out loaded, which
        // is why the select is there right after construction.
        auto *src = makeStaticBranchLookupSource(kBranches, &win.w);
        BranchSelectorField::Params p;
        p.selectedBranchId = "b2";
        p.onChanged = [&](const QString &id) { calls.append(id); };
        auto *field = new BranchSelectorField(p, src, &win.w);
        QVERIFY(field->select());
        QCOMPARE(field->offeredBranches().size(), 3);
        // A state change rebuilds the field before setState() returns. The select can vanish in
        // that step, so fetch it again after each change and do not keep the pointer.
        src->setState(AsyncValue<QList<BranchLookupItem>>::loading());
        QVERIFY(!field->select());
        src->setData(branchesWith({"b1", "b2"}));
        QCOMPARE(field->select()->items().size(), 2);
        src->setError(std::make_exception_ptr(std::runtime_error("offline")));
        QVERIFY(!field->select());
        flushFrame();
        // b2 is in both loaded lists, so it stays valid throughout. The loading and failed states
        // in between must not be taken for an empty list that invalidates it.
        QVERIFY(calls.isEmpty());
    }

    // The select is still shown when the field is disabled, but even a choice made in code must
    // not reach the callback.
    void disabledSingleDoesNotReport() {
        Window win;
        QStringList calls;
        BranchSelectorField::Params p;
        p.branches = kBranches;
        p.selectedBranchId = "b1";
        p.enabled = false;
        p.onChanged = [&](const QString &id) { calls.append(id); };
        auto *field = new BranchSelectorField(p, nullptr, &win.w);
        QVERIFY(!field->select()->isEnabled());
        field->select()->choose(QStringLiteral("b2"));
        flushFrame();
        QVERIFY(calls.isEmpty());
    }

    // Walks one multi-select field through chip removal, the picker, the disabled state and a
    // cleared selection. The steps share the calls list, so their order matters to the counts.
    void multiChips() {
        Window win;
        // Each entry is one complete selection as reported, not a single id.
        QList<QStringList> calls;
        BranchSelectorField::Params p;
        p.isMulti = true;
        p.branches = kBranches;
        p.selectedBranchIds = QStringList{"b2", "gone"};
        p.onMultiChanged = [&](const QStringList &ids) { calls.append(ids); };
        auto *field = new BranchSelectorField(p, nullptr, &win.w);
        QVERIFY(field->multiSelect());
        QVERIFY(!field->select());
        // In multi mode an unknown id is kept and gets a placeholder label, where single mode
        // would replace it.
        QCOMPARE(field->multiSelect()->selectedValues(), (QStringList{"b2", "gone"}));
        QCOMPARE(field->chipLabels(), (QStringList{QStringLiteral("شعبه تجریش"), QStringLiteral("شعبه ناشناس")}));

        auto *del = field->chips().first()->findChild<QWidget *>(QStringLiteral("branch_chip_delete"));
        QVERIFY(del);
        QTest::mouseClick(del, Qt::LeftButton, {}, del->rect().center());
        // Removing b2 reports what remains. The field itself still shows the selection from its
        // parameters until setParams() brings a new one.
        QCOMPARE(calls, (QList<QStringList>{{"gone"}}));

        // The add button opens the multi picker; its confirmed list is reported.
        QVERIFY(field->addButton()->isEnabled());
        QTest::mouseClick(field->addButton(), Qt::LeftButton);
        // The picker may open after the click has returned, so its view is polled for.
        QTRY_VERIFY(SearchSelectDialog::topView(&win.w));
        auto *view = SearchSelectDialog::topView(&win.w);
        QCOMPARE(view->title(), QStringLiteral("انتخاب شعبه"));
        view->toggleSelection(QStringLiteral("b1"));
        view->confirm();
        QTRY_COMPARE(calls.size(), 2);
        // b2 is still in the list although its chip was deleted, because the parameters were never
        // updated. The newly toggled b1 goes to the end.
        QCOMPARE(calls.last(), (QStringList{"b2", "gone", "b1"}));
        // Drops the picker's report so that only the chip deletion is left for the final count of
        // 1.
        calls.removeLast();

        p.enabled = false;
        field->setParams(p);
        // The chips stay visible when disabled; only the means to change them go away.
        QVERIFY(!field->chips().first()->findChild<QWidget *>(QStringLiteral("branch_chip_delete")));
        QVERIFY(!field->addButton()->isEnabled());

        p.enabled = true;
        // An unset list shows no chips, just as an empty one would, and must not trigger an
        // automatic choice with three branches on offer.
        p.selectedBranchIds.reset();
        field->setParams(p);
        QVERIFY(field->chips().isEmpty());
        flushFrame();
        QCOMPARE(calls.size(), 1); // several branches: nothing chosen for the user
    }

    void multiSingleBranchAutoSelects() {
        Window win;
        QList<QStringList> calls;
        BranchSelectorField::Params p;
        p.isMulti = true;
        p.branches = branchesWith({"b1"});
        // The list is set but empty, and this too counts as nothing chosen, so the only branch is
        // reported.
        p.selectedBranchIds = QStringList{};
        p.onMultiChanged = [&](const QStringList &ids) { calls.append(ids); };
        auto *field = new BranchSelectorField(p, nullptr, &win.w);
        QVERIFY(!field->multiSelect());
        flushFrame();
        QCOMPARE(calls, (QList<QStringList>{{"b1"}}));
    }

    // A build that a later build corrects before the frame ends reports the
    // later outcome once.
    void rebuildBeforeFrameReportsOnce() {
        Window win;
        QStringList calls;
        BranchSelectorField::Params p;
        p.branches = branchesWith({"b1", "b2"});
        p.onChanged = [&](const QString &id) { calls.append(id); };
        auto *field = new BranchSelectorField(p, nullptr, &win.w);
        // This build and the constructor's would each ask for b1. The third build already has b1
        // chosen, so the pending report has to be withdrawn.
        field->setParams(p);
        p.selectedBranchId = "b1";
        field->setParams(p);
        flushFrame();
        QVERIFY(calls.isEmpty());
        p.selectedBranchId.reset();
        // Two identical builds in one frame must share a single pending report: the result is one
        // b1, not two.
        field->setParams(p);
        field->setParams(p);
        flushFrame();
        QCOMPARE(calls, QStringList{"b1"});
    }

    // Removing a branch field or a cascading selector before the frame ends cancels its automatic
    // choice. The prefixes tell the callbacks apart if one fires after all.
    void autoSelectDroppedAfterRemoval() {
        QStringList calls;
        BranchSelectorField::Params p;
        p.branches = branchesWith({"b1", "b2"});
        p.onChanged = [&](const QString &id) { calls.append("branch:" + id); };
        delete new BranchSelectorField(p, nullptr);

        // This source has no parent, so the test deletes it itself, after the selector that was
        // using it.
        auto *src = makeStaticGroupedVenuesSource({{"v1", QStringLiteral("تنها"), branchesWith({"b1"})}});
        CascadingVenueBranchSelector::Params c;
        c.onVenueChanged = [&](const std::optional<QString> &id) { calls.append("venue:" + id.value_or("-")); };
        c.onBranchChanged = [&](const std::optional<QString> &id) { calls.append("cbranch:" + id.value_or("-")); };
        delete new CascadingVenueBranchSelector(c, src);
        flushFrame();
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(',')));
        delete src;
    }

    // The venue is reported before its branch. A venue with one branch brings that branch along;
    // with several or none, the branch is reported as cleared.
    void cascadingChooseVenue_data() {
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("venue with one branch") << "v2" << QStringList{"venue:v2", "branch:bx"};
        QTest::newRow("venue with several") << "v1" << QStringList{"venue:v1", "branch:-"};
        QTest::newRow("venue without branches") << "v3" << QStringList{"venue:v3", "branch:-"};
    }
    void cascadingChooseVenue() {
        QFETCH(QString, venue);
        QFETCH(QStringList, reported);
        Window win;
        auto *src = makeStaticGroupedVenuesSource({{"v1", QStringLiteral("کافه مرکزی"), branchesWith({"b1", "b2"})},
                                                   {"v2", QStringLiteral("رستوران ساحل"), branchesWith({"bx"})},
                                                   {"v3", QStringLiteral("شعبه‌نشده"), {}}},
                                                  &win.w);
        QStringList calls;
        CascadingVenueBranchSelector::Params c;
        // A cleared value is recorded as "-", which keeps it distinct from a callback that was
        // never called.
        c.onVenueChanged = [&](const std::optional<QString> &id) { calls.append("venue:" + id.value_or("-")); };
        c.onBranchChanged = [&](const std::optional<QString> &id) { calls.append("branch:" + id.value_or("-")); };
        auto *sel = new CascadingVenueBranchSelector(c, src, &win.w);
        QVERIFY(sel->venueSelect());
        // The subtitle is the branch count in Persian digits: v1 has b1 and b2, hence ۲.
        QCOMPARE(sel->venueSelect()->items().at(0).subtitle, QStringLiteral("۲ شعبه"));
        // No venue yet: the branch select waits for one.
        QVERIFY(sel->branchSelect());
        QVERIFY(!sel->branchSelect()->isEnabled());
        QCOMPARE(sel->branchSelect()->displayText(), QStringLiteral("ابتدا مجموعه را انتخاب کنید..."));
        // With three venues nothing is chosen automatically, so the list is still empty when the
        // choice below is made.
        flushFrame();
        QVERIFY(calls.isEmpty());

        sel->venueSelect()->choose(venue);
        QCOMPARE(calls, reported);
    }

    // One selector goes through several branches, a single branch, a hidden branch part and a
    // loading source. The parameters never take up the reported venue, so v1 is reported again
    // after each loaded rebuild.
    void cascadingSingleVenue() {
        Window win;
        auto *src =
            makeStaticGroupedVenuesSource({{"v1", QStringLiteral("کافه مرکزی"), branchesWith({"b1", "b2"})}}, &win.w);
        QStringList calls;
        CascadingVenueBranchSelector::Params c;
        c.selectedBranchId = "stale";
        c.onVenueChanged = [&](const std::optional<QString> &id) { calls.append("venue:" + id.value_or("-")); };
        c.onBranchChanged = [&](const std::optional<QString> &id) { calls.append("branch:" + id.value_or("-")); };
        auto *sel = new CascadingVenueBranchSelector(c, src, &win.w);
        QVERIFY(!sel->venueSelect());
        QVERIFY(sel->branchSelect());
        QVERIFY(sel->branchSelect()->isEnabled());
        // Several branches: a stale id stays and shows as itself.
        QCOMPARE(sel->branchSelect()->displayText(), QStringLiteral("stale"));
        QVERIFY(calls.isEmpty());
        flushFrame();
        // Only the venue is settled here. The stale branch id is neither cleared nor replaced
        // while there are two branches to pick from.
        QCOMPARE(calls, QStringList{"venue:v1"});

        // One venue with one branch: nothing is shown and both are chosen.
        src->setData({{"v1", QStringLiteral("کافه مرکزی"), branchesWith({"b1"})}});
        QVERIFY(!sel->venueSelect());
        QVERIFY(!sel->branchSelect());
        // Clearing after the rebuild is fine because its reports are not sent until the flush.
        calls.clear();
        flushFrame();
        QCOMPARE(calls, (QStringList{"venue:v1", "branch:b1"}));

        // With the branch part hidden, its automatic choice stops as well, although the venue
        // still has exactly one branch.
        c.showBranchSelector = false;
        sel->setParams(c);
        calls.clear();
        flushFrame();
        QCOMPARE(calls, QStringList{"venue:v1"});

        src->setState(AsyncValue<QList<GroupedVenue>>::loading());
        calls.clear();
        flushFrame();
        QVERIFY(calls.isEmpty());
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include is required because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVenueBranchFields)
#include "tst_venue_branch_fields.moc"
