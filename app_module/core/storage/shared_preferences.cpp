#include "core/storage/shared_preferences.h"

#include "common/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroPrefsLog, "qiro.app.preferences")

using common::json::Json;

SharedPreferences::SharedPreferences(std::unique_ptr<PreferencesBackend> backend) : backend_(std::move(backend)) {
    try {
        values_ = backend_->load();
    } catch (const std::exception &e) {
        qCWarning(qiroPrefsLog) << "[SharedPreferences] load failed, starting empty:" << e.what();
    }
}

namespace {
template <class T>
std::optional<T> typed(const std::map<QString, PreferenceValue> &values, const QString &key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (const T *v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
}
} // namespace

std::optional<QString> SharedPreferences::getString(const QString &key) const { return typed<QString>(values_, key); }
std::optional<bool> SharedPreferences::getBool(const QString &key) const { return typed<bool>(values_, key); }
std::optional<qint64> SharedPreferences::getInt(const QString &key) const { return typed<qint64>(values_, key); }
std::optional<double> SharedPreferences::getDouble(const QString &key) const { return typed<double>(values_, key); }
std::optional<QStringList> SharedPreferences::getStringList(const QString &key) const {
    return typed<QStringList>(values_, key);
}

bool SharedPreferences::containsKey(const QString &key) const { return values_.count(key) > 0; }

QStringList SharedPreferences::getKeys() const {
    QStringList keys;
    for (const auto &entry : values_)
        keys << entry.first;
    return keys;
}

bool SharedPreferences::set(const QString &key, PreferenceValue value) {
    values_[key] = value;
    return backend_->setValue(key, value);
}

bool SharedPreferences::setString(const QString &key, const QString &value) { return set(key, value); }
bool SharedPreferences::setBool(const QString &key, bool value) { return set(key, value); }
bool SharedPreferences::setInt(const QString &key, qint64 value) { return set(key, value); }
bool SharedPreferences::setDouble(const QString &key, double value) { return set(key, value); }
bool SharedPreferences::setStringList(const QString &key, const QStringList &value) { return set(key, value); }

bool SharedPreferences::remove(const QString &key) {
    values_.erase(key);
    return backend_->remove(key);
}

// ---- JSON file ----

JsonFilePreferencesBackend::JsonFilePreferencesBackend(QString filePath) : path_(std::move(filePath)) {}

QString JsonFilePreferencesBackend::defaultFileName() { return QStringLiteral("shared_preferences.json"); }

std::map<QString, PreferenceValue> JsonFilePreferencesBackend::load() {
    values_.clear();
    QFile file(path_);
    if (!file.exists()) return values_;
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path_.toStdString());
    const Json root = common::json::parseStrict(file.readAll());
    if (!root.is_object()) throw std::runtime_error("preferences file is not an object");
    for (const auto &[k, v] : root.items()) {
        const QString key = QString::fromStdString(k);
        if (v.is_string()) {
            values_[key] = QString::fromStdString(v.get<std::string>());
        } else if (v.is_boolean()) {
            values_[key] = v.get<bool>();
        } else if (v.is_number_integer() && common::json::checkedNumber<qint64>(v)) {
            values_[key] = *common::json::checkedNumber<qint64>(v);
        } else if (v.is_number()) { // floats, and integers beyond qint64
            values_[key] = v.get<double>();
        } else if (v.is_array()) {
            QStringList list;
            for (const auto &item : v) {
                if (item.is_string()) list << QString::fromStdString(item.get<std::string>());
            }
            values_[key] = list;
        }
    }
    return values_;
}

bool JsonFilePreferencesBackend::setValue(const QString &key, const PreferenceValue &value) {
    values_[key] = value;
    return flush();
}

bool JsonFilePreferencesBackend::remove(const QString &key) {
    values_.erase(key);
    return flush();
}

bool JsonFilePreferencesBackend::flush() {
    Json root = Json::object();
    for (const auto &[key, value] : values_) {
        const std::string k = key.toStdString();
        std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    root[k] = v.toStdString();
                } else if constexpr (std::is_same_v<T, QStringList>) {
                    Json list = Json::array();
                    for (const auto &s : v)
                        list.push_back(s.toStdString());
                    root[k] = list;
                } else {
                    root[k] = v;
                }
            },
            value);
    }
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = common::json::dumpOrdered(root);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(qiroPrefsLog) << "[SharedPreferences] write failed:" << file.errorString();
        return false;
    }
    return true;
}

// ---- memory ----

bool MemoryPreferencesBackend::setValue(const QString &key, const PreferenceValue &value) {
    ++writes;
    if (failWrites) return false;
    values[key] = value;
    return true;
}

bool MemoryPreferencesBackend::remove(const QString &key) {
    ++removals;
    if (failRemovalsWithPrefix && key.startsWith(*failRemovalsWithPrefix)) return false;
    values.erase(key);
    return true;
}

} // namespace qiro::app
