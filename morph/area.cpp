// area.cpp -- area sampling of one line of RGB pixels (see area.h for what an
// output pixel is). A line is sampled in two steps: a table of the source line
// (each pixel's samples as floats, and where a block of output pixels needs them the
// sums before each pixel), then for every output pixel the integral of the line over
// its interval divided by its width: as weights of the three pixels it can touch
// when it is short, else read off the sums at the interval's two ends. With AVX-512
// the table is three planes of floats, one a channel, and sixteen output pixels are
// sampled a vector (sampleLine16); the other sets take one pixel's three channels a
// vector. Both do the same float operations in the same order.

// Functions that take or return vectors of eight floats draw the compiler's warning
// that AVX passes them differently, when it builds them for SSE2. None is ever
// called: each is inlined into the build of its own instruction set
// (instruction_set.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "morph/area.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "curvemath/instruction_set.h"

namespace mw {

namespace {

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// Lanes of floats and 32-bit integers, four (SSE2) or eight (AVX2 and AVX-512),
// and the conversions between them. (Spelled out per width: GCC 12 drops a
// vector_size attribute whose size depends on a template parameter.)
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));
template <int kLanes>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    using F = Floats4;
    using I = Ints4;
};
template <>
struct LaneTypes<8> {
    using F = Floats8;
    using I = Ints8;
};
#define AREA_CONVERSIONS(F, I)                                            \
    [[gnu::always_inline]] inline I truncated(const F& v) {               \
        return __builtin_convertvector(v, I);                             \
    }                                                                     \
    [[gnu::always_inline]] inline F asFloats(const I& v) {                \
        return __builtin_convertvector(v, F);                             \
    }
AREA_CONVERSIONS(Floats4, Ints4)
AREA_CONVERSIONS(Floats8, Ints8)
#undef AREA_CONVERSIONS

// Output pixels whose interval ends are worked out together before their samples.
constexpr int kBlock = 64;

// How many of a sample type's units make a level.
template <typename Sample>
constexpr float kUnitsPerLevel = sizeof(Sample) == 1 ? 1.0f : 256.0f;

// Where output pixel k reads the table. Every interval inside the line that ends
// less than two pixels past the start of its first pixel (a stretch, or a shrink
// by less than 2) is read as the weights of three consecutive pixels; a block of
// pixels with a wider interval, or one reaching beyond the line's ends, through
// the sums of the samples: the interval's ends as a table entry and
// the share of that entry's pixel before the end, the parts of the interval
// beyond the line's start and end, and the factor from the integral to the output
// (one over the interval's width, in output units).
struct Reading {
    // Room for whole vectors past the last pixel of a block.
    static constexpr int kRoom = kBlock + 16;
    int32_t first[kRoom], last[kRoom];
    float firstShare[kRoom], lastShare[kRoom];
    float beforeStart[kRoom], afterEnd[kRoom];
    float factor[kRoom];
    // The same interval as weights of the entry's pixel and the two after it,
    // times the factor, where it ends within two pixels of its start.
    float near0[kRoom], near1[kRoom], near2[kRoom];
};

// One pixel's three samples as 32-bit integers (the fourth lane zero). `wide`:
// the four samples from the pixel's first on may be read at once (the pixel is
// not the line's last in memory, so the fourth lies before the next pixel).
[[gnu::always_inline]] inline __m128i samplesOf(const uint8_t* p, bool wide) {
    uint32_t word;
    if (wide) {
        std::memcpy(&word, p, 4);
        word &= 0xFFFFFFu;
    } else {
        word = p[0] | p[1] << 8 | p[2] << 16;
    }
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero),
                              zero);
}
[[gnu::always_inline]] inline __m128i samplesOf(const uint16_t* p, bool wide) {
    uint64_t word;
    if (wide) {
        std::memcpy(&word, p, 8);
        word &= 0xFFFFFFFFFFFFull;
    } else {
        word = p[0] | static_cast<uint64_t>(p[1]) << 16 | static_cast<uint64_t>(p[2]) << 32;
    }
    return _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(word)),
                              _mm_setzero_si128());
}

// SSSE3's byte shuffle as the builtin it wraps: the wrapper would have to be inlined
// into a function built for SSSE3, the builtin is expanded in the build of the set
// that calls it (AVX2 or AVX-512) and never in the SSE2 one.
[[gnu::always_inline]] inline __m128i shuffleBytes(__m128i bytes, __m128i order) {
    return reinterpret_cast<__m128i>(__builtin_ia32_pshufb128(reinterpret_cast<__v16qi>(bytes),
                                                              reinterpret_cast<__v16qi>(order)));
}

