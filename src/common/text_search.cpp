#include "common/text_search.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/cpu_features.h"
#include "common/text_search_variants.h"

#ifdef TOKENSURVEY_SSE2
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TOKENSURVEY_AVX2 1
#endif
// GCC's and clang's generic vectors: written once, compiled to the target's
// own 16-byte vector instructions where it has them (NEON, AltiVec, the
// z/Architecture vector facility, SSE2, ...) and to plain word operations
// where it has none.
#if defined(__GNUC__)
#define TOKENSURVEY_GENERIC_VECTORS 1
#endif
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VX__) || \
    defined(__loongarch_sx) || defined(__mips_msa)
#define TOKENSURVEY_VECTOR_UNIT 1
#endif

namespace tokensurvey {
namespace {

// The printable bytes, tab and LF by how often they occur in C source (the
// Linux tree's .c and .h files), the most frequent first. Bytes missing here
// are rarer than any listed.
constexpr std::string_view kBytesByFrequency =
    " _et\n\ti0rnsdaEcoTASCRfIluPDpLN,MmxFO)(*1;hg2vbG-"
    "UB#=H/>3VkX4.wKy86\"{}5WY&7q9:Q<[]\\z+Z|%!j@'J?~^$`";

// For every byte value, how rare it is in source code: 0 for the most
// frequent byte, higher for rarer ones.
constexpr std::array<unsigned char, 256> RankBytesByRarity() {
  std::array<unsigned char, 256> rarity{};
  rarity.fill(static_cast<unsigned char>(kBytesByFrequency.size()));
  for (std::size_t i = 0; i < kBytesByFrequency.size(); ++i) {
    rarity[static_cast<unsigned char>(kBytesByFrequency[i])] = static_cast<unsigned char>(i);
  }
  return rarity;
}

constexpr std::array<unsigned char, 256> kRarity = RankBytesByRarity();

// Where in text its rarest byte stands: the byte the memchr search looks
// for, so it stops at as few places as it can ("k" in "checkstring").
std::size_t RarestByteOf(std::string_view text) {
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (kRarity[static_cast<unsigned char>(text[i])] >
        kRarity[static_cast<unsigned char>(text[rarest])]) {
      rarest = i;
    }
  }
  return rarest;
}

#ifdef TOKENSURVEY_AVX2
// Bytes outside the commonest this many are rare enough to lead a search.
constexpr unsigned char kRareEnough = 32;
// How far into text a lead byte may stand: the bytes before the first place
// the vectors look at are one vector's.
constexpr std::size_t kLeadWithin = 32;

// Where in text the byte stands that the AVX2 search tests at every place:
// the first that is rare enough, so that the search looks for it at once
// rather than after a look at every byte of text, else the first byte;
// never the stop byte where there is one (text does not begin with it),
// and never past kLeadWithin.
std::size_t LeadByteOf(std::string_view text, std::optional<char> stop) {
  for (std::size_t i = 0; i < text.size() && i < kLeadWithin; ++i) {
    if (kRarity[static_cast<unsigned char>(text[i])] >= kRareEnough && text[i] != stop) return i;
  }
  return 0;
}
#endif

// What the vector paths share; built only where one of them is, so that no
// unused function breaks a -Werror build elsewhere.
#if defined(TOKENSURVEY_SSE2) || defined(TOKENSURVEY_AVX2) || defined(TOKENSURVEY_GENERIC_VECTORS)

// Whether text begins at p, given that its first byte already matched. A
// loop rather than memcmp: the texts are short, and without a call the
// vector searches keep their vectors in registers instead of reloading them
// from the stack at every step.
bool RestMatches(const char* p, std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (p[i] != text[i]) return false;
  }
  return true;
}

// From p on, one place after another: the plain loop that finishes what a
// vector step leaves, where fewer places remain than one step covers. Each
// search comes in two kinds: of text or the stop byte (kStops), and of text
// alone, for which stop means nothing.
template <bool kStops = true>
const char* FindPlainly(const char* p, const char* end, std::string_view text, char stop) {
  const char* last_start = end - text.size();  // the last place text can begin
  for (; p <= last_start; ++p) {
    if ((kStops && *p == stop) || (*p == text.front() && RestMatches(p, text))) return p;
  }
  if constexpr (kStops) return FindByte(p, end, stop);  // text no longer fits, a stop still may
  return end;
}

#endif

#if defined(TOKENSURVEY_SSE2) || defined(TOKENSURVEY_AVX2)

