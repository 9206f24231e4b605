// Top-level windows and the message queue on real widgets: creation,
// synchronous sends, posting, the quit message, close requests, finding and
// destroying windows.
#include "host_test_support.h"

#include <QCloseEvent>
#include <QWidget>

namespace zor::host::testing {
namespace {

// WM_CREATE must reach the procedure before CreateWindowExA returns: sawCreate is only checked
// after the call. lParam points at a CREATESTRUCTA that echoes the call's arguments, and
// lpCreateParams carries the last argument (&marker) through unchanged.
TEST_F(HostTest, WmCreateArrivesInsideCreateWindowWithTheCreationRecord)
{
    RegisterTestClass();
    int marker = 0;
    bool sawCreate = false;
    g_windowHook = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE) {
            sawCreate = true;
            const auto *create = reinterpret_cast<const CREATESTRUCTA *>(lParam);
            EXPECT_EQ(create->lpCreateParams, &marker);
            EXPECT_STREQ(create->lpszName, "Grüße");
            EXPECT_STREQ(create->lpszClass, kTestClass);
            EXPECT_EQ(create->style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
            EXPECT_EQ(create->cx, 300);
            EXPECT_EQ(create->cy, 200);
            // The window exists already, with its title, and is not shown yet.
            EXPECT_TRUE(IsWindow(hwnd));
            EXPECT_FALSE(IsWindowVisible(hwnd));
            char title[32];
            // The count is in bytes of UTF-8, not characters: G, r and e take one byte each, ü and
            // ß two each, so "Grüße" is 7.
            EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 7);
            EXPECT_STREQ(title, "Grüße");
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    // The position 5,6 is passed but not checked; only the 300x200 size is compared, both in the
    // creation record and on the widget.
    HWND hwnd = CreateWindowExA(0, kTestClass, "Grüße", WS_OVERLAPPEDWINDOW, 5, 6, 300, 200, nullptr, nullptr, nullptr,
                                &marker);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(sawCreate);
    QWidget *widget = test::WidgetOf(hwnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(widget->size(), QSize(300, 200));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(widget->isVisible());
}

// A -1 from WM_CREATE makes creation fail. The half-made window still gets exactly one WM_DESTROY
// and leaves no window behind. An unknown class fails too, with one line on stderr that names the
// class.
TEST_F(HostTest, CreateFailsWhenWmCreateSaysSoOrTheClassIsUnknown)
{
    RegisterTestClass();
    g_windowHook = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_CREATE ? -1 : DefWindowProcA(hwnd, message, wParam, lParam);
    };
    EXPECT_EQ(CreateWindowExA(0, kTestClass, "refused", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(DeliveredOf(WM_DESTROY).size(), 1u);
    EXPECT_TRUE(test::AllWindows().empty());

    ::testing::internal::CaptureStderr();
    HWND none =
        CreateWindowExA(0, "No Such Class", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("No Such Class"), std::string::npos) << errors;
}

TEST_F(HostTest, DefaultSizeAndMaximizing)
{
    RegisterTestClass();
    // With CW_USEDEFAULT everywhere, the client area is three quarters of the screen's available
    // geometry, in integer division. A 1920x1080 work area, for example, would give 1440x810.
    HWND hwnd = CreateWindowExA(0, kTestClass, "default", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, work.width() * 3 / 4);
    EXPECT_EQ(client.bottom, work.height() * 3 / 4);

    // ShowWindow returns whether the window was visible before the call. It is false here because
    // the window was created hidden, and true at the SW_HIDE below because the maximized window
    // was showing.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWMAXIMIZED)); // it was hidden
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(test::WidgetOf(hwnd)->isMaximized());
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, work.width());
    EXPECT_EQ(client.bottom, work.height());
    // The backing image follows the client size, so maximizing must resize it to the whole work
    // area.
    EXPECT_EQ(test::BackingImage(hwnd).size(), work.size());

    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

// The hook is set after creation, so only the sent message lands in seen. The procedure's return
// value (40 + 2 = 42) is what SendMessageA returns, and nothing goes through the posted queue. A
// handle that names no window gives 0.
TEST_F(HostTest, SendMessageCallsTheProcedureBeforeReturning)
{
    HWND hwnd = CreateTestWindow();
    ASSERT_NE(hwnd, nullptr);
    std::vector<UINT> seen;
    g_windowHook = [&](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        seen.push_back(message);
        if (message == WM_USER + 1)
            return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
        return DefWindowProcA(h, message, wParam, lParam);
    };
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 40, 2), 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(test::PostedMessageCount(), 0u);
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x7777), WM_USER + 1, 1, 1), 0); // not a window
}

