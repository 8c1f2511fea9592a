// Wiping of password texts that widgets hold, so a freed buffer does not
// keep them.
#pragma once

class QLineEdit;
class QString;

// Zeroes the characters the line edit holds unless another copy of its text
// is alive, then empties it and its undo history.
void WipeLineEdit(QLineEdit* edit);

// Zeroes the characters of a text this code alone holds, then empties it;
// a buffer shared with another copy is only let go.
void WipeOwnedText(QString& text);
