#pragma once

#include <QWidget>

namespace qiro::app {

// A layer a page lays over itself or its window (a sheet or menu and its
// dimming). The shell's floating assistant button keeps off while one is
// shown, so it never sits over the layer's buttons.
inline constexpr char kPageLayerProperty[] = "qiroPageLayer";

inline void markPageLayer(QWidget *layer) { layer->setProperty(kPageLayerProperty, true); }

inline bool isPageLayer(const QObject *object) {
    return object->isWidgetType() && object->property(kPageLayerProperty).toBool();
}

} // namespace qiro::app
