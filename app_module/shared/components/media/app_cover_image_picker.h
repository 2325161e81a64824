#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace qiro::app {

// The wide cover area of the branch and venue forms: the picked picture, the
// stored one (loaded from the network), or a placeholder with an "add" label;
// a dark layer with progress while uploading. A tap picks a picture.
class AppCoverImagePicker : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onTap;
        std::optional<QByteArray> pickedBytes;
        std::optional<QString> storedImagePath; // path or URL
        std::optional<QString> placeholderAsset;
        bool isUploading = false;
        double uploadProgress = 0; // 0..1
        QString label;
        int height = 135;
        int maxHeight = 150;
    };
    explicit AppCoverImagePicker(Params params, QWidget *parent = nullptr);

    void setParams(Params params);
    const Params &params() const { return p_; }

    enum class Background { picked, stored, placeholder, none };
    Background background() const;
    bool showsLabel() const;
    bool labelOnPlate() const;
    // The address a stored picture is loaded from.
    QString storedUrl() const;
    QImage shownImage() const { return image_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void loadImage();
    Params p_;
    QImage image_;
    QVariantAnimation *spin_;
};

} // namespace qiro::app
