// The one Qt application of the program, made on first use by the toolkit when the program has not
// made it (on the offscreen platform when there is no display). It maps the forms' Chinese font names to an installed Traditional Chinese font and routes
// keys to the forms' short-cuts and the controls' key handlers.
#pragma once

void ensureUiApplication();
