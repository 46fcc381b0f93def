#include "windows/services_win.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace pelorin::win {

QCoro::Task<std::optional<PickedFile>> DialogFilePicker::pickImage(QStringList filters) {
    // Without a name of its own the filter is shown as its patterns, in any language.
    const QString filter = filters.join(QLatin1Char(' '));
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(), filter);
    if (path.isEmpty()) co_return std::nullopt;
    co_return PickedFile{QFileInfo(path).fileName(), QDir::toNativeSeparators(path)};
}

}  // namespace pelorin::win
