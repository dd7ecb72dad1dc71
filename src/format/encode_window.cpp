// Sliding-window encoder: hash-chain match finding over the data and the
// space-filled window before it, a cost-driven optimal parse iterated with
// the code lengths it produces, and a choice of the length symbols that keeps
// the code tree within the format (at most 629 entries of at most 10 bits).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "format/decode_window.h"
#include "format/encode.h"
#include "format/encode_bits.h"

namespace format {
namespace {

constexpr unsigned kWindowSize = 8192;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 255;
constexpr unsigned kEndSymbol = 256;
constexpr unsigned kSymbolCount = kMaxMatch + 255;  // literals, end, then length L at L + 254
constexpr unsigned kMaxTreeEntries = 629;
constexpr unsigned kMaxEntryValue = 1023;  // entries are at most 10 bits wide
constexpr unsigned kMaxCodeLength = 15;
// Spaces placed before the data: they stand for the window's initial
// content, and are enough for any match of spaces that begins in the data.
constexpr size_t kSpacePrefix = kMaxMatch + 9;
constexpr unsigned kHashBits = 15;
constexpr unsigned kHash3Bits = 14;
constexpr unsigned kMaxChain = 32;
// A match this long is taken as it is: the positions it covers are not
// searched (this keeps long runs cheap).
constexpr unsigned kNiceLength = kMaxMatch;
constexpr uint32_t kCostScale = 16;  // costs in sixteenths of a bit
constexpr int kCostPasses = 3;
// Up to this size the choice of length symbols also weighs the tree's own
// size: lengths used fewer than kRareLength times may be left out.
constexpr size_t kSmallFile = 256 * 1024;
constexpr uint32_t kRareLength = 3;

unsigned LengthSymbol(unsigned length) {
  return length + 254;
}

/// Low bits after a position code for a match that starts `position` bytes
/// into the file, as the decoder's position counter gives them.
unsigned LowBitCount(size_t position) {
  return format::LowBitCount(static_cast<unsigned>(std::min<size_t>(60 + position, 65535)));
}

unsigned MaxDistance(size_t position) {
  return std::min(kWindowSize, 64u << LowBitCount(position));
}

using format::kPositionCodes;
using format::PositionCode;

unsigned DistanceBits(unsigned distance, size_t position) {
  const unsigned low_bits = LowBitCount(position);
  return kPositionCodes[(distance - 1) >> low_bits].length + low_bits;
}

// ---------------------------------------------------------------------------
// Match finding

/// For every position the matches worth a look: ascending lengths, each
/// with the smallest distance that reaches it (so every length between the
/// previous entry's and this one is available at this distance).
struct MatchTable {
  std::vector<uint32_t> first;  // index into items for each position, plus one
  std::vector<uint32_t> items;  // length << 16 | (distance - 1)
};

size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      const auto same = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                   : std::countl_zero(diff);
      return length + static_cast<size_t>(same) / 8;
    }
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

/// Matches of four bytes and more come from hash chains over four bytes; a
/// match of three bytes only from the nearest place with the same three.
MatchTable FindMatches(std::span<const uint8_t> data) {
  const size_t n = data.size();
  const size_t total = kSpacePrefix + n;
  std::vector<uint8_t> text(total + 8, ' ');
  std::copy(data.begin(), data.end(), text.begin() + kSpacePrefix);
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> nearest3(size_t{1} << kHash3Bits, -1);
  std::vector<int32_t> link(total, -1);
  auto hash4 = [&](size_t q) { return (Load32(&text[q]) * 2654435761u) >> (32 - kHashBits); };
  auto hash3 = [&](size_t q) {
    return ((Load32(&text[q]) & 0xFFFFFF) * 2654435761u) >> (32 - kHash3Bits);
  };
  auto insert = [&](size_t q) {
    const uint32_t h = hash4(q);
    link[q] = head[h];
    head[h] = static_cast<int32_t>(q);
    nearest3[hash3(q)] = static_cast<int32_t>(q);
  };
  for (size_t q = 0; q < kSpacePrefix && q + kMinMatch <= total; ++q) insert(q);

  MatchTable table;
  table.first.resize(n + 1);
  table.items.reserve(n);
  std::vector<uint32_t> found;
  size_t covered_until = 0;
  for (size_t i = 0; i < n; ++i) {
    table.first[i] = static_cast<uint32_t>(table.items.size());
    const size_t q = kSpacePrefix + i;
    if (q + kMinMatch > total) continue;
    if (i < covered_until) {
      insert(q);
      continue;
    }
    const size_t max_length = std::min<size_t>(kMaxMatch, n - i);
    const size_t max_distance = MaxDistance(i);
    const uint32_t here4 = Load32(&text[q]);
    found.clear();
    size_t best = kMinMatch;  // the chains only look for four bytes and more
    unsigned chain = kMaxChain;
    for (int32_t candidate = head[hash4(q)]; candidate >= 0 && chain-- > 0;
         candidate = link[static_cast<size_t>(candidate)]) {
      const auto from = static_cast<size_t>(candidate);
      const size_t distance = q - from;
      if (distance > max_distance) break;
      if (best >= max_length) break;
      if (text[from + best] != text[q + best] || Load32(&text[from]) != here4) continue;
      const size_t length = CommonLength(&text[from], &text[q], max_length);
      if (length <= best) continue;
      best = length;
      found.push_back(static_cast<uint32_t>((length << 16) | (distance - 1)));
      if (length >= kNiceLength) break;
    }
    // A nearer three-byte match gives the shortest lengths a cheaper distance.
    const int32_t near = nearest3[hash3(q)];
    if (near >= 0) {
      const auto from = static_cast<size_t>(near);
      const size_t distance = q - from;
      const size_t first_distance = found.empty() ? SIZE_MAX : (found[0] & 0xFFFF) + 1;
      if (distance <= max_distance && distance < first_distance &&
          ((Load32(&text[from]) ^ here4) & 0xFFFFFF) == 0) {
        const size_t length = CommonLength(&text[from], &text[q], max_length);
        size_t keep = 0;
        while (keep < found.size() && (found[keep] >> 16) <= length) ++keep;
        table.items.push_back(static_cast<uint32_t>((length << 16) | (distance - 1)));
        best = std::max(best, length);
        found.erase(found.begin(), found.begin() + static_cast<ptrdiff_t>(keep));
      }
    }
    table.items.insert(table.items.end(), found.begin(), found.end());
    insert(q);
    if (best >= kNiceLength) covered_until = i + best;
  }
  table.first[n] = static_cast<uint32_t>(table.items.size());
  return table;
}

// ---------------------------------------------------------------------------
// Parsing

struct Step {
  uint16_t length;  // 1 = literal
  uint16_t distance;
};

using Costs = std::array<uint32_t, kSymbolCount>;
using Frequencies = std::array<uint32_t, kSymbolCount>;
using LengthSet = std::array<bool, kMaxMatch + 1>;

/// Cheapest sequence of literals and matches under the given symbol costs,
/// using only the allowed match lengths.
std::vector<Step> ParseOptimal(std::span<const uint8_t> data, const MatchTable& matches,
                               const Costs& costs, const LengthSet& allowed) {
  const size_t n = data.size();
  // Each position keeps the cheapest way in as one number: the total cost
  // above, the step's length and distance in the low 22 bits, so that
  // relaxing is a plain minimum (on equal costs the longer step wins). 42 bits
  // of cost cannot overflow.
  constexpr unsigned kStepBits = 22;
  auto step_code = [](unsigned length, unsigned distance) {
    return uint64_t{((kMaxMatch - length) << 14) | (distance - 1)};
  };
  std::vector<uint64_t> best(1, 0);
  best.resize(n + 1, UINT64_MAX);
  std::array<uint64_t, kMaxMatch + 1> length_cost{};
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
    // A length left out costs more than any file could.
    length_cost[length] =
        allowed[length] ? uint64_t{costs[LengthSymbol(length)]} << kStepBits : uint64_t{1} << 62;
  }
  const uint64_t literal_step = step_code(1, 1);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t base = best[i] >> kStepBits << kStepBits;
    best[i + 1] =
        std::min(best[i + 1], base + (uint64_t{costs[data[i]]} << kStepBits) + literal_step);
    const uint32_t first = matches.first[i];
    const uint32_t last = matches.first[i + 1];
    if (first == last) continue;
    const unsigned low_bits = LowBitCount(i);
    unsigned shorter = kMinMatch - 1;
    uint64_t* const target = &best[i];
    for (uint32_t k = first; k < last; ++k) {
      const unsigned longest = matches.items[k] >> 16;
      const unsigned distance = (matches.items[k] & 0xFFFF) + 1;
      const uint64_t distance_cost =
          uint64_t{(kPositionCodes[(distance - 1) >> low_bits].length + low_bits) * kCostScale};
      const uint64_t with_distance = base + (distance_cost << kStepBits) + (distance - 1);
      for (unsigned length = shorter + 1; length <= longest; ++length) {
        target[length] =
            std::min(target[length], with_distance + length_cost[length] + step_code(length, 1));
      }
      shorter = longest;
    }
  }
  std::vector<Step> steps;
  for (size_t at = n; at > 0;) {
    const auto code = static_cast<unsigned>(best[at] & ((1u << kStepBits) - 1));
    const Step step{static_cast<uint16_t>(kMaxMatch - (code >> 14)),
                    static_cast<uint16_t>((code & 0x3FFF) + 1)};
    steps.push_back(step);
    at -= step.length;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

Frequencies CountSymbols(std::span<const uint8_t> data, const std::vector<Step>& steps) {
  Frequencies freq{};
  size_t at = 0;
  for (const Step& step : steps) {
    ++freq[step.length == 1 ? data[at] : LengthSymbol(step.length)];
    at += step.length;
  }
  ++freq[kEndSymbol];
  return freq;
}

// ---------------------------------------------------------------------------
// Code lengths and the code tree

/// Huffman code lengths of the symbols with nonzero frequency, at most
/// kMaxCodeLength bits; at least two symbols must be used.
std::array<uint8_t, kSymbolCount> CodeLengths(const Frequencies& freq) {
  struct Node {
    uint64_t weight;
    int left;
    int right;
  };
  std::vector<Node> nodes;
  std::vector<int> order;
  for (unsigned sym = 0; sym < kSymbolCount; ++sym) {
    if (freq[sym] > 0) {
      order.push_back(static_cast<int>(nodes.size()));
      nodes.push_back({freq[sym], -1, static_cast<int>(sym)});
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return nodes[static_cast<size_t>(a)].weight < nodes[static_cast<size_t>(b)].weight;
  });
  // Two-queue construction: leaves in weight order, then merged nodes in the
  // order they were made (which is also weight order).
  std::vector<int> merged;
  size_t leaf_at = 0;
  size_t merged_at = 0;
  auto take = [&]() {
    const bool use_leaf =
        leaf_at < order.size() &&
        (merged_at >= merged.size() || nodes[static_cast<size_t>(order[leaf_at])].weight <=
                                           nodes[static_cast<size_t>(merged[merged_at])].weight);
    return use_leaf ? order[leaf_at++] : merged[merged_at++];
  };
  for (size_t remaining = order.size(); remaining > 1; --remaining) {
    const int a = take();
    const int b = take();
    merged.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(
        {nodes[static_cast<size_t>(a)].weight + nodes[static_cast<size_t>(b)].weight, a, b});
  }
  std::array<uint8_t, kSymbolCount> lengths{};
  std::vector<std::pair<int, unsigned>> stack = {{static_cast<int>(nodes.size()) - 1, 0}};
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    const Node& node = nodes[static_cast<size_t>(index)];
    if (node.left < 0) {
      lengths[static_cast<size_t>(node.right)] = static_cast<uint8_t>(std::max(1u, depth));
    } else {
      stack.push_back({node.left, depth + 1});
      stack.push_back({node.right, depth + 1});
    }
  }
  // Length limit: cut the long codes, then lengthen the longest codes that
  // are still short enough until the code space fits again.
  const auto longest = *std::max_element(lengths.begin(), lengths.end());
  if (longest <= kMaxCodeLength) return lengths;
  std::vector<unsigned> by_weight;
  for (int leaf : order)
    by_weight.push_back(static_cast<unsigned>(nodes[static_cast<size_t>(leaf)].right));
  uint64_t space = 0;
  for (unsigned sym : by_weight) {
    lengths[sym] = std::min<uint8_t>(lengths[sym], kMaxCodeLength);
    space += uint64_t{1} << (kMaxCodeLength - lengths[sym]);
  }
  constexpr uint64_t kFull = uint64_t{1} << kMaxCodeLength;
  while (space > kFull) {
    for (unsigned bits = kMaxCodeLength - 1; bits > 0 && space > kFull; --bits) {
      for (unsigned sym : by_weight) {
        if (lengths[sym] == bits) {
          ++lengths[sym];
          space -= uint64_t{1} << (kMaxCodeLength - bits - 1);
          break;
        }
      }
    }
  }
  // Give spare code space back to the most frequent symbols.
  for (auto it = by_weight.rbegin(); it != by_weight.rend(); ++it) {
    while (lengths[*it] > 1 && space + (uint64_t{1} << (kMaxCodeLength - lengths[*it])) <= kFull) {
      space += uint64_t{1} << (kMaxCodeLength - lengths[*it]);
      --lengths[*it];
    }
  }
  return lengths;
}

