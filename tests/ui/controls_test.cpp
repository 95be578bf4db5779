// The controls' properties, read and written with Big5 texts, and the walk over a form's controls.
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/logfont.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_script.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QImage>
#include <QListWidget>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// A form with one control of each kind, some inside containers.
class SampleForm : public TForm {
  public:
    // Members are built in declaration order, so top and box already exist when amount, name and
    // picked take them as parents. The same order is what the walk test expects, so moving a
    // member changes that test's lists too.
    SampleForm()
        : TForm(nullptr), title(*this), top(*this), amount(top), name(top), box(*this), picked(box), shape(*this),
          photo(*this), when(*this), progress(*this)
    {
        setBounds(0, 0, 640, 480);
        title.setBounds(10, 10, 200, 20);
        top.setBounds(10, 40, 400, 60);
        amount.setBounds(5, 5, 100, 24);
        name.setBounds(120, 5, 100, 24);
        box.setBounds(10, 110, 300, 100);
        picked.setBounds(10, 20, 100, 24);
    }

    TLabel title;
    TPanel top;
    TALEdit amount;
    TEdit name;
    TGroupBox box;
    TCheckBox picked;
    TShape shape;
    TImage photo;
    TDateTimePicker when;
    TProgressBar progress;
};

TEST(Controls, AWalkFindsEveryControlOfAFormInOrder)
{
    SampleForm form;
    std::vector<std::string> direct;
    // controls() gives direct children only: amount, name and picked are missing here because they
    // sit inside top and box.
    for (TControl* control : form.controls())
        direct.push_back(control->className());
    EXPECT_EQ(direct, (std::vector<std::string>{"TLabel", "TPanel", "TGroupBox", "TShape", "TImage",
                                                "TDateTimePicker", "TProgressBar"}));
    // components() also reaches the nested controls, and in the order they were created. amount
    // and name follow top because they were built right after it, not because the walk descends
    // into top. The vector holds addresses, so the comparison checks identity and not just class.
    std::vector<TControl*> expected{&form.title, &form.top,   &form.amount, &form.name,       &form.box,
                                    &form.picked, &form.shape, &form.photo,  &form.when, &form.progress};
    EXPECT_EQ(form.components(), expected);
    EXPECT_EQ(form.top.controls(), (std::vector<TControl*>{&form.amount, &form.name}));
    EXPECT_EQ(form.className(), "SampleForm");
    EXPECT_EQ(form.amount.form(), &form);
    {
        // The button's parent is box, yet it comes last in components(), after progress, because
        // it was created last. A walk that went container by container would have put it right
        // after picked.
        TButton extra(form.box);
        EXPECT_EQ(form.components().back(), &extra);
        EXPECT_EQ(form.box.controls().back(), &extra);
    }
    // The button's destructor has taken it out of the lists. Were it still there, the form would
    // hold a pointer to a dead control.
    EXPECT_EQ(form.components(), expected);
}

