/*
 * Holds the scripts that stand in for the user, in one shared store with a queue for forms, a
 * queue for dialogs and a standing script. Queued scripts are used once, in the order they were
 * added.
 */
#include "platform/ui/modal_script.h"

#include <deque>

namespace {

struct Scripts {
    std::deque<TModalScript> forms;
    std::deque<TDialogScript> dialogs;
    TModalScript standing;
};

Scripts& scripts()
{
    static Scripts all;
    return all;
}

}  // namespace

void queueModalScript(TModalScript script) { scripts().forms.push_back(std::move(script)); }
void setModalScript(TModalScript script) { scripts().standing = std::move(script); }
void queueDialogScript(TDialogScript script) { scripts().dialogs.push_back(std::move(script)); }

int pendingModalScripts() { return int(scripts().forms.size() + scripts().dialogs.size()); }

void clearModalScripts()
{
    scripts() = Scripts();
}

TModalScript takeModalScript()
{
    Scripts& all = scripts();
    if (all.forms.empty())
        return all.standing;
    TModalScript script = std::move(all.forms.front());
    all.forms.pop_front();
    return script;
}

bool takeDialogScript(TDialogScript& script)
{
    Scripts& all = scripts();
    if (!all.dialogs.empty()) {
        script = std::move(all.dialogs.front());
        all.dialogs.pop_front();
        return true;
    }
    // Form scripts still waiting in the queue also cancel the dialog, as no user is there to
    // answer it.
    if (all.standing || !all.forms.empty()) {
        script = [](TCommonDialog&) { return false; };
        return true;
    }
    script = nullptr;
    return false;
}