// The messages are posted before any loop runs. PostQuitMessage does not cut the queue:
// GetMessageA returns FALSE only once the posted messages are drained, so WM_USER + 2 is
// dispatched even though it was posted after the quit request.
TEST_F(HostTest, PostedMessagesAreDispatchedInOrderThenQuit)
{
    HWND hwnd = CreateTestWindow();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 1, 1, 0));
    PostQuitMessage(0);
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 2, 2, 0)); // posted after the quit request, taken before it
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));

    std::vector<WPARAM> dispatched;
    g_windowHook = [&](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message >= WM_USER)
            dispatched.push_back(wParam);
        return DefWindowProcA(h, message, wParam, lParam);
    };
    MSG message;
    // The 99 is preset so that the later check of wParam == 0 shows GetMessageA really wrote the
    // quit code into the MSG.
    message.wParam = 99;
    int loops = 0;
    BOOL result;
    while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        EXPECT_EQ(message.hwnd, hwnd);
        TranslateMessage(&message);
        DispatchMessageA(&message);
        // The loop is capped, so a queue that never yields WM_QUIT fails the test instead of
        // hanging it.
        ASSERT_LT(++loops, 10);
    }
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(dispatched, std::vector<WPARAM>({1, 2}));
}

// GetMessageA blocks by running the event loop until something is queued. The first call returns
// TRUE with the timer's message; the second returns FALSE with PostQuitMessage's code 4 in wParam.
TEST_F(HostTest, GetMessageWaitsOnTheEventLoop)
{
    HWND hwnd = CreateTestWindow();
    ASSERT_NE(hwnd, nullptr);
    // Nothing is queued: GetMessageA must let timers run to get anything.
    QTimer::singleShot(30, [hwnd] { PostMessageA(hwnd, WM_USER + 5, 7, 0); });
    QTimer::singleShot(60, [] { PostQuitMessage(4); });
    MSG message;
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(message.wParam, 7u);
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.wParam, 4u);
}