// Goes through the candidate places of one vector step in order; returns the
// first that is a stop byte or the start of text, or nullptr.
template <bool kStops = true>
const char* FirstInMask(const char* p, std::uint64_t mask, std::string_view text, char stop) {
  while (mask != 0) {
    const char* candidate = p + std::countr_zero(mask);
    if ((kStops && *candidate == stop) || RestMatches(candidate, text)) return candidate;
    mask &= mask - 1;
  }
  return nullptr;
}

#endif

// A place is a candidate for text only when both its first and its last byte
// stand where they should, which in source code is rare; only candidates get
// a full compare. Each step looks at a vector of places at once.

#ifdef TOKENSURVEY_SSE2
// The stop bytes and candidates among the 16 places from p on; a one-byte
// text needs no second compare.
template <bool kOneByte, bool kStops>
__m128i HitsSse2(const char* p, std::size_t tail, __m128i first, __m128i last, __m128i stops) {
  const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i candidates = _mm_cmpeq_epi8(at_first, first);
  if constexpr (!kOneByte) {
    const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tail));
    candidates = _mm_and_si128(candidates, _mm_cmpeq_epi8(at_last, last));
  }
  if constexpr (!kStops) return candidates;
  return _mm_or_si128(candidates, _mm_cmpeq_epi8(at_first, stops));
}

std::uint64_t MaskSse2(__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }

// 64 places a step, tested together, then 16 a step.
template <bool kOneByte, bool kStops>
const char* FindTextOrStopBySse2(const char* begin, const char* end, std::string_view text,
                                 char stop) {
  const char* last_start = end - text.size();
  const std::size_t tail = text.size() - 1;
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  const __m128i stops = _mm_set1_epi8(stop);
  const char* p = begin;
  for (; last_start - p >= 63; p += 64) {
    const __m128i h0 = HitsSse2<kOneByte, kStops>(p, tail, first, last, stops);
    const __m128i h1 = HitsSse2<kOneByte, kStops>(p + 16, tail, first, last, stops);
    const __m128i h2 = HitsSse2<kOneByte, kStops>(p + 32, tail, first, last, stops);
    const __m128i h3 = HitsSse2<kOneByte, kStops>(p + 48, tail, first, last, stops);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) != 0) {
      const std::uint64_t mask =
          MaskSse2(h0) | MaskSse2(h1) << 16 | MaskSse2(h2) << 32 | MaskSse2(h3) << 48;
      if (const char* found = FirstInMask<kStops>(p, mask, text, stop)) return found;
    }
  }
  for (; last_start - p >= 15; p += 16) {
    const std::uint64_t mask = MaskSse2(HitsSse2<kOneByte, kStops>(p, tail, first, last, stops));
    if (mask != 0) {
      if (const char* found = FirstInMask<kStops>(p, mask, text, stop)) return found;
    }
  }
  return FindPlainly<kStops>(p, end, text, stop);
}

const char* FindTextOrStopSse2(const char* begin, const char* end, std::string_view text,
                               char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  if (text.size() == 1) return FindTextOrStopBySse2<true, true>(begin, end, text, stop);
  return FindTextOrStopBySse2<false, true>(begin, end, text, stop);
}

const char* FindTextSse2(const char* begin, const char* end, std::string_view text) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return end;
  if (text.size() == 1) return FindTextOrStopBySse2<true, false>(begin, end, text, 0);
  return FindTextOrStopBySse2<false, false>(begin, end, text, 0);
}
#endif

#ifdef TOKENSURVEY_AVX2
#define TOKENSURVEY_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

