#include "szdd_encoder.h"

#include "szdd_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory_resource>
#include <system_error>
#include <thread>
#include <utility>

namespace zor::szdd {

namespace {

// Data is encoded in segments that do not depend on each other beyond the
// window before them, so that several can be encoded at once; the output
// does not depend on how many are.
constexpr std::size_t kSegment = std::size_t{1} << 20;
constexpr std::size_t kParseBlock = std::size_t{1} << 16; // positions per optimal-parse block
// Bytes after a block that the search at its last positions reads: a whole
// match, and the eight-byte loads that compare and hash it.
constexpr std::size_t kLookahead = 32;
constexpr unsigned kMaxThreads = 8;
constexpr unsigned kLiteralCost = 9;
constexpr unsigned kMatchCost = 17;

// The prefix lengths that have hash chains of their own.
constexpr std::array<std::size_t, 9> kLevels = {3, 4, 5, 6, 8, 10, 12, 15, 18};
constexpr int kHeadBits = 15;
constexpr std::size_t kHeadSize = std::size_t{1} << kHeadBits;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
// Candidates a search looks at, at most: for the longest match, far more
// than real data needs (a few), a bound for data made to defeat the levels;
// for a bounded search, few enough that no walk is long.
constexpr int kLongestSteps = 64;
constexpr int kBoundedSteps = 8;
// In a bounded search, inside a run of positions whose match is already as
// long as a match can be, only every this many positions is put on the
// chains: a later match finds the run's bytes where they came from, or at
// another position of the run.
constexpr std::uint32_t kBoundedRunStride = 4;

// For each length n, the longest level that is not longer.
constexpr std::array<std::uint8_t, kMaxMatch + 2> kLevelFor = [] {
    std::array<std::uint8_t, kMaxMatch + 2> table{};
    for (std::size_t n = 0; n < table.size(); n++)
        for (std::size_t level = 0; level < kLevels.size(); level++)
            if (kLevels[level] <= n)
                table[n] = static_cast<std::uint8_t>(level);
    return table;
}();

inline std::uint64_t Load64(const std::uint8_t *p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Products of the 24 bytes at a position, from which its hashes are taken.
struct Products {
    std::uint64_t first;  // of bytes 0 to 7
    std::uint64_t second; // of bytes 8 to 15
    std::uint64_t third;  // of bytes 16 to 23
};

inline Products ProductsAt(const std::uint8_t *p)
{
    return {Load64(p) * 0x9E3779B185EBCA87u, Load64(p + 8) * 0xC2B2AE3D27D4EB4Fu, Load64(p + 16) * 0x165667B19E3779F9u};
}

// A hash of the first `Length` bytes. The low 8n bits of a product depend on
// the first n bytes multiplied only, so the top kHeadBits of them are a hash
// of those bytes; a longer prefix adds the top bits of the products before.
template <std::size_t Length> std::uint32_t HashOf(const Products &x)
{
    constexpr std::uint64_t kMask = kHeadSize - 1;
    static_assert(Length <= 8 || 8 * ((Length - 1) % 8 + 1) >= kHeadBits, "too short a window");
    if constexpr (Length <= 8)
        return static_cast<std::uint32_t>((x.first >> (8 * Length - kHeadBits)) & kMask);
    else if constexpr (Length <= 16)
        return static_cast<std::uint32_t>(((x.second >> (8 * (Length - 8) - kHeadBits)) ^ (x.first >> 40)) & kMask);
    else
        return static_cast<std::uint32_t>(
            ((x.third >> (8 * (Length - 16) - kHeadBits)) ^ (x.first >> 40) ^ (x.second >> 40)) & kMask);
}

// Length of the common start of a and b, at most limit (<= kMaxMatch). Reads
// up to 24 bytes from each.
inline std::size_t CommonLength(const std::uint8_t *a, const std::uint8_t *b, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit) {
        std::uint64_t diff = Load64(a + length) ^ Load64(b + length);
        if (diff != 0) {
            length += static_cast<std::size_t>(__builtin_ctzll(diff)) >> 3;
            break;
        }
        length += 8;
    }
    return std::min(length, limit);
}

// Hash chains over the last 4096 positions, one per level. Positions are
// kept modulo 2^16, so that the heads take little of the processor's cache,
// and only their distances back from the position searched for are used. A
// head that has not changed for 2^16 positions may lead to a position that is
// not on its chain; its bytes are compared all the same, so such a candidate
// is only a step lost.
class MatchFinder {
  public:
    using Position = std::uint16_t;

