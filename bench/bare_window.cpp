// The yardstick for the start-up benchmark: a bare Qt window of the same size and place as the
// program's, which reports when its first frame has been painted and quits.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

class FirstFrame final : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("first-frame %lld\n",
                            (long long)std::chrono::duration_cast<std::chrono::microseconds>(now).count());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool _seen = false;
};

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("بيلورين"));
    window.setGeometry(10, 10, 1280, 720);
    FirstFrame watch;
    window.installEventFilter(&watch);
    window.show();
    return application.exec();
}
