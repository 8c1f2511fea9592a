// The client's lines in the system log: "dmclient: " and the text, at
// LOG_DAEMON | LOG_ERR. The log is not reopened under another ident, so the
// lines of the process that links the client keep their own ident and
// facility.
#pragma once

void dmclient_log(const char* text);
