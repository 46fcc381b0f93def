#include "windows/arguments.h"

#include "windows/text.h"

#include <windows.h>

#include <shellapi.h>

namespace pelorin::win {

std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine) {
    std::vector<std::string> arguments;
    // CommandLineToArgvW answers the program's own path for an empty line; there is nothing to
    // hand on then either way.
    if (commandLine == nullptr || *commandLine == L'\0') return arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (split == nullptr) return arguments;
    arguments.reserve(count > 1 ? static_cast<size_t>(count - 1) : 0);
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(split[i]).value_or(std::string()));
    LocalFree(split);
    return arguments;
}

std::vector<std::string> processArguments() {
    return argumentsFromCommandLine(GetCommandLineW());
}

}  // namespace pelorin::win