// PM_NOREMOVE leaves the message queued, as the count of 1 shows. A filter on this window and on
// the single message number WM_USER then takes it, and the emptied queue makes the last peek fail.
TEST_F(HostTest, PeekMessageLeavesOrTakes)
{
    HWND hwnd = CreateTestWindow();
    PostMessageA(hwnd, WM_USER, 1, 0);
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(test::PostedMessageCount(), 1u);
    EXPECT_TRUE(PeekMessageA(&message, hwnd, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// Returning 0 for WM_CLOSE refuses the close, so QWidget::close() reports false and the window
// stays visible. The test pumps until WM_CLOSE is recorded, so the delivery does not have to
// happen inside close() itself.
TEST_F(HostTest, CloseRequestReachesTheProcedureAndDoesNotCloseByItself)
{
    HWND hwnd = CreateTestWindow();
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    g_windowHook = [](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_CLOSE ? 0 : DefWindowProcA(h, message, wParam, lParam);
    };
    QWidget *widget = test::WidgetOf(hwnd);
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(widget->isVisible());
    ASSERT_TRUE(PumpUntil([] { return !DeliveredOf(WM_CLOSE).empty(); }));
    EXPECT_EQ(DeliveredOf(WM_CLOSE).front().hwnd, hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

// Without the hook, the default procedure answers WM_CLOSE by destroying the window. Then the
// handle goes dead, the QPointer turns null as the widget is deleted, and a second DestroyWindow
// fails.
TEST_F(HostTest, DefWindowProcDestroysOnClose)
{
    HWND hwnd = CreateTestWindow();
    ShowWindow(hwnd, SW_SHOW);
    QPointer<QWidget> widget = test::WidgetOf(hwnd);
    widget->close();
    ASSERT_TRUE(PumpUntil([hwnd] { return !IsWindow(hwnd); }));
    auto destroyed = DeliveredOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed.front().hwnd, hwnd);
    EXPECT_TRUE(widget.isNull());
    EXPECT_FALSE(DestroyWindow(hwnd));
    // The handle is never handed out again.
    HWND next = CreateTestWindow();
    EXPECT_NE(next, hwnd);
}

// The owner is passed as hWndParent. The owned window's widget becomes a child widget of the
// owner's, which is what makes destroying the owner reach it.
TEST_F(HostTest, DestroyingAnOwnerDestroysWhatItOwnsFirst)
{
    HWND owner = CreateTestWindow("owner");
    HWND owned =
        CreateWindowExA(0, kTestClass, "owned", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(test::WidgetOf(owned)->parentWidget(), test::WidgetOf(owner));
    // A dialog to the window system, so that X11 window managers get it as
    // transient for its owner.
    EXPECT_EQ(test::WidgetOf(owned)->windowType(), Qt::Dialog);
    EXPECT_EQ(test::WidgetOf(owner)->windowType(), Qt::Window);
    PostMessageA(owned, WM_USER, 0, 0);
    // WM_DESTROY reaches the owned window before its owner, and the message posted to the owned
    // window is dropped with it.
    EXPECT_TRUE(DestroyWindow(owner));
    auto destroyed = DeliveredOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].hwnd, owned);
    EXPECT_EQ(destroyed[1].hwnd, owner);
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_EQ(test::PostedMessageCount(), 0u); // the dead window's messages went with it
}

// When several windows match, the first one created wins. A null class or a null title leaves that
// criterion out, and any mismatch gives nullptr.
TEST_F(HostTest, FindWindowByClassAndTitle)
{
    HWND first = CreateTestWindow("first");
    HWND second = CreateTestWindow("second");
    EXPECT_EQ(FindWindowA(kTestClass, nullptr), first);
    EXPECT_EQ(FindWindowA("host test window", "second"), second);
    EXPECT_EQ(FindWindowA(nullptr, "second"), second);
    EXPECT_EQ(FindWindowA(kTestClass, "third"), nullptr);
    EXPECT_EQ(FindWindowA("Other", nullptr), nullptr);
}

// A class cannot be unregistered while one of its windows exists. Registering it again returns 0
// because it is still registered. After the last window is gone, unregistering succeeds once and
// then fails.
TEST_F(HostTest, UnregisteringAClassFailsWhileItHasWindows)
{
    HWND hwnd = CreateTestWindow();
    EXPECT_FALSE(UnregisterClassA(kTestClass, nullptr));
    EXPECT_EQ(RegisterTestClass(), 0); // still registered
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA(kTestClass, nullptr));
    EXPECT_FALSE(UnregisterClassA(kTestClass, nullptr));
}

TEST_F(HostTest, WindowTextRoundTripsThroughTheProcedure)
{
    HWND hwnd = CreateTestWindow("before");
    // The record of creation messages is cleared so that the counts below see only the text calls.
    g_delivered.clear();
    EXPECT_TRUE(SetWindowTextA(hwnd, "après"));
    EXPECT_EQ(test::WidgetOf(hwnd)->windowTitle(), QString::fromUtf8("après"));
    char buffer[5];
    // "après" is 6 bytes in UTF-8. Five bytes leave room for four plus the terminator, but è needs
    // two bytes after "apr", so the copy stops at 3 rather than split the character.
    EXPECT_EQ(GetWindowTextA(hwnd, buffer, sizeof buffer), 3); // "apr": the è would not fit
    EXPECT_STREQ(buffer, "apr");
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 6);
    EXPECT_EQ(DeliveredOf(WM_SETTEXT).size(), 1u);
    EXPECT_EQ(DeliveredOf(WM_GETTEXT).size(), 1u);
}

// SetForegroundWindow returns at once; activation is only awaited by pumping, with a limit of
// 2000. A handle that names no window is refused.
TEST_F(HostTest, SetForegroundWindowRaisesAndActivates)
{
    HWND back = CreateTestWindow("back");
    HWND front = CreateTestWindow("front");
    ShowWindow(back, SW_SHOW);
    ShowWindow(front, SW_SHOW);
    EXPECT_TRUE(SetForegroundWindow(back));
    ASSERT_TRUE(PumpUntil([back] { return QApplication::activeWindow() == test::WidgetOf(back); }, 2000));
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x7777)));
}

// The screen metrics follow the primary screen's full geometry, not its available geometry. The
// caption height is only bounded, unless a Script sets it; the override lasts as long as the
// ScopedScript lives.
TEST_F(HostTest, SystemMetrics)
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
    int caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GE(caption, 12);
    EXPECT_LE(caption, 64);

    Script script;
    script.captionHeight = 19;
    ScopedScript scoped(script);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
}

} // namespace
} // namespace zor::host::testing