struct CodeTree {
  std::array<uint8_t, kSymbolCount> length{};
  std::array<uint16_t, kSymbolCount> bits{};  // in the order written, first bit lowest
  std::vector<uint16_t> entries;
  unsigned width = 0;
  bool fits = false;  // entry count and width are within the format
};

/// Tree of the used symbols (and a stand-in when only one is used), laid out
/// with the root's branches last and every node's two branches side by side.
CodeTree BuildTree(Frequencies freq) {
  unsigned used = 0;
  for (uint32_t f : freq) used += f > 0 ? 1 : 0;
  if (used < 2) freq[freq[0] == 0 ? 0 : 1] = 1;
  CodeTree tree;
  tree.length = CodeLengths(freq);

  // Canonical codes, first bit most significant.
  std::array<unsigned, kMaxCodeLength + 2> count{};
  unsigned symbols = 0;
  unsigned max_symbol = 0;
  for (unsigned sym = 0; sym < kSymbolCount; ++sym) {
    if (tree.length[sym] == 0) continue;
    ++count[tree.length[sym]];
    ++symbols;
    max_symbol = sym;
  }
  std::array<unsigned, kMaxCodeLength + 2> next{};
  for (unsigned bits = 1, code = 0; bits <= kMaxCodeLength; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::array<unsigned, kSymbolCount> canonical{};
  for (unsigned sym = 0; sym < kSymbolCount; ++sym) {
    if (tree.length[sym] != 0) canonical[sym] = next[tree.length[sym]]++;
  }

  // Trie of the codes; node 0 is the root, child[2k + bit].
  struct TrieNode {
    std::array<int, 2> child{-1, -1};
    int symbol = -1;
  };
  std::vector<TrieNode> trie(1);
  for (unsigned sym = 0; sym < kSymbolCount; ++sym) {
    const unsigned len = tree.length[sym];
    if (len == 0) continue;
    size_t node = 0;
    unsigned reversed = 0;
    for (unsigned i = 0; i < len; ++i) {
      const unsigned bit = (canonical[sym] >> (len - 1 - i)) & 1;
      reversed |= bit << i;
      if (trie[node].child[bit] < 0) {
        trie[node].child[bit] = static_cast<int>(trie.size());
        trie.push_back({});
      }
      node = static_cast<size_t>(trie[node].child[bit]);
    }
    trie[node].symbol = static_cast<int>(sym);
    tree.bits[sym] = static_cast<uint16_t>(reversed);
  }

  // Internal nodes in breadth-first order take the pairs from the top down.
  const unsigned n = 2 * symbols - 2;
  tree.entries.assign(n, 0);
  std::vector<size_t> queue = {0};
  std::vector<unsigned> pair_of(trie.size(), n - 2);
  unsigned next_pair = n - 2;
  for (size_t q = 0; q < queue.size(); ++q) {
    const size_t node = queue[q];
    for (unsigned bit = 0; bit < 2; ++bit) {
      if (trie[node].child[bit] < 0) {
        // Code space the lengths left unused: a branch that no code takes.
        tree.entries[pair_of[node] + bit] = static_cast<uint16_t>(n + kEndSymbol);
        continue;
      }
      const auto child = static_cast<size_t>(trie[node].child[bit]);
      if (trie[child].symbol >= 0) {
        tree.entries[pair_of[node] + bit] =
            static_cast<uint16_t>(n + static_cast<unsigned>(trie[child].symbol));
      } else {
        next_pair -= 2;
        pair_of[child] = next_pair;
        tree.entries[pair_of[node] + bit] = static_cast<uint16_t>(next_pair);
        queue.push_back(child);
      }
    }
  }
  const unsigned largest = n + max_symbol;
  tree.width = static_cast<unsigned>(std::bit_width(largest));
  tree.fits = n <= kMaxTreeEntries && largest <= kMaxEntryValue;
  return tree;
}

size_t EncodedBits(std::span<const uint8_t> data, const std::vector<Step>& steps,
                   const CodeTree& tree) {
  size_t bits = 24 + tree.entries.size() * tree.width + tree.length[kEndSymbol];
  size_t at = 0;
  for (const Step& step : steps) {
    if (step.length == 1) {
      bits += tree.length[data[at]];
    } else {
      bits += tree.length[LengthSymbol(step.length)] + DistanceBits(step.distance, at);
    }
    at += step.length;
  }
  return bits;
}

Costs CostsFrom(const CodeTree& tree) {
  const unsigned longest = *std::max_element(tree.length.begin(), tree.length.end());
  Costs costs{};
  for (unsigned sym = 0; sym < kSymbolCount; ++sym) {
    // A symbol not in the tree would have to join it, which costs bits too.
    const unsigned bits = tree.length[sym] != 0 ? tree.length[sym] : longest + 2;
    costs[sym] = bits * kCostScale;
  }
  return costs;
}

/// First estimate: literals by their share of the bytes, lengths by a rough
/// guess that favours the short ones.
Costs InitialCosts(std::span<const uint8_t> data) {
  std::array<size_t, 256> count{};
  for (uint8_t byte : data) ++count[byte];
  Costs costs{};
  const double total = static_cast<double>(std::max<size_t>(data.size(), 1));
  for (unsigned byte = 0; byte < 256; ++byte) {
    const double bits =
        count[byte] == 0 ? 16.0 : std::log2(total / static_cast<double>(count[byte]));
    costs[byte] = static_cast<uint32_t>(std::clamp(bits, 1.0, 16.0) * kCostScale);
  }
  costs[kEndSymbol] = 16 * kCostScale;
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
    const unsigned bits = 4 + static_cast<unsigned>(std::bit_width(length - 2));
    costs[LengthSymbol(length)] = bits * kCostScale;
  }
  return costs;
}

