// Tables for two rules of the branch screens, through the real root:
// a venue's online-ordering readiness as read from its custom domain and
// payment gateway, and the address rules of the branch form (required
// fields, what is sent, where the cloud's field messages show).

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/ordering_intake_switch.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/search_select.h"

using namespace apptest;
using qiro::common::json::Json;

// Runs every test against one harness, one window and one branch form, so state left by a row is
// still there for the next. The readiness rows write JSON straight into the fake cloud's database,
// refresh the venue's readiness and compare its flags, next step and reasons. The address rows
// type into the shared form and then check either the messages of a blocked save or the body a
// save would carry. The last table needs none of this and builds a bare address section by itself.
class BranchRulesTest : public QObject {
    Q_OBJECT

    Harness *h_ = nullptr;
    // Built on *h_, so it has to be deleted before the harness.
    WindowRun *run_ = nullptr;
    // Filled by form() on first use and not deleted here; the app's window owns the page.
    BranchFormPage *form_ = nullptr;

    // Replaces the venue's row in one lookup table. The old row goes first in every case, so empty
    // json leaves the venue with nothing stored, and a row from the previous data set cannot leak
    // into the next.
    void store(const char *table, const QByteArray &json) {
        // A placeholder can bind a value but not a table name, so the name is joined into the SQL.
        // Keep passing literals here, as the callers do.
        auto del = h_->cloud->db().prepare(std::string("DELETE FROM ") + table + " WHERE venue_id = ?");
        del.bind(1, standin::kVenueId);
        del.step();
        if (json.isEmpty()) return;
        auto st = h_->cloud->db().prepare(std::string("INSERT INTO ") + table + " VALUES (?, ?)");
        st.bind(1, standin::kVenueId).bind(2, QString::fromUtf8(json));
        st.step();
    }

    // The new-branch form, opened once from the branches list.
    BranchFormPage *form() {
        // Later calls get the same page with the texts and messages of earlier tests still in it.
        // Nothing resets form_, so a test must not let the form close while others still use it.
        if (form_) return form_;
        run_->router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        // Two cards mean that both of the venue's branches have loaded. A timeout gives null,
        // which the callers turn into a failure with QVERIFY.
        if (!QTest::qWaitFor([&] { return (page = run_->find<BranchesListPage>()) && page->cards().size() == 2; },
                             10000))
            return nullptr;
        // Started without waiting for its end, since the form it opens has to be found and used in
        // the meantime.
        qiro::common::spawn(page->addBranch(), QStringLiteral("new branch"));
        // Each poll assigns form_, so the wait itself sets the member and its result is not
        // needed. The address section is part of the condition because the tests reach straight
        // into it.
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] { return (form_ = topVisible<BranchFormPage>(h_->window)) && form_->addressSection(); }, 10000);
        return form_;
    }

