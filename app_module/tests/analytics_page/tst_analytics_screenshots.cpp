/*
 * Renders analytics pages and greeting cards to image files, one shot per row of name, theme and
 * width, and checks that each file has some substance. Stub contexts supply branches, users and
 * failures, so no server takes part, and a fake clock fixes the time. The row name picks one of
 * three paths: a whole analytics window, a stack of four cards, or a card window driven through
 * its name sheet before the shot. Fonts and themes are prepared once, before the first row runs.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/analytics_page_scaffold.h"
#include "shared/components/app_greeting_card.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"
#include "test_support.h"

using namespace qiro::app;

namespace {

// The fake clock starts here, so the dates the page takes from it do not change with the day the
// test runs.
const QDateTime kToday(QDate(2025, 3, 21), QTime(12, 0), Qt::LocalTime);

// A whole window, edge to edge, in one theme and width, given real time to
// settle.
WindowShot edgeToEdge(int height) {
    return {.height = height,
            .margins = QMargins(),
            .stretch = false,
            .settle = WindowShot::Settle::realTime,
            .settleMs = 520,
            .exitMs = 500};
}

// The card comes back without a parent; the layout it is added to must take it over.
QWidget *metricCard(const QString &title, const QString &value) {
    auto *card = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    card->contentLayout()->setSpacing(6);
    card->contentLayout()->addWidget(new ThemedLabel(title, AppTypography::font(13, 500), roles::onSurfaceVariant));
    card->contentLayout()->addWidget(new ThemedLabel(value, AppTypography::figures(20, 700), roles::onSurface));
    return card;
}

QList<BranchLookupItem> branches() {
    QList<BranchLookupItem> out;
    // std::pair deduces const char * for both halves, so names of different lengths still share
    // one type, which the braced list requires.
    for (const auto &[id, name] : {std::pair{"b1", "شعبه مرکزی"}, std::pair{"b2", "شعبه ونک"},
                                   std::pair{"b3", "شعبه سعادت آباد"}, std::pair{"b4", "شعبه پاسداران"}}) {
        BranchLookupItem b;
        b.id = QString::fromUtf8(id);
        b.name = QString::fromUtf8(name);
        out << b;
    }
    return out;
}

// Either name may be empty; the shots use that to get a card that has no name to greet.
GreetingUser user(const QString &first, const QString &last) {
    GreetingUser u;
    u.firstName = first;
    u.lastName = last;
    return u;
}

} // namespace

class TestAnalyticsScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void shots_data() {
        // The helper must add the columns that shots() fetches: a QString name, a bool dark and an
        // int width. A name added here also needs a branch in shots(), because an unmatched one
        // falls through to the name sheet shot.
        addScreenshotRows({"analytics_scaffold", "analytics_unauthorized", "greeting_cards", "greeting_name_sheet"});
    }
    void shots() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        qiro::common::FakeClock clock(kToday);
        UsageRecorder usage(clock);
        StubAnalyticsPageContext page;
        page.branches = AsyncValue<QList<BranchLookupItem>>::data(branches());
        // Only this flag separates the two analytics shots; both build the same page with the same
        // branches.
        page.allowAnalytics = name != "analytics_unauthorized";
        StubGreetingCardContext greeting;
        // The contexts go to the cards by reference, so they are declared here and not inside the
        // callbacks that build the cards, which return earlier.
        StubGreetingCardContext named, longNamed, missing, offline;
        named.user = user(QStringLiteral("علی"), QStringLiteral("رضایی"));
        longNamed.user = user(QStringLiteral("محمدحسین"), QStringLiteral("شریعتمداری فراهانی نژاد اصفهانی"));
        missing.user = user(QString(), QString());
        offline.user = user(QStringLiteral("مریم"), QString());
        offline.offline = true;
        // Makes the save in the name sheet shot fail, so that the sheet is still open with its
        // error when the picture is taken.
        greeting.failWith = QStringLiteral("اتصال اینترنت برقرار نیست");

        QString file;
        if (name.startsWith(QLatin1String("analytics"))) {
            file = shootThemedWindow(name, dark, width, edgeToEdge(640), [&](QWidget *win, QVBoxLayout *l) {
                AnalyticsPageScaffold::Params p;
                p.title = QStringLiteral("درآمد و سفارش‌ها");
                p.currentPath = QStringLiteral("/orders/analytics");
                p.analyticsKey = QStringLiteral("orders_analytics");
                // The builder captures nothing, so it stays valid after being moved into the page,
                // whenever the page calls it.
                p.builder = [](QWidget *, const AnalyticsFilterSelection &, QWidget *header) {
                    auto *row = new QWidget;
                    auto *rl = new QHBoxLayout(row);
                    rl->setContentsMargins(0, 0, 0, 0);
                    rl->setSpacing(12);
                    rl->addWidget(metricCard(QStringLiteral("درآمد"), QStringLiteral("۱۲٬۴۵۰٬۰۰۰ تومان")));
                    rl->addWidget(metricCard(QStringLiteral("سفارش‌ها"), QStringLiteral("۳۴۸")));
                    return AnalyticsPageScaffold::scrollBody(
                        header, {row, metricCard(QStringLiteral("میانگین سبد"), QStringLiteral("۳۵٬۷۷۰ تومان"))});
                };
                l->addWidget(new AnalyticsPageScaffold(std::move(p), page, usage.tracker, clock, win));
            });
        } else if (name == "greeting_cards") {
            file = shootComponent(name, dark, width, [&](QWidget *root, QVBoxLayout *l) {
                // From top to bottom: a full name, a very long one, an offline user with a first
                // name only, and a user with no name.
                for (auto *ctx : {&named, &longNamed, &offline, &missing})
                    l->addWidget(new AppGreetingCard(*ctx, root));
            });
        } else {
            // A last name alone does not count as a name, so the card offers the button that the
            // second callback clicks. With a first name set there would be no button to click.
            greeting.user = user(QString(), QStringLiteral("رضایی"));
            file = shootThemedWindow(
                name, dark, width, edgeToEdge(760),
                [&](QWidget *win, QVBoxLayout *l) {
                    l->setContentsMargins(16, 16, 16, 16);
                    l->addWidget(new AppGreetingCard(greeting, win));
                    l->addStretch(1);
                },
                [&](QWidget *win) {
                    auto *card = win->findChild<AppGreetingCard *>();
                    QTest::mouseClick(card->enterNameButton(), Qt::LeftButton);
                    // The sheet opens with an animation; its fields and buttons are used only
                    // after this wait.
                    QTest::qWait(500);
                    auto *sheet = AppGreetingNameSheet::of(QiroModalRoute::top(win)->content());
                    sheet->firstNameField()->controller()->setText(QStringLiteral("علی"));
                    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
                    // The save must have ended before the shot, or the picture would show the
                    // saving state and not the error. On a timeout the macro returns from this
                    // callback only, and the row is still recorded as failed.
                    QTRY_VERIFY(!sheet->isSaving());
                });
        }
        // QFileInfo gives size 0 for a file that does not exist, so a shot that was never written
        // fails here too. How the picture looks is not checked.
        QVERIFY(QFileInfo(file).size() > 1000);
    }
};

QTEST_MAIN(TestAnalyticsScreenshots)
#include "tst_analytics_screenshots.moc"
