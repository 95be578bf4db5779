/*
 * Loads, holds and encodes a picture. File loading reads the bytes and passes them to
 * loadFromBytes(), which decodes them and keeps the original bytes when they are a JPEG. Those
 * bytes must always belong to the current image, so each change of the image replaces or clears
 * them.
 */
#include "platform/ui/picture.h"

#include "platform/ui/ui_text.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace {

bool isJpegData(std::string_view bytes)
{
    return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF";
}

}  // namespace

bool TPicture::loadFromFile(std::string_view fileName)
{
    QFile file(toQString(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        return false;
    }
    QByteArray bytes = file.readAll();
    return loadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}

bool TPicture::loadFromBytes(std::string_view bytes)
{
    // Cleared first, so that a failed load leaves no earlier picture behind.
    clear();
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    picture = image;
    if (isJpegData(bytes))
        jpeg.assign(bytes);
    return true;
}

void TPicture::setImage(const QImage& image)
{
    picture = image;
    jpeg.clear();
}

void TPicture::clear()
{
    picture = QImage();
    jpeg.clear();
}

std::string TPicture::jpegBytes() const
{
    // Original bytes go out without a second loss of quality; with no picture the string is empty.
    if (!jpeg.empty() || picture.isNull())
        return jpeg;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    // JPEG holds no transparency, so the image is brought to plain RGB first. The result is not
    // kept: isJpeg() stays false.
    writer.write(picture.convertToFormat(QImage::Format_RGB32));
    return std::string(data.constData(), size_t(data.size()));
}
