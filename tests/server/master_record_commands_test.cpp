// Master records with what belongs to them over the protocol: products with branch lines, price breaks
// and photo, new branches, categories with coupon rules and types, discount schemes, and the updates
// that keep stored stock, balances and settings.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "server/core/referrals.h"
#include "tables/print_layout.h"
#include "tests/server/chain_fixture.h"

namespace {

// Sends insert, update, delete and get requests to a running server through the protocol client
// that ChainTest sets up, then checks the reply and reads the stored records back. A request body
// is a type name, a packed record and its belongings, each group led by its count. In the replies
// checked here an insert gives the new oid, -1 means done, -2 refused and -3 a stale version. The
// expected record totals include what the base fixture stored beforehand, so a change to that
// fixture shifts them.
class MasterRecordCommands : public ChainTest {
  protected:
    // One file per product, named by its oid, so the path is known only after the insert has
    // replied.
    std::string photoFile(int32_t oid) { return dir.file("photo/" + std::to_string(oid) + ".jpg"); }
    // A missing file reads as an empty string, because the stream fails and the iterators meet at
    // once. Tests that need to know the file is gone ask for its existence instead.
    static std::string contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The product's stock is the sum of its lines: 5 at A.
    Bytes productInsert(Product p, const std::string& photo) {
        // After the branch the values are quantity, bound, price and month's sales, in that order.
        // The tests below read bound 2 at A and price 32 at B back from these two lines.
        BranchInfo atA{dbReference<Branch>(branchA), 5, 2, 30, 0, 25};
        BranchInfo atB{dbReference<Branch>(branchB), 0, 1, 32, 0, 28};
        ProductPrice dozen{25, 12, 20};
        p.quantity = 5;
        // The order is fixed: product, counted branch lines, counted price breaks, then the
        // photo's length and bytes. An empty photo sends a length of 0 and nothing after it.
        return text("Product") + packed(p) + le32(2) + packed(atA) + packed(atB) + le32(1) + packed(dozen) +
               le32(int32_t(photo.size())) + Bytes(photo.begin(), photo.end());
    }
    // A request of more than one piece of 65,536 bytes: the server acknowledges each piece with a byte
    // before it replies.
    Bytes askInPieces(int32_t command, const Bytes& body) {
        client->send(command, body);
        // Rounds up: 65,536 bytes make one piece and 65,537 make two. A photo of 2 MB fills 32
        // pieces by itself, so the record in front of it brings the body to 33.
        const size_t pieces = (body.size() + 65535) / 65536;
        // The acknowledgements have to be taken off the connection first, or reply() would read
        // them as the start of the answer.
        EXPECT_EQ(client->read(pieces), Bytes(pieces, 1));
        return client->reply();
    }
    // Changes the one setting in place, on the record that selectAll puts the cursor on, so a
    // SystemOption record must already exist. The assignment only reaches the database through
    // update().
    void setSameBarcode(bool same) {
        withDatabase([same] {
            dbCursor<SystemOption> options(dbCursorForUpdate);
            options.selectAll();
            options->sameBarcode = same;
            options.update();
        });
    }
};

TEST_F(MasterRecordCommands, AProductComesWithItsLinesPricesAndPhoto) {
    const std::string photo(20000, 'p');
    // Makes sure the folder is not there beforehand, so the photo read back below shows that the
    // insert creates it.
    ASSERT_FALSE(std::filesystem::exists(dir.file("photo")));
    const int32_t oid = status(insertCommand, productInsert(product("P100", "恤衫"), photo));
    ASSERT_GT(oid, 0);
    EXPECT_EQ(contents(photoFile(oid)), photo);
    // Two counts in one number: 2 branch lines times 10 plus 1 price break gives 21.
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return p.branchInfos.length() * 10 + p.prices.length(); }), 21u);
    EXPECT_EQ(branchLine(oid, branchA).bound, 2);
    EXPECT_EQ(branchLine(oid, branchB).price, 32);
    EXPECT_GT(read<Product>(oid, [](const Product& p) { return p.lastUpdate.getStamp(); }), 0);

    // Cut inside the photo: nothing of the product is stored.
    const Bytes whole = productInsert(product("P101", "長褲"), photo);
    // The length field still announces 20,000 photo bytes but only 19,900 follow, so the product
    // and its lines have arrived complete when the request breaks off.
    client->send(insertCommand, Bytes(whole.begin(), whole.end() - 100));
    EXPECT_TRUE(client->closedWithoutReply());
    // The fixture's two products and P100. The four lines are likewise the fixture's two and the
    // two of P100.
    EXPECT_EQ(storedCount<Product>(), 3);
    EXPECT_EQ(storedCount<BranchInfo>(), 4);
    // The server has closed the old connection, so the rest of the test needs a new one, logged in
    // again.
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_NE(loginAdmin(*client), 0);

    // Barcodes, with a quote or without, are unique unless the options let products share them.
    EXPECT_GT(status(insertCommand, productInsert(product("O'1", "領帶"), "")), 0);
    for (const char* barcode : {"P100", "O'1"}) {
        SCOPED_TRACE(barcode);
        Product again = product(barcode, "重複");
        again.id = "";
        // Set anew in each round, because the round before leaves sharing allowed.
        setSameBarcode(false);
        EXPECT_EQ(ask(insertCommand, productInsert(again, "")), le32(-2));
        setSameBarcode(true);
        EXPECT_GT(status(insertCommand, productInsert(again, "")), 0);
    }
    // The fixture's two, P100, O'1 and one accepted duplicate of each barcode make six. The two
    // refused inserts added nothing.
    EXPECT_EQ(storedCount<Product>(), 6);

    // A photo that cannot be written is logged; the product is stored and its oid replied all the same.
    std::filesystem::remove_all(dir.file("photo"));
    // A plain file now has the folder's name, so neither the folder nor a photo inside it can be
    // created.
    std::ofstream(dir.file("photo")) << "not a folder";
    const int32_t unphotographed = status(insertCommand, productInsert(product("P102", "裙"), photo));
    ASSERT_GT(unphotographed, 0);
    EXPECT_EQ(read<Product>(unphotographed, [](const Product& p) { return std::string(p.name); }), "裙");
    bool logged = false;
    // Other entries may surround the message, so one matching line anywhere in the log is enough.
    for (const std::string& line : core->log().lines()) {
        logged = logged || line.find("相片無法寫入") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(status(getCommand, text("Product") + le32(unphotographed)), -1);
}

