#pragma once

#include "common/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::app {

using Json = common::json::Json;

// A value of an error answer as text: a string as it is, anything else as its JSON.
QString errorValueText(const Json &value);

// Field messages of a failed answer: one message per field, in body order.
class ValidationErrors {
public:
    ValidationErrors() = default;

    // A value that is not an object gives the empty instance. A non-empty list
    // keeps the text of its first element; a text stays; anything else is skipped.
    static ValidationErrors fromJson(const Json &value);
    static const ValidationErrors &empty();

    std::optional<QString> operator[](const QString &field) const;
    std::optional<QString> firstMessage() const;
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }
    QStringList fields() const;
    QStringList messages() const;
    const std::vector<std::pair<QString, QString>> &entries() const { return entries_; }

    void set(const QString &field, const QString &message);

    friend bool operator==(const ValidationErrors &, const ValidationErrors &) = default;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

} // namespace qiro::app
