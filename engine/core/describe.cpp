/*
 * Describes byte array members by pairing a typed resize callback with a one-byte element
 * descriptor.
 */
#include "engine/core/describe.h"

void resizeByteArray(void* array, void* data, size_t n) { dbResizeArrayField<signed char>(array, data, n); }

// Each call allocates a fresh descriptor; the 1 is the element size in bytes.
dbFieldDescriptor* describeByteArrayComponents() { return describeInt1Field(new dbFieldDescriptor("[]", 0, 1, 0)); }

dbFieldDescriptor* describeByteArrayField(dbFieldDescriptor* fd) {
    return describeArrayField(fd, resizeByteArray, describeByteArrayComponents());
}
