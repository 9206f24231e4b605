// SHA-256 of the payload seal: the examples of FIPS 180-4, and every length
// around the padding's edges against the system's sha256sum, whole and in
// pieces.

#include "src/common/sha256.h"
#include "tools/program_seal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// piece 0 adds the message in one call. Otherwise it is fed in piece-sized chunks with a shorter
// last one: 10 bytes with piece 7 go in as 7 then 3.
std::string Digest(const std::string &message, std::size_t piece = 0)
{
    SHA256_STATE sha;
    Sha256Start(&sha);
    const auto *bytes = reinterpret_cast<const BYTE *>(message.data());
    if (piece == 0) {
        Sha256Add(&sha, bytes, static_cast<DWORD>(message.size()));
    } else {
        for (std::size_t at = 0; at < message.size(); at += piece)
            Sha256Add(&sha, bytes + at, static_cast<DWORD>(std::min(piece, message.size() - at)));
    }
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256Finish(&sha, digest);
    return zor::seal::Hex(digest);
}

TEST(Sha256, TheExamplesOfFips180)
{
    EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(Digest(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Pieces of 4099 bytes do not divide 64, so most pieces end partway through a block.
    EXPECT_EQ(Digest(million, 4099), Digest(million));
}

// Lengths 0 to 200 cross the padding's edges (55, 56, 63, 64 bytes of a
// block); each is compared with sha256sum, and fed in pieces of 1, 7 and 63.
TEST(Sha256, EveryLengthAgreesWithSha256sum)
{
    char folder[] = "/tmp/zor-sha256.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string list = std::string(folder) + "/list";
    std::string message;
    std::vector<std::string> ours;
    for (int length = 0; length <= 200; ++length) {
        const std::string path = std::string(folder) + "/" + std::to_string(length);
        // File n is written before the next byte is appended, so it holds exactly the first n
        // bytes of the message.
        std::ofstream(path, std::ios::binary) << message;
        ours.push_back(Digest(message));
        EXPECT_EQ(Digest(message, 1), ours.back()) << length;
        EXPECT_EQ(Digest(message, 7), ours.back()) << length;
        EXPECT_EQ(Digest(message, 63), ours.back()) << length;
        // The next byte follows a fixed pattern of the length, so messages of different lengths
        // differ in content as well.
        message.push_back(static_cast<char>((length * 131 + 7) & 0xFF));
    }
    // Runs sha256sum on files 0 to 200 in numeric order, so each output line lines up with ours at
    // the same index.
    const std::string command = "cd " + std::string(folder) + " && for i in $(seq 0 200); do sha256sum $i; done";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    int length = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr && length <= 200) {
        // The first 64 characters of a sha256sum line are the hex digest; the file name follows.
        EXPECT_EQ(std::string(line).substr(0, 64), ours[static_cast<std::size_t>(length)]) << length;
        length++;
    }
    EXPECT_EQ(pclose(pipe), 0);
    // All 201 lines, one per length, were read.
    EXPECT_EQ(length, 201);
    std::system(("rm -rf " + std::string(folder)).c_str());
}

} // namespace