TOKENSURVEY_AVX2_INLINE __m256i LoadAvx2(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TOKENSURVEY_AVX2_INLINE std::uint64_t MaskAvx2(__m256i hits) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// Which of the 32 bytes from p on are stop bytes.
TOKENSURVEY_AVX2_INLINE std::uint64_t StopsAvx2(const char* p, __m256i stops) {
  return MaskAvx2(_mm256_cmpeq_epi8(LoadAvx2(p), stops));
}

// Where the first hit of a mask that has one stands, as a 64-bit count, so
// that adding it to a pointer takes no widening (tzcnt runs as bsf, which
// gives the same count of a mask that is not 0, where the processor lacks
// it).
TOKENSURVEY_AVX2_INLINE std::uint64_t FirstBitAvx2(std::uint64_t mask) {
  std::uint64_t at;
  asm("tzcnt %1, %0" : "=r"(at) : "r"(mask) : "cc");
  return at;
}

// The first place a mask of hits from p on points to, or nullptr.
TOKENSURVEY_AVX2_INLINE const char* FirstHitAvx2(const char* p, std::uint64_t mask) {
  return mask == 0 ? nullptr : p + FirstBitAvx2(mask);
}

// What the AVX2 search looks for, in five kinds. Each says which of the 32
// places from p on are hits (Hits) and which place of a mask of hits from p
// on is the first answer, or nullptr (First), and how many vectors its
// first step and its widest look at (kFirstStep, kWidestStep).

// A one-byte text and the stop byte in one lookup and one compare a vector,
// where both bytes are below 128 and differ in their low four bits: the
// table holds, at those bits, the one of the two bytes that has them, and
// 0xff elsewhere, which no byte below 128 equals; a byte with its top bit
// set looks up 0, which it is not.
struct ByteByLookupAvx2 {
  static constexpr std::size_t kWidestStep = 16;
  static constexpr std::size_t kFirstStep = 1;
  __m256i table;
  TOKENSURVEY_AVX2_INLINE __m256i Hits(const char* p) const {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, LoadAvx2(p)), LoadAvx2(p));
  }
  TOKENSURVEY_AVX2_INLINE static const char* First(const char* p, std::uint64_t mask) {
    return FirstHitAvx2(p, mask);
  }
};

bool CanLookUpAvx2(char byte, char stop) {
  const auto a = static_cast<unsigned char>(byte);
  const auto b = static_cast<unsigned char>(stop);
  return ((a | b) & 0x80) == 0 && ((a ^ b) & 0x0f) != 0;
}

// A lookup table's half for each byte below 128: the byte at the place of
// its low four bits, 0xff at the others, in both 16-byte lanes. The table
// for a byte and the stop byte is their two halves ANDed, made by the
// compiler rather than at every call: a header's search runs once per line
// that holds `{`.
struct LookupRow {
  alignas(32) std::array<unsigned char, 32> bytes;
};

constexpr std::array<LookupRow, 128> MakeLookupRows() {
  std::array<LookupRow, 128> rows{};
  for (std::size_t byte = 0; byte < rows.size(); ++byte) {
    rows[byte].bytes.fill(0xff);
    rows[byte].bytes[byte & 0x0f] = static_cast<unsigned char>(byte);
    rows[byte].bytes[16 + (byte & 0x0f)] = static_cast<unsigned char>(byte);
  }
  return rows;
}

constexpr std::array<LookupRow, 128> kLookupRows = MakeLookupRows();

TOKENSURVEY_AVX2_INLINE __m256i LookupRowAvx2(char byte) {
  const LookupRow& row = kLookupRows[static_cast<unsigned char>(byte)];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(&row));
}

// A one-byte text by two compares.
struct ByteByCompareAvx2 {
  static constexpr std::size_t kWidestStep = 16;
  static constexpr std::size_t kFirstStep = 1;
  __m256i byte;
  __m256i stops;
  TOKENSURVEY_AVX2_INLINE __m256i Hits(const char* p) const {
    return _mm256_or_si256(_mm256_cmpeq_epi8(LoadAvx2(p), byte),
                           _mm256_cmpeq_epi8(LoadAvx2(p), stops));
  }
  TOKENSURVEY_AVX2_INLINE static const char* First(const char* p, std::uint64_t mask) {
    return FirstHitAvx2(p, mask);
  }
};

// Whether text begins at p.
bool TextAt(const char* p, std::string_view text) {
  return p[0] == text[0] && RestMatches(p, text);
}

// The first place before stop_at where text begins, of those whose bytes at
// lead come after stop_at, which the masks of a longer text's search to
// come would have shown; else stop_at. Apart, with what it needs handed to
// it, so that the search keeps what it tests with in registers.
__attribute__((noinline)) const char* TextBeforeStop(const char* stop_at, std::size_t lead,
                                                     const char* last_start,
                                                     std::string_view text) {
  for (const char* p = stop_at - lead + 1; p < stop_at && p <= last_start; ++p) {
    if (TextAt(p, text)) return p;
  }
  return stop_at;
}

