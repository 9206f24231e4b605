// The installation: the install sequence, the folder check and the payload.
#pragma once

#include "../common/setup_constants.h"
#include "../platform/win32.h"

void RunInstallSequence(HWND dlg);
int EnsureInstallFolder(HWND owner, const char *path);
void ReportInstallFolderFailure(HWND owner);
int InstallPayload(const char *installDir);
int PayloadFolderReadable(void);
int ExpandPayloadFile(const char *installDir, const char *compressedName);
int PayloadSourcePath(const char *compressedName, char *path);

// The payload under the program's seal (payload_seal.cpp). HoldPayload
// returns 1 when the program is not sealed (nothing is held), or when it is
// and each payload file, held open against writing, renaming and deleting,
// matches the seal; 0 when a file is missing, differs or cannot be held, with
// nothing held. ReleasePayload closes what is held.
int HoldPayload(HANDLE held[PAYLOAD_FILE_COUNT]);
void ReleasePayload(HANDLE held[PAYLOAD_FILE_COUNT]);
