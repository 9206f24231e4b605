// The payload seal: the names, sizes and SHA-256 of the three payload files
// that a vendor writes into the program (zor-pack --seal) before signing it.
// The program reserves it as resource RCDATA IDR_PAYLOAD_SEAL, all zeros
// while it is not sealed. A sealed program installs only the files it was
// sealed with.
//
// Layout (PAYLOAD_SEAL_SIZE bytes):
//   0    the magic, PAYLOAD_SEAL_MAGIC_SIZE bytes: "ZORSEAL" and the version 1
//   8    PAYLOAD_SEAL_ENTRY_COUNT entries of PAYLOAD_SEAL_ENTRY_SIZE bytes, in
//        the order of PAYLOAD_FILES:
//          0   the file's name, zero-padded (at most 15 bytes)
//          16  its size in bytes, 32 bits, little-endian
//          20  its SHA-256 digest
#pragma once

#include "../../res/resource.h"

#define PAYLOAD_SEAL_MAGIC "ZORSEAL\x01"
#define PAYLOAD_SEAL_MAGIC_SIZE 8
#define PAYLOAD_SEAL_NAME_SIZE 16
#define PAYLOAD_SEAL_SIZE_OFFSET 16
#define PAYLOAD_SEAL_DIGEST_OFFSET 20
#define PAYLOAD_SEAL_DIGEST_SIZE 32
#define PAYLOAD_SEAL_ENTRY_SIZE 52
#define PAYLOAD_SEAL_ENTRY_COUNT 3
#define PAYLOAD_SEAL_SIZE 164
