// A small inflater: stored, fixed and dynamic Huffman blocks, decoded one bit at a time.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/Inflate.h"

#include <array>

namespace brugnafo {
namespace {

// Unpacks raw deflate data into one string of bounded length. Inflater::run reads a block's header
// and hands the body to stored, fixed or dynamic; the last two build a length code and a distance
// code and share the codes loop. They all draw on one Bits reader, so a block must leave it just
// after its own last bit, where the next header begins. Copies look back into out_, which is kept
// from block to block, so a distance may reach into an earlier block. Damage and overlong output
// leave by exception, so no partial result is returned.
constexpr int kMaxBits = 15;
constexpr int kLengthCodes = 286;  // literals, the end and the lengths in use
constexpr int kDistanceCodes = 30;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Bits {
 public:
  explicit Bits(std::string_view in) : in_(in) {}

  unsigned take(int count) {
    // New bytes go in above the bits still held, since deflate fills its bytes from the low bit
    // up. The largest count asked for here is 13, so at most 20 bits are held and the 32-bit
    // buffer cannot overflow. A count of 0 reads nothing and gives 0, which the entries without
    // extra bits rely on.
    while (held_ < count) {
      if (at_ >= in_.size()) throw InflateDamage();
      buffer_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[at_++])) << held_;
      held_ += 8;
    }
    const unsigned value = buffer_ & ((1u << count) - 1);
    buffer_ >>= count;
    held_ -= count;
    return value;
  }
  // Drops the bits left of the current byte; what follows starts on a byte.
  void toByte() { buffer_ = 0, held_ = 0; }
  // Reads past the bit buffer, so it gives the right byte only after toByte has emptied it.
  unsigned char byte() {
    if (at_ >= in_.size()) throw InflateDamage();
    return static_cast<unsigned char>(in_[at_++]);
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
  std::uint32_t buffer_ = 0;
  // Below 8 between calls, as take fetches a byte only when it runs short; toByte therefore never
  // drops a whole byte.
  int held_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Code {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, 288> symbol{};
};

// Builds the code of the `n` lengths; a set of lengths that claims more codes than there are
// is damage. A code with too few is taken: a code it lacks is damage when it is read.
Code buildCode(const std::uint8_t* lengths, int n) {
  Code code;
  // Symbols of length 0 have no code; they gather in count[0], which the loops below skip.
  for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
  int left = 1;
  for (int length = 1; length <= kMaxBits; ++length) {
    // The codes still free at this length: each one left over from the length before splits in
    // two. Lengths 1, 2, 2 leave 1, then 0; three codes of length 1 give 2 - 3 = -1 and are
    // refused.
    left = (left << 1) - code.count[length];
    if (left < 0) throw InflateDamage();
  }
  // Where the symbols of each length start in code order. Lengths 2, 1, 2 for symbols 0, 1, 2 give
  // the order 1, 0, 2. The extra element takes the write at kMaxBits + 1.
  std::array<std::uint16_t, kMaxBits + 2> offset{};
  for (int length = 1; length <= kMaxBits; ++length)
    offset[length + 1] = static_cast<std::uint16_t>(offset[length] + code.count[length]);
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) code.symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  return code;
}

// Reads a code high bit first, comparing it at each length with the range of codes of that length:
// `first` is the lowest of them and `index` counts the symbols with shorter codes. With lengths 2,
// 1, 2, the bits 1, 1 miss at length 1, which sets first to 2 and index to 1; at length 2 the
// value 3 gives symbol[1 + (3 - 2)], symbol 2.
int decode(Bits& bits, const Code& code) {
  int value = 0, first = 0, index = 0;
  for (int length = 1; length <= kMaxBits; ++length) {
    value |= static_cast<int>(bits.take(1));
    const int count = code.count[length];
    if (value - count < first) return code.symbol[index + (value - first)];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  throw InflateDamage();
}

class Inflater {
 public:
  Inflater(std::string_view in, std::uint64_t most) : bits_(in), most_(most) {}

  std::string run() {
    // The flag comes before the block it marks, so the last block is still decoded before the loop
    // ends.
    for (bool last = false; !last;) {
      last = bits_.take(1) != 0;
      switch (bits_.take(2)) {
        case 0:
          stored();
          break;
        case 1:
          fixed();
          break;
        case 2:
          dynamic();
          break;
        default:
          throw InflateDamage();
      }
    }
    // Gives the output away, so an Inflater is good for one run.
    return std::move(out_);
  }

 private:
  void room(std::uint64_t more) {
    if (out_.size() + more > most_) throw InflateTooLong();
  }

  void stored() {
    bits_.toByte();
    const unsigned length = bits_.byte() | bits_.byte() << 8;
    const unsigned complement = bits_.byte() | bits_.byte() << 8;
    // The inversion flips the high bits of the unsigned too, hence the mask to 16 bits.
    if (length != (~complement & 0xFFFF)) throw InflateDamage();
    room(length);
    for (unsigned i = 0; i < length; ++i) out_ += static_cast<char>(bits_.byte());
  }

  void fixed() {
    std::array<std::uint8_t, 288 + kDistanceCodes> lengths{};
    // Symbols 286 and 287 get codes because the fixed code is only complete with them; codes
    // refuses them if they turn up.
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    // Only 30 of the 32 five-bit codes are given out; decode finds no symbol for the other two and
    // throws.
    for (int s = 0; s < kDistanceCodes; ++s) lengths[288 + s] = 5;
    codes(buildCode(lengths.data(), 288), buildCode(lengths.data() + 288, kDistanceCodes));
  }

  void dynamic() {
    const int lengthCount = static_cast<int>(bits_.take(5)) + 257;
    const int distanceCount = static_cast<int>(bits_.take(5)) + 1;
    const int codeCount = static_cast<int>(bits_.take(4)) + 4;
    // The fields can say up to 288 and 32; this check also keeps the writes below within
    // `lengths`.
    if (lengthCount > kLengthCodes || distanceCount > kDistanceCodes) throw InflateDamage();
    constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Lengths the block leaves out at the end of kOrder stay 0, meaning unused.
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < codeCount; ++i)
      codeLengths[kOrder[i]] = static_cast<std::uint8_t>(bits_.take(3));
    const Code lengthCode = buildCode(codeLengths.data(), 19);
    std::array<std::uint8_t, kLengthCodes + kDistanceCodes> lengths{};
    // Both sets of lengths are read as one sequence, since a repeat may run from the first into
    // the second; they are split only when the codes are built.
    for (int at = 0; at < lengthCount + distanceCount;) {
      const int symbol = decode(bits_, lengthCode);
      if (symbol < 16) {
        lengths[at++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat = 0;
      if (symbol == 16) {
        // Symbol 16 repeats the length before it, so it cannot come first.
        if (at == 0) throw InflateDamage();
        value = lengths[at - 1];
        repeat = 3 + bits_.take(2);
      } else if (symbol == 17) {
        repeat = 3 + bits_.take(3);
      } else {
        // Up to 11 + 127 = 138 zeros; `value` stays 0 for symbols 17 and 18.
        repeat = 11 + bits_.take(7);
      }
      if (at + static_cast<int>(repeat) > lengthCount + distanceCount) throw InflateDamage();
      while (repeat-- > 0) lengths[at++] = value;
    }
    if (lengths[256] == 0) throw InflateDamage();  // no end of the block
    codes(buildCode(lengths.data(), lengthCount),
          buildCode(lengths.data() + lengthCount, distanceCount));
  }

  void codes(const Code& lengthCode, const Code& distanceCode) {
    for (;;) {
      int symbol = decode(bits_, lengthCode);
      if (symbol < 256) {
        room(1);
        out_ += static_cast<char>(symbol);
        continue;
      }
      if (symbol == 256) return;
      symbol -= 257;
      if (symbol >= static_cast<int>(kLengthBase.size())) throw InflateDamage();
      // Symbol 265 becomes index 8: base 11 and one extra bit, so 11 or 12. These bits must be
      // taken before the distance code that follows them.
      const unsigned length = kLengthBase[symbol] + bits_.take(kLengthExtra[symbol]);
      const int distanceSymbol = decode(bits_, distanceCode);
      if (distanceSymbol >= kDistanceCodes) throw InflateDamage();
      const std::size_t distance =
          kDistanceBase[distanceSymbol] + bits_.take(kDistanceExtra[distanceSymbol]);
      if (distance > out_.size()) throw InflateDamage();
      room(length);
      // Byte by byte, because the source may overlap what is being written: distance 1 and length
      // 4 after "a" append "aaaa".
      for (unsigned i = 0; i < length; ++i) out_ += out_[out_.size() - distance];
    }
  }

  Bits bits_;
  std::uint64_t most_;
  std::string out_;
};

}  // namespace

std::string inflate(std::string_view deflated, std::uint64_t most) {
  return Inflater(deflated, most).run();
}

}  // namespace brugnafo
