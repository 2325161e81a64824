#pragma once

#include "core/theme/color_role.h"
#include "features/venues/domain/venue.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppIconButton;
class AppNetworkImage;
class ThemedLabel;
struct ThemeData;

// A rounded box without an outline, filled from the theme at paint time (it
// follows a theme switch); its column has the card's insets.
class TintedBox : public QWidget {
public:
    TintedBox(ColorRole fill, QWidget *parent);
    QVBoxLayout *contentLayout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ColorRole fill_;
    QVBoxLayout *layout_;
};

// A venue's cover: its picture when one loads, else the gradient stand-by
// with the storefront drawn across it.
class VenueCoverImage : public QWidget {
    Q_OBJECT
public:
    VenueCoverImage(VenueType type, std::optional<QString> url, QWidget *parent = nullptr);
    static void paintGradientFallback(QPainter &p, const QRectF &area, const ThemeData &theme);

    // The picture of the cover's URL, or none while the stand-by shows.
    AppNetworkImage *picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    VenueType type_;
    std::optional<QString> url_;
    AppNetworkImage *picture_ = nullptr;
};

// The page background behind scrolled content.
class ScaffoldBody : public QWidget {
    Q_OBJECT
public:
    explicit ScaffoldBody(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A small tinted pill: icon and a count text in the figures face, or in the
// text face when its digits are to show as ASCII ones.
enum class StatChipDigits { persian, ascii };
QWidget *statChip(AppIcon icon, const QString &text, ColorRole tint, QWidget *parent = nullptr,
                  StatChipDigits digits = StatChipDigits::persian);

// A card's footer: a faint divider, then a text button at the start side
// that runs `action`. Returns the button.
AppButton *addCardFooterAction(QVBoxLayout *layout, const QString &text, AppIcon icon, const QString &objectName,
                               std::function<void()> action, QWidget *parent);

// The card of one venue in the venues list.
class VenueCard : public QWidget {
    Q_OBJECT
public:
    VenueCard(const Venue &venue, std::function<void()> onTap, std::function<void()> onOptions,
              std::function<void()> onManageBranches, QWidget *parent = nullptr);
    const QString &venueId() const { return id_; }
    AppIconButton *optionsButton() const { return options_; }
    AppButton *manageBranchesButton() const { return manage_; }

private:
    QString id_;
    AppIconButton *options_;
    AppButton *manage_;
};

// The placeholder card while the list loads.
QWidget *venueCardSkeleton(qreal delay, QWidget *parent = nullptr);
QWidget *branchCardSkeleton(qreal delay, QWidget *parent = nullptr);

// How the public menu shows foods that ran out; read-only without onChanged.
class VenueConfigFormView : public QWidget {
    Q_OBJECT
public:
    VenueConfigFormView(QString value, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    QWidget *optionCard(const QString &value) const;

private:
    QList<QPair<QString, QWidget *>> cards_;
};

// One venue kind to tick in the venue form.
class VenueTypeGridCard : public QWidget {
    Q_OBJECT
public:
    VenueTypeGridCard(VenueType type, bool selected, bool enabled, std::function<void()> onTap,
                      QWidget *parent = nullptr);
    bool isSelected() const { return selected_; }
    // Moves to the other look over 200 ms.
    void setSelected(bool selected);
    QVariantAnimation *selectionAnimation() const { return anim_; }
    QSize sizeHint() const override { return {160, 64}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    VenueType type_;
    bool selected_;
    qreal shown_; // 0 unselected .. 1 selected, as drawn now
    QVariantAnimation *anim_;
    std::function<void()> onTap_;
};

// The trash row of a venue whose deletion is scheduled.
class PendingDeletionCard : public QWidget {
    Q_OBJECT
public:
    PendingDeletionCard(const Venue &venue, QDateTime now, std::function<QCoro::Task<void>()> onRestore,
                        QWidget *parent = nullptr);
    // The time left before the deletion becomes final, in words.
    static QString remainingText(const std::optional<QDateTime> &scheduledAt, const QDateTime &now);
    AppButton *restoreButton() const { return restore_; }

private:
    AppButton *restore_;
};

} // namespace qiro::app
