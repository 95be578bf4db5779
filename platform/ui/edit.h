// A one-line text entry.
#pragma once

#include "platform/ui/controls.h"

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
    // The text selected, empty when none is.
    std::string selText() const;

    // Called whenever the text changes, typed or set.
    std::function<void()> OnChange;
    // A click in the edit.
    std::function<void()> OnClick;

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

// An edit that takes its text through a mask, such as "!99/99/0000;1;_": 0 a digit, 9 a digit or
// nothing, # a digit, sign or nothing, L and l a letter, A and a a letter or digit, C and c any character
// (capitals: required), > and < upper or lower case from there, \ the next character as it is, _ a
// blank; other characters stand as they are. After ";" come the keeping of literals and the blank
// character.
class TMaskEdit : public TEdit {
  public:
    explicit TMaskEdit(TWinControl& parent) : TEdit(parent) {}

    const std::string& editMask() const { return mask; }
    void setEditMask(std::string_view editMask);

  private:
    std::string mask;
};
