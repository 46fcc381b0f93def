// The Win32 half of the pelorin program, checked on Windows or under Wine: arguments, console,
// COM, DPI arithmetic, title bar theme from the registry, Credential Manager, launcher, icon.
// Plain Win32 on purpose: it runs where no toolkit is installed.

#include "windows/arguments.h"
#include "windows/com_apartment.h"
#include "windows/console.h"
#include "windows/credentials.h"
#include "windows/dpi.h"
#include "windows/launcher.h"
#include "windows/resource.h"
#include "windows/text.h"
#include "windows/title_bar.h"
#include "windows/window_look.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pelorin::win;

// --- a small harness ------------------------------------------------------------------------

int g_failedChecks = 0;
// The report goes to standard output, or to a file (--report PATH) when the program runs on a
// console of its own, whose screen would otherwise swallow it.
std::ostream *g_report = &std::cout;

std::string printable(const std::string &bytes) {
    std::string out = "\"";
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}
std::string printable(const std::vector<std::string> &list) {
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + printable(list[i]);
    return out + "}";
}
std::string printable(const std::optional<bool> &value) {
    return value ? (*value ? "dark" : "light") : "nothing";
}
std::string printable(const Frame &f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " at (" +
           std::to_string(f.x) + ", " + std::to_string(f.y) + ")";
}
template <typename T>
std::string printable(const T &value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

#define CHECK(condition) check((condition), #condition, __LINE__)
#define CHECK_EQ(actual, expected, what) checkEqual((actual), (expected), (what), __LINE__)

void check(bool condition, const char *text, int line) {
    if (condition) return;
    ++g_failedChecks;
    *g_report << "    line " << line << ": " << text << "\n";
}

template <typename A, typename B>
void checkEqual(const A &actual, const B &expected, const std::string &what, int line) {
    if (actual == expected) return;
    ++g_failedChecks;
    *g_report << "    line " << line << ": " << what << ": got " << printable(actual)
              << ", expected " << printable(B(expected)) << "\n";
}

// --- child processes ------------------------------------------------------------------------

std::wstring selfPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Runs this program again with `arguments` appended to its quoted path, exactly as written, and
// answers what it wrote to standard output and error (one pipe) and its exit code.
struct ChildResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

ChildResult runChild(const std::wstring &arguments, DWORD creationFlags = 0, bool capture = true) {
    ChildResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Not capturing: no standard handles at all, as for a windows program started from a prompt.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = capture ? writeEnd : nullptr;
    startup.hStdError = capture ? writeEnd : nullptr;
    std::wstring commandLine = L"\"" + selfPath() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    result.started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                    creationFlags, nullptr, nullptr, &startup, &process) != FALSE;
    CloseHandle(writeEnd);
    if (result.started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            result.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return result;
}

std::string hexOf(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Child: one line per argument, in hex, so that no code page stands between us and the bytes.
int childPrintArguments() {
    for (const std::string &argument : processArguments())
        std::printf("[%s]\n", hexOf(argument).c_str());
    return 0;
}

// Child: what a program built for the windows subsystem does first, then writes through every
// kind of stream it has.
int childConsole() {
    const ConsoleOrigin origin = attachOrCreateConsole();
    std::printf("printf reached\n");
    std::fflush(stdout);
    std::cout << "cout reached" << std::endl;
    std::fprintf(stderr, "stderr reached\n");
    std::cerr << "cerr reached" << std::endl;
    std::printf("origin %d\n", static_cast<int>(origin));
    return 0;
}

// --- registry helpers -------------------------------------------------------------------------

const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void setThemeDword(DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &value,
                    sizeof value);
}
void setThemeText(const wchar_t *text) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, text,
                    static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}
void deleteTheme() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
}

// Puts a registry value back as it was found, or removes it if there was none.
class SavedValue {
public:
    SavedValue(HKEY root, const wchar_t *key, const wchar_t *name)
        : _root(root), _key(key), _name(name) {
        DWORD size = sizeof _data;
        _existed = RegGetValueW(root, key, name, RRF_RT_ANY, &_type, _data, &size) == ERROR_SUCCESS;
        _size = size;
    }
    ~SavedValue() {
        if (_existed)
            RegSetKeyValueW(_root, _key, _name, _type, _data, _size);
        else
            RegDeleteKeyValueW(_root, _key, _name);
    }
    SavedValue(const SavedValue &) = delete;
    SavedValue &operator=(const SavedValue &) = delete;

private:
    HKEY _root;
    const wchar_t *_key;
    const wchar_t *_name;
    bool _existed = false;
    DWORD _type = 0;
    BYTE _data[512]{};
    DWORD _size = 0;
};