    // Forgets every position: the chains start empty for positions from
    // `first` on.
    void Reset(std::uint32_t first)
    {
        // Far enough back to be outside their window.
        const auto nowhere = static_cast<Position>(first - 2 * static_cast<std::uint32_t>(kWindowSize));
        for (auto &heads : head_)
            heads.fill(nowhere);
    }

    // Puts position `at`, whose bytes are at p, on every chain.
    void Insert(std::uint32_t at, const std::uint8_t *p)
    {
        InsertLevels(at, p, prev_[at & kWindowMask], std::make_index_sequence<kLevels.size()>{});
    }

    // Puts position `at`, whose bytes are at `here`, on every chain, and
    // finds the longest match for it of at most `limit` bytes; `length` and
    // `distance` hold a match known already (length 0 for none) and are
    // replaced by a longer one. A better match shares a prefix one byte
    // longer than the best so far, so the search walks the chain of that
    // prefix's level, and climbs to a longer level as soon as a match reaches
    // it. The heads were read while inserting, so a walk starts without
    // waiting for memory.
    // At most `maxSteps` candidates are looked at.
    void InsertAndSearch(std::uint32_t at, const std::uint8_t *here, std::size_t limit, int maxSteps,
                         std::size_t &length, std::size_t &distance)
    {
        const std::array<Position, kLevels.size()> &links = prev_[at & kWindowMask];
        InsertLevels(at, here, prev_[at & kWindowMask], std::make_index_sequence<kLevels.size()>{});
        int steps = maxSteps;
        bool climb = true;
        while (climb && length < limit) {
            climb = false;
            const std::size_t level = kLevelFor[std::max(length + 1, kMinMatch)];
            Position candidate = links[level];
            Position nearer = 0;
            for (;;) {
                // A chain runs back in time: it ends where the distances stop
                // growing (a link reused for a newer position) or leave the
                // window.
                const auto back = static_cast<Position>(at - candidate);
                if (back <= nearer || back > kWindowSize || steps-- == 0)
                    break;
                const std::uint8_t *there = here - back;
                if (there[length] == here[length]) {
                    std::size_t found = CommonLength(there, here, limit);
                    if (found > length) {
                        length = found;
                        distance = back;
                        if (found == limit)
                            return;
                        if (kLevelFor[found + 1] != level) {
                            climb = true;
                            break;
                        }
                    }
                }
                nearer = back;
                candidate = prev_[candidate & kWindowMask][level];
            }
        }
    }

  private:
    template <std::size_t... Level>
    void InsertLevels(std::uint32_t at, const std::uint8_t *p, std::array<Position, kLevels.size()> &links,
                      std::index_sequence<Level...>)
    {
        const Products products = ProductsAt(p);
        const auto position = static_cast<Position>(at);
        ((links[Level] = std::exchange(head_[Level][HashOf<kLevels[Level]>(products)], position)), ...);
    }

    std::array<std::array<Position, kHeadSize>, kLevels.size()> head_;
    // The links of a position on all chains lie together.
    std::array<std::array<Position, kLevels.size()>, kWindowSize> prev_;
};

// The items chosen for a segment, in order: a byte for each, 1 for a literal
// and 0 for a match, and their bytes as the stream holds them (one for a
// literal, two for a match). Both have room for a segment's items (a
// position gives at most one item and one byte) and 16 bytes more, so that
// they are written without checks and read 8 or 16 bytes at a time.
struct Items {
    static constexpr std::size_t kRoom = kSegment + 16;

    std::uint8_t *literal = nullptr;
    std::uint8_t *bytes = nullptr;
    std::size_t count = 0; // items
    std::size_t size = 0;  // bytes
};

// Encodes segments: finds a match at every position (the longest, or the
// longest of a bounded search), chooses the cheapest items block by block,
// and lists them.
class SegmentEncoder {
  public:
    SegmentEncoder(Search search, Items items) : bounded_(search == Search::Bounded), items_(items) {}