TEST(Controls, LabelsAndEditsKeepTheirFontColourAlignmentAndPlace)
{
    SampleForm form;
    TFont font;
    font.name = "細明體";
    font.height = 27;
    font.setBold(true);
    font.color = clWindowText;
    form.title.setFont(font);
    form.title.setCaption("收據 (公司)");
    form.title.setAlignment(taRightJustify);
    form.title.setBounds(20, 30, 120, 40);
    EXPECT_EQ(form.title.font(), font);
    EXPECT_EQ(form.title.caption(), "收據 (公司)");
    EXPECT_EQ(form.title.alignment(), taRightJustify);
    EXPECT_EQ((std::vector<int>{form.title.left(), form.title.top(), form.title.width(), form.title.height()}),
              (std::vector<int>{20, 30, 120, 40}));

    // The text colour comes from the parent until the control has its own.
    form.top.setFontColor(rgbColor(128, 128, 128));
    // name is a child of top and has no colour of its own yet, so it reports top's grey.
    EXPECT_EQ(form.name.fontColor(), rgbColor(128, 128, 128));
    form.name.setFontColor(clRed);
    EXPECT_EQ(form.name.fontColor(), TColor(clRed));
    EXPECT_EQ(form.name.font().color, TColor(clRed));
    // A colour of the control's own has to show in three places: fontColor(), the font it returns
    // and the palette Qt paints with.
    EXPECT_EQ(form.name.widget()->palette().color(QPalette::Text), QColor(255, 0, 0));

    form.amount.setAlignment(taRightJustify);
    form.amount.setText("1,234.50");
    // Setting the text selects nothing, so the selection read below is the work of selectAll()
    // alone.
    EXPECT_EQ(form.amount.selText(), "");
    form.amount.selectAll();
    EXPECT_EQ(form.amount.selText(), "1,234.50");
    EXPECT_EQ(form.amount.alignment(), taRightJustify);
    EXPECT_EQ(form.amount.className(), "TALEdit");
    EXPECT_EQ(form.amount.color(), TColor(clWindow));
    form.amount.setColor(clYellow);
    EXPECT_EQ(form.amount.color(), TColor(clYellow));
    // An edit's background is Qt's Base colour, while the form's own, checked below, is the Window
    // colour.
    EXPECT_EQ(form.amount.widget()->palette().color(QPalette::Base), QColor(255, 255, 0));

    form.setColor(rgbColor(166, 202, 240));
    EXPECT_EQ(form.widget()->palette().color(QPalette::Window), QColor(166, 202, 240));
    form.title.setHint("公司名稱");
    form.title.setTag(18);
    EXPECT_EQ(form.title.hint(), "公司名稱");
    EXPECT_EQ(form.title.tag(), 18);

    // Clicks on a label and in an edit reach their handlers.
    std::vector<std::string> clicks;
    form.title.OnClick = [&] { clicks.push_back("title"); };
    form.amount.OnClick = [&] { clicks.push_back("amount"); };
    form.show();
    // The clicks come in the opposite order to the one in which the handlers were set, so the
    // expected list can only come from the clicks themselves.
    clickControl(form.amount);
    clickControl(form.title);
    EXPECT_EQ(clicks, (std::vector<std::string>{"amount", "title"}));
}

TEST(Controls, ContainersShapesAndRanges)
{
    SampleForm form;
    form.top.setCaption("按下選擇圖案 200X200");
    form.top.setBevelOuter(bvNone);
    form.box.setCaption("紙張設定");
    form.picked.setCaption("列印員工");
    form.picked.setChecked(true);
    EXPECT_EQ(form.top.caption(), "按下選擇圖案 200X200");
    EXPECT_EQ(form.top.bevelOuter(), bvNone);
    EXPECT_EQ(form.box.caption(), "紙張設定");
    EXPECT_TRUE(form.picked.checked());

    form.shape.setShape(stRoundRect);
    form.shape.setPen(TPen{clRed, 2, psDash});
    form.shape.setBrush(TBrush{clYellow, bsClear});
    EXPECT_EQ(form.shape.shape(), stRoundRect);
    EXPECT_EQ(form.shape.pen(), (TPen{clRed, 2, psDash}));
    EXPECT_EQ(form.shape.brush(), (TBrush{clYellow, bsClear}));

    form.progress.setRange(0, 40);
    form.progress.setPosition(55);
    // A position past the end of the range is cut to it: 55 in a range of 0 to 40 reads back as
    // 40.
    EXPECT_EQ(form.progress.position(), 40);

    TEdit count(form);
    count.setBounds(10, 300, 60, 21);
    TUpDown updown(form);
    updown.setRange(1, 127);
    // The edit is tied to the buttons before the position is set, so setting 126 also writes "126"
    // into it. Tying them also moves the buttons to the edit's right edge, 10 + 60 = 70.
    updown.setAssociate(&count);
    updown.setPosition(126);
    EXPECT_EQ(count.text(), "126");
    EXPECT_EQ(updown.left(), count.left() + count.width());
    int clicks = 0;
    updown.OnClick = [&] { ++clicks; };
    // Two steps up from 126 give 127 and then 127 again, since the range ends there. OnClick is
    // still called for the second one, which the count at the end relies on.
    updown.click(true);
    updown.click(true);
    EXPECT_EQ(updown.position(), 127);
    // A step starts from what the edit says at that moment, not from the last position: with "5"
    // in it, one step down gives 4, although the position had been 127.
    count.setText("5");
    updown.click(false);
    EXPECT_EQ(count.text(), "4");
    // With wrapping on, a step down from the lowest value, 1, goes round to the highest, 127.
    updown.setWrap(true);
    updown.setPosition(1);
    updown.click(false);
    EXPECT_EQ(updown.position(), 127);
    // Two clicks up and two down make four. The calls of setPosition() are not counted.
    EXPECT_EQ(clicks, 4);
}