// A longer text: a vector of places tests two of its bytes, its lead byte
// (LeadByteOf) and its first or last, whichever stands farther from it (its
// trail byte), which in source code seldom stand at their distance by
// chance. The vectors go through the bytes at lead from each place: where
// one is the lead byte, whether the trail byte stands where it should,
// elsewhere whether it is a stop byte (one blend; the lead byte is not the
// stop byte). A hit is then a candidate, which gets a full compare, or a
// stop byte. With a lead byte that rare, hits are few enough for steps as
// wide as the one-byte search's; and since the search most often runs on
// to the end of a C file's block, it begins with its widest step.
struct TextAvx2 {
  static constexpr std::size_t kWidestStep = 16;
  static constexpr std::size_t kFirstStep = 16;
  __m256i lead_byte;
  __m256i trail_byte;
  __m256i stops;
  std::size_t lead;
  std::ptrdiff_t trail_from_lead;
  std::string_view text;
  char stop;
  const char* last_start;  // the last place text can begin
  // The hits of the 32 bytes from q on, q being lead from their places.
  TOKENSURVEY_AVX2_INLINE __m256i Hits(const char* q) const {
    return _mm256_blendv_epi8(_mm256_cmpeq_epi8(LoadAvx2(q), stops),
                              _mm256_cmpeq_epi8(LoadAvx2(q + trail_from_lead), trail_byte),
                              _mm256_cmpeq_epi8(LoadAvx2(q), lead_byte));
  }
  TOKENSURVEY_AVX2_INLINE const char* First(const char* q, std::uint64_t mask) const {
    while (mask != 0) {
      const char* hit = q + FirstBitAvx2(mask);
      if (*hit == stop) return TextBeforeStop(hit, lead, last_start, text);
      if (TextAt(hit - lead, text)) return hit - lead;
      mask &= mask - 1;
    }
    return nullptr;
  }
};

// A one-byte text alone: one compare a vector.
struct ByteAloneAvx2 {
  static constexpr std::size_t kWidestStep = 16;
  static constexpr std::size_t kFirstStep = 1;
  __m256i byte;
  TOKENSURVEY_AVX2_INLINE __m256i Hits(const char* p) const {
    return _mm256_cmpeq_epi8(LoadAvx2(p), byte);
  }
  TOKENSURVEY_AVX2_INLINE static const char* First(const char* p, std::uint64_t mask) {
    return FirstHitAvx2(p, mask);
  }
};

// A longer text alone: its lead and trail bytes as TextAvx2 tests them,
// with no stop byte; every hit is a candidate.
struct TextAloneAvx2 {
  static constexpr std::size_t kWidestStep = 16;
  static constexpr std::size_t kFirstStep = 16;
  __m256i lead_byte;
  __m256i trail_byte;
  std::size_t lead;
  std::ptrdiff_t trail_from_lead;
  std::string_view text;
  // The hits of the 32 bytes from q on, q being lead from their places.
  TOKENSURVEY_AVX2_INLINE __m256i Hits(const char* q) const {
    return _mm256_and_si256(_mm256_cmpeq_epi8(LoadAvx2(q), lead_byte),
                            _mm256_cmpeq_epi8(LoadAvx2(q + trail_from_lead), trail_byte));
  }
  TOKENSURVEY_AVX2_INLINE const char* First(const char* q, std::uint64_t mask) const {
    while (mask != 0) {
      const char* candidate = q + FirstBitAvx2(mask) - lead;
      if (TextAt(candidate, text)) return candidate;
      mask &= mask - 1;
    }
    return nullptr;
  }
};

// A step looks at kVectors vectors of 32 places from p on.
constexpr std::size_t kVectorPlaces = 32;

// The hits of a step ORed, in a tree.
template <std::size_t kVectors, typename Kind>
TOKENSURVEY_AVX2_INLINE __m256i AnyHitsAvx2(const Kind& kind, const char* p) {
  if constexpr (kVectors == 1) {
    return kind.Hits(p);
  } else {
    constexpr std::size_t kHalf = kVectors / 2;
    return _mm256_or_si256(AnyHitsAvx2<kHalf>(kind, p),
                           AnyHitsAvx2<kHalf>(kind, p + kHalf * kVectorPlaces));
  }
}

// The first answer of a step, or nullptr, by masks of 64 places in turn.
// The hits are those AnyHitsAvx2 made, which the compiler keeps.
template <std::size_t kVectors, typename Kind>
TOKENSURVEY_AVX2_INLINE const char* FirstAnswerAvx2(const Kind& kind, const char* p) {
  if constexpr (kVectors == 1) {
    return kind.First(p, MaskAvx2(kind.Hits(p)));
  } else if constexpr (kVectors == 2) {
    return kind.First(p, MaskAvx2(kind.Hits(p)) | MaskAvx2(kind.Hits(p + kVectorPlaces)) << 32);
  } else {
    constexpr std::size_t kHalf = kVectors / 2;
    if (const char* found = FirstAnswerAvx2<kHalf>(kind, p)) return found;
    return FirstAnswerAvx2<kHalf>(kind, p + kHalf * kVectorPlaces);
  }
}

