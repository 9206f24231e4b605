// The payload under the program's seal. A sealed program holds the three
// payload files open from its check until they are expanded, with a share
// mode that lets others read them but neither write, rename nor delete them,
// and installs them only when each has the size and SHA-256 that the seal
// records. A program that is not sealed takes the payload as it finds it.

#include "../common/path_text.h"
#include "../common/payload_seal.h"
#include "../common/setup_constants.h"
#include "../common/sha256.h"
#include "install.h"

#define SEAL_READ_SIZE 16384

// The seal as the program carries it: 1 and the seal's bytes when it is
// sealed, 0 when it is not (all zeros, or a program without the resource),
// -1 when the resource is there but is no seal that this program can read.
static int ReadPayloadSeal(BYTE *seal)
{
    HMODULE program = GetModuleHandleA(NULL);
    HRSRC found;
    HGLOBAL loaded;
    const BYTE *bytes;
    int zeros = 1;
    int i;

    found = FindResourceA(program, MAKEINTRESOURCEA(IDR_PAYLOAD_SEAL), RT_RCDATA);
    if (found == NULL)
        return 0;
    loaded = LoadResource(program, found);
    bytes = loaded != NULL ? (const BYTE *)LockResource(loaded) : NULL;
    if (bytes == NULL || SizeofResource(program, found) != PAYLOAD_SEAL_SIZE)
        return -1;
    for (i = 0; i < PAYLOAD_SEAL_SIZE; i++) {
        seal[i] = bytes[i];
        if (bytes[i] != 0)
            zeros = 0;
    }
    if (zeros)
        return 0;
    for (i = 0; i < PAYLOAD_SEAL_MAGIC_SIZE; i++) {
        if (seal[i] != (BYTE)PAYLOAD_SEAL_MAGIC[i])
            return -1;
    }
    return 1;
}

// The entry names the file: its name, then zeros to the end of the field.
static int EntryNames(const BYTE *entry, const char *name)
{
    int i = 0;

    for (; name[i] != '\0'; i++) {
        if (i >= PAYLOAD_SEAL_NAME_SIZE - 1 || entry[i] != (BYTE)name[i])
            return 0;
    }
    for (; i < PAYLOAD_SEAL_NAME_SIZE; i++) {
        if (entry[i] != 0)
            return 0;
    }
    return 1;
}

static DWORD EntrySize(const BYTE *entry)
{
    const BYTE *size = entry + PAYLOAD_SEAL_SIZE_OFFSET;
    return (DWORD)size[0] | ((DWORD)size[1] << 8) | ((DWORD)size[2] << 16) | ((DWORD)size[3] << 24);
}

// The open file has the size and the digest that the entry records.
static int MatchesEntry(HANDLE file, const BYTE *entry)
{
    BYTE buffer[SEAL_READ_SIZE];
    BYTE digest[SHA256_DIGEST_SIZE];
    SHA256_STATE sha;
    DWORD sizeHigh = 0;
    DWORD size;
    DWORD left;
    DWORD wanted;
    DWORD got;
    int i;

    size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE || sizeHigh != 0 || size != EntrySize(entry))
        return 0;
    Sha256Start(&sha);
    for (left = size; left > 0; left -= got) {
        wanted = left < SEAL_READ_SIZE ? left : SEAL_READ_SIZE;
        if (!ReadFile(file, buffer, wanted, &got, NULL) || got == 0 || got > wanted)
            return 0;
        Sha256Add(&sha, buffer, got);
    }
    Sha256Finish(&sha, digest);
    for (i = 0; i < SHA256_DIGEST_SIZE; i++) {
        if (digest[i] != entry[PAYLOAD_SEAL_DIGEST_OFFSET + i])
            return 0;
    }
    return 1;
}

// Opens the payload file for reading, shared for reading alone, and checks it
// against its entry. The handle is kept in *held even when the check fails,
// for ReleasePayload to close.
static int HoldSealedFile(const BYTE *entry, const char *name, HANDLE *held)
{
    char path[MAX_PATH];

    if (!EntryNames(entry, name) || !PayloadSourcePath(name, path))
        return 0;
    *held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (*held == INVALID_HANDLE_VALUE)
        return 0;
    return MatchesEntry(*held, entry);
}

int HoldPayload(HANDLE held[PAYLOAD_FILE_COUNT])
{
    BYTE seal[PAYLOAD_SEAL_SIZE];
    int sealed;
    int i;

    for (i = 0; i < PAYLOAD_FILE_COUNT; i++)
        held[i] = INVALID_HANDLE_VALUE;
    sealed = ReadPayloadSeal(seal);
    if (sealed == 0)
        return 1;
    if (sealed < 0)
        return 0;
    for (i = 0; i < PAYLOAD_FILE_COUNT; i++) {
        if (!HoldSealedFile(seal + PAYLOAD_SEAL_MAGIC_SIZE + i * PAYLOAD_SEAL_ENTRY_SIZE, PAYLOAD_FILES[i],
                            &held[i])) {
            ReleasePayload(held);
            return 0;
        }
    }
    return 1;
}

void ReleasePayload(HANDLE held[PAYLOAD_FILE_COUNT])
{
    for (int i = 0; i < PAYLOAD_FILE_COUNT; i++) {
        if (held[i] != INVALID_HANDLE_VALUE)
            CloseHandle(held[i]);
        held[i] = INVALID_HANDLE_VALUE;
    }
}