// --- the tests --------------------------------------------------------------------------------

void argumentsFromCommandLineTest() {
    struct Case {
        const char *name;
        const wchar_t *commandLine;
        std::vector<std::string> expected;
    };
    const std::string school =
        "\xD9\x85\xD8\xAF\xD8\xB1\xD8\xB3\xD8\xA9 "
        "\xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD8\xB1";  // مدرسة النور
    const std::string pelorin =
        "\xD8\xA8\xD9\x8A\xD9\x84\xD9\x88\xD8\xB1\xD9\x8A\xD9\x86";  // بيلورين
    const Case cases[] = {
        {"program only", L"pelorin.exe", {}},
        {"program only, quoted with spaces", L"\"C:\\Program Files\\Pelorin\\pelorin.exe\"", {}},
        {"the alert test flag, unchanged",
         L"\"C:\\Program Files\\Pelorin\\pelorin.exe\" --alert-test",
         {"--alert-test"}},
        {"Arabic, quoted and bare",
         L"pelorin.exe \"\u0645\u062F\u0631\u0633\u0629 \u0627\u0644\u0646\u0648\u0631\" "
         L"\u0628\u064A\u0644\u0648\u0631\u064A\u0646",
         {school, pelorin}},
        {"a pair of surrogates is one character",
         L"pelorin.exe \xD83D\xDE00",
         {"\xF0\x9F\x98\x80"}},
        {"an unpaired surrogate empties its argument alone",
         L"pelorin.exe --alert-test a\xD800z \xDC00\xD800 after",
         {"--alert-test", "", "", "after"}},
        {"tabs and runs of spaces separate", L"pelorin.exe  a\t\tb   c", {"a", "b", "c"}},
        {"an empty quoted argument keeps its place", L"pelorin.exe \"\" x", {"", "x"}},
        {"quotes join", L"pelorin.exe \"abc\" d e", {"abc", "d", "e"}},
        {"backslashes before no quote are literal",
         L"pelorin.exe a\\\\b d\"e f\"g h",
         {"a\\\\b", "de fg", "h"}},
        {"an escaped quote", L"pelorin.exe a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"an even run of backslashes before a quote",
         L"pelorin.exe a\\\\\\\\\"b c\" d e",
         {"a\\\\b c", "d", "e"}},
    };
    for (const Case &c : cases)
        CHECK_EQ(argumentsFromCommandLine(c.commandLine), c.expected, c.name);
}

void textConversionTest() {
    CHECK(utf8FromWide(L"\u0628\u064A") == std::optional<std::string>("\xD8\xA8\xD9\x8A"));
    CHECK(wideFromUtf8("\xD8\xA8\xD9\x8A") == std::optional<std::wstring>(L"\u0628\u064A"));
    CHECK(utf8FromWide(std::wstring(L"a\xDFFF")) == std::nullopt);
    // Overlong, truncated and surrogate encodings are not UTF-8.
    for (const char *bad : {"\xC0\xAF", "\xD9", "\xED\xA0\x80", "ok\xFF"})
        CHECK_EQ(wideFromUtf8(bad).has_value(), false, printable(std::string(bad)));
}

void processArgumentsTest() {
    const ChildResult child = runChild(
        L"--print-arguments --alert-test \"\u0645\u062F\u0631\u0633\u0629 "
        L"\u0627\u0644\u0646\u0648\u0631\" "
        L"x\xD800y \"\"");
    CHECK(child.started);
    CHECK_EQ(child.exitCode, DWORD{0}, "exit code");
    // --print-arguments itself is an argument like any other and comes first.
    std::string expected;
    for (const std::string &argument :
         {std::string("--print-arguments"), std::string("--alert-test"),
          std::string("\xD9\x85\xD8\xAF\xD8\xB1\xD8\xB3\xD8\xA9 "
                      "\xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD8\xB1"),
          std::string(), std::string()})
        expected.append("[").append(hexOf(argument)).append("]\n");
    std::string output = child.output;
    std::erase(output, '\r');
    CHECK_EQ(output, expected, "the child's arguments");
}

