#pragma once
// The texts the job dialogs read from and write to a job's registry values,
// kept apart from the widgets so both dialogs and their tests share one
// reading of each rule.

#include <QDateTime>
#include <QTime>
#include <string>

namespace jobtext {

// A decimal number with optional leading blanks and sign; `fallback` for
// anything else (an empty text, letters, a number out of range).
int StrToIntDef(const std::string& text, int fallback);

// "dd.mm.yyyy hh:nn", the form of CREATED and LASTCHANGE that the job grid
// reads by position.
std::string ChangeDateText(const QDateTime& moment);

// A stored "hh:mm:ss" time. A text that is not 8 characters long is taken as
// `fallback`; a part that is no number reads as 1 (hour) or 0 (minute,
// second). A time that cannot exist (hour 24 and above, minute or second
// above 59) reads as `fallback` too.
QTime ReadTimeText(const std::string& text, const std::string& fallback);
// "hh:mm:ss" with ":" between the parts.
std::string TimeText(const QTime& time);

// The two-position interval field as it is stored: an empty position is a
// blank, so "5" is written "5 " and an empty field "  ".
std::string IntervalMaskText(const std::string& typed);

// The extension of the last path element with its dot ("" when none), and
// the folder part of a path ("" when the path names no folder).
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileDir(const std::string& path);
// Whether two folder texts name the same folder: the same once "." and ".."
// parts and repeated or trailing "/" are gone, or, where both exist, the
// same folder on disk. Empty texts name no folder.
bool SameFolder(const std::string& first, const std::string& second);
// A file name without extension gets ".log"; an empty text stays empty.
std::string WithLogExtension(const std::string& path);

inline constexpr const char* kDefaultSubdirFormat = "printed-%DATE%-%TIME%-%INC_NR%";
inline constexpr const char* kLogFileFilter = "Log file (*.log);;Txt file (*.txt);;All files (*)";

}  // namespace jobtext
