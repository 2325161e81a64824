#include <QApplication>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"

using namespace qiro::app;

namespace {
StubBranchVenueContext sample(int branchesInV1) {
  StubBranchVenueContext c;
  c.venueList = {{"v1", QStringLiteral("کافه مرکزی"), branchesInV1}, {"v2", QStringLiteral("رستوران ساحل"), 1}};
  for (int i = 0; i < branchesInV1; ++i)
    c.branchList.append({QStringLiteral("b%1").arg(i), QStringLiteral("شعبه %1").arg(i), "v1", QStringLiteral("کافه مرکزی")});
  c.branchList.append({"bx", QStringLiteral("شعبه ساحل"), "v2", QStringLiteral("رستوران ساحل")});
  return c;
}
}  // namespace

class TestSelectors : public QObject {
  Q_OBJECT
 private slots:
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
    QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "v1", "").size(), 3);
    QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "", "ساحل").size(), 1);
    QCOMPARE(SelectorRules::filterBranches(ctx.branchList, "", "   ").size(), 4);
    QCOMPARE(SelectorRules::filterVenues(ctx.venueList, QStringLiteral("کافه")).size(), 1);
    QCOMPARE(*SelectorRules::venueAutoSelect({{"v1", "a", 1}}, ""), QStringLiteral("v1"));
    QVERIFY(!SelectorRules::venueAutoSelect(ctx.venueList, "").has_value());
    QCOMPARE(*SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), ""), QStringLiteral("b0"));
    QVERIFY(!SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), "b1").has_value());
    QCOMPARE(*SelectorRules::branchAutoSelect(ctx.branchList.mid(0, 2), "gone"), QStringLiteral("b0"));
  }

  void sheetCardsAndChoices() {
    QWidget win;
    win.setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(&win, AppTheme::light());
    win.resize(700, 800);
    win.show();
    auto ctx = sample(5);  // 5 in v1 + 1 in v2 = 6 branches
    auto* sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
    QiroModalRoute* route = QiroBottomSheet::present(&win, sheet);
    QVERIFY(sheet->showsVenues());
    QVERIFY(sheet->showsBranches());
    QCOMPARE(sheet->title(), QStringLiteral("انتخاب شعبه و مجموعه"));
    // 6 branches + the all-card: 5 cards then "+2".
    QCOMPARE(sheet->branchCards(), (QStringList{"all", "b0", "b1", "b2", "b3", "+2"}));
    sheet->setBranchQuery(QStringLiteral("   "));
    QVERIFY(!sheet->branchCards().contains("all"));
    sheet->setBranchQuery(QStringLiteral("هیچ"));
    QVERIFY(sheet->branchCards().isEmpty());
    sheet->setBranchQuery(QString());
    // Choosing a venue filters the branches and keeps the sheet open.
    sheet->tapVenueCard("v1");
    QCOMPARE(ctx.venueId, QStringLiteral("v1"));
    QVERIFY(!route->isClosing());
    QCOMPARE(sheet->branchCards(), (QStringList{"all", "b0", "b1", "b2", "b3", "+1"}));
    sheet->tapBranchCard("+1");
    QCOMPARE(sheet->branchCards().size(), 6);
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
    auto* sheet = new BranchVenueSelectorBottomSheet(ctx, true, false);
    QVERIFY(!sheet->showsVenues());
    QCOMPARE(sheet->title(), QStringLiteral("انتخاب شعبه"));
    QiroModalRoute* route = QiroBottomSheet::present(&win, sheet);
    sheet->tapBranchCard("b1");
    QVERIFY(ctx.branchId.isEmpty());
    QVERIFY(route->isClosing());
  }

  void boundAccountNeverSeesBranches() {
    auto ctx = sample(3);
    ctx.bound = true;
    ctx.branchId = "b0";
    BranchVenueSelectorBottomSheet sheet(ctx, false, false);
    QVERIFY(!sheet.showsBranches());
    ctx.setBranchFilter(QStringLiteral("b2"), std::nullopt);
    QCOMPARE(ctx.branchId, QStringLiteral("b0"));
    AppBranchVenueSelector chip(ctx);
    QCOMPARE(chip.label(), QStringLiteral("همه مجموعهها"));
  }
};

QTEST_MAIN(TestSelectors)
#include "tst_selectors.moc"
