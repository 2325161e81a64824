#include "features/orders/data/orders_repository.h"

#include <QtTest>

using namespace qiro::app::orders;

namespace {
OrderPayment payment(double amount, const char *status = "success") {
    OrderPayment p;
    p.id = QStringLiteral("pay-new");
    p.amount = amount;
    p.status = QString::fromLatin1(status);
    return p;
}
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

        QTest::newRow("covers a waiting order: confirmed") << 500000.0 << 0.0 << QList<double>{} << QList<double>{}
                                                           << "waiting_payment" << 500000.0 << "" << 500000.0 << "paid"
                                                           << "confirmed";
        QTest::newRow("partial of a preparing order, asked pending")
            << 500000.0 << 0.0 << QList<double>{} << QList<double>{} << "preparing" << 100000.0 << "pending" << 100000.0
            << "partially_paid"
            << "pending";
        // Earlier part payment known only by the order's paid amount (payments not sent along).
        QTest::newRow("rest of a partly paid order without payment records")
            << 500000.0 << 200000.0 << QList<double>{} << QList<double>{} << "pending" << 300000.0 << "" << 500000.0
            << "paid"
            << "confirmed";
        QTest::newRow("rest of a partly paid order with its record")
            << 500000.0 << 200000.0 << QList<double>{200000.0} << QList<double>{} << "pending" << 300000.0 << ""
            << 500000.0 << "paid"
            << "confirmed";
        // A refunded payment no longer counts, even if the order's figure still holds it.
        QTest::newRow("after a refund the new payment alone counts")
            << 500000.0 << 500000.0 << QList<double>{} << QList<double>{500000.0} << "pending" << 200000.0 << ""
            << 200000.0 << "partially_paid"
            << "pending";
        QTest::newRow("total 0 never paid") << 0.0 << 0.0 << QList<double>{} << QList<double>{} << "pending" << 1000.0
                                            << "" << 1000.0 << "partially_paid"
                                            << "pending";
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
        QCOMPARE(after.acceptedAt.has_value(), statusAfter == u"confirmed");
        QCOMPARE(after.payments.size(), o.payments.size() + 1);
    }

    void payloadDefaultsAndMasking() {
        Order o;
        o.id = QStringLiteral("ord-1");
        o.total = 500000;
        o.paidAmount = 200000;
        const QDateTime now = QDateTime::currentDateTime();
        const Json payload = Json::object({{"method", "pos_terminal"}, {"card_pan", "6037991234567890"}});
        const OrderPayment p = paymentFromPayload(o, payload, QStringLiteral("op-1"), now);
        QCOMPARE(p.amount, 300000.0); // what is still owed
        QCOMPARE(p.paymentMethod, QStringLiteral("pos_terminal"));
        QCOMPARE(p.status, QStringLiteral("success"));
        QCOMPARE(p.cardPan.value_or(QString()), QStringLiteral("•••• 7890"));
        // An order already settled is not paid again with a negative amount.
        o.paidAmount = 600000;
        QCOMPARE(paymentFromPayload(o, Json::object(), QStringLiteral("op-2"), now).amount, 0.0);
        QCOMPARE(paymentFromPayload(o, Json::object(), QStringLiteral("op-2"), now).paymentMethod,
                 QStringLiteral("cash"));
    }
};

QTEST_GUILESS_MAIN(OrderPaymentsTest)
#include "tst_order_payments.moc"
