/*
 * Shows one image fetched through the photo cache, with an optional thumbnail fetched the same
 * way. The constructor starts both fetches as coroutines that hold a QPointer to the widget; each
 * arrival method stores the decoded image and repaints. The photo's arrival moves the state from
 * loading to shown or failed and emits stateChanged. Painting keeps the thumbnail or the sand fill
 * underneath until the photo has faded from opacity 0 to 1, or draws the offline icon on failure.
 */
#include "widgets/school_photo.h"

#include "core/photo_cache.h"
#include "core/session.h"
#include "theme/theme.h"
#include "theme/tokens.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace pelorin {

namespace {

constexpr int kIconSize = 24;
constexpr QSize kDefaultSize{160, 120};

}  // namespace

// Fetches run on after the widget is gone (the cache keeps the bytes); only a live widget hears.
struct SchoolPhotoLoader {
    // The QPointer becomes null if the widget is destroyed during the await, so the check keeps
    // the result away from a deleted object.
    static QCoro::Task<> photo(QPointer<SchoolPhoto> widget, PhotoCache *cache, QString address,
                               PhotoHeaders headers) {
        auto fetch = cache->get(address, headers);
        const std::optional<QByteArray> bytes = co_await fetch;
        if (widget) widget->_photoArrived(bytes);
    }
    static QCoro::Task<> thumbnail(QPointer<SchoolPhoto> widget, PhotoCache *cache, QString address,
                                   PhotoHeaders headers) {
        auto fetch = cache->get(address, headers);
        const std::optional<QByteArray> bytes = co_await fetch;
        if (widget) widget->_thumbnailArrived(bytes);
    }
};

SchoolPhoto::SchoolPhoto(Session &session, PhotoCache &cache, const QString &address,
                         Qt::AspectRatioMode fit, const std::optional<QString> &thumbnail,
                         QWidget *parent)
    : QWidget(parent), _fit(fit), _fade(new QVariantAnimation(this)) {
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(kFadeMilliseconds);
    // Each animation step copies the value into _opacity and repaints, so paintEvent alone decides
    // what the fade looks like.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _opacity = value.toReal();
        update();
    });
    if (thumbnail && !thumbnail->isEmpty())
        SchoolPhotoLoader::thumbnail(this, &cache, *thumbnail, photoHeaders(session, *thumbnail));
    SchoolPhotoLoader::photo(this, &cache, address, photoHeaders(session, address));
}

QSize SchoolPhoto::sizeHint() const {
    return kDefaultSize;
}

void SchoolPhoto::_photoArrived(const std::optional<QByteArray> &bytes) {
    // A missing result leaves _image null, as does data QImage cannot decode; either way the state
    // becomes failed.
    if (bytes) _image = QImage::fromData(*bytes);
    _state = _image.isNull() ? State::failed : State::shown;
    // On failure or under reduced motion the opacity jumps straight to 1, so the next paint
    // already shows the final picture.
    if (_state == State::shown && !reducedMotion()) {
        _fade->start();
    } else {
        _opacity = 1.0;
    }
    update();
    Q_EMIT stateChanged(_state);
}

void SchoolPhoto::_thumbnailArrived(const std::optional<QByteArray> &bytes) {
    // A thumbnail that arrives after the photo has settled is dropped, so it can never cover the
    // full image.
    if (!bytes || _state != State::loading) return;
    _thumbnail = QImage::fromData(*bytes);
    update();
}

void SchoolPhoto::_drawImage(QPainter &painter, const QImage &image) const {
    // The image's size is scaled into the widget by the fit mode and centred; with
    // KeepAspectRatioByExpanding a 400x300 image in a 160x100 box becomes 160x120 and overflows by
    // 10 at top and bottom, which the clip rect cuts.
    const QSize size = image.size().scaled(this->size(), _fit);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.drawImage(target, image);
}

void SchoolPhoto::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    const auto &shades = PelorinShades::current();
    // While the fade runs, the background stays underneath, so the photo blends over the thumbnail
    // or fill rather than over nothing.
    const bool photoDone = _state == State::shown && _opacity >= 1.0;
    if (!photoDone) {
        if (!_thumbnail.isNull() && _state != State::failed) {
            _drawImage(painter, _thumbnail);
        } else {
            painter.fillRect(rect(), shades.sandFill);
        }
    }
    if (_state == State::failed) {
        // The icon is at most 24 pixels and never larger than the widget's shorter side.
        const int side = std::min({kIconSize, width(), height()});
        const QPixmap icon = symbolPixmap(QStringLiteral("cloud_off"), shades.mutedInk, side, false,
                                          devicePixelRatioF());
        QRect box(0, 0, side, side);
        box.moveCenter(rect().center());
        painter.drawPixmap(box, icon);
    } else if (_state == State::shown) {
        painter.setOpacity(_opacity);
        _drawImage(painter, _image);
    }
}

}  // namespace pelorin
