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
