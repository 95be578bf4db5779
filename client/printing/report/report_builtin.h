// The report templates the program carries, as the text of their files in the source tree
// (client/printing/report/templates): the receipt's (also the customer display's) and the delivery note's.
#pragma once

#include <string_view>

std::string_view invoiceTemplate();
std::string_view deliveryTemplate();
