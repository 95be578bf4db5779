// The counter program's forms made offscreen, one after the other, without showing them: on a screen of
// a chosen size, in a program folder of their own with the counter's local database open. The walks over
// every form start from here.
#pragma once

#include <QSize>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/form.h"
#include "tests/client/forms/counter_forms.h"
#include "tests/support/test_support.h"

// The offscreen screen of the size, for the application that starts now.
void useScreen(const testsupport::TempDir& folder, QSize screen);

class UnshownForms {
  public:
    UnshownForms() = default;
    ~UnshownForms();
    UnshownForms(const UnshownForms&) = delete;
    UnshownForms& operator=(const UnshownForms&) = delete;

    // Starts the application on the screen, from a test's SetUp. When the application has started before
    // (the screen is chosen before that), the test runs in a process of its own instead, and runsHere()
    // tells its body that nothing is left for it to do in this one.
    void open(QSize screen);
    bool runsHere() const { return here; }

    // Makes the form as the walk does: from its owner alone, else as made here. Null for a base whose forms
    // are the classes derived from it, or with the fault when the walk does not know how to make it.
    std::unique_ptr<TForm> make(const TCounterForm& found, std::string& fault);

    const testsupport::TempDir& folder() const { return programFolder; }

  private:
    testsupport::TempDir programFolder;
    std::filesystem::path previousFolder;
    bool here = false;
};