    // Encodes the `count` bytes at `segment`, which lie at `position` in the
    // data; `available` bytes of data start there (more than `count` when
    // the data goes on). The 4096 bytes before the segment are readable
    // (the data before it, or the initial spaces) and so are kLookahead
    // bytes after the available ones (zero at the end of the data).
    void Encode(const std::uint8_t *segment, std::uint64_t position, std::size_t count, std::size_t available);

    // Takes the items of the last segment encoded, giving `spare` (of an
    // earlier one) in exchange.
    void TakeOutput(Items &spare) { std::swap(items_, spare); }

  private:
    void FindMatches(const std::uint8_t *block, std::uint32_t first, std::size_t count, std::size_t available);
    // FindMatches for the positions from begin to end; WholeMatches: a whole
    // match fits at each of them.
    template <bool Bounded, bool WholeMatches>
    void FindMatchesIn(const std::uint8_t *block, std::uint32_t first, std::size_t begin, std::size_t end,
                       std::size_t available);
    void Parse(std::size_t count);
    void Emit(const std::uint8_t *block, std::uint64_t position, std::size_t count);

    const bool bounded_;
    MatchFinder finder_;
    // The longest match at the previous position: one byte shorter, it is a
    // match at the next one.
    std::size_t lastLength_ = 0;
    std::size_t lastDistance_ = 0;
    std::array<std::uint8_t, kParseBlock> lengths_;
    std::array<std::uint16_t, kParseBlock> distances_;
    std::array<std::uint32_t, kParseBlock + 1> cost_;
    Items items_;
};

void SegmentEncoder::Encode(const std::uint8_t *segment, std::uint64_t position, std::size_t count,
                            std::size_t available)
{
    items_.count = 0;
    items_.size = 0;
    lastLength_ = 0;
    lastDistance_ = 0;

    // Positions are counted from the start of the window, so that the
    // initial spaces have positions of their own.
    const auto first = static_cast<std::uint32_t>(position + kWindowSize);
    finder_.Reset(first - static_cast<std::uint32_t>(kWindowSize));
    if (position == 0) {
        // The last spaces of the window: enough to match any run of spaces
        // at the start of the data, and the run of spaces followed by the
        // first bytes of the data.
        for (std::size_t back = kMaxMatch + 2; back > 0; back--)
            finder_.Insert(first - static_cast<std::uint32_t>(back), segment - back);
    } else {
        for (std::size_t back = kWindowSize; back > 0; back--)
            finder_.Insert(first - static_cast<std::uint32_t>(back), segment - back);
    }

    for (std::size_t done = 0; done < count; done += kParseBlock) {
        const std::size_t block = std::min(kParseBlock, count - done);
        FindMatches(segment + done, static_cast<std::uint32_t>(first + done), block, available - done);
        Parse(block);
        Emit(segment + done, position + done, block);
    }
}

// The longest match at each position of the block, or the longest that a
// bounded search finds.
void SegmentEncoder::FindMatches(const std::uint8_t *block, std::uint32_t first, std::size_t count,
                                 std::size_t available)
{
    // Where a whole match fits, the limit is the same at every position.
    const std::size_t bulk = std::min(count, available >= kMaxMatch ? available - kMaxMatch + 1 : 0);
    if (bounded_) {
        FindMatchesIn<true, true>(block, first, 0, bulk, available);
        FindMatchesIn<true, false>(block, first, bulk, count, available);
    } else {
        FindMatchesIn<false, true>(block, first, 0, bulk, available);
        FindMatchesIn<false, false>(block, first, bulk, count, available);
    }
}

template <bool Bounded, bool WholeMatches>
void SegmentEncoder::FindMatchesIn(const std::uint8_t *block, std::uint32_t first, std::size_t begin, std::size_t end,
                                   std::size_t available)
{
    // In locals: the stores of the lengths (bytes) might otherwise be taken
    // to change them.
    std::size_t lastLength = lastLength_;
    std::size_t lastDistance = lastDistance_;
    for (std::size_t k = begin; k < end; k++) {
        const std::uint8_t *here = block + k;
        const std::size_t limit = WholeMatches ? kMaxMatch : std::min(kMaxMatch, available - k);
        // The match at the position before, one byte shorter, and one byte
        // longer again when the next byte matches too.
        std::size_t length = lastLength > kMinMatch ? std::min(lastLength - 1, limit) : 0;
        std::size_t distance = lastDistance;
        if (!WholeMatches && length < kMinMatch)
            length = 0;
        length += length != 0 && length < limit && here[length] == (here - distance)[length];
        const auto at = static_cast<std::uint32_t>(first + k);
        if (!Bounded) {
            if (WholeMatches || limit >= kMinMatch)
                finder_.InsertAndSearch(at, here, limit, kLongestSteps, length, distance);
        } else if (length == kMaxMatch) {
            // Nothing longer to find; the position is put on the chains only
            // now and then.
            if (at % kBoundedRunStride == 0)
                finder_.Insert(at, here);
        } else if (WholeMatches || limit >= kMinMatch) {
            finder_.InsertAndSearch(at, here, limit, kBoundedSteps, length, distance);
        }
        lengths_[k] = static_cast<std::uint8_t>(length);
        distances_[k] = static_cast<std::uint16_t>(distance);
        lastLength = length;
        lastDistance = distance;
    }
    lastLength_ = lastLength;
    lastDistance_ = lastDistance;
}

// Cheapest cost from each position to the end of the block, from the end
// backwards; a match that would reach past the block is shortened to end with
// it. A match at k may end anywhere from k + 3 to k + its longest length, so
// its cheapest end is a minimum over at most 16 costs, read from a sparse
// table (the minima of 1, 2, 4, 8 and 16 costs from each position) kept for
// the next 32 positions only. No branch depends on the data.
void SegmentEncoder::Parse(std::size_t count)
{
    constexpr std::size_t kRing = 32;
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max() / 2;
    // For each longest length: the level of the sparse table that covers
    // the ends, and the second of the two ranges (the first starts at 3).
    // Without a match, the last row, which holds kNone only.
    struct Query {
        std::uint8_t level;
        std::uint8_t second;
    };
    static constexpr std::array<Query, kMaxMatch + 1> kQueries = [] {
        std::array<Query, kMaxMatch + 1> table{};
        for (std::size_t longest = 0; longest <= kMaxMatch; longest++) {
            if (longest < kMinMatch) {
                table[longest] = {5, kMinMatch};
                continue;
            }
            std::size_t span = longest - kMinMatch + 1;
            std::uint8_t level = 0;
            while ((std::size_t{2} << level) <= span)
                level++;
            table[longest] = {level, static_cast<std::uint8_t>(kMinMatch + span - (std::size_t{1} << level))};
        }
        return table;
    }();

    std::array<std::array<std::uint32_t, kRing>, 6> minima;
    for (auto &ring : minima)
        ring.fill(kNone);
    std::uint32_t next = 0; // cost from k + 1
    cost_[count] = 0;
    minima[0][count % kRing] = 0;
    // One position; `at` is k % kRing.
    auto step = [&](std::size_t k, std::size_t at, std::size_t longest) {
        const Query query = kQueries[longest];
        const std::uint32_t least =
            std::min(minima[query.level][(at + kMinMatch) % kRing], minima[query.level][(at + query.second) % kRing]);
        next = std::min(next + kLiteralCost, least + kMatchCost);
        cost_[k] = next;

        // The minima of 2, 4, 8 and 16 costs from k, from those from k and
        // from k + 1, 2, 4 and 8.
        const std::uint32_t two = std::min(next, minima[0][(at + 1) % kRing]);
        const std::uint32_t four = std::min(two, minima[1][(at + 2) % kRing]);
        const std::uint32_t eight = std::min(four, minima[2][(at + 4) % kRing]);
        const std::uint32_t sixteen = std::min(eight, minima[3][(at + 8) % kRing]);
        minima[0][at] = next;
        minima[1][at] = two;
        minima[2][at] = four;
        minima[3][at] = eight;
        minima[4][at] = sixteen;
    };
    // Near the end of the block a match may reach past it; further back,
    // whole rounds of the ring, so that where each position lies in the
    // ring is known when the code is compiled.
    const std::size_t unchecked = count >= kMaxMatch ? (count - kMaxMatch) / kRing * kRing : 0;
    for (std::size_t k = count; k-- > unchecked;)
        step(k, k % kRing, std::min<std::size_t>(lengths_[k], count - k));
    for (std::size_t base = unchecked; base > 0;) {
        base -= kRing;
        [&]<std::size_t... J>(std::index_sequence<J...>)
        {
            ((step(base + kRing - 1 - J, kRing - 1 - J, lengths_[base + kRing - 1 - J])), ...);
        }
        (std::make_index_sequence<kRing>{});
    }
}

// Lists the items of the cheapest path. A match takes the longest length
// whose end has the cheapest cost.
void SegmentEncoder::Emit(const std::uint8_t *block, std::uint64_t position, std::size_t count)
{
    std::uint8_t *literal = items_.literal + items_.count;
    std::uint8_t *bytes = items_.bytes + items_.size;
    for (std::size_t k = 0; k < count;) {
        // The cheapest path takes a match here when its cost is below a
        // literal's (on a tie, Parse takes the literal).
        if (cost_[k] == cost_[k + 1] + kLiteralCost) {
            *literal++ = 1;
            *bytes++ = block[k];
            k++;
            continue;
        }
        std::size_t length = std::min<std::size_t>(lengths_[k], count - k);
        while (cost_[k + length] + kMatchCost != cost_[k])
            length--;
        auto ring = static_cast<std::size_t>((kWindowStart + position + k - distances_[k]) & kWindowMask);
        *literal++ = 0;
        bytes[0] = static_cast<std::uint8_t>(ring & 0xFF);
        bytes[1] = static_cast<std::uint8_t>(((ring >> 4) & 0xF0) | (length - kMinMatch));
        bytes += 2;
        k += length;
    }
    items_.count = static_cast<std::size_t>(literal - items_.literal);
    items_.size = static_cast<std::size_t>(bytes - items_.bytes);
}

// Collects items into groups of eight behind their control byte, and hands
// out whole groups only.
class StreamWriter {
  public:
    explicit StreamWriter(std::pmr::vector<std::uint8_t> &out) : out_(out) {}

