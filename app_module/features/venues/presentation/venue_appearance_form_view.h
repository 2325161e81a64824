#pragma once

#include "core/theme/color_role.h"
#include "features/venues/data/venue_appearance.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace qiro::app {

class AppButton;
struct ThemeData;
class VenueAppearanceState;

// A round swatch of one menu colour: the vendor's override when it reads as a
// colour, else the app theme's colour for that role. The label is its tooltip.
class VenueAppearanceColorDot : public QWidget {
    Q_OBJECT
public:
    using Fallback = ColorRole;
    VenueAppearanceColorDot(std::optional<QString> override_, Fallback fallback, const QString &label,
                            QWidget *parent = nullptr);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QString> override_;
    Fallback fallback_;
};

// The two actions of an appearance view, "پیش‌نمایش منو" and "استودیو تم":
// both wait while either flag of the app is set; the studio needs the right to
// manage venues.
class VenueAppearanceActions : public QWidget {
    Q_OBJECT
public:
    VenueAppearanceActions(VenueAppearanceState &state, bool canManage, std::function<void()> onPreview,
                           std::function<void()> onStudio, QWidget *parent = nullptr);
    AppButton *previewButton() const { return preview_; }
    AppButton *studioButton() const { return studio_; }
    // In a sheet's footer, which stacks a row of buttons that does not fit itself.
    void leaveArrangementToSheet() { arrangesItself_ = false; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    VenueAppearanceState &state_;
    QBoxLayout *row_;
    bool canManage_;
    bool arrangesItself_ = true;
    AppButton *preview_;
    AppButton *studio_;
};

// A summary of the venue's menu look (layout, preset and four colours) and
// the way to the web theme studio and the menu's live preview, which open in
// the system's browser through short-lived links from the cloud.
class VenueAppearanceFormView : public QWidget {
    Q_OBJECT
public:
    VenueAppearanceFormView(VenuePageContext ctx, QString venueId, bool showActions, QWidget *parent = nullptr);

    // "#RRGGBB" or "AARRGGBB" (any "#" dropped, then trimmed); anything else
    // gives the fallback.
    static QColor parseHex(const std::optional<QString> &text, const QColor &fallback);

    QCoro::Task<void> handleLaunchThemeStudio();
    QCoro::Task<void> handleLivePreview();

    const QString &venueId() const { return venueId_; }
    bool canManage() const;
    // The view's own buttons (none without them or before the appearance came).
    VenueAppearanceActions *actions() const { return actions_; }

private:
    void render();
    QWidget *summaryCard(const VenueAppearance &appearance);
    QWidget *errorView();

    VenuePageContext ctx_;
    QString venueId_;
    bool showActions_;
    QVBoxLayout *layout_;
    QPointer<VenueAppearanceActions> actions_;
};

} // namespace qiro::app