// The widest step whose hits the registers hold while it is looked through.
constexpr std::size_t kKeptStep = 8;

// The first answer among the places of one step from p on, or nullptr: the
// hits tested together, and looked through only when there are some.
template <std::size_t kVectors, typename Kind>
TOKENSURVEY_AVX2_INLINE const char* StepAvx2(const Kind& kind, const char* p) {
  if constexpr (kVectors == 1) {
    return FirstAnswerAvx2<1>(kind, p);
  } else if constexpr (kVectors <= kKeptStep) {
    const __m256i any = AnyHitsAvx2<kVectors>(kind, p);
    if (_mm256_testz_si256(any, any) != 0) return nullptr;
    return FirstAnswerAvx2<kVectors>(kind, p);
  } else {
    constexpr std::size_t kHalf = kVectors / 2;
    const __m256i first_half = AnyHitsAvx2<kHalf>(kind, p);
    const __m256i any =
        _mm256_or_si256(first_half, AnyHitsAvx2<kHalf>(kind, p + kHalf * kVectorPlaces));
    if (_mm256_testz_si256(any, any) != 0) return nullptr;
    // Hidden from the compiler, so that it makes the hits of each half
    // again here rather than keep them all through every step, in more
    // registers than there are.
    const char* again = p;
    asm("" : "+r"(again));
    if (_mm256_testz_si256(first_half, first_half) != 0) {
      // The hits are all in the second half: no need to test it again.
      return FirstAnswerAvx2<kHalf>(kind, again + kHalf * kVectorPlaces);
    }
    if (const char* found = FirstAnswerAvx2<kHalf>(kind, again)) return found;
    return StepAvx2<kHalf>(kind, again + kHalf * kVectorPlaces);
  }
}

// Steps from begin + kOffset on, each twice as wide as the one before, up
// to the widest, which repeats; stops where the places before begin +
// places no longer fill the next step, and sets *next there. A search that
// ends soon (in a header, the next `{` is often a few lines away) pays for
// about as much as it looks at; the offsets are constants, and so are the
// tests of places.
template <std::size_t kVectors, std::size_t kOffset, typename Kind>
TOKENSURVEY_AVX2_INLINE const char* StepUpAvx2(const Kind& kind, const char* begin,
                                               std::ptrdiff_t places, const char** next) {
  constexpr std::size_t kPlaces = kVectors * kVectorPlaces;
  // The first step needs no test: the scan has the places for it.
  if (kOffset != 0 && places < static_cast<std::ptrdiff_t>(kOffset + kPlaces)) {
    *next = begin + kOffset;
    return nullptr;
  }
  if constexpr (kVectors < Kind::kWidestStep) {
    if (const char* found = StepAvx2<kVectors>(kind, begin + kOffset)) return found;
    return StepUpAvx2<2 * kVectors, kOffset + kPlaces>(kind, begin, places, next);
  } else {
    const char* p = begin + kOffset;
    for (const char* const last_step = begin + places - kPlaces; p <= last_step; p += kPlaces) {
      if (const char* found = StepAvx2<kVectors>(kind, p)) return found;
    }
    *next = p;
    return nullptr;
  }
}

// Steps from p on, each half as wide as the one before, each taken where
// the places before limit fill it: fewer than 32 remain then, p there.
template <std::size_t kVectors, typename Kind>
TOKENSURVEY_AVX2_INLINE const char* StepDownAvx2(const Kind& kind, const char*& p,
                                                 const char* limit) {
  constexpr auto kPlaces = static_cast<std::ptrdiff_t>(kVectors * kVectorPlaces);
  if (limit - p >= kPlaces) {
    if (const char* found = StepAvx2<kVectors>(kind, p)) return found;
    p += kPlaces;
  }
  if constexpr (kVectors > 1) {
    return StepDownAvx2<kVectors / 2>(kind, p, limit);
  } else {
    return nullptr;
  }
}

