// "貨品類別資料": one product category with its point tiers and its type names. The tiers stay in the
// dialog's grid, in ascending amount, until the category list sends them with the category (the server
// takes the largest tiers first, from the end). The types of a new category go out with its insert; while
// a stored category is changed, every type added, renamed or deleted is stored at once and stays stored
// when the dialog is cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
struct ProductCategory;

class TProductCategoryForm : public TForm {
  public:
    explicit TProductCategoryForm(TForm* owner);

    // The main window's connection, for the types of a stored category.
    WWWconnection* connection = nullptr;
    // The category being changed; 0 while a new one is entered.
    int32_t categoryOid = 0;

    TLabel nameLabel;
    TEdit name;
    TLabel idLabel;
    TEdit id;  // upper case
    TGroupBox GroupBox1;
    TStringGrid grid;  // the tiers from row 1: amount, points
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TGroupBox GroupBox2;
    TStringGrid type;  // the types from row 1: oid (empty while not stored), name
    TButton XiButton1;
    TButton XiButton3;
    TButton XiButton2;
    TButton uSave;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    void recordToForm(const ProductCategory& record);
    // The code and name as typed, copied into the dialog's pool, and the version last shown.
    void formToRecord(ProductCategory& record);
    // A tier or a type added as the last row.
    void addTier(float price, float coupon);
    void addType(int32_t typeOid, const std::string& typeName);

    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    // Asks for a tier's amount and points and puts it in its place by amount.
    void insertButtonClick();
    // Asks for the selected tier's points.
    void updateButtonClick();
    void deleteButtonClick();
    // Adds a type.
    void XiButton1Click();
    // Renames the selected type.
    void XiButton3Click();
    // Deletes the selected type.
    void XiButton2Click();

  private:
    // The grid row selected, 0 when none.
    static int selectedRow(const TStringGrid& list);
    // Fixes the title row once a grid has a data row, and selects that row.
    static void fixTitles(TStringGrid& list);
    // Removes a data row; the titles lose their fixed state once alone.
    static void removeRow(TStringGrid& list, int row);
    // Asks for a number with the prompt, starting from the text; false on cancel or after the conversion
    // message for a text that is not a number.
    bool askNumber(const char* prompt, std::string text, float& number);
    // Sends a type request of the stored category; its status.
    int32_t sendType(int32_t command, int32_t typeOid, const std::string* typeName);

    quelmBuffer pool;
    int8_t version = 0;
};
