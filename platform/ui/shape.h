// Figures and pictures on a form: a shape drawn with its pen and brush, and an image box.
#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TControl {
  public:
    explicit TShape(TWinControl& parent);

    TShapeType shape() const { return figure; }
    void setShape(TShapeType shape);
    const TPen& pen() const { return outline; }
    void setPen(const TPen& pen);
    const TBrush& brush() const { return fill; }
    void setBrush(const TBrush& brush);

    // Draws the figure into its box on a canvas (the control paints itself this way).
    void paint(TCanvas& canvas, const TRect& box) const;

  private:
    TShapeType figure = stRectangle;
    TPen outline;
    TBrush fill;
};

// Shows a picture: at its own size from the top-left corner (clipped), or centred, stretched to the box,
// or scaled to fit keeping its proportions. With autoSize the box takes the picture's size.
class TImage : public TControl {
  public:
    explicit TImage(TWinControl& parent);

    const TPicture& picture() const { return image; }
    void setPicture(const TPicture& picture);
    // Loads a picture file (Big5 name); false, and the box empty, when it holds no picture.
    bool loadFromFile(std::string_view fileName);
    void clear();

    bool stretch() const { return stretched; }
    void setStretch(bool stretch);
    bool proportional() const { return keepsProportions; }
    void setProportional(bool proportional);
    bool center() const { return centred; }
    void setCenter(bool center);
    bool autoSize() const { return sizedToPicture; }
    void setAutoSize(bool autoSize);

    // Where the picture lies in a box of the control's size.
    TRect pictureRect() const;

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

  private:
    void changed();
    TPicture image;
    bool stretched = false;
    bool keepsProportions = false;
    bool centred = false;
    bool sizedToPicture = false;
};
