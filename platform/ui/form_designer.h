// Placing controls at run time: while the designer is on, a click on one of its controls selects it (a red
// frame shows it) and dragging moves it, or resizes it when the drag starts at its bottom-right corner;
// positions and sizes snap to a grid of 10 pixels, which shows as dots on white on the surfaces given.
// The controls take no clicks or keys of their own meanwhile. Off, the window behaves as it was made.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class TControl;
class TWinControl;

class TFormDesigner {
  public:
    TFormDesigner();
    ~TFormDesigner();
    TFormDesigner(const TFormDesigner&) = delete;
    TFormDesigner& operator=(const TFormDesigner&) = delete;

    static constexpr int gridSize = 10;

    // A control that the designer places.
    void addControl(TControl& control);
    // A surface whose background shows the grid while the designer is on.
    void addSurface(TWinControl& surface);

    bool active() const { return on; }
    void setActive(bool active);

    // The control selected last, or null.
    TControl* selected() const { return current; }
    void select(TControl* control);
    std::function<void(TControl& control)> OnSelectControl;

    // What a drag of the selected control by (dx, dy) pixels from where it was when selected does: moves
    // it, or with resize changes its size; the result snaps to the grid.
    void drag(int dx, int dy, bool resize);

  private:
    class Filter;
    void showFrame();
    std::unique_ptr<Filter> filter;
    std::vector<TControl*> controls;
    std::vector<TWinControl*> surfaces;
    TControl* current = nullptr;
    bool on = false;
    // The selected control's box when the drag began.
    int startLeft = 0, startTop = 0, startWidth = 0, startHeight = 0;
};