// A photo is at most maxProductPhotoSize bytes: a larger one refuses the whole request, with the text that
// the product dialog shows, on insert and on update alike. A stored photo is its owner's alone.
// Every read of a product reads the branches of its lines: a new product's lines each name a branch, and
// no branch twice.
TEST_F(MasterRecordCommands, ANewProductsBranchLinesNameBranchesOneEach) {
    // Builds a product with one line per given oid, in the given order and without checking them,
    // so that bad references reach the server. The two closing zeros stand for no price breaks and
    // no photo.
    auto insertWith = [&](const std::vector<int32_t>& branches) {
        Bytes body = text("Product") + packed(product("P200", "西裝")) + le32(int32_t(branches.size()));
        for (int32_t branch : branches) {
            body = body + packed(BranchInfo{dbReference<Branch>(oid_t(branch)), 0, 0, 30, 0, 0});
        }
        return ask(insertCommand, body + le32(0) + le32(0));
    };
    const int products = storedCount<Product>();
    // The cases are an oid that no branch has behind a valid line, the oid of a customer, a null
    // reference, and a repeated branch with another in between. So it is not enough to check the
    // first line, to find just any record under the oid, or to compare neighbours.
    const struct {
        std::vector<int32_t> branches;
        const char* refusal;
    } refused[] = {
        {{branchA, 99999999}, "找不到分店."},
        {{customerC}, "找不到分店."},
        {{0}, "找不到分店."},
        {{branchA, branchB, branchA}, "分行不能相同."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.branches.back());
        EXPECT_EQ(insertWith(c.branches), le32(-2) + text(c.refusal));
        // Counted after each case, so a refusal that still stored the product shows up at the case
        // that caused it.
        EXPECT_EQ(storedCount<Product>(), products);
    }
    // B comes before A here: the order of the lines is free, and branchLine finds a line by its
    // branch, not by its position.
    const int32_t oid = ReplyReader(insertWith({branchB, branchA})).int4();
    ASSERT_GT(oid, 0);
    EXPECT_EQ(branchLine(oid, branchA).price, 30);
    ReplyReader got(ask(getCommand, text("Product") + le32(oid)));
    EXPECT_EQ(got.int4(), -1);
}