// Everything written on our console so far, as text.
std::string consoleText() {
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return {};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * (info.dwCursorPosition.Y + 1);
        std::wstring wide(cells, L' ');
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(screen, wide.data(), cells, COORD{0, 0}, &read)) {
            wide.resize(read);
            text = utf8FromWide(wide).value_or("");
        }
    }
    CloseHandle(screen);
    return text;
}

void consoleTest() {
    // Be the parent with a console, as a command prompt is.
    if (GetConsoleCP() == 0) AllocConsole();
    CHECK(GetConsoleCP() != 0 && "needs a console: run it on a terminal, or under script(1)");

    // Started from a prompt with nothing redirected: everything lands on the prompt's console.
    {
        const ChildResult child = runChild(L"--console", DETACHED_PROCESS, false);
        CHECK(child.started);
        const std::string shown = consoleText();
        for (const char *line :
             {"printf reached", "cout reached", "stderr reached", "cerr reached", "origin 1"})
            CHECK_EQ(shown.find(line) != std::string::npos, true,
                     std::string("on the console: ") + line);
    }
    // Started by a script that captures the output: it must keep it after we attach.
    {
        const ChildResult child = runChild(L"--console", DETACHED_PROCESS);
        CHECK(child.started);
        for (const char *line :
             {"printf reached", "cout reached", "stderr reached", "cerr reached", "origin 1"})
            CHECK_EQ(child.output.find(line) != std::string::npos, true,
                     std::string("in the pipe: ") + line);
    }
}

void comApartmentTest() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    {
        const ComApartment outer;
        CHECK(outer.entered());
        CHECK(SUCCEEDED(CoGetApartmentType(&type, &qualifier)) &&
              (type == APTTYPE_MAINSTA || type == APTTYPE_STA));
        {
            const ComApartment inner;  // already single-threaded: entered again, given back again
            CHECK(inner.entered());
        }
        CHECK(SUCCEEDED(CoGetApartmentType(&type, &qualifier)));
    }
    CHECK_EQ(CoGetApartmentType(&type, &qualifier), HRESULT(CO_E_NOTINITIALIZED),
             "COM after the last apartment left");

    // A thread already in the multithreaded apartment is left there, untouched.
    CHECK(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        const ComApartment refused;
        CHECK(!refused.entered());
    }
    CHECK(SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA);
    CoUninitialize();
}

void dpiArithmeticTest() {
    struct Case {
        unsigned dpi;
        Frame expected;
    };
    // 120 and 168 dpi give halves: they round away from zero (12.5 -> 13, 17.5 -> 18).
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {120, {13, 13, 1600, 900}},  {144, {15, 15, 1920, 1080}},
        {168, {18, 18, 2240, 1260}}, {192, {20, 20, 2560, 1440}}, {0, {10, 10, 1280, 720}},
    };
    for (const Case &c : cases)
        CHECK_EQ(scaleFrame(kMainWindowFrame, c.dpi), c.expected, std::to_string(c.dpi) + " dpi");
    // A monitor left of the main one has negative coordinates; halves round away from zero there
    // too, so a frame keeps its size wherever it is.
    CHECK_EQ(scaleFrame(Frame{-10, -3, 5, 7}, 120), (Frame{-13, -4, 6, 9}), "negative origin");
}

// The system DPI lives in the user's registry; a process reads it when it starts.
const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

void dpiOfThisMachineTest() {
    const SavedValue saved(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels");
    for (const DWORD dpi : {DWORD{144}, DWORD{96}}) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
        const ChildResult child = runChild(L"--print-dpi");
        CHECK(child.started);
        const Frame expected = scaleFrame(kMainWindowFrame, dpi);
        CHECK_EQ(child.output.substr(0, child.output.find_first_of("\r\n")),
                 "dpi " + std::to_string(dpi) + " frame " + printable(expected),
                 "the main window on a monitor of " + std::to_string(dpi) + " dpi");
    }
}