    void Append(const Items &items)
    {
        const std::uint8_t *literal = items.literal;
        const std::uint8_t *bytes = items.bytes;
        std::size_t left = items.count;
        // The group begun before, item by item.
        for (; left > 0 && count_ != 0; left--)
            AppendOne(*literal++, bytes);
        // Whole groups at once: the control byte gathers the eight literal
        // flags (a multiplication moves byte i's low bit to bit i of the top
        // byte), and the group's bytes are copied as they are.
        if (left >= 8) {
            const std::size_t at = out_.size();
            out_.resize(at + left / 8 * 17 + 16);
            std::uint8_t *out = out_.data() + at;
            for (; left >= 8; left -= 8) {
                std::uint64_t flags;
                std::memcpy(&flags, literal, sizeof flags);
                literal += 8;
                const auto literals = static_cast<std::size_t>((flags * 0x0101010101010101u) >> 56);
                const std::size_t size = 16 - literals;
                out[0] = static_cast<std::uint8_t>((flags * 0x0102040810204080u) >> 56);
                std::memcpy(out + 1, bytes, 16);
                out += 1 + size;
                bytes += size;
            }
            out_.resize(static_cast<std::size_t>(out - out_.data()));
        }
        for (; left > 0; left--)
            AppendOne(*literal++, bytes);
    }

