// The printing of orders among the order services: a stored order's receipt or note, the delivery notes of
// the order list and the member card's face.
#pragma once

// SudoraClient's main() calls it with the other installers.
void installOrderPrinting();
