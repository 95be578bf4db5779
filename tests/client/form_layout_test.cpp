// Every form of the counter program keeps its layout: each form is made offscreen at its designed size on
// a screen of 1024 x 768, without being shown, and written out as text (its caption, size and keys, then
// each control in the order of the control tree: class, caption or text, rectangle in its parent, tab
// order, whether hidden or disabled, a grid's columns and titles), which must equal the file
// tests/client/forms/form_layouts.txt line for line. A difference is shown form by form, as the lines
// taken out ("-") and put in ("+"). What the machine or the clock gives a form stands in the file as a
// name: the program folder, the terminal number, the time, the year and the month chosen in a list of
// months; a date picker's date is left out.
//
// After a deliberate change of a window, write the file anew and read its difference before committing:
//   SUDORA_WRITE_LAYOUTS=1 build/tests/client_tests --gtest_filter='FormLayoutTest.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/session.h"
#include "client/shell/terminal_number.h"
#include "platform/big5.h"
#include "platform/ui/toolkit.h"
#include "tables/datetime.h"
#include "tests/client/forms/counter_forms.h"
#include "tests/client/unshown_forms.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

const char header[] =
    "# The layout of every form of the counter program, written by tests/client/form_layout_test.cpp.\n"
    "# A form: class \"caption\" left,top width x height (client width x height), border, position, state, keys.\n"
    "# Below it each control, indented by its depth: class \"caption or text\" left,top width x height in its\n"
    "# parent, then its tab order among its parent's controls and what else differs from the plain control.\n";

// The texts that the machine and the clock give the forms, and the names that stand for them.
struct TStandIns {
    std::string folder;
    // Whole texts: the terminal number, the time and the year.
    std::map<std::string, std::string> texts;
    // The month, as a list of months shows it.
    std::set<std::string> months;

    // Adds the clock's texts as they are now: called before and after a form is made, so that a minute
    // (or a year) that turns while it is made is known by both its texts.
    void readClock()
    {
        dbDateTime now = dbDateTime::current();
        texts[formatTimeHHMM(now)] = "<time>";
        texts[std::to_string(now.year())] = "<year>";
        months.insert(std::to_string(now.month()));
    }
};

// What get gives for the control as the first of the kinds that it is, or nothing when it is none of them.
template <class Kind, class... More, class Get>
auto ofKind(TControl& control, Get get) -> std::optional<decltype(get(std::declval<Kind&>()))>
{
    if (auto* c = dynamic_cast<Kind*>(&control))
        return get(*c);
    if constexpr (sizeof...(More) > 0)
        return ofKind<More...>(control, get);
    else
        return std::nullopt;
}

// Writes the layout of a form as UTF-8 text, with the names of the stand-ins for their texts.
class LayoutWriter {
  public:
    explicit LayoutWriter(const TStandIns& standIns) : standIns(standIns) {}

    std::string write(TForm& form)
    {
        out.str({});
        out << form.className() << " " << quoted(form.caption()) << " " << form.left() << "," << form.top() << " "
            << form.width() << "x" << form.height() << " (" << form.clientWidth() << "x" << form.clientHeight()
            << ") " << borders[form.borderStyle()] << " " << positions[form.position()] << " "
            << states[form.windowState()] << (form.keyPreview() ? " key-preview" : "") << fontOf(form, nullptr)
            << "\n";
        for (TControl* control : form.controls())
            writeControl(*control, 1);
        return out.str();
    }

  private:
    void writeControl(TControl& control, int depth)
    {
        out << std::string(size_t(depth) * 2, ' ') << control.className();
        std::string text = textOf(control);
        if (!text.empty())
            out << " " << text;
        out << " " << control.left() << "," << control.top() << " " << control.width() << "x" << control.height();
        if (control.align() != alNone)
            out << " " << aligns[control.align()];
        auto* container = dynamic_cast<TWinControl*>(&control);
        if (container)
            out << " tab " << container->tabOrder() << (container->tabStop() ? "" : " no-stop");
        if (!control.visible())
            out << " hidden";
        if (!control.enabled())
            out << " disabled";
        out << valuesOf(control) << fontOf(control, control.parent()) << "\n";
        if (auto* grid = dynamic_cast<TStringGrid*>(&control))
            writeGrid(*grid, depth + 1);
        if (container)
            for (TControl* child : container->controls())
                writeControl(*child, depth + 1);
    }

