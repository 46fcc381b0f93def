#pragma once
// Standard output and error for a program built for the windows subsystem, which Windows starts
// without a console.

namespace pelorin::win {

enum class ConsoleOrigin {
    none,     // no console: output goes wherever the standard handles already lead, if anywhere
    parent,   // attached to the console of the program that started us (a command prompt)
    created,  // made our own, because nothing could be attached while a debugger watches
};

// Attaches to the parent's console; when that fails and a debugger is present, creates one.
// Standard output and error are pointed at the console ("CONOUT$") only where they do not
// already lead somewhere (a file or pipe given by the parent stays as it is). Call once, first.
ConsoleOrigin attachOrCreateConsole();

}  // namespace pelorin::win
