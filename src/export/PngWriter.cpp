// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngWriter.h"

#include "config/SysUtils.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace {

constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
static_assert(MaxMatch == 258, "the length code table ends at 258");
constexpr uint32_t Window = 32768;
constexpr int HashBits = 15;
// Symbols gathered before a block is coded: large enough that a block's code tables cost little.
constexpr size_t BlockSymbols = size_t{1} << 16;
// Compressed bytes gathered before they go out as one IDAT chunk.
constexpr size_t ChunkBytes = size_t{1} << 20;
// Rows compared for changes in pieces of this many pixels.
constexpr int ComparePixels = 16;

constexpr std::array<uint16_t, 29> LenBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> DistBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> DistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the code lengths of its code-length code.
constexpr std::array<uint8_t, 19> ClOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// Code of every match length and distance, looked up rather than searched per symbol.
struct TCodeIndex {
    std::array<uint8_t, 259> Len{}; // by match length, up to MaxMatch
    std::vector<uint8_t> Dist = std::vector<uint8_t>(Window + 1);
    TCodeIndex() {
        for (size_t c = 0; c < LenBase.size(); ++c)
            for (int l = LenBase[c]; l < LenBase[c] + (1 << LenExtra[c]) && l <= MaxMatch; ++l)
                Len[static_cast<size_t>(l)] = static_cast<uint8_t>(c);
        Len.back() = 28; // the longest match has a code of its own
        for (size_t c = 0; c < DistBase.size(); ++c)
            for (uint32_t d = DistBase[c]; d < DistBase[c] + (1u << DistExtra[c]) && d <= Window; ++d)
                Dist[d] = static_cast<uint8_t>(c);
    }
};
const TCodeIndex& Codes() {
    static const TCodeIndex index;
    return index;
}

// Depths in a Huffman tree of the weights, which are sorted. Two queues: the leaves, then the
// inner nodes in the order they are made, which is by weight too.
std::vector<int> HuffmanDepths(const std::vector<uint64_t>& Sorted) {
    const size_t m = Sorted.size();
    std::vector<uint64_t> weight(Sorted);
    weight.resize(2 * m - 1);
    std::vector<size_t> parent(2 * m - 1, 0);
    size_t leaf = 0, inner = m;
    auto take = [&](size_t Made) {
        const bool useLeaf = leaf < m && (inner >= Made || weight[leaf] <= weight[inner]);
        return useLeaf ? leaf++ : inner++;
    };
    for (size_t made = m; made < 2 * m - 1; ++made) {
        const size_t a = take(made), b = take(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<int> depth(2 * m - 1, 0);
    for (size_t i = 2 * m - 2; i-- > 0;)
        depth[i] = depth[parent[i]] + 1;
    depth.resize(m);
    return depth;
}

// Huffman code lengths for the counts, none longer than Limit. While the code comes out too
// deep the counts are flattened and it is built again; every used symbol keeps a code.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> Freq, int Limit) {
    std::vector<uint8_t> len(Freq.size(), 0);
    for (;;) {
        std::vector<std::pair<uint32_t, size_t>> leaves;
        for (size_t s = 0; s < Freq.size(); ++s)
            if (Freq[s] != 0) leaves.emplace_back(Freq[s], s);
        std::sort(leaves.begin(), leaves.end());
        std::vector<uint64_t> weights;
        weights.reserve(leaves.size());
        for (const auto& l : leaves)
            weights.push_back(l.first);
        const std::vector<int> depth = HuffmanDepths(weights);
        if (*std::max_element(depth.begin(), depth.end()) <= Limit) {
            for (size_t i = 0; i < leaves.size(); ++i)
                len[leaves[i].second] = static_cast<uint8_t>(depth[i]);
            return len;
        }
        for (uint32_t& f : Freq)
            if (f != 0) f = (f + 1) / 2;
    }
}

// Canonical codes for the lengths, bit-reversed: deflate sends a code's first bit first.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& Len) {
    std::array<uint16_t, 16> count{}, next{};
    for (const uint8_t l : Len)
        if (l != 0) ++count[l];
    uint16_t code = 0;
    for (size_t bits = 1; bits < 16; ++bits) {
        code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
        next[bits] = code;
    }
    std::vector<uint16_t> codes(Len.size(), 0);
    for (size_t s = 0; s < Len.size(); ++s) {
        if (Len[s] == 0) continue;
        uint16_t c = next[Len[s]]++, r = 0;
        for (int b = 0; b < Len[s]; ++b, c >>= 1)
            r = static_cast<uint16_t>((r << 1) | (c & 1));
        codes[s] = r;
    }
    return codes;
}

