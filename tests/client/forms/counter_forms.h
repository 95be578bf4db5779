// Every form of the counter program, found in its headers when the tests are configured
// (counter_forms.cmake): a class derived from TForm, directly or through another form.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/form.h"

class WWWconnection;

struct TCounterForm {
    const char* name;
    // Makes the form with its owner; null for a form that needs more than its owner.
    std::unique_ptr<TForm> (*make)(TForm* owner);
    // Gives a form that make() made the connection it talks to the server on, where it has one.
    void (*connect)(TForm& form, WWWconnection& connection);
};

const std::vector<TCounterForm>& counterForms();

template <class Form>
void giveConnection(Form& form, WWWconnection& connection)
{
    if constexpr (requires { form.connection = &connection; })
        form.connection = &connection;
}
