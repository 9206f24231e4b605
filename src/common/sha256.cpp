// SHA-256 as FIPS 180-4 defines it: the message padded to whole 512-bit
// blocks, each block run through 64 rounds of the compression function.

#include "sha256.h"

static const DWORD ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static const DWORD INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

static DWORD RotateRight(DWORD value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

static void CompressBlock(DWORD state[8], const BYTE *block)
{
    DWORD schedule[64];
    DWORD a, b, c, d, e, f, g, h, t1, t2;
    int i;

    for (i = 0; i < 16; i++) {
        schedule[i] = ((DWORD)block[4 * i] << 24) | ((DWORD)block[4 * i + 1] << 16) |
                      ((DWORD)block[4 * i + 2] << 8) | (DWORD)block[4 * i + 3];
    }
    for (i = 16; i < 64; i++) {
        DWORD s0 = RotateRight(schedule[i - 15], 7) ^ RotateRight(schedule[i - 15], 18) ^
                   (schedule[i - 15] >> 3);
        DWORD s1 = RotateRight(schedule[i - 2], 17) ^ RotateRight(schedule[i - 2], 19) ^
                   (schedule[i - 2] >> 10);
        schedule[i] = (schedule[i - 16] + s0 + schedule[i - 7] + s1);
    }

    a = state[0];
    b = state[1];
    c = state[2];
    d = state[3];
    e = state[4];
    f = state[5];
    g = state[6];
    h = state[7];
    for (i = 0; i < 64; i++) {
        t1 = (h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
              ROUND_CONSTANTS[i] + schedule[i]);
        t2 = ((RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c)));
        h = g;
        g = f;
        f = e;
        e = (d + t1);
        d = c;
        c = b;
        b = a;
        a = (t1 + t2);
    }
    state[0] = (state[0] + a);
    state[1] = (state[1] + b);
    state[2] = (state[2] + c);
    state[3] = (state[3] + d);
    state[4] = (state[4] + e);
    state[5] = (state[5] + f);
    state[6] = (state[6] + g);
    state[7] = (state[7] + h);
}

void Sha256Start(SHA256_STATE *sha)
{
    for (int i = 0; i < 8; i++)
        sha->state[i] = INITIAL_STATE[i];
    sha->length = 0;
    sha->used = 0;
}

void Sha256Add(SHA256_STATE *sha, const BYTE *data, DWORD size)
{
    sha->length += size;
    while (size > 0) {
        if (sha->used == 0 && size >= SHA256_BLOCK_SIZE) {
            CompressBlock(sha->state, data);
            data += SHA256_BLOCK_SIZE;
            size -= SHA256_BLOCK_SIZE;
            continue;
        }
        sha->block[sha->used++] = *data++;
        size--;
        if (sha->used == SHA256_BLOCK_SIZE) {
            CompressBlock(sha->state, sha->block);
            sha->used = 0;
        }
    }
}

// The padding: a one bit, zeros up to 56 bytes of a block, and the length
// of the message in bits as a 64-bit big-endian number.
void Sha256Finish(SHA256_STATE *sha, BYTE digest[SHA256_DIGEST_SIZE])
{
    unsigned long long bits = sha->length * 8;
    int i;

    sha->block[sha->used++] = 0x80;
    if (sha->used > 56) {
        while (sha->used < SHA256_BLOCK_SIZE)
            sha->block[sha->used++] = 0;
        CompressBlock(sha->state, sha->block);
        sha->used = 0;
    }
    while (sha->used < 56)
        sha->block[sha->used++] = 0;
    for (i = 0; i < 8; i++)
        sha->block[56 + i] = (BYTE)(bits >> (56 - 8 * i));
    CompressBlock(sha->state, sha->block);
    sha->used = 0;

    for (i = 0; i < 8; i++) {
        digest[4 * i] = (BYTE)(sha->state[i] >> 24);
        digest[4 * i + 1] = (BYTE)(sha->state[i] >> 16);
        digest[4 * i + 2] = (BYTE)(sha->state[i] >> 8);
        digest[4 * i + 3] = (BYTE)sha->state[i];
    }
}