TEST_F(MasterRecordCommands, APhotoHasABoundAndIsTheServersUsersAlone) {
    const Bytes tooLarge = le32(-2) + text(photoTooLargeText);
    // The two sizes on either side of the limit: 2,097,152 bytes are accepted and 2,097,153 are
    // refused.
    const std::string largest(size_t(maxProductPhotoSize), 'j');
    const std::string larger(size_t(maxProductPhotoSize) + 1, 'j');
    EXPECT_EQ(maxProductPhotoSize, 2 * 1024 * 1024);
    // Even a refused body is acknowledged piece by piece to its end before the refusal comes, so
    // the client can send it in the same way as an accepted one.
    EXPECT_EQ(askInPieces(insertCommand, productInsert(product("P100", "恤衫"), larger)), tooLarge);
    EXPECT_EQ(storedCount<Product>(), 2);
    EXPECT_EQ(storedCount<BranchInfo>(), 2);
    // The refusal comes before anything is written to disk: not even the folder is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("photo")));

    const int32_t oid = ReplyReader(askInPieces(insertCommand, productInsert(product("P100", "恤衫"), largest))).int4();
    ASSERT_GT(oid, 0);
    EXPECT_EQ(contents(photoFile(oid)), largest);
    struct stat info;
    ASSERT_EQ(stat(photoFile(oid).c_str(), &info), 0);
    // The mask 0777 drops the file type bits that st_mode also carries. What remains must be read
    // and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.file("photo").c_str(), &info), 0);
    // Only the bits of group and others are tested here, so the folder's owner may have whatever
    // rights are needed to enter and write it.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    Product edited = product("P100", "恤衫 (新)");
    const BranchInfo atA{dbReference<Branch>(branchA), 5, 2, 30, 0, 25};
    const BranchInfo atB{dbReference<Branch>(branchB), 0, 1, 32, 0, 28};
    // In an update a flag byte comes before the photo: 0 leaves the stored photo alone, 1 says
    // that a length and bytes follow. The head stops after a flag of 1, so each request below adds
    // its own length.
    const Bytes head = text("Product") + le32(oid) + packed(edited) + packed(atA) + packed(atB) + le32(0) + byte(1);
    EXPECT_EQ(askInPieces(updateCommand, head + le32(int32_t(larger.size())) + Bytes(larger.begin(), larger.end())),
              tooLarge);
    // The new name came in the same request and was not stored either: a photo that is too large
    // refuses the whole update.
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return std::string(p.name); }), "恤衫");
    EXPECT_EQ(contents(photoFile(oid)), largest);
    // A size alone that says more is refused before any byte is waited for.
    EXPECT_EQ(ask(updateCommand, head + le32(INT32_MAX)), tooLarge);
    // The same head is accepted now, after two refusals, so neither of them raised the stored
    // version. Otherwise this request would be answered with -3.
    EXPECT_EQ(ask(updateCommand, head + le32(3) + text("jp")), le32(-1));
    // The stored photo has three bytes, the letters and the zero byte that text() puts after them,
    // which is why the length sent was 3.
    EXPECT_EQ(contents(photoFile(oid)), std::string("jp", 3));
    ASSERT_EQ(stat(photoFile(oid).c_str(), &info), 0);
    // Replacing a photo must not loosen its mode, so the mode is checked again after the update.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MasterRecordCommands, AnEditedProductKeepsItsStockAndReplacesItsPrices) {
    const int32_t oid = status(insertCommand, productInsert(product("P100", "恤衫"), "old"));
    Product edited = product("P100", "恤衫 (新)");
    // The stock and average cost sent here, and the quantity of 50 in each line below, differ from
    // what is stored on purpose: the server must ignore them and keep its own figures.
    edited.quantity = 99;
    edited.averageCost = 99;
    const BranchInfo atA{dbReference<Branch>(branchA), 50, 3, 35, 4, 30};
    const BranchInfo atB{dbReference<Branch>(branchB), 50, 1, 36, 0, 31};
    // Packed while the version is still that of a new product. The same bytes are sent again at
    // the end of the updates, when they have become stale.
    const Bytes head = text("Product") + le32(oid) + packed(edited) + packed(atA) + packed(atB);
    EXPECT_EQ(ask(updateCommand, head + le32(0) + byte(0)), le32(-1));
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return p.prices.length(); }), 0u);
    // The old price break must leave its table too, not just the product's list, or records that
    // nothing refers to would pile up.
    EXPECT_EQ(storedCount<ProductPrice>(), 0);
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return p.quantity; }), 5);
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return p.averageCost; }), 0);
    EXPECT_EQ(branchLine(oid, branchA).quantity, 5);
    EXPECT_EQ(branchLine(oid, branchA).price, 35);
    // Of the line's values only the quantity is kept from the store. Price and month's sales are
    // taken from the request, here 35 and 4.
    EXPECT_EQ(branchLine(oid, branchA).monthSale, 4);
    EXPECT_EQ(contents(photoFile(oid)), "old");

    // Each accepted update raises the stored version by one, so the next request must carry 1 and
    // the one after it 2.
    edited.version = 1;
    const std::string photo(2000, 'n');
    EXPECT_EQ(ask(updateCommand, text("Product") + le32(oid) + packed(edited) + packed(atA) + packed(atB) + le32(0) +
                                     byte(1) + le32(2000) + Bytes(photo.begin(), photo.end())),
              le32(-1));
    EXPECT_EQ(contents(photoFile(oid)), photo);
    edited.version = 2;
    // A flag of 1 with a length of 0 removes the photo, unlike a flag of 0, which keeps it.
    EXPECT_EQ(ask(updateCommand, text("Product") + le32(oid) + packed(edited) + packed(atA) + packed(atB) + le32(0) +
                                     byte(1) + le32(0)),
              le32(-1));
    EXPECT_FALSE(std::filesystem::exists(photoFile(oid)));
    // A stale version reads no further.
    EXPECT_EQ(ask(updateCommand, head + le32(0) + byte(0)), le32(-3));

    // Products renamed from a sheet row by their barcode.
    EXPECT_EQ(ask(updateCommand, text("ProductName") + le32(0) + text("P100") + text("無此類") + text("襯衫") +
                                     text("白色") + text("")),
              le32(-1));
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return std::string(p.name); }), "襯衫");
    // No category has the name that was sent, and the product keeps the one it had while its name
    // still changes.
    EXPECT_EQ(read<Product>(oid, [](const Product& p) { return int32_t(p.category.getOid()); }), category);
    EXPECT_EQ(ask(updateCommand, text("ProductName") + le32(0) + text("NONE") + text("") + text("") + text("") + text("")),
              le32(-2));
}

