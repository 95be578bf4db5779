// "信息列表": the messages of a date range that concern the logged-in employee (sent by him, to him or to
// everybody; with ownMsg only those sent by or to him), searched by their text, and beside them the
// employees logged in now. Messages are written, read, answered, changed (one's own) and deleted here. While
// the list is open the main window's poll reloads it when new messages come.
#pragma once

#include "client/documents/document_list_form.h"

class TEmpMsgForm;

class TEmpMsgListForm : public TDocumentListForm {
  public:
    explicit TEmpMsgListForm(TForm* owner);

    TLabel messageLabel;
    TEdit message;
    TCheckBox ownMsg;
    TStringGrid online;  // oid and name of each session but the employee's own

    // Writes a message to everybody, or to the receiver picked in the dialog.
    void insertActionExecute() override;
    // Reads the message: one's own can be changed, another's answered.
    void updateActionExecute() override;
    // Deletes the first selected message; the server takes only the sender's own.
    void deleteActionExecute() override;
    // A double-click on a logged-in employee writes to him.
    void onlineDblClick(int col, int row);

  protected:
    std::string condition() const override;
    // The employee, negated for his own messages only.
    void appendRequestHead() override;
    // The employees logged in.
    void readPageTail(bool received) override;
    std::vector<std::string> printTitles() const override;

  private:
    // Writes a new message from the logged-in employee: to everybody, or (onlineRow > 0) to the employee of
    // the row of `online`.
    void writeMessage(int onlineRow);
    // Sends the dialog's message until the server takes it, then shows it at the top of the page.
    void send(TEmpMsgForm& dialog);
};
