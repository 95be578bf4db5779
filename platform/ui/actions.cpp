/*
 * Ties a shared command to the controls and keys that trigger it. Lists and actions hold plain
 * pointers to each other, so the constructors register the object and the destructors take it out
 * again. A new caption or state reaches the linked clients through changed().
 */
#include "platform/ui/actions.h"

#include "platform/ui/form.h"

#include <algorithm>

TAction::TAction(TActionList& list) : list(&list) { list.items.push_back(this); }

TAction::~TAction()
{
    if (list) {
        auto& items = list->items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
    // Works on a copy, so a client may call unlink from actionReleased without upsetting the loop.
    for (TActionClient* client : std::vector<TActionClient*>(clients))
        client->actionReleased();
}

void TAction::setCaption(std::string_view caption)
{
    text = caption;
    changed();
}

void TAction::setEnabled(bool enabled)
{
    isEnabled = enabled;
    changed();
}

void TAction::setVisible(bool visible)
{
    isVisible = visible;
    changed();
}

bool TAction::execute()
{
    if (!isEnabled || !OnExecute)
        return false;
    OnExecute();
    return true;
}

void TAction::link(TActionClient* client)
{
    clients.push_back(client);
    client->actionChanged();
}

void TAction::unlink(TActionClient* client) { clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end()); }

void TAction::changed()
{
    for (TActionClient* client : clients)
        client->actionChanged();
}

TActionList::TActionList(TForm& form) : owner(&form) { form.lists.push_back(this); }

TActionList::~TActionList()
{
    // An action may outlive its list; the null pointer makes its destructor skip the removal.
    for (TAction* action : items)
        action->list = nullptr;
    if (owner) {
        auto& lists = owner->lists;
        lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    }
}

bool TActionList::isShortCut(TShortCut shortCut)
{
    if (shortCut == 0)
        return false;
    // An action that is disabled or has no handler does not end the search, so a later one with
    // the same short-cut can still run.
    for (TAction* action : std::vector<TAction*>(items))
        if (action->shortCut() == shortCut && action->execute())
            return true;
    return false;
}