TEST_F(MasterRecordCommands, ANewBranchGetsALineInEveryProduct) {
    Branch c{};
    c.name = "C";
    ReplyReader reply(ask(insertCommand, text("Branch") + packed(c)));
    const int32_t branchC = reply.int4();
    ASSERT_GT(branchC, 0);
    expectReadToTheEnd(reply);
    withDatabase([&] {
        dbCursor<BranchInfo> lines(dbCursorForUpdate);
        // Follows the reference to the product's first branch line and puts the update cursor on
        // it. Its figures are the ones expected in the new branch's line below.
        lines.at(*dbCursor<Product>().at(dbReference<Product>(oid_t(productX)))->branchInfos.at(0));
        lines->bound = 3;
        lines->price = 45;
        lines->vip = 40;
        lines.update();
    });
    Branch d{};
    d.name = "D";
    const int32_t branchD = status(insertCommand, text("Branch") + packed(d));
    const BranchInfo atD = branchLine(productX, branchD);
    // Stock and month's sales start at zero in the new line. Bound, price and VIP price are
    // copied.
    EXPECT_EQ(atD.quantity, 0);
    EXPECT_EQ(atD.bound, 3);
    EXPECT_EQ(atD.price, 45);
    EXPECT_EQ(atD.vip, 40);
    EXPECT_EQ(atD.monthSale, 0);
    // The fixture stores two branch lines and both belong to productX, so productS had none before
    // C was added. With no line to copy from, its figures start at zero.
    EXPECT_EQ(branchLine(productS, branchD).price, 0);
    // Two lines from the fixture and one each for C and D.
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.branchInfos.length(); }), 4u);
    // Raised once for each new branch, so an edit of the product begun before is refused as stale
    // instead of writing back a shorter list of lines.
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.version; }), 2);
    // The name D is taken by now, so the same request is refused the second time.
    EXPECT_EQ(ask(insertCommand, text("Branch") + packed(d)), le32(-2));
}

