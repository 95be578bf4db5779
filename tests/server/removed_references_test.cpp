// Documents saved after another counter deleted a record that they name, which the delete rules let go
// while no stored document names it: each is refused whole with -2, and the session goes on on the same
// connection.
#include <memory>
#include <tuple>
#include <vector>

#include "tests/server/chain_fixture.h"

namespace {

class RemovedReferences : public ChainTest {
  protected:
    // The chain's figures and the records of the documents that state() does not count.
    auto stored() {
        return std::tuple(state(), storedCount<Purchase>(), storedCount<PurchaseItem>(), storedCount<Shift>(),
                          storedCount<ShItem>(), storedCount<Stock>(), storedCount<BranchInfo>());
    }
};

TEST_F(RemovedReferences, ADocumentNamingADeletedRecordIsRefusedAndTheSessionGoesOn) {
    // An order of C to save again; a product, a branch and a payment method that are deleted over the
    // protocol once the forms took them.
    SO order = orderOfC();
    order.transDate = dbDateTime(ReplyReader(orderInsert(order, {line(productX, 1, 300)})).int4());
    const int32_t orderOid = lastOrder();
    const int32_t gone = store(product("G001", "恤衫"));
    Branch closing{};
    closing.name = "C";
    const int32_t closed = store(closing);
    PaymentMethod voucher{};
    voucher.name = "禮券";
    const int32_t withdrawn = store(voucher);
    ASSERT_EQ(status(deleteCommand, text("Product") + le32(gone)), -1);
    ASSERT_EQ(status(deleteCommand, text("Branch") + le32(closed)), -1);
    ASSERT_EQ(status(deleteCommand, text("PaymentMethod") + le32(withdrawn)), -1);
    const auto before = stored();

    SO elsewhere = order;
    elsewhere.branch = dbReference<Branch>(oid_t(closed));
    SO byVoucher = order;
    byVoucher.payment2 = dbReference<PaymentMethod>(oid_t(withdrawn));
    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = dbReference<Branch>(branchA);
    note.ratio = 1;
    auto received = [](int32_t product) {
        PItem l;
        l.product = dbReference<Product>(oid_t(product));
        l.quantity = 1;
        l.price = 5;
        return l;
    };
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    Stock adjustment{};
    adjustment.product = dbReference<Product>(oid_t(gone));
    adjustment.branch = dbReference<Branch>(branchA);
    adjustment.quantity = 1;

    // A line of X comes first where the document takes several: what it booked is rolled back too.
    const std::vector<SItem> lines = {line(productX, 1, 300), line(gone, 1, 100)};
    const Bytes noProduct = le32(-2) + text("找不到條碼.");
    const Bytes noPlace = le32(-2) + text("找不到分店或付款方式.");
    const struct {
        const char* what;
        int32_t command;
        Bytes request, reply;
    } cases[] = {
        {"new order", insertCommand, text("SO") + orderBody(orderOfC(), lines), noProduct},
        {"order saved again", updateCommand, text("SO") + le32(orderOid) + orderBody(order, lines), noProduct},
        {"order saved again at a deleted branch", updateCommand,
         text("SO") + le32(orderOid) + orderBody(elsewhere, {line(productX, 1, 300)}), noPlace},
        {"order saved again paid by a deleted method", updateCommand,
         text("SO") + le32(orderOid) + orderBody(byVoucher, {line(productX, 1, 300)}), noPlace},
        {"goods in", insertCommand, document("PO", packed(note), std::vector{received(productX), received(gone)}),
         noProduct},
        {"purchase order", insertCommand, purchaseOf({{productX, 2}, {gone, 2}}), noProduct},
        {"transfer", insertCommand,
         document("Shift", packed(transfer),
                  std::vector{ShItem{1, dbReference<Product>(productX)}, ShItem{1, dbReference<Product>(oid_t(gone))}}),
         noProduct},
        // Its refusal carries no text.
        {"stock adjustment", insertCommand, text("Stock") + packed(adjustment), le32(-2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.command, c.request), c.reply);
        EXPECT_EQ(stored(), before);
        // The connection and its login stay: the next request on it is served.
        if (status(getCommand, text("Branch") + le32(branchA)) != -1) {
            ADD_FAILURE() << "the session ended";
            client = std::make_unique<ProtocolClient>(port);
            ASSERT_NE(loginAdmin(*client), 0);
        }
    }
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(orderOid) + orderBody(order, {line(productX, 2, 300)})), le32(-1));
}

}  // namespace
