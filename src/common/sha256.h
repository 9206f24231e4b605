// SHA-256 (FIPS 180-4), over data given in pieces.
#pragma once

#include "../platform/win32.h"

#define SHA256_DIGEST_SIZE 32
#define SHA256_BLOCK_SIZE 64

typedef struct {
    DWORD state[8];
    unsigned long long length; // bytes added so far
    BYTE block[SHA256_BLOCK_SIZE];
    DWORD used;                // bytes waiting in block
} SHA256_STATE;

void Sha256Start(SHA256_STATE *sha);
void Sha256Add(SHA256_STATE *sha, const BYTE *data, DWORD size);
void Sha256Finish(SHA256_STATE *sha, BYTE digest[SHA256_DIGEST_SIZE]);