// A code needs two used symbols to be complete; unused extras cost nothing.
void KeepTwo(std::vector<uint32_t>& Freq) {
    size_t used = 0;
    for (const uint32_t f : Freq)
        used += f != 0 ? 1 : 0;
    for (size_t s = 0; used < 2 && s < Freq.size(); ++s)
        if (Freq[s] == 0) {
            Freq[s] = 1;
            ++used;
        }
}

void WriteChunk(QIODevice& Out, const char* Type, const QByteArray& Data) {
    char len[4];
    qToBigEndian<quint32>(static_cast<quint32>(Data.size()), len);
    Out.write(len, 4);
    Out.write(Type, 4);
    Out.write(Data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(Data.constData()), static_cast<size_t>(Data.size()));
    char c[4];
    qToBigEndian<quint32>(static_cast<quint32>(crc), c);
    Out.write(c, 4);
}

} // namespace

// The zlib stream of the image data: a greedy matcher over the bytes handed in (one hash entry
// per position, distances within the window), runs of zeros coded without looking at them, and
// a dynamic Huffman code per block. zlib's own deflate with Z_RLE, fed the same rows with their
// unchanged bytes as zeros, was measured against it in BM_PicturePng (the 48 kHz default layout
// fully open, 28618 x 28442 pixels): 5.4 to 6.7 s of processor time and 20.1 MB, against 1.2 s
// and 13.4 MB here. zlib has to look at every byte.
class TPngWriter::TDeflater {
public:
    explicit TDeflater(QIODevice& Out) : fOut(Out), fHash(size_t{1} << HashBits, 0) {
        fSyms.reserve(BlockSymbols + size_t{2} * MaxMatch);
        fBytes.reserve(ChunkBytes + size_t{64} * 1024);
        fBytes.push_back(0x78); // deflate, 32 KiB window
        fBytes.push_back(0x01); // fastest, no dictionary; the header's check sum is 31's multiple
    }

    void Bytes(const uchar* D, size_t N) {
        if (N == 0) return;
        fAdler = adler32_z(fAdler, D, N);
        const uint64_t base = fPos;
        size_t i = 0;
        while (i < N) {
            if (N - i >= 4) {
                uint32_t v = 0;
                std::memcpy(&v, D + i, 4);
                uint64_t& slot = fHash[(v * 2654435761u) >> (32 - HashBits)];
                const uint64_t cand = slot;
                slot = base + i + 1; // 0 stands for "empty"
                if (cand > base && base + i + 1 - cand <= Window) {
                    const auto j = static_cast<size_t>(cand - 1 - base);
                    if (std::memcmp(D + j, D + i, 4) == 0) {
                        const size_t most = std::min<size_t>(MaxMatch, N - i);
                        size_t len = 4;
                        while (len + 8 <= most && std::memcmp(D + j + len, D + i + len, 8) == 0)
                            len += 8;
                        while (len < most && D[j + len] == D[i + len])
                            ++len;
                        Match(static_cast<uint32_t>(len), static_cast<uint32_t>(i - j));
                        i += len;
                        continue;
                    }
                }
            }
            Literal(D[i++]);
        }
        fPos += N;
        fLast = D[N - 1];
        if (fSyms.size() >= BlockSymbols) Block(false);
    }

