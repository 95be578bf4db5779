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

// An edit whose text can be aligned right or centred, as amounts are.
class TALEdit : public TEdit {
  public:
    explicit TALEdit(TWinControl& parent) : TEdit(parent) {}

    TAlignment alignment() const { return textAlignment; }
    void setAlignment(TAlignment alignment);

  private:
    TAlignment textAlignment = taLeftJustify;
};
