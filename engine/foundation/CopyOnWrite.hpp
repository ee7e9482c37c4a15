#pragma once
// A value shared by its copies until one of them changes it: copying shares the one value,
// mutableValue() copies it first when another copy still shares it. A default one is empty
// (T's default) and allocates nothing until changed. Each copy is used by one thread at a time;
// copies on different threads may share the value only while none of them changes it.
#include <memory>

namespace pemlark {

template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() = default;
    explicit CopyOnWrite(T value) : mValue(std::make_shared<T>(std::move(value))) {}

    [[nodiscard]] const T& value() const { return mValue ? *mValue : empty(); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    // The value for changing: a shared one is copied first.
    T& mutableValue() {
        if (!mValue) mValue = std::make_shared<T>();
        else if (mValue.use_count() > 1) mValue = std::make_shared<T>(*mValue);
        return *mValue;
    }
    // Whether another copy holds the same value.
    [[nodiscard]] bool isShared() const { return mValue && mValue.use_count() > 1; }
    [[nodiscard]] bool sharesValueWith(const CopyOnWrite& other) const { return mValue && mValue == other.mValue; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }

    std::shared_ptr<T> mValue;
};

}  // namespace pemlark