    void Zeros(uint64_t N) {
        if (N == 0) return;
        // One zero after another adds nothing to the first sum and the running first sum to the
        // second, N times.
        const uint32_t a = fAdler & 0xffff, b = fAdler >> 16;
        fAdler = static_cast<uLong>(((b + (N % 65521) * a) % 65521) << 16 | a);
        fPos += N;
        if (fLast != 0 || fPos == N) {
            Literal(0);
            --N;
        }
        fLast = 0;
        for (; N >= MaxMatch; N -= MaxMatch)
            Match(MaxMatch, 1);
        if (N >= MinMatch)
            Match(static_cast<uint32_t>(N), 1);
        else
            for (; N > 0; --N)
                Literal(0);
        if (fSyms.size() >= BlockSymbols) Block(false);
    }

    void Finish() {
        Block(true);
        if (fBits % 8 != 0) Put(0, 8 - fBits % 8); // to the byte
        Spill();
        for (int s = 24; s >= 0; s -= 8)
            fBytes.push_back(static_cast<uchar>(fAdler >> s));
        Chunk();
    }

private:
    void Literal(uchar B) { fSyms.push_back(B); }
    void Match(uint32_t Len, uint32_t Dist) {
        fSyms.push_back(0x80000000u | (Len - MinMatch) << 16 | (Dist - 1));
    }

    void Put(uint32_t Bits, int Count) {
        fAcc |= static_cast<uint64_t>(Bits) << fBits;
        fBits += Count;
        if (fBits >= 32) Spill();
    }
    // Whole bytes of the bit buffer out.
    void Spill() {
        while (fBits >= 8) {
            fBytes.push_back(static_cast<uchar>(fAcc));
            fAcc >>= 8;
            fBits -= 8;
        }
    }

    void Block(bool Final) {
        const TCodeIndex& idx = Codes();
        std::vector<uint32_t> litF(286, 0), distF(30, 0);
        for (const uint32_t s : fSyms) {
            if ((s & 0x80000000u) == 0) {
                ++litF[s];
                continue;
            }
            ++litF[257 + idx.Len[((s >> 16) & 0x1ff) + MinMatch]];
            ++distF[idx.Dist[(s & 0xffff) + 1]];
        }
        litF[256] = 1;
        KeepTwo(litF);
        KeepTwo(distF);
        const std::vector<uint8_t> litL = CodeLengths(litF, 15), distL = CodeLengths(distF, 15);
        size_t nLit = 286, nDist = 30;
        while (nLit > 257 && litL[nLit - 1] == 0)
            --nLit;
        while (nDist > 1 && distL[nDist - 1] == 0)
            --nDist;
        // The lengths themselves go out one symbol each under a small code of their own.
        std::vector<uint8_t> lens(litL.begin(), litL.begin() + static_cast<std::ptrdiff_t>(nLit));
        lens.insert(lens.end(), distL.begin(), distL.begin() + static_cast<std::ptrdiff_t>(nDist));
        std::vector<uint32_t> clF(19, 0);
        for (const uint8_t l : lens)
            ++clF[l];
        KeepTwo(clF);
        const std::vector<uint8_t> clL = CodeLengths(clF, 7);
        size_t nCl = 19;
        while (nCl > 4 && clL[ClOrder[nCl - 1]] == 0)
            --nCl;

        Put(Final ? 1 : 0, 1);
        Put(2, 2); // dynamic Huffman codes
        Put(static_cast<uint32_t>(nLit - 257), 5);
        Put(static_cast<uint32_t>(nDist - 1), 5);
        Put(static_cast<uint32_t>(nCl - 4), 4);
        for (size_t i = 0; i < nCl; ++i)
            Put(clL[ClOrder[i]], 3);
        const std::vector<uint16_t> clC = CanonicalCodes(clL);
        for (const uint8_t l : lens)
            Put(clC[l], clL[l]);

        const std::vector<uint16_t> litC = CanonicalCodes(litL), distC = CanonicalCodes(distL);
        for (const uint32_t s : fSyms) {
            if ((s & 0x80000000u) == 0) {
                Put(litC[s], litL[s]);
                continue;
            }
            const uint32_t len = ((s >> 16) & 0x1ff) + MinMatch, dist = (s & 0xffff) + 1;
            const uint8_t lc = idx.Len[len], dc = idx.Dist[dist];
            Put(litC[257u + lc], litL[257u + lc]);
            if (LenExtra[lc] != 0) Put(len - LenBase[lc], LenExtra[lc]);
            Put(distC[dc], distL[dc]);
            if (DistExtra[dc] != 0) Put(dist - DistBase[dc], DistExtra[dc]);
        }
        Put(litC[256], litL[256]);
        fSyms.clear();
        if (fBytes.size() >= ChunkBytes) Chunk();
    }

