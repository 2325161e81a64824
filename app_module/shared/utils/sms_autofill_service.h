#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace qiro::app {

// One-time codes from SMS texts. This desktop build receives no SMS: listening
// completes at once and never delivers a code; extraction serves pasted text.
class SmsAutofillService {
public:
    static constexpr int kCodeLength = 5;

    static std::optional<QString> extractOtpCode(const QString &text);

    QCoro::Task<void> startListening(std::function<void(QString)> onCode);
    QCoro::Task<void> stopListening();
    bool isListening() const { return listening_; }

private:
    bool listening_ = false;
};

} // namespace qiro::app
