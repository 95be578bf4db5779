/*
 * Keeps each product's photo as a file named by the product's oid, and moves its bytes between
 * disk and connection. On the wire a photo is a length followed by that many bytes, with 0 for
 * none. Disk failures never reach the caller as errors, while a malformed upload throws out of the
 * reading step, which touches no file.
 */
#include "server/commands/product_photo.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/net/connection.h"
#include "platform/file_replace.h"
#include "server/core/employee_rights.h"
#include "server/core/request_reading.h"
#include "server/core/server_database.h"
#include "server/core/serving_core.h"
#include "tables/products.h"

namespace {

void logPhotoFailure(const char* what, const std::string& path) {
    if (ServingCore* core = ServingCore::current()) {
        core->log().add(what + path);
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
    // The size is tested before the buffer is allocated, since file_size gives a huge value on
    // error.
    if (!error && size <= std::uintmax_t(WWWconnection::maxMessageLength)) {
        bytes.resize(size_t(size));
        file.read(bytes.data(), std::streamsize(size));
    }
    // Also catches a file that did not open or ended early. Nothing has been appended yet, so the
    // 0 is the whole reply.
    if (error || !file || size > std::uintmax_t(WWWconnection::maxMessageLength)) {
        logPhotoFailure("相片無法讀取: ", path);
        con.appendInt4(0);
        return;
    }
    con.appendInt4(int32_t(bytes.size()));
    con.appendBytes(bytes.data(), bytes.size());
}

void removeProductPhoto(int32_t oid) {
    std::error_code error;
    // A product without a photo is no error here, and a failed removal is ignored.
    std::filesystem::remove(productPhotoPath(oid), error);
}

std::string readProductPhoto(WWWconnection& con) {
    const int32_t size = readRequiredInt4(con);
    if (size <= 0) {
        return std::string();
    }
    if (size > maxProductPhotoSize) {
        throw RefusedRequest(photoTooLargeText);
    }
    // Compared with what is left of the request before allocating, so an overstated length costs
    // no memory.
    if (con.getRequestLength() - con.getRequestPosition() < size_t(size)) {
        throw ShortRequest();
    }
    std::string bytes(size_t(size), '\0');
    con.readBytes(bytes.data(), bytes.size());
    return bytes;
}

void writeProductPhoto(int32_t oid, const std::string& bytes) {
    const std::string path = productPhotoPath(oid);
    try {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // True only when the folder was just created, so an existing folder keeps its permissions.
        if (std::filesystem::create_directory(folder)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
        writeWholeFile(path, bytes, 0600);
    } catch (const std::exception&) {
        logPhotoFailure("相片無法寫入: ", path);
    }
}
