#pragma once
// A photo from the school (or from anywhere else) through the one photo cache: the thumbnail or a
// sand-coloured box while it loads, a short fade when it arrives, the offline icon when it cannot
// be had.

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace pelorin {

class PhotoCache;
class Session;

class SchoolPhoto final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    // `fit`: Qt::KeepAspectRatioByExpanding covers the box, Qt::KeepAspectRatio fits inside it,
    // Qt::IgnoreAspectRatio stretches.
    SchoolPhoto(Session &session, PhotoCache &cache, const QString &address,
                Qt::AspectRatioMode fit = Qt::KeepAspectRatioByExpanding,
                const std::optional<QString> &thumbnail = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] State state() const { return _state; }
    [[nodiscard]] bool hasThumbnail() const { return !_thumbnail.isNull(); }
    [[nodiscard]] qreal opacity() const { return _opacity; }
    QSize sizeHint() const override;

    static constexpr int kFadeMilliseconds = 150;

Q_SIGNALS:
    void stateChanged(pelorin::SchoolPhoto::State state);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    friend struct SchoolPhotoLoader;
    void _photoArrived(const std::optional<QByteArray> &bytes);
    void _thumbnailArrived(const std::optional<QByteArray> &bytes);
    void _drawImage(QPainter &painter, const QImage &image) const;

    Qt::AspectRatioMode _fit;
    State _state = State::loading;
    QImage _image;
    QImage _thumbnail;
    qreal _opacity = 0.0;
    QVariantAnimation *_fade;
};

}  // namespace pelorin
