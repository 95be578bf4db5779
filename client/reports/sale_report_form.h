// "銷售分析報表": the chain's sales as a bar chart. The user chooses what is added up (sales amount,
// quantity or profit), by which grouping (product category, customer category, branch, employee, year,
// month or day), and which orders and lines count (a product, a product category, a customer category, a
// branch, an employee, a year, a month, a day); the server adds the order lines up ("SO_ANALYSE_BAR") and
// the window draws one bar per group under three title lines and prints the chart on a landscape page.
// The branch report opens it with the quantity fixed; the head office's report opens it as it is.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "platform/chart/chart.h"
#include "platform/ui/toolkit.h"

class WWWconnection;

class TSaleReportForm : public TForm {
  public:
    explicit TSaleReportForm(TForm* owner);

    // The session's connection, set by the opener.
    WWWconnection* connection = nullptr;
    // The chosen product, 0: none.
    int32_t productOid = 0;
    // The one branch the chart keeps to, its list fixed on it; 0: any branch and the chain.
    int32_t fixedBranch = 0;
    // The oids of the entries after the fixed first entries ("所有", for customer categories also
    // "非客戶"), in list order.
    dbArray<int> productCategoryOids;
    dbArray<int> customerCategoryOids;
    dbArray<int> branchOids;
    dbArray<int> employeeOids;

    TPanel Panel1;
    TButton queryButton;
    TButton helpButton;
    TButton printButton;
    TButton closeButton;
    TLabel productLabel;
    TEdit name;
    TButton searchButton;
    TPanel Panel2;
    TLabel dataLabel;
    TComboBox data;  // "銷售額", "銷售量", "利潤": the value kind 0 to 2
    TLabel recordLabel;
    TComboBox record;  // the grouping 0 to 6
    TLabel productCategoryLabel;
    TComboBox productCategory;
    TLabel customerCategoryLabel;
    TComboBox customerCategory;
    TLabel branchLabel;
    TComboBox branch;
    TLabel employeeLabel;
    TComboBox employee;
    TLabel yearLabel;
    TComboBox year;
    TLabel monthLabel;
    TComboBox month;
    TLabel dayLabel;
    TComboBox day;
    TChart Chart1;
    TPrintDialog PrintDialog1;
    TActionList ActionList1;
    TAction queryAction;
    TAction helpAction;
    TAction printAction;
    TAction exitAction;

    void FormShow();
    // The filter of the grouping's own dimension (and those below a year or month) back to "所有".
    void recordChange();
    // Picks the product of the filter; a pick cancelled drops it. Then asks again.
    void searchButtonClick();
    void queryActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void exitActionExecute();
    // Asks the server for the sums of the choices and draws them.
    void runAnalysis();

  private:
    // Fills the list after its fixed entries from the server's list of the table: per row an int32 oid and
    // `texts` texts, the name being the text at nameText (from 0). A condition text follows the name
    // when one is given.
    void fillList(const char* table, const char* condition, int texts, int nameText, TComboBox& list,
                  dbArray<int>& oids);
    // The year of the earliest order of the chain; this year when the server gives none.
    int firstYear();
};

// Opens the chart over the owner on the connection and shows it until it is closed. With quantityOnly
// (the branch report's opening) it charts "銷售量" and the value kind cannot be changed.
void showSaleChart(TForm& owner, WWWconnection& connection, bool quantityOnly);
