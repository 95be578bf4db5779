// The product dialog's photo: picked from a JPEG or bitmap file by a click on it, removed by cancelling
// the pick, and sent as a JPEG file.
#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "client/products/product_form.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "tables/products.h"

namespace {

bool endsWithNoCase(const std::string& text, const char* ending)
{
    std::string tail = text.size() >= 4 ? text.substr(text.size() - 4) : text;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return tail == ending;
}

}  // namespace

bool TProductForm::readPhoto(WWWconnection& reply)
{
    int32_t size = reply.readInt4();
    if (reply.readFailed())
        return false;
    photo.clear();
    if (size > 0) {
        std::string bytes(size_t(size), '\0');
        TPicture stored;
        // A stored photo that does not decode leaves the product without a picture; it stays as it is on
        // the server unless the user picks another.
        if (reply.readBytes(bytes.data(), bytes.size()) == bytes.size() && stored.loadFromBytes(bytes)) {
            TPicture bitmap;
            bitmap.setImage(stored.image());
            photo.setPicture(bitmap);
        }
    }
    return true;
}

void TProductForm::appendPhoto(WWWconnection& request, bool update)
{
    if (update)
        request.appendInt1(photoChanged);
    if (!update || photoChanged != 0) {
        std::string bytes = photoBytes();
        request.appendInt4(int32_t(bytes.size()));
        request.appendBytes(bytes.data(), bytes.size());
    }
}

namespace {

// The picture as the JPEG file that is sent.
std::string jpegBytes(const TPicture& picture)
{
    if (picture.empty())
        return std::string();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.write(picture.image().convertToFormat(QImage::Format_RGB32));
    return std::string(data.constData(), size_t(data.size()));
}

}  // namespace

std::string TProductForm::photoBytes() const { return jpegBytes(photo.picture()); }

bool TProductForm::photoFits()
{
    if ((productOid != 0 && photoChanged == 0) || photoBytes().size() <= size_t(maxProductPhotoSize))
        return true;
    showMessageBox(photoTooLargeText, this);
    return false;
}

void TProductForm::photoClick()
{
    if (!OpenDialog1.execute(this)) {
        if (askYesNo("是否刪除圖片?", this)) {
            photo.clear();
            photoChanged = 1;
        }
        return;
    }
    const std::string& file = OpenDialog1.fileName;
    if (!endsWithNoCase(file, ".BMP") && !endsWithNoCase(file, ".JPG"))
        return;
    TPicture picked;
    if (!picked.loadFromFile(file))
        throw std::runtime_error("\"" + file + "\" 不是有效的圖片檔案.");
    TPicture bitmap;
    bitmap.setImage(picked.image());
    // A picture larger than the server takes is not taken: the one shown stays.
    if (jpegBytes(bitmap).size() > size_t(maxProductPhotoSize)) {
        showMessageBox(photoTooLargeText, this);
        return;
    }
    photo.setPicture(bitmap);
    photoChanged = 1;
}
