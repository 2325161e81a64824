#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace qiro::app {

using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

// Where the preferences are kept. load() reads everything once; each write
// or removal answers whether it reached the store.
class PreferencesBackend {
public:
    virtual ~PreferencesBackend() = default;
    virtual std::map<QString, PreferenceValue> load() = 0;
    virtual bool setValue(const QString &key, const PreferenceValue &value) = 0;
    virtual bool remove(const QString &key) = 0;
};

// The platform key-value store, read into memory at start. Reads use the
// in-memory copy; writes update it and then the backend.
class SharedPreferences {
public:
    explicit SharedPreferences(std::unique_ptr<PreferencesBackend> backend);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList getKeys() const;

    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);
    // Drops the key from memory first, then from the backend.
    bool remove(const QString &key);

    PreferencesBackend &backend() { return *backend_; }

private:
    bool set(const QString &key, PreferenceValue value);

    std::unique_ptr<PreferencesBackend> backend_;
    std::map<QString, PreferenceValue> values_;
};

// A JSON file, written whole and atomically on every change, readable by the
// owner only.
class JsonFilePreferencesBackend final : public PreferencesBackend {
public:
    explicit JsonFilePreferencesBackend(QString filePath);

    std::map<QString, PreferenceValue> load() override;
    bool setValue(const QString &key, const PreferenceValue &value) override;
    bool remove(const QString &key) override;

    const QString &filePath() const { return path_; }
    // "shared_preferences.json" in the folder.
    static QString defaultFileName();

private:
    bool flush();

    QString path_;
    std::map<QString, PreferenceValue> values_;
};

// In memory, with failures on demand (tests).
class MemoryPreferencesBackend final : public PreferencesBackend {
public:
    MemoryPreferencesBackend() = default;
    explicit MemoryPreferencesBackend(std::map<QString, PreferenceValue> initial) : values(std::move(initial)) {}

    std::map<QString, PreferenceValue> load() override { return values; }
    bool setValue(const QString &key, const PreferenceValue &value) override;
    bool remove(const QString &key) override;

    std::map<QString, PreferenceValue> values;
    bool failWrites = false;
    // Removals of keys starting with this prefix report failure.
    std::optional<QString> failRemovalsWithPrefix;
    int writes = 0;
    int removals = 0;
};

} // namespace qiro::app
