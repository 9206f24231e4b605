// SZDD compression, for the payload packer.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

namespace zor::szdd {

// How the encoder looks for matches.
enum class Search {
    // The longest match at every position within the window.
    Longest,
    // A few candidates at each position, and fewer positions put on the hash
    // chains inside long repeats: faster, and the files only a little larger
    // (about 0.3% on programs and text).
    Bounded,
};

// Compresses data fed in pieces of any size, one block at a time, so that
// memory does not depend on the length of the data. The header comes first
// in the output, with the length the caller gives; Finish() tells whether the
// data fed had that length.
//
//     Encoder encoder(length, missingChar);
//     for each piece of input:
//         encoder.Feed(piece);
//         write encoder.Output(); encoder.TakeOutput();
//     if (!encoder.Finish()) fail;
//     write encoder.Output();
//
// Each position is on several hash chains, one for each of a few prefix
// lengths (3 to 18 bytes), and a search walks the chain of the longest prefix
// that a better match must share, so it looks at few candidates however
// repetitive the data; Search::Longest walks them to the end (the longest
// match at every position), Search::Bounded only a few steps. The items are
// chosen by an optimal parse over the matches found: with fixed costs of 9
// bits for a literal and 17 for a match, the cheapest path through each block
// follows from the longest match found at every position. The data is encoded in segments
// of 1 MiB that depend on each other only through the window before them,
// several at once on threads of their own.
class Encoder {
  public:
    // Encodes on up to `threads` threads at once (0: as many as the
    // machine has processors); the output is the same for any number. The
    // buffers (a few MB for each thread, taken at once) and the output come
    // from `memory`.
    Encoder(std::uint32_t length, std::uint8_t missingChar, unsigned threads = 0, Search search = Search::Longest,
            std::pmr::memory_resource *memory = std::pmr::get_default_resource());
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Takes the next bytes of the data, compressing every block completed.
    void Feed(std::span<const std::uint8_t> data);
    // Compresses what is left. False when the data fed was not as long as
    // the header says (the output is then not a valid file).
    bool Finish();

    // The compressed bytes that have not been taken yet.
    std::span<const std::uint8_t> Output() const;
    // Frees them (the caller has written them).
    void TakeOutput();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Compresses `data` into a whole SZDD file (header and stream), recording
// `missingChar` (0 for none) as the character the compressed name lost.
// Returns nothing when the data is too long for the header (4 GiB).
std::optional<std::vector<std::uint8_t>> Compress(std::span<const std::uint8_t> data, std::uint8_t missingChar,
                                                  unsigned threads = 0, Search search = Search::Longest);

} // namespace zor::szdd
