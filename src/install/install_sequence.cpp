// What Continue does: check the folder, expand the payload, start the program,
// end setup.

#include "../common/path_text.h"
#include "../common/setup_constants.h"
#include "install.h"

static const char COPY_FAILURE[] = "Setup was unable to copy the ZOR files. Please ensure that you have enough free "
                                   "disk space, and that you have the appropriate access privelages.";

void RunInstallSequence(HWND dlg)
{
    char installFolder[MAX_PATH];
    char programPath[MAX_PATH];
    HANDLE heldPayload[PAYLOAD_FILE_COUNT];
    int length;
    int installed;

    for (int i = 0; i < PAYLOAD_FILE_COUNT; i++)
        heldPayload[i] = INVALID_HANDLE_VALUE;
    GetDlgItemTextA(dlg, IDC_INSTALL_PATH, installFolder, MAX_PATH);
    if (installFolder[0] == '\0') {
        MessageBeep(0xFFFFFFFF);
        return;
    }

    // The read keeps what fits of a longer text. A folder cut short is one the
    // user never named: it is refused as a folder that cannot be created,
    // before anything is asked or written. The length is in bytes of the code
    // page, as the buffer counts them; a text that the code page cannot hold
    // exactly has no length that fits.
    if (GetWindowTextLengthA(GetDlgItem(dlg, IDC_INSTALL_PATH)) >= MAX_PATH)
        ReportInstallFolderFailure(dlg);
    // A current directory that cannot be read is a payload that cannot be
    // copied, told before anything is asked or created.
    else if (!PayloadFolderReadable())
        MessageBoxA(dlg, COPY_FAILURE, SETUP_ERROR_TITLE, MB_OK | MB_ICONERROR);
    // A sealed program holds its payload from here until it is expanded, and
    // takes none that differs from the seal: told as files that cannot be
    // copied, before anything is asked or created.
    else if (!HoldPayload(heldPayload))
        MessageBoxA(dlg, COPY_FAILURE, SETUP_ERROR_TITLE, MB_OK | MB_ICONERROR);
    else if (EnsureInstallFolder(dlg, installFolder)) {
        // A folder that cannot take the separator or the program name fails
        // like a payload that cannot be copied, before anything is written.
        length = PathTextLength(installFolder);
        installed = installFolder[length - 1] == '\\' || AppendPathText(installFolder, MAX_PATH, "\\");
        installed = installed && CopyPathText(programPath, MAX_PATH, installFolder) &&
                    AppendPathText(programPath, MAX_PATH, PROGRAM_FILE);
        installed = installed && InstallPayload(installFolder);
        if (installed)
            ShellExecuteA(NULL, "open", programPath, NULL, installFolder, SW_SHOW);
        else
            MessageBoxA(dlg, COPY_FAILURE, SETUP_ERROR_TITLE, MB_OK | MB_ICONERROR);
    }
    ReleasePayload(heldPayload);

    PostQuitMessage(0);
    EndDialog(dlg, 0);
}