// Tab leaves a date picker; what is typed into it becomes its date only as a whole date (with Enter or on
// leaving), and a part of one is refused by the guard with the field's message, the date kept.
TEST(Controls, ADatePickerTakesWholeDatesTypedAndTabLeavesIt)
{
    SampleForm form;
    std::vector<std::string> refusals;
    std::vector<std::string> dates;
    // Notes the picker's present date without padding, such as "2026/11/5 9". The hour is included
    // to show that typing a date leaves the time of day alone.
    auto date = [&] {
        int y, mo, d, h, mi, s;
        decodeDateTime(form.when.dateTime(), y, mo, d, h, mi, s);
        dates.push_back(std::to_string(y) + "/" + std::to_string(mo) + "/" + std::to_string(d) + " " +
                        std::to_string(h));
    };
    // Scripts are taken in the order they were queued, one for each modal run as it starts. This
    // one gets the form; the next one gets the message box that opens while this one is still
    // running.
    queueModalScript([&](TForm& f) {
        form.when.setDateTime(encodeDateTime(2026, 12, 13, 9));
        form.when.setFocus();
        sendKey(f, vkTab);
        EXPECT_FALSE(form.when.focused());
        form.when.setFocus();
        // A lone "5" is not a whole date, so leaving the field brings the refusal and the picker
        // stays at 13 December.
        typeText(f, "5");
        sendKey(f, vkTab);
        processEvents();  // the refusal is said once the focus has moved
        date();
        form.when.setFocus();
        // A day of one digit is accepted when the parts are separated by slashes, and the date is
        // taken on leaving the field.
        typeText(f, "2026/11/5");
        sendKey(f, vkTab);
        date();
        form.when.setFocus();
        // Eight digits without separators are read as year, month and day, here 2 November 2026,
        // and Enter takes them without leaving the field.
        typeText(f, "20261102");
        sendKey(f, vkReturn);
        date();
    });
    // The refusal's message box.
    queueModalScript([&](TForm& box) {
        // The cast to a reference throws if the second modal run is some other form, so a wrong
        // box cannot pass unnoticed.
        refusals.push_back(dynamic_cast<TYesNoForm&>(box).msg.caption());
        sendKey(box, vkF4);
    });
    form.showModal();
    EXPECT_EQ(dates, (std::vector<std::string>{"2026/12/13 9", "2026/11/5 9", "2026/11/2 9"}));
    EXPECT_EQ(refusals, std::vector<std::string>{"日期錯誤"});
}

TEST(Controls, DatePickersKeepThePartTheyDoNotShow)
{
    SampleForm form;
    int changes = 0;
    form.when.OnChange = [&] { ++changes; };
    form.when.setDateTime(encodeDateTime(2024, 2, 29, 23, 59, 59));
    // OnChange is for what the user does; setting the date from the program does not call it. The
    // single change counted further down comes from the Qt widget.
    EXPECT_EQ(changes, 0);
    // The user picks another date: the time stays.
    static_cast<QDateTimeEdit*>(form.when.widget())->setDate(QDate(2024, 3, 1));
    int y, mo, d, h, mi, s;
    decodeDateTime(form.when.dateTime(), y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 3, 1, 23, 59, 59}));
    EXPECT_EQ(changes, 1);
    // A date is a count of days with the time as a fraction. 31 December 1899 is day 1 and noon
    // adds a half, hence 1.5.
    EXPECT_DOUBLE_EQ(encodeDateTime(1899, 12, 31, 12), 1.5);

    // Now the picker shows the time, and the date is the part that must survive: 1 March stays
    // while 23:59:59 becomes 08:30:00.
    form.when.setKind(dtkTime);
    static_cast<QDateTimeEdit*>(form.when.widget())->setTime(QTime(8, 30, 0));
    decodeDateTime(form.when.dateTime(), y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 3, 1, 8, 30, 0}));

    // The month calendar: moving to a shorter month keeps the day as far as it goes.
    TMonthCalendar calendar(form);
    int calendarClicks = 0;
    calendar.OnClick = [&] { ++calendarClicks; };
    calendar.setDate(encodeDateTime(2024, 1, 31));
    EXPECT_EQ(calendarClicks, 0);
    // Turning the page in the Qt widget stands for the user's action. The calendar goes from 31
    // January to February, which ends on the 29th in 2024, so the day is cut to 29 and one click
    // is reported.
    static_cast<QCalendarWidget*>(calendar.widget())->showNextMonth();
    EXPECT_DOUBLE_EQ(calendar.date(), encodeDateTime(2024, 2, 29));
    EXPECT_EQ(calendarClicks, 1);
}

