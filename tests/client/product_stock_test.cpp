// A product picked in the order form through the product list shows its stock at the order's branch: by
// name, by a barcode that two products share, and in the order-line dialog.
#include "tests/client/order_desk_fixture.h"

namespace {

class StockOnPicks : public OrderDesk {
  protected:
    // A sweater with 4 pieces at another branch (its first line) and 7 at the shop; a vest shares its
    // barcode.
    void seedMore() override
    {
        Branch other{};
        other.name = "分店";
        other.id = "9";
        int32_t second = put(other);
        ProductCategory knits{};
        knits.id = "09";
        knits.name = "針織";
        int32_t category = put(knits);
        for (auto [code, name] : {std::pair{"K001", "毛衣"}, {"K002", "羊毛背心"}}) {
            Product record;
            record.id = code;
            record.barcode = "3001";
            record.name = name;
            record.category = dbReference<ProductCategory>(oid_t(category));
            record.purchaseCost = record.commission = 0;
            record.averageCost = 0;
            record.printBarcode = record.noStock = false;
            record.version = 0;
            record.miniOrder = 0;
            record.quantity = 11;
            for (auto [branch, stock] : {std::pair{second, 4}, {chain.branch, 7}}) {
                BranchInfo line{};
                line.branch = dbReference<Branch>(oid_t(branch));
                line.quantity = int16_t(stock);
                line.price = 90;
                line.vip = 80;
                record.branchInfos.append(insert(line));
            }
            put(record);
        }
    }

    // The next picker run takes the sweater's row.
    static void pickSweater()
    {
        queueModalScript([](TForm& shown) {
            auto& list = dynamic_cast<TProductListForm&>(shown);
            for (int row = 1; row < list.grid.rowCount(); ++row)
                if (list.grid.cell(3, row) == "毛衣")
                    list.grid.setRow(row);
            list.setModalResult(mrOk);
        });
    }
};

TEST_F(StockOnPicks, TheBranchStockOfAProductPickedFromTheList)
{
    TSOForm& f = openOrderForm();
    enter(f.name, "毛衣");
    EXPECT_EQ(line(1)[2], "毛衣");
    EXPECT_EQ(f.stockLeft.caption(), "貨品庫存量: 7");

    f.stockLeft.setCaption("");
    pickSweater();
    enter(f.barcode, "3001");
    EXPECT_EQ(line(2)[2], "毛衣");
    EXPECT_EQ(f.stockLeft.caption(), "貨品庫存量: 7");

    f.stockLeft.setCaption("");
    queueModalScript([](TForm& dialog) {
        auto& line = dynamic_cast<TSIForm&>(dialog);
        EXPECT_EQ(line.name.text(), "毛衣");
        EXPECT_EQ(line.stock.text(), "7");
        sendKey(dialog, vkF4);
    });
    pickSweater();
    sendKey(f, 'A', ssCtrl);
    EXPECT_EQ(line(3)[2], "毛衣");
    EXPECT_EQ(f.stockLeft.caption(), "貨品庫存量: 7");
    EXPECT_EQ(pendingModalScripts(), 0);
}

}  // namespace