int childPrintDpi() {
    // As the program runs: the toolkit declares it aware of each monitor's DPI before any window.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const unsigned dpi = dpiNearPoint(POINT{kMainWindowFrame.x, kMainWindowFrame.y});
    std::printf("dpi %u frame %s\n", dpi, printable(scaleFrame(kMainWindowFrame, dpi)).c_str());
    return 0;
}

void titleBarThemeTest() {
    struct Case {
        const char *name;
        std::function<void()> write;
        std::optional<bool> expected;
    };
    const SavedValue saved(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    const Case cases[] = {
        {"0 means dark", [] { setThemeDword(0); }, true},
        {"1 means light", [] { setThemeDword(1); }, false},
        {"any other number is not dark", [] { setThemeDword(2); }, false},
        {"back to 0 after 1", [] { setThemeDword(1), setThemeDword(0); }, true},
        {"a text value cannot be read", [] { setThemeText(L"0"); }, std::nullopt},
        {"a missing value leaves the default", [] { deleteTheme(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        c.write();
        CHECK_EQ(systemWantsDarkTitleBar(), c.expected, c.name);
    }
    // Nothing to apply without a window or without a choice.
    setThemeDword(0);
    CHECK(!applyTitleBarTheme(nullptr));
}

void colourSchemeChangeTest() {
    struct Case {
        const char *name;
        UINT message;
        const wchar_t *area;
        bool expected;
    };
    const Case cases[] = {
        {"light and dark switched", WM_SETTINGCHANGE, L"ImmersiveColorSet", true},
        {"accent colour changed", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, true},
        {"another setting", WM_SETTINGCHANGE, L"intl", false},
        {"a setting without a name", WM_SETTINGCHANGE, nullptr, false},
        {"a near miss", WM_SETTINGCHANGE, L"ImmersiveColorSetX", false},
        {"the same text on another message", WM_THEMECHANGED, L"ImmersiveColorSet", false},
    };
    for (const Case &c : cases)
        CHECK_EQ(isColourSchemeChange(c.message, 0, reinterpret_cast<LPARAM>(c.area)), c.expected,
                 c.name);
}

void credentialRoundTripTest() {
    CHECK(credentialTarget(L"token") == L"Pelorin/token");
    // Not the real entry's name: a run on a signed-in machine must not sign its user out.
    const std::wstring target = credentialTarget(L"test-token");
    CHECK(deleteCredential(target));  // a clean start; absent counts as deleted

    CHECK(readCredential(target).status == CredentialRead::Status::missing);
    const std::string first = "eyJhbGciOi.\xD8\xA8\xD9\x8A.sig";  // UTF-8 survives as bytes
    CHECK(writeCredential(target, first));
    CredentialRead read = readCredential(target);
    CHECK(read.status == CredentialRead::Status::found);
    CHECK_EQ(read.value, first, "the token read back");

    CHECK(writeCredential(target, "second"));
    CHECK_EQ(readCredential(target).value, std::string("second"), "the token after rewriting");

    // Another key is another entry.
    const std::wstring other = credentialTarget(L"other");
    CHECK(writeCredential(other, "x"));
    CHECK(deleteCredential(other));
    CHECK_EQ(readCredential(target).value, std::string("second"), "the token beside another key");

    CHECK(deleteCredential(target));
    CHECK(readCredential(target).status == CredentialRead::Status::missing);
    CHECK(deleteCredential(target));

    // Credential Manager's limit is ours: refused before Windows is asked, nothing is left behind.
    CHECK(writeCredential(target, std::string(kMaxCredentialBytes, 'a')));
    CHECK(!writeCredential(target, std::string(kMaxCredentialBytes + 1, 'b')));
    CHECK_EQ(readCredential(target).value, std::string(kMaxCredentialBytes, 'a'),
             "the entry after a refused write");
    CHECK(deleteCredential(target));
}

void openableAddressTest() {
    struct Case {
        const wchar_t *address;
        bool expected;
    };
    const Case cases[] = {
        {L"https://school.example/dashboard", true},
        {L"HTTP://SCHOOL.EXAMPLE", true},
        {L"mailto:office@school.example", true},
        {L"tel:+97141234567", true},
        {L"https://", false},
        {L"tel:", false},
        {L"", false},
        {L"school.example", false},
        {L"file:///C:/Windows/System32/calc.exe", false},
        {L"C:\\Windows\\System32\\calc.exe", false},
        {L"\\\\server\\share\\run.bat", false},
        {L"javascript:alert(1)", false},
        {L"ms-settings:privacy", false},
        {L"https://school.example/\nC:\\evil.exe", false},
        {L" https://school.example", false},
    };
    for (const Case &c : cases) {
        const std::string name = utf8FromWide(c.address).value_or("?");
        CHECK_EQ(isOpenableAddress(c.address), c.expected, printable(name));
    }
    // Refused before the shell sees it.
    CHECK(!openAddress(L"C:\\Windows\\System32\\calc.exe"));
}

void programIconTest() {
    // The icon group carries the sizes that Windows asks for at 100 % to 200 % and in Explorer.
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(IDI_PELORIN), MAKEINTRESOURCEW(14));
    CHECK(group != nullptr);
    if (group == nullptr) return;
    const auto *directory = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, group)));
    const WORD count = *reinterpret_cast<const WORD *>(directory + 4);
    std::vector<int> sides;
    for (WORD i = 0; i < count; ++i) {
        const int side = directory[6 + 14 * i];  // GRPICONDIRENTRY: width first, 0 for 256
        sides.push_back(side == 0 ? 256 : side);
    }
    for (const int wanted : {16, 20, 24, 32, 48, 256})
        CHECK_EQ(std::find(sides.begin(), sides.end(), wanted) != sides.end(), true,
                 "icon of " + std::to_string(wanted) + " px");

    // And it is the brand mark: a dark teal square, rounded, so its corner is see-through.
    const HICON icon = loadProgramIcon(32);
    CHECK(icon != nullptr);
    if (icon == nullptr) return;
    ICONINFO info{};
    CHECK(GetIconInfo(icon, &info));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = 32;
    format.bmiHeader.biHeight = -32;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(32 * 32);
    HDC screen = GetDC(nullptr);
    CHECK_EQ(GetDIBits(screen, info.hbmColor, 0, 32, pixels.data(), &format, DIB_RGB_COLORS), 32,
             "rows read");
    ReleaseDC(nullptr, screen);
    const DWORD corner = pixels[0];
    const DWORD edge = pixels[16 * 32 + 2];  // left edge, halfway down: inside, outside the ring
    CHECK_EQ(corner >> 24, DWORD{0}, "alpha of the corner");
    CHECK_EQ(edge, DWORD{0xFF0C3A38}, "the teal of the square (ARGB)");
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

}  // namespace

