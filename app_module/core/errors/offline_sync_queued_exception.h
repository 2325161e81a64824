#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qiro::app {

// A change that was stored and queued for a later sync instead of reaching
// the cloud. Screens show its fixed notice instead of a success.
class OfflineSyncQueuedException : public std::exception {
public:
    OfflineSyncQueuedException();
    static QString noticeText();

    const QString &message() const { return message_; }
    QString toString() const { return message_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

} // namespace qiro::app