// Pixels 0 .. the returned count - 1 of a row of bytes (three a pixel, side by
// side) into the table, four at a time from 16 bytes, where the byte shuffle of
// SSSE3 is there (with AVX2 and AVX-512); the same values as one at a time.
template <typename Isa>
[[gnu::always_inline]] inline int putRowOfBytes(const uint8_t* row, int length, AreaEntry* table) {
    if constexpr (std::is_same_v<Isa, Sse2>) {
        return 0;
    } else {
        const __m128i spread[4] = {
            _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, -1, -1, -1, -1),
            _mm_setr_epi8(3, -1, -1, -1, 4, -1, -1, -1, 5, -1, -1, -1, -1, -1, -1, -1),
            _mm_setr_epi8(6, -1, -1, -1, 7, -1, -1, -1, 8, -1, -1, -1, -1, -1, -1, -1),
            _mm_setr_epi8(9, -1, -1, -1, 10, -1, -1, -1, 11, -1, -1, -1, -1, -1, -1, -1)};
        int i = 0;
        // While the 16 bytes read lie within the row's 3 * length.
        for (; 3 * i + 16 <= 3 * length; i += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * i));
            for (int p = 0; p < 4; ++p)
                _mm_store_ps(table[i + p].value,
                             _mm_cvtepi32_ps(shuffleBytes(bytes, spread[p])));
        }
        return i;
    }
}

// The samples of pixels first .. length - 1 of a line into its table as floats
// (entries length, length + 1 and length + 2 zero: the three pixels read from the
// last one on).
template <typename Sample>
[[gnu::always_inline]] inline void putValues(const Sample* source, ptrdiff_t stride, int first,
                                             int length, AreaEntry* table) {
    // The pixel at the highest address is read sample by sample.
    const int highest = stride < 0 ? 0 : length - 1;
    source += first * stride;
    for (int i = first; i < length; ++i, source += stride)
        _mm_store_ps(table[i].value, _mm_cvtepi32_ps(samplesOf(source, i != highest)));
    for (int i = length; i < length + 3; ++i) _mm_store_ps(table[i].value, _mm_setzero_ps());
}

// The sums of the samples before each pixel, and of the whole line at `length`.
void putSums(int length, AreaEntry* table) {
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i <= length; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(table[i].before), sum);
        sum = _mm_add_epi32(sum, _mm_cvttps_epi32(_mm_load_ps(table[i].value)));
    }
}

// One vector of intervals: the ends taken (far edges at the far limits, a narrow
// interval one pixel wide about its middle), clamped into the line, as entries and
// shares, and what lies beyond the line's ends.
template <typename F, typename I>
struct Intervals {
    I i, j;                     // the entries of the two ends
    F firstShare, lastShare;    // the shares of their pixels before the ends
    F beforeStart, afterEnd;    // the parts beyond the line's ends
    F factor;                   // from the integral to the output
};

template <int kLanes>
[[gnu::always_inline]] inline auto intervalsAt(const float* at, int length, float unitsRatio) {
    using F = typename LaneTypes<kLanes>::F;
    using I = typename LaneTypes<kLanes>::I;
    const F end = F{} + static_cast<float>(length);
    const F lowest = F{} - kAreaFar, highest = end + kAreaFar;
    const F zero = F{}, one = F{} + 1.0f, half = F{} + 0.5f;
    F a, b;
    std::memcpy(&a, at, sizeof a);
    std::memcpy(&b, at + 1, sizeof b);
    // Far edges (and NaN, which fails both comparisons) come to the far limits.
    a = a > lowest ? (a < highest ? a : highest) : lowest;
    b = b > lowest ? (b < highest ? b : highest) : lowest;
    F lo = a < b ? a : b;
    F hi = a < b ? b : a;
    const F width = hi - lo;
    // Narrower than a pixel: one pixel's width about the middle.
    const F middle = (lo + hi) * half;
    const auto narrow = width < one;
    lo = narrow ? middle - half : lo;
    hi = narrow ? middle + half : hi;
    const F taken = narrow ? one : width;
    Intervals<F, I> v;
    v.beforeStart = (hi < zero ? hi : zero) - (lo < zero ? lo : zero);
    v.afterEnd = (hi > end ? hi : end) - (lo > end ? lo : end);
    const F from = lo < zero ? zero : (lo > end ? end : lo);
    const F to = hi < zero ? zero : (hi > end ? end : hi);
    v.i = truncated(from);  // from >= 0: truncation is floor
    v.j = truncated(to);
    v.firstShare = from - asFloats(v.i);
    v.lastShare = to - asFloats(v.j);
    v.factor = unitsRatio / taken;
    return v;
}

