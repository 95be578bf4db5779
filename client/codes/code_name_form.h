// The edit dialogs of the palette code tables and the address levels, saved with F4: one record's name and
// code. A dialog only converts between
// its edits and the record's texts; the list that opened it sends the insert or the update.
#pragma once

#include <string>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

// What sets one dialog apart from the others.
struct TCodeNameKind {
    const char* caption;
    const char* nameCaption;
};

class TCodeNameForm : public TForm {
  public:
    TCodeNameForm(TForm* owner, const TCodeNameKind& kind);

    TLabel nameLabel;
    TEdit name;
    TLabel idLabel;
    TEdit id;  // upper case
    TButton saveButton;
    TButton cancelButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    void recordToForm(const char* recordName, const char* recordId);
    // The texts as typed, copied into the dialog's pool: they live as long as the dialog.
    void formToRecord(const char*& recordName, const char*& recordId);
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    // Enter moves on to the next control.
    void nameKeyPress(TEdit& field, char& key);

  protected:
    // The name's own check; false after its message.
    virtual bool nameAccepted();

  private:
    quelmBuffer pool;
};

class TProductColorForm : public TCodeNameForm {
  public:
    explicit TProductColorForm(TForm* owner);
};

class TProductBrandForm : public TCodeNameForm {
  public:
    explicit TProductBrandForm(TForm* owner);
};

class TProductInstructionForm : public TCodeNameForm {
  public:
    explicit TProductInstructionForm(TForm* owner);
};

class TProductPartForm : public TCodeNameForm {
  public:
    explicit TProductPartForm(TForm* owner);
};

class TProductRemarkForm : public TCodeNameForm {
  public:
    explicit TProductRemarkForm(TForm* owner);
};

// "輸入表格": a surname, or an address level other than the building (the opener sends it to its table).
class TSurnameForm : public TCodeNameForm {
  public:
    explicit TSurnameForm(TForm* owner);
};

// "輸入大廈表格": a building of a court. The opener fills court with the courts, chooses one and reads the
// choice; the dialog never touches the record's court.
class TAddressForm : public TCodeNameForm {
  public:
    explicit TAddressForm(TForm* owner);

    TLabel courtLabel;
    TComboBox court;
};

// "取衣時間表格": the name is a pick-up time "HH:MM", five bytes once trimmed.
class TTakeTimeForm : public TCodeNameForm {
  public:
    explicit TTakeTimeForm(TForm* owner);

  protected:
    bool nameAccepted() override;
};
