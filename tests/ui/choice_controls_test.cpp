// Radio buttons, radio groups and page controls, read and written through their properties.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "platform/ui/page_control.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/toolkit.h"

namespace {

TEST(RadioGroup, ChosenItemByIndex) {
    // Declared first so that it outlives the controls built on it.
    TForm form;
    TRadioGroup group(form);
    group.setCaption("Com Port");
    group.setColumns(2);
    const char* items[] = {"沒有", "COM1", "COM2", "列印機 COM1", "USB Printer"};
    for (const char* item : items) group.addItem(item);
    group.setBounds(8, 8, 300, 120);
    EXPECT_EQ(group.caption(), "Com Port");
    EXPECT_EQ(group.itemCount(), 5);
    EXPECT_EQ(group.item(3), "列印機 COM1");
    // Five items have the indexes 0 to 4, and one past the end gives an empty text.
    EXPECT_EQ(group.item(5), "");
    EXPECT_EQ(group.itemIndex(), -1);

    int clicks = 0;
    group.OnClick = [&] { clicks++; };
    group.setItemIndex(3);
    EXPECT_EQ(group.itemIndex(), 3);
    group.setItemIndex(1);
    EXPECT_EQ(group.itemIndex(), 1);
    // Choosing an item from code raises OnClick just as a click does, once for 3 and once for 1.
    EXPECT_EQ(clicks, 2);
    group.setItemIndex(-1);
    EXPECT_EQ(group.itemIndex(), -1);
    // With nothing chosen, an index past the end leaves nothing chosen.
    group.setItemIndex(9);
    EXPECT_EQ(group.itemIndex(), -1);

    // Three rows in two columns: the fourth item heads the second column.
    auto buttons = group.widget()->findChildren<QAbstractButton*>();
    // Must hold before the buttons are indexed below. The form is never shown, so their places
    // have to be set without that.
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[3]->y(), buttons[0]->y());
    EXPECT_GT(buttons[3]->x(), buttons[2]->x());
    EXPECT_GT(buttons[2]->y(), buttons[1]->y());

    // A click of the user chooses its item.
    buttons[4]->click();
    EXPECT_EQ(group.itemIndex(), 4);
    // Two calls came from the setter and one from this click, so neither -1 nor 9 raised OnClick.
    EXPECT_EQ(clicks, 3);
}

TEST(RadioButton, ButtonsOfOneParentExcludeEachOther) {
    TForm form;
    TRadioButton a4(form), pos(form);
    TPanel other(form);
    // Its parent is the panel, so it belongs to another set of buttons although the panel sits on
    // the same form.
    TRadioButton elsewhere(other);
    a4.setCaption("A4 列印機");
    EXPECT_EQ(a4.caption(), "A4 列印機");
    EXPECT_FALSE(a4.checked() || pos.checked());
    elsewhere.setChecked(true);
    a4.setChecked(true);
    pos.setChecked(true);
    EXPECT_FALSE(a4.checked());
    EXPECT_TRUE(pos.checked());
    EXPECT_TRUE(elsewhere.checked());
    // Must leave the set with no button checked. Qt by itself ignores an attempt to uncheck the
    // checked button of an exclusive group, so the control has to get around that.
    pos.setChecked(false);
    EXPECT_FALSE(a4.checked() || pos.checked());

    // A click checks a button, and a second click leaves it checked.
    static_cast<QAbstractButton*>(a4.widget())->click();
    static_cast<QAbstractButton*>(a4.widget())->click();
    EXPECT_TRUE(a4.checked());
    EXPECT_TRUE(elsewhere.checked());
}

TEST(PageControl, PagesBehindTabs) {
    TForm form;
    TPageControl pages(form);
    // A sheet joins the control by being constructed on it, and the order of construction gives
    // its index.
    TTabSheet first(pages, "收據設定");
    TTabSheet sms(pages, "SMS");
    TEdit onSms(sms);
    EXPECT_EQ(pages.pageCount(), 2);
    // Compares addresses: the control hands back the caller's own sheet, not a copy.
    EXPECT_EQ(&pages.page(1), &sms);
    EXPECT_EQ(sms.caption(), "SMS");
    EXPECT_EQ(onSms.parent(), &sms);
    // The first sheet is active without being chosen.
    EXPECT_EQ(pages.activePageIndex(), 0);
    pages.setActivePageIndex(1);
    EXPECT_EQ(pages.activePageIndex(), 1);
    sms.setTabVisible(false);
    EXPECT_FALSE(sms.tabVisible());
    sms.setTabVisible(true);
    EXPECT_TRUE(sms.tabVisible());
}

}  // namespace
