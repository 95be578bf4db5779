#include "client/customers/customer_form.h"

#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"

TCustomerForm::TCustomerForm(TForm* owner)
    : TForm(owner), categoryLabel(*this), category(*this), nameLabel(*this), name(*this), idLabel(*this), id(*this),
      cardNoLabel(*this), cardNo(*this), addressLabel(*this), address1(*this), address2(*this), address3(*this),
      address4(*this), personLabel(*this), person(*this), telephoneLabel(*this), telephone(*this), faxLabel(*this),
      fax(*this), emailLabel(*this), email(*this), remarkLabel(*this), remark(*this), saveButton(*this),
      cancelButton(*this), ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1)
{
    setCaption("客戶表格");
    setPosition(poScreenCenter);
    setBorderStyle(bsDialog);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    const struct {
        TLabel& label;
        const char* caption;
        TWinControl& field;
        int top;
    } rows[] = {
        {categoryLabel, "客戶類別:", category, 20}, {nameLabel, "客戶名稱:", name, 60},
        {idLabel, "客戶電話:", id, 100},           {cardNoLabel, "咭號:", cardNo, 140},
        {addressLabel, "地址:", address1, 180},    {personLabel, "聯絡人:", person, 340},
        {telephoneLabel, "聯絡電話:", telephone, 380}, {faxLabel, "傳真:", fax, 420},
        {emailLabel, "客戶電郵:", email, 460},
    };
    for (const auto& r : rows) {
        r.label.setBounds(20, r.top + 3, 110, 22);
        r.label.setCaption(r.caption);
        r.field.setBounds(140, r.top, 300, 26);
    }
    address2.setBounds(140, 220, 300, 26);
    address3.setBounds(140, 260, 300, 26);
    address4.setBounds(140, 300, 300, 26);
    category.setStyle(csDropDownList);
    id.setCharCase(ecUpperCase);
    cardNo.setCharCase(ecUpperCase);
    remarkLabel.setBounds(470, 23, 100, 22);
    remarkLabel.setCaption("客戶備註:");
    remark.setBounds(470, 50, 300, 240);

    saveAction.setCaption("儲存 F2");
    saveAction.setShortCut(shortCut(vkF2));
    saveAction.OnExecute = [this] { saveActionExecute(); };
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { cancelActionExecute(); };
    saveButton.setBounds(470, 500, 140, 40);
    saveButton.setAction(&saveAction);
    cancelButton.setBounds(630, 500, 140, 40);
    cancelButton.setAction(&cancelAction);
    OnShow = [this] { name.setFocus(); };
}

void TCustomerForm::formToRecord(Customer& record)
{
    pool.reset();
    const struct {
        const char* Customer::*field;
        std::string text;
    } texts[] = {
        {&Customer::id, id.text()},           {&Customer::cardNo, cardNo.text()},
        {&Customer::name, name.text()},       {&Customer::email, email.text()},
        {&Customer::remark, remark.text()},   {&Customer::telephone, telephone.text()},
        {&Customer::fax, fax.text()},         {&Customer::address1, address1.text()},
        {&Customer::address2, address2.text()}, {&Customer::address3, address3.text()},
        {&Customer::address4, address4.text()}, {&Customer::person, person.text()},
    };
    for (const auto& t : texts)
        record.*t.field = pool.copyString(t.text.c_str());
    record.category = dbReference<CustomerCategory>(oid_t(category.itemIndex()));
    record.lastUpdate = dbDateTime::current();
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.version = version;
}

void TCustomerForm::saveActionExecute()
{
    if (remark.text().size() >= 65536) {
        showMessageBox("客戶資料太長.", this);
        remark.setFocus();
        return;
    }
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return;
    }
    for (TEdit* field : {&id, &cardNo, &name})
        field->setText(trimmedText(field->text()));
    setModalResult(mrOk);
}

void TCustomerForm::cancelActionExecute() { setModalResult(mrCancel); }
