#pragma once

// A program's log-on entry under the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::common {

class XdgAutostartEntry {
public:
    struct Desktop {
        QString fileName;                                        // "qiro-vendor.desktop"
        QString name;                                            // Name=
        std::vector<std::pair<QString, QString>> localizedNames; // Name[<locale>]=
        QString comment;                                         // Comment=, left out when empty
        QString executable;
        QStringList arguments;
    };

    // `configHome`: empty means $XDG_CONFIG_HOME, else ~/.config.
    explicit XdgAutostartEntry(Desktop desktop, QString configHome = {});

    QString filePath() const;
    const Desktop &desktop() const { return desktop_; }
    // The file's text for `desktop`.
    static QString render(const Desktop &desktop);
    // The Exec line's value: the quoted executable and its arguments.
    static QString execLine(const QString &executable, const QStringList &arguments);
    // One argument quoted for an Exec line.
    static QString quoteExecArgument(const QString &argument);

    bool exists() const;
    // True when the file holds exactly the entry this object would write.
    bool isCurrent() const;
    std::optional<QString> read() const;
    // Throws std::runtime_error with the reason when the file cannot be written or removed.
    void write() const;
    void writeText(const QString &text) const;
    void remove() const;

private:
    Desktop desktop_;
    QString configHome_;
};

} // namespace qiro::common
