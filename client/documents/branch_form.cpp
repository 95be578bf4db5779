/*
 * Shows a branch's settings in a dialog, checks them and copies them to and from the record. The
 * numbering counters can grow on the server while the dialog is open, so shownCounters remembers
 * the values last shown: accepted refuses a counter below them, and followCounters raises the
 * fields the user has not touched. The receipt layouts are fetched at each showing, and soSetupOid
 * and srSetupOid stand in while no item is chosen. Fields the dialog hides still take part in the
 * checks and in the record.
 */
#include "client/documents/branch_form.h"

#include <iterator>
#include <string>

#include "client/documents/document_list_form.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"

namespace {

constexpr int labelLeft = 16;
constexpr int fieldLeft = 150;
constexpr int rowTop = 16;
constexpr int rowHeight = 36;

// The oid behind the chosen item of a layout list; none chosen: the fallback.
int32_t chosenLayout(const TComboBox& list, const dbArray<int>& oids, int32_t fallback)
{
    // The index is -1 when nothing is chosen. The second test covers an item that has no oid
    // behind it.
    int index = list.itemIndex();
    return index >= 0 && size_t(index) < oids.length() ? *oids.at(size_t(index)) : fallback;
}

// Chooses the item whose oid is the layout's, the first when none is.
void chooseLayout(TComboBox& list, const dbArray<int>& oids, int32_t layout)
{
    // An empty list gets -1, as it has no first item to fall back on.
    int index = list.itemCount() > 0 ? 0 : -1;
    for (size_t i = 0; i < oids.length(); ++i)
        if (*oids.at(i) == layout)
            index = int(i);
    list.setItemIndex(index);
}

}  // namespace

TBranchForm::TBranchForm(TForm* owner)
    : TSettingDialogForm(owner, "分店資料"), idLabel(*this), id(*this), nameLabel(*this), name(*this),
      soLabel(*this), so(*this), soIdLabel(*this), soId(*this), dryLabel(*this), dry(*this), dryIdLabel(*this),
      dryId(*this), poLabel(*this), po(*this), poIdLabel(*this), poId(*this), shiftLabel(*this), shift(*this),
      shiftIdLabel(*this), shiftId(*this), srLabel(*this), sr(*this), srIdLabel(*this), srId(*this),
      cashLabel(*this), cash(*this), soSetupLabel(*this), soSetup(*this), srSetupLabel(*this), srSetup(*this),
      warehouse(*this), wBranchLabel(*this), wBranch(*this), srBranchLabel(*this), srBranch(*this),
      dayLabel(*this), day(*this), weightDayLabel(*this), weightDay(*this)
{
    setClientWidth(420);
    int row = 0;
    // A field and its label on the next row of the dialog; a hidden one keeps its caption but takes no row.
    auto place = [&row](TLabel& label, const char* caption, TControl& field, int width, bool shown = true) {
        label.setCaption(caption);
        // Only shown fields advance the row: the first stands at 16, the second at 52. A hidden
        // field gets the position that the next shown one then takes.
        int top = rowTop + row * rowHeight;
        label.setBounds(labelLeft, top + 3, fieldLeft - labelLeft - 4, 22);
        field.setBounds(fieldLeft, top, width, 26);
        label.setVisible(shown);
        field.setVisible(shown);
        if (shown)
            ++row;
    };
    place(idLabel, "分店編號:", id, 100);
    place(nameLabel, "分店名稱:", name, 250);
    place(soLabel, "銷售字串:", so, 100, false);
    place(soIdLabel, "銷售編號:", soId, 120);
    place(dryLabel, "乾洗字串:", dry, 100);
    place(dryIdLabel, "乾洗編號:", dryId, 120);
    place(poLabel, "入貨字串:", po, 100, false);
    place(poIdLabel, "入貨編號:", poId, 120, false);
    place(shiftLabel, "調貨字串:", shift, 100, false);
    place(shiftIdLabel, "調貨編號:", shiftId, 120, false);
    place(srLabel, "退貨字串:", sr, 100, false);
    place(srIdLabel, "退貨編號:", srId, 120, false);
    place(cashLabel, "現金:", cash, 120);
    place(soSetupLabel, "銷售格式:", soSetup, 250);
    place(srSetupLabel, "退貨單格式:", srSetup, 250, false);
    place(wBranchLabel, "所屬倉庫:", wBranch, 250, false);
    // The branch that takes the goods of this branch's returns: without one no return is taken, so it is
    // shown where a chain sets its branches up.
    place(srBranchLabel, "退貨分店:", srBranch, 250);
    place(dayLabel, "其他取衣日數::", day, 60);
    place(weightDayLabel, "磅洗取衣日數::", weightDay, 60);
    warehouse.setBounds(fieldLeft, rowTop + row * rowHeight, 120, 24);
    warehouse.setCaption("貨倉");
    warehouse.setVisible(false);

    for (TEdit* upper : {&id, &so, &dry, &po, &shift, &sr})
        upper->setCharCase(ecUpperCase);
    // accepted checks every counter, the hidden ones too, so each needs a valid number even when
    // no record has been shown.
    for (TEdit* counter : {&soId, &poId, &shiftId, &srId})
        counter->setText("10000");
    // The dry-cleaning orders are numbered apart from the others from the start, so that a ticket's number
    // (and its barcode, the bare number) names one order of the branch.
    dryId.setText("500000");
    cash.setText("0");
    cash.setEnabled(false);
    day.setText("3");
    weightDay.setText("0");
    for (TComboBox* list : {&soSetup, &srSetup, &wBranch, &srBranch})
        list->setStyle(csDropDownList);
    // Item 0 stands for no warehouse here and for "不能退貨" in the list below; real branches can only
    // follow it.
    wBranch.addItem("沒有");
    wBranch.setItemIndex(0);
    srBranch.addItem("不能退貨");
    srBranch.setItemIndex(0);

    // Ten fields are shown, so row is 10 by now and this position is 16 + 360 + 10 = 386.
    finishLayout(fieldLeft, rowTop + row * rowHeight + 10,
                 {&id, &name, &so, &soId, &dry, &dryId, &po, &poId, &shift, &shiftId, &sr, &srId, &cash, &soSetup,
                  &srSetup, &warehouse, &wBranch, &srBranch, &day, &weightDay});
    OnShow = [this] { FormShow(); };
}

