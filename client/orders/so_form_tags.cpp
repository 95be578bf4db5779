// Garment tags from the order shown: one tag per piece and per tag the product needs, each with the order's
// number and the line's position; or, where ready-made tags are used, each line paired with the code of the
// tag attached to it.
#include "client/orders/so_form.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "client/printing/tag_receipt_form.h"
#include "client/shell/local_database.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/handler_guard.h"
#include "tables/local_layout.h"
#include "tables/products.h"

namespace {

const char* const pairingCaption = "嘜紙配對";

std::string padded(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

// The tag code of a line: the order's number to at least 8 digits, the line's position to at least 2.
std::string tagCode(const std::string& orderNumber, int line)
{
    return padded(orderNumber, 8) + padded(std::to_string(line), 2);
}

// The oid of a newly saved order, which its form does not hold: the listed order of that bare number whose
// full number is the form's. 0 when there is none.
int32_t savedOrderOid(WWWconnection& connection, const std::string& soId, const std::string& number)
{
    // The condition takes the number only as a number.
    if (soId.empty() || soId.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    connection.appendString("SO");
    connection.appendInt4(0);
    connection.appendInt4(0);
    connection.appendString(("id=" + soId).c_str());
    connection.appendInt4(0);
    if (!connection.sendCommand(listCommand) || !connection.receiveMessage())
        return 0;
    const int32_t total = connection.readInt4();
    if (total <= 0 || connection.readFailed())
        return 0;
    connection.readString();  // the totals
    for (;;) {
        const std::string oid = connection.readString();
        if (oid.empty() || connection.readFailed())
            return 0;
        connection.readInt4();
        const std::string listed = connection.readString();
        for (int value = 3; value < 20; ++value)
            connection.readString();
        if (listed == number)
            return int32_t(textToInt(oid));
    }
}

}  // namespace

void TSOForm::initPrinting()
{
    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));
    printAction.OnExecute = [this] { printActionExecute(); };
    printButton.setAction(&printAction);
    printTagButton.setBounds(836, 660, 120, 44);
    printTagButton.setCaption("列印色帶");
    printTagButton.setVisible(false);
    printTagButton.OnClick = [this] { printTagButtonClick(); };
    displayTimer.setEnabled(false);
    displayTimer.OnTimer = [this] {
        displayTimer.setEnabled(false);
        refreshCustomerDisplay();
    };
    if (!localDatabase.isOpen())
        return;
    {
        dbCursor<TagReceiptSetup> layout;
        if (layout.selectAll() != 0 && layout->useMatch)
            printTagButton.setCaption(pairingCaption);
    }
    localDatabase.commit();
}

bool TSOForm::pairsTags() const { return printTagButton.caption() == pairingCaption; }

void TSOForm::printTagButtonClick()
{
    if (soId.text().empty())
        return;
    if (pairsTags()) {
        guarded([this] { pairTags(); });
        return;
    }
    // A printer that refuses a tag, or none at all, is said once, naming the tags, and ends the tags.
    guarded([this] {
        try {
            printTags();
        } catch (const std::exception& failure) {
            throw std::runtime_error(printTagButton.caption() + ": " + failure.what());
        }
    });
}

void TSOForm::pairTags()
{
    const std::vector<OrderLine> rows = lines.rows();
    int32_t oid = orderOid != 0 ? orderOid : savedOrderOid(*connection, soId.text(), id.text());
    if (oid == 0) {
        showMessageBox("無法更改嘜紙.", this);
        return;
    }
    for (int row = 1; row <= int(rows.size()); ++row) {
        const OrderLine& line = rows[size_t(row) - 1];
        std::string prompt = "請輸入 [" + line.name;
        for (const std::string* attribute : {&line.brand, &line.colour, &line.instruction, &line.part, &line.remark})
            if (!attribute->empty())
                prompt += " " + *attribute;
        prompt += "]嘜紙:";
        std::string code;
        if (!askInput(prompt, code, this, false))
            continue;
        connection->appendString("SOBarcode");
        connection->appendInt4(oid);
        connection->appendInt4(row);
        connection->appendString(code.c_str());
        connection->sendCommand(updateCommand);
        connection->receiveMessage();
        if (connection->readInt4() != statusDone)
            showMessageBox("無法更改嘜紙.", this);
    }
}

void TSOForm::printTags()
{
    const std::vector<OrderLine> rows = lines.rows();
    const int count = int(rows.size());
    TTagReceiptForm tags(this);
    tags.GmPreview1.title = id.text();
    if (tags.useFastReport.checked()) {
        const int previous = receipt.itemIndex();
        receipt.setItemIndex(3);
        tagTemplatePrint = true;
        printActionExecute();
        tagTemplatePrint = false;
        receipt.setItemIndex(previous);
        return;
    }
    tags.chinese.setText(formatDate(makeDbDateTime(transDate.dateTime())));
    for (int row = 1; row <= count; ++row) {
        const OrderLine& line = rows[size_t(row) - 1];
        if (line.name.starts_with("磅洗"))
            continue;
        tags.english.setText(tagCode(soId.text(), row));
        tags.quantity.setText(std::to_string(row) + "/" + std::to_string(count));
        tags.title.setText(line.remark);
        tags.name.setText(line.name);
        tags.brand.setText(line.brand);
        tags.color.setText(line.colour);
        const int pieces = line.isLine() ? int(std::floor(textToFloat(line.quantity))) : 0;
        for (int piece = 0; piece < pieces; ++piece) {
            if (requestRecord(*connection, "Product", line.productOid()) != statusDone)
                continue;
            Product product;
            if (!product.unpack(*connection))
                continue;
            for (int tag = 0; tag < product.printCount; ++tag)
                tags.print();
        }
    }
}