    // Writes out a group that has fewer than eight items (the last one).
    void Flush()
    {
        if (count_ > 0)
            out_.insert(out_.end(), group_.begin(), group_.begin() + static_cast<std::ptrdiff_t>(size_));
        group_[0] = 0;
        size_ = 1;
        count_ = 0;
    }

  private:
    // Adds an item to the group begun, and writes the group out once it is
    // whole. The second byte is copied for a literal too (the bytes have
    // room for it).
    void AppendOne(std::uint8_t literal, const std::uint8_t *&bytes)
    {
        group_[0] = static_cast<std::uint8_t>(group_[0] | (literal << count_));
        group_[size_] = bytes[0];
        group_[size_ + 1] = bytes[1];
        const std::size_t used = 2 - literal;
        bytes += used;
        size_ += used;
        if (++count_ == 8)
            Flush();
    }

    std::pmr::vector<std::uint8_t> &out_;
    // The control byte, then the items, and a byte of room for the
    // second byte of a match copied after a literal.
    std::array<std::uint8_t, 1 + 8 * 2 + 1> group_{};
    std::size_t size_ = 1;
    unsigned count_ = 0;
};

} // namespace

// The data of a batch of segments: the window before them, the segments,
// and the bytes after them.
struct Batch {
    std::uint8_t *text = nullptr; // TextSize bytes
    std::size_t filled = 0;       // bytes of data in text after the window
    std::uint64_t start = 0;      // position in the data of the byte after the window
};

// Batches are filled and encoded in turn: while one is encoded on the
// workers' threads, the caller goes on filling the other.
//
// The batches, the workers and their items take memory that does not change
// while the data is encoded, and is filled soon: it is taken from the memory
// resource at once, in one piece.
struct Encoder::State {
    State(unsigned workerCount, Search search, std::pmr::memory_resource *memory);
    ~State();
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    std::uint32_t expected = 0;
    std::uint64_t fed = 0;
    std::pmr::monotonic_buffer_resource arena;
    std::array<Batch, 2> batches;
    std::size_t filling = 0; // the batch that Feed fills
    std::pmr::vector<SegmentEncoder> workers;
    std::vector<std::thread> threads;         // of the batch being encoded
    std::vector<std::exception_ptr> failures; // one for each worker
    std::size_t running = 0;                  // segments of the batch being encoded
    std::vector<Items> taken;                 // the items of the batch encoded before
    std::size_t takenCount = 0;               // how many of them
    std::pmr::vector<std::uint8_t> out;
    StreamWriter writer{out};