    void writeGrid(TStringGrid& grid, int depth)
    {
        std::string indent(size_t(depth) * 2, ' ');
        out << indent << "columns " << grid.colCount() << ":";
        for (int col = 0; col < grid.colCount(); ++col)
            out << " " << grid.colWidth(col);
        out << "; rows " << grid.rowCount() << ", fixed " << grid.fixedRows() << " rows " << grid.fixedCols()
            << " columns " << grid.fixedFooters() << " footers; row height " << grid.defaultRowHeight();
        if (grid.stretchCol() >= 0)
            out << "; stretch " << grid.stretchCol();
        out << "; options " << grid.options() << "\n";
        for (int row = 0; row < grid.fixedRows(); ++row) {
            out << indent << "titles";
            for (int col = 0; col < grid.colCount(); ++col)
                out << (col ? " | " : " ") << quoted(grid.cell(col, row));
            out << "\n";
        }
    }

    // What the control shows as its own text: a caption, or a field's text at open.
    std::string textOf(TControl& control)
    {
        if (auto* c = dynamic_cast<TComboBox*>(&control); c && onThisMonth(*c))
            return "<month>";
        std::optional<std::string> shown =
            ofKind<TLabel, TButton, TCheckBox, TRadioButton, TRadioGroup, TPanel, TGroupBox, TTabSheet>(
                control, [](auto& c) { return c.caption(); });
        if (!shown)
            shown = ofKind<TEdit, TMemo, TComboBox>(control, [](auto& c) { return c.text(); });
        return shown ? quoted(*shown) : std::string();
    }

    // The state a control opens in, beyond its place: what it offers, what is chosen or ticked.
    std::string valuesOf(TControl& control)
    {
        std::string values;
        auto items = [&](int count, auto item) {
            values += " items";
            for (int i = 0; i < count; ++i)
                values += (i ? " | " : " ") + quoted(item(i));
        };
        if (ofKind<TEdit, TMemo>(control, [](auto& c) { return c.readOnly(); }).value_or(false))
            values += " read-only";
        if (ofKind<TCheckBox, TRadioButton>(control, [](auto& c) { return c.checked(); }).value_or(false))
            values += " checked";
        if (auto* c = dynamic_cast<TTabSheet*>(&control); c && !c->tabVisible())
            values += " tab-hidden";
        if (auto* c = dynamic_cast<TPageControl*>(&control))
            values += " page " + std::to_string(c->activePageIndex());
        if (auto* c = dynamic_cast<TDateTimePicker*>(&control))
            values += c->kind() == dtkDate ? " date" : " time";
        if (auto* c = dynamic_cast<TRadioGroup*>(&control))
            values += " columns " + std::to_string(c->columns());
        ofKind<TRadioGroup, TComboBox, TListBox>(control, [&](auto& c) {
            items(c.itemCount(), [&c](int i) { return c.item(i); });
            return true;
        });
        if (auto* c = dynamic_cast<TRadioGroup*>(&control))
            values += " chosen " + std::to_string(c->itemIndex());
        if (auto* c = dynamic_cast<TComboBox*>(&control))
            values += " chosen " + (onThisMonth(*c) ? std::string("<month>") : std::to_string(c->itemIndex()));
        if (auto* c = dynamic_cast<TStatusBar*>(&control))
            items(c->panelCount(), [c](int i) { return c->panelText(i); });
        return values;
    }

    // The font where it differs from the parent's (the form's own always).
    std::string fontOf(TControl& control, TControl* parent)
    {
        TFont font = control.font();
        if (parent) {
            TFont parentFont = parent->font();
            font.logFont = parentFont.logFont = "";
            if (font == parentFont)
                return {};
        }
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08X", unsigned(font.color));
        return " font " + quoted(font.name) + " " + std::to_string(font.height) + " " + std::to_string(font.weight) +
               (font.italic ? " italic" : "") + (font.underline ? " underline" : "") +
               (font.strikeOut ? " strike-out" : "") + " colour " + colour;
    }

    // A list of the months of the year, "1" to "12", that opens on this month.
    bool onThisMonth(const TComboBox& list) const
    {
        if (list.itemCount() != 12 || !standIns.months.count(list.text()))
            return false;
        for (int i = 0; i < 12; ++i)
            if (list.item(i) != std::to_string(i + 1))
                return false;
        return true;
    }

