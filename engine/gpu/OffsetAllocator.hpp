#pragma once
// Hands out ranges of a linear address space of up to 2^32 − 1 units without touching the memory:
// a two-level segregated-fit allocator. Free regions sit in 256 size bins whose sizes follow an
// 8-bit float code (5-bit exponent, 3-bit mantissa); two levels of bit masks find a bin in two bit
// scans, and a freed range merges with its free neighbours at once. Every operation but
// construction, reset() and storageReportFull() takes constant time and allocates nothing.
// A value: a copy is a separate allocator. No lock: the owner serialises every call.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

class OffsetAllocator {
public:
    // Ends every list and fills every absent link.
    static constexpr uint32_t NO_NODE = 0xFFFFFFFF;
    static constexpr uint32_t NUM_TOP_BINS = 32;
    static constexpr uint32_t BINS_PER_LEAF = 8;
    static constexpr uint32_t NUM_LEAF_BINS = NUM_TOP_BINS * BINS_PER_LEAF;

    struct Allocation {
        uint32_t offset = 0;
        uint32_t metadata = NO_NODE;  // the node of the allocation
        bool operator==(const Allocation&) const = default;
    };

    struct StorageReport {
        uint32_t totalFreeSpace = 0;
        // A lower bound: the size of the largest non-empty bin.
        uint32_t largestFreeRegion = 0;
        bool operator==(const StorageReport&) const = default;
    };

    struct StorageReportFull {
        struct Region {
            uint32_t size = 0;
            uint32_t count = 0;
            bool operator==(const Region&) const = default;
        };
        std::array<Region, NUM_LEAF_BINS> freeRegions{};
    };

    // size in 0 ... 2^32 − 1, maxAllocs in 2 ... 2^32 − 1 (at least 3 for any allocation to
    // succeed); other values end the program. The allocator starts reset.
    OffsetAllocator(int64_t size, int64_t maxAllocs);

    // None when no bin that guarantees the size holds a region, or when the node stack is down to
    // its last entry; nothing changes then. size in 0 ... 2^32 − 1.
    [[nodiscard]] std::optional<Allocation> allocate(int64_t size);
    // Returns a live allocation's range, merging it with free neighbours. An allocation that is not
    // live ends the program.
    void free(Allocation allocation);
    // Forgets every allocation: the whole range is one free region again.
    void reset();

    // 0 for an allocation whose metadata names no node.
    [[nodiscard]] uint32_t allocationSize(Allocation allocation) const;
    [[nodiscard]] StorageReport storageReport() const;
    [[nodiscard]] StorageReportFull storageReportFull() const;
    [[nodiscard]] bool isEmpty() const { return m_freeStorage == m_size; }
    [[nodiscard]] int64_t capacity() const { return m_size; }

    // The bin of a size, rounded up (the smallest bin whose every region fits the size) or down
    // (the bin a region of that size is filed in), and the smallest size of a bin (computed in 32
    // bits, so bins 240 and above, which never hold a region, wrap).
    static uint32_t binRoundingUp(uint32_t size);
    static uint32_t binRoundingDown(uint32_t size);
    static uint32_t binSize(uint32_t bin);

private:
    struct Node {
        uint32_t dataOffset = 0;
        uint32_t dataSize = 0;
        uint32_t binListPrev = NO_NODE;
        uint32_t binListNext = NO_NODE;
        uint32_t neighborPrev = NO_NODE;
        uint32_t neighborNext = NO_NODE;
        bool used = false;
    };

    uint32_t addFreeNode(uint32_t size, uint32_t offset);
    void removeFreeNode(uint32_t node);
    // Clears a bin's bit, and its top bin's bit when the byte becomes 0.
    void clearBinBit(uint32_t bin);

    uint32_t m_size;
    int64_t m_maxAllocs;
    uint32_t m_freeStorage = 0;
    uint32_t m_usedBinsTop = 0;
    std::array<uint8_t, NUM_TOP_BINS> m_usedBins{};
    std::array<uint32_t, NUM_LEAF_BINS> m_binIndices{};
    std::vector<Node> m_nodes;
    std::vector<uint32_t> m_freeNodes;
    uint32_t m_freeOffset = 0;
};

}  // namespace pemlark