// The readings of output pixels first .. first + count - 1 (count <= kBlock), in
// vectors of kLanes floats: the lanes do each pixel's operations as one would one
// at a time, so every instruction set gives the same readings. First the entries
// and the three weights; only where some interval of the block reaches beyond the
// line's ends, or two pixels past the start of its first, the readings of the sums
// too. Returns whether the block needs the sums.
template <int kLanes>
[[gnu::always_inline]] inline bool readIntervals(const float* edges, int count, int length,
                                                 float unitsRatio, Reading& r) {
    using F = typename LaneTypes<kLanes>::F;
    using I = typename LaneTypes<kLanes>::I;
    // The block's edges, the last one repeated to whole vectors.
    float at[kBlock + kLanes];
    std::copy_n(edges, count + 1, at);
    std::fill(at + count + 1, at + kBlock + kLanes, edges[count]);
    const F zero = F{}, one = F{} + 1.0f;
    const I two = I{} + 2;
    F beyond = zero;  // the parts beyond the ends, summed (never negative)
    I wide = I{};     // where an interval ends two pixels or more past its start
    for (int k = 0; k < count; k += kLanes) {
        const auto v = intervalsAt<kLanes>(at + k, length, unitsRatio);
        beyond += v.beforeStart + v.afterEnd;
        const I span = v.j - v.i;
        wide |= span > two;
        const F near0 =
            (span == I{} ? v.lastShare - v.firstShare : one - v.firstShare) * v.factor;
        const F near1 = (span == I{} ? zero : (span == two - 1 ? v.lastShare : one)) * v.factor;
        const F near2 = (span == two ? v.lastShare : zero) * v.factor;
        std::memcpy(r.first + k, &v.i, sizeof v.i);
        std::memcpy(r.near0 + k, &near0, sizeof near0);
        std::memcpy(r.near1 + k, &near1, sizeof near1);
        std::memcpy(r.near2 + k, &near2, sizeof near2);
    }
    bool sums = false;
    for (int lane = 0; lane < kLanes; ++lane) sums |= beyond[lane] != 0.0f || wide[lane] != 0;
    if (!sums) return false;
    for (int k = 0; k < count; k += kLanes) {
        const auto v = intervalsAt<kLanes>(at + k, length, unitsRatio);
        std::memcpy(r.last + k, &v.j, sizeof v.j);
        std::memcpy(r.firstShare + k, &v.firstShare, sizeof v.firstShare);
        std::memcpy(r.lastShare + k, &v.lastShare, sizeof v.lastShare);
        std::memcpy(r.beforeStart + k, &v.beforeStart, sizeof v.beforeStart);
        std::memcpy(r.afterEnd + k, &v.afterEnd, sizeof v.afterEnd);
        std::memcpy(r.factor + k, &v.factor, sizeof v.factor);
    }
    return true;
}

// Three samples (in the lanes 0..2 of q, each 0..the type's largest) at `to`, and
// one sample more, which the next pixel writes over (`to` has room for it).
[[gnu::always_inline]] inline void putSamples(__m128i q, uint8_t* to) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(to, &word, 4);
}
[[gnu::always_inline]] inline void putSamples(__m128i q, uint16_t* to) {
    // Unsigned 16-bit packing from SSE2's signed one: moved down by 32768 and back.
    const __m128i offset = _mm_set1_epi32(32768);
    const __m128i signedHalves = _mm_packs_epi32(_mm_sub_epi32(q, offset), q);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                     _mm_xor_si128(signedHalves, _mm_set1_epi16(-32768)));
}

// Output pixels of one block whose intervals are all read as three weights.
template <typename Out>
[[gnu::always_inline]] inline void sampleNear(const AreaEntry* table, const Reading& r, int count,
                                              Out* block) {
    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 0; k < count; ++k) {
        const AreaEntry* p = table + r.first[k];
        __m128 v = _mm_mul_ps(_mm_load_ps(p[0].value), _mm_set1_ps(r.near0[k]));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_load_ps(p[1].value), _mm_set1_ps(r.near1[k])));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_load_ps(p[2].value), _mm_set1_ps(r.near2[k])));
        putSamples(_mm_cvttps_epi32(_mm_add_ps(v, half)), block + 3 * k);
    }
}

// Output pixels of one block from the sums, into `block` (three samples a pixel,
// one to spare).
template <typename Out>
[[gnu::always_inline]] inline void sampleBlock(const AreaEntry* table, const Reading& r, int count,
                                               __m128 startValue, __m128 endValue, Out* block) {
    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 0; k < count; ++k) {
        const AreaEntry& a = table[r.first[k]];
        const AreaEntry& b = table[r.last[k]];
        // The integral from the line's start to each end, subtracted: the whole
        // pixels between them as an exact integer sum, the partial ones by their
        // shares, and the parts beyond the line's ends by its end pixels.
        const __m128i whole = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(b.before)),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(a.before)));
        __m128 integral = _mm_cvtepi32_ps(whole);
        integral = _mm_add_ps(integral, _mm_mul_ps(_mm_set1_ps(r.lastShare[k]), _mm_load_ps(b.value)));
        integral = _mm_sub_ps(integral, _mm_mul_ps(_mm_set1_ps(r.firstShare[k]), _mm_load_ps(a.value)));
        integral = _mm_add_ps(integral, _mm_mul_ps(_mm_set1_ps(r.beforeStart[k]), startValue));
        integral = _mm_add_ps(integral, _mm_mul_ps(_mm_set1_ps(r.afterEnd[k]), endValue));
        // Never below 0 nor above the largest sample (the integral lies between the
        // width times the least and the greatest sample); the packing saturates.
        const __m128 rounded = _mm_add_ps(_mm_mul_ps(integral, _mm_set1_ps(r.factor[k])), half);
        putSamples(_mm_cvttps_epi32(rounded), block + 3 * k);
    }
}

// With AVX-512 a block is sampled sixteen output pixels a vector, the source's
// channels apart (three planes of floats): the lanes do each pixel's operations of
// sampleNear and sampleBlock, channel by channel, in the same order, so the samples
// are the same bits. A block takes the sums where it would with the other sets.