// A branch stays while any record names it: such a record could never be changed or removed again.
TEST_F(MasterRecordCommands, ABranchStaysWhileARecordNamesIt) {
    Branch e{};
    e.name = "E";
    const int32_t branchE = store(e);
    const dbReference<Branch> named{oid_t(branchE)};
    // Each record is written straight into the database, and removed so: what the documents refer to is
    // counted anew each time, as the server's start counts it.
    auto expectKept = [&](const char* what, auto record) {
        SCOPED_TRACE(what);
        using T = decltype(record);
        const int32_t oid = store(record);
        withDatabase([] { forgetReferrals(); });
        EXPECT_EQ(status(deleteCommand, text("Branch") + le32(branchE)), -2);
        // The record has to go before the next case, or it would go on holding the branch and the
        // next refusal would prove nothing about its own type.
        withDatabase([oid] {
            dbCursor<T> records(dbCursorForUpdate);
            records.at(dbReference<T>(oid_t(oid)));
            records.removeCurrent();
            forgetReferrals();
        });
    };
    Cash cash{};
    cash.branch = named;
    expectKept("a cash entry", cash);
    Expense expense{};
    expense.branch = named;
    expectKept("an expense", expense);
    AExpense advanced{};
    advanced.branch = named;
    expectKept("an advanced expense", advanced);
    RO collection{};
    collection.branch = named;
    expectKept("a collection", collection);
    PO goodsIn{};
    goodsIn.branch = named;
    expectKept("a goods-in note", goodsIn);
    // A transfer names two branches, so each side is tried alone with the other left null.
    Shift out{};
    out.from = named;
    expectKept("a transfer from it", out);
    Shift in{};
    in.to = named;
    expectKept("a transfer to it", in);
    Stock adjustment{};
    adjustment.branch = named;
    expectKept("a stock adjustment", adjustment);
    Employee clerk;
    clerk.id = "E1";
    clerk.branch = named;
    expectKept("an employee", clerk);
    // With every record gone the same request succeeds, which shows that the refusals came from
    // the records and not from the branch itself.
    EXPECT_EQ(status(deleteCommand, text("Branch") + le32(branchE)), -1);
}