// The first answer among the places [begin, limit), of which there are at
// least 32, or nullptr: steps up from the kind's first step where the
// places fill it, then down, and the last fewer than 32 by
// one vector that ends at limit and overlaps places already looked at,
// their hits shifted off.
template <typename Kind>
TOKENSURVEY_AVX2_INLINE const char* ScanPlacesAvx2(const Kind& kind, const char* begin,
                                                   const char* limit) {
  const char* p = begin;
  if constexpr (Kind::kFirstStep == 1) {
    if (const char* found = StepUpAvx2<1, 0>(kind, begin, limit - begin, &p)) return found;
  } else if (limit - begin >= static_cast<std::ptrdiff_t>(Kind::kFirstStep * kVectorPlaces)) {
    if (const char* found = StepUpAvx2<Kind::kFirstStep, 0>(kind, begin, limit - begin, &p)) {
      return found;
    }
  }
  if (const char* found = StepDownAvx2<Kind::kWidestStep / 2>(kind, p, limit)) return found;
  if (p == limit) return nullptr;
  const char* const q = limit - kVectorPlaces;
  return kind.First(p, MaskAvx2(kind.Hits(q)) >> (p - q));
}

// A one-byte text in fewer places than one vector covers; apart, so that
// the vector search keeps no copy of the two bytes.
__attribute__((noinline)) const char* FindByteOrStopPlainly(const char* begin, const char* end,
                                                            char byte, char stop) {
  for (const char* p = begin; p != end; ++p) {
    if (*p == byte || *p == stop) return p;
  }
  return end;
}

// Each kind of search in a function of its own, called with what the
// caller was handed, so that none saves registers that only another needs:
// a header's search runs once per line that holds `{`, and that is where
// its cost lies.

__attribute__((target("avx2"), noinline)) const char* FindByteByLookupAvx2(const char* begin,
                                                                           const char* end,
                                                                           char byte, char stop) {
  if (end - begin < static_cast<std::ptrdiff_t>(kVectorPlaces)) {
    return FindByteOrStopPlainly(begin, end, byte, stop);
  }
  const ByteByLookupAvx2 kind{_mm256_and_si256(LookupRowAvx2(byte), LookupRowAvx2(stop))};
  const char* found = ScanPlacesAvx2(kind, begin, end);
  return found == nullptr ? end : found;
}

__attribute__((target("avx2"), noinline)) const char* FindByteByCompareAvx2(const char* begin,
                                                                            const char* end,
                                                                            char byte, char stop) {
  if (end - begin < static_cast<std::ptrdiff_t>(kVectorPlaces)) {
    return FindByteOrStopPlainly(begin, end, byte, stop);
  }
  const ByteByCompareAvx2 kind{_mm256_set1_epi8(byte), _mm256_set1_epi8(stop)};
  const char* found = ScanPlacesAvx2(kind, begin, end);
  return found == nullptr ? end : found;
}

__attribute__((target("avx2"), noinline)) const char* FindLongerTextAvx2(const char* begin,
                                                                         const char* end,
                                                                         std::string_view text,
                                                                         char stop) {
  const std::size_t tail = text.size() - 1;
  if (static_cast<std::size_t>(end - begin) < tail + kVectorPlaces) {
    return FindPlainly(begin, end, text, stop);
  }
  const std::size_t lead = LeadByteOf(text, stop);
  const std::size_t trail = 2 * lead < text.size() ? tail : 0;
  // The bytes before begin + lead are tested for the stop byte on their
  // own, those from the last place on after the vectors, each by one vector
  // that overlaps the block's first or last bytes.
  const __m256i stops = _mm256_set1_epi8(stop);
  if ((StopsAvx2(begin, stops) & ((std::uint64_t{1} << lead) - 1)) != 0) {
    return FindPlainly(begin, end, text, stop);
  }
  const TextAvx2 kind{_mm256_set1_epi8(text[lead]),
                      _mm256_set1_epi8(text[trail]),
                      stops,
                      lead,
                      static_cast<std::ptrdiff_t>(trail) - static_cast<std::ptrdiff_t>(lead),
                      text,
                      stop,
                      end - text.size()};
  if (const char* found = ScanPlacesAvx2(kind, begin + lead, end - tail + lead)) return found;
  // Text no longer fits, a stop byte still may.
  const std::size_t left = tail - lead;
  if (left >= kVectorPlaces) return FindByte(end - left, end, stop);
  const std::uint64_t at_end = StopsAvx2(end - kVectorPlaces, stops) >> (kVectorPlaces - left);
  return at_end == 0 ? end : end - left + std::countr_zero(at_end);
}

