// Variable-length arrays of record fields: lines of a document, byte blobs, lists of oids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/class.h"
#include "engine/core/database.h"

// What every array holds, laid out as the engine's array member. An array either owns its buffer
// (allocated > 0) or borrows elements that belong to someone else (allocated 0): the mapped database
// file after a fetch, or a caller's buffer. Borrowed elements are never written or freed.
class dbAnyArray {
  public:
    uint32_t length() const { return len; }

  protected:
    dbAnyArray() = default;
    ~dbAnyArray() = default;

    uint32_t len = 0;
    void* items = nullptr;   // the first element; null when there is no buffer
    uint32_t allocated = 0;  // elements of the buffer the array owns; 0: it owns none

    friend struct dbArrayLayout;
};

struct dbArrayLayout {
    static_assert(sizeof(dbAnyArray) == sizeof(dbArrayMember));
    static_assert(offsetof(dbAnyArray, len) == offsetof(dbArrayMember, length));
    static_assert(offsetof(dbAnyArray, items) == offsetof(dbArrayMember, data));
    static_assert(offsetof(dbAnyArray, allocated) == offsetof(dbArrayMember, allocated));
};

// New buffers are made with new T[n]: references start null, numbers and bytes are not initialised.
template <class T>
class dbArray : public dbAnyArray {
  public:
    dbArray() = default;
    ~dbArray() { release(); }

    // A copy owns a copy of owned elements and borrows what the original borrows.
    dbArray(const dbArray& other) { copyFrom(other); }
    dbArray& operator=(const dbArray& other) {
        if (this != &other) {
            T* old = ownedBuffer();
            copyFrom(other);
            delete[] old;
        }
        return *this;
    }
    dbArray(dbArray&& other) noexcept { takeFrom(other); }
    dbArray& operator=(dbArray&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }

    // Frees an owned buffer; the array is empty.
    void clear() {
        release();
        len = 0;
        items = nullptr;
        allocated = 0;
    }

    // Elements of a borrowed array may only be read.
    T* data() { return elements(); }
    const T* data() const { return elements(); }

    // Element `index`; an index beyond the last element throws.
    T* at(size_t index) {
        dbAssert(index < len);
        return elements() + index;
    }
    const T* at(size_t index) const {
        dbAssert(index < len);
        return elements() + index;
    }

    // Inserts a copy of the value before element `index` (index = length appends).
    void insert(const T& value, size_t index) {
        dbAssert(index <= len);
        T copy = value;          // the value may be one of the elements that move
        if (len < allocated) {
            moveElements(elements() + index + 1, elements() + index, len - index);
            elements()[index] = copy;
        } else {
            uint32_t capacity = len == 0 ? 8 : grownCapacity();
            T* buffer = new T[capacity];
            copyElements(buffer, elements(), index);
            buffer[index] = copy;
            copyElements(buffer + index + 1, elements() + index, len - index);
            delete[] ownedBuffer();
            items = buffer;
            allocated = capacity;
        }
        len += 1;
    }
    void append(const T& value) { insert(value, len); }

    // Removes element `index`. A borrowed array becomes owned unless its last element goes.
    void remove(size_t index) {
        dbAssert(index < len);
        len -= 1;
        if (index == len || allocated != 0) {
            moveElements(elements() + index, elements() + index + 1, len - index);
        } else {
            T* buffer = new T[len];
            copyElements(buffer, elements(), index);
            copyElements(buffer + index, elements() + index + 1, len - index);
            items = buffer;
            allocated = len;
        }
    }

    // Makes the length n; a buffer is allocated only when n exceeds both the length and the capacity.
    // Elements gained are not cleared.
    void resize(size_t n) {
        dbAssert(n <= UINT32_MAX);
        if (n > len && n > allocated) {
            T* buffer = new T[n];
            copyElements(buffer, elements(), len);
            delete[] ownedBuffer();
            items = buffer;
            allocated = uint32_t(n);
        }
        len = uint32_t(n);
    }

    // Replaces the contents with n elements: a copy of them, or the elements themselves, borrowed.
    void assign(const T* source, size_t n, bool copy = true) {
        dbAssert(n <= UINT32_MAX);
        T* old = ownedBuffer();
        if (copy && n > 0) {
            T* buffer = new T[n];
            copyElements(buffer, source, n);
            items = buffer;
            allocated = uint32_t(n);
        } else {
            items = const_cast<T*>(source);
            allocated = 0;
        }
        len = uint32_t(n);
        delete[] old;
    }

    // Copies n elements in ascending order; the ranges must not overlap.
    static void copyElements(T* destination, const T* source, size_t n) {
        for (size_t i = 0; i < n; i++) {
            destination[i] = source[i];
        }
    }
    // Copies n elements between ranges that may overlap.
    static void moveElements(T* destination, const T* source, size_t n) {
        if (destination < source) {
            copyElements(destination, source, n);
        } else {
            for (size_t i = n; i-- > 0;) {
                destination[i] = source[i];
            }
        }
    }

  private:
    T* elements() const { return static_cast<T*>(items); }
    T* ownedBuffer() const { return allocated != 0 ? elements() : nullptr; }
    uint32_t grownCapacity() const {
        dbAssert(len <= UINT32_MAX / 2);
        return len * 2;
    }
    void release() { delete[] ownedBuffer(); }

    void copyFrom(const dbArray& other) {
        len = other.len;
        if (other.allocated != 0 && other.len != 0) {
            T* buffer = new T[other.len];
            copyElements(buffer, other.elements(), other.len);
            items = buffer;
            allocated = other.len;
        } else {
            items = other.allocated != 0 ? nullptr : other.items;
            allocated = 0;
        }
    }
    void takeFrom(dbArray& other) {
        len = other.len;
        items = other.items;
        allocated = other.allocated;
        other.len = 0;
        other.items = nullptr;
        other.allocated = 0;
    }
};

// The resize operation of an array field (the engine's dbArrayResize): length n, borrowing `data`
// when it is given or n is 0, else a new owned buffer of n elements. An owned buffer is freed first.
template <class T>
void dbResizeArrayField(void* array, void* data, size_t n) {
    dbArray<T>* a = static_cast<dbArray<T>*>(array);
    if (data != nullptr || n == 0) {
        a->assign(static_cast<T*>(data), n, false);
    } else {
        a->clear();
        a->resize(n);
    }
}
