// How long opening a well-used store takes, and whether one more cached copy costs more when the
// store is full. Usage: storage_bench [copies=1000] [kilobytes=20]

#include "core/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pelorin;

namespace {

// Posts are added until the estimated size, the UTF-8 text plus 40 bytes per post for the other
// fields, reaches the target, so the last post may overshoot it; the seed makes each copy's text
// different. Zero or negative kilobytes give an empty posts array.
QJsonObject copyOfSize(int kilobytes, int seed) {
    QJsonArray posts;
    int size = 0;
    for (int i = 0; size < kilobytes * 1024; ++i) {
        const QString text = QStringLiteral("منشور رقم %1 في الصف %2 — school trip photos").arg(i).arg(seed);
        posts.push_back(QJsonObject{{"id", i}, {"text", text}, {"likes", i % 17}});
        size += text.toUtf8().size() + 40;
    }
    return QJsonObject{{"posts", posts}};
}

// The vector is taken by value so the sort leaves the caller's samples alone; for 7 samples index
// 3 is the middle one, for 15 index 7.
double medianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// One more cached copy, timed from the call until the disk has it.
double timeOneWrite(Storage &storage, const QJsonObject &data, const QString &path) {
    QElapsedTimer timer;
    timer.start();
    auto write = storage.writeCache(path, data);
    storage.drain();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // std::atoi gives 0 for text that is not a number, which means no copies or empty ones.
    const int copies = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.sqlite");
    MemorySecureStore secure;
    const QJsonObject data = copyOfSize(kilobytes, 0);

    // This store lives in its own scope so it is destroyed, after drain has written everything,
    // before the open timings start.
    std::vector<double> emptyWrites;
    {
        auto storage = Storage::open(file, secure);
        for (int i = 0; i < 15; ++i)
            emptyWrites.push_back(timeOneWrite(*storage, data, QStringLiteral("probe/%1").arg(i)));
        for (int i = 0; i < copies; ++i)
            (void)storage->writeCache(QStringLiteral("feed?page=%1").arg(i), copyOfSize(kilobytes, i));
        storage->drain();
    }

    std::vector<double> opens;
    // Only the open call itself is timed; each store is destroyed at the end of its pass.
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto storage = Storage::open(file, secure);
        opens.push_back(timer.nsecsElapsed() / 1e6);
        // If the reopened store lists fewer than twice `copies` keys, the program ends with status
        // 1 and prints no timings.
        if (storage->keys().size() < copies * 2) return 1;
    }

    std::vector<double> fullWrites;
    auto storage = Storage::open(file, secure);
    // The same probe paths as the nearly-empty run are used, so both medians cover identical
    // writes.
    for (int i = 0; i < 15; ++i)
        fullWrites.push_back(timeOneWrite(*storage, data, QStringLiteral("probe/%1").arg(i)));

    // The file size is divided by 1048576 to show mebibytes.
    std::printf("store: %d cached copies of %d KB (%.1f MB file)\n", copies, kilobytes,
                QFileInfo(file).size() / 1048576.0);
    std::printf("open (median of 7):                 %.1f ms\n", medianMs(opens));
    std::printf("one writeCache, store nearly empty: %.2f ms (median of 15, to disk)\n",
                medianMs(emptyWrites));
    std::printf("one writeCache, store full:         %.2f ms (median of 15, to disk)\n",
                medianMs(fullWrites));
    return 0;
}
