#include "product_photo.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "connection.h"
#include "server_core.h"
#include "server_database.h"

namespace {

void logPhotoFailure(const std::string& path) {
    if (ServerCore* core = ServerCore::current()) {
        core->log().add("相片無法讀取: " + path);
    }
}

}  // namespace

std::string productPhotoPath(int32_t oid) {
    return serverDatabase().rootPath + "/photo/" + std::to_string(oid) + ".jpg";
}

void appendProductPhoto(WWWconnection& con, int32_t oid) {
    const std::string path = productPhotoPath(oid);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        con.appendInt4(0);
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::uintmax_t size = std::filesystem::file_size(path, error);
    std::vector<char> bytes;
    if (!error && size <= std::uintmax_t(WWWconnection::maxMessageLength)) {
        bytes.resize(size_t(size));
        file.read(bytes.data(), std::streamsize(size));
    }
    if (error || !file || size > std::uintmax_t(WWWconnection::maxMessageLength)) {
        logPhotoFailure(path);
        con.appendInt4(0);
        return;
    }
    con.appendInt4(int32_t(bytes.size()));
    con.appendBytes(bytes.data(), bytes.size());
}

void removeProductPhoto(int32_t oid) {
    std::error_code error;
    std::filesystem::remove(productPhotoPath(oid), error);
}