// GCC 12's unmasked AVX-512 intrinsics start from an undefined vector that draws a
// false warning of a variable used uninitialized; these take every lane of the
// masked ones instead (the same instructions).
constexpr __mmask16 kAll = 0xFFFF;
[[gnu::target("avx512f,avx512dq")]] inline __m512i gatherInts(__m512i at, const void* base,
                                                              int scale) {
    switch (scale) {
        case 1:
            return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, base, 1);
        case 2:
            return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, base, 2);
        default:
            return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, base, 4);
    }
}
[[gnu::target("avx512f,avx512dq")]] inline __m512 gatherFloats(__m512i at, const float* base) {
    return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll, at, base, 4);
}
[[gnu::target("avx512f,avx512dq")]] inline __m512i shiftedDown(__m512i v, unsigned bits) {
    return _mm512_mask_srli_epi32(v, kAll, v, bits);
}
[[gnu::target("avx512f,avx512dq")]] inline __m512 asFloats16(__m512i v) {
    return _mm512_mask_cvtepi32_ps(_mm512_setzero_ps(), kAll, v);
}
[[gnu::target("avx512f,avx512dq")]] inline __m512i truncated16(__m512 v) {
    return _mm512_mask_cvttps_epi32(_mm512_setzero_si512(), kAll, v);
}
[[gnu::target("avx512f,avx512dq")]] inline __m512i within(__m512i v, int least, int most) {
    v = _mm512_mask_max_epi32(v, kAll, v, _mm512_set1_epi32(least));
    return _mm512_mask_min_epi32(v, kAll, v, _mm512_set1_epi32(most));
}

// Floats a plane holds past the line's last pixel: zeros, read by the three pixels
// from the last one on and by a window of 32 from any pixel of the line.
constexpr int kPlaneRoom = 32;

// The lanes of the channels of sixteen pixels side by side (48 samples in three
// vectors a, b, c): channel ch of pixel l is sample 3l + ch, picked from a and b
// first (16 on), then from that and c (16 on).
struct Deals {
    alignas(64) int32_t fromAB[3][16];
    alignas(64) int32_t fromC[3][16];
};
constexpr Deals dealsOfChannels() {
    Deals d{};
    for (int ch = 0; ch < 3; ++ch) {
        for (int l = 0; l < 16; ++l) {
            const int sample = 3 * l + ch;
            d.fromAB[ch][l] = sample < 32 ? sample : 0;
            d.fromC[ch][l] = sample < 32 ? l : 16 + sample - 32;
        }
    }
    return d;
}
constexpr Deals kDeals = dealsOfChannels();

// Sixteen pixels' channels into the planes from `at` on.
[[gnu::target("avx512f,avx512dq")]] inline void putSixteen(const __m512i* channel, float* at,
                                                           int stride) {
    for (int ch = 0; ch < 3; ++ch) _mm512_storeu_ps(at + ch * stride, asFloats16(channel[ch]));
}