TEST(Controls, ADirectoryListGoesToAFolderWithAChineseName)
{
    testsupport::TempDir dir;
    std::string folder = dir.path() + "/備份";
    // The control takes the folder's name in Big5, but on disk it is in UTF-8, so the name is
    // converted before the folder is made.
    ASSERT_TRUE(std::filesystem::create_directory(big5ToUtf8(folder)));
    SampleForm form;
    TDirectoryListBox folders(form);
    int changes = 0;
    folders.OnChange = [&] { ++changes; };
    EXPECT_TRUE(folders.setDirectory(folder));
    EXPECT_EQ(folders.directory(), folder);
    // A folder that does not exist is refused with false, and the list stays at the folder it was
    // showing.
    EXPECT_FALSE(folders.setDirectory(dir.path() + "/無此資料夾"));
    EXPECT_EQ(folders.directory(), folder);
    EXPECT_EQ(changes, 0);
}

TEST(Controls, PopupMenuItemsRunTheirHandlersWhenEnabled)
{
    SampleForm form;
    TPopupMenu menu;
    // The item joins the menu by being constructed with it; no separate call adds it.
    TMenuItem removeLine(menu);
    removeLine.setCaption("刪除 (&D)");
    int removed = 0;
    removeLine.OnClick = [&] { ++removed; };
    form.name.setPopupMenu(&menu);
    EXPECT_EQ(form.name.popupMenu(), &menu);
    EXPECT_EQ(menu.items(), std::vector<TMenuItem*>{&removeLine});
    EXPECT_EQ(removeLine.caption(), "刪除 (&D)");
    removeLine.click();
    // click() on a disabled item does nothing, so of the two clicks only the first is counted.
    removeLine.setEnabled(false);
    removeLine.click();
    EXPECT_EQ(removed, 1);
}

// Encodes the image in memory, in the format Qt knows by that name. The string is built with an
// explicit size because picture data contains zero bytes, at which a plain C string would end.
std::string bytesOf(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(data.constData(), size_t(data.size()));
}

// Binary mode keeps the bytes as given on every platform. The stream is a temporary that closes at
// the end of the statement, so the file is complete when the function returns.
void writeFile(const std::string& big5Name, const std::string& bytes)
{
    std::ofstream(big5ToUtf8(big5Name), std::ios::binary) << bytes;
}

TEST(Pictures, AJpegKeepsItsBytesAndABitmapIsEncoded)
{
    testsupport::TempDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    std::string jpeg = bytesOf(red, "JPG");
    writeFile(dir.path() + "/標誌.jpg", jpeg);
    writeFile(dir.path() + "/圖.bmp", bytesOf(red, "BMP"));
    writeFile(dir.path() + "/說明.txt", "not a picture");

    TPicture picture;
    ASSERT_TRUE(picture.loadFromFile(dir.path() + "/標誌.jpg"));
    EXPECT_TRUE(picture.isJpeg());
    // A JPEG is handed back byte for byte as it was read. Encoding it again would lose quality and
    // could give other bytes.
    EXPECT_EQ(picture.jpegBytes(), jpeg);
    EXPECT_EQ(picture.width(), 40);

    ASSERT_TRUE(picture.loadFromFile(dir.path() + "/圖.bmp"));
    EXPECT_FALSE(picture.isJpeg());
    // A bitmap has no JPEG bytes to hand back, so they are made here. The test looks for the three
    // bytes a JPEG file starts with.
    std::string encoded = picture.jpegBytes();
    EXPECT_EQ(encoded.substr(0, 3), "\xFF\xD8\xFF");
    TPicture again;
    ASSERT_TRUE(again.loadFromBytes(encoded));
    EXPECT_EQ(again.height(), 20);
    // Once loaded, the encoded bytes count as an original JPEG and come back unchanged, not
    // encoded a second time.
    EXPECT_EQ(again.jpegBytes(), encoded);

    // A failed load does not keep the earlier picture: the bitmap is gone and the byte string is
    // empty.
    EXPECT_FALSE(picture.loadFromFile(dir.path() + "/說明.txt"));
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.jpegBytes(), "");
}

