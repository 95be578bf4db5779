// The report windows of the counter program: the openers that this part installs among the main window's,
// and the windows of later parts that its forms open (a button whose window has no opener stays off).
#pragma once

#include <functional>

class TForm;
class WWWconnection;

struct TReportWindows {
    // "銷售圖表": the sales chart; with quantityOnly it charts "銷售量" and its value kind cannot be
    // changed.
    std::function<void(TForm& owner, WWWconnection& connection, bool quantityOnly)> saleChart;
};

// The one set of openers of the report part.
TReportWindows& reportWindows();

// Installs "分行報表" among the main window's openers, the customer statements, the sales chart here and the
// sales import among the order list's services.
void installReportWindows();