// The source line's samples into three planes of `stride` floats each, sixteen
// pixels at a time: pixels side by side read whole and dealt into the channels;
// else gathered, reading four samples from a pixel's first (so never the pixel at
// the highest address, whose fourth may lie past the line).
template <typename Source>
[[gnu::target("avx512f,avx512dq")]] void putPlanes(const Source* source, ptrdiff_t sourceStride,
                                                   int length, float* planes, int stride) {
    float* red = planes;
    float* green = planes + stride;
    float* blue = planes + 2 * stride;
    const auto putOne = [&](int i) {
        const Source* p = source + i * sourceStride;
        red[i] = static_cast<float>(p[0]);
        green[i] = static_cast<float>(p[1]);
        blue[i] = static_cast<float>(p[2]);
    };
    constexpr bool kBytes = sizeof(Source) == 1;
    int i = 0;
    if (sourceStride == 3) {
        for (; i + 16 <= length; i += 16) {
            __m512i s[3], channel[3];
            for (int part = 0; part < 3; ++part) {
                const Source* p = source + 3 * i + 16 * part;
                if constexpr (kBytes)
                    s[part] = _mm512_maskz_cvtepu8_epi32(
                        kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                else
                    s[part] = _mm512_maskz_cvtepu16_epi32(
                        kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
            }
            for (int ch = 0; ch < 3; ++ch) {
                const __m512i ab =
                    _mm512_permutex2var_epi32(s[0], _mm512_load_si512(kDeals.fromAB[ch]), s[1]);
                channel[ch] =
                    _mm512_permutex2var_epi32(ab, _mm512_load_si512(kDeals.fromC[ch]), s[2]);
            }
            putSixteen(channel, planes + i, stride);
        }
    } else if ((sourceStride < 0 ? -sourceStride : sourceStride) * length < (1 << 30)) {
        // Gathers take 32-bit offsets.
        const int from = sourceStride < 0 ? 1 : 0;
        const int to = sourceStride > 0 ? length - 1 : length;
        for (; i < from; ++i) putOne(i);
        const __m512i lanes =
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512i step = _mm512_set1_epi32(static_cast<int>(16 * sourceStride));
        __m512i offsets = _mm512_mullo_epi32(_mm512_add_epi32(lanes, _mm512_set1_epi32(from)),
                                             _mm512_set1_epi32(static_cast<int>(sourceStride)));
        for (; i + 16 <= to; i += 16, offsets = _mm512_add_epi32(offsets, step)) {
            __m512i channel[3];
            if constexpr (kBytes) {
                const __m512i w = gatherInts(offsets, source, 1);
                const __m512i byte = _mm512_set1_epi32(0xFF);
                channel[0] = _mm512_and_si512(w, byte);
                channel[1] = _mm512_and_si512(shiftedDown(w, 8), byte);
                channel[2] = _mm512_and_si512(shiftedDown(w, 16), byte);
            } else {
                // Eight pixels' four samples a gather: red and green in the low half
                // of each, blue in the high half.
                const __m512i low = _mm512_mask_i32gather_epi64(
                    _mm512_setzero_si512(), 0xFF, _mm512_maskz_extracti64x4_epi64(0xFF, offsets, 0),
                    source, 2);
                const __m512i high = _mm512_mask_i32gather_epi64(
                    _mm512_setzero_si512(), 0xFF, _mm512_maskz_extracti64x4_epi64(0xFF, offsets, 1),
                    source, 2);
                const __m512i even =
                    _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
                const __m512i redGreen = _mm512_permutex2var_epi32(low, even, high);
                const __m512i blue = _mm512_permutex2var_epi32(
                    low, _mm512_add_epi32(even, _mm512_set1_epi32(1)), high);
                const __m512i word = _mm512_set1_epi32(0xFFFF);
                channel[0] = _mm512_and_si512(redGreen, word);
                channel[1] = shiftedDown(redGreen, 16);
                channel[2] = _mm512_and_si512(blue, word);
            }
            putSixteen(channel, planes + i, stride);
        }
    }
    for (; i < length; ++i) putOne(i);
    for (float* plane : {red, green, blue}) std::fill(plane + length, plane + stride, 0.0f);
}

// The sums of each plane's samples before each pixel, and of the whole line at
// `length` (exact integers).
inline void putPlaneSums(const float* planes, int stride, int length, int32_t* sums) {
    for (int ch = 0; ch < 3; ++ch) {
        const float* plane = planes + ch * stride;
        int32_t* sum = sums + ch * (length + 1);
        int32_t s = 0;
        for (int i = 0; i <= length; ++i) {
            sum[i] = s;
            if (i < length) s += static_cast<int32_t>(plane[i]);
        }
    }
}

// Sixteen outputs' samples of one channel (rounded, as 32-bit integers) kept within
// the output type the way putSamples' packing keeps them.
template <typename Out>
[[gnu::target("avx512f,avx512dq")]] inline __m512i saturated(__m512i q) {
    if constexpr (sizeof(Out) == 1) return within(q, 0, 255);
    // Moved down by 32768 (wrapping), kept within 16 signed bits, moved back.
    const __m512i offset = _mm512_set1_epi32(32768);
    const __m512i down = _mm512_sub_epi32(q, offset);
    return _mm512_add_epi32(within(down, -32768, 32767), offset);
}

// Sample o of sixteen pixels side by side is channel o % 3 of pixel o / 3: the
// lanes picked for each third of them from red and green (16 on), then from that
// and blue (16 on).
struct Picks {
    alignas(64) int32_t redGreen[3][16];
    alignas(64) int32_t blue[3][16];
};
constexpr Picks picksOfPixels() {
    Picks p{};
    for (int part = 0; part < 3; ++part) {
        for (int l = 0; l < 16; ++l) {
            const int o = 16 * part + l, pixel = o / 3, channel = o % 3;
            p.redGreen[part][l] = channel == 1 ? 16 + pixel : pixel;
            p.blue[part][l] = channel == 2 ? 16 + pixel : l;
        }
    }
    return p;
}
constexpr Picks kPicks = picksOfPixels();

// Sixteen output pixels' three channels into `to`, three samples a pixel side by side.
template <typename Out>
[[gnu::target("avx512f,avx512dq")]] inline void putPixels(__m512i red, __m512i green, __m512i blue,
                                                          Out* to) {
    red = saturated<Out>(red);
    green = saturated<Out>(green);
    blue = saturated<Out>(blue);
    for (int part = 0; part < 3; ++part) {
        const __m512i redGreen =
            _mm512_permutex2var_epi32(red, _mm512_load_si512(kPicks.redGreen[part]), green);
        const __m512i all =
            _mm512_permutex2var_epi32(redGreen, _mm512_load_si512(kPicks.blue[part]), blue);
        if constexpr (sizeof(Out) == 1)
            _mm512_mask_cvtepi32_storeu_epi8(to + 16 * part, kAll, all);
        else
            _mm512_mask_cvtepi32_storeu_epi16(to + 16 * part, kAll, all);
    }
}

// x < limit ? x : limit, and x > limit ? x : limit.
[[gnu::target("avx512f,avx512dq")]] inline __m512 below(__m512 x, __m512 limit) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, limit, _CMP_LT_OS), limit, x);
}
[[gnu::target("avx512f,avx512dq")]] inline __m512 above(__m512 x, __m512 limit) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, limit, _CMP_GT_OS), limit, x);
}