int main(int argc, char **argv) {
    // The tests rewrite the user's theme and DPI values (and put them back): they belong in a Wine
    // prefix of their own, never on somebody's desktop.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        std::fprintf(
            stderr,
            "windows_runner_tests runs under Wine only (tests/windows/run_under_wine.sh)\n");
        return 2;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--print-arguments") return childPrintArguments();
    if (mode == "--console") return childConsole();
    if (mode == "--print-dpi") return childPrintDpi();
    std::ofstream reportFile;
    if (mode == "--report" && argc > 2) {
        reportFile.open(argv[2], std::ios::out | std::ios::trunc);
        if (!reportFile) return 2;
        g_report = &reportFile;
    }

    struct Test {
        const char *name;
        void (*run)();
    };
    const Test tests[] = {
        {"arguments from the command line", argumentsFromCommandLineTest},
        {"UTF-8 and UTF-16", textConversionTest},
        {"arguments of a started process", processArgumentsTest},
        {"console of the parent", consoleTest},
        {"COM apartment", comApartmentTest},
        {"DPI arithmetic", dpiArithmeticTest},
        {"DPI of this machine", dpiOfThisMachineTest},
        {"title bar theme from the registry", titleBarThemeTest},
        {"colour scheme change messages", colourSchemeChangeTest},
        {"Credential Manager round trip", credentialRoundTripTest},
        {"openable addresses", openableAddressTest},
        {"program icon", programIconTest},
    };
    int passed = 0, failed = 0;
    for (const Test &test : tests) {
        const int before = g_failedChecks;
        *g_report << test.name << "\n" << std::flush;
        test.run();
        const bool ok = g_failedChecks == before;
        (ok ? passed : failed)++;
        *g_report << (ok ? "  ok\n" : "  FAILED\n") << std::flush;
    }
    *g_report << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
