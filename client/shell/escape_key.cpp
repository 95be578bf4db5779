/*
 * Makes a form run the given function on Esc pressed without modifiers, replacing its previous
 * OnKeyDown handler.
 */
#include "client/shell/escape_key.h"

#include "platform/ui/form.h"

void closeOnEscape(TForm& form, std::function<void()> close)
{
    form.setKeyPreview(true);
    form.OnKeyDown = [close = std::move(close)](int& key, TShiftState shift) {
        if (key != vkEscape || shift != 0)
            return;
        key = 0;
        close();
    };
}
