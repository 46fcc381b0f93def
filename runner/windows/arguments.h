#pragma once
// The arguments that the application module receives: the process's own UTF-16 command line,
// split by the shell's rules, without the program, each in UTF-8.

#include <string>
#include <vector>

namespace pelorin::win {

// An argument that is not valid UTF-16 becomes an empty text, so the others keep their places.
[[nodiscard]] std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine);

// The same for this process (GetCommandLineW): the C runtime's argv is in the ANSI code page,
// which cannot carry Arabic on most machines.
[[nodiscard]] std::vector<std::string> processArguments();

}  // namespace pelorin::win
