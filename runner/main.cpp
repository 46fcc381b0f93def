// The pelorin program on Linux: the platform services of this machine, then the portable host.

#include "host.h"
#include "linux/keychain_store.h"
#include "linux/notifier.h"

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    pelorin::KeychainSecureStore secureStore;
    pelorin::PlatformChannels channels;
    pelorin::FreedesktopNotifier notifier;
    pelorin::Platform platform;
    platform.secureStore = &secureStore;
    platform.channels = &channels;
    platform.notifier = &notifier;
    return runHost(argc, argv, arguments, platform, {});
}