TEST_F(MasterRecordCommands, CategoriesTypesAndDiscountSchemesKeepTheirLines) {
    ProductCategory shoes{};
    shoes.name = "鞋";
    // Two counted groups follow the category: the coupon rules first, then the types.
    Bytes request = text("ProductCategory") + packed(shoes) + le32(2) + packed(ProductCoupon{50, 1}) +
                    packed(ProductCoupon{500, 15}) + le32(3);
    for (const char* name : {"皮鞋", "波鞋", "拖鞋"}) {
        ProductType type{};
        type.name = name;
        request = request + packed(type);
    }
    const int32_t shoesOid = status(insertCommand, request);
    ASSERT_GT(shoesOid, 0);
    // The fixture's two rules and the two sent here. Types had none before, so three are stored.
    EXPECT_EQ(storedCount<ProductCoupon>(), 4);
    EXPECT_EQ(storedCount<ProductType>(), 3);

    ReplyReader added(ask(insertCommand, text("ProductType") + le32(shoesOid) + text("靴")));
    const int32_t boots = added.int4();
    // The reply holds the new type's oid twice and nothing more.
    EXPECT_EQ(added.int4(), boots);
    expectReadToTheEnd(added);
    EXPECT_EQ(ask(insertCommand, text("ProductType") + le32(987654) + text("靴")), le32(-2));
    EXPECT_EQ(ask(updateCommand, text("ProductType") + le32(shoesOid) + le32(boots) + text("長靴")), le32(-1));
    EXPECT_EQ(read<ProductType>(boots, [](const ProductType& t) { return std::string(t.name); }), "長靴");
    // The type exists but belongs to the other category, so an update must name the matching pair.
    EXPECT_EQ(ask(updateCommand, text("ProductType") + le32(category) + le32(boots) + text("x")), le32(-2));

    // The coupon rules are replaced, the types stay.
    shoes.id = "102";
    EXPECT_EQ(ask(updateCommand, text("ProductCategory") + le32(shoesOid) + packed(shoes) + le32(1) +
                                     packed(ProductCoupon{200, 8})),
              le32(-1));
    // The fixture's two and the one new rule: the two old rules of this category are removed from
    // their table.
    EXPECT_EQ(storedCount<ProductCoupon>(), 3);
    // Three types came with the category and one was added later. The update carries no types, so
    // it must not be read as a request to clear them.
    EXPECT_EQ(read<ProductCategory>(shoesOid, [](const ProductCategory& c) { return c.types.length(); }), 4u);

    Discount scheme{};
    scheme.name = "買三送一";
    request = text("Discount") + packed(scheme) + le32(4);
    for (int i = 0; i < 4; i++) {
        // Each item carries its index as quantity, so the order can be checked after storing.
        request = request + packed(DiscountItem{float(i), int16_t(i), dbReference<Product>(productX)});
    }
    const int32_t schemeOid = status(insertCommand, request);
    ASSERT_GT(schemeOid, 0);
    EXPECT_EQ(storedCount<DiscountItem>(), 4);
    // The inner read fetches the oid of the scheme's fourth item, the outer one that item's
    // quantity. It is 3 only if the items kept the order of the request.
    EXPECT_EQ(read<DiscountItem>(read<Discount>(schemeOid, [](const Discount& d) { return int32_t(d.items.at(3)->getOid()); }),
                                 [](const DiscountItem& i) { return i.quantity; }),
              3);
    // The scheme's name is already in use, so a second insert is refused.
    EXPECT_EQ(ask(insertCommand, text("Discount") + packed(scheme) + le32(0)), le32(-2));
    EXPECT_EQ(ask(updateCommand, text("Discount") + le32(schemeOid) + packed(scheme) + le32(1) +
                                     packed(DiscountItem{9, 1, dbReference<Product>(productS)})),
              le32(-1));
    // All four former items are deleted from their table, not merely dropped from the scheme's
    // list.
    EXPECT_EQ(storedCount<DiscountItem>(), 1);
}

