#pragma once
// Text size and appearance, chosen by the user and applied to the whole program at once; and the
// count of screens that ask not to be captured.

#include <QObject>
#include <QString>
#include <QCoroTask>

namespace pelorin {

class Storage;
class PlatformChannels;

enum class TextSize { normal, large, larger };
enum class Appearance { automatic, light, dark };

[[nodiscard]] double textSizeFactor(TextSize size);
[[nodiscard]] QString textSizeName(TextSize size);
[[nodiscard]] QString appearanceName(Appearance appearance);
// Unknown or missing names fall back to normal and automatic.
[[nodiscard]] TextSize textSizeFromName(const QString &name);
[[nodiscard]] Appearance appearanceFromName(const QString &name);

// The system's own text scale times the chosen factor, never above 1.6 times the designed size.
class PelorinTextScaler final {
public:
    static constexpr double kMaxFactor = 1.6;
    PelorinTextScaler(double systemFactor, double chosenFactor)
        : _system(systemFactor), _chosen(chosenFactor) {}
    [[nodiscard]] double scale(double size) const;
    [[nodiscard]] double factor() const;
    bool operator==(const PelorinTextScaler &) const = default;

private:
    double _system;
    double _chosen;
};

class Display final : public QObject {
    Q_OBJECT
public:
    // Reads "display.text" and "display.theme" once.
    explicit Display(Storage &storage, QObject *parent = nullptr);

    [[nodiscard]] TextSize text() const { return _text; }
    [[nodiscard]] Appearance appearance() const { return _appearance; }
    // The change is seen (and drawn) at once; the setting is written afterwards.
    QCoro::Task<> setText(TextSize size);
    QCoro::Task<> setAppearance(Appearance appearance);

Q_SIGNALS:
    void changed();

private:
    Storage &_storage;
    TextSize _text;
    Appearance _appearance;
};

// Counts the protected screens being shown; tells the host "on" when the first appears and
// "off" when the last goes. Hosts without a handler for the channel are ignored.
class CaptureProtection final {
public:
    explicit CaptureProtection(PlatformChannels *channels) : _channels(channels) {}
    void acquire();
    void release();
    [[nodiscard]] int count() const { return _count; }

private:
    void _tell(const QString &state);
    PlatformChannels *_channels;
    int _count = 0;
};

}  // namespace pelorin