    // The bytes of a batch's text: the window, the segments, the bytes after.
    std::size_t TextSize() const { return kWindowSize + Capacity() + kLookahead; }
    std::size_t Capacity() const { return workers.size() * kSegment; }
    void Start(const Batch &batch, std::size_t count, bool inBackground);
    void Wait();
    void Take();
    void AppendTaken();
};

namespace {

// The memory that State takes from its arena, alignment included.
std::size_t ArenaSize(unsigned threads)
{
    constexpr std::size_t kAligned = 64;
    const std::size_t text = kWindowSize + threads * kSegment + kLookahead + kAligned;
    const std::size_t items = 2 * (Items::kRoom + kAligned);
    // The workers, and for each its items and those taken from it.
    return 2 * text + threads * (sizeof(SegmentEncoder) + kAligned + 2 * items) + 4096;
}

} // namespace

Encoder::State::State(unsigned workerCount, Search search, std::pmr::memory_resource *memory)
    : arena(ArenaSize(workerCount), memory), workers(&arena), out(memory)
{
    auto allocate = [this](std::size_t bytes) { return static_cast<std::uint8_t *>(arena.allocate(bytes, 64)); };
    auto makeItems = [&] {
        Items items;
        items.literal = allocate(Items::kRoom);
        items.bytes = allocate(Items::kRoom);
        return items;
    };
    workers.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; i++) {
        workers.emplace_back(search, makeItems());
        taken.push_back(makeItems());
    }
    failures.resize(workerCount);
    // No byte of a batch is read before it is written, but for the window of
    // the first: the initial spaces.
    for (Batch &batch : batches)
        batch.text = allocate(TextSize());
    std::memset(batches[0].text, kWindowFill, kWindowSize);
}

Encoder::State::~State()
{
    Wait();
}

// Starts encoding the first `count` bytes after the batch's window, a segment
// for each worker, each on a thread of its own (or all on the calling thread).
void Encoder::State::Start(const Batch &batch, std::size_t count, bool inBackground)
{
    const std::uint8_t *const data = batch.text + kWindowSize;
    running = (count + kSegment - 1) / kSegment;
    std::fill(failures.begin(), failures.end(), nullptr);
    for (std::size_t s = 0; s < running; s++) {
        auto encode = [this, data, s, count, &batch] {
            try {
                std::size_t offset = s * kSegment;
                workers[s].Encode(data + offset, batch.start + offset, std::min(kSegment, count - offset),
                                  batch.filled - offset);
            } catch (...) {
                failures[s] = std::current_exception();
            }
        };
        bool started = false;
        if (inBackground) {
            try {
                threads.emplace_back(encode);
                started = true;
            } catch (const std::system_error &) {
                // No thread to be had: this segment is encoded here.
            }
        }
        if (!started)
            encode();
    }
}

// Waits for the segments being encoded.
void Encoder::State::Wait()
{
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
}