/// Drops used match lengths until the tree of the used symbols fits: the
/// longest length when it is rare for what it costs in entry values, else the
/// rarest one.
LengthSet RestrictLengths(const Frequencies& freq) {
  unsigned literals = 0;
  for (unsigned sym = 0; sym < 256; ++sym) literals += freq[sym] > 0 ? 1u : 0u;
  std::vector<unsigned> lengths;
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
    if (freq[LengthSymbol(length)] > 0) lengths.push_back(length);
  }
  auto fits = [&]() {
    const unsigned symbols = std::max(2u, literals + 1 + static_cast<unsigned>(lengths.size()));
    const unsigned n = 2 * symbols - 2;
    const unsigned largest = n + (lengths.empty() ? kEndSymbol : LengthSymbol(lengths.back()));
    return n <= kMaxTreeEntries && largest <= kMaxEntryValue;
  };
  while (!lengths.empty() && !fits()) {
    const unsigned longest = lengths.back();
    const unsigned below = lengths.size() > 1 ? lengths[lengths.size() - 2] : kMinMatch - 1;
    const auto rarest = std::min_element(
        lengths.begin(), lengths.end(),
        [&](unsigned a, unsigned b) { return freq[LengthSymbol(a)] < freq[LengthSymbol(b)]; });
    const double longest_loss = freq[LengthSymbol(longest)] / double(2 + longest - below);
    const double rarest_loss = freq[LengthSymbol(*rarest)] / 2.0;
    if (longest_loss <= rarest_loss) {
      lengths.pop_back();
    } else {
      lengths.erase(rarest);
    }
  }
  LengthSet allowed{};
  for (unsigned length : lengths) allowed[length] = true;
  return allowed;
}

