#pragma once

#include "features/foods/state/food_form_state.h"

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace qiro::app {

class AppButton;

// The images of a food inside its form: a large preview of one image, the
// actions for it and a strip of thumbnails ending with the add tile. It keeps
// nothing of its own: the form owns the list and both indexes and rebuilds
// the picker through setParams after each callback.
class FoodImageGalleryPicker : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::vector<FoodGalleryItem> items;
        int currentIndex = 0;
        int primaryIndex = 0;
        std::function<void(int)> onCurrentIndexChanged;
        // Absent callbacks hide their controls.
        std::function<void(int)> onSetPrimary;
        std::function<void(int)> onDelete;
        std::function<void(int)> onAiEnhance;
        std::function<void()> onAdd;
        // The empty card's title (none: the food's).
        QString emptyTitle;
    };

    static constexpr int kMaxPreviewHeight = 340;
    static constexpr int kEmptyStateHeight = 115;
    static constexpr int kThumbSize = 56;

    explicit FoodImageGalleryPicker(QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return params_; }

    // The shown index: currentIndex within the list's range.
    static int shownIndex(int currentIndex, int count);

private:
    void rebuild();
    Params params_;
    QVBoxLayout *column_;
};

} // namespace qiro::app