// Waits for the segments being encoded and takes their items, so that the
// workers can go on with the next batch while they are written out.
void Encoder::State::Take()
{
    Wait();
    takenCount = std::exchange(running, 0);
    for (std::size_t s = 0; s < takenCount; s++) {
        if (failures[s])
            std::rethrow_exception(failures[s]);
        workers[s].TakeOutput(taken[s]);
    }
}

// Writes out the items taken, in order.
void Encoder::State::AppendTaken()
{
    const std::size_t count = std::exchange(takenCount, 0);
    for (std::size_t s = 0; s < count; s++)
        writer.Append(taken[s]);
}

namespace {

// How many workers encode: as many as asked for (0: the machine's
// processors), within kMaxThreads and the data's segments.
unsigned WorkersFor(std::uint32_t length, unsigned threads)
{
    if (threads == 0)
        threads = std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, kMaxThreads);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (std::size_t{length} + kSegment - 1) / kSegment));
    return std::max(threads, 1u);
}

} // namespace

Encoder::Encoder(std::uint32_t length, std::uint8_t missingChar, unsigned threads, Search search,
                 std::pmr::memory_resource *memory)
    : state_(std::make_unique<State>(WorkersFor(length, threads), search, memory))
{
    State &s = *state_;
    s.expected = length;
    Header header;
    header.missingChar = missingChar;
    header.length = length;
    std::array<std::uint8_t, kHeaderSize> bytes = MakeHeader(header);
    s.out.assign(bytes.begin(), bytes.end());
}

Encoder::~Encoder() = default;

void Encoder::Feed(std::span<const std::uint8_t> data)
{
    State &s = *state_;
    const std::size_t capacity = s.Capacity();
    while (!data.empty()) {
        Batch &batch = s.batches[s.filling];
        std::size_t n = std::min(data.size(), capacity + kLookahead - batch.filled);
        std::memcpy(batch.text + kWindowSize + batch.filled, data.data(), n);
        batch.filled += n;
        s.fed += n;
        data = data.subspan(n);
        // Segments are encoded once the bytes after them are known too. The
        // next batch starts with the window before it and those bytes.
        // The items of the batch before are written out while this one is
        // encoded.
        if (batch.filled == capacity + kLookahead) {
            s.Take();
            Batch &next = s.batches[1 - s.filling];
            std::memcpy(next.text, batch.text + capacity, kWindowSize + kLookahead);
            next.filled = kLookahead;
            next.start = batch.start + capacity;
            s.Start(batch, capacity, true);
            s.AppendTaken();
            s.filling = 1 - s.filling;
        }
    }
}

bool Encoder::Finish()
{
    State &s = *state_;
    s.Take();
    s.AppendTaken();
    // What is left may be more than the segments hold: the bytes after them
    // were known.
    Batch &batch = s.batches[s.filling];
    while (batch.filled > 0) {
        std::fill(batch.text + kWindowSize + batch.filled, batch.text + s.TextSize(), std::uint8_t{0});
        std::size_t count = std::min(batch.filled, s.Capacity());
        s.Start(batch, count, count > kSegment);
        s.Take();
        s.AppendTaken();
        std::memmove(batch.text, batch.text + count, kWindowSize + batch.filled - count);
        batch.filled -= count;
        batch.start += count;
    }
    s.writer.Flush();
    return s.fed == s.expected;
}

std::span<const std::uint8_t> Encoder::Output() const
{
    return state_->out;
}

void Encoder::TakeOutput()
{
    state_->out.clear();
}

std::optional<std::vector<std::uint8_t>> Compress(std::span<const std::uint8_t> data, std::uint8_t missingChar,
                                                  unsigned threads, Search search)
{
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    Encoder encoder(static_cast<std::uint32_t>(data.size()), missingChar, threads, search);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + data.size() + data.size() / 8 + 2);
    // In pieces, so that the encoder's output stays small.
    while (!data.empty()) {
        std::span<const std::uint8_t> piece = data.first(std::min(data.size(), kSegment));
        data = data.subspan(piece.size());
        encoder.Feed(piece);
        std::span<const std::uint8_t> made = encoder.Output();
        out.insert(out.end(), made.begin(), made.end());
        encoder.TakeOutput();
    }
    encoder.Finish();
    std::span<const std::uint8_t> made = encoder.Output();
    out.insert(out.end(), made.begin(), made.end());
    return out;
}

} // namespace zor::szdd
