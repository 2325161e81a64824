/*
 * Checks the small state holders behind the views: theme mode, drag counting, speed-dial flags, a
 * ticking clock and the locale. The tests share no objects; where preferences or time matter they
 * use an in-memory backend and a FakeClock moved by hand, so none waits in real time. A static
 * registration at the end hands the class to the shared factory list, and a runner then has to
 * build it from there.
 */
#include <QSignalSpy>
#include <QtTest>

#include "common/async/clock.h"
#include "core/locale/locale_controller.h"
#include "core/state/realtime_clock.h"
#include "core/state/reorder_drag_state_notifier.h"
#include "core/state/speed_dial_flags.h"
#include "core/state/theme_controller.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/shared_preferences.h"
#include "tests/state/state_tests.h"

using namespace qiro::app;
using namespace std::chrono_literals;

class ViewStateTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<SharedPreferences> store(std::optional<QString> themeMode) {
        auto prefs = std::make_unique<SharedPreferences>(std::make_unique<MemoryPreferencesBackend>());
        // With no value the key is not written at all, so "absent" differs from a stored text that
        // means nothing.
        if (themeMode) prefs->setString(prefkeys::themeMode, *themeMode);
        return prefs;
    }

private slots:
    void themeModeFromPreferences_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << QVariant("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << QVariant("dark") << int(ThemeMode::Dark);
        QTest::newRow("other case") << QVariant("Dark") << int(ThemeMode::System);
        QTest::newRow("junk") << QVariant("blue") << int(ThemeMode::System);
        QTest::newRow("absent") << QVariant() << int(ThemeMode::System);
    }
    void themeModeFromPreferences() {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        // An invalid QVariant stands for the absent key and becomes nullopt; the other rows are
        // written as text.
        auto prefs = store(stored.isValid() ? std::optional(stored.toString()) : std::nullopt);
        PreferencesStorage storage(*prefs);
        ThemeController theme(storage);
        QCOMPARE(int(theme.value()), mode);
    }

    void setThemeModeAppliesThenStores() {
        auto prefs = store(std::nullopt);
        PreferencesStorage storage(*prefs);
        ThemeController theme(storage);
        std::optional<QString> storedWhenNotified;
        // Reads the store inside the notification, which is the one moment that shows whether the
        // write came before or after the change.
        connect(&theme, &StateBase::changed, this, [&] { storedWhenNotified = storage.themeMode(); });
        theme.setThemeMode(ThemeMode::Dark);
        QCOMPARE(int(theme.value()), int(ThemeMode::Dark));
        QCOMPARE(storedWhenNotified, std::nullopt); // the view changed before the write
        QCOMPARE(storage.themeMode(), std::optional<QString>(QStringLiteral("dark")));
    }

    void reorderDragCountsOverlappingDrags() {
        ReorderDragStateNotifier drag;
        drag.endDrag(); // unmatched: stays at zero
        QCOMPARE(drag.activeDrags(), 0);
        QVERIFY(!drag.value());
        drag.startDrag();
        drag.startDrag();
        drag.endDrag();
        // Two starts and one end leave a count of 1, so a drag is still active; the next end
        // brings it to 0.
        QVERIFY(drag.value());
        drag.endDrag();
        QVERIFY(!drag.value());
        drag.startDrag();
        drag.reset();
        QVERIFY(!drag.value());
        QCOMPARE(drag.activeDrags(), 0);
    }

    void speedDialFlags() {
        ValueState<std::optional<QString>> registration; // stands in for the page's speed-dial config
        FabVisibilityNotifier fab;
        // The callback captures registration by reference, so registration must outlive flags;
        // being declared earlier, it is destroyed later.
        SpeedDialFlags flags(
            registration, [&] { return registration.value().has_value(); }, fab);
        QVERIFY(fab.value());
        QVERIFY(!flags.isSpeedDialActive.value()); // shown button, nothing registered
        registration.set(QStringLiteral("orders"));
        QVERIFY(flags.hasSpeedDialFab.value());
        QVERIFY(flags.isSpeedDialActive.value());
        fab.set(false);
        // The registration is still set here: hiding the button is enough to turn the active flag
        // off.
        QVERIFY(!flags.isSpeedDialActive.value());
    }

    void realtimeClockTicksWhileListened() {
        qiro::common::FakeClock clock;
        RealtimeClock realtime(clock);
        QVERIFY(!realtime.isRunning());
        auto view = std::make_unique<QObject>();
        QList<QDateTime> seen;
        realtime.listen(view.get(), [&](const QDateTime &t) { seen << t; });
        QCOMPARE(seen.size(), 1); // a value at once
        QCOMPARE(seen[0], clock.now().toLocalTime());
        // The period is 10 s: at 9999 ms there is still one value, 1 ms later the second, and 10 s
        // after that the third.
        clock.advance(9999ms);
        QCOMPARE(seen.size(), 1);
        clock.advance(1ms);
        clock.advance(10s);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last().toUTC(), clock.now());
        view.reset(); // last listener gone: the timer stops
        QVERIFY(!realtime.isRunning());
        QCOMPARE(clock.activeTimers(), size_t(0));

        QObject again;
        int calls = 0;
        realtime.listen(&again, [&](const QDateTime &) { ++calls; });
        QCOMPARE(calls, 1);
        realtime.unlisten(&again);
        // Thirty seconds would bring three more ticks, so an unchanged count shows that unlisten
        // took effect.
        clock.advance(30s);
        QCOMPARE(calls, 1);
    }

    void localeIsPersian() {
        LocaleController locale;
        QCOMPARE(locale.languageCode(), QStringLiteral("fa"));
        QCOMPARE(locale.locale().language(), QLocale::Persian);
    }
};

// Its constructor runs during static initialisation, so the factory is in the list before main
// starts.
static qiro::app::test::RegisterStateTest<ViewStateTest> registerViewState;
#include "view_state_test.moc"
