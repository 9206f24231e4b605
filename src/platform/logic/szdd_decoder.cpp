#include "szdd_decoder.h"

#include "szdd_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace zor::szdd {

namespace {

constexpr std::size_t kGroupInput = 1 + 8 * 2;      // a control byte and eight matches
constexpr std::size_t kGroupOutput = 8 * kMaxMatch; // eight longest matches
constexpr std::uint32_t kRingMask = kWindowSize - 1;

// Bytes a group takes in the input, for each control byte: itself, one for
// each literal and two for each match.
constexpr std::array<std::uint8_t, 256> kGroupInputSize = [] {
    std::array<std::uint8_t, 256> sizes{};
    for (unsigned control = 0; control < 256; control++) {
        unsigned size = 1;
        for (unsigned item = 0; item < 8; item++)
            size += (control >> item) & 1 ? 1 : 2;
        sizes[control] = static_cast<std::uint8_t>(size);
    }
    return sizes;
}();

inline void Copy8(std::uint8_t *to, const std::uint8_t *from)
{
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
}

inline void Copy16(std::uint8_t *to, const std::uint8_t *from)
{
    std::uint8_t block[16];
    std::memcpy(block, from, sizeof block);
    std::memcpy(to, block, sizeof block);
}

// Copies the rest of a run of literals longer than 16 bytes, whose first 16
// are copied already; may write up to 15 bytes past it.
[[gnu::noinline]] void CopyLongRun(std::uint8_t *out, const std::uint8_t *literals, std::size_t run)
{
    for (std::size_t n = 16; n < run; n += 16)
        Copy16(out + n, literals + n);
}

// Copies a match of `length` bytes from `distance` bytes back, fewer than 16.
// May write up to 24 bytes; the caller leaves room for that.
inline void CopyNearMatch(std::uint8_t *out, std::size_t distance, std::size_t length)
{
    const std::uint8_t *from = out - distance;
    if (distance >= 8) {
        // Each eight-byte step reads only bytes that are already final.
        Copy8(out, from);
        Copy8(out + 8, from + 8);
        Copy8(out + 16, from + 16);
    } else if (distance == 1) {
        std::memset(out, out[-1], kMaxMatch);
    } else {
        for (std::size_t i = 0; i < length; i++)
            out[i] = from[i];
    }
}

// For each control byte, where its matches start among the bytes of its
// items (the bytes after the control byte), a byte each, first match lowest:
// the k-th match, at item i, starts i + k bytes in, as each match before it
// takes two bytes. The bytes past the matches are of no meaning.
constexpr std::array<std::uint64_t, 256> kMatchStarts = [] {
    std::array<std::uint64_t, 256> starts{};
    for (unsigned control = 0; control < 256; control++) {
        unsigned matches = 0;
        for (unsigned item = 0; item < 8; item++) {
            if (((control >> item) & 1) == 0) {
                starts[control] |= std::uint64_t{item + matches} << (8 * matches);
                matches++;
            }
        }
    }
    return starts;
}();

// The length of a match, from its second byte.
constexpr std::array<std::uint8_t, 256> kMatchLength = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (unsigned b1 = 0; b1 < 256; b1++)
        lengths[b1] = static_cast<std::uint8_t>((b1 & 0x0Fu) + kMinMatch);
    return lengths;
}();

// Groups gathered for the fast path: the bytes of their items without the
// control bytes, and where each match starts among them. Starts are counted
// in a byte: at most 15 groups of 16 bytes.
struct Chunk {
    static constexpr std::size_t kMaxGroups = 15;
    std::array<std::uint8_t, kMaxGroups * 16 + 32> items;
    std::array<std::uint8_t, kMaxGroups * 8 + 8> matchStart;
    std::size_t groups = 0;
    std::size_t itemBytes = 0;
    std::size_t matches = 0;
};

// Gathers `groups` groups from `in`, which must hold them and 16 bytes after
// the last control byte; returns where they end.
inline const std::uint8_t *Gather(const std::uint8_t *in, std::size_t groups, Chunk &chunk)
{
    std::size_t itemBytes = 0;
    std::size_t matches = 0;
    for (std::size_t group = 0; group < groups; group++) {
        const unsigned control = in[0];
        const std::size_t size = kGroupInputSize[control];
        std::memcpy(chunk.items.data() + itemBytes, in + 1, 16);
        // Moved on by the bytes before the group (each byte stays below
        // 256: no carries).
        const std::uint64_t starts = kMatchStarts[control] + 0x0101010101010101u * itemBytes;
        std::memcpy(chunk.matchStart.data() + matches, &starts, sizeof starts);
        matches += size - 9;
        itemBytes += size - 1;
        in += size;
    }
    chunk.groups = groups;
    chunk.itemBytes = itemBytes;
    chunk.matches = matches;
    return in;
}