struct Candidate {
  std::vector<Step> steps;
  CodeTree tree;
  size_t bits = SIZE_MAX;
};

/// Parses with the allowed lengths (starting from `parsed` when given) until
/// the used symbols fit the tree, narrowing the lengths as needed.
Candidate ParseFitting(std::span<const uint8_t> data, const MatchTable& matches, const Costs& costs,
                       LengthSet allowed, std::vector<Step>* parsed = nullptr) {
  Candidate c;
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt == 0 && parsed != nullptr) {
      c.steps = std::move(*parsed);
    } else {
      c.steps = ParseOptimal(data, matches, costs, allowed);
    }
    const Frequencies freq = CountSymbols(data, c.steps);
    c.tree = BuildTree(freq);
    if (c.tree.fits) {
      c.bits = EncodedBits(data, c.steps, c.tree);
      return c;
    }
    allowed = RestrictLengths(freq);
  }
  // Every byte value and the lengths 3..60 always fit.
  allowed.fill(false);
  for (unsigned length = kMinMatch; length <= 60; ++length) allowed[length] = true;
  c.steps = ParseOptimal(data, matches, costs, allowed);
  c.tree = BuildTree(CountSymbols(data, c.steps));
  c.bits = EncodedBits(data, c.steps, c.tree);
  return c;
}

