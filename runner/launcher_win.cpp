#include "windows/launcher.h"
#include "windows/services_win.h"

namespace pelorin::win {

bool ShellLauncher::open(const QUrl &address) {
    // Fully encoded: the shell hands the text to the browser or dialler as it is.
    return openAddress(address.toString(QUrl::FullyEncoded).toStdWString());
}

}  // namespace pelorin::win
