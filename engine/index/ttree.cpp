// T-tree index: insertion, removal with rebalancing, range search and ordered walks.
// Nodes are objects of the file: a node is taken for update before it changes, and a parent's link
// (or the header) is rewritten only when the oid of its subtree's root changed.
#include "engine/index/internal/ttree.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/database.h"
#include "engine/core/record_bounds.h"
#include "engine/index/internal/tree_key_memo.h"

namespace {

// Copies the bytes out, so a key may lie at an address that is not aligned for its type.
template <class T>
T load(const void* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// Compares instead of subtracting, because the difference of two 32-bit or 64-bit values can
// overflow.
template <class T>
int threeWay(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
}

template <class T>
int compareReals(T a, T b) {
    return a >= b ? (a == b ? 0 : 1) : -1;
}

const int maxItems = dbTtreeNode::maxItems;
// How far ahead of a record being tested against a filter the next ones are fetched from memory.
const int recordsAhead = 8;

// One operation on a tree: the database and the field whose key orders the records.
class TreeWalker {
  public:
    TreeWalker(dbDatabase* db, int type, size_t size, dbRawComparator comparator, size_t offset)
        : db(db), type(type), size(size), comparator(comparator), offset(offset) {}

    // Address of a record's key: the field, or for a string the text it points to.
    const char* key(oid_t recordOid) const {
        const char* rec = db->getRow(recordOid);
        if (type == dbTypeString) {
            return dbStoredText(rec, dbStoredRecordSize(rec), rec + offset);
        }
        return rec + offset;
    }
    int compare(const void* a, const void* b) const { return compareTreeKeys(a, b, type, size, comparator); }

    // Inserts compare with the keys the transaction's memo holds, when the field's keys can be kept.
    void useMemo() {
        // Text and raw binary keys leave the memo null. slotsOf then returns null as well, and
        // every comparison reads the record itself.
        switch (type) {
            case dbTypeBool:
            case dbTypeInt1:
            case dbTypeInt2:
            case dbTypeInt4:
            case dbTypeInt8:
            case dbTypeReal4:
            case dbTypeReal8:
            case dbTypeReference:
                if (size <= sizeof(uint64_t)) {
                    memo = TreeKeyMemo::of(db);
                }
                break;
            default:
                break;
        }
    }
    // The memo's slots of the node, or null.
    TreeKeyMemo::Node* slotsOf(oid_t nodeOid) const { return memo != nullptr ? memo->take(nodeOid, offset) : nullptr; }
    // The two common sizes are constants, which lets the compiler turn each copy into a single
    // move. The size is at most 8 here, as useMemo leaves the memo null for longer keys.
    void copyKey(char* slot, const char* k) const {
        if (size == sizeof(uint32_t)) {
            memcpy(slot, k, sizeof(uint32_t));
        } else if (size == sizeof(uint64_t)) {
            memcpy(slot, k, sizeof(uint64_t));
        } else {
            memcpy(slot, k, size);
        }
    }
    // The key of the node's item i, from its slot when the slot holds that record (filled when not).
    const char* itemKey(const dbTtreeNode* n, TreeKeyMemo::Node* slots, int i) const {
        // With a memo the address returned is that of the slot, so it shows another key once the
        // slots are shifted. A caller that needs the key for longer has to copy it first.
        oid_t recordOid = n->itemOids[i];
        if (slots == nullptr) {
            return key(recordOid);
        }
        TreeKeyMemo::Node::Slot& slot = slots->slots[i];
        if (slot.item != recordOid) {
            copyKey(slot.key, key(recordOid));
            slot.item = recordOid;
        }
        return slot.key;
    }
    // Slots from..to-1 move up by one (down by one when `up` is false: from+1..to to from..to-1).
    static void shiftSlots(TreeKeyMemo::Node* slots, int from, int to, bool up) {
        if (slots == nullptr || to <= from) {
            return;
        }
        // With from 2 and to 5, up moves slots 2..4 to 3..5, and down moves slots 3..5 to 2..4.
        // Each call mirrors a move of the node's itemOids, which keeps a slot beside its item.
        int dst = up ? from + 1 : from;
        int src = up ? from : from + 1;
        memmove(&slots->slots[dst], &slots->slots[src], (to - from) * sizeof(TreeKeyMemo::Node::Slot));
    }
    void putSlot(TreeKeyMemo::Node* slots, int i, oid_t recordOid, const char* k) const {
        if (slots != nullptr) {
            slots->slots[i].item = recordOid;
            copyKey(slots->slots[i].key, k);
        }
    }

    const dbTtreeNode* node(oid_t oid) const { return reinterpret_cast<const dbTtreeNode*>(db->getObject(oid)); }
    dbTtreeNode* writable(oid_t oid) { return reinterpret_cast<dbTtreeNode*>(db->getWritablePage(oid)); }

    oid_t newLeaf(oid_t recordOid, const char* k);
    // Adds the record to the subtree; true when the subtree grew one level higher.
    bool insert(oid_t& nodeOid, oid_t recordOid, const char* k);
    // Takes the record out of the subtree: 1 when it became one level lower, 0 when not, -1 when the
    // record is not in it.
    int remove(oid_t& nodeOid, oid_t recordOid, const char* k);
    // Hands the records of the subtree that lie in the range to the cursor; 0 ends the whole search.
    int find(oid_t nodeOid, dbSearchContext& sc);

  private:
    // The mode shifts the limit by one. With low key 10 and a record of key 10 the comparison
    // gives 0: 0 < 1 accepts it when the bound is inclusive, 0 < 0 rejects it when exclusive.
    bool aboveLow(const dbSearchContext& sc, oid_t recordOid) const {
        return compare(sc.lowKey, key(recordOid)) < sc.lowMode;
    }
    // The record's key comes first here, so that a smaller key gives a negative result and the
    // same test against the mode serves the upper bound.
    bool belowHigh(const dbSearchContext& sc, oid_t recordOid) const {
        return compare(key(recordOid), sc.highKey) < sc.highMode;
    }
    bool rightGrew(oid_t& nodeOid);
    bool leftGrew(oid_t& nodeOid);
    int leftShrank(oid_t& nodeOid);
    int rightShrank(oid_t& nodeOid);
    oid_t liftRight(oid_t nodeOid, int nodeBalance, int childBalance);
    oid_t liftLeft(oid_t nodeOid, int nodeBalance, int childBalance);
    oid_t liftRightLeft(oid_t nodeOid);
    oid_t liftLeftRight(oid_t nodeOid);

    dbDatabase* db;
    int type;
    size_t size;
    dbRawComparator comparator;
    size_t offset;
    // Set by useMemo alone, which only the insertion calls; removal and search read keys from the
    // records.
    TreeKeyMemo* memo = nullptr;
};

// Makes a node of one item and no children. The caller links it, either as a child or as the root
// of an empty tree. When the memo is full takeNew returns null, and putSlot then does nothing.
oid_t TreeWalker::newLeaf(oid_t recordOid, const char* k) {
    oid_t leafOid = db->allocateInternalObject(dbTtreeNodeMarker);
    if (memo != nullptr) {
        putSlot(memo->takeNew(leafOid, offset), 0, recordOid, k);
    }
    dbTtreeNode* leaf = reinterpret_cast<dbTtreeNode*>(db->getObject(leafOid));
    leaf->leftChild = 0;
    leaf->rightChild = 0;
    leaf->balanceFactor = 0;
    leaf->itemCount = 1;
    leaf->itemOids[0] = recordOid;
    return leafOid;
}

// The right child takes the node's place (single rotation).
oid_t TreeWalker::liftRight(oid_t nodeOid, int nodeBalance, int childBalance) {
    // The right child's left subtree holds the keys between the two nodes, so it becomes the
    // node's right subtree. With 10 over 20 and 15 to the left of 20, 20 ends on top, 10 to its
    // left and 15 to the right of 10. The caller passes the balances, as they differ between
    // growing and shrinking, and must store the returned oid in the parent's link.
    dbTtreeNode* n = writable(nodeOid);
    oid_t rightOid = n->rightChild;
    dbTtreeNode* r = writable(rightOid);
    n->rightChild = r->leftChild;
    r->leftChild = nodeOid;
    n->balanceFactor = int8_t(nodeBalance);
    r->balanceFactor = int8_t(childBalance);
    return rightOid;
}

// Mirror of liftRight: the left child's right subtree, whose keys lie between the two nodes,
// becomes the node's left subtree.
oid_t TreeWalker::liftLeft(oid_t nodeOid, int nodeBalance, int childBalance) {
    dbTtreeNode* n = writable(nodeOid);
    oid_t leftOid = n->leftChild;
    dbTtreeNode* l = writable(leftOid);
    n->leftChild = l->rightChild;
    l->rightChild = nodeOid;
    n->balanceFactor = int8_t(nodeBalance);
    l->balanceFactor = int8_t(childBalance);
    return leftOid;
}

// The left child of the right child takes the node's place (double rotation).
oid_t TreeWalker::liftRightLeft(oid_t nodeOid) {
    // The middle node's subtrees are shared out: its left one, with keys between the node and the
    // middle, goes to the node, and its right one goes to the right child. Order is kept: node,
    // middle, right child.
    dbTtreeNode* n = writable(nodeOid);
    oid_t rightOid = n->rightChild;
    dbTtreeNode* r = writable(rightOid);
    oid_t middleOid = r->leftChild;
    dbTtreeNode* c = writable(middleOid);
    r->leftChild = c->rightChild;
    c->rightChild = rightOid;
    n->rightChild = c->leftChild;
    c->leftChild = nodeOid;
    // Both balances follow from the middle node's old one, so they are set before it is cleared.
    // If it was 1, its left subtree was the lower one; the node receives that and leans left with
    // -1, while the right child gets 0.
    n->balanceFactor = c->balanceFactor > 0 ? -1 : 0;
    r->balanceFactor = c->balanceFactor < 0 ? 1 : 0;
    c->balanceFactor = 0;
    return middleOid;
}

// Mirror of liftRightLeft: the middle node's left subtree goes to the left child and its right
// subtree to the node. A middle balance of -1 means that its right subtree was the lower one, so
// the node that takes it ends with 1 and the left child with 0.
oid_t TreeWalker::liftLeftRight(oid_t nodeOid) {
    dbTtreeNode* n = writable(nodeOid);
    oid_t leftOid = n->leftChild;
    dbTtreeNode* l = writable(leftOid);
    oid_t middleOid = l->rightChild;
    dbTtreeNode* c = writable(middleOid);
    l->rightChild = c->leftChild;
    c->leftChild = leftOid;
    n->leftChild = c->rightChild;
    c->rightChild = nodeOid;
    n->balanceFactor = c->balanceFactor < 0 ? 1 : 0;
    l->balanceFactor = c->balanceFactor > 0 ? -1 : 0;
    c->balanceFactor = 0;
    return middleOid;
}

// Called after the right subtree became one level higher. The balance is the right height minus
// the left: from -1 it becomes 0 and the height stays, from 0 it becomes 1 and the parent must be
// told. From 1 it would reach 2, so a rotation brings the subtree back to its height before the
// insertion, and nothing above has to change.
bool TreeWalker::rightGrew(oid_t& nodeOid) {
    const dbTtreeNode* n = node(nodeOid);
    if (n->balanceFactor < 0) {
        writable(nodeOid)->balanceFactor = 0;
        return false;
    }
    if (n->balanceFactor == 0) {
        writable(nodeOid)->balanceFactor = 1;
        return true;
    }
    // A child that has just grown leans to one side. If it leans left, towards the middle, a
    // single rotation would only move the excess height across, hence the double one.
    if (node(n->rightChild)->balanceFactor < 0) {
        nodeOid = liftRightLeft(nodeOid);
    } else {
        nodeOid = liftRight(nodeOid, 0, 0);
    }
    return false;
}

// Mirror of rightGrew: 1 becomes 0 and the height stays, 0 becomes -1 and growth is reported, and
// -1 needs a rotation, after which the height is the old one.
bool TreeWalker::leftGrew(oid_t& nodeOid) {
    const dbTtreeNode* n = node(nodeOid);
    if (n->balanceFactor > 0) {
        writable(nodeOid)->balanceFactor = 0;
        return false;
    }
    if (n->balanceFactor == 0) {
        writable(nodeOid)->balanceFactor = -1;
        return true;
    }
    if (node(n->leftChild)->balanceFactor < 0) {
        nodeOid = liftLeft(nodeOid, 0, 0);
    } else {
        nodeOid = liftLeftRight(nodeOid);
    }
    return false;
}

// Called after the left subtree became one level lower; returns 1 when this subtree became lower
// too, so that the parent goes on rebalancing. From 0 the right side still keeps up the height, so
// the answer is 0.
int TreeWalker::leftShrank(oid_t& nodeOid) {
    const dbTtreeNode* n = node(nodeOid);
    if (n->balanceFactor < 0) {
        writable(nodeOid)->balanceFactor = 0;
        return 1;
    }
    if (n->balanceFactor == 0) {
        writable(nodeOid)->balanceFactor = 1;
        return 0;
    }
    int rightBalance = node(n->rightChild)->balanceFactor;
    if (rightBalance < 0) {
        nodeOid = liftRightLeft(nodeOid);
        return 1;
    }
    if (rightBalance == 0) {
        // The only rotation here that keeps the height. Say the left height is now 1 and the right
        // child has two subtrees of height 2: the node gets 1 and 2, balance 1, and the lifted
        // child gets 3 and 2, balance -1. The total is 4, as before the removal.
        nodeOid = liftRight(nodeOid, 1, -1);
        return 0;
    }
    nodeOid = liftRight(nodeOid, 0, 0);
    return 1;
}

// Mirror of leftShrank for a right subtree that became one level lower, with the same meaning of
// the result.
int TreeWalker::rightShrank(oid_t& nodeOid) {
    const dbTtreeNode* n = node(nodeOid);
    if (n->balanceFactor > 0) {
        writable(nodeOid)->balanceFactor = 0;
        return 1;
    }
    if (n->balanceFactor == 0) {
        writable(nodeOid)->balanceFactor = -1;
        return 0;
    }
    int leftBalance = node(n->leftChild)->balanceFactor;
    if (leftBalance > 0) {
        nodeOid = liftLeftRight(nodeOid);
        return 1;
    }
    if (leftBalance == 0) {
        nodeOid = liftLeft(nodeOid, -1, 1);
        return 0;
    }
    // With right height 1 and a left child whose subtrees are 2 (outer) and 1 (inner), the node
    // gets 1 and 1 and the lifted child 2 and 2. Both balances are 0 and the total falls from 4 to
    // 3, hence the 1.
    nodeOid = liftLeft(nodeOid, 0, 0);
    return 1;
}

// k must be the key of recordOid. It is compared with the node's first and last keys: strictly
// between them the record belongs in this node, otherwise it joins an end of the node or goes down
// that side. The node must hold at least one item. A rotation changes nodeOid, and the caller has
// to store the new value in its link.
bool TreeWalker::insert(oid_t& nodeOid, oid_t recordOid, const char* k) {
    const dbTtreeNode* n = node(nodeOid);
    // The way down goes to one of the children: they are fetched while this node is compared, and
    // the entries of their children after that.
    oid_t children[2] = {n->leftChild, n->rightChild};
    for (oid_t child : children) {
        if (child != 0) {
            __builtin_prefetch(db->getObject(child));
            if (memo != nullptr) {
                memo->prefetch(child);
            }
        }
    }
    // This pointer stays good through the whole call: the memo may enlarge its table during the
    // recursion, but its nodes stay in their blocks.
    TreeKeyMemo::Node* slots = slotsOf(nodeOid);
    int count = n->itemCount;
    int d = compare(k, itemKey(n, slots, 0));
    // The last key is read only when the first does not settle the side; e is not looked at unless
    // d > 0. In a node of one item both comparisons give the same sign, so the case below implies
    // at least two items.
    int e = d > 0 ? compare(k, itemKey(n, slots, count - 1)) : 0;
    for (oid_t child : children) {
        if (child != 0) {
            const dbTtreeNode* c = node(child);
            db->prefetchIndexEntry(c->leftChild);
            db->prefetchIndexEntry(c->rightChild);
        }
    }

    if (d > 0 && e < 0) {  // strictly inside the node's range
        // Looks for the first item whose key is not less than k; the last item is known to
        // qualify. With keys 10 20 30 40 and k 25, m = 2 sets high to 2, m = 1 sets low to 2, and
        // the record goes in at 2, before 30. An equal key ends the search early, as the place
        // just before it keeps the order.
        int low = 1;
        int high = count - 1;
        while (low < high) {
            int m = (low + high) / 2;
            int c = compare(k, itemKey(n, slots, m));
            if (c <= 0) {
                high = m;
                if (c == 0) {
                    break;
                }
            } else {
                low = m + 1;
            }
        }
        int i = high;
        dbTtreeNode* w = writable(nodeOid);
        if (count < maxItems) {
            memmove(&w->itemOids[i + 1], &w->itemOids[i], (count - i) * sizeof(oid_t));
            w->itemOids[i] = recordOid;
            w->itemCount += 1;
            shiftSlots(slots, i, count, true);
            putSlot(slots, i, recordOid, k);
            return false;
        }
        // A full node passes an extreme item down to the side that balance favours.
        int outAt = w->balanceFactor == -1 ? maxItems - 1 : 0;
        // A balance of -1 means that the left side is higher, so the last item leaves for the
        // right; at 0 or 1 the first item leaves for the left.
        oid_t out = w->itemOids[outAt];
        uint64_t outKeyBytes;  // its slot moves
        const char* outKey;
        if (slots != nullptr) {
            // Saved before the slots move, because the shift or the new key overwrites the slot.
            // All 8 bytes of it are copied, whatever the size of the key.
            memcpy(&outKeyBytes, itemKey(w, slots, outAt), sizeof outKeyBytes);
            outKey = reinterpret_cast<const char*>(&outKeyBytes);
        } else {
            outKey = key(out);
        }
        if (outAt != 0) {
            // The items from i on move up by one over the last, which is the one leaving, so the
            // count stays at maxItems.
            memmove(&w->itemOids[i + 1], &w->itemOids[i], (maxItems - 1 - i) * sizeof(oid_t));
            w->itemOids[i] = recordOid;
            shiftSlots(slots, i, maxItems - 1, true);
            putSlot(slots, i, recordOid, k);
        } else {
            // Dropping the first item brings the place of the new one down by one. With i = 3,
            // items 1 and 2 move to 0 and 1, the record takes 2, and item 3 stays where it is.
            memmove(&w->itemOids[0], &w->itemOids[1], (i - 1) * sizeof(oid_t));
            w->itemOids[i - 1] = recordOid;
            shiftSlots(slots, 0, i - 1, false);
            putSlot(slots, i - 1, recordOid, k);
        }
        // Starts again at this node with the item pushed out. Its key is not inside the node's new
        // range and the node is still full, so this second pass goes down to a child or makes a
        // leaf; it cannot push out another item here.
        return insert(nodeOid, out, outKey);
    }

    if (d > 0) {  // at or after the last key
        // A key equal to the last one may be appended even above a right subtree, since nothing
        // there is smaller. A greater key may be appended only without a right subtree, because
        // some keys there could lie before it.
        if ((n->rightChild == 0 || e == 0) && count < maxItems) {
            dbTtreeNode* w = writable(nodeOid);
            w->itemOids[count] = recordOid;
            w->itemCount += 1;
            putSlot(slots, count, recordOid, k);
            return false;
        }
        if (n->rightChild == 0) {
            oid_t leafOid = newLeaf(recordOid, k);
            writable(nodeOid)->rightChild = leafOid;
        } else {
            oid_t child = n->rightChild;
            bool grew = insert(child, recordOid, k);
            // The link is compared through a fresh look-up of the node, not through n, which was
            // fetched before the recursion.
            if (child != node(nodeOid)->rightChild) {
                writable(nodeOid)->rightChild = child;
            }
            if (!grew) {
                return false;
            }
        }
        // Reached only when the right side became higher, through a new leaf or through a child
        // that reported growth.
        return rightGrew(nodeOid);
    }

    // at or before the first key
    if ((n->leftChild == 0 || d == 0) && count < maxItems) {
        dbTtreeNode* w = writable(nodeOid);
        memmove(&w->itemOids[1], &w->itemOids[0], count * sizeof(oid_t));
        w->itemOids[0] = recordOid;
        w->itemCount += 1;
        shiftSlots(slots, 0, count, true);
        putSlot(slots, 0, recordOid, k);
        return false;
    }
    if (n->leftChild == 0) {
        oid_t leafOid = newLeaf(recordOid, k);
        writable(nodeOid)->leftChild = leafOid;
    } else {
        oid_t child = n->leftChild;
        bool grew = insert(child, recordOid, k);
        if (child != node(nodeOid)->leftChild) {
            writable(nodeOid)->leftChild = child;
        }
        if (!grew) {
            return false;
        }
    }
    return leftGrew(nodeOid);
}

// Keys lead the way, but the record is recognized by its oid, since several records may share a
// key and lie in different nodes. So on an equal key -1 from one side is no failure yet: the
// search goes on in this node and then to the right.
int TreeWalker::remove(oid_t& nodeOid, oid_t recordOid, const char* k) {
    const dbTtreeNode* n = node(nodeOid);
    int d = compare(k, key(n->itemOids[0]));
    // An equal key also goes left first, because records with the same key as the first item may
    // lie there.
    if (d <= 0) {
        if (n->leftChild != 0) {
            oid_t child = n->leftChild;
            int h = remove(child, recordOid, k);
            if (child != node(nodeOid)->leftChild) {
                writable(nodeOid)->leftChild = child;
            }
            if (h == 1) {
                return leftShrank(nodeOid);
            }
            if (h == 0) {
                return 0;
            }
            n = node(nodeOid);
        }
        // A key below the first item can only be on the left, so missing it there, or having no
        // left child, breaks the rule that the record is in the tree. Only an equal key may go on.
        dbAssert(d == 0);
    }

    int count = n->itemCount;
    if (compare(k, key(n->itemOids[count - 1])) <= 0) {
        int i = 0;
        while (i < count && n->itemOids[i] != recordOid) {
            i += 1;
        }
        if (i < count) {
            // The last item goes and at most one child is left, so that child, or 0 for none,
            // takes the node's place. This is how leaves vanish, and the subtree is one level
            // lower.
            if (count == 1 && (n->rightChild == 0 || n->leftChild == 0)) {
                oid_t rest = n->rightChild == 0 ? n->leftChild : n->rightChild;
                db->freeObject(nodeOid);
                nodeOid = rest;
                return 1;
            }
            // The count still includes the item being removed. A node that would fall two or more
            // below full takes an item from a subtree instead of shrinking, and it takes from the
            // left unless the right side is higher, so that the loss does not add to a tilt.
            if (count <= maxItems - 2 && n->leftChild != 0 && n->balanceFactor != 1) {
                // Refill from the left: the greatest item of the left subtree becomes the first.
                oid_t m = n->leftChild;
                while (node(m)->rightChild != 0) {
                    m = node(m)->rightChild;
                }
                const dbTtreeNode* donor = node(m);
                oid_t moved = donor->itemOids[donor->itemCount - 1];
                dbTtreeNode* w = writable(nodeOid);
                // The items before i move up over the removed one. With i = 2, items 0 and 1 go to
                // 1 and 2, place 0 takes the moved item, and the count does not change.
                memmove(&w->itemOids[1], &w->itemOids[0], i * sizeof(oid_t));
                w->itemOids[0] = moved;
                oid_t child = w->leftChild;
                // The moved item is now in two nodes. The recursion starts at the child, so it
                // takes out the old entry and leaves the new one.
                int h = remove(child, moved, key(moved));
                dbAssert(h >= 0);
                if (child != node(nodeOid)->leftChild) {
                    writable(nodeOid)->leftChild = child;
                }
                return h == 1 ? leftShrank(nodeOid) : 0;
            }
            // Reached with room in the node when there is no left child or the right side is
            // higher.
            if (count <= maxItems - 2 && n->rightChild != 0) {
                // Refill from the right: the least item of the right subtree becomes the last.
                oid_t m = n->rightChild;
                while (node(m)->leftChild != 0) {
                    m = node(m)->leftChild;
                }
                oid_t moved = node(m)->itemOids[0];
                dbTtreeNode* w = writable(nodeOid);
                // The items after i close the gap, and the moved item fills the last place, so the
                // count stays the same here too.
                memmove(&w->itemOids[i], &w->itemOids[i + 1], (count - 1 - i) * sizeof(oid_t));
                w->itemOids[count - 1] = moved;
                oid_t child = w->rightChild;
                int h = remove(child, moved, key(moved));
                dbAssert(h >= 0);
                if (child != node(nodeOid)->rightChild) {
                    writable(nodeOid)->rightChild = child;
                }
                return h == 1 ? rightShrank(nodeOid) : 0;
            }
            // Left for a node that is nearly full or has no children: it just gets one item
            // shorter, and no height changes.
            dbTtreeNode* w = writable(nodeOid);
            memmove(&w->itemOids[i], &w->itemOids[i + 1], (count - 1 - i) * sizeof(oid_t));
            w->itemCount -= 1;
            return 0;
        }
    }

    // The key is greater than the last one, or equal to it with the record not among this node's
    // items, so only the right subtree is left.
    if (n->rightChild == 0) {
        return -1;
    }
    oid_t child = n->rightChild;
    int h = remove(child, recordOid, k);
    if (child != node(nodeOid)->rightChild) {
        writable(nodeOid)->rightChild = child;
    }
    // 0 and -1 are passed up unchanged; only a lower subtree calls for rebalancing.
    return h == 1 ? rightShrank(nodeOid) : h;
}

// Goes through left subtree, own items, right subtree, which gives ascending keys. 1 lets the
// caller go on, 0 stops every level above as well.
int TreeWalker::find(oid_t nodeOid, dbSearchContext& sc) {
    const dbTtreeNode* n = node(nodeOid);
    sc.probes += 1;
    int count = n->itemCount;
    int from = 0;
    // When the first item is below the range, so is everything in the left subtree, and that is
    // skipped. Otherwise all items here satisfy the lower bound and the left subtree may hold more
    // that do.
    if (sc.lowKey != nullptr && !aboveLow(sc, n->itemOids[0])) {
        if (aboveLow(sc, n->itemOids[count - 1])) {
            // Finds the first item within the lower bound. With keys 10 20 30 40 and an exclusive
            // low key 20, m = 2 sets high to 2 and m = 1 sets low to 2, so from is 2, at key 30.
            int low = 0;
            int high = count;
            while (low < high) {
                int m = (low + high) / 2;
                if (aboveLow(sc, n->itemOids[m])) {
                    high = m;
                } else {
                    low = m + 1;
                }
            }
            from = low;
        } else {
            // No item here is in range; from equals the count, so nothing is handed over and the
            // search moves to the right child.
            from = count;
        }
    } else if (n->leftChild != 0 && find(n->leftChild, sc) == 0) {
        return 0;
    }
    // The items are in key order: when the last one lies within the upper bound all of them do, and
    // otherwise the first one beyond it is found by halving, so that few records are read for their keys.
    int to = count;
    bool beyondHigh = from < count && sc.highKey != nullptr && !belowHigh(sc, n->itemOids[count - 1]);
    if (beyondHigh) {
        // The last item is known to be beyond the bound, so high starts on it. With keys 10 20 30
        // 40, from 0 and high key 25, m = 1 sets low to 2 and m = 2 sets high to 2: items 0 and 1
        // are taken. If the first candidate is already beyond, to equals from and the run is
        // empty.
        int low = from;
        int high = count - 1;
        while (low < high) {
            int m = (low + high) / 2;
            if (belowHigh(sc, n->itemOids[m])) {
                low = m + 1;
            } else {
                high = m;
            }
        }
        to = low;
    }
    // Without a filter the whole run goes over in one call.
    if (sc.condition == nullptr) {
        if (from < to && !sc.cursor->addRunToSelection(&n->itemOids[from], size_t(to - from))) {
            return 0;
        }
    } else {
        for (int i = from; i < to; i++) {
            // The records ahead are fetched from memory while this one is tested.
            if (i + 2 * recordsAhead < to) {
                // Two stages: the index entry is fetched 16 records ahead, and the record itself 8
                // ahead, when the entry needed to find it should have arrived.
                db->prefetchIndexEntry(n->itemOids[i + 2 * recordsAhead]);
            }
            if (i + recordsAhead < to) {
                db->prefetchObject(n->itemOids[i + recordsAhead]);
            }
            oid_t recordOid = n->itemOids[i];
            if (sc.cursor->evaluateCondition(sc.condition, recordOid) && !sc.cursor->addToSelection(recordOid)) {
                return 0;
            }
        }
    }
    // Some item here exceeds the upper bound, so the right subtree and all that follows in key
    // order do too.
    if (beyondHigh) {
        return 0;
    }
    return n->rightChild != 0 ? find(n->rightChild, sc) : 1;
}

// Ordered walks; each returns false once the cursor refuses a record.
bool walkUp(dbDatabase* db, oid_t nodeOid, dbIndexSink* cursor, const dbExprNode* condition) {
    const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db->getObject(nodeOid));
    if (n->leftChild != 0 && !walkUp(db, n->leftChild, cursor, condition)) {
        return false;
    }
    if (condition == nullptr) {
        if (!cursor->addRunToSelection(n->itemOids, n->itemCount)) {
            return false;
        }
    } else {
        for (int i = 0; i < n->itemCount; i++) {
            oid_t recordOid = n->itemOids[i];
            if (cursor->evaluateCondition(condition, recordOid) && !cursor->addToSelection(recordOid)) {
                return false;
            }
        }
    }
    return n->rightChild == 0 || walkUp(db, n->rightChild, cursor, condition);
}

bool walkDown(dbDatabase* db, oid_t nodeOid, dbIndexSink* cursor, const dbExprNode* condition) {
    const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db->getObject(nodeOid));
    if (n->rightChild != 0 && !walkDown(db, n->rightChild, cursor, condition)) {
        return false;
    }
    // Goes one record at a time, since addRunToSelection would append the node's items in
    // ascending order.
    for (int i = n->itemCount; --i >= 0;) {
        oid_t recordOid = n->itemOids[i];
        if ((condition == nullptr || cursor->evaluateCondition(condition, recordOid)) &&
            !cursor->addToSelection(recordOid)) {
            return false;
        }
    }
    return n->leftChild == 0 || walkDown(db, n->leftChild, cursor, condition);
}

