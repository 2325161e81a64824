/*
 * Checks that a form's save button follows whether its fields differ from a snapshot, and that the
 * value comparison behind such checks treats sets, lists, maps and numbers as expected. A small
 * form attaches its fields to the mixin; a change schedules a rebuild, which runs when events are
 * processed and sets the button anew. The tests therefore process events between a change and its
 * check, and count rebuilds to tell a deferred one from none.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/ui_presentation/form_dirtiness_mixin.h"
#include "core/utils/form_dirtiness_tracker.h"
#include "tests/presentation/test_registry.h"

using namespace qiro::app;

namespace {

// A form as the features write one: a snapshot, an isFormDirty, a save button.
class VenueForm : public QWidget, public FormDirtinessMixin {
public:
    // The order matters: the fields exist first, then the snapshot is taken, then listening
    // starts, so the setup itself schedules no rebuild.
    VenueForm() : FormDirtinessMixin(this) {
        auto *layout = new QVBoxLayout(this);
        name = new QLineEdit(QStringLiteral("کافه"), this);
        active = new QCheckBox(this);
        save = new QPushButton(QStringLiteral("ثبت"), this);
        layout->addWidget(name);
        layout->addWidget(active);
        layout->addWidget(save);
        snapshotName = name->text();
        attachDirtyListeners({name, active});
        // Called by hand, since no change has happened yet: it puts the save button in its
        // disabled starting state.
        rebuildForDirtiness();
    }
    // Detached here, while the fields still exist; as children they are deleted later, by the
    // QWidget destructor.
    ~VenueForm() override { detachDirtyListeners({name, active}); }

    // The name is compared trimmed, so added spaces at the ends do not count. The checkbox needs
    // no snapshot because it starts unchecked.
    bool isFormDirty() const { return name->text().trimmed() != snapshotName || active->isChecked(); }
    void rebuildForDirtiness() override {
        ++rebuilds;
        save->setEnabled(isFormDirty());
    }

    QLineEdit *name;
    QCheckBox *active;
    QPushButton *save;
    QString snapshotName;
    int rebuilds = 0;
};

} // namespace

class FormDirtinessTest : public QObject {
    Q_OBJECT
private slots:
    void equality_data() {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("equal");
        // Wraps a set in a QVariant so that it fits the same columns as the other values.
        const auto set = [](QStringList items) {
            return QVariant::fromValue(QSet<QString>(items.begin(), items.end()));
        };
        const QVariantMap printer{{"printerId", "p1"}, {"templateId", "t1"}, {"copies", 1}, {"isActive", true}};
        // The same map with copies as 1.0 instead of 1: numbers inside nested maps must also
        // compare by value.
        QVariantMap printerCopy{{"printerId", "p1"}, {"templateId", "t1"}, {"copies", 1.0}, {"isActive", true}};
        QVariantMap printerChanged = printer;
        printerChanged["copies"] = 2;
        QTest::newRow("sets any order") << set({"a", "b"}) << set({"b", "a"}) << true;
        QTest::newRow("sets differ") << set({"a", "b"}) << set({"a", "c"}) << false;
        QTest::newRow("lists keep order")
            << QVariant(QVariantList{"a", "b"}) << QVariant(QVariantList{"b", "a"}) << false;
        QTest::newRow("list of equal maps")
            << QVariant(QVariantList{printer}) << QVariant(QVariantList{printerCopy}) << true;
        QTest::newRow("one map value differs")
            << QVariant(QVariantList{printer}) << QVariant(QVariantList{printerChanged}) << false;
        QTest::newRow("absent vs empty list") << QVariant() << QVariant(QVariantList{}) << false;
        QTest::newRow("both absent") << QVariant() << QVariant() << true;
        QTest::newRow("same size other keys")
            << QVariant(QVariantMap{{"a", true}}) << QVariant(QVariantMap{{"b", true}}) << false;
        QTest::newRow("numbers by value") << QVariant(3) << QVariant(3.0) << true;
        QTest::newRow("texts") << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("x ")) << false;
    }
    void equality() {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, equal);
        QCOMPARE(FormDirtinessTracker::deepEquals(a, b), equal);
        // Asked the other way round too, since the result must not depend on which value comes
        // first.
        QCOMPARE(FormDirtinessTracker::deepEquals(b, a), equal);
    }

    void typingBackRestoresClean() {
        VenueForm form;
        form.show();
        QVERIFY(!form.save->isEnabled());
        const int before = form.rebuilds;
        QTest::keyClicks(form.name, QStringLiteral("!"));
        QCOMPARE(form.rebuilds, before); // rebuilt after the event, not inside it
        QCoreApplication::processEvents();
        QCOMPARE(form.rebuilds, before + 1);
        QVERIFY(form.save->isEnabled());
        QTest::keyClick(form.name, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        QVERIFY(!form.save->isEnabled());
        QTest::keyClicks(form.name, QStringLiteral("  ")); // trimmed: still clean
        QCoreApplication::processEvents();
        QVERIFY(!form.save->isEnabled());
        form.active->setChecked(true);
        QCoreApplication::processEvents();
        QVERIFY(form.save->isEnabled());
    }

    void closedFormIgnoresChanges() {
        auto *form = new VenueForm;
        form->show();
        form->name->setText(QStringLiteral("x")); // schedules a rebuild
        // Read while the rebuild for "x" is still waiting. An unchanged count at the end shows
        // that hiding also stopped that one, not just the change to "y".
        const int rebuilds = form->rebuilds;
        form->hide();                             // the sheet closed
        form->name->setText(QStringLiteral("y")); // schedules nothing
        QCoreApplication::processEvents();
        QCOMPARE(form->rebuilds, rebuilds);
        form->show();
        form->name->setText(QStringLiteral("z"));
        delete form; // the pending rebuild must not touch the deleted form
        QCoreApplication::processEvents();
    }
};

// A static object, so the class is registered before main runs; there is no main here.
static qiro::app::test::RegisterPresentationTest<FormDirtinessTest> registerFormDirtiness;
#include "form_dirtiness_test.moc"
