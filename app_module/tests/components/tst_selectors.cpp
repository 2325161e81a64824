/*
 * Checks venue and branch selection from the inside out: the SelectorRules functions alone, then
 * the labels derived by a StubBranchVenueContext, then the bottom sheet and header chip working on
 * that context. The UI tests build a context, hand it to a sheet, present the sheet to get its
 * route, and tap cards by id. Results are read back from the test's own context and from whether
 * the route is closing. Each test owns its context, so no selection carries over from one to the
 * next.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"

using namespace qiro::app;

namespace {
// The list ends up one longer than the argument, since "bx" in v2 is added last: sample(3) holds
// b0, b1, b2 and bx. Tests rely on that order to cut out v1's branches with mid(0, n).
StubBranchVenueContext sample(int branchesInV1) {
    StubBranchVenueContext c;
    c.venueList = {{"v1", QStringLiteral("کافه مرکزی"), branchesInV1}, {"v2", QStringLiteral("رستوران ساحل"), 1}};
    for (int i = 0; i < branchesInV1; ++i)
        c.branchList.append(
            {QStringLiteral("b%1").arg(i), QStringLiteral("شعبه %1").arg(i), "v1", QStringLiteral("کافه مرکزی")});
    c.branchList.append({"bx", QStringLiteral("شعبه ساحل"), "v2", QStringLiteral("رستوران ساحل")});
    return c;
}
// Six venues "Venue 0".."Venue 5"; venue 0 has three branches, venue 1 one.
StubBranchVenueContext sixVenues() {
    // Names are lower case so that the search test can match them with an upper-case query. The
    // branch count in each venue entry is separate from branchList, which has entries for v0 and
    // v1 only.
    StubBranchVenueContext c;
    for (int i = 0; i < 6; ++i)
        c.venueList.append({QStringLiteral("v%1").arg(i), QStringLiteral("venue %1").arg(i), i == 0 ? 3 : 1});
    for (int i = 0; i < 3; ++i)
        c.branchList.append({QStringLiteral("a%1").arg(i), QStringLiteral("A %1").arg(i), "v0", "venue 0"});
    c.branchList.append({"b0", "B 0", "v1", "venue 1"});
    return c;
}

// Right-to-left direction and the theme are set before show(), so widgets put into the window meet
// their final surroundings from the start.
struct Window {
    QWidget win;
    Window() {
        win.setLayoutDirection(Qt::RightToLeft);
        qiro::app::AppTheme::apply(&win, qiro::app::AppTheme::light());
        win.resize(700, 800);
        win.show();
    }
};
} // namespace

class TestSelectors : public QObject {
    Q_OBJECT
private slots:
    // Five cards is the collapsed limit. A total of 7 gives 5 shown and 7 - 5 = 2 in overflow,
    // while expanding shows all 7 and leaves no overflow.
    void carousel_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("overflow");
        QTest::newRow("5 all show") << 5 << false << 5 << 0;
        QTest::newRow("7 collapsed") << 7 << false << 5 << 2;
        QTest::newRow("7 expanded") << 7 << true << 7 << 0;
    }
    void carousel() {
        QFETCH(int, total);
        QFETCH(bool, expanded);
        QFETCH(int, shown);
        QFETCH(int, overflow);
        const auto c = SelectorRules::carousel(total, expanded);
        QCOMPARE(c.shown, shown);
        QCOMPARE(c.overflow, overflow);
    }

    void rules() {
        const auto ctx = sample(3);
        // An empty query filters by venue alone, so bx drops out and v1's three branches stay.
        QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "v1", "").size(), 3);
        // An empty venue id searches across venues; the text then matches just bx.
        QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "", "ساحل").size(), 1);
        // A query of blanks counts as no query: all 3 + 1 = 4 branches come back.
        QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "", "   ").size(), 4);
        QCOMPARE(SelectorRules::filterVenues(ctx.venueList, QStringLiteral("کافه")).size(), 1);
        // The auto-select functions return an optional id, and no value means "leave the choice as
        // it is". A lone venue is picked, while two venues leave the decision to the user.
        QCOMPARE(*SelectorRules::venueAutoSelect({{"v1", "a", 1}}, ""), QStringLiteral("v1"));
        QVERIFY(!SelectorRules::venueAutoSelect(ctx.venueList, "").has_value());
        // Branches differ from venues here: with two on offer and none chosen, the first is
        // picked. A current choice still in the list (b1) is left alone, and one that is no longer
        // there ("gone") is replaced by the first, b0.
        QCOMPARE(*SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), ""), QStringLiteral("b0"));
        QVERIFY(!SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), "b1").has_value());
        QCOMPARE(*SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), "gone"), QStringLiteral("b0"));
    }

    // What the header chip names: a chosen branch brings its venue along, a
    // choice the lists lack keeps a generic word, and a single venue or branch
    // is named even while none is chosen.
    void contextNames_data() {
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<int>("venues"); // 2: the sample's two, 1: only the first
        QTest::addColumn<QString>("venueName");
        QTest::addColumn<QString>("branchName");
        QTest::addColumn<bool>("chooseBranch");
        QTest::newRow("nothing chosen") << ""
                                        << "" << 2 << QStringLiteral("همه مجموعه‌ها")
                                        << QStringLiteral("همه شعب") << true;
        QTest::newRow("branch brings its venue")
            << ""
            << "b1" << 2 << QStringLiteral("کافه مرکزی") << QStringLiteral("شعبه 1") << true;
        // bx belongs to v2, which has a single branch, so there is nothing left to choose between.
        QTest::newRow("branch of a one-branch venue")
            << ""
            << "bx" << 2 << QStringLiteral("رستوران ساحل") << QStringLiteral("شعبه ساحل") << false;
        // No branch belongs to the unknown venue, so the branch choice is off as well.
        QTest::newRow("venue the list lacks")
            << "gone"
            << "" << 2 << QStringLiteral("مجموعه") << QStringLiteral("همه شعب") << false;
        QTest::newRow("branch the list lacks")
            << ""
            << "gone" << 2 << QStringLiteral("همه مجموعه‌ها") << QStringLiteral("شعبه") << true;
        QTest::newRow("only venue named")
            << ""
            << "" << 1 << QStringLiteral("کافه مرکزی") << QStringLiteral("همه شعب") << true;
        // The id "all" is treated like an empty one, for venue and branch alike, so this row
        // expects the same result as "nothing chosen".
        QTest::newRow("all is no choice")
            << "all"
            << "all" << 2 << QStringLiteral("همه مجموعه‌ها") << QStringLiteral("همه شعب") << true;
    }
    void contextNames() {
        QFETCH(QString, venue);
        QFETCH(QString, branch);
        QFETCH(int, venues);
        auto ctx = sample(2);
        // Dropping the second venue must drop its branch too. sample(2) lists b0, b1, bx, so
        // mid(0, 2) keeps exactly v1's two.
        if (venues == 1) {
            ctx.venueList = {ctx.venueList.first()};
            ctx.branchList = ctx.branchList.mid(0, 2);
        }
        ctx.venueId = venue;
        ctx.branchId = branch;
        // QTEST compares with the named column of the current data row, so the expected values
        // need no QFETCH.
        QTEST(ctx.venueLabel(), "venueName");
        QTEST(ctx.branchLabel(), "branchName");
        QTEST(ctx.canChooseBranch(), "chooseBranch");
    }
    void onlyBranchIsNamed() {
        StubBranchVenueContext c;
        // The second venue has no branches, so the context holds one branch in total. That branch
        // is named without being chosen, and its venue is named with it although there are two
        // venues.
        c.venueList = {{"v1", QStringLiteral("کافه نارنج"), 1}, {"v2", QStringLiteral("دوم"), 0}};
        c.branchList = {{"b1", QStringLiteral("شعبه مرکزی"), "v1", QStringLiteral("کافه نارنج")}};
        QCOMPARE(c.branchLabel(), QStringLiteral("شعبه مرکزی"));
        QCOMPARE(c.venueLabel(), QStringLiteral("کافه نارنج"));
    }

    void sheetCardsAndChoices() {
        QWidget win;
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, AppTheme::light());
        win.resize(700, 800);
        win.show();
        auto ctx = sample(5); // 5 in v1 + 1 in v2 = 6 branches
        // The first flag leaves out the venue section and the second the branch section. With both
        // false the sheet shows the two together under the combined title.
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroModalRoute *route = QiroBottomSheet::present(&win, sheet);
        QVERIFY(sheet->showsVenues());
        QVERIFY(sheet->showsBranches());
        QCOMPARE(sheet->title(), QStringLiteral("انتخاب شعبه و مجموعه"));
        // 6 branches + the all-card: 5 cards then "+2".
        QCOMPARE(sheet->branchCards(), (QStringList{"all", "b0", "b1", "b2", "b3", "+2"}));
        // Blanks still match every branch, but any text in the field, even blank, removes the
        // all-card.
        sheet->setBranchQuery(QStringLiteral("   "));
        QVERIFY(!sheet->branchCards().contains("all"));
        // Without a match the row is empty: neither an all-card nor an overflow card remains.
        sheet->setBranchQuery(QStringLiteral("هیچ"));
        QVERIFY(sheet->branchCards().isEmpty());
        sheet->setBranchQuery(QString());
        // Choosing a venue filters the branches and keeps the sheet open.
        sheet->tapVenueCard("v1");
        QCOMPARE(ctx.venueId, QStringLiteral("v1"));
        QVERIFY(!route->isClosing());
        // bx is filtered out, leaving 5 branches and the all-card. Six cards against the limit of
        // five gives "+1".
        QCOMPARE(sheet->branchCards(), (QStringList{"all", "b0", "b1", "b2", "b3", "+1"}));
        // Tapping the overflow card expands the row in place, so the all-card and the five
        // branches are all listed and no "+" card is left.
        sheet->tapBranchCard("+1");
        QCOMPARE(sheet->branchCards().size(), 6);
        // A branch is the last step of the choice, so unlike the venue tap this one closes the
        // sheet.
        sheet->tapBranchCard("b2");
        QCOMPARE(ctx.branchId, QStringLiteral("b2"));
        QVERIFY(route->isClosing());
    }

    void tappingSelectedBranchClears() {
        QWidget win;
        win.resize(500, 800);
        win.show();
        auto ctx = sample(3);
        ctx.venueId = "v1";
        ctx.branchId = "b1";
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, true, false);
        QVERIFY(!sheet->showsVenues());
        QCOMPARE(sheet->title(), QStringLiteral("انتخاب شعبه"));
        QiroModalRoute *route = QiroBottomSheet::present(&win, sheet);
        // b1 is already chosen, so the tap works as a toggle: it clears the branch and closes the
        // sheet just as a new choice would.
        sheet->tapBranchCard("b1");
        QVERIFY(ctx.branchId.isEmpty());
        QVERIFY(route->isClosing());
    }

    void boundAccountNeverSeesBranches() {
        auto ctx = sample(3);
        // The binding is set before the sheet is built, so the sheet starts without its branch
        // section. The sheet is never presented and can live on the stack.
        ctx.bound = true;
        ctx.branchId = "b0";
        BranchVenueSelectorBottomSheet sheet(ctx, false, false);
        QVERIFY(!sheet.showsBranches());
        // The context itself refuses the change: a bound account stays on b0 even when the filter
        // is set directly and not through the sheet.
        ctx.setBranchFilter(QStringLiteral("b2"), std::nullopt);
        QCOMPARE(ctx.branchId, QStringLiteral("b0"));
        AppBranchVenueSelector chip(ctx);
        // Only the venues can be chosen; the chip names the bound branch's venue.
        QCOMPARE(chip.label(), QStringLiteral("کافه مرکزی"));
    }

    void venueCarouselCollapsesAndSearches() {
        Window w;
        auto ctx = sixVenues();
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroBottomSheet::present(&w.win, sheet);
        // All-card + 4 venues + overflow for the other two.
        QCOMPARE(sheet->venueCards(), (QStringList{"all", "v0", "v1", "v2", "v3", "+2"}));
        // Expanding shows the all-card and all six venues, seven cards in total.
        sheet->tapVenueCard("+2");
        QCOMPARE(sheet->venueCards(), (QStringList{"all", "v0", "v1", "v2", "v3", "v4", "v5"}));
        // A query in upper case matches the lower-case names and drops the all-card.
        auto *fresh = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroBottomSheet::present(&w.win, fresh);
        fresh->venueSearch()->setText(QStringLiteral("VENUE"));
        // Six venues match and the all-card is gone, so five are shown and one is left over.
        QCOMPARE(fresh->venueCards(), (QStringList{"v0", "v1", "v2", "v3", "v4", "+1"}));
        // Spaces around the query are trimmed before matching; otherwise " venue 5 " would find
        // nothing.
        fresh->venueSearch()->setText(QStringLiteral(" venue 5 "));
        QCOMPARE(fresh->venueCards(), (QStringList{"v5"}));
        // The field's clear button shows only while there is text, and empties it.
        QPointer<QAbstractButton> clear = fresh->findChild<QAbstractButton *>(QStringLiteral("search_clear"));
        QVERIFY(clear && clear->isVisible());
        clear->click();
        QVERIFY(fresh->venueSearch()->text().isEmpty());
        QTRY_VERIFY(!clear);
        QCOMPARE(fresh->venueCards().first(), QStringLiteral("all"));
    }

    void venueChoiceKeepsOrClearsBranch_data() {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("branchAfter");
        // b0 belongs to v1, so choosing v0 would leave a branch outside the chosen venue; it is
        // cleared. a1 lies in v0 and stays.
        QTest::newRow("other venue clears") << "b0"
                                            << "v0"
                                            << "";
        QTest::newRow("own venue keeps") << "a1"
                                         << "v0"
                                         << "a1";
    }
    void venueChoiceKeepsOrClearsBranch() {
        QFETCH(QString, branch);
        QFETCH(QString, venue);
        QFETCH(QString, branchAfter);
        Window w;
        auto ctx = sixVenues();
        ctx.branchId = branch;
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroModalRoute *route = QiroBottomSheet::present(&w.win, sheet);
        sheet->tapVenueCard(venue);
        QCOMPARE(ctx.venueId, venue);
        QCOMPARE(ctx.branchId, branchAfter);
        // Venue 0 has three branches: the sheet stays open for the branch choice.
        QVERIFY(!route->isClosing());
    }

    void venueChoiceClosesWhenNoBranchCanFollow_data() {
        QTest::addColumn<bool>("venuesOnly");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<bool>("closes");
        // The sheet stays open only in the row where a branch can still be chosen: v0 has three
        // and the branch section is shown. Leaving out that section, or picking v1 with its single
        // branch, ends the choice at the venue.
        QTest::newRow("several branches") << false << "v0" << false;
        QTest::newRow("venues only") << true << "v0" << true;
        QTest::newRow("one branch") << false << "v1" << true;
    }
    void venueChoiceClosesWhenNoBranchCanFollow() {
        QFETCH(bool, venuesOnly);
        QFETCH(QString, venue);
        QFETCH(bool, closes);
        Window w;
        auto ctx = sixVenues();
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, venuesOnly);
        QiroModalRoute *route = QiroBottomSheet::present(&w.win, sheet);
        sheet->tapVenueCard(venue);
        QCOMPARE(route->isClosing(), closes);
    }

    void tappingSelectedVenueClearsAndResetCloses() {
        Window w;
        auto ctx = sixVenues();
        ctx.venueId = "v0";
        ctx.branchId = "a0";
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroModalRoute *route = QiroBottomSheet::present(&w.win, sheet);
        auto *reset = sheet->findChild<QWidget *>(QStringLiteral("reset_filters"));
        // isHidden() asks whether the widget itself was hidden, whatever its parents' state, so
        // the check doesn't depend on the sheet's opening.
        QVERIFY(reset && !reset->isHidden());
        // Tapping the chosen venue clears just the venue: branch a0 survives and the sheet stays
        // open. resetAll() then drops the branch too and closes the sheet.
        sheet->tapVenueCard("v0");
        QVERIFY(ctx.venueId.isEmpty());
        QVERIFY(!route->isClosing());
        QCOMPARE(ctx.branchId, QStringLiteral("a0"));
        sheet->resetAll();
        QVERIFY(ctx.branchId.isEmpty());
        QVERIFY(route->isClosing());
    }

    void headerChipFollowsContext() {
        // One venue, one branch: nothing to choose, no chip.
        StubBranchVenueContext one;
        one.venueList = {{"v1", "only", 1}};
        one.branchList = {{"b1", "single", "v1", "only"}};
        QWidget host;
        auto *hidden = new AppBranchVenueSelector(one, &host);
        // Showing the host would also show a child that isn't explicitly hidden, so the chip must
        // have hidden itself.
        host.show();
        QVERIFY(!hidden->isVisible());
        QCOMPARE(hidden->mode(), AppBranchVenueSelectorMode::branchAndVenue);

        auto ctx = sixVenues();
        auto *chip = new AppBranchVenueSelector(ctx, &host);
        chip->show();
        // Several venues and (with no venue chosen) several branches: combined label, both sections.
        QCOMPARE(chip->label(), QStringLiteral("همه مجموعه‌ها، همه شعب"));
        // The pair has the same order as the sheet's constructor flags: venues left out, then
        // branches left out.
        QCOMPARE(chip->sheetFlags(), std::make_pair(false, false));
        // Venue 1 has one branch: only venues can be chosen; the chip follows at once.
        ctx.setRestaurantFilter(QStringLiteral("v1"));
        QCOMPARE(chip->label(), QStringLiteral("venue 1"));
        QCOMPARE(chip->sheetFlags(), std::make_pair(false, true));
        // One venue with several branches: only branches.
        auto three = sample(3);
        // Reduced to v1 and its three branches, the context offers no venue choice. The chip then
        // names the branch alone, and its flags flip to (true, false).
        three.venueList = {three.venueList.first()};
        three.branchList = three.branchList.mid(0, 3);
        three.branchId = "b2";
        auto *branchChip = new AppBranchVenueSelector(three, &host);
        QCOMPARE(branchChip->label(), QStringLiteral("شعبه 2"));
        QCOMPARE(branchChip->sheetFlags(), std::make_pair(true, false));
    }
};

QTEST_MAIN(TestSelectors)
#include "tst_selectors.moc"
