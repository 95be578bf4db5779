// A form running modally that steps aside while another window does its work: hidden, its modal run goes
// on, and show() brings it back as it was.
#pragma once

class TForm;

void hideDuringModalRun(TForm& form);
