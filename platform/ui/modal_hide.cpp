#include "platform/ui/modal_hide.h"

#include "platform/ui/form.h"

#include <QWidget>

// The dialog's own hiding would end its modal run; the window alone is hidden.
void hideDuringModalRun(TForm& form) { form.widget()->QWidget::setVisible(false); }
