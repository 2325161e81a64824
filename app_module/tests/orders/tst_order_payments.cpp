/*
 * Checks how a payment changes an order, how a payment is built from a request payload, and how
 * payments recorded offline survive a merge with the cloud's copy. Two small builders make payment
 * records; the slots fill Order values with them, hand these to the functions under test and
 * compare what comes back. A slot ending in _data declares columns and rows, and Qt Test runs the
 * slot of the same name once per row. Names and types fetched there must match the declared
 * columns. Each run builds its orders afresh, so rows don't depend on one another.
 */
#include "features/orders/data/orders_repository.h"

#include <QtTest>

using namespace qiro::app::orders;

namespace {
// The id is the same on every call, so a test that puts several of these records into one order
// has to overwrite it, as earlier() and the merge test do.
OrderPayment payment(double amount, const char *status = "success") {
    OrderPayment p;
    p.id = QStringLiteral("pay-new");
    p.amount = amount;
    p.status = QString::fromLatin1(status);
    return p;
}
// Puts the status into the id, for example "pay-old-refunded". Two records with the same status
// would share an id; the rows below list at most one per status.
OrderPayment earlier(double amount, const char *status) {
    OrderPayment p = payment(amount, status);
    p.id = QStringLiteral("pay-old-%1").arg(status);
    return p;
}
} // namespace

class OrderPaymentsTest : public QObject {
    Q_OBJECT
private slots:
    void appliesPayment_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paidBefore");
        QTest::addColumn<QList<double>>("successfulBefore");
        QTest::addColumn<QList<double>>("refundedBefore");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<double>("paidAfter");
        QTest::addColumn<QString>("paymentStatus");
        QTest::addColumn<QString>("statusAfter");

