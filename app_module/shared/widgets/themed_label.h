#pragma once

#include <QLabel>

#include <functional>

#include "core/theme/app_theme.h"

namespace qiro::app {

// A label whose colour follows the theme it sits in.
class ThemedLabel : public QLabel {
public:
    using ColorRole = qiro::app::ColorRole;

    ThemedLabel(const QString &text, const QFont &font, ColorRole color, QWidget *parent = nullptr);

    void setColorRole(ColorRole color);
    // Single line with an ellipsis instead of wrapping.
    void setElide(bool elide);
    // Line height as a multiple of the font size (rich text only when set).
    void setLineHeight(qreal factor);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void refresh();
    ColorRole color_;
    bool elide_ = false;
    bool refreshing_ = false;
};

// Runs `apply` with the widget's theme now, when it is first shown and on
// every theme switch (a style sheet or rich text built from theme colours).
void followThemeOf(QWidget *w, std::function<void(const ThemeData &)> apply);
// The widget's style sheet rebuilt from its theme the same way.
void styleSheetFromTheme(QWidget *w, std::function<QString(const ThemeData &)> sheet);

// Common colour roles.
namespace roles {
inline QColor onSurface(const ThemeData &t) { return t.colors.onSurface; }
inline QColor onSurfaceVariant(const ThemeData &t) { return t.colors.onSurfaceVariant; }
inline QColor error(const ThemeData &t) { return t.colors.error; }
inline QColor primary(const ThemeData &t) { return t.colors.primary; }
} // namespace roles

} // namespace qiro::app
