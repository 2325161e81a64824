#pragma once

#include <QWidget>

namespace qiro::app {

// The app's full logo, the light or dark picture after the theme it sits in,
// drawn at a height and centred.
class AppLogo : public QWidget {
public:
    explicit AppLogo(qreal height = 56, Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

    static QString assetPath(bool dark); // "assets/branding/full-logo(-dark).svg"
    QString currentAsset() const;
    qreal logoHeight() const { return height_; }
    // Drawn scaled about its centre (a header shrinking as its page scrolls); its size stays.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal height_;
    Qt::Alignment alignment_;
    qreal scale_ = 1;
};

} // namespace qiro::app
