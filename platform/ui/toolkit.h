// The whole form toolkit.
#pragma once

#include "actions.h"
#include "button.h"
#include "check_box.h"
#include "combo_box.h"
#include "controls.h"
#include "edit.h"
#include "form.h"
#include "keys.h"
#include "label.h"
#include "memo.h"
#include "panel.h"
#include "status_bar.h"
#include "string_grid.h"
#include "timer.h"
