// Stand-in for the installed ZOR program.
//
// It records where it was started: "zor-started.txt" in its current directory
// holds its module path and its current directory, one per line, in UTF-8
// (so that a folder name outside the code page is recorded as it is). It then
// shows both in its window title and closes by itself after two seconds, or
// at once when it is asked to close.

#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"ZOR stand-in";
constexpr wchar_t kMarkerFile[] = L"zor-started.txt";
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kLifetimeMs = 2000;
// A path, and its UTF-8 form (up to three bytes a character).
constexpr int kPathChars = 32768;
constexpr int kMarkerBytes = 2 * 3 * kPathChars + 2;

wchar_t g_modulePath[kPathChars];
wchar_t g_currentDir[kPathChars];
wchar_t g_title[2 * kPathChars + 16];
char g_marker[kMarkerBytes];

// Appends text to buffer (size characters), always leaving it terminated.
void Append(wchar_t *buffer, size_t size, const wchar_t *text)
{
    size_t used = lstrlenW(buffer);
    while (*text != L'\0' && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = L'\0';
}

// Appends text in UTF-8 and a line end to the marker; false when it does not fit.
bool AppendLine(int &used, const wchar_t *text)
{
    const int length = lstrlenW(text);
    const int written =
        length == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text, length, g_marker + used, kMarkerBytes - used - 1,
                                              nullptr, nullptr);
    if (length != 0 && written == 0)
        return false;
    used += written;
    g_marker[used++] = '\n';
    return true;
}

bool WriteMarker(const char *contents, DWORD length)
{
    HANDLE file = CreateFileW(kMarkerFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, contents, length, &written, nullptr) && written == length;
    return CloseHandle(file) && ok;
}

LRESULT CALLBACK StandInWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    GetModuleFileNameW(nullptr, g_modulePath, kPathChars);
    GetCurrentDirectoryW(kPathChars, g_currentDir);

    int used = 0;
    if (!AppendLine(used, g_modulePath) || !AppendLine(used, g_currentDir) ||
        !WriteMarker(g_marker, static_cast<DWORD>(used)))
        return 1;

    Append(g_title, sizeof g_title / sizeof g_title[0], L"ZOR: ");
    Append(g_title, sizeof g_title / sizeof g_title[0], g_modulePath);
    Append(g_title, sizeof g_title / sizeof g_title[0], L" in ");
    Append(g_title, sizeof g_title / sizeof g_title[0], g_currentDir);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = StandInWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassW(&windowClass))
        return 2;

    HWND window = CreateWindowExW(0, kClassName, g_title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 480, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 3;
    SetTimer(window, kCloseTimer, kLifetimeMs, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
