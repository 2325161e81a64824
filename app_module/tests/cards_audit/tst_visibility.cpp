#include <QtTest>

#include "shared/components/entity_cards.h"

using namespace qiro::app;

// The first rule that applies decides the badge of a catalog card.
class TestVisibility : public QObject {
    Q_OBJECT
private slots:
    void food_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("ai processing") << 0 << "visible"
                                       << "";
        QTest::newRow("unavailable until") << 1 << "out_of_stock"
                                           << "تا 14:05";
        QTest::newRow("unavailable open-ended") << 2 << "temporarily_unavailable"
                                                << "ناموجود موقت";
        QTest::newRow("server verdict") << 3 << "hidden"
                                        << "پنهان";
        QTest::newRow("out of stock") << 4 << "out_of_stock"
                                      << "ناموجود";
        QTest::newRow("not active") << 5 << "inactive"
                                    << "غیرفعال";
        QTest::newRow("no category") << 6 << "no_category"
                                     << "بدون دسته‌بندی";
        QTest::newRow("inactive category") << 7 << "inactive_category"
                                           << "دسته غیرفعال";
        QTest::newRow("no menu") << 8 << "no_menu"
                                 << "بدون منو";
        QTest::newRow("inactive menu") << 9 << "inactive_menu"
                                       << "منو غیرفعال";
        QTest::newRow("visible") << 10 << "visible"
                                 << "";
    }
    void food() {
        QFETCH(int, rule);
        QFETCH(QString, status);
        QFETCH(QString, label);
        // Each row sets the facts of its rule on top of a food that would pass
        // every later rule; earlier rules are left off.
        FoodVisibilityFacts f;
        f.categoryCount = rule == 6 ? 0 : 1;
        f.anyActiveCategory = rule != 7;
        f.assignedMenuCount = rule == 8 ? 0 : 2;
        f.anyActiveAssignedMenu = rule != 9;
        if (rule == 0) {
            f.isAiProcessing = true;
            f.categoryCount = 0;
        }
        if (rule == 1)
            f.activeUnavailability =
                FoodVisibilityFacts::Unavailability{QString(), QDateTime(QDate(2026, 1, 2), QTime(14, 5))};
        if (rule == 2)
            f.activeUnavailability = FoodVisibilityFacts::Unavailability{QStringLiteral("temporarily_unavailable"), {}};
        if (rule == 3)
            f.serverVisibility =
                VisibilityBadgeData{QStringLiteral("hidden"), QStringLiteral("low"), QStringLiteral("پنهان")};
        if (rule == 4) f.availability = QStringLiteral("out_of_stock");
        if (rule == 5) f.availability = QStringLiteral("unavailable");
        const VisibilityBadgeData v = VisibilityRules::food(f);
        QCOMPARE(v.status, status);
        QCOMPARE(v.label, label);
        QCOMPARE(v.hasBadge(), !label.isEmpty());
        if (rule == 1) QCOMPARE(FoodCard::visibilityIcon(v), AppIcon::timer);
        if (rule == 4) QCOMPARE(FoodCard::visibilityIcon(v), AppIcon::minusCircle);
        if (rule == 6) QCOMPARE(v.importance, QStringLiteral("high"));
    }

    void categoryAndMenu() {
        CategoryVisibilityFacts c;
        QCOMPARE(VisibilityRules::category(c).label, QStringLiteral("بدون منو"));
        c.menuCount = 2;
        QCOMPARE(VisibilityRules::category(c).label, QStringLiteral("منو غیرفعال"));
        c.anyActiveMenu = true;
        QVERIFY(!VisibilityRules::category(c).hasBadge());
        c.isActive = false;
        QCOMPARE(VisibilityRules::category(c).importance, QStringLiteral("low"));
        MenuVisibilityFacts m;
        QCOMPARE(VisibilityRules::menu(m).label, QStringLiteral("بدون شعبه"));
        m.branchMenuCount = 1;
        QCOMPARE(VisibilityRules::menu(m).status, QStringLiteral("inactive_branch_menu"));
        m.serverVisibility = VisibilityBadgeData{}; // the server says visible: no badge
        QVERIFY(!VisibilityRules::menu(m).hasBadge());
    }
};

QTEST_MAIN(TestVisibility)
#include "tst_visibility.moc"
