#pragma once
// The one seam between the pelorin program (the host) and the application module (data/app.so).
// The host creates the application object, the main window and the platform services, loads the
// module and calls its entry point once; the module fills the window. Neither side frees what the
// other owns.

class QWidget;
namespace pelorin {
struct Platform;
}

extern "C" {

struct PelorinHostContext {
    int argc;                   // the program's arguments, UTF-8, without the program's name
    const char *const *argv;
    pelorin::Platform *platform;
    QWidget *window;            // the main window, made (not yet shown) by the host
};

// Answers 0 when the module's view was made, anything else when it could not be.
typedef int (*PelorinEntryPoint)(const PelorinHostContext *context);
}

#define PELORIN_ENTRY_POINT_NAME "pelorin_app_main"

#if defined(_WIN32)
#define PELORIN_MODULE_EXPORT __declspec(dllexport)
#else
#define PELORIN_MODULE_EXPORT __attribute__((visibility("default")))
#endif
