/*
 * Every region, used or free, is a node linked to the regions beside it in address order and,
 * while free, into the list of its size bin as well. allocate takes the head of a bin's list and
 * files what is left over through addFreeNode; free takes free neighbours out with removeFreeNode
 * and files the merged region as one. Node indices come from a stack that reset fills, so the
 * vectors do not grow during these calls and references into them stay valid. Between calls a mask
 * bit is set exactly while its bin's list is non-empty, so list heads, masks and m_freeStorage
 * must change together.
 */
#include "engine/gpu/OffsetAllocator.hpp"

#include "platform/foundation/Fatal.hpp"

#include <bit>

namespace pemlark {

namespace {

constexpr uint32_t MANTISSA_BITS = 3;
constexpr uint32_t MANTISSA_VALUE = 1u << MANTISSA_BITS;
constexpr uint32_t MANTISSA_MASK = MANTISSA_VALUE - 1;
constexpr uint32_t TOP_BINS_INDEX_SHIFT = 3;
constexpr uint32_t LEAF_BINS_INDEX_MASK = 0x7;
constexpr int64_t MAX_U32 = 0xFFFFFFFF;

// The lowest set bit of mask at position start or above, or NO_NODE.
uint32_t findLowestSetBitAfter(uint32_t mask, uint32_t start) {
    // Shifting a 32-bit value by 32 is undefined, so a start past the last bit is answered first;
    // allocate passes leaf positions plus one and top bins plus one without checking.
    if (start >= 32)
        return OffsetAllocator::NO_NODE;
    const uint32_t above = mask & (~0u << start);
    return above ? uint32_t(std::countr_zero(above)) : OffsetAllocator::NO_NODE;
}

}  // namespace

// Sizes below 8 have a bin each. Above that, the three bits after the leading one are the
// mantissa, and lost low bits push the result up: 17 (binary 10001) has exponent 2 and mantissa 0,
// the lost 1 makes the mantissa 1, and bin 17 starts at size 18.
uint32_t OffsetAllocator::binRoundingUp(uint32_t size) {
    if (size < MANTISSA_VALUE)
        return size;
    const uint32_t highestSetBit = 31 - uint32_t(std::countl_zero(size));
    const uint32_t mantissaStartBit = highestSetBit - MANTISSA_BITS;
    const uint32_t exponent = mantissaStartBit + 1;
    uint32_t mantissa = (size >> mantissaStartBit) & MANTISSA_MASK;
    const uint32_t lowBitsMask = (1u << mantissaStartBit) - 1;
    if (size & lowBitsMask)
        ++mantissa;  // may carry into the exponent below
    // The sum, not a bitwise or, lets a mantissa of 8 carry: 31 gives exponent 2 and mantissa 7
    // rounded up to 8, so 16 + 8 = bin 24, which starts at 32.
    return (exponent << MANTISSA_BITS) + mantissa;
}

// Drops the low bits, so a region is never filed in a bin that promises more than it has: 17 goes
// to bin 16, whose smallest size is 16.
uint32_t OffsetAllocator::binRoundingDown(uint32_t size) {
    if (size < MANTISSA_VALUE)
        return size;
    const uint32_t highestSetBit = 31 - uint32_t(std::countl_zero(size));
    const uint32_t mantissaStartBit = highestSetBit - MANTISSA_BITS;
    const uint32_t exponent = mantissaStartBit + 1;
    const uint32_t mantissa = (size >> mantissaStartBit) & MANTISSA_MASK;
    return (exponent << MANTISSA_BITS) | mantissa;
}

uint32_t OffsetAllocator::binSize(uint32_t bin) {
    const uint32_t exponent = bin >> MANTISSA_BITS;
    const uint32_t mantissa = bin & MANTISSA_MASK;
    if (exponent == 0)
        return mantissa;
    // Puts back the leading one that the code leaves out: bin 17 is exponent 2, mantissa 1, so (1
    // | 8) << 1 = 18.
    return (mantissa | MANTISSA_VALUE) << (exponent - 1);
}

OffsetAllocator::OffsetAllocator(int64_t size, int64_t maxAllocs) : m_size(0), m_maxAllocs(maxAllocs) {
    precondition(size >= 0 && size <= MAX_U32, "OffsetAllocator: size outside 0...2^32-1");
    precondition(maxAllocs >= 2 && maxAllocs <= MAX_U32, "OffsetAllocator: node count outside 2...2^32-1");
    // Narrowed only after the range checks, so no high bits are lost.
    m_size = uint32_t(size);
    m_nodes.resize(size_t(maxAllocs));
    m_freeNodes.resize(size_t(maxAllocs));
    reset();
}

void OffsetAllocator::reset() {
    // Must be zero before the addFreeNode call at the end, which adds the whole size to it.
    m_freeStorage = 0;
    m_usedBinsTop = 0;
    // The index of the stack's top entry, not a count. With 4 nodes the stack reads 3, 2, 1, 0 and
    // the top is at 3.
    m_freeOffset = uint32_t(m_maxAllocs - 1);
    m_usedBins.fill(0);
    m_binIndices.fill(NO_NODE);
    m_nodes.assign(size_t(m_maxAllocs), Node{});
    // Node 0 is the first one taken.
    for (uint32_t k = 0; k < uint32_t(m_maxAllocs); ++k)
        m_freeNodes[k] = uint32_t(m_maxAllocs) - 1 - k;
    (void)addFreeNode(m_size, 0);
}

std::optional<OffsetAllocator::Allocation> OffsetAllocator::allocate(int64_t requested) {
    precondition(requested >= 0 && requested <= MAX_U32, "OffsetAllocator: allocation size outside 0...2^32-1");
    const uint32_t size = uint32_t(requested);
    // The remainder below needs a node, and the entry at position 0 is never popped.
    if (m_freeOffset == 0)
        return std::nullopt;

    // Rounding up here while regions are filed rounding down means the head of the bin found
    // always fits, with no list search. The price is that a lone free region of 17 units, filed in
    // bin 16, is not found by a request for 17, which starts at bin 17.
    const uint32_t minBin = binRoundingUp(size);
    uint32_t topBin = minBin >> TOP_BINS_INDEX_SHIFT;
    uint32_t leafBin = NO_NODE;
    if (topBin < NUM_TOP_BINS && (m_usedBinsTop & (1u << topBin)))
        leafBin = findLowestSetBitAfter(m_usedBins[topBin], minBin & LEAF_BINS_INDEX_MASK);
    // Nothing large enough under the same top bin. Every leaf of a higher top bin is large enough,
    // so the lowest set one is taken, which keeps larger regions whole.
    if (leafBin == NO_NODE) {
        topBin = findLowestSetBitAfter(m_usedBinsTop, topBin + 1);
        if (topBin == NO_NODE)
            return std::nullopt;
        leafBin = uint32_t(std::countr_zero(uint32_t(m_usedBins[topBin])));
    }
    const uint32_t bin = (topBin << TOP_BINS_INDEX_SHIFT) | leafBin;

    const uint32_t nodeIndex = m_binIndices[bin];
    Node& node = m_nodes[nodeIndex];
    // Read before dataSize is overwritten with the request; the difference becomes the remainder.
    const uint32_t total = node.dataSize;
    node.dataSize = size;
    node.used = true;
    m_binIndices[bin] = node.binListNext;
    if (node.binListNext != NO_NODE)
        m_nodes[node.binListNext].binListPrev = NO_NODE;
    // The whole region leaves the free total, and addFreeNode adds the remainder back: taking 30
    // from a region of 100 subtracts 100, then adds 70.
    m_freeStorage -= total;
    if (m_binIndices[bin] == NO_NODE)
        clearBinBit(bin);

    if (total > size) {
        // The remainder lies directly after the allocation, so it is inserted between this node
        // and its old next neighbour. An exact fit skips this and uses up no further node.
        const uint32_t remainder = addFreeNode(total - size, m_nodes[nodeIndex].dataOffset + size);
        Node& n = m_nodes[nodeIndex];
        if (n.neighborNext != NO_NODE)
            m_nodes[n.neighborNext].neighborPrev = remainder;
        m_nodes[remainder].neighborPrev = nodeIndex;
        m_nodes[remainder].neighborNext = n.neighborNext;
        n.neighborNext = remainder;
    }
    return Allocation{m_nodes[nodeIndex].dataOffset, nodeIndex};
}

// Two free regions are never neighbours, because each free merges at once, so looking one step to
// either side is enough.
void OffsetAllocator::free(Allocation allocation) {
    const uint32_t nodeIndex = allocation.metadata;
    precondition(nodeIndex < uint32_t(m_maxAllocs), "OffsetAllocator: freeing an allocation of no node");
    precondition(m_nodes[nodeIndex].used, "OffsetAllocator: freeing an allocation that is not live");
    Node& node = m_nodes[nodeIndex];

    uint32_t offset = node.dataOffset;
    uint32_t size = node.dataSize;
    if (node.neighborPrev != NO_NODE && !m_nodes[node.neighborPrev].used) {
        const Node& prev = m_nodes[node.neighborPrev];
        offset = prev.dataOffset;
        size += prev.dataSize;
        const uint32_t prevIndex = node.neighborPrev;
        // The outer link is taken over before the neighbour's node goes back on the stack, where
        // it may be handed out again.
        node.neighborPrev = prev.neighborPrev;
        removeFreeNode(prevIndex);
    }
    if (node.neighborNext != NO_NODE && !m_nodes[node.neighborNext].used) {
        const Node& next = m_nodes[node.neighborNext];
        size += next.dataSize;
        const uint32_t nextIndex = node.neighborNext;
        node.neighborNext = next.neighborNext;
        removeFreeNode(nextIndex);
    }
    // Saved because addFreeNode overwrites the node it pops, which is this very one, with empty
    // neighbour links.
    const uint32_t neighborNext = node.neighborNext;
    const uint32_t neighborPrev = node.neighborPrev;

    // Push the node back; addFreeNode pops it again for the merged region.
    m_freeNodes[++m_freeOffset] = nodeIndex;
    const uint32_t combined = addFreeNode(size, offset);
    if (neighborNext != NO_NODE) {
        m_nodes[combined].neighborNext = neighborNext;
        m_nodes[neighborNext].neighborPrev = combined;
    }
    if (neighborPrev != NO_NODE) {
        m_nodes[combined].neighborPrev = neighborPrev;
        m_nodes[neighborPrev].neighborNext = combined;
    }
}

// Files a region at the head of its bin's list. The new node has no neighbour links; the caller
// must set them.
uint32_t OffsetAllocator::addFreeNode(uint32_t size, uint32_t offset) {
    const uint32_t bin = binRoundingDown(size);
    const uint32_t topBin = bin >> TOP_BINS_INDEX_SHIFT;
    const uint32_t leafBin = bin & LEAF_BINS_INDEX_MASK;
    if (m_binIndices[bin] == NO_NODE) {
        m_usedBins[topBin] |= uint8_t(1u << leafBin);
        m_usedBinsTop |= 1u << topBin;
    }
    precondition(m_freeOffset >= 1, "OffsetAllocator: node stack exhausted");
    const uint32_t nodeIndex = m_freeNodes[m_freeOffset--];
    const uint32_t head = m_binIndices[bin];
    m_nodes[nodeIndex] = Node{offset, size, NO_NODE, head, NO_NODE, NO_NODE, false};
    if (head != NO_NODE)
        m_nodes[head].binListPrev = nodeIndex;
    m_binIndices[bin] = nodeIndex;
    m_freeStorage += size;
    return nodeIndex;
}

// dataSize must still be the size the node was filed under, since a list head finds its bin from
// it. Neighbour links are left to the caller.
void OffsetAllocator::removeFreeNode(uint32_t nodeIndex) {
    const Node& node = m_nodes[nodeIndex];
    if (node.binListPrev != NO_NODE) {
        m_nodes[node.binListPrev].binListNext = node.binListNext;
        if (node.binListNext != NO_NODE)
            m_nodes[node.binListNext].binListPrev = node.binListPrev;
    } else {
        const uint32_t bin = binRoundingDown(node.dataSize);
        m_binIndices[bin] = node.binListNext;
        if (node.binListNext != NO_NODE)
            m_nodes[node.binListNext].binListPrev = NO_NODE;
        if (m_binIndices[bin] == NO_NODE)
            clearBinBit(bin);
    }
    m_freeNodes[++m_freeOffset] = nodeIndex;
    m_freeStorage -= node.dataSize;
}

void OffsetAllocator::clearBinBit(uint32_t bin) {
    // Bin 17, for example, is bit 1 of byte 2.
    const uint32_t topBin = bin >> TOP_BINS_INDEX_SHIFT;
    m_usedBins[topBin] &= uint8_t(~(1u << (bin & LEAF_BINS_INDEX_MASK)));
    if (m_usedBins[topBin] == 0)
        m_usedBinsTop &= ~(1u << topBin);
}

uint32_t OffsetAllocator::allocationSize(Allocation allocation) const {
    if (allocation.metadata == NO_NODE || allocation.metadata >= uint32_t(m_maxAllocs))
        return 0;
    // For a live allocation this is the size asked for, not the size of its bin.
    return m_nodes[allocation.metadata].dataSize;
}

OffsetAllocator::StorageReport OffsetAllocator::storageReport() const {
    // With one stack entry left allocate refuses every request, so the report shows no space even
    // if some is free.
    if (m_freeOffset == 0)
        return {};
    StorageReport report;
    report.totalFreeSpace = m_freeStorage;
    if (m_usedBinsTop) {
        // The highest set bits give the largest non-empty bin. A largest region of 1000 units is
        // filed in bin 63 and reported as 960.
        const uint32_t topBin = 31 - uint32_t(std::countl_zero(m_usedBinsTop));
        const uint32_t leafBin = 31 - uint32_t(std::countl_zero(uint32_t(m_usedBins[topBin])));
        report.largestFreeRegion = binSize((topBin << TOP_BINS_INDEX_SHIFT) | leafBin);
    }
    return report;
}

OffsetAllocator::StorageReportFull OffsetAllocator::storageReportFull() const {
    StorageReportFull report;
    for (uint32_t i = 0; i < NUM_LEAF_BINS; ++i) {
        uint32_t count = 0;
        // Walks each list, so the time grows with the number of free regions.
        for (uint32_t n = m_binIndices[i]; n != NO_NODE; n = m_nodes[n].binListNext)
            ++count;
        report.freeRegions[i] = {binSize(i), count};
    }
    return report;
}

}  // namespace pemlark
