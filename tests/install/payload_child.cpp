// A setup process to be interrupted: expands ZOR.ex_ from SOURCE into INSTALL
// and stops in the middle of the copy until told to go on.
//
//     zor-payload-child SOURCE INSTALL none|handler|ignore READY_FD RELEASE_FD
//
// Before the expansion the process leaves SIGHUP, SIGINT and SIGTERM as they
// are (none), gives them a handler of its own that writes 'h' to READY_FD
// (handler), or ignores them (ignore). After its first write into the
// temporary file it writes 'w' to READY_FD and waits for a byte on
// RELEASE_FD. Exit code 0 when the file was installed, 1 when not, 2 for bad
// arguments.

#include "src/install/install.h"
#include "system_call_seam.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int readyFd = -1;

void OwnHandler(int)
{
    char byte = 'h';
    if (write(readyFd, &byte, 1) < 0) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6 || chdir(argv[1]) != 0)
        return 2;
    readyFd = std::atoi(argv[4]);
    const std::string mode = argv[3];
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (mode == "handler")
            action.sa_handler = OwnHandler;
        else if (mode == "ignore")
            action.sa_handler = SIG_IGN;
        else if (mode == "none")
            action.sa_handler = SIG_DFL;
        else
            return 2;
        sigaction(signal, &action, nullptr);
    }
    zor::testing::seam::GateFirstWrite(readyFd, std::atoi(argv[5]));
    const std::string installDir = std::string(argv[2]) + "\\";
    return ExpandPayloadFile(installDir.c_str(), "ZOR.ex_") == 1 ? 0 : 1;
}
