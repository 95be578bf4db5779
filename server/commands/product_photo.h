// Product photos: "photo/<oid>.jpg" in the program folder. The commands touch them only after they have
// committed, outside the database lock.
#pragma once

#include <cstdint>
#include <string>

class WWWconnection;

std::string productPhotoPath(int32_t oid);

// Appends the int32 size of the photo and its bytes; 0 alone when there is none. A photo that cannot be
// read is logged and sent as none.
void appendProductPhoto(WWWconnection& con, int32_t oid);

// Deletes the photo when there is one; a failure is ignored.
void removeProductPhoto(int32_t oid);

// The photo of a product request: the int32 size, then that many bytes; empty for a size of 0 or below.
// A photo larger than maxProductPhotoSize is refused (RefusedRequest with photoTooLargeText); a request
// that ends before the bytes fails the command.
std::string readProductPhoto(WWWconnection& con);

// Writes the bytes as the whole photo, readable and writable by the server's user alone, making the
// photo folder (the user's alone too) when it is missing; the photo of that name is replaced only once
// the new one is complete. A photo that cannot be written is logged.
void writeProductPhoto(int32_t oid, const std::string& bytes);