// Frees the node, then its left and its right subtree.
void freeSubtree(dbDatabase* db, oid_t nodeOid) {
    // Both links are read before the node is freed, because its contents cannot be relied on
    // afterwards.
    const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db->getObject(nodeOid));
    oid_t left = n->leftChild;
    oid_t right = n->rightChild;
    db->freeObject(nodeOid);
    if (left != 0) {
        freeSubtree(db, left);
    }
    if (right != 0) {
        freeSubtree(db, right);
    }
}

oid_t rootOf(dbDatabase* db, oid_t treeOid) { return reinterpret_cast<const dbTtree*>(db->getObject(treeOid))->root; }

void setRoot(dbDatabase* db, oid_t treeOid, oid_t root) {
    reinterpret_cast<dbTtree*>(db->getWritablePage(treeOid))->root = root;
}

}  // namespace

// Only the sign of the result counts. The narrow types may subtract, as their values are widened
// to int first: the extreme for 16 bits is -32768 - 32767 = -65535. The comparator is used for raw
// binary keys alone, and a type that is not listed throws instead of getting some arbitrary order.
int compareTreeKeys(const void* a, const void* b, int type, size_t size, dbRawComparator comparator) {
    switch (type) {
        case dbTypeBool:
            return int(load<uint8_t>(a)) - int(load<uint8_t>(b));
        case dbTypeInt1:
            return int(load<int8_t>(a)) - int(load<int8_t>(b));
        case dbTypeInt2:
            return int(load<int16_t>(a)) - int(load<int16_t>(b));
        case dbTypeInt4:
            return threeWay(load<int32_t>(a), load<int32_t>(b));
        case dbTypeInt8:
            return threeWay(load<int64_t>(a), load<int64_t>(b));
        case dbTypeReal4:
            return compareReals(load<float>(a), load<float>(b));
        case dbTypeReal8:
            return compareReals(load<double>(a), load<double>(b));
        case dbTypeReference:
            return threeWay(load<oid_t>(a), load<oid_t>(b));
        case dbTypeRawBinary:
            return comparator(a, b, size);
        case dbTypeString:
            return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
        default:
            throw dbException(dbDatabase::InternalError);
    }
}

