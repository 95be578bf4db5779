// A one-line text entry.
#pragma once

#include "controls.h"

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TEdit : public TWinControl {
  public:
    explicit TEdit(TWinControl& parent);

    std::string text() const;
    void setText(std::string_view text);
    bool readOnly() const;
    void setReadOnly(bool readOnly);
    // Upper or lower case: what is typed or set is converted.
    TEditCharCase charCase() const { return letterCase; }
    void setCharCase(TEditCharCase charCase);
    // A character other than 0 hides what is typed.
    void setPasswordChar(char passwordChar);
    void selectAll();

    // Called whenever the text changes, typed or set.
    std::function<void()> OnChange;

  private:
    TEditCharCase letterCase = ecNormal;
};
