// Small routines shared by the console's pages and dialogs.
#pragma once

#include "sys/filetime.h"
#include "sys/wiped_buffer.h"

#include <QPainter>
#include <QString>

#include <cwchar>

// Registers the ":/images/" resources; the first call does it.
void LoadConsoleImages();

// The 80-pixel header band at the top of a result page.
void PaintHeader(QPainter& painter, int width, const QString& title);
// Height of the band PaintHeader draws, the rule below it included.
inline constexpr int kHeaderBandHeight = 80;

// "DD-MM-YYYY hh:mm " in local time; empty when the time cannot be converted.
QString FormatDateTime(const FileTime* time);

// The full path of a console data file in the data folder.
QString DataFilePath(const wchar_t* fileName);

// False, after telling the user why, for an empty name, one longer than 20
// characters, or one holding a character that user names cannot hold.
bool IsValidUserName(const QString& name);

// Wipes and frees a daemon reply buffer; it is left empty.
void FreeByteBuffer(ByteBuffer& buffer);

// Opens an http or https address with the desktop's opener; true when the
// opener ended with status 0. Other schemes are refused.
bool OpenUrl(const QString& url);