oid_t dbTreeIndex::create(dbDatabase* db) {
    oid_t treeOid = db->allocateInternalObject(dbTtreeMarker);
    // Root 0 stands for an empty tree. The header's oid stays the same while rotations change the
    // root, so it can name the index.
    reinterpret_cast<dbTtree*>(db->getObject(treeOid))->root = 0;
    return treeOid;
}

void dbTreeIndex::insert(dbDatabase* db, oid_t treeOid, oid_t recordOid, int type, size_t storedSize,
                         dbRawComparator comparator, size_t storedOffset) {
    TreeWalker walker(db, type, storedSize, comparator, storedOffset);
    walker.useMemo();
    oid_t root = rootOf(db, treeOid);
    if (root == 0) {
        setRoot(db, treeOid, walker.newLeaf(recordOid, walker.key(recordOid)));
        return;
    }
    oid_t newRoot = root;
    // The result is not needed, as there is no level above the root to rebalance; only a changed
    // root oid has to be stored.
    walker.insert(newRoot, recordOid, walker.key(recordOid));
    if (newRoot != root) {
        setRoot(db, treeOid, newRoot);
    }
}

void dbTreeIndex::remove(dbDatabase* db, oid_t treeOid, oid_t recordOid, int type, size_t storedSize,
                         dbRawComparator comparator, size_t storedOffset) {
    TreeKeyMemo::forgetAllOf(db);  // the record's key may change once it is out
    TreeWalker walker(db, type, storedSize, comparator, storedOffset);
    oid_t root = rootOf(db, treeOid);
    dbAssert(root != 0);
    oid_t newRoot = root;
    // The key is read from the record now, so the record must still hold the value it was inserted
    // with. Otherwise the descent can take a wrong turn and return -1. Removing the tree's last
    // item sets newRoot to 0.
    int h = walker.remove(newRoot, recordOid, walker.key(recordOid));
    dbAssert(h >= 0);
    if (newRoot != root) {
        setRoot(db, treeOid, newRoot);
    }
}