// Decodes a gathered chunk at `out` and returns the end of its output;
// writes up to 32 bytes past it. A step copies the literals between the
// match before and this one with one copy (their count is the gap between
// the two) and decodes the match, across the ends of groups; where a step
// reads and writes follows from the starts alone, so the steps do not wait
// for each other and most take the same branches.
//
// high[b1] + b0 - out, modulo 4096, is how far the ring position of the match
// b0 b1 lies ahead of the one being written.
inline std::uint8_t *DecodeChunk(const Chunk &chunk, std::uint8_t *out, const std::array<std::uintptr_t, 256> &high)
{
    const std::uint8_t *const items = chunk.items.data();
    const std::uint8_t *literals = items; // the first item byte not decoded yet
    for (const std::uint8_t *start = chunk.matchStart.data(), *last = start + chunk.matches; start != last; start++) {
        const std::uint8_t *match = items + *start;
        const std::size_t run = static_cast<std::size_t>(match - literals);
        Copy16(out, literals);
        if (run > 16) [[unlikely]]
            CopyLongRun(out, literals, run);
        out += run;

        // Minus how far back the match starts: -4096 to -1.
        const auto back = static_cast<std::ptrdiff_t>(
            (match[0] + high[match[1]] - reinterpret_cast<std::uintptr_t>(out)) | ~std::uintptr_t{kRingMask});
        const std::size_t length = kMatchLength[match[1]];
        if (back <= -16) [[likely]] {
            // At least 16 bytes back: two copies of 16 bytes read only
            // bytes that are already final.
            const std::uint8_t *from = out + back;
            Copy16(out, from);
            Copy16(out + 16, from + 16);
        } else {
            CopyNearMatch(out, static_cast<std::size_t>(-back), length);
        }
        out += length;
        literals = match + 2;
    }
    // The literals after the last match.
    const std::size_t run = static_cast<std::size_t>(items + chunk.itemBytes - literals);
    for (std::size_t n = 0; n < run; n += 16)
        Copy16(out + n, literals + n);
    return out + run;
}

// The fast path: decodes whole groups from `in` while a group (and 16 bytes
// after its control byte) lies within the input and the largest output of
// the groups fits below `outLimit`; returns where it stopped, at the start of
// a group. Writes up to 32 bytes past the output it makes.
//
// (position + ringBias - out) mod 4096 is how far the ring position of a
// match lies ahead of the one being written.
const std::uint8_t *DecodeGroups(const std::uint8_t *in, const std::uint8_t *inEnd, std::uint8_t *&outRef,
                                 const std::uint8_t *outLimit, std::uintptr_t ringBias)
{
    std::uint8_t *out = outRef;
    Chunk chunk;
    std::array<std::uintptr_t, 256> high;
    bool highMade = false;
    for (;;) {
        // Groups that fit below outLimit, and that lie within the input
        // whatever their sizes.
        const std::size_t room = outLimit - out >= static_cast<std::ptrdiff_t>(kGroupOutput)
                                     ? static_cast<std::size_t>(outLimit - out) / kGroupOutput
                                     : 0;
        const std::size_t groups =
            std::min({room, Chunk::kMaxGroups, static_cast<std::size_t>(inEnd - in) / kGroupInput});
        if (groups == 0)
            break;
        if (!highMade) {
            // For the second byte of a match: the high four bits of its
            // position, and the low bits of ringBias, which only count
            // modulo 4096.
            for (std::size_t b1 = 0; b1 < high.size(); b1++)
                high[b1] = ((b1 & 0xF0u) << 4) + (ringBias & kRingMask);
            highMade = true;
        }
        in = Gather(in, groups, chunk);
        out = DecodeChunk(chunk, out, high);
    }
    outRef = out;
    return in;
}

} // namespace

Decoder::Decoder(std::uint32_t expectedLength, std::size_t blockSize, std::pmr::memory_resource *memory)
    : blockSize_(std::clamp(blockSize, kMinBlockSize, kBlockSize)), memory_(memory), expected_(expectedLength)
{
    buffer_ = static_cast<std::uint8_t *>(memory_->allocate(BufferSize(), kAlignment));
    // Only the history needs a value: every other byte is written before it
    // is read, so that a short file touches only the pages it needs.
    std::memset(buffer_, kWindowFill, kHistory);
}

Decoder::~Decoder()
{
    memory_->deallocate(buffer_, BufferSize(), kAlignment);
    if (spare_ != nullptr)
        memory_->deallocate(spare_, BufferSize(), kAlignment);
}

std::size_t Decoder::BufferSize() const
{
    return kHistory + blockSize_ + kSlack;
}