TEST_F(MasterRecordCommands, CustomersAndSettingsKeepWhatOnlyTheServerChanges) {
    Customer edited;
    WWWconnection con;
    const Bytes record = ask(getCommand, text("Customer") + le32(customerC));
    ASSERT_EQ(ReplyReader(record).int4(), -1);
    // The first four bytes are the reply's -1. The packed customer begins after them.
    con.replaceReceived(record.data() + 4, record.size() - 4);
    ASSERT_TRUE(edited.unpack(con));
    edited.name = "陳太太";
    // An edit that would wipe the customer's money and coupons. The state comparison after the
    // update shows that the server kept its own values.
    edited.balance = edited.markLeft = edited.couponLeft = 0;
    EXPECT_EQ(status(updateCommand, text("Customer") + le32(customerC) + packed(edited)), -1);
    EXPECT_EQ(state(), fixture);
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return c.version; }), 1);
    // The same record again: it still carries the version from before the first update.
    EXPECT_EQ(status(updateCommand, text("Customer") + le32(customerC) + packed(edited)), -3);
    edited.version = 1;
    edited.category = dbReference<CustomerCategory>();
    EXPECT_EQ(status(updateCommand, text("Customer") + le32(customerC) + packed(edited)), -2);
    EXPECT_EQ(read<Customer>(customerC, [](const Customer& c) { return std::string(c.name); }), "陳太太");

    SystemOption options;
    options.allowNegative = true;
    options.urgentRate = 10;
    EXPECT_EQ(ask(updateCommand, text("SystemOption") + le32(0) + packed(options)), le32(-1));
    // The settings come back byte for byte as they were sent.
    EXPECT_EQ(ask(getCommand, text("SystemOption") + le32(0)), le32(-1) + packed(options));
    // With negative stock allowed, an order takes more than the branch holds.
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, 12, 300)})).int4(), 0);
    // Branch A held 10 of productX, and 10 - 12 = -2.
    EXPECT_EQ(state().stockXA, -2);

    BarcodeSetup labels{};
    labels.barcode = "4710001";
    // An update of these settings changes the stored record and does not create one, so it is
    // refused while the table is empty and accepted after the insert below.
    clearTable<BarcodeSetup>();
    EXPECT_EQ(ask(updateCommand, text("BarcodeSetup") + le32(0) + packed(labels)), le32(-2));
    withDatabase([] { insert(BarcodeSetup{}); });
    EXPECT_EQ(ask(updateCommand, text("BarcodeSetup") + le32(0) + packed(labels)), le32(-1));
    forEachStored<BarcodeSetup>([](const BarcodeSetup& b) { EXPECT_STREQ(b.barcode, "4710001"); });
}

// A branch's counters only go up: one set below the number the branch has reached is refused with why,
// and nothing of the change is kept; one set higher is taken.
TEST_F(MasterRecordCommands, ABranchCounterSetLowerIsRefusedWithWhy) {
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        // Written directly into the database to stand for a branch that has already used its
        // numbers up to here.
        branches.at(dbReference<Branch>(oid_t(branchA)))->dryId = 500001;
        branches.update();
    });
    auto change = [&](const char* name, int32_t dryId) {
        Branch b{};
        b.name = name;
        // The current version is read for each request, so a refusal can only come from the
        // counter and not from a stale version.
        b.version = read<Branch>(branchA, [](const Branch& r) { return r.version; });
        // Copies every listed counter from the store. Left at zero, the others would be set lower
        // too and the refusal might name one of them.
        for (const BranchCounter& counter : branchCounters) {
            b.*counter.field = read<Branch>(branchA, [&](const Branch& r) { return r.*counter.field; });
        }
        // Has to follow the loop, which would otherwise overwrite it with the stored number.
        b.dryId = dryId;
        return ask(updateCommand, text("Branch") + le32(branchA) + packed(b));
    };
    EXPECT_EQ(change("A2", 10001), le32(-2) + text("乾洗編號不能小於 500001, 以免編號重複."));
    EXPECT_EQ(read<Branch>(branchA, [](const Branch& b) { return std::string(b.name); }), "A");
    // The bound itself is allowed: only a number below 500001 is refused.
    EXPECT_EQ(change("A2", 500001), le32(-1));
    EXPECT_EQ(change("A3", 600000), le32(-1));
    EXPECT_EQ(read<Branch>(branchA, [](const Branch& b) { return b.dryId; }), 600000);
    EXPECT_EQ(read<Branch>(branchA, [](const Branch& b) { return std::string(b.name); }), "A3");
}

}  // namespace