TEST(Pictures, AnImageBoxPlacesItsPicture)
{
    SampleForm form;
    TImage& image = form.photo;
    image.setBounds(0, 0, 200, 100);
    QImage wide(400, 100, QImage::Format_RGB32);
    QImage small(50, 20, QImage::Format_RGB32);
    // Expected places are left, top, right, bottom in a box of 200x100. Proportional alone only
    // shrinks: 400x100 becomes 200x50, but 50x20 keeps its size. With stretch it also enlarges, by
    // the smaller of 200/50 = 4 and 100/20 = 5, giving 200x80. Centring halves what is left over,
    // (200 - 50) / 2 = 75, and goes negative for a picture wider than the box, (200 - 400) / 2 =
    // -100.
    const struct {
        const QImage& picture;
        bool stretch, proportional, center;
        TRect at;
    } cases[] = {
        {wide, false, false, false, {0, 0, 400, 100}},   {wide, false, true, false, {0, 0, 200, 50}},
        {wide, true, false, false, {0, 0, 200, 100}},    {wide, false, false, true, {-100, 0, 300, 100}},
        {wide, false, true, true, {0, 25, 200, 75}},     {small, false, true, false, {0, 0, 50, 20}},
        {small, true, true, false, {0, 0, 200, 80}},     {small, false, false, true, {75, 40, 125, 60}},
    };
    for (const auto& c : cases) {
        TPicture picture;
        picture.setImage(c.picture);
        image.setPicture(picture);
        image.setStretch(c.stretch);
        image.setProportional(c.proportional);
        image.setCenter(c.center);
        EXPECT_EQ(image.pictureRect(), c.at) << c.picture.width() << c.stretch << c.proportional << c.center;
    }
    // With automatic size on, the box takes the size of the next picture it is given, growing from
    // 200 to 400 wide.
    image.setAutoSize(true);
    TPicture picture;
    picture.setImage(wide);
    image.setPicture(picture);
    EXPECT_EQ(image.width(), 400);
    EXPECT_EQ(image.height(), 100);
}

}  // namespace

namespace {

TEST(Forms, AMaximisedFormFillsTheScreenAndItsAlignedControlsFollow)
{
    TForm form;
    form.setBounds(0, 0, 300, 200);
    TPanel panel(form);
    panel.setAlign(alClient);
    int resizes = 0;
    form.OnResize = [&] { ++resizes; };
    form.setWindowState(wsMaximized);
    // The new size may arrive only with later window events, so the script keeps processing them
    // until the form is wide enough or the deadline passes.
    queueModalScript([&](TForm&) {
        // The window frame, if any, takes a few pixels of the screen.
        EXPECT_TRUE(processEventsUntil([&] { return form.clientWidth() >= screenWidth() - 16; },
                                       testsupport::deadlineMilliseconds));
    });
    form.showModal();
    EXPECT_EQ(form.windowState(), wsMaximized);
    EXPECT_GT(resizes, 0);
    // The panel was aligned before the form grew, so equal sizes show that it was laid out again
    // after the resize.
    EXPECT_EQ(panel.width(), form.clientWidth());
    EXPECT_EQ(panel.height(), form.clientHeight());
}

}  // namespace