std::size_t Decoder::MemoryFor(std::size_t blockSize, bool handOver)
{
    const std::size_t one = kHistory + std::clamp(blockSize, kMinBlockSize, kBlockSize) + kSlack + kAlignment;
    return handOver ? 2 * one : one;
}

std::span<const std::uint8_t> Decoder::Output() const
{
    return {buffer_ + kHistory, out_ - kHistory};
}

void Decoder::TakeOutput()
{
    blockBase_ += out_ - kHistory;
    std::memmove(buffer_, buffer_ + out_ - kHistory, kHistory);
    out_ = kHistory;
    full_ = false;
}

void Decoder::HandOver()
{
    if (spare_ == nullptr)
        spare_ = static_cast<std::uint8_t *>(memory_->allocate(BufferSize(), kAlignment));
    std::memcpy(spare_, buffer_ + out_ - kHistory, kHistory);
    std::swap(buffer_, spare_);
    blockBase_ += out_ - kHistory;
    out_ = kHistory;
    full_ = false;
}

DecodeStatus Decoder::Finish() const
{
    if (overrun_)
        return DecodeStatus::Overrun;
    if (haveFirst_ || Produced() != expected_)
        return DecodeStatus::Truncated;
    return DecodeStatus::Ok;
}

std::size_t Decoder::Feed(std::span<const std::uint8_t> input)
{
    if (overrun_ || full_)
        return 0;

    std::uint8_t *const base = buffer_;
    const std::uint8_t *in = input.data();
    const std::uint8_t *const inEnd = in + input.size();
    std::uint8_t *out = base + out_;

    // The ring position of buffer index q is (ringOffset + q) mod 4096.
    const auto ringOffset = static_cast<std::uint32_t>(blockBase_ + kWindowStart - kHistory);

    // Room for output: the end of the block, or the expected length if that
    // comes first. No output goes past it (the fast path's copies may write
    // bytes of no meaning beyond their output, into the slack).
    std::uint64_t allowed = expected_ - blockBase_;
    std::size_t limitIndex = kHistory + static_cast<std::size_t>(std::min<std::uint64_t>(allowed, blockSize_));
    std::uint8_t *const outLimit = base + limitIndex;
    const std::uintptr_t ringBias = reinterpret_cast<std::uintptr_t>(base) - ringOffset;

    for (;;) {
        if (bitsLeft_ == 0) {
            in = DecodeGroups(in, inEnd, out, outLimit, ringBias);
            if (in == inEnd)
                break;
            flags_ = *in++;
            bitsLeft_ = 8;
        }

        // One item, with every check.
        if (flags_ & 1) {
            if (in == inEnd)
                break;
            if (out == outLimit) {
                if (limitIndex - kHistory == blockSize_ && allowed > blockSize_)
                    full_ = true;
                else
                    overrun_ = true;
                break;
            }
            *out++ = *in++;
        } else {
            if (!haveFirst_) {
                if (in == inEnd)
                    break;
                first_ = *in++;
                haveFirst_ = true;
            }
            if (in == inEnd)
                break;
            unsigned b1 = *in;
            std::size_t length = (b1 & 0x0Fu) + kMinMatch;
            if (static_cast<std::size_t>(outLimit - out) < length) {
                std::uint64_t total = blockBase_ + static_cast<std::uint64_t>(out - base - kHistory);
                if (total + length > expected_)
                    overrun_ = true;
                else
                    full_ = true;
                break;
            }
            in++;
            haveFirst_ = false;
            std::uint32_t position = first_ | ((b1 & 0xF0u) << 4);
            auto here = static_cast<std::uint32_t>(out - base);
            std::size_t distance = (ringOffset + here - position) & kRingMask;
            if (distance == 0)
                distance = kWindowSize;
            const std::uint8_t *from = out - distance;
            for (std::size_t i = 0; i < length; i++)
                out[i] = from[i];
            out += length;
        }
        flags_ >>= 1;
        bitsLeft_--;
    }

    out_ = static_cast<std::size_t>(out - base);
    return static_cast<std::size_t>(in - input.data());
}

DecodeStatus DecodeAll(std::span<const std::uint8_t> stream, std::uint32_t expectedLength,
                       std::vector<std::uint8_t> &out)
{
    Decoder decoder(expectedLength);
    while (!stream.empty()) {
        stream = stream.subspan(decoder.Feed(stream));
        if (decoder.Overrun())
            break;
        if (decoder.OutputFull()) {
            std::span<const std::uint8_t> block = decoder.Output();
            out.insert(out.end(), block.begin(), block.end());
            decoder.TakeOutput();
        }
    }
    std::span<const std::uint8_t> block = decoder.Output();
    out.insert(out.end(), block.begin(), block.end());
    return decoder.Finish();
}

} // namespace zor::szdd
