// Modal runs driven by a test in place of the user. Each modal run of a form takes the first script
// of the queue, so that nested runs each follow their own; with the queue empty it takes the standing
// script; with neither the run is real. The script drives the form shown offscreen (keys, clicks);
// when it returns without a modal result the run ends as if the window had been closed (mrCancel).
// The standard dialogs (files, font, colour) take their scripts from a queue of their own: the script
// sets the dialog's values and answers true for OK. While a standing script drives the forms, a
// dialog without a script of its own is cancelled.
#pragma once

#include <functional>

class TForm;
class TCommonDialog;

using TModalScript = std::function<void(TForm&)>;
using TDialogScript = std::function<bool(TCommonDialog&)>;

void queueModalScript(TModalScript script);
void setModalScript(TModalScript script);
void queueDialogScript(TDialogScript script);
// Scripts queued but not yet taken by a run, forms and dialogs together.
int pendingModalScripts();
// Drops the queued scripts and the standing one.
void clearModalScripts();

// For the modal runs themselves: the script of the run that starts now (empty: a real run).
TModalScript takeModalScript();
// The dialog's script; false with an empty script when the dialog runs for real.
bool takeDialogScript(TDialogScript& script);