    void Chunk() {
        if (fBytes.empty()) return;
        WriteChunk(fOut, "IDAT",
                   QByteArray::fromRawData(reinterpret_cast<const char*>(fBytes.data()),
                                           static_cast<qsizetype>(fBytes.size())));
        fBytes.clear();
    }

    QIODevice& fOut;
    std::vector<uint64_t> fHash;
    std::vector<uint32_t> fSyms;
    std::vector<uchar> fBytes;
    uint64_t fAcc = 0;
    int fBits = 0;
    uint64_t fPos = 0;
    uchar fLast = 0;
    uLong fAdler = 1;
};

namespace {
int Checked(int Pixels) {
    if (Pixels <= 0) throw Exception(QStringLiteral("PNG: ERROR. The picture is empty."));
    return Pixels;
}
} // namespace

TPngWriter::TPngWriter(QIODevice& Out, int Width, int Height)
    : fOut(Out), fWidth(Checked(Width)), fHeight(Checked(Height)), fPrev(3 * static_cast<size_t>(fWidth), 0),
      fDiff(3 * static_cast<size_t>(fWidth), 0), fZ(std::make_unique<TDeflater>(Out)) {
    fOut.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(Width), ihdr.data());
    qToBigEndian<quint32>(static_cast<quint32>(Height), ihdr.data() + 4);
    ihdr[8] = 8; // bits per sample
    ihdr[9] = 2; // RGB
    WriteChunk(fOut, "IHDR", ihdr);
}

TPngWriter::~TPngWriter() = default;

void TPngWriter::AddRow(const uchar* Rgb, std::span<const TSpan> Changed) {
    if (fRows >= fHeight) throw Exception(QStringLiteral("PNG: ERROR. More rows than the picture has."));
    const TSpan whole(0, fWidth);
    if (fRows++ == 0) Changed = std::span<const TSpan>(&whole, 1);
    const uchar up = 2;
    fZ->Bytes(&up, 1);
    size_t done = 0; // bytes of the row coded so far
    for (const auto& [first, last] : Changed) {
        const size_t from = 3 * static_cast<size_t>(std::clamp(first, 0, fWidth));
        const size_t to = 3 * static_cast<size_t>(std::clamp(last, 0, fWidth));
        if (to <= from) continue;
        if (from < done) throw Exception(QStringLiteral("PNG: ERROR. Row spans out of order."));
        fZ->Zeros(from - done);
        uchar* prev = fPrev.data();
        for (size_t k = from; k < to; ++k)
            fDiff[k] = static_cast<uchar>(Rgb[k] - prev[k]);
        fZ->Bytes(fDiff.data() + from, to - from);
        std::memcpy(prev + from, Rgb + from, to - from);
        done = to;
    }
    fZ->Zeros(fPrev.size() - done);
}

void TPngWriter::AddRow(const uchar* Rgb) {
    fFound.clear();
    const size_t piece = size_t{3} * ComparePixels;
    for (int x = 0; x < fWidth; x += ComparePixels) {
        const size_t at = 3 * static_cast<size_t>(x);
        if (fRows > 0 && std::memcmp(Rgb + at, fPrev.data() + at, std::min(piece, fPrev.size() - at)) == 0)
            continue;
        const int end = std::min(x + ComparePixels, fWidth);
        if (!fFound.empty() && fFound.back().second == x)
            fFound.back().second = end;
        else
            fFound.emplace_back(x, end);
    }
    AddRow(Rgb, fFound);
}

void TPngWriter::Finish() {
    if (fRows != fHeight) throw Exception(QStringLiteral("PNG: ERROR. The picture lacks rows."));
    fZ->Finish();
    WriteChunk(fOut, "IEND", QByteArray());
}
