#pragma once

#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include <functional>

namespace qiro::app {

class AppButton;
class ThemedLabel;

// The boxed delete section at the foot of an edit form.
class AppDangerZoneSection : public QWidget {
public:
    AppDangerZoneSection(const QString &title, const QString &description, const QString &buttonLabel,
                         std::function<void()> onDelete, bool isBusy = false, bool isEnabled = true,
                         QWidget *parent = nullptr);
    void setBusy(bool busy);
    void setDeleteEnabled(bool enabled);
    AppButton *button() const { return button_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    AppButton *button_;
    bool busy_, enabled_;
};

// A card that hides advanced settings behind a header and expands on tap.
class AppAdvancedSectionCard : public QWidget {
    Q_OBJECT
public:
    AppAdvancedSectionCard(const QString &title, const QString &subtitle, QWidget *content, QWidget *trailing = nullptr,
                           QWidget *parent = nullptr);
    ~AppAdvancedSectionCard() override;

    qreal value() const { return value_; }
    bool isOpen() const { return value_ > 0.05; }
    void toggleExpansion();
    QVariantAnimation *controller() const { return anim_; }
    QWidget *content() const { return content_; }
    // The open card's shadow, drawn just under it in its parent (none while closed).
    QWidget *shadow() const { return shadow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void relayout();
    void followShadow();
    QPointer<QWidget> shadow_;
    int headerHeight(int width) const;
    qreal sizeValue() const;
    QWidget *header_;
    QWidget *content_;
    QVariantAnimation *anim_;
    qreal value_ = 0;
    bool forward_ = true;
};

// "n items" above a list, with an optional action at its end.
class AppListCountHeader : public QWidget {
public:
    AppListCountHeader(const QString &countText, QWidget *trailing = nullptr, QMargins padding = {16, 12, 16, 8},
                       int maxWidth = 1408, QWidget *parent = nullptr);
    ThemedLabel *label() const { return label_; }

    // The header as the first box of a scrolling list (16, 12, 16, 8 around it).
    static AppListCountHeader *sliver(const QString &countText, QMargins padding = {16, 12, 16, 8},
                                      QWidget *trailing = nullptr, QWidget *parent = nullptr);
    // The placeholder as the first box of a scrolling list.
    static QWidget *sliverSkeleton(QMargins padding = {16, 12, 16, 8}, std::optional<int> trailingWidth = std::nullopt,
                                   int width = 96, QWidget *parent = nullptr);

    // The shimmering stand-in shown while the list loads.
    static QWidget *skeleton(int width = 96, std::optional<int> trailingWidth = std::nullopt,
                             QMargins padding = {0, 0, 0, 8}, int maxWidth = 1408, QWidget *parent = nullptr);

private:
    ThemedLabel *label_;
};

} // namespace qiro::app
