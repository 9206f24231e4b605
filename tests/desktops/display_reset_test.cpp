// The real program started again and again, each time on a fresh X server
// that resets when its last client leaves (plain Xvfb, as xvfb-run starts
// it), while both processors are kept busy: every start shows its windows,
// none ends in an abort.

#include "desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <sstream>
#include <set>
#include <thread>

#include <sys/wait.h>

namespace zor::desktops {
namespace {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::PollUntil;
using e2e::RunCommand;
using e2e::TempFolder;

constexpr int kStarts = 30;

// Keeps every processor busy while it lives.
class ProcessorLoad {
  public:
    ProcessorLoad()
    {
        unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            spinners_.emplace_back([this] {
                unsigned long long turns = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    ++turns;
                sink_ += turns;
            });
        }
    }
    ~ProcessorLoad()
    {
        stop_ = true;
        for (std::thread &spinner : spinners_)
            spinner.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long long> sink_{0};
    std::vector<std::thread> spinners_;
};

// Whether a process has a connection open to the server, from the server's
// audit log ("client 3 connected from local host ( ... pid=1234 )", "client 3
// disconnected"). Client numbers start again after a reset, and are reused.
bool HasConnection(const std::filesystem::path &log, pid_t pid)
{
    static const std::regex connected(R"(client (\d+) connected from .*pid=(\d+))");
    static const std::regex disconnected(R"(client (\d+) disconnected)");
    std::set<std::string> open;
    std::istringstream lines(e2e::ReadFile(log).value_or(""));
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, connected) && match[2] == std::to_string(pid))
            open.insert(match[1]);
        else if (std::regex_search(line, match, disconnected))
            open.erase(match[1]);
    }
    return !open.empty();
}

TEST(DisplayReset, StartsOnServersThatResetWhenTheLastClientLeavesNeverAbort)
{
    if (std::string missing = MissingPrograms(DesktopKind::BareX); !missing.empty())
        GTEST_SKIP() << "not installed: " << missing;
    TempFolder work("zor-reset");
    TempFolder drive("zor-reset-drive-c");
    e2e::CopyDemoPayload(work.path());
    ProcessorLoad load;

    std::vector<std::string> failures;
    for (int start = 1; start <= kStarts; ++start) {
        TempFolder scratch("zor-reset-start");
        XServer::Options options;
        options.resetWhenLastClientLeaves = true;
        options.auditClients = true;
        options.log = scratch.path() / "xvfb.log";
        XServer server(options);
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";

        ChildOptions child;
        child.argv = {e2e::SetupProgram().string()};
        child.directory = work.path();
        child.stderrFile = scratch.path() / "stderr.txt";
        child.environment = {{"DISPLAY", server.name()},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"ZOR_SETUP_DRIVE_C", drive.path().string()}};
        ChildProcess setup(child);
        ASSERT_TRUE(setup.started());

        // No client of the test's own touches the server before the program
        // holds a connection: the test's leaving would reset it just the same.
        bool connected = PollUntil(
            [&] { return setup.Wait(0ms).has_value() || HasConnection(options.log, setup.pid()); }, 60s, 10ms);
        bool shown =
            connected && PollUntil(
                             [&] {
                                 if (setup.Wait(0ms).has_value())
                                     return true;
                                 std::string found =
                                     RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^ZOR Setup$"},
                                                {{"DISPLAY", server.name()}})
                                         .output;
                                 return std::count(found.begin(), found.end(), '\n') >= 2;
                             },
                             60s, 50ms);
        if (std::optional<int> status = setup.Wait(0ms)) {
            std::string how = WIFSIGNALED(*status) ? "signal " + std::to_string(WTERMSIG(*status))
                                                   : "exit code " + std::to_string(WEXITSTATUS(*status));
            failures.push_back("start " + std::to_string(start) + " ended with " + how + ": " +
                               e2e::ReadFile(scratch.path() / "stderr.txt").value_or(""));
        } else if (!shown) {
            failures.push_back("start " + std::to_string(start) + " showed no windows within a minute");
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kStarts << " starts failed:\n"
                                  << [&] {
                                         std::string all;
                                         for (const std::string &failure : failures)
                                             all += failure + "\n";
                                         return all;
                                     }();
}

} // namespace
} // namespace zor::desktops
