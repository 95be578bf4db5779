// A multi-line text. Its text joins the lines with CR LF.
#pragma once

#include "platform/ui/controls.h"

class TMemo : public TWinControl {
  public:
    explicit TMemo(TWinControl& parent);

    std::string text() const;
    void setText(std::string_view text);
    int lineCount() const;
    std::string line(int index) const;  // empty past the last line
    void addLine(std::string_view line);
    // Keeps no more than the lines, the newest: the first go as more come. 0 keeps every line.
    void setMostLines(int lines);
    void clear();
    bool readOnly() const;
    void setReadOnly(bool readOnly);
};
