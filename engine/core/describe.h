// Describers of the member kinds that need the typed templates: references, arrays of references
// and byte arrays.
#pragma once

#include <cstddef>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/reference.h"

// The resize operation of an array of references to T.
template <class T>
void resizeReferenceArray(void* array, void* data, size_t n) {
    dbResizeArrayField<dbReference<T> >(array, data, n);
}

// The resize operation of a byte array.
void resizeByteArray(void* array, void* data, size_t n);

// A dbReference<T> member: a reference to T's table.
template <class T>
dbFieldDescriptor* describeReferenceField(dbFieldDescriptor* fd) {
    return describeReferenceField(fd, dbTableOf<T>());
}

// A dbArray<dbReference<T> > member.
template <class T>
dbFieldDescriptor* describeReferenceArrayField(dbFieldDescriptor* fd) {
    dbFieldDescriptor* element = new dbFieldDescriptor("[]", 0, sizeof(dbReference<T>), 0);
    return describeArrayField(fd, resizeReferenceArray<T>, describeReferenceField<T>(element));
}

// The element of a byte array: one int1 named "[]".
dbFieldDescriptor* describeByteArrayComponents();
// A dbArray<signed char> member: fonts, pictures, raw bytes.
dbFieldDescriptor* describeByteArrayField(dbFieldDescriptor* fd);
