#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/app_radius.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

struct ThemeData;

struct CompactBadgeColors {
    QColor background, foreground, border;
};

// A one-line 24 px badge with an icon and a label; a tap opens its tooltip.
class CompactBadge : public QWidget {
public:
    CompactBadge(QString label, AppIcon icon, CompactBadgeColors colors, QString tooltip = {}, bool isEmpty = false,
                 QWidget *leading = nullptr, QWidget *parent = nullptr,
                 std::optional<CornerRadii> radius = std::nullopt);

    QString label() const { return label_; }
    QString tooltipText() const { return tooltip_; }
    bool isEmptyBadge() const { return isEmpty_; }
    QFont labelFont() const;
    // Colours taken from the theme at each paint, so a theme switch reaches
    // a badge built before it.
    void followTheme(std::function<CompactBadgeColors(const ThemeData &)> colors);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString label_;
    AppIcon icon_;
    CompactBadgeColors colors_;
    std::function<CompactBadgeColors(const ThemeData &)> themed_;
    QString tooltip_;
    bool isEmpty_;
    QWidget *leading_;
    CornerRadii radius_;
};

// The pill with a circular bite at its left end for the counter.
struct BittenLeftClipper {
    qreal circleSize = 24, circleOffset = 0, gap = 1.5;
    CornerRadii borderRadius = CornerRadii::all(6);
    QPainterPath buildPath(QSizeF size) const;
    bool shouldReclip(const BittenLeftClipper &old) const { return !(old.borderRadius == borderRadius); }
};

// Lists a collection in the room of one badge: the first name and "+n".
class CompactTruncatedBadgeCell : public QWidget {
public:
    struct Style {
        CompactBadgeColors colors;
        QColor overflowBackground, overflowForeground;
    };
    CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel, AppIcon emptyIcon, Style style,
                              QString tooltipTitle, QWidget *parent = nullptr);
    // The empty badge shows `leading` (a small spinner) in place of its icon.
    CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel, QWidget *emptyLeading, Style style,
                              QString tooltipTitle, QWidget *parent = nullptr);

    template <class T>
    static CompactTruncatedBadgeCell *of(const QList<T> &items, std::function<QString(const T &)> labelOf, AppIcon icon,
                                         QString emptyLabel, AppIcon emptyIcon, Style style, QString tooltipTitle,
                                         QWidget *parent = nullptr) {
        QStringList names;
        for (const auto &i : items)
            names << labelOf(i);
        return new CompactTruncatedBadgeCell(names, icon, emptyLabel, emptyIcon, style, tooltipTitle, parent);
    }

    // "title: a، b، c"; empty without items.
    static QString tooltipFor(const QString &title, const QStringList &names);
    QString tooltipText() const { return tooltip_; }
    QString counterText() const; // "+n" or empty
    QWidget *singleBadge() const { return single_; }
    // The style taken from the theme at each paint (see CompactBadge::followTheme).
    void followTheme(std::function<Style(const ThemeData &)> style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    CompactTruncatedBadgeCell(QStringList names, AppIcon icon, QString emptyLabel, AppIcon emptyIcon,
                              QWidget *emptyLeading, Style style, QString tooltipTitle, QWidget *parent);

    QStringList names_;
    AppIcon icon_;
    Style style_;
    std::function<Style(const ThemeData &)> themed_;
    QString tooltip_;
    CompactBadge *single_ = nullptr;
};

} // namespace qiro::app
