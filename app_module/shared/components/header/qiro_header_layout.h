#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_config.h"

class QScrollArea;

namespace qiro::app {

// Tells overlays opened over a page body where the visible content starts.
// Find it from any widget inside with maybeOf().
class QiroHeaderScope : public QWidget {
    Q_OBJECT
public:
    QiroHeaderScope(QWidget *child, double headerHeight, double spacing, double contentTopInset,
                    QWidget *parent = nullptr);

    static QiroHeaderScope *maybeOf(const QWidget *w);
    // Where an overlay may start: the scope's inset, else the top inset plus 12.
    static double contentTopFor(const QWidget *w);

    double headerHeight() const { return headerHeight_; }
    double spacing() const { return spacing_; }
    double contentTopInset() const { return contentTopInset_; }
    void setValues(double headerHeight, double spacing, double contentTopInset);

signals:
    void changed();

private:
    double headerHeight_, spacing_, contentTopInset_;
};

// The shell's marker around its pages: whether it draws their headers.
class QiroShellHeaderScope : public QWidget {
    Q_OBJECT
public:
    QiroShellHeaderScope(QWidget *child, bool managesHeader, bool isShellRoot, QWidget *parent = nullptr);

    static QiroShellHeaderScope *maybeOf(const QWidget *w);
    static bool isManaged(const QWidget *w);
    static bool canHeaderSync(const QWidget *w);

    bool managesHeader() const { return managesHeader_; }
    bool isShellRoot() const { return isShellRoot_; }
    void setFlags(bool managesHeader, bool isShellRoot);

signals:
    void changed();

private:
    bool managesHeader_, isShellRoot_;
};

// A page frame built from a header config: the header on top, scrolling away
// with the body, which sits in a QiroHeaderScope. Placeholder pages use it so
// they already show the header of the page they stand for.
class QiroHeaderLayout : public QWidget {
    Q_OBJECT
public:
    using BodyBuilder = std::function<QWidget *(QWidget *context, double topInset)>;
    struct Params {
        QiroHeaderConfig config;
        std::optional<QString> routePath;
        BodyBuilder bodyBuilder;
        double spacing = 12;
        double headerHeight = 160;
        int maxWidth = 1440;
        const AppPageHeaderServices *services = nullptr;
    };
    explicit QiroHeaderLayout(Params params, QWidget *parent = nullptr);

    void setConfig(const QiroHeaderConfig &config);
    const QiroHeaderConfig &config() const { return p_.config; }
    // The path the header syncs for: the given route's path, else the router's.
    std::optional<QString> resolvedRoutePath() const;

    AppPageHeader *header() const { return header_; }
    QiroHeaderScope *scope() const { return scope_; }
    QScrollArea *scrollArea() const { return scroll_; }
    int headerSyncRequests() const { return syncRequests_; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void build();
    void requestHeaderSync();

    Params p_;
    QScrollArea *scroll_ = nullptr;
    AppPageHeader *header_ = nullptr;
    QiroHeaderScope *scope_ = nullptr;
    StatusBarSafeZone *safeZone_ = nullptr;
    int syncRequests_ = 0;
};

AppPageHeaderLeadingType toPageHeaderLeading(QiroHeaderLeadingType t);

} // namespace qiro::app
