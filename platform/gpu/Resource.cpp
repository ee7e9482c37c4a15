/*
 * Guards a resource's label with its own lock and returns its heap range once, at makeAliasable or
 * at destruction, whichever comes first.
 */
#include "platform/gpu/Resource.hpp"

#include "platform/gpu/Heap.hpp"

namespace pemlark::gpu {

Resource::~Resource() { releaseHeapRange(); }

std::string Resource::label() const {
    std::lock_guard lock(mLabelMutex);
    return mLabel;
}

void Resource::setLabel(std::string label) {
    std::lock_guard lock(mLabelMutex);
    mLabel = std::move(label);
}

void Resource::placeInHeap(std::shared_ptr<Heap> heap, size_t offset, bool ownsRange) {
    mHeap = std::move(heap);
    mHeapOffset = offset;
    mOwnsRange = ownsRange;
}

void Resource::makeAliasable() {
    if (!mHeap)
        return;
    mAliasable = true;
    releaseHeapRange();
}

void Resource::releaseHeapRange() {
    // The exchange lets one caller alone see true, so racing calls cannot give the same range back
    // twice.
    if (mHeap && mOwnsRange.exchange(false))
        mHeap->giveBack(mHeapOffset, mAllocatedSize);
}

}  // namespace pemlark::gpu