// Rebuilds both layout lists from the server. The wanted oids are read before the lists are
// cleared, because chosenLayout needs the old items and the old oids together.
void TBranchForm::FormShow()
{
    // Shown again after a refusal, the lists keep what the user chose.
    int32_t soWanted = chosenLayout(soSetup, layoutOids, soSetupOid);
    int32_t srWanted = chosenLayout(srSetup, layoutOids, srSetupOid);
    soSetup.clearItems();
    srSetup.clearItems();
    layoutOids.clear();
    addCodeNames(*connection, "ReceiptSetup", soSetup, &layoutOids);
    // One request serves both lists: the second copies the first's items, so layoutOids fits the
    // indexes of either.
    for (int i = 0; i < soSetup.itemCount(); ++i)
        srSetup.addItem(soSetup.item(i));
    chooseLayout(soSetup, layoutOids, soWanted);
    chooseLayout(srSetup, layoutOids, srWanted);
}

// Stops at the first field that fails. All counters are checked as numbers before any is compared,
// so the second loop can convert them without a failure.
bool TBranchForm::accepted()
{
    if (!textEntered(name, "請輸入名稱"))
        return false;
    for (size_t i = 0; i < std::size(branchCounters); ++i)
        if (!wholeNumberAccepted(counterField(i), INT32_MAX))
            return false;
    // A counter may stay or grow but not fall below the value shown: with 10250 shown, 10249 is
    // refused and 10250 passes. A lower counter would hand out numbers that may already be in use.
    for (size_t i = 0; i < std::size(branchCounters); ++i)
        if (wholeNumber(counterField(i).text()) < shownCounters[i]) {
            showMessageBox(loweredCounterText(branchCounters[i], shownCounters[i]), this);
            counterField(i).setFocus();
            return false;
        }
    // The days are kept in a signed byte.
    return wholeNumberAccepted(day, INT8_MAX) && wholeNumberAccepted(weightDay, INT8_MAX);
}