__attribute__((target("avx2"), noinline)) const char* FindByteAloneAvx2(const char* begin,
                                                                        const char* end,
                                                                        char byte) {
  if (end - begin < static_cast<std::ptrdiff_t>(kVectorPlaces)) {
    return FindByteOrStopPlainly(begin, end, byte, byte);
  }
  const char* found = ScanPlacesAvx2(ByteAloneAvx2{_mm256_set1_epi8(byte)}, begin, end);
  return found == nullptr ? end : found;
}

__attribute__((target("avx2"), noinline)) const char* FindLongerTextAloneAvx2(
    const char* begin, const char* end, std::string_view text) {
  const std::size_t tail = text.size() - 1;
  if (static_cast<std::size_t>(end - begin) < tail + kVectorPlaces) {
    if (static_cast<std::size_t>(end - begin) < text.size()) return end;
    return FindPlainly<false>(begin, end, text, 0);
  }
  const std::size_t lead = LeadByteOf(text, std::nullopt);
  const std::size_t trail = 2 * lead < text.size() ? tail : 0;
  const TextAloneAvx2 kind{_mm256_set1_epi8(text[lead]), _mm256_set1_epi8(text[trail]), lead,
                           static_cast<std::ptrdiff_t>(trail) - static_cast<std::ptrdiff_t>(lead),
                           text};
  const char* found = ScanPlacesAvx2(kind, begin + lead, end - tail + lead);
  return found == nullptr ? end : found;
}

const char* FindTextAvx2(const char* begin, const char* end, std::string_view text) {
  if (text.size() == 1) return FindByteAloneAvx2(begin, end, text.front());
  return FindLongerTextAloneAvx2(begin, end, text);
}

const char* FindTextOrStopAvx2(const char* begin, const char* end, std::string_view text,
                               char stop) {
  const char byte = text.front();
  if (text.size() == 1) {
    if (CanLookUpAvx2(byte, stop)) return FindByteByLookupAvx2(begin, end, byte, stop);
    return FindByteByCompareAvx2(begin, end, byte, stop);
  }
  // Where text begins with the stop byte, every place it begins is a stop
  // byte, which comes first.
  if (static_cast<std::size_t>(end - begin) < text.size() || byte == stop) {
    return FindByte(begin, end, stop);
  }
  return FindLongerTextAvx2(begin, end, text, stop);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

#ifdef TOKENSURVEY_GENERIC_VECTORS
using ByteVector = unsigned char __attribute__((vector_size(16)));

// The same steps with generic vectors. Without a mask instruction common
// to every target, a step only tells whether it holds a candidate; its
// places are then gone through one by one, which in source code is rare.
// The vectors stay inside this one function: passed by value they would
// change the calling convention on targets without a vector unit. Four
// vectors a step, tested together, then one.
template <bool kOneByte, bool kStops>
const char* FindTextOrStopByVectors(const char* begin, const char* end, std::string_view text,
                                    char stop) {
  constexpr std::size_t kStep = sizeof(ByteVector);
  const char* last_start = end - text.size();
  const std::size_t tail = text.size() - 1;
  ByteVector first{};
  ByteVector last{};
  ByteVector stops{};
  for (std::size_t i = 0; i < kStep; ++i) {
    first[i] = static_cast<unsigned char>(text.front());
    last[i] = static_cast<unsigned char>(text.back());
    stops[i] = static_cast<unsigned char>(stop);
  }
  const char* p = begin;
  for (std::size_t step = 4 * kStep; step >= kStep; step /= 4) {
    for (; static_cast<std::size_t>(last_start - p) >= step; p += step) {
      decltype(first == last) any{};  // no hit yet, in the type a compare gives
      for (std::size_t i = 0; i < step; i += kStep) {
        ByteVector at_first;
        std::memcpy(&at_first, p + i, kStep);
        auto hits = at_first == first;
        if constexpr (!kOneByte) {
          ByteVector at_last;
          std::memcpy(&at_last, p + i + tail, kStep);
          hits &= at_last == last;
        }
        if constexpr (kStops) hits |= at_first == stops;
        any |= hits;
      }
      std::array<std::uint64_t, 2> words{};
      static_assert(sizeof any == sizeof words);
      std::memcpy(words.data(), &any, sizeof words);
      if ((words[0] | words[1]) != 0) {
        for (const char* candidate = p; candidate != p + step; ++candidate) {
          if ((kStops && *candidate == stop) ||
              (*candidate == text.front() && RestMatches(candidate, text))) {
            return candidate;
          }
        }
      }
    }
  }
  return FindPlainly<kStops>(p, end, text, stop);
}

const char* FindTextOrStopVector(const char* begin, const char* end, std::string_view text,
                                 char stop) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return FindByte(begin, end, stop);
  if (text.size() == 1) return FindTextOrStopByVectors<true, true>(begin, end, text, stop);
  return FindTextOrStopByVectors<false, true>(begin, end, text, stop);
}

