#pragma once

#include "features/venues/domain/venue_type.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace qiro::app {

class VenueTypeCard;

// One card per kind of venue; a tap adds or removes it. The last selected
// kind cannot be removed, so the set never becomes empty through the list.
class VenueTypeSelectionList : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QList<VenueType> &)>;

    VenueTypeSelectionList(QList<VenueType> selected, OnChanged onChanged, bool enabled = true,
                           QWidget *parent = nullptr);

    // The page's rebuild: the selection it keeps and whether taps count.
    void setSelected(QList<VenueType> selected);
    void setInteractive(bool enabled);
    const QList<VenueType> &selected() const { return selected_; }
    VenueTypeCard *card(VenueType type) const;

    void toggleType(VenueType type);

private:
    QList<VenueType> selected_;
    OnChanged onChanged_;
    bool enabled_;
    QList<VenueTypeCard *> cards_;
};

// A kind of venue with its icon, label, description and a check or radio mark.
class VenueTypeCard : public QWidget {
    Q_OBJECT
public:
    VenueTypeCard(VenueType type, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    VenueType type_;
    bool selected_ = false;
};

} // namespace qiro::app