// The order has to be that of branchCounters, because one index selects the field here, the
// table's entry and the remembered value in shownCounters.
TEdit& TBranchForm::counterField(size_t counter)
{
    TEdit* const fields[] = {&soId, &dryId, &poId, &shiftId, &srId};
    return *fields[counter];
}

// Takes over counters that grew on the server in the meantime. With 10250 shown and 10260 stored,
// a field still reading "10250" becomes 10260, while one the user set to 10300 keeps its text and
// its remembered value. A stored value that is not higher changes nothing.
void TBranchForm::followCounters(const Branch& stored)
{
    for (size_t i = 0; i < std::size(branchCounters); ++i) {
        int32_t reached = stored.*branchCounters[i].field;
        if (counterField(i).text() == std::to_string(shownCounters[i]) && reached > shownCounters[i]) {
            counterField(i).setText(std::to_string(reached));
            shownCounters[i] = reached;
        }
    }
}

// The record's texts live in textPool, so they hold only until the next call or the end of the
// dialog; pack or copy the record before that. The numbers must have passed accepted. The choices
// in wBranch and srBranch are not copied here.
void TBranchForm::formToRecord(Branch& record)
{
    textPool.reset();
    record.id = textPool.copyString(id.text().c_str());
    record.name = textPool.copyString(name.text().c_str());
    record.po = textPool.copyString(po.text().c_str());
    record.so = textPool.copyString(so.text().c_str());
    record.sr = textPool.copyString(sr.text().c_str());
    record.dry = textPool.copyString(dry.text().c_str());
    record.shift = textPool.copyString(shift.text().c_str());
    record.poId = wholeNumber(poId.text());
    record.soId = wholeNumber(soId.text());
    record.srId = wholeNumber(srId.text());
    record.shiftId = wholeNumber(shiftId.text());
    record.dryId = wholeNumber(dryId.text());
    // The narrowing loses nothing, since accepted allows at most 127 for both day fields.
    record.day = int8_t(wholeNumber(day.text()));
    record.weightDay = int8_t(wholeNumber(weightDay.text()));
    // The server keeps the stored cash; the dialog only shows it.
    record.cash = shownCash;
    // Goes back exactly as recordToForm received it; the user cannot edit it.
    record.version = version;
    record.warehouse = warehouse.checked();
    // With no layout chosen, for example when the server returned none, the oid from the record is
    // kept instead of being replaced by 0.
    record.soSetup = dbReference<ReceiptSetup>(oid_t(chosenLayout(soSetup, layoutOids, soSetupOid)));
    record.srSetup = dbReference<ReceiptSetup>(oid_t(chosenLayout(srSetup, layoutOids, srSetupOid)));
}

// Besides filling the controls it keeps what they cannot hold: the cash as a number, the version,
// the layout oids and the counters as shown.
void TBranchForm::recordToForm(const Branch& record)
{
    id.setText(record.id);
    name.setText(record.name);
    po.setText(record.po);
    so.setText(record.so);
    sr.setText(record.sr);
    dry.setText(record.dry);
    shift.setText(record.shift);
    poId.setText(std::to_string(record.poId));
    soId.setText(std::to_string(record.soId));
    srId.setText(std::to_string(record.srId));
    shiftId.setText(std::to_string(record.shiftId));
    dryId.setText(std::to_string(record.dryId));
    day.setText(std::to_string(record.day));
    weightDay.setText(std::to_string(record.weightDay));
    // These become the lower limits in accepted and the values by which followCounters recognises
    // an untouched field.
    for (size_t i = 0; i < std::size(branchCounters); ++i)
        shownCounters[i] = record.*branchCounters[i].field;
    shownCash = record.cash;
    cash.setText(formatNumber(record.cash));
    version = record.version;
    warehouse.setChecked(record.warehouse);
    // FormShow uses these oids only while no item is chosen. That is why both lists are set to -1
    // below; otherwise a choice left from an earlier record would win over this one.
    soSetupOid = int32_t(record.soSetup.getOid());
    srSetupOid = int32_t(record.srSetup.getOid());
    // The record's layouts are chosen when the dialog shows.
    soSetup.setItemIndex(-1);
    srSetup.setItemIndex(-1);
}
