#include "core/errors/validation_errors.h"

namespace qiro::app {

QString errorValueText(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

ValidationErrors ValidationErrors::fromJson(const Json &value) {
    ValidationErrors result;
    if (!value.is_object()) return result;
    for (const auto &[key, item] : value.items()) {
        const QString field = QString::fromStdString(key);
        if (item.is_array()) {
            if (!item.empty()) result.entries_.emplace_back(field, errorValueText(item.front()));
        } else if (item.is_string()) {
            result.entries_.emplace_back(field, errorValueText(item));
        }
    }
    return result;
}

const ValidationErrors &ValidationErrors::empty() {
    static const ValidationErrors instance;
    return instance;
}

std::optional<QString> ValidationErrors::operator[](const QString &field) const {
    for (const auto &[name, message] : entries_) {
        if (name == field) return message;
    }
    return std::nullopt;
}

std::optional<QString> ValidationErrors::firstMessage() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.front().second;
}

QStringList ValidationErrors::fields() const {
    QStringList out;
    for (const auto &entry : entries_)
        out << entry.first;
    return out;
}

QStringList ValidationErrors::messages() const {
    QStringList out;
    for (const auto &entry : entries_)
        out << entry.second;
    return out;
}

void ValidationErrors::set(const QString &field, const QString &message) {
    for (auto &entry : entries_) {
        if (entry.first == field) {
            entry.second = message;
            return;
        }
    }
    entries_.emplace_back(field, message);
}

} // namespace qiro::app