// readIntervals, sixteen pixels a vector: each lane does intervalsAt's and the
// weights' operations in the same order, and every reading is written (for the
// vectors up to count rounded up to 16); the need for the sums is decided, as
// readIntervals decides it for vectors of eight, by the pixels up to count rounded
// up to 8.
[[gnu::target("avx512f,avx512dq")]] inline bool readIntervals16(const float* edges, int count,
                                                                int length, float unitsRatio,
                                                                Reading& r) {
    const __m512 end = _mm512_set1_ps(static_cast<float>(length));
    const __m512 lowest = _mm512_set1_ps(-kAreaFar);
    const __m512 highest = _mm512_add_ps(end, _mm512_set1_ps(kAreaFar));
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 half = _mm512_set1_ps(0.5f), ratio = _mm512_set1_ps(unitsRatio);
    const __m512 last = _mm512_set1_ps(edges[count]);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const int decided = (count + 7) / 8 * 8;
    __mmask16 sums = 0;
    for (int k = 0; k < count; k += 16) {
        // The intervals' ends past the last edge are the last edge, far ones at the
        // limits (NaN fails both comparisons).
        __m512 a = _mm512_mask_loadu_ps(
            last, _mm512_cmplt_epi32_mask(lanes, _mm512_set1_epi32(count + 1 - k)), edges + k);
        __m512 b = _mm512_mask_loadu_ps(
            last, _mm512_cmplt_epi32_mask(lanes, _mm512_set1_epi32(count - k)), edges + k + 1);
        a = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, lowest, _CMP_GT_OS), lowest,
                                 below(a, highest));
        b = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(b, lowest, _CMP_GT_OS), lowest,
                                 below(b, highest));
        const __mmask16 rising = _mm512_cmp_ps_mask(a, b, _CMP_LT_OS);
        __m512 lo = _mm512_mask_blend_ps(rising, b, a);
        __m512 hi = _mm512_mask_blend_ps(rising, a, b);
        const __m512 width = _mm512_sub_ps(hi, lo);
        const __m512 middle = _mm512_mul_ps(_mm512_add_ps(lo, hi), half);
        const __mmask16 narrow = _mm512_cmp_ps_mask(width, one, _CMP_LT_OS);
        lo = _mm512_mask_blend_ps(narrow, lo, _mm512_sub_ps(middle, half));
        hi = _mm512_mask_blend_ps(narrow, hi, _mm512_add_ps(middle, half));
        const __m512 taken = _mm512_mask_blend_ps(narrow, width, one);
        const __m512 beforeStart = _mm512_sub_ps(below(hi, zero), below(lo, zero));
        const __m512 afterEnd = _mm512_sub_ps(above(hi, end), above(lo, end));
        // lo < 0 ? 0 : (lo > end ? end : lo), and the same of hi.
        const __m512 from = _mm512_mask_blend_ps(
            _mm512_cmp_ps_mask(lo, zero, _CMP_LT_OS),
            _mm512_mask_blend_ps(_mm512_cmp_ps_mask(lo, end, _CMP_GT_OS), lo, end), zero);
        const __m512 to = _mm512_mask_blend_ps(
            _mm512_cmp_ps_mask(hi, zero, _CMP_LT_OS),
            _mm512_mask_blend_ps(_mm512_cmp_ps_mask(hi, end, _CMP_GT_OS), hi, end), zero);
        const __m512i i = truncated16(from), j = truncated16(to);  // from, to >= 0: floor
        const __m512 firstShare = _mm512_sub_ps(from, asFloats16(i));
        const __m512 lastShare = _mm512_sub_ps(to, asFloats16(j));
        // Divided by 1 (every interval narrow, the usual stretch) the ratio stays as it is.
        const __m512 factor = narrow == kAll ? ratio : _mm512_div_ps(ratio, taken);
        const __m512i span = _mm512_sub_epi32(j, i);
        const __mmask16 none = _mm512_cmpeq_epi32_mask(span, _mm512_setzero_si512());
        const __mmask16 oneMore = _mm512_cmpeq_epi32_mask(span, _mm512_set1_epi32(1));
        const __mmask16 twoMore = _mm512_cmpeq_epi32_mask(span, _mm512_set1_epi32(2));
        const __m512 near0 =
            _mm512_mul_ps(_mm512_mask_blend_ps(none, _mm512_sub_ps(one, firstShare),
                                               _mm512_sub_ps(lastShare, firstShare)),
                          factor);
        const __m512 near1 = _mm512_mul_ps(
            _mm512_mask_blend_ps(none, _mm512_mask_blend_ps(oneMore, one, lastShare), zero),
            factor);
        const __m512 near2 = _mm512_mul_ps(_mm512_mask_blend_ps(twoMore, zero, lastShare), factor);
        const __mmask16 counted = _mm512_cmplt_epi32_mask(lanes, _mm512_set1_epi32(decided - k));
        sums |=
            counted & (_mm512_cmp_ps_mask(_mm512_add_ps(beforeStart, afterEnd), zero, _CMP_NEQ_UQ) |
                       _mm512_cmpgt_epi32_mask(span, _mm512_set1_epi32(2)));
        _mm512_storeu_si512(r.first + k, i);
        _mm512_storeu_si512(r.last + k, j);
        _mm512_storeu_ps(r.near0 + k, near0);
        _mm512_storeu_ps(r.near1 + k, near1);
        _mm512_storeu_ps(r.near2 + k, near2);
        _mm512_storeu_ps(r.firstShare + k, firstShare);
        _mm512_storeu_ps(r.lastShare + k, lastShare);
        _mm512_storeu_ps(r.beforeStart + k, beforeStart);
        _mm512_storeu_ps(r.afterEnd + k, afterEnd);
        _mm512_storeu_ps(r.factor + k, factor);
    }
    return sums != 0;
}

