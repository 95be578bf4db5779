// A picture held by an image control or drawn on a canvas: a JPEG keeps the bytes it was loaded from,
// any other picture is a bitmap.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

class TPicture {
  public:
    bool empty() const { return picture.isNull(); }
    int width() const { return picture.width(); }
    int height() const { return picture.height(); }
    bool isJpeg() const { return !jpeg.empty(); }

    // Loads a JPEG, BMP or other picture file by its contents (the name is Big5); false, and the
    // picture empty, when the file holds no picture.
    bool loadFromFile(std::string_view fileName);
    // The same from the bytes of a picture file.
    bool loadFromBytes(std::string_view bytes);
    // A bitmap, such as a drawn barcode.
    void setImage(const QImage& image);
    void clear();

    // The picture as JPEG bytes: a JPEG as it was loaded, a bitmap encoded; empty for no picture.
    std::string jpegBytes() const;

    const QImage& image() const { return picture; }

  private:
    QImage picture;
    std::string jpeg;
};
