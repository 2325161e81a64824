#include "shared/utils/sms_autofill_service.h"

#include <QRegularExpression>

#include "shared/utils/money_formatter.h"

namespace qiro::app {

std::optional<QString> SmsAutofillService::extractOtpCode(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    const QString t = MoneyFormatter::convertPersianToEnglishNumbers(text);
    // \d and \b stay ASCII: a Persian letter next to the code is a boundary.
    const QString length = QString::number(kCodeLength);
    static const QRegularExpression hashMark(QStringLiteral(R"(#(\d{)") + length + QStringLiteral(R"(})\b)"));
    // The colon may be ASCII or full-width (U+FF1A).
    static const QRegularExpression keyword(QStringLiteral(R"((?:code|کد|رمز)\s*[:：]?\s*(\d{)") + length +
                                                QStringLiteral(R"(})\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression standalone(QStringLiteral(R"(\b(\d{)") + length + QStringLiteral(R"(})\b)"));
    for (const auto *re : {&hashMark, &keyword, &standalone}) {
        const auto m = re->match(t);
        if (m.hasMatch()) return m.captured(1);
    }
    return std::nullopt;
}

QCoro::Task<void> SmsAutofillService::startListening(std::function<void(QString)> /*onCode*/) {
    listening_ = true;
    co_return;
}

QCoro::Task<void> SmsAutofillService::stopListening() {
    listening_ = false;
    co_return;
}

} // namespace qiro::app
