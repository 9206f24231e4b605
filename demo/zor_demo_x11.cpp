// Stand-in for the installed ZOR program in the demo payload of the
// self-contained Linux folder, which runs where Qt is not installed: it
// records where it was started as the Qt stand-in does (start_marker.h), and
// shows the same three lines in a window of its own, drawn with the X
// server's own font through libxcb. libxcb and the C++ runtime are linked in:
// it needs nothing but the C library and an X server (on a Wayland desktop,
// its Xwayland). It closes when its window is closed or a key is pressed in
// it, or after ZOR_DEMO_EXIT_AFTER_MS milliseconds when that variable is set.

#include "start_marker.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_screen_t *Screen(xcb_connection_t *connection, int number)
{
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
         xcb_screen_next(&it), --number) {
        if (number == 0)
            return it.data;
    }
    return nullptr;
}

} // namespace

int main()
{
    const std::string executable = zor::demo::ExecutablePath();
    const std::string directory = zor::demo::CurrentDirectory();
    zor::demo::WriteStartMarker(executable, directory);
    const std::vector<std::string> lines = {"ZOR is installed.", "Installed at: " + executable,
                                            "Started from: " + directory};

    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    xcb_screen_t *screen =
        xcb_connection_has_error(connection.get()) == 0 ? Screen(connection.get(), screenNumber) : nullptr;
    if (screen == nullptr) {
        std::fprintf(stderr, "ZOR: cannot connect to the X server\n");
        return 1;
    }
    xcb_connection_t *c = connection.get();

    constexpr std::uint16_t kLineHeight = 18;
    std::size_t longest = 0;
    for (const std::string &line : lines)
        longest = std::max(longest, line.size());
    const auto width = static_cast<std::uint16_t>(std::min<std::size_t>(24 + 6 * longest, 1200));
    const auto height = static_cast<std::uint16_t>(24 + kLineHeight * lines.size());

    xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t windowValues[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      windowValues);
    const char title[] = "ZOR";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(title) - 1,
                        title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                        sizeof(title) - 1, title);
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);

    // The server's built-in "fixed" font, which every X server has.
    xcb_font_t font = xcb_generate_id(c);
    const char fontName[] = "fixed";
    xcb_open_font(c, font, sizeof(fontName) - 1, fontName);
    xcb_gcontext_t pen = xcb_generate_id(c);
    const std::uint32_t penValues[] = {screen->black_pixel, screen->white_pixel, font};
    xcb_create_gc(c, pen, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, penValues);
    xcb_map_window(c, window);
    xcb_flush(c);

    std::optional<Clock::time_point> deadline;
    if (std::optional<int> delay = zor::demo::ExitDelayMs())
        deadline = Clock::now() + std::chrono::milliseconds(*delay);
    bool done = false;
    while (!done && xcb_connection_has_error(c) == 0) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_EXPOSE:
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const std::string &line = lines[i];
                    xcb_image_text_8(c, static_cast<std::uint8_t>(std::min<std::size_t>(line.size(), 255)), window, pen,
                                     12, static_cast<std::int16_t>(24 + kLineHeight * i), line.c_str());
                }
                xcb_flush(c);
                break;
            case XCB_KEY_PRESS:
                done = true;
                break;
            case XCB_CLIENT_MESSAGE:
                done = reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (done)
            break;
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                break;
            timeout = static_cast<int>(left);
        }
        pollfd watch{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&watch, 1, timeout);
    }
    return 0;
}