// sampleNear, sixteen pixels a vector: a pixel's three source pixels read from a
// window of 32 of each plane where the vector's entries lie within it, else gathered.
template <typename Out>
[[gnu::target("avx512f,avx512dq")]] void sampleNear16(const float* planes, int stride,
                                                      const Reading& r, int count, Out* block) {
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
    for (int k = 0; k < count; k += 16) {
        const __m512i entry = _mm512_loadu_si512(r.first + k);
        const int base = r.first[k];
        const __m512i at = _mm512_sub_epi32(entry, _mm512_set1_epi32(base));
        // Unsigned: an entry before the base is far outside.
        const bool window = _mm512_cmpgt_epu32_mask(at, _mm512_set1_epi32(kPlaneRoom - 3)) == 0;
        const __m512 near0 = _mm512_loadu_ps(r.near0 + k);
        const __m512 near1 = _mm512_loadu_ps(r.near1 + k);
        const __m512 near2 = _mm512_loadu_ps(r.near2 + k);
        __m512i q[3];
        for (int ch = 0; ch < 3; ++ch) {
            const float* plane = planes + ch * stride;
            __m512 p0, p1, p2;
            if (window) {
                const __m512 lo = _mm512_loadu_ps(plane + base);
                const __m512 hi = _mm512_loadu_ps(plane + base + 16);
                p0 = _mm512_permutex2var_ps(lo, at, hi);
                p1 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(at, one), hi);
                p2 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(at, two), hi);
            } else {
                p0 = gatherFloats(entry, plane);
                p1 = gatherFloats(_mm512_add_epi32(entry, one), plane);
                p2 = gatherFloats(_mm512_add_epi32(entry, two), plane);
            }
            __m512 v = _mm512_mul_ps(p0, near0);
            v = _mm512_add_ps(v, _mm512_mul_ps(p1, near1));
            v = _mm512_add_ps(v, _mm512_mul_ps(p2, near2));
            q[ch] = truncated16(_mm512_add_ps(v, half));
        }
        putPixels(q[0], q[1], q[2], block + 3 * k);
    }
}

// Intervals of sampleBlock16 spanning at most this many pixels sum their whole
// pixels' samples directly: in float, exact (below 2^24), the same value as the
// difference of the sums in integers turned into a float.
constexpr int kShortSpan = 8;

// sampleBlock, sixteen pixels a vector: the whole pixels of short intervals summed
// from a window of 32 of each plane, of others read off the sums before each pixel
// (made once a line, when first needed).
template <typename Out>
[[gnu::target("avx512f,avx512dq")]] void sampleBlock16(const float* planes, int stride, int length,
                                                       const Reading& r, int count,
                                                       AreaScratch& scratch, bool& summed,
                                                       Out* block) {
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i room = _mm512_set1_epi32(kPlaneRoom - 1);
    for (int k = 0; k < count; k += 16) {
        const __m512i i = _mm512_loadu_si512(r.first + k);
        const __m512i j = _mm512_loadu_si512(r.last + k);
        const __m512 firstShare = _mm512_loadu_ps(r.firstShare + k);
        const __m512 lastShare = _mm512_loadu_ps(r.lastShare + k);
        const __m512 beforeStart = _mm512_loadu_ps(r.beforeStart + k);
        const __m512 afterEnd = _mm512_loadu_ps(r.afterEnd + k);
        const __m512 factor = _mm512_loadu_ps(r.factor + k);
        const int base = r.first[k];
        const __m512i atI = _mm512_sub_epi32(i, _mm512_set1_epi32(base));
        const __m512i atJ = _mm512_sub_epi32(j, _mm512_set1_epi32(base));
        const __m512i span = _mm512_sub_epi32(j, i);
        // Unsigned: an entry before the base, or a span backwards, is far outside.
        const bool window =
            (_mm512_cmpgt_epu32_mask(atI, room) | _mm512_cmpgt_epu32_mask(atJ, room) |
             _mm512_cmpgt_epu32_mask(span, _mm512_set1_epi32(kShortSpan))) == 0;
        if (!window && !summed) {
            const size_t sums = static_cast<size_t>(3) * (length + 1);
            if (scratch.sums.size() < sums) scratch.sums.resize(sums);
            putPlaneSums(planes, stride, length, scratch.sums.data());
            summed = true;
        }
        __m512i q[3];
        for (int ch = 0; ch < 3; ++ch) {
            const float* plane = planes + ch * stride;
            __m512 integral, first, last;
            if (window) {
                const __m512 lo = _mm512_loadu_ps(plane + base);
                const __m512 hi = _mm512_loadu_ps(plane + base + 16);
                integral = _mm512_setzero_ps();
                __m512i at = atI;
                for (int m = 0; m < kShortSpan; ++m) {
                    const __mmask16 under = _mm512_cmpgt_epi32_mask(span, _mm512_set1_epi32(m));
                    integral = _mm512_mask_add_ps(integral, under, integral,
                                                  _mm512_permutex2var_ps(lo, at, hi));
                    at = _mm512_add_epi32(at, _mm512_set1_epi32(1));
                }
                first = _mm512_permutex2var_ps(lo, atI, hi);
                last = _mm512_permutex2var_ps(lo, atJ, hi);
            } else {
                const int32_t* sum = scratch.sums.data() + ch * (length + 1);
                integral =
                    asFloats16(_mm512_sub_epi32(gatherInts(j, sum, 4), gatherInts(i, sum, 4)));
                first = gatherFloats(i, plane);
                last = gatherFloats(j, plane);
            }
            integral = _mm512_add_ps(integral, _mm512_mul_ps(lastShare, last));
            integral = _mm512_sub_ps(integral, _mm512_mul_ps(firstShare, first));
            integral =
                _mm512_add_ps(integral, _mm512_mul_ps(beforeStart, _mm512_set1_ps(plane[0])));
            integral =
                _mm512_add_ps(integral, _mm512_mul_ps(afterEnd, _mm512_set1_ps(plane[length - 1])));
            q[ch] = truncated16(_mm512_add_ps(_mm512_mul_ps(integral, factor), half));
        }
        putPixels(q[0], q[1], q[2], block + 3 * k);
    }
}