std::vector<uint8_t> WriteStream(std::span<const uint8_t> data, const Candidate& c) {
  BitWriter out;
  out.Reserve(c.bits / 8 + 1);
  const auto n = static_cast<uint32_t>(c.tree.entries.size());
  out.Put(n, 16);
  out.Put(c.tree.width, 8);
  for (uint16_t entry : c.tree.entries) out.Put(entry, c.tree.width);
  size_t at = 0;
  for (const Step& step : c.steps) {
    if (step.length == 1) {
      out.Put(c.tree.bits[data[at]], c.tree.length[data[at]]);
    } else {
      const unsigned sym = LengthSymbol(step.length);
      out.Put(c.tree.bits[sym], c.tree.length[sym]);
      const unsigned low_bits = LowBitCount(at);
      const unsigned value = step.distance - 1u;
      const PositionCode& position = kPositionCodes[value >> low_bits];
      out.Put(position.bits, position.length);
      out.Put(value & ((1u << low_bits) - 1), low_bits);
    }
    at += step.length;
  }
  out.Put(c.tree.bits[kEndSymbol], c.tree.length[kEndSymbol]);
  return out.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeWindow(std::span<const uint8_t> data) {
  const MatchTable matches = FindMatches(data);
  LengthSet all{};
  for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) all[length] = true;

  // Each parse is priced with the code lengths of the one before.
  Costs costs = InitialCosts(data);
  std::vector<Step> steps;
  for (int pass = 0; pass < kCostPasses; ++pass) {
    if (pass > 0) costs = CostsFrom(BuildTree(CountSymbols(data, steps)));
    steps = ParseOptimal(data, matches, costs, all);
  }
  Candidate best = ParseFitting(data, matches, costs, all, &steps);

  // In a small file each symbol's two tree entries weigh as much as a few
  // uses of it: try leaving out the lengths used once or twice.
  if (data.size() <= kSmallFile) {
    const Frequencies freq = CountSymbols(data, best.steps);
    LengthSet allowed{};
    bool any_dropped = false;
    for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
      const uint32_t f = freq[LengthSymbol(length)];
      allowed[length] = f >= kRareLength;
      any_dropped = any_dropped || (f > 0 && f < kRareLength);
    }
    if (any_dropped) {
      Candidate c = ParseFitting(data, matches, costs, allowed);
      if (c.bits < best.bits) best = std::move(c);
    }
  }
  return WriteStream(data, best);
}

}  // namespace format
