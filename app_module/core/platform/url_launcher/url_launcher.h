#pragma once

#include <QList>
#include <QUrl>

#include <stdexcept>

namespace qiro::app {

// Hands a link to the system's browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether the link is one the browser may be given.
    virtual bool canLaunch(const QUrl &url) const = 0;
    // Opens it outside the app; false when the system refused.
    virtual bool launch(const QUrl &url) = 0;

    // Only web links leave the app: a link from outside never picks a local
    // program or file through its scheme.
    static bool isWebLink(const QUrl &url);
    // A "tel:" link of digits only: the system's dialler, never another program.
    static bool isPhoneLink(const QUrl &url);
    // Hands a phone link to the system's dialler; false when it refused or
    // the link is not a phone link.
    virtual bool dial(const QUrl &phoneLink);
};

// The desktop's own handler for web links.
class DesktopUrlLauncher : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override { return isWebLink(url); }
    bool launch(const QUrl &url) override;
};

// Records the links it is given and opens none.
class FakeUrlLauncher : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override { return canOpen && isWebLink(url); }
    bool launch(const QUrl &url) override {
        if (fails) throw std::runtime_error("the system's link handler failed");
        launched << url;
        return opens;
    }
    bool dial(const QUrl &phoneLink) override {
        if (!isPhoneLink(phoneLink)) return false;
        if (fails) throw std::runtime_error("the system's dialler failed");
        launched << phoneLink;
        return opens;
    }

    QList<QUrl> launched;
    bool canOpen = true; // false: the system has nothing to open links with
    bool opens = true;   // false: the system refuses when asked
    bool fails = false;  // true: the system's call fails
};

} // namespace qiro::app
