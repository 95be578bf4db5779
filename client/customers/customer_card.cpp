/*
 * Takes the card writer's port and printer from the local database's settings and sets them on the
 * writer's form before pressing its open button.
 */
#include "client/customers/customer_card.h"

#include <string>

#include "client/printing/rewrite_form.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "tables/local_settings.h"

bool cardWriterSetting(int& port, int& printer)
{
    if (!localDatabase.isOpen())
        return false;
    bool stored = false;
    {
        // The inner block ends the cursor before the commit.
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0) {
            stored = true;
            port = settings->rewrite_port;
            printer = settings->rewritePrinter;
        }
    }
    localDatabase.commit();
    return stored;
}

void openCardWriter(TRewriteForm& writer, int port, int printer)
{
    writer.port.setText(std::to_string(port));
    // With three printers listed, a stored 3 or -2 becomes -1, no printer chosen.
    writer.printer.setItemIndex(printer >= 0 && printer < writer.printer.itemCount() ? printer : -1);
    writer.openButtonClick();
}
