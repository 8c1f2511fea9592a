// Wiping of password texts that widgets hold, so a freed buffer does not
// keep them.
#pragma once

class QLineEdit;

// Zeroes the characters the line edit holds unless another copy of its text
// is alive, then empties it and its undo history.
void WipeLineEdit(QLineEdit* edit);