// A block's samples (three a pixel) to the output line.
template <typename Out>
[[gnu::always_inline]] inline void putBlock(const Out* block, int n, Out* to, ptrdiff_t outStride) {
    if (outStride == 3) {
        std::memcpy(to, block, sizeof(Out) * 3 * n);
        return;
    }
    for (int k = 0; k < n; ++k, to += outStride) {
        to[0] = block[3 * k];
        to[1] = block[3 * k + 1];
        to[2] = block[3 * k + 2];
    }
}

template <typename Source, typename Out>
[[gnu::target("avx512f,avx512dq")]] void sampleLine16(const Source* source, ptrdiff_t sourceStride,
                                                      int length, const float* edges, int count,
                                                      Out* out, ptrdiff_t outStride,
                                                      float unitsRatio, AreaScratch& scratch) {
    const int stride = (length + kPlaneRoom + 15) / 16 * 16;
    if (scratch.planes.size() < static_cast<size_t>(3) * stride) scratch.planes.resize(3 * stride);
    float* planes = scratch.planes.data();
    putPlanes(source, sourceStride, length, planes, stride);
    bool summed = false;
    Reading r;
    Out block[3 * kBlock];
    for (int first = 0; first < count; first += kBlock) {
        const int n = std::min(kBlock, count - first);
        if (!readIntervals16(edges + first, n, length, unitsRatio, r)) {
            sampleNear16(planes, stride, r, n, block);
        } else {
            sampleBlock16(planes, stride, length, r, n, scratch, summed, block);
        }
        putBlock(block, n, out + first * outStride, outStride);
    }
}

template <typename Source, typename Out>
void sampleLine(const Source* source, ptrdiff_t sourceStride, int length, const float* edges,
                int count, Out* out, ptrdiff_t outStride, AreaScratch& scratch) {
    if (count <= 0) return;
    length = std::min(length, kAreaLongestLine);
    if (length <= 0) {
        for (int k = 0; k < count; ++k, out += outStride) out[0] = out[1] = out[2] = 0;
        return;
    }
    if (scratch.table.size() < static_cast<size_t>(length) + 3) scratch.table.resize(length + 3);
    AreaEntry* table = scratch.table.data();
    const float unitsRatio = kUnitsPerLevel<Out> / kUnitsPerLevel<Source>;
    withInstructionSet([&](auto isa) __attribute__((always_inline)) {
        using Isa = decltype(isa);
        if constexpr (std::is_same_v<Isa, Avx512>) {
            sampleLine16(source, sourceStride, length, edges, count, out, outStride, unitsRatio,
                         scratch);
            return;
        }
        int done = 0;
        if constexpr (std::is_same_v<Source, uint8_t>)
            if (sourceStride == 3) done = putRowOfBytes<Isa>(source, length, table);
        putValues(source, sourceStride, done, length, table);
        bool summed = false;
        const __m128 startValue = _mm_load_ps(table[0].value);
        const __m128 endValue = _mm_load_ps(table[length - 1].value);
        // At most eight: with AVX-512 a comparison kept in a variable would be
        // taken apart lane by lane (see curvemath/batch.cpp).
        constexpr int kLanes = std::min<int>(8, sizeof(typename Isa::Doubles) / 4);
        Reading r;
        Out block[3 * kBlock + 1];
        for (int first = 0; first < count; first += kBlock) {
            const int n = std::min(kBlock, count - first);
            if (!readIntervals<kLanes>(edges + first, n, length, unitsRatio, r)) {
                sampleNear(table, r, n, block);
            } else {
                if (!summed) putSums(length, table);
                summed = true;
                sampleBlock(table, r, n, startValue, endValue, block);
            }
            putBlock(block, n, out + first * outStride, outStride);
        }
    });
}

}  // namespace

void areaSampleLine(const uint8_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint16_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch) {
    sampleLine(source, sourceStride, sourceLength, edges, count, out, outStride, scratch);
}

void areaSampleLine(const uint16_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint8_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch) {
    sampleLine(source, sourceStride, sourceLength, edges, count, out, outStride, scratch);
}

void areaSampleLine(const uint8_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint8_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch) {
    sampleLine(source, sourceStride, sourceLength, edges, count, out, outStride, scratch);
}

void areaSampleLine(const uint16_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint16_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch) {
    sampleLine(source, sourceStride, sourceLength, edges, count, out, outStride, scratch);
}

void uniformEdges(int from, int to, float* edges) {
    for (int k = 0; k <= to; ++k)
        edges[k] = static_cast<float>(static_cast<double>(k) * from / to);
}

}  // namespace mw