const char* FindTextVector(const char* begin, const char* end, std::string_view text) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return end;
  if (text.size() == 1) return FindTextOrStopByVectors<true, false>(begin, end, text, 0);
  return FindTextOrStopByVectors<false, false>(begin, end, text, 0);
}
#endif

// Built on memchr, which the C library runs with the widest vector
// instructions the processor has on every architecture it supports: it
// searches for the rarest byte of text and compares the whole text where one
// stands, then looks for a stop byte only before the text found. Every byte
// is looked at by memchr at most twice.
const char* FindTextMemchr(const char* begin, const char* end, std::string_view text) {
  if (static_cast<std::size_t>(end - begin) < text.size()) return end;
  const std::size_t anchor = RarestByteOf(text);
  // The anchor byte of every place text can begin: [begin, end - size].
  const char* from = begin + anchor;
  const char* const to = end - text.size() + anchor + 1;
  const char* found = end;
  while (from != to) {
    const char* at = FindByte(from, to, text[anchor]);
    if (at == to) break;
    const char* start = at - anchor;
    // The first and last bytes first: most places fail there, without a call.
    if (start[0] == text.front() && start[text.size() - 1] == text.back() &&
        std::memcmp(start, text.data(), text.size()) == 0) {
      found = start;
      break;
    }
    from = at + 1;
  }
  return found;
}

const char* FindTextOrStopMemchr(const char* begin, const char* end, std::string_view text,
                                 char stop) {
  // found itself when no stop byte comes first
  return FindByte(begin, FindTextMemchr(begin, end, text), stop);
}

// One row per implementation, in the order FindTextOrStop prefers them; a
// row whose function this build lacks holds a null one and says why.
#ifdef TOKENSURVEY_GENERIC_VECTORS
constexpr SearchVariant kVector{"vector", {FindTextOrStopVector, FindTextVector}, nullptr, ""};
#else
constexpr SearchVariant kVector{
    "vector", {}, nullptr, "not built: needs GCC's or clang's generic vectors"};
#endif
constexpr SearchVariant kMemchr{"memchr", {FindTextOrStopMemchr, FindTextMemchr}, nullptr, ""};

constexpr std::array kSearchRows = {
#ifdef TOKENSURVEY_AVX2
    SearchVariant{"avx2", {FindTextOrStopAvx2, FindTextAvx2}, HasAvx2, "this processor lacks AVX2"},
#else
    SearchVariant{"avx2", {}, nullptr, "not built: AVX2 is x86-64 only (GCC or clang)"},
#endif
#ifdef TOKENSURVEY_SSE2
    SearchVariant{"sse2", {FindTextOrStopSse2, FindTextSse2}, nullptr, ""},
#else
    SearchVariant{"sse2", {}, nullptr, kSse2Missing},
#endif
// Without a vector unit the generic vectors become plain word operations,
// which memchr outruns.
#ifdef TOKENSURVEY_VECTOR_UNIT
    kVector,
    kMemchr,
#else
    kMemchr,
    kVector,
#endif
};

}  // namespace

std::vector<SearchVariant> SearchVariants() {
#ifdef TOKENSURVEY_AVX2
  // Called while static objects are still being made (the tests list the
  // variants then), perhaps before the run-time support has looked at the
  // processor by itself.
  __builtin_cpu_init();
#endif
  return ListCpuVariants(kSearchRows);
}

SearchFunctions FirstRunningSearch() {
#ifdef TOKENSURVEY_AVX2
  __builtin_cpu_init();  // as in SearchVariants
#endif
  return FirstRunning<kSearchRows>();
}

const char* FindByte(const char* begin, const char* end, char byte) {
  if (begin == end) return end;
  const void* hit =
      std::memchr(begin, static_cast<unsigned char>(byte), static_cast<std::size_t>(end - begin));
  return hit == nullptr ? end : static_cast<const char*>(hit);
}

const char* FindTextOrStop(const char* begin, const char* end, std::string_view text, char stop) {
  return CallFirstRunning<kSearchRows>(
      [&](const SearchFunctions& search) { return search.find(begin, end, text, stop); });
}

}  // namespace tokensurvey