private slots:
    void initTestCase() {
        // Set before the window is built, so the pages are laid out right to left from the start.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        h_ = new Harness;
        // The clock is set before the window and the sign-in, so both begin from the present time.
        h_->clock.setNow(QDateTime::currentDateTimeUtc());
        run_ = new WindowRun(*h_);
        h_->signInWithCode();
        // Moves the harness clock past whatever the sign-in left due within 1.5 seconds, without a
        // real delay.
        h_->clock.advance(std::chrono::milliseconds(1500));
    }
    void cleanupTestCase() {
        delete run_;
        delete h_;
    }

    // Each row gives the two stored JSON texts and the expected outcome. The three flags are
    // judged separately, so a row can fail one rule while the others still hold.
    void readinessFromLookups_data() {
        QTest::addColumn<QByteArray>("domain");
        QTest::addColumn<QByteArray>("gateway");
        QTest::addColumn<bool>("hasDomain");
        QTest::addColumn<bool>("hasEnamad");
        QTest::addColumn<bool>("hasGateway");
        // The first unmet need in a fixed order: 1 domain, 2 e-namad, 3 gateway, and 0 when
        // nothing is left to do.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("firstReason");
        QTest::addColumn<int>("reasons");
        // A gateway that counts: it is active and its merchant code is not blank. The rows below
        // break one of these two conditions at a time.
        const QByteArray live = R"({"id":"pg-1","merchant_id":"zb-1234","is_active":true})";
        const QString domainReason = QStringLiteral("دامنه اختصاصی فعال و تأیید شده برای این مجموعه ثبت نشده است.");
        const QString sealReason = QStringLiteral("اینماد معتبر و فعال برای این مجموعه ثبت نشده است.");
        const QString gatewayReason = QStringLiteral("درگاه پرداخت آنلاین معتبر و فعال برای این مجموعه ثبت نشده است.");
        // No rows at all: three false flags give three reasons, with the domain's first and step
        // 1.
        QTest::newRow("nothing stored") << QByteArray() << QByteArray() << false << false << false << 1 << domainReason
                                        << 3;
        // The status is approved but the name is only spaces, so the domain does not count. The
        // e-namad in the same JSON still does, which leaves exactly one reason.
        QTest::newRow("approved but blank domain")
            << QByteArray(R"({"domain":"  ","status":"approved","enamad_status":"completed"})") << live << false << true
            << true << 1 << domainReason << 1;
        QTest::newRow("domain still pending")
            << QByteArray(R"({"domain":"naranj.ir","status":"pending","enamad_status":"completed"})") << live << false
            << true << true << 1 << domainReason << 1;
        QTest::newRow("e-namad in progress")
            << QByteArray(R"({"domain":"naranj.ir","status":"approved","enamad_status":"in_progress"})") << live << true
            << false << true << 2 << sealReason << 1;
        // A missing enamad_status reads as not active. Two needs are unmet here, so there are two
        // reasons, and the step is 2 because the seal comes before the gateway.
        QTest::newRow("seal not started, gateway off: the seal's reason first")
            << QByteArray(R"({"domain":"naranj.ir","status":"approved"})")
            << QByteArray(R"({"id":"pg-1","merchant_id":"zb-1234","is_active":false})") << true << false << false << 2
            << sealReason << 2;
        QTest::newRow("no gateway") << QByteArray(
                                           R"({"domain":"naranj.ir","status":"approved","enamad_status":"completed"})")
                                    << QByteArray() << true << true << false << 3 << gatewayReason << 1;
        // An active gateway whose merchant code is a single space is treated like no gateway: step
        // 3 and one reason, as in the row above.
        QTest::newRow("gateway without a merchant code")
            << QByteArray(R"({"domain":"naranj.ir","status":"approved","enamad_status":"completed"})")
            << QByteArray(R"({"id":"pg-1","merchant_id":" ","is_active":true})") << true << true << false << 3
            << gatewayReason << 1;
        // With all three flags true the step is 0 and the reason list is empty, so the
        // first-reason text of this row is not compared.
        QTest::newRow("ready") << QByteArray(
                                      R"({"domain":"naranj.ir","status":"approved","enamad_status":"completed"})")
                               << live << true << true << true << 0 << QString() << 0;
    }
    void readinessFromLookups() {
        QFETCH(QByteArray, domain);
        QFETCH(QByteArray, gateway);
        QFETCH(bool, hasDomain);
        QFETCH(bool, hasEnamad);
        QFETCH(bool, hasGateway);
        QFETCH(int, step);
        QFETCH(QString, firstReason);
        QFETCH(int, reasons);
        store("venue_domains", domain);
        store("venue_gateways", gateway);
        auto &readiness = h_->live->venues().readiness(standin::kVenueId);
        // The rows were changed directly in the cloud's database, which the app is not told of, so
        // the readiness has to be read again before it is checked.
        waitFor(readiness.refresh());
        QVERIFY(readiness.valueOrNull());
        // Copied out, so the checks below do not depend on what the pointer shows later.
        const OnlineOrderingEligibility r = *readiness.valueOrNull();
        QCOMPARE(r.hasActiveDomain, hasDomain);
        QCOMPARE(r.hasActiveEnamad, hasEnamad);
        QCOMPARE(r.hasActivePaymentGateway, hasGateway);
        // Eligibility must be exactly the three flags together; one missing need is enough to
        // refuse it.
        QCOMPARE(r.isEligible, hasDomain && hasEnamad && hasGateway);
        QCOMPARE(OnlineOrderingIntakeSwitchCard::nextStep(r), step);
        QCOMPARE(r.reasons.size(), reasons);
        // first() may not be called on an empty list, which is what the ready row has.
        if (reasons) QCOMPARE(r.reasons.first(), firstReason);
        // "all" and no venue are never ready and ask nothing.
        h_->cloud->fake().clearRequests();
        // The request log was emptied just above, so the zero in the next check speaks for this
        // read alone and not for the refresh of the real venue.
        QVERIFY(!waitFor(h_->live->venues().readiness(QStringLiteral("all")).future()).isEligible);
        QCOMPARE(h_->cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/all/custom-domain")).size(), 0);
    }

    // What the form sends and which messages show, for the address fields.
    void addressRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("phone");
        // Chooses which half of the row counts: when false the two error texts are compared, when
        // true the three sent values are. The other half is left empty.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("addressError");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentAddress");
        QTest::addColumn<QString>("sentPhone");
        const QString required = QStringLiteral("وارد کردن آدرس الزامی است.");
        const QString nameRequired = QStringLiteral("نام الزامی است");
        // Three spaces count as blank. The address is filled, so only the name may show a message.
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("خیابان ولیعصر") << QString() << false
                                    << nameRequired << QString() << QString() << QString() << QString();
        // A line break counts as blank too, as the address text can hold one.
        QTest::newRow("blank address") << QStringLiteral("شعبه ونک") << QStringLiteral(" \n ") << QString() << false
                                       << QString() << required << QString() << QString() << QString();
        // Both messages must show after a single save, so the check may not stop at the first
        // blank field.
        QTest::newRow("both blank") << QString() << QString() << QString() << false << nameRequired << required
                                    << QString() << QString() << QString();
        // The outer spaces go from all three values, but only the phone's digits change: the
        // address keeps its Persian ۱۲, while the phone becomes 021-88776655 with its hyphen kept.
        QTest::newRow("trimmed, Persian digits sent as ASCII")
            << QStringLiteral("  شعبه ونک ") << QStringLiteral(" ونک، خیابان ملاصدرا، پلاک ۱۲ ")
            << QStringLiteral(" ۰۲۱-۸۸۷۷۶۶۵۵ ") << true << QString() << QString() << QStringLiteral("شعبه ونک")
            << QStringLiteral("ونک، خیابان ملاصدرا، پلاک ۱۲") << QStringLiteral("021-88776655");
        // These digits look much like the Persian ones but are other code points (from U+0660, not
        // U+06F0), so they need their own mapping to ASCII.
        QTest::newRow("Arabic-Indic digits too")
            << QStringLiteral("شعبه") << QStringLiteral("میدان تجریش") << QStringLiteral("٠٩١٢٣٤٥٦٧٨٩") << true
            << QString() << QString() << QStringLiteral("شعبه") << QStringLiteral("میدان تجریش")
            << QStringLiteral("09123456789");
    }
    void addressRules() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, phone);
        QFETCH(bool, sent);
        QFETCH(QString, nameError);
        QFETCH(QString, addressError);
        QFETCH(QString, sentName);
        QFETCH(QString, sentAddress);
        QFETCH(QString, sentPhone);
        BranchFormPage *f = form();
        QVERIFY(f);
        // All three texts are set in every row because the form is shared; one left out would keep
        // the previous row's value.
        f->nameText()->setText(name);
        f->addressText()->setText(address);
        f->phoneText()->setText(phone);
        // A row that must be refused goes through the real save(), since the proof is that no
        // request leaves the form.
        if (!sent) {
            h_->cloud->fake().clearRequests();
            waitFor(f->save());
            QCOMPARE(h_->cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/branches")).size(), 0);
            // A missing message compares as an empty string, so each row also proves that the
            // other field shows none. After "blank name", the row "blank address" passes only if
            // the name's old message is gone.
            QCOMPARE(f->nameField()->shownError().value_or(QString()), nameError);
            QCOMPARE(f->addressSection()->addressField()->shownError().value_or(QString()), addressError);
            return;
        }
        // What a save would send (the form stays open for the next row).
        const Json body = f->body(std::nullopt);
        QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), sentName);
        QCOMPARE(QString::fromStdString(body["address"].get<std::string>()), sentAddress);
        QCOMPARE(QString::fromStdString(body["phone_number"].get<std::string>()), sentPhone);
        // No point was picked on the map, and both keys must still be sent, as null. contains is
        // asked first so that a missing key fails the check instead of being indexed.
        QVERIFY(body.contains("latitude") && body["latitude"].is_null());
        QVERIFY(body.contains("longitude") && body["longitude"].is_null());
    }

    // The cloud's field messages land under the address section's fields;
    // the form stays open, and the next save clears them first.
    void cloudAddressMessages() {
        BranchFormPage *f = form();
        QVERIFY(f);
        // Name and address are filled so that the form's own required rules let the save through;
        // otherwise the prepared reply would not be reached. The two-digit phone is left for the
        // cloud to refuse.
        f->nameText()->setText(QStringLiteral("شعبه ونک"));
        f->addressText()->setText(QStringLiteral("خیابان ملاصدرا"));
        f->phoneText()->setText(QStringLiteral("۱۲"));
        // Limited to POST, so another kind of request to the same path does not use up the
        // failure.
        h_->cloud->fake().failNext(
            QStringLiteral("/v1/vendor/venues/vnu-0001/branches"), 422, 1,
            QByteArray(R"({"message":"اطلاعات نامعتبر است.","errors":{"province":["استان را انتخاب کنید."],)"
                       R"("city":["شهر را انتخاب کنید."],"address":["آدرس کوتاه است."],)"
                       R"("phone_number":["شماره تماس معتبر نیست."]}})"),
            QStringLiteral("POST"));
        // The refusal must be handled inside save(): an exception coming out of this wait would
        // fail the test.
        waitFor(f->save());
        // The same pointer on top shows that the form was neither closed nor replaced by a new
        // one.
        QCOMPARE(topVisible<BranchFormPage>(h_->window), f);
        BranchAddressLocationSection *section = f->addressSection();
        QCOMPARE(section->provinceSelect()->errorText().value_or(QString()), QStringLiteral("استان را انتخاب کنید."));
        QCOMPARE(section->citySelect()->errorText().value_or(QString()), QStringLiteral("شهر را انتخاب کنید."));
        QCOMPARE(section->addressField()->shownError().value_or(QString()), QStringLiteral("آدرس کوتاه است."));
        QCOMPARE(section->phoneField()->shownError().value_or(QString()), QStringLiteral("شماره تماس معتبر نیست."));
        shootAll(f->window(), QStringLiteral("branch_form_address_errors"), QStringLiteral("venues"));
    }

    // The onboarding's keys carry a prefix; a plain key is the fallback.
    void sectionErrorKeys_data() {
        QTest::addColumn<QString>("prefix");
        // Each entry is "key=message", which lets a row carry a whole error map as a plain string
        // list.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain key") << QString() << QStringList{QStringLiteral("address=A")} << QStringLiteral("A");
        // Both keys are present, and with the prefix "branch." the section must look up
        // branch.address before address, so B shows and not A.
        QTest::newRow("prefixed wins") << QStringLiteral("branch.")
                                       << QStringList{QStringLiteral("address=A"), QStringLiteral("branch.address=B")}
                                       << QStringLiteral("B");
        QTest::newRow("prefix falls back to plain")
            << QStringLiteral("branch.") << QStringList{QStringLiteral("address=A")} << QStringLiteral("A");
        // A message for the city must not turn up under the address.
        QTest::newRow("other field's message") << QString() << QStringList{QStringLiteral("city=C")} << QString();
    }
    void sectionErrorKeys() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        // The section gets plain pointers to these controllers. They are declared before it and so
        // are destroyed after it; keep that order.
        AppTextController address, province, city, phone;
        BranchAddressLocationSection::Params p;
        p.addressController = &address;
        p.provinceController = &province;
        p.cityController = &city;
        p.phoneController = &phone;
        p.errorKeyPrefix = prefix;
        // Splits at the first equals sign: "branch.address=B" gives the key branch.address and the
        // message B. Any later equals sign would stay in the message.
        for (const QString &k : keys)
            p.errors[k.section(u'=', 0, 0)] = k.section(u'=', 1);
        // Default services are enough, because only the choice of message is under test and no map
        // or lookup is used.
        BranchAddressLocationSection section(p, BranchAddressLocationServices{});
        QCOMPARE(section.addressField()->shownError().value_or(QString()), shown);
    }
};

// The generated main creates the QApplication before initTestCase runs. The class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(BranchRulesTest)
#include "tst_branch_rules.moc"