void dbTreeIndex::clear(dbDatabase* db, oid_t treeOid) {
    TreeKeyMemo::forgetAllOf(db);  // the nodes are freed
    oid_t root = rootOf(db, treeOid);
    if (root != 0) {
        freeSubtree(db, root);
    }
    // The header survives with root 0, so the same oid takes inserts again.
    setRoot(db, treeOid, 0);
}

void dbTreeIndex::drop(dbDatabase* db, oid_t treeOid) {
    // The nodes go first, since they are reached through the header that is freed next.
    clear(db, treeOid);
    db->freeObject(treeOid);
}

void dbTreeIndex::find(dbDatabase* db, oid_t treeOid, dbSearchContext& sc) {
    oid_t root = rootOf(db, treeOid);
    if (root != 0) {
        // The result only says whether the search ended early; the records have already gone to
        // the cursor.
        TreeWalker(db, sc.type, sc.storedSize, sc.comparator, sc.storedOffset).find(root, sc);
    }
}

// The open checked every node of the file's trees; the walk still fails the internal check, rather
// than reading elsewhere or going round for ever, on a node that is no live node, holds no item or more
// than a node can, names an oid beyond the index, or lies beyond as many nodes as the index has oids.
void dbTreeIndex::visitRecords(dbDatabase* db, oid_t treeOid, const std::function<void(const oid_t*, size_t)>& visit) {
    const size_t indexSize = db->getIndexSize();
    auto isLive = [db](oid_t oid, offs_t marker) {
        return (db->getIndexEntry(oid) & (dbFreeHandleMarker | dbFlagsMask)) == marker;
    };
    dbAssert(isLive(treeOid, dbTtreeMarker));
    // An explicit stack takes the place of recursion, so a damaged tree of great depth cannot
    // exhaust the call stack.
    std::vector<oid_t> pending;
    if (oid_t root = rootOf(db, treeOid); root != 0) {
        pending.push_back(root);
    }
    for (size_t visited = 0; !pending.empty(); visited++) {
        oid_t nodeOid = pending.back();
        pending.pop_back();
        dbAssert(visited < indexSize && isLive(nodeOid, dbTtreeNodeMarker));
        const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db->getObject(nodeOid));
        int count = n->itemCount;
        dbAssert(count >= 1 && count <= maxItems);
        for (int i = 0; i < count; i++) {
            dbAssert(n->itemOids[i] < indexSize);
        }
        // The run is handed over only after every oid in it has been checked. The pointer leads
        // into the node itself.
        visit(n->itemOids, size_t(count));
        for (oid_t child : {n->leftChild, n->rightChild}) {
            if (child != 0) {
                pending.push_back(child);
            }
        }
    }
}

void dbTreeIndex::walkAscending(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor) {
    walkAscendingFiltered(db, treeOid, cursor, nullptr);
}

void dbTreeIndex::walkDescending(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor) {
    walkDescendingFiltered(db, treeOid, cursor, nullptr);
}

void dbTreeIndex::walkAscendingFiltered(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor,
                                        const dbExprNode* condition) {
    oid_t root = rootOf(db, treeOid);
    if (root != 0) {
        // A false result means that the cursor wants no more records, which is a normal end of the
        // walk.
        walkUp(db, root, cursor, condition);
    }
}

void dbTreeIndex::walkDescendingFiltered(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor,
                                         const dbExprNode* condition) {
    oid_t root = rootOf(db, treeOid);
    if (root != 0) {
        walkDown(db, root, cursor, condition);
    }
}
