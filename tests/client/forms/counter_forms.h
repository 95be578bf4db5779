// Every form of the counter program, found in its headers when the tests are configured
// (counter_forms.cmake): a class derived from TForm, directly or through another form.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/form.h"

struct TCounterForm {
    const char* name;
    // Makes the form with its owner; null for a form that needs more than its owner.
    std::unique_ptr<TForm> (*make)(TForm* owner);
};

const std::vector<TCounterForm>& counterForms();
