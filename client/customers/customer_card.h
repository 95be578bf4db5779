// The member-card writer of this counter, as its device settings name it: the customer dialog and the
// customer list write a customer's card number onto a card with it.
#pragma once

class TRewriteForm;

// The writer's port and printer from the counter's device settings; false when none are stored.
bool cardWriterSetting(int& port, int& printer);
// Opens the writer's device on the port, with the printer that prints the card's face chosen.
void openCardWriter(TRewriteForm& writer, int port, int printer);