    // A Big5 text as quoted UTF-8, with its line breaks and quotes escaped; a stand-in's name unquoted.
    std::string quoted(const std::string& big5)
    {
        std::string text = big5ToUtf8(big5);
        if (auto standIn = standIns.texts.find(text); standIn != standIns.texts.end())
            return standIn->second;
        const std::string& folder = standIns.folder;
        for (size_t at = text.find(folder); !folder.empty() && at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "<folder>");
        std::string result = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                result += std::string("\\") + c;
            else if (c == '\r')
                result += "\\r";
            else if (c == '\n')
                result += "\\n";
            else if (c == '\t')
                result += "\\t";
            else
                result += c;
        }
        return result + "\"";
    }

    static constexpr const char* borders[] = {"sizeable", "dialog", "no-border"};
    static constexpr const char* positions[] = {"designed", "screen-centre", "owner-centre"};
    static constexpr const char* states[] = {"normal", "minimized", "maximized"};
    static constexpr const char* aligns[] = {"", "top", "bottom", "left", "right", "client"};

    const TStandIns& standIns;
    std::ostringstream out;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The layouts by form, in the order of the text; the header's comment lines left out.
std::vector<std::pair<std::string, std::vector<std::string>>> byForm(const std::string& text)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> forms;
    for (const std::string& line : linesOf(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != ' ' || forms.empty())
            forms.push_back({line.substr(0, line.find(' ')), {}});
        forms.back().second.push_back(line);
    }
    return forms;
}

// The lines taken out of the first layout ("-") and put into the second ("+"), each change with the line
// before it, at most limit of them.
std::string difference(const std::vector<std::string>& was, const std::vector<std::string>& is, int limit)
{
    // The longest run of lines the two have in common, from each pair of positions to the end.
    size_t n = was.size(), m = is.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = was[i] == is[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::string shown;
    int changes = 0;
    bool inChange = false;
    size_t i = 0, j = 0;
    while ((i < n || j < m) && changes < limit) {
        if (i < n && j < m && was[i] == is[j]) {
            inChange = false;
            ++i, ++j;
            continue;
        }
        if (!inChange && (i > 0 || j > 0))
            shown += "  " + (i > 0 ? was[i - 1] : is[j - 1]) + "\n";
        inChange = true;
        ++changes;
        if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1]))
            shown += "- " + was[i++] + "\n";
        else
            shown += "+ " + is[j++] + "\n";
    }
    if (i < n || j < m)
        shown += "  ...\n";
    return shown;
}

class FormLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The printer boxes list the queues of a print scheduler of the test's own, which has none: never
        // those of the machine.
        testsupport::PrivateCups::instance();
        forms.open(QSize(1024, 768));
    }

    UnshownForms forms;
};

TEST_F(FormLayoutTest, EveryFormKeepsItsLayout)
{
    if (!forms.runsHere())
        return;
    TStandIns standIns;
    standIns.folder = forms.folder().path();
    standIns.texts[std::to_string(terminalNumber(programDir))] = "<terminal>";
    LayoutWriter writer(standIns);
    std::string layouts = header;
    for (const TCounterForm& found : counterForms()) {
        std::string fault;
        standIns.readClock();
        std::unique_ptr<TForm> form = forms.make(found, fault);
        standIns.readClock();
        EXPECT_EQ(fault, "");
        if (form)
            layouts += writer.write(*form);
    }
    const char* write = std::getenv("SUDORA_WRITE_LAYOUTS");
    if (write && std::string(write) == "1") {
        testsupport::writeFileBytes(SUDORA_FORM_LAYOUTS, layouts);
        std::printf("wrote %s\n", SUDORA_FORM_LAYOUTS);
    }
    std::map<std::string, std::vector<std::string>> kept;
    for (auto& [name, lines] : byForm(testsupport::readFileBytes(SUDORA_FORM_LAYOUTS)))
        kept[name] = lines;
    int differing = 0;
    for (auto& [name, lines] : byForm(layouts)) {
        auto was = kept.find(name);
        if (was == kept.end()) {
            ADD_FAILURE() << name << " is a form the layouts do not have";
            continue;
        }
        if (was->second != lines && ++differing <= 5)
            ADD_FAILURE() << name << " has moved:\n" << difference(was->second, lines, 12);
        kept.erase(was);
    }
    if (differing > 5)
        ADD_FAILURE() << differing - 5 << " forms more have moved";
    for (auto& [name, lines] : kept)
        ADD_FAILURE() << name << " is gone from the program";
    if (HasFailure())
        std::printf("After a deliberate change of the forms, SUDORA_WRITE_LAYOUTS=1 writes %s anew.\n",
                    SUDORA_FORM_LAYOUTS);
}

}  // namespace
