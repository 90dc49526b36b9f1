#pragma once
// The modal windows open on the GUI thread when the program is asked to end.

// Asks every open modal window to end: a form ends with Cancel (it may first ask about unsaved
// work), a message box takes its most cautious answer (Cancel, No, Abort, Ignore, then OK), any
// other dialog is cancelled. GUI thread.
void EndModalWindows();
// Whether a modal form or dialog is still open (its loop has not returned yet).
bool AnyModalWindowOpen();
