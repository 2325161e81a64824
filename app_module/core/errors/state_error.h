#pragma once

#include <QString>

#include <stdexcept>

namespace qiro::app {

// A guard of local data that could not do its work ("Could not ...").
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace qiro::app
