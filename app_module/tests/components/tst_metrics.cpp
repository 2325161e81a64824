/*
 * Checks the rules that turn a score and a ranking item into colours, words, figures and columns,
 * then the view that shows them. The rules are called directly with boundary values. The views
 * share one StubSource, whose fields are changed between constructions to bring about the record,
 * empty and failed states in turn. One report counter runs through the first two views, so a
 * report from the empty one would show up as a second.
 */
#include <QApplication>
#include <QtTest>

#include <stdexcept>

#include "core/theme/app_theme.h"
#include "shared/components/entity_metric_views.h"

using namespace qiro::app;

namespace {
// Answers every request from its public fields, whatever resource and id are asked for. A test
// sets the fields before it builds or reloads a view.
class StubSource : public EntityMetricSource {
public:
    // No value stands for an entity without a record, which leads the view to its empty state.
    std::optional<VendorRankingItem> answer;
    bool fail = false;
    int calls = 0;
    QCoro::Task<std::optional<VendorRankingItem>> metric(QString, QString) override {
        ++calls;
        // Tested before the answer, so a failure wins over any value set. Thrown inside a
        // coroutine, it is kept in the task and reaches the code that awaits it.
        if (fail) throw std::runtime_error("network");
        co_return answer;
    }
};
} // namespace

class TestMetrics : public QObject {
    Q_OBJECT
private slots:
    void score_data() {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("text");
        QTest::newRow("70") << 70.0 << "#2e9c8c"
                            << "عملکرد بسیار بالا و بهینه در سفارشات"
                            << "70.0%";
        QTest::newRow("40") << 40.0 << "#f59e0b"
                            << "عملکرد متوسط در سفارشات اخیر"
                            << "40.0%";
        // The band comes from the unrounded score and the text from one decimal: 39.99 falls in
        // the lowest band although it reads 40.0%, the same text as the row above.
        QTest::newRow("39.99") << 39.99 << "#64748b"
                               << "عملکرد کم یا بدون تعامل اخیر"
                               << "40.0%";
    }
    void score() {
        QFETCH(double, score);
        QFETCH(QString, colour);
        QFETCH(QString, verdict);
        QFETCH(QString, text);
        QCOMPARE(EntityMetricRules::scoreColor(score, AppTheme::light()).name(), colour);
        QCOMPARE(EntityMetricRules::verdict(score), verdict);
        QCOMPARE(EntityMetricRules::scoreText(score), text);
    }

    void figures() {
        // The figures 3, 4 and 5 differ so that one read from the wrong field is noticed: the
        // first figure for "displays" must show the 3.
        VendorRankingItem it{"f1", "x", 50, 3, 4, 5, 1000};
        QCOMPARE(EntityMetricRules::figures("menus", it, true).size(), 4);
        // The last argument picks the wording: false gives the short label, true the longer one
        // that speaks of a number.
        QCOMPARE(EntityMetricRules::figures("ingredients", it, false).first().label,
                 QStringLiteral("دستور پخت‌ها"));
        QCOMPARE(EntityMetricRules::figures("ingredients", it, true).first().label,
                 QStringLiteral("تعداد دستور پخت‌ها"));
        QCOMPARE(EntityMetricRules::figures("employees", it, false).size(), 3);
        QCOMPARE(EntityMetricRules::figures("displays", it, false).first().value, QStringLiteral("3"));
        // Each resource's figures carry their own icons, in the table's order.
        const auto icons = [&](const char *resource) {
            QList<AppIcon> out;
            for (const KpiItem &k : EntityMetricRules::figures(QString::fromLatin1(resource), it, true))
                out << k.icon;
            return out;
        };
        QCOMPARE(icons("ingredients"), (QList<AppIcon>{AppIcon::menuBook, AppIcon::inventory}));
        QCOMPARE(icons("displays"), (QList<AppIcon>{AppIcon::sensors, AppIcon::tv}));
        QCOMPARE(icons("employees"), (QList<AppIcon>{AppIcon::receiptLong, AppIcon::payments, AppIcon::history}));
        QCOMPARE(icons("foods"),
                 (QList<AppIcon>{AppIcon::visibility, AppIcon::touchApp, AppIcon::shoppingBag, AppIcon::coin}));
        // The boundary belongs to the narrow side: a width of 500 still has two columns and 501
        // has three.
        QCOMPARE(EntityMetricRules::gridColumns(500), 2);
        QCOMPARE(EntityMetricRules::gridColumns(501), 3);
    }

    void statesAndOneReport() {
        StubSource src;
        src.answer = VendorRankingItem{"f1", "پیتزا", 82.5, 10, 4, 2, 500000};
        int reports = 0;
        QJsonObject lastMeta;
        EntityMetricView card(EntityMetricView::Kind::card, src, "foods", "f1",
                              [&](const QString &id, const QString &type, const QJsonObject &meta) {
                                  ++reports;
                                  // A failed comparison here leaves the lambda alone, not the test
                                  // function, but the test is still recorded as failed.
                                  QCOMPARE(id, QStringLiteral("f1"));
                                  QCOMPARE(type, QStringLiteral("metric_card"));
                                  lastMeta = meta;
                              });
        QTRY_VERIFY(card.state() == EntityMetricView::State::record);
        QTRY_COMPARE(reports, 1);
        QCOMPARE(lastMeta.value("resource").toString(), QStringLiteral("foods"));
        card.reload();
        QTRY_VERIFY(card.state() == EntityMetricView::State::record);
        // That nothing more happens can't be waited for as a condition, so the event loop runs for
        // a moment to let a second report from the reload arrive.
        QTest::qWait(10);
        QCOMPARE(reports, 1);

        src.answer.reset();
        // The variadic lambda accepts a report with any arguments, because a call at all is what
        // must not happen.
        EntityMetricView empty(EntityMetricView::Kind::tab, src, "foods", "f2", [&](auto &&...) { ++reports; });
        QTRY_VERIFY(empty.state() == EntityMetricView::State::empty);
        QTest::qWait(10);
        QCOMPARE(reports, 1);

        src.fail = true;
        QWidget host;
        auto *failed = new EntityMetricView(EntityMetricView::Kind::card, src, "foods", "f3", {}, &host);
        // A child is never visible while its parent is hidden. Without showing the host the last
        // check would pass even if the failed card had not hidden itself.
        host.show();
        QTRY_VERIFY(failed->state() == EntityMetricView::State::failed);
        QVERIFY(!failed->isVisible());
    }
};

QTEST_MAIN(TestMetrics)
#include "tst_metrics.moc"