        // Qt Test turns the string literals into QString for the QString columns. Here 500000 of
        // 500000 is covered, so the order is paid and, with nothing requested, moves from
        // waiting_payment to confirmed.
        QTest::newRow("covers a waiting order: confirmed") << 500000.0 << 0.0 << QList<double>{} << QList<double>{}
                                                           << "waiting_payment" << 500000.0 << "" << 500000.0 << "paid"
                                                           << "confirmed";
        // A payment never moves an order back, whatever the dialog asked.
        QTest::newRow("partial of a preparing order, asked pending")
            << 500000.0 << 0.0 << QList<double>{} << QList<double>{} << "preparing" << 100000.0 << "pending" << 100000.0
            << "partially_paid"
            << "preparing";
        QTest::newRow("full payment of a ready order, asked pending")
            << 500000.0 << 0.0 << QList<double>{} << QList<double>{} << "ready" << 500000.0 << "pending" << 500000.0
            << "paid"
            << "ready";
        QTest::newRow("ready order asked confirmed stays ready")
            << 500000.0 << 0.0 << QList<double>{} << QList<double>{} << "ready" << 500000.0 << "confirmed" << 500000.0
            << "paid"
            << "ready";
        // Earlier part payment known only by the order's paid amount (payments not sent along).
        QTest::newRow("rest of a partly paid order without payment records")
            << 500000.0 << 200000.0 << QList<double>{} << QList<double>{} << "pending" << 300000.0 << "" << 500000.0
            << "paid"
            << "confirmed";
        // Same money as the row above, but the 200000 is now present twice, as the order's figure
        // and as a record. It must count once: 200000 + 300000 = 500000, not 700000.
        QTest::newRow("rest of a partly paid order with its record")
            << 500000.0 << 200000.0 << QList<double>{200000.0} << QList<double>{} << "pending" << 300000.0 << ""
            << 500000.0 << "paid"
            << "confirmed";
        // A refunded payment no longer counts, even if the order's figure still holds it.
        QTest::newRow("after a refund the new payment alone counts")
            << 500000.0 << 500000.0 << QList<double>{} << QList<double>{500000.0} << "pending" << 200000.0 << ""
            << 200000.0 << "partially_paid"
            << "pending";
        // 1000 is more than a total of 0, yet the result is partially_paid and the order stays
        // pending. Comparing paid with total alone would settle an order that has no total.
        QTest::newRow("total 0 never paid") << 0.0 << 0.0 << QList<double>{} << QList<double>{} << "pending" << 1000.0
                                            << "" << 1000.0 << "partially_paid"
                                            << "pending";
        // An explicit request advances the order although 1000 of 500000 leaves it unsettled. With
        // nothing requested a part payment leaves a pending order where it is, as the refund row
        // shows.
        QTest::newRow("asked confirmed while partial")
            << 500000.0 << 0.0 << QList<double>{} << QList<double>{} << "pending" << 1000.0 << "confirmed" << 1000.0
            << "partially_paid"
            << "confirmed";
    }

    void appliesPayment() {
        QFETCH(double, total);
        QFETCH(double, paidBefore);
        QFETCH(QList<double>, successfulBefore);
        QFETCH(QList<double>, refundedBefore);
        QFETCH(QString, status);
        QFETCH(double, amount);
        QFETCH(QString, requested);
        QFETCH(double, paidAfter);
        QFETCH(QString, paymentStatus);
        QFETCH(QString, statusAfter);

        Order o;
        o.id = QStringLiteral("ord-1");
        o.total = total;
        o.paidAmount = paidBefore;
        o.status = status;
        for (double a : successfulBefore)
            o.payments.push_back(earlier(a, "paid"));
        for (double a : refundedBefore)
            o.payments.push_back(earlier(a, "refunded"));
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00"), Qt::ISODate);
        const Order after = applyPaymentToOrder(o, payment(amount), requested, now);
        QCOMPARE(after.paidAmount, paidAfter);
        QCOMPARE(after.paymentStatus.value_or(QString()), paymentStatus);
        QCOMPARE(after.isPaid, paymentStatus == u"paid");
        QCOMPARE(after.status, statusAfter);
        // The order starts without acceptedAt, so a time is demanded when the payment ends in
        // confirmed, and none when the order stays pending, preparing or ready.
        QCOMPARE(after.acceptedAt.has_value(), statusAfter == u"confirmed");
        // Comparing with o.payments also shows that the result is a changed copy: had the payment
        // been added to o itself, the sizes would not differ by one.
        QCOMPARE(after.payments.size(), o.payments.size() + 1);
    }

    void payloadDefaultsAndMasking() {
        Order o;
        o.id = QStringLiteral("ord-1");
        o.total = 500000;
        o.paidAmount = 200000;
        const QDateTime now = QDateTime::currentDateTime();
        // The payload names neither an amount nor a status, so both must come from defaults:
        // 500000 - 200000 = 300000, and "success".
        const Json payload = Json::object({{"method", "pos_terminal"}, {"card_pan", "6037991234567890"}});
        const OrderPayment p = paymentFromPayload(o, payload, QStringLiteral("op-1"), now);
        QCOMPARE(p.amount, 300000.0); // what is still owed
        QCOMPARE(p.paymentMethod, QStringLiteral("pos_terminal"));
        QCOMPARE(p.status, QStringLiteral("success"));
        QCOMPARE(p.cardPan.value_or(QString()), QStringLiteral("•••• 7890"));
        // An order already settled is not paid again with a negative amount.
        o.paidAmount = 600000;
        // 500000 - 600000 would give -100000; the amount stops at 0 instead.
        QCOMPARE(paymentFromPayload(o, Json::object(), QStringLiteral("op-2"), now).amount, 0.0);
        QCOMPARE(paymentFromPayload(o, Json::object(), QStringLiteral("op-2"), now).paymentMethod,
                 QStringLiteral("cash"));
    }

    // A payment recorded here while the cloud was away survives the cloud's
    // next copy of the order; what the cloud lists is the cloud's.
    void keepsLocalPaymentsTheCloudDoesNotKnow_data() {
        QTest::addColumn<QStringList>("cloudPayments"); // ids of the cloud's listed payments
        QTest::addColumn<double>("cloudPaid");
        QTest::addColumn<int>("paymentsAfter");
        QTest::addColumn<double>("paidAfter");
        QTest::addColumn<QString>("paymentStatus");
        // Here: "pay-card" 100000 known to the cloud earlier, "pay-local" 150000 recorded offline.
        QTest::newRow("cloud lists only the earlier one")
            << QStringList{"pay-card"} << 100000.0 << 2 << 250000.0 << "partially_paid";
        // Both ids are known to the cloud, so nothing is added. The empty status means the merge
        // left paymentStatus as the test cleared it, rather than working out a new one.
        QTest::newRow("cloud lists both") << QStringList{"pay-card", "pay-local"} << 250000.0 << 2 << 250000.0 << "";
        // The cloud's 400000 plus the unlisted 150000 gives 550000, which is over the total of
        // 500000 and therefore paid.
        QTest::newRow("cloud lists another device's payment too")
            << QStringList{"pay-card", "pay-other"} << 400000.0 << 3 << 550000.0 << "paid";
        // Without a list the figures decide. The cloud's 250000 is not below the local 250000, so
        // its copy stands and no local record is carried over.
        QTest::newRow("no list, cloud's figure covers ours") << QStringList{} << 250000.0 << 0 << 250000.0 << "";
        QTest::newRow("no list, ours is higher: never added twice")
            << QStringList{} << 100000.0 << 2 << 250000.0 << "partially_paid";
    }
    void keepsLocalPaymentsTheCloudDoesNotKnow() {
        QFETCH(QStringList, cloudPayments);
        QFETCH(double, cloudPaid);
        QFETCH(int, paymentsAfter);
        QFETCH(double, paidAfter);
        QFETCH(QString, paymentStatus);
        Order local;
        local.id = QStringLiteral("ord-1");
        local.total = 500000;
        local.status = QStringLiteral("pending");
        OrderPayment card = payment(100000);
        card.id = QStringLiteral("pay-card");
        OrderPayment offline = payment(150000);
        offline.id = QStringLiteral("pay-local");
        local.payments = {card, offline};
        local.paidAmount = 250000;

        // Copying the local order keeps id and total equal; the fields that matter to the merge
        // are then replaced one by one. The status differs on purpose, to show that the cloud's
        // "preparing" wins over the local "pending".
        Order cloud = local;
        cloud.status = QStringLiteral("preparing");
        cloud.payments.clear();
        cloud.paymentStatus = std::nullopt;
        for (const QString &id : cloudPayments) {
            OrderPayment p = payment(id == u"pay-other" ? 300000 : id == u"pay-card" ? 100000 : 150000);
            p.id = id;
            cloud.payments.push_back(p);
        }
        cloud.paidAmount = cloudPaid;

        const Order kept = keepLocalPayments(cloud, local);
        QCOMPARE(kept.status, QStringLiteral("preparing"));
        QCOMPARE(int(kept.payments.size()), paymentsAfter);
        QCOMPARE(kept.paidAmount, paidAfter);
        QCOMPARE(kept.paymentStatus.value_or(QString()), paymentStatus);
        QCOMPARE(kept.isPaid, paidAfter >= 500000);
    }
};

QTEST_GUILESS_MAIN(OrderPaymentsTest)
#include "tst_order_payments.moc"
