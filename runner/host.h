#pragma once
// The portable half of the pelorin program: the application object, the main window, the module.
// Platform entry points (main.cpp here, main_win.cpp on Windows) gather the arguments and the
// platform services and call runHost.

#include "core/platform.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

// `argc`/`argv` go to the application object untouched; `arguments` (UTF-8, without the program's
// name) go to the module. `onWindowReady` runs once the window exists, before it is shown.
// Answers the exit code.
int runHost(int argc, char **argv, const std::vector<std::string> &arguments,
            pelorin::Platform &platform, const std::function<void(QWidget *window)> &onWindowReady);
