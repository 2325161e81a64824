#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace qiro::app {

class AppButton;
class InteractionTracker;

enum class RequiredContextType { venue, branch, tableGroup };
QString requiredContextTypeName(RequiredContextType type); // "venue", "branch", "tableGroup"

// One list the guard waits for, as the app holds it: loading (possibly over a
// previous value or after an error), data or error; whether its value has
// items; and the request scope it was last loaded for.
struct RequiredContextList {
    bool isLoading = true;
    bool hasError = false;
    bool hasItems = false;
    std::optional<QString> loadedScope;
};

// What the guard reads of the app: the session, the request scope and the
// venue and branch lists; it invalidates a list on retry and navigates from
// its modal. The auth and venues features implement it.
class RequiredContextSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool authLoading() const = 0;
    virtual bool hasSession() const = 0;
    // The session carries an access token and a vendor.
    virtual bool sessionComplete() const = 0;
    virtual std::optional<QString> requestScope() const = 0;
    virtual RequiredContextList venues() const = 0;
    virtual RequiredContextList branches() const = 0; // venue "all", page 1
    virtual void invalidate(RequiredContextType type) = 0;
    virtual void go(const QString &location) = 0;

signals:
    void changed();
};

// Settable values for previews and tests.
class StubRequiredContextSource : public RequiredContextSource {
    Q_OBJECT
public:
    using RequiredContextSource::RequiredContextSource;
    bool loadingAuth = false, session = true, complete = true;
    std::optional<QString> scope = QStringLiteral("user:1|vendor:1");
    RequiredContextList venueList{false, false, true, QStringLiteral("user:1|vendor:1")};
    RequiredContextList branchList{false, false, true, QStringLiteral("user:1|vendor:1")};
    QList<RequiredContextType> invalidated;
    QStringList navigations;

    bool authLoading() const override { return loadingAuth; }
    bool hasSession() const override { return session; }
    bool sessionComplete() const override { return complete; }
    std::optional<QString> requestScope() const override { return scope; }
    RequiredContextList venues() const override { return venueList; }
    RequiredContextList branches() const override { return branchList; }
    void invalidate(RequiredContextType t) override { invalidated << t; }
    void go(const QString &l) override { navigations << l; }
    void notify() { emit changed(); }
};

// The card that tells the user what to create first and leads to its page.
class AppRequiredContextModal : public QWidget {
    Q_OBJECT
public:
    AppRequiredContextModal(RequiredContextType type, std::function<void()> onManage, std::function<void()> onBack,
                            QWidget *parent = nullptr);
    static QString titleFor(RequiredContextType type);
    static QString messageFor(RequiredContextType type);
    static QString manageLabelFor(RequiredContextType type);
    AppButton *manageButton() const { return manage_; }
    AppButton *backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppButton *manage_;
    AppButton *back_;
};

// Shows a page only once the vendor has what it needs (a venue, a branch):
// meanwhile the page's loading view, on failure an error with retry, and
// when something is missing the card that leads to its management page.
class RequiredContextGuard : public QWidget {
    Q_OBJECT
public:
    enum class Status { ready, loading, missing, error };
    enum class Showing { child, loading, error, missing };

    struct Params {
        QWidget *child = nullptr;
        bool requiresVenue = false;
        bool requiresBranch = false;
        bool requiresTableGroup = false; // treated as met
        QWidget *loading = nullptr;      // an empty view when absent
    };

    RequiredContextGuard(Params params, RequiredContextSource &source, InteractionTracker *tracker = nullptr,
                         QWidget *parent = nullptr);

    // The status of one list: absent when the list is not needed.
    static Status contextStatus(const std::optional<RequiredContextList> &value, bool isCurrentScope = true);

    Showing showing() const { return showing_; }
    std::optional<RequiredContextType> failedOrMissing() const { return subject_; }
    QWidget *currentView() const;
    void retry();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void evaluate();
    void show(Showing what, std::optional<RequiredContextType> subject);

    Params p_;
    RequiredContextSource &source_;
    InteractionTracker *tracker_;
    QStackedLayout *stack_;
    QPointer<QWidget> extra_; // the error view or the modal screen
    Showing showing_ = Showing::loading;
    std::optional<RequiredContextType> subject_;
};

// A route's page behind its guard: the guard takes the source as its child
// object and is named `name`. Without a source (a root without the shell's
// context) the page is shown as it is.
struct GuardedPage {
    QWidget *child = nullptr;
    QWidget *loading = nullptr;
    QString name;
    bool requiresVenue = true;
    bool requiresBranch = false;
};
QWidget *guardedPage(GuardedPage page, RequiredContextSource *source, InteractionTracker *tracker,
                     QWidget *parent = nullptr);

} // namespace qiro::app