namespace {

TEST(Controls, ListsAndMasksWithBig5Texts)
{
    SampleForm form;
    TListBox status(form);
    TCheckListBox rights(form);
    std::vector<std::string> events;
    status.OnClick = [&] { events.push_back("status " + std::to_string(status.itemIndex())); };
    rights.OnClickCheck = [&] { events.push_back("tick"); };
    for (const char* name : {"門市處理", "已送工場", "工場退回"}) {
        status.addItem(name);
        rights.addItem(name);
    }
    status.setItemHeight(24);
    // Neither this nor setChecked() below adds to events; only the two actions on the Qt widgets
    // do.
    status.setItemIndex(2);
    EXPECT_EQ(status.item(1), "已送工場");
    EXPECT_EQ(status.itemIndex(), 2);
    rights.setChecked(1, true);
    EXPECT_TRUE(rights.checked(1));
    EXPECT_FALSE(rights.checked(0));
    EXPECT_EQ(rights.className(), "TCheckListBox");
    // What the user does is heard; what the program sets is not.
    static_cast<QListWidget*>(status.widget())->setCurrentRow(0);
    static_cast<QListWidget*>(rights.widget())->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(rights.checked(0));
    EXPECT_EQ(events, (std::vector<std::string>{"status 0", "tick"}));

    TMaskEdit date(form);
    date.setEditMask("!9999/99/99;1;_");
    date.setText("20240301");
    // The eight digits go into the places marked 9, and the text read back includes the slashes of
    // the mask.
    EXPECT_EQ(date.text(), "2024/03/01");
    EXPECT_EQ(date.editMask(), "!9999/99/99;1;_");
}

}  // namespace

namespace {

// Builds the bytes of a stored font record. As in a Windows LOGFONT, a negative height is that of
// the characters and a positive one that of the whole cell: -19 becomes height 19, and 30 becomes
// height 30 with cellHeight set.
std::string recordOf(const char* face, int32_t height, int32_t weight) {
    LogFontDesign design;
    design.faceName = face;
    design.height = height < 0 ? -height : height;
    design.cellHeight = height > 0;
    design.weight = weight;
    LogFontRecord record = writeLogFont(design);
    // Because of this byte the record differs from one freshly written by writeLogFont(), so
    // getting it back proves that the stored record itself was kept.
    record[25] = 2;  // a clipping precision of the desktop, which this program never sets
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// A control shows a font made from a stored record and gives the same record back while the font is not
// changed; a change rewrites only what changed.
TEST(Controls, AFontFromAStoredRecordKeepsItsRecord) {
    TForm form;
    TEdit edit(form);
    std::string record = recordOf("細明體", -19, 700);
    TFont font;
    // The record carries no colour, so the one set beforehand must still be there after the
    // conversion.
    font.color = clRed;
    ASSERT_TRUE(fontFromLogFont(record, font));
    EXPECT_EQ(font.name, "細明體");
    EXPECT_EQ(font.height, 19);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.color, clRed);
    edit.setFont(font);
    EXPECT_EQ(logFontOf(edit.font()), record);

    // The copy brings its stored record along, so after the change of height the expected bytes
    // still have the weight of 700 and the byte set in recordOf().
    TFont bigger = edit.font();
    bigger.height = 24;
    edit.setFont(bigger);
    std::string changed = logFontOf(edit.font());
    std::string expected = recordOf("細明體", -24, 700);
    EXPECT_EQ(changed, expected);

    // A height of the whole cell is shown by the character height that fills it; saved unchanged it
    // stays the cell's. A weight of 0 is regular.
    std::string cell = recordOf("Arial", 30, 0);
    TFont cellFont;
    ASSERT_TRUE(fontFromLogFont(cell, cellFont));
    // The characters are lower than the cell of 30, by an amount that depends on the font
    // installed, so only a range is checked.
    EXPECT_GT(cellFont.height, 18);
    EXPECT_LT(cellFont.height, 30);
    EXPECT_EQ(cellFont.weight, 400);
    EXPECT_EQ(logFontOf(cellFont), cell);

    // Bytes that are not one record leave the font as it was; a font of no record gets a new one.
    TFont plain;
    // A record has 60 bytes; 59 is one short and is refused.
    EXPECT_FALSE(fontFromLogFont(std::string(59, '\0'), plain));
    EXPECT_EQ(plain, TFont());
    plain.name = "新細明體";
    plain.height = 12;
    // The array returned by writeLogFont() lives until the end of the full expression, long enough
    // for its 60 bytes to be copied into the string.
    EXPECT_EQ(logFontOf(plain), std::string(reinterpret_cast<const char*>(writeLogFont({"新細明體", 12}).data()), 60));
}

}  // namespace
